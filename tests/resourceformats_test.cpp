// The resource layouts of the Windows formats: version information byte by
// byte where the layout fixes it, icon groups and the images windows get of
// them, PNG images decoded to pixels, UTF-16, and the text source of the
// version information.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "base/PngImage.h"
#include "base/ResourceFormats.h"
#include "base/ResourceText.h"

namespace {

// Joins two bytes, low byte first, as the Windows resource formats store numbers. There is no
// bounds check, so at + 1 must lie inside the vector.
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
// U16 returns an unsigned value, so shifting the upper half by 16 is well defined even when the
// top bit is set, as in 0xFEEF04BD.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// Reads 16-bit units until a zero unit and narrows them to char, which suits the ASCII keys looked
// up here. A zero unit must follow within the vector, since nothing else stops the loop.
std::string Key(const std::vector<uint8_t>& b, size_t at)
{
    std::string key;
    for (; U16(b, at); at += 2) key += char(U16(b, at));
    return key;
}

// The sample shared by the layout and damage tests. It holds an empty value and a text with a
// surrogate pair, so both pass through the builder. The layout test relies on CompanyName coming
// first and on a single translation ending the block.
TVersionInfo Harness()
{
    TVersionInfo info;
    info.FileVersion = {{1, 0, 0, 0}};
    info.ProductVersion = {{1, 0, 0, 0}};
    info.StringTableKey = "040904E4";
    info.Strings = {{"CompanyName", ""}, {"FileVersion", "1.0.0.0"}, {"Comments", "é ✓ 𝄞"}};
    info.Translations = {{0x0409, 0x04E4}};
    return info;
}

TEST(VersionInfo, LayoutOfTheBlock)
{
    const std::vector<uint8_t> b = BuildVersionInfo(Harness());
    // VS_VERSIONINFO: its length covers the block, 52 bytes of fixed
    // information after the key "VS_VERSION_INFO" (ending at 6 + 32 = 38,
    // padded to 40).
    EXPECT_EQ(U16(b, 0), b.size());
    EXPECT_EQ(U16(b, 2), 52u);
    EXPECT_EQ(U16(b, 4), 0u);
    EXPECT_EQ(Key(b, 6), "VS_VERSION_INFO");
    EXPECT_EQ(U32(b, 40), 0xFEEF04BDu);
    // The first two numbers share one 32-bit field, the major one in the upper half: 1.0 gives 1
    // << 16 | 0 = 0x00010000. The last two numbers are in the field after it.
    EXPECT_EQ(U32(b, 40 + 8), 0x00010000u) << "file version 1.0, most significant part";
    EXPECT_EQ(U32(b, 40 + 12), 0u);
    EXPECT_EQ(U32(b, 40 + 16), 0x00010000u) << "product version";
    // Harness() sets no file type, so this checks the type a version information has by default.
    EXPECT_EQ(U32(b, 40 + 36), VFT_APP);
    // StringFileInfo follows at 92, a text structure holding the table.
    EXPECT_EQ(Key(b, 92 + 6), "StringFileInfo");
    EXPECT_EQ(U16(b, 92 + 4), 1u);
    // The fixed part ends at 40 + 52 = 92. "StringFileInfo" has 14 characters, with the terminator
    // 15 units or 30 bytes, so the table starts at 92 + 6 + 30 = 128.
    const size_t table = 92 + 6 + 30;  // key and terminator, already 4-aligned
    EXPECT_EQ(Key(b, table + 6), "040904E4");
    // The first string: empty value, one character (the terminator).
    const size_t first = table + 6 + 18;
    // The table key takes 8 characters and a terminator, 18 bytes, so the first string starts at
    // 128 + 6 + 18 = 152, again a multiple of 4.
    EXPECT_EQ(Key(b, first + 6), "CompanyName");
    EXPECT_EQ(U16(b, first + 2), 1u);
    EXPECT_EQ(U16(b, first + 4), 1u);
    // Every structure starts on a 32-bit boundary, and its length ends with
    // its last byte of content.
    const TVersionInfo back = ParseVersionInfo(b.data(), b.size());
    // The round trip covers what is not checked by offset above, such as the later strings and the
    // characters outside ASCII.
    EXPECT_EQ(back, Harness());
    // The translation is the last 4 bytes: language, then code page.
    EXPECT_EQ(U16(b, b.size() - 4), 0x0409u);
    EXPECT_EQ(U16(b, b.size() - 2), 0x04E4u);
}

// Changes one byte of a valid block at a time, so the expected message can be put down to that
// byte alone.
TEST(VersionInfo, DamagedBlocksRaiseWithTheOffset)
{
    const std::vector<uint8_t> good = BuildVersionInfo(Harness());
    struct Case {
        const char* What;
        size_t At;
        uint8_t Value;
        const char* Message;
    };
    // The header holds length, value length and type in two bytes each, at 0, 2 and 4. The rows
    // overwrite the low byte: 0xFF makes the stated length exceed the data, 51 is one short of the
    // 52 bytes of fixed information, and 7 is neither the binary type 0 nor the text type 1.
    const Case cases[] = {
        {"length past the end", 0, 0xFF, "bad length at offset 0"},
        {"wrong key", 6, 'X', "no VS_VERSION_INFO block"},
        {"fixed part of another size", 2, 51, "fixed file information of bad size"},
        {"signature", 40, 0, "without its signature at offset 40"},
        {"unknown type", 4, 7, "unknown type at offset 4"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes[c.At] = c.Value;
        try {
            ParseVersionInfo(bytes.data(), bytes.size());
            // Reached when the parser accepts the damaged block. An exception of another class is
            // not caught below and fails the test as well.
            ADD_FAILURE() << c.What;
        } catch (const EResourceFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.What << ": " << e.what();
        }
    }
    // Steps of 7 move through all positions within a 4-byte unit (0, 7, 14 and 21 leave 0, 3, 2
    // and 1), so cuts fall in headers, keys, values and padding alike. Cut 0 is the empty block.
    for (size_t cut = 0; cut < good.size(); cut += 7) EXPECT_THROW(ParseVersionInfo(good.data(), cut), EResourceFormatError) << cut;
}

TEST(VersionInfo, TextSourceCompilesAndReportsItsLine)
{
    // The value of Comments contains an equals sign itself: the line splits at the first one and
    // the rest is kept, giving "a = b". CompanyName has an empty value and must still be listed.
    const char* source =
        "# comment\n[Fixed]\nFileVersion=1.2.3.4\nProductVersion=1.0.0.0\nFileType=Application\n"
        "[StringFileInfo 040904E4]\nCompanyName=\nComments=a = b\n[VarFileInfo]\nTranslation=0409 04E4\n";
    const TVersionInfo info = VersionInfoFromText(source, "v.txt");
    EXPECT_EQ(VersionNumberText(info.FileVersion), "1.2.3.4");
    EXPECT_EQ(info.Strings, (std::vector<std::pair<std::string, std::string>>{{"CompanyName", ""}, {"Comments", "a = b"}}));
    EXPECT_EQ(VersionInfoFromText(VersionInfoToText(info), "again").Strings, info.Strings);

    // Messages are matched by substring, so a row may quote the beginning only. 65536 is one more
    // than a 16-bit field holds. For a repeated key the line of the second one is reported. The
    // last two rows concern something absent from the whole text and expect no line number.
    const std::pair<const char*, const char*> bad[] = {
        {"[Fixed]\nFileVersion=1.0.0\n", "v.txt:2: version is not four numbers"},
        {"[Fixed]\nFileVersion=1.0.0.65536\n", "v.txt:2: version is not four"},
        {"Comments=x\n", "v.txt:1: key=value before the first section"},
        {"[Other]\n", "v.txt:1: unknown section [Other]"},
        {"[StringFileInfo 0409]\n", "v.txt:1: string table key is not 8"},
        {"[StringFileInfo 040904E4]\nA=1\nA=2\n", "v.txt:3: key A given twice"},
        {"[VarFileInfo]\nTranslation=0409\n", "v.txt:2: translation is a language"},
        {"[Fixed]\nFileVersion=1.0.0.0\n[StringFileInfo 040904E4]\n", "needs FileVersion and ProductVersion"},
        {"[Fixed]\nFileVersion=1.0.0.0\nProductVersion=1.0.0.0\n[VarFileInfo]\n", "no [StringFileInfo] table"},
    };
    for (const auto& [text, message] : bad) {
        try {
            VersionInfoFromText(text, "v.txt");
            ADD_FAILURE() << text;
        } catch (const EResourceTextError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST(IconGroup, RoundTripAndLimits)
{
    const std::vector<TIconGroupEntry> entries = {{16, 16, 32, 437, 1}, {256, 256, 32, 4071, 7}};
    const std::vector<uint8_t> group = BuildIconGroup(entries);
    // A header of 6 bytes and 14 bytes per entry. The check is an ASSERT because the next line
    // reads inside the second entry.
    ASSERT_EQ(group.size(), 6u + 2 * 14);
    EXPECT_EQ(group[6 + 14], 0) << "256 pixels are written as 0";
    EXPECT_EQ(ParseIconGroup(group.data(), group.size()), entries);
    EXPECT_THROW(ParseIconGroup(group.data(), group.size() - 1), EResourceFormatError);
    EXPECT_THROW(BuildIconGroup({}), EResourceFormatError);
    // A side is stored in one byte, where 0 already stands for 256, so 257 has no encoding.
    EXPECT_THROW(BuildIconGroup({{257, 16, 32, 1, 1}}), EResourceFormatError);

    // The start of a PNG file: 8 bytes of signature, then the IHDR chunk with its length, type, 13
    // bytes of data and checksum, 33 bytes in all. Numbers are big-endian, so the width 48 sits in
    // byte 19 and the height 24 in byte 23. The bytes not listed are zero, the checksum among
    // them, and the entry is still expected.
    uint8_t png[33] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                       0, 0, 0, 48, 0, 0, 0, 24, 8, 6};
    const TIconGroupEntry entry = PngIconEntry(png, sizeof png);
    EXPECT_EQ(entry.Width, 48);
    EXPECT_EQ(entry.Height, 24);
    // Bit depth 8 times the four channels of colour type 6 gives 32.
    EXPECT_EQ(entry.BitCount, 32) << "8-bit RGBA";
    png[19] = 0;  // width 0
    EXPECT_THROW(PngIconEntry(png, sizeof png), EResourceFormatError);
    EXPECT_THROW(PngIconEntry(png, 20), EResourceFormatError);
}

TEST(IconGroup, WindowsGetTheImagesUpToSixtyFourPixelsOrTheSmallest)
{
    struct Case {
        std::vector<std::pair<uint16_t, uint16_t>> sizes, expected;
    };
    // Images whose longer side is at most 64 are kept in their order. If there are none, the
    // smallest one is taken, so 256 and 128 give 128, and a lone 256 gives itself.
    const Case cases[] = {
        {{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}},
         {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}},
        {{{256, 256}, {32, 32}}, {{32, 32}}},
        {{{32, 128}, {64, 48}}, {{64, 48}}},  // the longer side counts
        {{{256, 256}, {128, 128}}, {{128, 128}}},
        {{{256, 256}}, {{256, 256}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<TIconGroupEntry> entries;
        // The size is read before the entry is added, so the numbers run from 1.
        for (const auto& [width, height] : c.sizes)
            entries.push_back({width, height, 32, 100, uint16_t(entries.size() + 1)});
        std::vector<std::pair<uint16_t, uint16_t>> got;
        for (const TIconGroupEntry& entry : WindowIconImages(entries)) got.emplace_back(entry.Width, entry.Height);
        EXPECT_EQ(got, c.expected) << testing::PrintToString(c.sizes);
    }
}

// A PNG of the pixels (0xAARRGGBB, rows top to bottom), as libpng writes it.
std::vector<uint8_t> WritePng(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> rgba;
    // libpng's RGBA format wants the bytes in the order red, green, blue, alpha: 0x80405060
    // becomes 40 50 60 80.
    for (const uint32_t pixel : argb)
        rgba.insert(rgba.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel), uint8_t(pixel >> 24)});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no memory given, the call just reports the size needed. The second call writes the data
    // and sets the size really used, to which the vector is then cut. A row stride of 0 means rows
    // without gaps.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<uint8_t> png(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));
    png.resize(size);
    return png;
}

TEST(PngImage, DecodesToArgbRowByRowAndRefusesWhatItCannotRead)
{
    // Every channel distinct and alpha partial: a swapped channel, a flipped
    // row or premultiplied colour shows.
    const std::vector<uint32_t> pixels = {0xFF102030, 0x80405060, 0x00708090, 0x40A0B0C0, 0xC0D0E0F0, 0x01020304};
    const std::vector<uint8_t> png = WritePng(3, 2, pixels);
    // The last argument limits both sides, and the limit itself is allowed: a width of 3 passes
    // with 3 and fails with 2.
    const std::optional<TPixels> decoded = DecodePng(png.data(), png.size(), 3);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Width, 3u);
    EXPECT_EQ(decoded->Height, 2u);
    EXPECT_EQ(decoded->Argb, pixels);

    EXPECT_FALSE(DecodePng(png.data(), png.size(), 2)) << "wider than allowed";
    const std::vector<uint8_t> tall = WritePng(2, 3, pixels);
    EXPECT_FALSE(DecodePng(tall.data(), tall.size(), 2)) << "taller than allowed";
    EXPECT_TRUE(DecodePng(tall.data(), tall.size(), 3));
    // The closing IEND chunk takes 12 bytes, so dropping 20 also cuts into the chunk before it.
    EXPECT_FALSE(DecodePng(png.data(), png.size() - 20, 3)) << "cut short";
    EXPECT_FALSE(DecodePng(png.data(), 8, 3)) << "the signature alone";
    const uint8_t text[] = "not a picture at all";
    EXPECT_FALSE(DecodePng(text, sizeof text, 256));
    EXPECT_FALSE(DecodePng(nullptr, 0, 256));
}

TEST(Utf16, BothWaysWithSurrogatesAndBadInput)
{
    const std::string text = "Orrin é ✓ 𝄞";
    const std::vector<uint8_t> wide = Utf8ToUtf16(text);
    // Counted in 16-bit units: "Orrin " is 6, then é, space, ✓ and space are 1 each, and 𝄞 is a
    // surrogate pair. No terminator is added.
    EXPECT_EQ(wide.size(), 2u * (6 + 1 + 1 + 1 + 1 + 2));
    EXPECT_EQ(Utf16ToUtf8(wide.data(), wide.size()), text);
    // In order: a lead byte without its continuation, an overlong zero, an encoded surrogate, a
    // code point above U+10FFFF and a stray continuation byte.
    for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"})
        EXPECT_THROW(Utf8ToUtf16(bad), EResourceFormatError) << bad;
    const uint8_t lone[] = {0x00, 0xD8, 'A', 0, 'B'};  // unpaired high surrogate, odd last byte
    // This direction does not raise: the unpaired surrogate and the odd byte both become U+FFFD,
    // and the A between them survives. The literal is split because A is a hex digit and would
    // otherwise belong to the escape before it.
    EXPECT_EQ(Utf16ToUtf8(lone, sizeof lone), "\xEF\xBF\xBD" "A\xEF\xBF\xBD");
}

}  // namespace
