// Resource tables, the run-time lookup, and reading tables back out of a
// built program. This program embeds fixtures/EveryConstruct.txt twice (see
// tests/CMakeLists.txt): compiled, as RCDATA TEVERYCONSTRUCT, and as it is,
// as TEXT EVERYCONSTRUCT.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/BinaryFormFile.h"
#include "base/FormText.h"
#include "base/ResourceTable.h"
#include "platform/Resources.h"
#include "tools/toolinput/ElfSection.h"
#include "tools/toolinput/InputFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that does not open is recorded as a failure, but the test goes on with an empty result.
Bytes ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Copies the bytes, so that comparisons look at contents and not at addresses. The memory behind
// the resource must still be alive here.
Bytes Of(const TResource& resource) { return Bytes(resource.Data, resource.Data + resource.Size); }

// Reads a little-endian number of up to 8 bytes: the bytes 34 12 (hex) with size 2 give 0x1234.
// The range is not checked, so the caller keeps offset + size within the bytes.
uint64_t Get(const Bytes& bytes, size_t offset, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint64_t(bytes[offset + i]) << (8 * i);
    return value;
}

// The inverse of Get. Bits of the value above size bytes are dropped, and the vector is
// overwritten in place, never extended.
void Put(Bytes& bytes, size_t offset, size_t size, uint64_t value)
{
    for (size_t i = 0; i < size; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
}

// Data lengths of 5, 37 and 300 bytes are not multiples of 16, so the builder has to pad, and one
// entry has no data at all. The mixed-case names show whether the spelling survives.
const std::vector<TResourceEntry> kEntries = {
    {"RCDATA", "TFORM1", {'T', 'P', 'F', '0', 1}},
    {"RCDATA", "EMPTY", {}},
    {"TEXT", "Notes", Bytes(37, 0)},
    {"PNG", "Logo", Bytes(300, 0xAB)},
};

// --- Table format -----------------------------------------------------------------

TEST(ResourceTable, RoundTripsWithAlignedData)
{
    const Bytes table = BuildResourceTable(kEntries);
    EXPECT_EQ(table.size() % kResourceAlignment, 0u);
    const std::vector<TResource> resources = ParseResourceSection(table.data(), table.size());
    ASSERT_EQ(resources.size(), kEntries.size());
    for (size_t i = 0; i < kEntries.size(); ++i) {
        SCOPED_TRACE(kEntries[i].Name);
        EXPECT_EQ(resources[i].Type, kEntries[i].Type);
        EXPECT_EQ(resources[i].Name, kEntries[i].Name);
        EXPECT_EQ(Of(resources[i]), kEntries[i].Data);
        // Measured from the start of the table, because the vector holding it promises no such
        // alignment for its own address.
        EXPECT_EQ(size_t(resources[i].Data - table.data()) % kResourceAlignment, 0u);
    }
}

TEST(ResourceTable, SectionHoldsTablesOneAfterAnother)
{
    // Zero bytes between and after tables, and a table without entries, must add nothing to the
    // result and must not end the reading early.
    const Bytes padding(16, 0);
    const Bytes section = BuildResourceTable({kEntries[0]}) + padding + BuildResourceTable({kEntries[2], kEntries[3]}) +
                          BuildResourceTable({}) + padding;
    std::vector<std::string_view> names;
    for (const TResource& r : ParseResourceSection(section.data(), section.size())) names.push_back(r.Name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"TFORM1", "Notes", "Logo"}));
    EXPECT_TRUE(ParseResourceSection(nullptr, 0).empty());
}

// Name and type must both match over their whole length: the right name under another type, or a
// mere prefix of the name, finds nothing.
TEST(ResourceTable, FindComparesNameAndTypeCaseInsensitively)
{
    const Bytes table = BuildResourceTable(kEntries);
    const std::vector<TResource> resources = ParseResourceSection(table.data(), table.size());
    const auto form = FindResourceIn(resources, "tForm1", "rcdata");
    ASSERT_TRUE(form);
    EXPECT_EQ(Of(*form), kEntries[0].Data);
    ASSERT_TRUE(FindResourceIn(resources, "NOTES", "Text"));
    EXPECT_FALSE(FindResourceIn(resources, "TFORM1", "TEXT"));
    EXPECT_FALSE(FindResourceIn(resources, "TFORM", "RCDATA"));
}

TEST(ResourceTable, RefusesEntriesALookupCouldNotTellApart)
{
    // "A" and "a" under the same type in different case would answer the same lookup, so the
    // builder refuses the pair even though their data differs.
    EXPECT_THROW(BuildResourceTable({{"RCDATA", "A", {}}, {"rcdata", "a", {1}}}), EResourceTableError);
    EXPECT_THROW(BuildResourceTable({{"", "A", {}}}), EResourceTableError);
    EXPECT_THROW(BuildResourceTable({{"RCDATA", "", {}}}), EResourceTableError);
}

TEST(ResourceTable, MalformedSectionsAreRefused)
{
    const Bytes valid = BuildResourceTable(kEntries);
    // Starts at 1 because an empty section is valid. Every shorter prefix has to be refused,
    // wherever the cut falls.
    for (size_t size = 1; size < valid.size(); ++size)
        EXPECT_THROW(ParseResourceSection(valid.data(), size), EResourceTableError) << "truncated to " << size;

    // The entries follow a 16-byte header of four 32-bit fields: magic, version, entry count and
    // table size. Each patch below replaces one 32-bit field and leaves the rest of the table
    // valid.
    constexpr size_t kFirstEntry = 16;
    const struct {
        const char* what;
        size_t offset;
        uint32_t value;
    } patches[] = {
        {"magic", 0, 0x53525058},
        {"version", 4, 2},
        {"entry count beyond the table", 8, 0xFFFFFFFF},
        {"table size not a multiple of 16", 12, uint32_t(valid.size() - 8)},
        {"table size beyond the section", 12, uint32_t(valid.size() + 16)},
        {"table size below the header", 12, 0},
        {"type inside the entries", kFirstEntry, 0},
        {"empty type", kFirstEntry + 4, 0},
        {"name past the end", kFirstEntry + 12, 0xFFFFFFF0},
        {"misaligned data", kFirstEntry + 16, uint32_t(Get(valid, kFirstEntry + 16, 4) + 1)},
        {"data past the end", kFirstEntry + 20, 0xFFFFFFFF},
    };
    for (const auto& p : patches) {
        SCOPED_TRACE(p.what);
        // A fresh copy for each case, so that a refusal can only come from the one field patched.
        Bytes bad = valid;
        Put(bad, p.offset, 4, p.value);
        EXPECT_THROW(ParseResourceSection(bad.data(), bad.size()), EResourceTableError);
    }
}

// --- This program's own resources ---------------------------------------------------

TEST(Resources, ProgramFindsWhatItEmbedded)
{
    const Bytes text = ReadFile(BP_EVERY_CONSTRUCT);
    // Compiles the same source text again at run time. The embedded form must equal this result
    // byte for byte, which ties the build step to the library function.
    const Bytes form = FormTextToBinary({reinterpret_cast<const char*>(text.data()), text.size()}, "EveryConstruct.txt");

    const auto compiled = FindResource("teveryconstruct", "rcdata");
    ASSERT_TRUE(compiled);
    EXPECT_EQ(Of(*compiled), form);
    const auto source = FindResource("EveryConstruct", "TEXT");
    ASSERT_TRUE(source);
    EXPECT_EQ(Of(*source), text);
    // The plain name is embedded only as TEXT, so asking for it as RCDATA must fail.
    EXPECT_FALSE(FindResource("EVERYCONSTRUCT", "RCDATA"));

    // Counts everything linked into this program; embedding another resource means changing this
    // number.
    EXPECT_EQ(EnumResources().size(), 2u);
    // Here the address itself must be aligned, not just the offset within a table, since code
    // reads the data where it was loaded.
    for (const TResource& r : EnumResources())
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r.Data) % kResourceAlignment, 0u) << r.Name;
}

// --- Reading the table out of a program file ----------------------------------------

TEST(ElfSection, ReadsTheTableThisProgramRunsWith)
{
    // On Linux this path leads to the running executable, so the file and the memory compared
    // below come from the same build.
    const Bytes program = ReadFile("/proc/self/exe");
    const auto section = ReadElfSection(program, "bpres");
    ASSERT_TRUE(section);
    const std::vector<TResource> fromFile = ParseResourceSection(section->data(), section->size());
    const std::vector<TResource>& inMemory = EnumResources();
    ASSERT_EQ(fromFile.size(), inMemory.size());
    for (size_t i = 0; i < fromFile.size(); ++i) {
        EXPECT_EQ(fromFile[i].Type, inMemory[i].Type);
        EXPECT_EQ(fromFile[i].Name, inMemory[i].Name);
        EXPECT_EQ(Of(fromFile[i]), Of(inMemory[i]));
    }
    // One name is shorter and one longer than the real one, so a prefix comparison would be
    // caught. A section that is absent gives an empty result, not an exception.
    EXPECT_FALSE(ReadElfSection(program, "bpre"));
    EXPECT_FALSE(ReadElfSection(program, "bpres2"));
}

TEST(ElfSection, MalformedFilesAreRefused)
{
    const Bytes program = ReadFile("/proc/self/exe");
    // Offsets in the 64-bit ELF header: 40 holds the file position of the section headers, 58 the
    // size of one header, 60 their count and 62 the index of the section that holds the names.
    const size_t headersAt = size_t(Get(program, 40, 8));
    const size_t headerSize = size_t(Get(program, 58, 2));
    const size_t namesIndex = size_t(Get(program, 62, 2));
    // Within this section header, the field at 24 is the section's file position and the one at 32
    // its size.
    const size_t namesHeader = headersAt + namesIndex * headerSize;
    // With no section headers the position would be 0, and the patches computed from it would land
    // in the ELF header instead.
    ASSERT_GT(headersAt, 0u);

    // Most values sit at or beyond a limit. An index equal to the count is one past the last
    // header, and a size of all ones makes position plus size wrap around in 64 bits, so a bounds
    // check that simply adds the two would pass it. Header 0 is the reserved null entry, hence the
    // step of one header to reach the first section.
    const struct {
        const char* what;
        size_t offset;
        size_t size;
        uint64_t value;
    } patches[] = {
        {"magic", 1, 1, 'X'},
        {"32-bit class", 4, 1, 1},
        {"big-endian", 5, 1, 2},
        {"section headers past the end", 40, 8, program.size() - 8},
        {"section header size", 58, 2, 32},
        {"section count past the end", 60, 2, 0xFFFE},
        {"name table index", 62, 2, Get(program, 60, 2)},
        {"name table outside the file", namesHeader + 24, 8, uint64_t(1) << 62},
        {"name table size", namesHeader + 32, 8, ~uint64_t(0)},
        {"first section name offset", headersAt + headerSize, 4, 0xFFFFFFFF},
    };
    for (const auto& p : patches) {
        SCOPED_TRACE(p.what);
        Bytes bad = program;
        Put(bad, p.offset, p.size, p.value);
        EXPECT_THROW(ReadElfSection(bad, "bpres"), EElfError);
    }
    // The lengths are an empty file, one byte less than the 64-byte ELF header, exactly that
    // header, a cut just inside the section headers, and a file lacking its last byte. The last
    // case counts on the file's end belonging to something the reader checks, such as section
    // headers placed last.
    for (const size_t size : {size_t(0), size_t(63), size_t(64), headersAt + 1, program.size() - 1}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(ReadElfSection(Bytes(program.begin(), program.begin() + ptrdiff_t(size)), "bpres"), EElfError);
    }
}

// --- Binary form files ----------------------------------------------------------------

TEST(BinaryFormFile, HeaderPlacesTheStreamAtTheEndOfTheFile)
{
    const Bytes stream = {'T', 'P', 'F', '0', 2, 'T', 'X', 0, 0, 0};
    const Bytes header = BinaryFormHeader("TForm1", stream.size());
    // Three bytes of type, the name in upper case with its closing zero (7 bytes), the flags
    // 0x1030 low byte first, and the stream size 10 in four bytes: 16 bytes in all, which is where
    // the stream starts.
    EXPECT_EQ(header, (Bytes{0xFF, 0x0A, 0x00, 'T', 'F', 'O', 'R', 'M', '1', 0, 0x30, 0x10, 10, 0, 0, 0}));
    // The reader gets header and stream together because it checks the stated size against the
    // bytes that follow.
    const TBinaryFormHeader read = ReadBinaryFormHeader(header + stream);
    EXPECT_EQ(read.Name, "TFORM1");
    EXPECT_EQ(read.Flags, kBinaryFormFlags);
    EXPECT_EQ(read.StreamOffset, header.size());
    EXPECT_EQ(read.StreamSize, stream.size());

    // A name starting with 0xFF is a 16-bit number instead of text: 05 00 reads as "#5". The
    // header is then 3 + 3 + 2 + 4 = 12 bytes long.
    const Bytes numbered = {0xFF, 0x0A, 0x00, 0xFF, 0x05, 0x00, 0x30, 0x10, 4, 0, 0, 0, 'T', 'P', 'F', '0'};
    EXPECT_EQ(ReadBinaryFormHeader(numbered).Name, "#5");
    EXPECT_EQ(ReadBinaryFormHeader(numbered).StreamOffset, 12u);
    EXPECT_THROW(BinaryFormHeader("", 0), EConvertError);
}

TEST(BinaryFormFile, BadHeadersAreRefusedAtTheirOffset)
{
    // A 16-byte header and 4 bytes of stream: the name starts at 3, the flags at 10 and the size
    // at 12. The expected messages give the offset where the faulty field starts, not where the
    // bytes ran out; cutting after 14 bytes therefore reports 10.
    const Bytes good = BinaryFormHeader("TFORM1", 4) + Bytes{'T', 'P', 'F', '0'};
    const struct {
        const char* what;
        Bytes file;
        std::string message;
    } cases[] = {
        {"empty", {}, "Resource header cut short at offset 0"},
        {"type cut short", {0xFF, 0x0A}, "Resource header cut short at offset 0"},
        {"another type", {0xFF, 0x0B, 0x00, 'A', 0}, "Not a binary form file at offset 0"},
        {"no name", {0xFF, 0x0A, 0x00}, "Resource header cut short at offset 3"},
        {"name without its end", {0xFF, 0x0A, 0x00, 'T', 'F'}, "Resource name without its end at offset 3"},
        {"empty name", {0xFF, 0x0A, 0x00, 0x00, 0x30, 0x10, 0, 0, 0, 0}, "Resource name empty at offset 3"},
        {"number cut short", {0xFF, 0x0A, 0x00, 0xFF, 0x05}, "Resource header cut short at offset 3"},
        {"flags and size cut short", Bytes(good.begin(), good.begin() + 14), "Resource header cut short at offset 10"},
        {"stream shorter than the size", Bytes(good.begin(), good.end() - 1),
         "Resource header gives 4 bytes, the file holds 3 after it at offset 12"},
        {"more after the stream", good + Bytes{0}, "Resource header gives 4 bytes, the file holds 5 after it at offset 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Caught by hand because the message is compared as well. Returning normally is reported
        // as a failure, and an exception of another type leaves the test and fails it.
        try {
            ReadBinaryFormHeader(c.file);
            ADD_FAILURE() << "read";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.MessageAtOffset(), c.message);
        }
    }
}

// --- Input files --------------------------------------------------------------------

// A file of unknown size (a pipe, as standard input is) is read into a block
// that grows as the bytes come; the head is read first and kept.
TEST(InputFile, ReadsAPipeWhole)
{
    const std::string fifo = testing::TempDir() + "bpres_input_fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // At 5 MiB this is far more than a pipe buffers, so the writer can finish only while the other
    // side is reading.
    Bytes sent(size_t(5) << 20);
    // The first term repeats every 256 bytes; the second shifts the pattern by one for each 64
    // KiB, so a block lost, repeated or swapped while the buffer grows shows up.
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = uint8_t(i * 31 + i / 65536);
    // Opening a pipe for writing waits for a reader, so this needs a thread of its own. It uses
    // sent and fifo by reference, and both must live until the join.
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        out.write(reinterpret_cast<const char*>(sent.data()), std::streamsize(sent.size()));
    });
    TInputFile input(fifo);
    const std::span<const uint8_t> head = input.Head(4);
    EXPECT_EQ(Bytes(head.begin(), head.end()), Bytes(sent.begin(), sent.begin() + 4));
    // The four bytes already taken by Head must appear again at the front, since the whole is
    // compared with everything sent.
    const TLargeBlock all = input.ReadAll();
    // Joining before ReadAll would hang: the writer would be waiting for room in the pipe that
    // only the reading makes.
    writer.join();
    EXPECT_EQ(all.Size(), sent.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), all.Data()));
    ::unlink(fifo.c_str());
}

}  // namespace
