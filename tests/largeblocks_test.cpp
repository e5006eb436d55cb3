// Large blocks, and the runs of bytes measured a word at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ByteRuns.h"
#include "base/LargeBlocks.h"

namespace {

void Fill(TLargeBlock& block, size_t size)
{
    block.Reserve(size);
    for (size_t i = block.Size(); i < size; ++i) block.Data()[i] = uint8_t(i * 7 + i / 4096);
    block.Resize(size);
}

bool Holds(const TLargeBlock& block, size_t size)
{
    if (block.Size() != size) return false;
    for (size_t i = 0; i < size; ++i)
        if (block.Data()[i] != uint8_t(i * 7 + i / 4096)) return false;
    return true;
}

TEST(LargeBlock, KeepsWhatItHoldsAsItGrows)
{
    TLargeBlock block;
    EXPECT_EQ(block.Size(), 0u);
    // Small, then large (a mapping of its own), then larger (moved).
    for (size_t size : {size_t(10), size_t(5000), size_t(3) << 20, size_t(9) << 20}) {
        SCOPED_TRACE(size);
        Fill(block, size);
        EXPECT_GE(block.Capacity(), size);
        EXPECT_TRUE(Holds(block, size));
    }
    block.Reserve(1);
    EXPECT_TRUE(Holds(block, size_t(9) << 20)) << "a smaller reserve changes nothing";
    EXPECT_THROW(block.Resize(block.Capacity() + 1), std::length_error);
}

TEST(LargeBlock, ExtendGivesRoomAtTheEnd)
{
    TLargeBlock block;
    std::string written;
    for (int i = 0; i < 200000; ++i) {
        const std::string piece = std::to_string(i) + ",";
        uint8_t* room = block.Extend(piece.size());
        std::copy(piece.begin(), piece.end(), room);
        block.Resize(block.Size() + piece.size());
        written += piece;
    }
    EXPECT_EQ(block.Text(), written);
}

TEST(LargeBlock, MovesLeaveTheSourceEmpty)
{
    TLargeBlock first;
    Fill(first, 100);
    TLargeBlock second(std::move(first));
    EXPECT_EQ(first.Size(), 0u);
    EXPECT_EQ(first.Capacity(), 0u);
    EXPECT_TRUE(Holds(second, 100));
    TLargeBlock third;
    Fill(third, size_t(3) << 20);
    third = std::move(second);
    EXPECT_TRUE(Holds(third, 100));
    EXPECT_EQ(second.Data(), nullptr);
}

// Each run against its plain definition, with the byte that ends it at
// every place of the words it is read in, and at none.
TEST(ByteRuns, StopWhereTheirDefinitionsSay)
{
    const struct {
        const char* what;
        size_t (*run)(const char*, size_t);
        bool (*belongs)(uint8_t);
        std::string inside;  // bytes of the run, taken in turn
        std::vector<uint8_t> stops;
    } cases[] = {
        {"ASCII", AsciiRun, [](uint8_t c) { return c < 0x80; }, std::string("a\x7F\0 ", 4), {0x80, 0xC3, 0xFF}},
        {"spaces", SpaceRun, [](uint8_t c) { return c == ' '; }, " ", {'\t', '\n', 0x00, '!', 0x1F, 0xA0}},
        {"plain text", PlainRun, [](uint8_t c) { return c >= 0x20 && c < 0x7F && c != '\''; }, "~ &(",
         {'\'', 0x1F, 0x7F, 0x80, 0x00, '\n', 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t offset = 0; offset < 8; ++offset)
            for (size_t length = 0; length <= 24; ++length)
                for (uint8_t stop : c.stops)
                    for (size_t at = 0; at <= length; ++at) {
                        // The stop at `at` (none when at == length), and bytes
                        // that would stop the run again after it.
                        std::string bytes(offset + length + 8, char(stop));
                        for (size_t i = 0; i < at; ++i) bytes[offset + i] = c.inside[i % c.inside.size()];
                        size_t expected = 0;
                        while (expected < length && c.belongs(uint8_t(bytes[offset + expected]))) ++expected;
                        ASSERT_EQ(c.run(bytes.data() + offset, length), expected)
                            << "offset " << offset << " length " << length << " stop " << int(stop) << " at " << at;
                    }
    }
}

}  // namespace
