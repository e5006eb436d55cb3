// The binary form stream (TFormInput, TFormOutput) and its text form.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/FormStream.h"
#include "base/FormText.h"
#include "tests/support/FormValues.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes ints so that brace lists such as {0xFF, 'a', kLastValueType + 1} compile without narrowing
// errors. Each value is cut to its low 8 bits, so B({256}) would silently yield a zero byte.
Bytes B(std::initializer_list<int> values)
{
    Bytes bytes;
    for (int v : values) bytes.push_back(uint8_t(v));
    return bytes;
}

// The left side is taken by value and returned, so a chain such as Raw(...) + Short(...) + value
// keeps appending to one growing temporary. A named left operand is copied first and stays
// unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Raw(std::string_view text) { return Bytes(text.begin(), text.end()); }
// A length byte followed by the characters: Short("TX") is 02 54 58. B keeps 8 bits of the length,
// so a text of more than 255 bytes would get a wrong count; the callers here stay at or below 255.
Bytes Short(std::string_view text) { return B({int(text.size())}) + Raw(text); }

// Expected and actual bytes are compared through this text, so that a failure prints both streams
// readably. Each byte gives exactly two digits, so equal texts mean equal bytes: {0x0A, 0xFF}
// becomes "0A FF".
std::string Hex(std::span<const uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Binary mode keeps the line ends as they are in the file, which matters because
// EveryConstructRoundTrips compares this text character by character. A file that cannot be opened
// is reported with its path and read as an empty string; a fatal assertion is not possible in a
// function that returns a value.
std::string ReadText(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stream whose root TX named X holds one property P: the value starts at
// kValueOffset.
Bytes FormWith(const Bytes& value) { return Raw("TPF0") + Short("TX") + Short("X") + Short("P") + value + B({0, 0}); }
// 4 bytes of signature, 3 for the class name TX with its length, 2 for X and 2 for P make 11. The
// expected error offsets below are built on this, so it must change together with FormWith. The
// two zeros after the value end the property list and then the list of children.
constexpr size_t kValueOffset = 11;

// The text counterpart of FormWith, with the same class, component and property names, so that
// Compile(TextFormWith(text)) and FormWith(stored) can be compared whole while a case lists just
// the value.
std::string TextFormWith(std::string_view value) { return "object X: TX\n  P = " + std::string(value) + "\nend\n"; }

Bytes Compile(std::string_view text) { return FormTextToBinary(text, "form.txt"); }
// The standard spelling may lose the width or kind a value was stored with but keeps the value.
// The exact one adds markers such as ":Int32" so that compiling gives back the same bytes.
std::string Decompile(const Bytes& bytes, TFormSpelling spelling = TFormSpelling::Standard)
{
    return FormBinaryToText(bytes.data(), bytes.size(), spelling);
}
// "" when the streams hold the same values.
std::string ValueDifference(const Bytes& a, const Bytes& b) { return CompareFormValues(a, b).Difference; }

// --- TFormOutput --------------------------------------------------------------

TEST(FormOutput, WriteIntegerUsesTheSmallestForm)
{
    // The cases sit on both sides of each signed limit. 128 does not fit a signed byte, so it
    // takes tag 03 and two little-endian bytes, 80 00. 64890 is 0xFD7A, which would fit 16
    // unsigned bits but not signed ones, so it takes four bytes under tag 04.
    const struct {
        int64_t value;
        Bytes stored;
    } cases[] = {
        {-129, B({0x03, 0x7F, 0xFF})},
        {-128, B({0x02, 0x80})},
        {127, B({0x02, 0x7F})},
        {128, B({0x03, 0x80, 0x00})},
        {32767, B({0x03, 0xFF, 0x7F})},
        {32768, B({0x04, 0x00, 0x80, 0x00, 0x00})},
        {64890, B({0x04, 0x7A, 0xFD, 0x00, 0x00})},
        {-32768, B({0x03, 0x00, 0x80})},
        {-32769, B({0x04, 0xFF, 0x7F, 0xFF, 0xFF})},
        {INT32_MIN, B({0x04, 0x00, 0x00, 0x00, 0x80})},
        {int64_t(INT32_MAX) + 1, B({0x13, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00})},
        {INT64_MIN, B({0x13, 0, 0, 0, 0, 0, 0, 0, 0x80})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TFormOutput out;
        out.WriteInteger(c.value);
        EXPECT_EQ(Hex(out.Bytes()), Hex(c.stored));
        // The bytes just written are read back from the same buffer, so out has to outlive in.
        // AtEnd then shows that the reader consumed as many bytes as the writer produced, which an
        // equal value alone would not prove.
        TFormInput in(out.Bytes().data(), out.Bytes().size());
        EXPECT_EQ(in.ReadInteger(), c.value);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(FormOutput, WriteStringPicksLatin1OrUtf16)
{
    // 255 is the largest count the single length byte of tag 06 can hold. One byte more moves the
    // string to tag 0C, whose four-byte count stores 256 as 00 01 00 00.
    const std::string longest8Bit(255, 'x'), tooLong8Bit(256, 'x');
    // The input is UTF-8, but the stored count is in units of the chosen form: "caf\xC3\xA9" is
    // five bytes of input and four of Latin-1. One character past U+00FF moves the whole string to
    // UTF-16, so U+00FF followed by U+0100 is stored as FF 00 00 01. U+1F600 counts as two units,
    // D83D and DE00.
    const struct {
        const char* what;
        std::string utf8;
        Bytes stored;
    } cases[] = {
        {"empty", "", B({0x06, 0x00})},
        {"ASCII", "abc", B({0x06, 0x03}) + Raw("abc")},
        {"Latin-1 as one byte", "caf\xC3\xA9", B({0x06, 0x04}) + Raw("caf\xE9")},
        {"Latin-1 after a long run of ASCII", "abcdefghijkl\xC3\xA9", B({0x06, 0x0D}) + Raw("abcdefghijkl\xE9")},
        {"255 bytes", longest8Bit, B({0x06, 0xFF}) + Raw(longest8Bit)},
        {"256 bytes", tooLong8Bit, B({0x0C, 0x00, 0x01, 0x00, 0x00}) + Raw(tooLong8Bit)},
        {"U+0100 is past Latin-1", "\xC3\xBF\xC4\x80", B({0x12, 0x02, 0, 0, 0, 0xFF, 0x00, 0x00, 0x01})},
        {"euro sign", "\xE2\x82\xAC", B({0x12, 0x01, 0, 0, 0, 0xAC, 0x20})},
        {"surrogate pair", "\xF0\x9F\x98\x80", B({0x12, 0x02, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFormOutput out;
        out.WriteString(c.utf8);
        EXPECT_EQ(Hex(out.Bytes()), Hex(c.stored));
        TFormInput in(out.Bytes().data(), out.Bytes().size());
        EXPECT_EQ(in.ReadString(), c.utf8);
        EXPECT_TRUE(in.AtEnd());
    }
    TFormOutput out;
    // C3 opens a two-byte UTF-8 sequence that the string does not finish. The writer refuses it,
    // while the reader replaces malformed UTF-8 that is already in a stream.
    EXPECT_THROW(out.WriteString("\xC3"), EConvertError);
}

TEST(FormInput, ReadStringTurnsEveryStoredKindIntoUtf8)
{
    // A replacement character stands for the bad unit alone: in C3 41 the 41 is kept and comes out
    // as "A". The expected literals are split before "A" because a hex escape takes in all hex
    // digits that follow, so "\xBDA" would be read as one escape.
    const struct {
        const char* what;
        Bytes stored;
        std::string utf8;
    } cases[] = {
        {"vaLString is Latin-1", B({0x0C, 0x01, 0, 0, 0, 0xE9}), "\xC3\xA9"},
        {"Latin-1 between runs of ASCII", B({0x06, 0x13}) + Raw("abcdefghij\xE9klmnopqr"), "abcdefghij\xC3\xA9klmnopqr"},
        {"vaUTF8String", B({0x14, 0x02, 0, 0, 0, 0xC3, 0xA9}), "\xC3\xA9"},
        {"malformed UTF-8 becomes U+FFFD", B({0x14, 0x02, 0, 0, 0, 0xC3, 0x41}), "\xEF\xBF\xBD" "A"},
        {"lone surrogate becomes U+FFFD", B({0x12, 0x02, 0, 0, 0, 0x00, 0xD8, 0x41, 0x00}), "\xEF\xBF\xBD" "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFormInput in(c.stored.data(), c.stored.size());
        EXPECT_EQ(in.ReadString(), c.utf8);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(FormOutput, WriteIdentGivesSpecialNamesTheirOwnTags)
{
    // Special names are matched without regard to case but come back in one fixed spelling, so
    // "TRUE" is stored as the single byte 09 and read as "True". The match covers the whole name:
    // "Truely" keeps tag 07 and its text.
    const struct {
        const char* ident;
        Bytes stored;
        const char* readBack;
    } cases[] = {
        {"false", B({0x08}), "False"},
        {"TRUE", B({0x09}), "True"},
        {"Nil", B({0x0D}), "nil"},
        {"null", B({0x00}), "Null"},
        {"clRed", B({0x07}) + Short("clRed"), "clRed"},
        {"Truely", B({0x07}) + Short("Truely"), "Truely"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ident);
        TFormOutput out;
        out.WriteIdent(c.ident);
        EXPECT_EQ(Hex(out.Bytes()), Hex(c.stored));
        TFormInput in(out.Bytes().data(), out.Bytes().size());
        EXPECT_EQ(in.ReadIdent(), c.readBack);
    }
}

TEST(FormOutput, FloatsRoundTripInEveryStoredKind)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The values are compared without tolerance, so each case must survive its stored kind. 0.1f
    // is a float widened to double and fits a single exactly, where the double 0.1 would not.
    // 12.3456 is held by currency as the integer 123456. 5e-324, the smallest double, needs the
    // wider exponent range of the extended.
    const struct {
        TValueType type;
        double value;
    } cases[] = {
        {TValueType::vaExtended, 0.0},   {TValueType::vaExtended, -0.0},   {TValueType::vaExtended, 1.5},
        {TValueType::vaExtended, 1e300}, {TValueType::vaExtended, 5e-324}, {TValueType::vaExtended, -2.5e-10},
        {TValueType::vaExtended, inf},   {TValueType::vaExtended, -inf},   {TValueType::vaSingle, 0.1f},
        {TValueType::vaDouble, 0.1},     {TValueType::vaCurrency, 12.3456}, {TValueType::vaCurrency, -0.0001},
        {TValueType::vaDate, 45000.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.value);
        TFormOutput out;
        out.WriteFloat(c.type, c.value);
        TFormInput in(out.Bytes().data(), out.Bytes().size());
        // ReadValue takes the tag byte off the stream, and ReadFloat then decodes the payload for
        // the kind it is given. The assertion is fatal because a wrong kind would make ReadFloat
        // take the wrong number of bytes.
        ASSERT_EQ(in.ReadValue(), c.type);
        const double read = in.ReadFloat(c.type);
        EXPECT_EQ(read, c.value);
        // 0.0 == -0.0 holds, so the comparison above would not notice a lost sign; signbit tells
        // the two zeros apart.
        EXPECT_EQ(std::signbit(read), std::signbit(c.value));
        EXPECT_TRUE(in.AtEnd());
    }
    // NaN is unequal to itself and would fail the equality check in the loop, so it is written and
    // read on its own.
    TFormOutput nan;
    nan.WriteFloat(TValueType::vaExtended, std::nan(""));
    TFormInput in(nan.Bytes().data(), nan.Bytes().size());
    in.ReadValue();
    EXPECT_TRUE(std::isnan(in.ReadFloat(TValueType::vaExtended)));
}

TEST(FormOutput, FloatEncodingsAreExact)
{
    // These pin the bytes themselves, since a round trip would also pass if writer and reader
    // shared a mistake. The extended 1.0 has its leading bit stored in the mantissa, hence the 80
    // before exponent FF 3F, and -1.5 sets the top bit of the last byte. Currency 1.5 is 15000, or
    // 0x3A98, stored as 98 3A.
    const struct {
        TValueType type;
        double value;
        Bytes stored;
    } cases[] = {
        {TValueType::vaExtended, 1.0, B({0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
        {TValueType::vaExtended, -1.5, B({0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xBF})},
        {TValueType::vaSingle, 1.5, B({0x0F, 0x00, 0x00, 0xC0, 0x3F})},
        {TValueType::vaDouble, 1.5, B({0x15, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        {TValueType::vaCurrency, 1.5, B({0x10, 0x98, 0x3A, 0, 0, 0, 0, 0, 0})},
        {TValueType::vaDate, 2.0, B({0x11, 0, 0, 0, 0, 0, 0, 0, 0x40})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        TFormOutput out;
        out.WriteFloat(c.type, c.value);
        EXPECT_EQ(Hex(out.Bytes()), Hex(c.stored));
    }
    TFormOutput out;
    // Currency is a 64-bit integer of ten-thousandths: 1e15 would need 1e19, past the limit of
    // about 9.22e18. The line after it asks for a kind that holds no float at all.
    EXPECT_THROW(out.WriteFloat(TValueType::vaCurrency, 1e15), EConvertError);
    EXPECT_THROW(out.WriteFloat(TValueType::vaInt8, 1.0), EConvertError);
}

TEST(FormOutput, ComponentHeadersRoundTrip)
{
    // The optional prefix byte is F0 with the flags in its low bits, followed by the child
    // position as an ordinary integer when there is one. Inline with position 300 gives F6, then
    // 03 2C 01, since 300 is 0x012C. A class name of 239 characters starts with EF and needs no
    // prefix; one of 240 starts with F0 and gets an empty one.
    const struct {
        TComponentHeader header;
        Bytes stored;
    } cases[] = {
        {{0, std::nullopt, "TB", "B"}, Short("TB") + Short("B")},
        {{0, std::nullopt, "TB", ""}, Short("TB") + B({0})},
        {{ffInherited, std::nullopt, "TB", "B"}, B({0xF1}) + Short("TB") + Short("B")},
        {{ffInline, 300, "TB", "B"}, B({0xF6, 0x03, 0x2C, 0x01}) + Short("TB") + Short("B")},
        {{ffInherited | ffChildPos, -1, "TB", "B"}, B({0xF3, 0x02, 0xFF}) + Short("TB") + Short("B")},
        // Length bytes from 0xF0 up would read as a prefix without one.
        {{0, std::nullopt, std::string(239, 'T'), "B"}, Short(std::string(239, 'T')) + Short("B")},
        {{0, std::nullopt, std::string(240, 'T'), "B"}, B({0xF0}) + Short(std::string(240, 'T')) + Short("B")},
        {{ffInline, std::nullopt, std::string(255, 'T'), ""}, B({0xF4}) + Short(std::string(255, 'T')) + B({0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.stored));
        TFormOutput out;
        out.WriteComponentHeader(c.header);
        EXPECT_EQ(Hex(out.Bytes()), Hex(c.stored));
        TFormInput in(out.Bytes().data(), out.Bytes().size());
        const TComponentHeader read = in.ReadComponentHeader();
        // The inline case gives a position without setting ffChildPos. The writer sets that bit
        // itself, so the flags read back contain it even though the header passed in did not.
        EXPECT_EQ(read.Flags, c.header.Flags | (c.header.ChildPos ? ffChildPos : 0));
        EXPECT_EQ(read.ChildPos, c.header.ChildPos);
        EXPECT_EQ(read.ClassName, c.header.ClassName);
        EXPECT_EQ(read.Name, c.header.Name);
    }
}

TEST(FormOutput, RefusesWhatTheStreamCannotHold)
{
    // The reasons in order: 256 does not fit the length byte; an empty set element would be the
    // same zero byte that ends the set; ffChildPos promises a position that is not given; and 8
    // lies outside the three flag bits used above.
    TFormOutput out;
    EXPECT_THROW(out.WriteShortString(std::string(256, 'x')), EConvertError);
    EXPECT_THROW(out.WriteSet({"akLeft", ""}), EConvertError);
    EXPECT_THROW(out.WriteComponentHeader({ffChildPos, std::nullopt, "TB", "B"}), EConvertError);
    EXPECT_THROW(out.WriteComponentHeader({8, std::nullopt, "TB", "B"}), EConvertError);
}

// --- TFormInput on bad streams ----------------------------------------------------

// Message of the EReadError that decoding raises, or "" when it succeeds.
std::string ReadErrorOf(const Bytes& stream)
{
    // The decoded text is dropped, as the outcome alone matters. Just EReadError is caught, so an
    // exception unrelated to it leaves the helper and fails the calling test instead of passing
    // for a refused stream.
    try {
        Decompile(stream);
    } catch (const EReadError& e) {
        return e.MessageAtOffset();
    }
    return "";
}

// 01 opens a list and 00 closes one, so NestedLists(2) is 01 01 00 00, a list that holds an empty
// list. As the sole value of a FormWith stream it sits one level below the root component.
Bytes NestedLists(int depth) { return Bytes(size_t(depth), 0x01) + Bytes(size_t(depth), 0x00); }

TEST(FormInput, BadStreamsRaiseReadErrorsAtTheirOffset)
{
    // The offset for errors that point at the tag of the value itself. Cases that fail further in
    // add to kValueOffset: a count that runs past the end is reported 5 bytes on, behind the tag
    // and its four-byte count.
    const std::string at = " at offset " + std::to_string(kValueOffset);
    // The huge counts probe size arithmetic: 0x80000000 wide characters are 2^32 bytes, which a
    // 32-bit product would wrap to 0. With nested lists the root uses one level, so the list at
    // index kMaxNestingDepth - 1 is the first one too many. Data after the form starts at
    // kValueOffset + 4, behind the two-byte value and the two closing zeros.
    const struct {
        const char* what;
        Bytes stream;
        std::string message;
    } cases[] = {
        {"empty", Bytes(), "Unexpected end of stream at offset 0"},
        {"bad signature", Raw("TPF1") + Short("TX") + Short("X") + B({0, 0}), "Invalid stream format at offset 0"},
        {"unknown tag", FormWith(B({0x7F})), "Invalid value type 127" + at},
        {"last tag plus one", FormWith(B({kLastValueType + 1})), "Invalid value type 22" + at},
        {"vaLString past the end", FormWith(B({0x0C, 0xF0, 0xFF, 0xFF, 0xFF, 'a'})),
         "Unexpected end of stream at offset " + std::to_string(kValueOffset + 5)},
        {"vaBinary past the end", FormWith(B({0x0A, 0x00, 0x00, 0x00, 0x80})),
         "Unexpected end of stream at offset " + std::to_string(kValueOffset + 5)},
        {"vaWString past the end", FormWith(B({0x12, 0x00, 0x00, 0x00, 0x80, 0x41, 0x00})),
         "Unexpected end of stream at offset " + std::to_string(kValueOffset + 5)},
        {"integer where a collection item belongs", FormWith(B({0x0E, 0x02, 0x01, 0x02, 0x01, 0x00})),
         "Collection item expected at offset " + std::to_string(kValueOffset + 3)},
        {"component flags", Raw("TPF0") + B({0xF8}) + Short("TX") + Short("X") + B({0, 0}),
         "Invalid component flags at offset 4"},
        {"no class name", Raw("TPF0") + B({0x00, 0x00, 0x00, 0x00}), "Class name expected at offset 4"},
        {"lists nested too deeply", FormWith(NestedLists(kMaxNestingDepth)),
         "Nested too deeply at offset " + std::to_string(kValueOffset + kMaxNestingDepth - 1)},
        {"data after the form", FormWith(B({0x02, 0x01})) + B({0x00}),
         "Unexpected data after the form at offset " + std::to_string(kValueOffset + 4)},
        {"non-identifier property name", Raw("TPF0") + Short("TX") + Short("X") + Short("P Q") + B({0x08, 0, 0}),
         "Property name is not an identifier at offset 9"},
        {"NaN", FormWith(B({0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F})),
         "Float value cannot be written as text" + at},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadErrorOf(c.stream), c.message);
    }
    // One level less is fine: the root component counts as a level.
    EXPECT_EQ(ReadErrorOf(FormWith(NestedLists(kMaxNestingDepth - 1))), "");
}

TEST(FormInput, SkipValueStopsAtTheNestingLimit)
{
    // SkipValue starts at the value itself with no component around it, so the full
    // kMaxNestingDepth lists fit here, one more than in a whole form.
    const Bytes deepest = NestedLists(kMaxNestingDepth);
    TFormInput fits(deepest.data(), deepest.size());
    fits.SkipValue();
    EXPECT_TRUE(fits.AtEnd());

    const Bytes tooDeep = NestedLists(kMaxNestingDepth + 1);
    TFormInput fails(tooDeep.data(), tooDeep.size());
    EXPECT_THROW(fails.SkipValue(), EReadError);
}

TEST(FormInput, EveryTruncationOfAValidStreamFails)
{
    const Bytes valid = Compile(ReadText(BP_EVERY_CONSTRUCT));
    // The uncut stream must decode, or the loop would pass for the wrong reason, with each cut
    // failing over the same earlier error.
    ASSERT_EQ(ReadErrorOf(valid), "");
    for (size_t size = 0; size < valid.size(); ++size) {
        const std::string message = ReadErrorOf(Bytes(valid.begin(), valid.begin() + ptrdiff_t(size)));
        // ReadErrorOf returns "" for a stream that decodes, and that holds no " at offset ", so a
        // cut that goes unnoticed fails here as well. The longest cut drops just the last closing
        // zero.
        EXPECT_NE(message.find(" at offset "), std::string::npos) << "truncated to " << size << ": " << message;
    }
}

// A damaged stream either fails to decode, or decodes to text that compiles
// to the same values, and in the exact spelling to the same bytes.
TEST(FormInput, DamagedStreamsDecodeToValidTextOrFail)
{
    const Bytes valid = Compile(ReadText(BP_EVERY_CONSTRUCT));
    for (size_t i = 0; i < valid.size(); ++i) {
        // The bytes are picked to change the structure: 00 closes lists, 01 opens a list, 0E opens
        // a collection, 7F is an unknown tag, F7 reads as a header prefix with all three flags,
        // and FF makes lengths large. Where the byte already had that value, the stream is
        // unchanged and has to round-trip like any valid one.
        for (const uint8_t replacement : {0x00, 0x01, 0x0E, 0x7F, 0xF7, 0xFF}) {
            Bytes damaged = valid;
            damaged[i] = replacement;
            std::string text;
            // Just the decoding may fail. The compile step below stands outside this block, so if
            // the decoder accepts a stream but writes text that does not compile, the exception
            // fails the test.
            try {
                text = Decompile(damaged);
            } catch (const EReadError&) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "byte " << i << " set to " << int(replacement));
            EXPECT_EQ(ValueDifference(damaged, Compile(text)), "");
            // The standard spelling has succeeded by now, yet the exact one can still refuse,
            // because it also has to reproduce how wide a number or header was stored.
            try {
                EXPECT_EQ(Hex(Compile(Decompile(damaged, TFormSpelling::Exact))), Hex(damaged));
            } catch (const EReadError&) {
                // A header the exact spelling has no words for.
            }
        }
    }
}

// --- Exact round trips -------------------------------------------------------------

Bytes LittleEndian(uint64_t value, size_t size)
{
    // LittleEndian(0x3FFF, 2) is FF 3F. The size must not exceed 8: at a ninth byte the shift
    // would be 64, which is undefined for a 64-bit value.
    Bytes bytes;
    for (size_t i = 0; i < size; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
    return bytes;
}

// The argument counts ten-thousandths, so Currency(50000) is 5.0 and Currency(-1) is -0.0001. The
// conversion to uint64_t keeps the two's complement bits of negative amounts.
Bytes Currency(int64_t scaled) { return B({0x10}) + LittleEndian(uint64_t(scaled), 8); }
// The top bit of signExponent is the sign and the other 15 are the exponent with a bias of 16383.
// The mantissa comes first in the stream and includes its integer bit, so Extended(0x3FFF,
// 0xC000000000000000) is 1.5.
Bytes Extended(uint16_t signExponent, uint64_t mantissa)
{
    return B({0x05}) + LittleEndian(mantissa, 8) + LittleEndian(signExponent, 2);
}

// Each stored value in the standard text, which compiles back to the same
// values, and in the exact spelling, which compiles back to the same bytes.
TEST(FormText, EveryStoredValueDecompilesToTextThatCompilesToTheSameValues)
{
    // A number without suffix compiles to an extended and s, c and d select single, currency and
    // date, so a double needs ":Double" to come back as one. In the same way 04 05 00 00 00 reads
    // "5", which would compile to the shorter 02 05, and the exact text adds ":Int32". Currency of
    // 2^53 + 1 shows that the digits do not pass through a double, which cannot hold that integer.
    const struct {
        const char* what;
        Bytes value;
        std::string standard;
        std::string exact;  // empty: the same as the standard text
    } cases[] = {
        {"largest currency", Currency(INT64_MAX), "922337203685477.5807c", ""},
        {"smallest currency", Currency(INT64_MIN), "-922337203685477.5808c", ""},
        {"currency past a double's precision", Currency((int64_t(1) << 53) + 1), "900719925474.0993c", ""},
        {"currency of one ten-thousandth", Currency(-1), "-0.0001c", ""},
        {"whole currency", Currency(50000), "5.0c", ""},
        {"extended nearest to a tenth", Extended(0x3FFB, 0xCCCCCCCCCCCCCCCD), "0.1", ""},
        {"extended with a full mantissa", Extended(0x3FFF, 0x8000000000000001), "1.0000000000000000001", ""},
        {"largest extended", Extended(0x7FFE, UINT64_MAX), "1.189731495357231765E4932", ""},
        {"negative extended", Extended(0xBFFF, 0xC000000000000001), "-1.5000000000000000001", ""},
        {"smallest extended", Extended(0x0000, 1), "4E-4951", ""},
        // Its shortest decimal, 3.362103143112093506E-4932, other converters
        // round to 64 bits first and then up to the smallest normal.
        {"largest denormal", Extended(0x0000, 0x7FFFFFFFFFFFFFFF), "3.3621031431120935059E-4932", ""},
        {"whole extended", Extended(0x4005, 0xC800000000000000), "100.0", ""},
        {"extended whose shortest text has an exponent", Extended(0x4041, 0xAD78EBC5AC620000), "1E20", ""},
        {"negative zero", Extended(0x8000, 0), "-0.0", ""},
        {"double, with the digits of its extended", B({0x15, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}),
         "0.10000000000000000555", "0.10000000000000000555:Double"},
        {"single", B({0x0F, 0xCD, 0xCC, 0xCC, 0x3D}), "0.1s", ""},
        {"largest single", B({0x0F, 0xFF, 0xFF, 0x7F, 0x7F}), "3.4028235E38s", ""},
        {"date", B({0x11, 0, 0, 0, 0, 0x08, 0xF9, 0xE5, 0x40}), "45000.25d", ""},
        // -1.706777165336792E-7, read as an extended and then as a double, is the neighbour.
        {"date whose shortest decimal reads otherwise through an extended",
         B({0x11}) + LittleEndian(std::bit_cast<uint64_t>(-1.706777165336792E-7), 8), "-1.7067771653367918677E-7d", ""},
        {"integer wider than its value", B({0x04, 0x05, 0, 0, 0}), "5", "5:Int32"},
        {"64-bit integer that fits 8", B({0x13}) + LittleEndian(uint64_t(-7), 8), "-7", "-7:Int64"},
        {"long 8-bit string of short text", B({0x0C, 0x02, 0, 0, 0}) + Raw("ab"), "'ab'", "'ab':LString"},
        {"short string of Latin-1 text", B({0x06, 0x01, 0xE9}), "#233", ""},
        {"wide string of Latin-1 text", B({0x12, 0x01, 0, 0, 0, 0xE9, 0x00}), "#233", "#233:WString"},
        {"UTF-8 string", B({0x14, 0x03, 0, 0, 0}) + Raw("x\xC3\xA9"), "'x'#233", "'x'#233:UTF8String"},
        {"wide string that needs it", B({0x12, 0x01, 0, 0, 0, 0xAC, 0x20}), "#8364", ""},
        {"character past U+FFFF as its two halves", B({0x12, 0x02, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}), "#55357#56832", ""},
        {"long UTF-8 string", B({0x14, 0x48, 0, 0, 0}) + Raw(std::string(72, 'y')),
         "'" + std::string(63, 'y') + "' +\n    'yyyyyyyyy'",
         "'" + std::string(63, 'y') + "' +\n    'yyyyyyyyy':UTF8String"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes stream = FormWith(c.value);
        const std::string exact = c.exact.empty() ? c.standard : c.exact;
        std::string standardText, exactText;
        // Both texts are needed by the checks below, so a refusal ends the whole test here and the
        // remaining cases do not run.
        ASSERT_NO_THROW(standardText = Decompile(stream));
        ASSERT_NO_THROW(exactText = Decompile(stream, TFormSpelling::Exact));
        EXPECT_EQ(standardText, TextFormWith(c.standard));
        EXPECT_EQ(exactText, TextFormWith(exact));
        // The standard text is held to equal values only, since it may choose a shorter stored
        // form; the exact text on the next line must give back the stream byte for byte.
        EXPECT_EQ(ValueDifference(stream, Compile(standardText)), "") << standardText;
        EXPECT_EQ(Hex(Compile(exactText)), Hex(stream)) << exactText;
    }
}

// Significant digits of a decimal as the text or to_chars spells it.
size_t SignificantDigits(std::string_view text)
{
    // The exponent is cut off first so that its digits are not counted. The sign and the point
    // drop out in the loop, and zeros at both ends are ignored: "100.0" and "1E20" both count 1,
    // and "0.0120" counts 2.
    text = text.substr(0, text.find_first_of("eE"));
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9') digits += c;
    const size_t first = digits.find_first_not_of('0');
    // A zero has no nonzero digit to measure from, and is counted as one digit.
    if (first == std::string::npos) return 1;
    return digits.find_last_not_of('0') - first + 1;
}

// Every extended comes out as a decimal that reads back to it and has no
// more digits than the shortest one (std::to_chars on long double, the
// same 80-bit format here): short decimals as forms hold them, values of
// doubles, any bits at all, denormals (which may need more for other
// converters, 21 at the most).
TEST(FormText, ExtendedsComeOutAsTheirShortestDecimal)
{
    // The fixed seed gives the same values on each run, so a failure can be reproduced. Adding or
    // removing a draw from the generator shifts the values that follow it.
    std::mt19937_64 random(20240611);
    std::vector<long double> values = {0.1L, std::numeric_limits<long double>::denorm_min(),
                                      std::numeric_limits<long double>::max(), 0.925837488422985L, 100.0L};
    for (int i = 0; i < 4000; ++i) {
        const uint64_t bits = random();
        long double value;
        switch (i % 4) {
        case 0: value = std::strtold((std::to_string(bits % 100000000) + "e" + std::to_string(int(bits % 61) - 30)).c_str(), nullptr); break;
        // Shifting by 11 leaves 53 bits, which a double holds without rounding, and ldexp changes
        // just the exponent. The long double therefore has exactly the value of some double.
        case 1: value = static_cast<long double>(std::ldexp(double(bits >> 11), int(bits % 200) - 100)); break;
        case 2: value = static_cast<long double>(bits % 1000000) / 1000; break;
        default: {
            uint8_t stored[16] = {};
            // Setting the top bit supplies the integer bit that a normal extended must have. The
            // remainder below stops at 0x7FFE, which keeps out exponent 0x7FFF with its infinities
            // and NaNs, for which there is no text.
            const uint64_t mantissa = random() | (uint64_t(1) << 63);
            const uint16_t exponent = uint16_t(bits % 0x7FFF);
            std::memcpy(stored, &mantissa, 8);
            std::memcpy(stored + 8, &exponent, 2);
            // Byte 7 is the top byte of the little-endian mantissa. With exponent 0 and the bit
            // left set, the value would be a pseudo-denormal, which the decoder refuses as not in
            // its normal form.
            if (exponent == 0) stored[7] &= 0x7F;  // a denormal has no integer bit
            std::memcpy(&value, stored, sizeof value);
        }
        }
        // One value in three is negated. As 3 and 4 have no common factor, the negatives spread
        // over all four kinds of value.
        values.push_back(i % 3 ? value : -value);
    }
    Bytes stream = Raw("TPF0") + Short("TX") + Short("X");
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t stored[16];
        std::memcpy(stored, &values[i], sizeof values[i]);
        // Ten bytes are the whole 80-bit value; what follows them in a long double is padding and
        // must not reach the stream. The numbered names P0, P1 and so on give each value a
        // property and a text line of its own, in the order of the vector.
        stream = stream + Short("P" + std::to_string(i)) + B({0x05}) + Bytes(stored, stored + 10);
    }
    stream = stream + B({0, 0});

    const std::string text = Decompile(stream);
    // This one comparison proves that all the decimals read back to their exact bits. The loop
    // below therefore has just their length to check.
    EXPECT_EQ(Hex(Compile(text)), Hex(stream));
    std::istringstream lines(text);
    std::string line;
    // Skips the "object X: TX" line, so that the next line read belongs to values[0].
    std::getline(lines, line);
    for (const long double value : values) {
        ASSERT_TRUE(std::getline(lines, line));
        const std::string written = line.substr(line.find(" = ") + 3);
        char buffer[64];
        // to_chars writes no terminating zero, so the view takes its length from the returned end
        // pointer. It refers to buffer and is valid for this pass of the loop.
        const std::string_view shortest(buffer, size_t(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer));
        const size_t most = std::fpclassify(value) == FP_SUBNORMAL ? 21 : SignificantDigits(shortest);
        EXPECT_LE(SignificantDigits(written), most) << line << " against " << shortest;
    }
}

TEST(FormText, StoredFormsTheTextCannotSpellAreRefusedAtTheirOffset)
{
    // The three streams below hold ordinary values in a form the compiler would not choose. The
    // position 1 is stored as 03 01 00 where "[1]" compiles to 02 01, the item order 2 likewise
    // takes two bytes, and a prefix F0 without flags stands before a class name too short to need
    // it.
    const std::string at = " at offset " + std::to_string(kValueOffset);
    const Bytes prefixWithoutFlags = Raw("TPF0") + B({0xF0}) + Short("TX") + Short("X") + B({0, 0});
    const Bytes widePosition = Raw("TPF0") + B({0xF2, 0x03, 0x01, 0x00}) + Short("TX") + Short("X") + B({0, 0});
    const Bytes wideItemOrder = FormWith(B({0x0E, 0x03, 0x02, 0x00, 0x01, 0x00, 0x00}));
    const struct {
        const char* what;
        Bytes stream;
        std::string message;
        // False means that no text can hold the value, so both spellings must refuse it with the
        // same message. An identifier stored as "true", for example, would be compiled to the tag
        // for True.
        bool exactOnly;  // standard text spells the values
    } cases[] = {
        {"identifier spelled like a value of its own", FormWith(B({0x07}) + Short("true")),
         "Identifier cannot be written as text" + at, false},
        {"lone surrogate", FormWith(B({0x12, 0x01, 0, 0, 0, 0x00, 0xD8})), "String is not valid UTF-16" + at, false},
        {"malformed UTF-8", FormWith(B({0x14, 0x01, 0, 0, 0, 0xC3})), "String is not valid UTF-8" + at, false},
        {"extended without its integer bit", FormWith(Extended(0x3FFF, 0x4000000000000000)),
         "Extended value is not in its normal form" + at, false},
        {"pseudo-denormal: a denormal with its integer bit", FormWith(Extended(0x0000, 0x8000000000000000)),
         "Extended value is not in its normal form" + at, false},
        {"infinity", FormWith(Extended(0x7FFF, 0x8000000000000000)), "Float value cannot be written as text" + at, false},
        {"NaN of a double", FormWith(B({0x15, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F})), "Float value cannot be written as text" + at,
         false},
        {"component prefix without flags", prefixWithoutFlags,
         "Component header stored in a form the text cannot spell at offset 4", true},
        {"child position wider than it needs", widePosition,
         "Component header stored in a form the text cannot spell at offset 4", true},
        {"item order wider than it needs", wideItemOrder,
         "Item order stored in a wider form than it needs at offset " + std::to_string(kValueOffset + 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays empty when the exact spelling accepts the stream, and then differs from the
        // expected message, so a missing refusal fails too.
        std::string message;
        try {
            Decompile(c.stream, TFormSpelling::Exact);
        } catch (const EReadError& e) {
            message = e.MessageAtOffset();
        }
        EXPECT_EQ(message, c.message);
        if (c.exactOnly) EXPECT_EQ(ValueDifference(c.stream, Compile(Decompile(c.stream))), "");
        else EXPECT_EQ(ReadErrorOf(c.stream), c.message);
    }
}

TEST(FormText, ExactNumbersAndKindMarkersCompileToTheirStoredForm)
{
    // Currency is rounded from the decimal digits, with halves going away from zero: 0.00005c is
    // half a unit and gives 1, its negative gives -1, and 0.00004999c gives 0.
    // 922337203685477.58074c is 0.4 of a unit above the maximum and still rounds down to it. A
    // marker after a string joined with '+' applies to all its parts, and kind names ignore case.
    const struct {
        const char* text;
        Bytes stored;
    } cases[] = {
        {"0.00005c", Currency(1)},
        {"-0.00005c", Currency(-1)},
        {"0.00004999c", Currency(0)},
        {"1.23456c", Currency(12346)},
        {"1e3c", Currency(10000000)},
        {"12345678901.2345e-4c", Currency(12345678901)},
        {"922337203685477.58074c", Currency(INT64_MAX)},
        {"5:Int32", B({0x04, 0x05, 0, 0, 0})},
        {"-1:int64", B({0x13}) + LittleEndian(UINT64_MAX, 8)},
        {"'ab':LString", B({0x0C, 0x02, 0, 0, 0}) + Raw("ab")},
        {"'a' +\n    'b':WString", B({0x12, 0x02, 0, 0, 0, 'a', 0, 'b', 0})},
        {"#233:UTF8String", B({0x14, 0x02, 0, 0, 0, 0xC3, 0xA9})},
        {"0.10000000000000000555:Double", B({0x15, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Hex(Compile(TextFormWith(c.text))), Hex(FormWith(c.stored)));
    }
    // The range check comes after rounding: -922337203685477.58085c lies half a unit below the
    // minimum and rounds away from zero, out of range. A marker must also agree with what precedes
    // it, so the suffix s cannot be combined with ":Double". Extended has no marker, being the
    // kind of a plain decimal.
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"922337203685477.5808c", "Currency value out of range"},
        {"-922337203685477.58085c", "Currency value out of range"},
        {"1e400c", "Currency value out of range"},
        {"1.19E4932", "Number out of range"},
        {"-1E5000", "Number out of range"},
        {"1E309d", "Number out of range"},
        {"3.5E38s", "Number out of range"},
        {"300:Int8", "Integer does not fit its stored form"},
        {"#8364:String", "Text does not fit an 8-bit string"},
        {"'a':Int8", "Int8 is no kind of string"},
        {"5:WString", "WString is no kind of integer"},
        {"1.5s:Double", "Double does not fit this number"},
        {"1.5:Int32", "Int32 does not fit this number"},
        {"1.5:Extended", "Unknown kind Extended"},
        {"'a':5", "Kind expected after ':'"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        try {
            Compile(TextFormWith(c.text));
            // Reached when the text compiles, which is the failure in this table. It records the
            // error without throwing, so the remaining cases still run.
            ADD_FAILURE() << "compiled";
        } catch (const EFormTextError& e) {
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
    }
}

// --- Text form ---------------------------------------------------------------------

TEST(FormText, EveryConstructRoundTrips)
{
    const std::string text = ReadText(BP_EVERY_CONSTRUCT);
    const Bytes binary = Compile(text);
    EXPECT_EQ(Decompile(binary), text);
    EXPECT_EQ(Hex(Compile(Decompile(binary))), Hex(binary));
}

TEST(FormText, ValuesCompileToTheirStoredForm)
{
    // Hex of up to eight digits is read as a signed 32-bit number, so $FFFFFFFF is -1 and shrinks
    // to 02 FF, while $100000000 takes the 64-bit form. In <item [3] ...> the order 3 is stored as
    // 02 03 ahead of the item, and an item without an order starts straight with 01. Space may
    // even split the two digits of a binary byte: {0 1...} starts with 01. Surrogate halves pair
    // up across a '+'.
    const struct {
        const char* text;
        Bytes stored;
    } cases[] = {
        {"208", B({0x03, 0xD0, 0x00})},
        {"-5", B({0x02, 0xFB})},
        {"+5", B({0x02, 0x05})},
        {"$00FF00FF", B({0x04, 0xFF, 0x00, 0xFF, 0x00})},
        {"$FFFFFFFF", B({0x02, 0xFF})},
        {"-$10", B({0x02, 0xF0})},
        {"$100000000", B({0x13, 0, 0, 0, 0, 0x01, 0, 0, 0})},
        {"'It''s'#13#10'ok'", B({0x06, 0x08}) + Raw("It's\r\nok")},
        {"#$41#66", B({0x06, 0x02}) + Raw("AB")},
        {"#$20AC", B({0x12, 0x01, 0, 0, 0, 0xAC, 0x20})},
        {"'caf\xC3\xA9'", B({0x06, 0x04}) + Raw("caf\xE9")},
        {"'a' +\n    'b' + #99", B({0x06, 0x03}) + Raw("abc")},
        {"clBtnFace", B({0x07}) + Short("clBtnFace")},
        {"Form2.Button1", B({0x07}) + Short("Form2.Button1")},
        {"TRUE", B({0x09})},
        {"nil", B({0x0D})},
        {"[akLeft, akTop]", B({0x0B}) + Short("akLeft") + Short("akTop") + B({0x00})},
        {"[]", B({0x0B, 0x00})},
        {"(347 127)", B({0x01, 0x03, 0x5B, 0x01, 0x02, 0x7F, 0x00})},
        {"()", B({0x01, 0x00})},
        {"<item [3] A = 1 end item end>", B({0x0E, 0x02, 0x03, 0x01}) + Short("A") + B({0x02, 0x01, 0x00, 0x01, 0x00, 0x00})},
        {"<>", B({0x0E, 0x00})},
        {"{0A 0b\n  0C}", B({0x0A, 0x03, 0, 0, 0, 0x0A, 0x0B, 0x0C})},
        {"{}", B({0x0A, 0, 0, 0, 0})},
        // Long runs of digits are read many at a time: every digit and case.
        {"{000102030405060708090a0B0c0D0e0F1A2b3C4d5E6f7A8b9CaDbEcFdAeBfC\n    FF}",
         B({0x0A, 0x20, 0, 0, 0, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
            0x0E, 0x0F, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x7A, 0x8B, 0x9C, 0xAD, 0xBE, 0xCF, 0xDA, 0xEB, 0xFC, 0xFF})},
        {"{0 123456789ABCDEF0123}", B({0x0A, 0x0A, 0, 0, 0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23})},
        {"1.5", B({0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F})},
        {"1e0", B({0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
        {"-1.5", B({0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xBF})},
        {"1.", B({0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
        {"0.1", B({0x05, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F})},
        {"1.5s", B({0x0F, 0x00, 0x00, 0xC0, 0x3F})},
        {"1.5c", B({0x10, 0x98, 0x3A, 0, 0, 0, 0, 0, 0})},
        {"2.0D", B({0x11, 0, 0, 0, 0, 0, 0, 0, 0x40})},
        // Below the smallest of its kind a value rounds to zero.
        {"1E-50s", B({0x0F, 0, 0, 0, 0})},
        {"1E-4951", B({0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"#55357#56832", B({0x12, 0x02, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE})},
        {"#55357 +\n    #56832'x'", B({0x12, 0x03, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE, 'x', 0})},
        {"#128512", B({0x12, 0x02, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Whole streams are compared, so the case also fails if the value takes up too much or too
        // little of the text and disturbs the closing zeros.
        EXPECT_EQ(Hex(Compile(TextFormWith(c.text))), Hex(FormWith(c.stored)));
    }
}

TEST(FormText, ComponentHeadersCompileAndDecompile)
{
    // 240 is 0xF0, the first length that would be taken for a header prefix, so the compiler has
    // to put an empty prefix F0 in front of it.
    const std::string longClass(240, 'T');
    const struct {
        std::string text;
        Bytes header;
    } cases[] = {
        {"object X: TX", Short("TX") + Short("X")},
        {"OBJECT X: TX", Short("TX") + Short("X")},
        {"object TX", Short("TX") + B({0})},
        {"inherited X: TX", B({0xF1}) + Short("TX") + Short("X")},
        {"inline X: TX", B({0xF4}) + Short("TX") + Short("X")},
        {"object X: TX [2]", B({0xF2, 0x02, 0x02}) + Short("TX") + Short("X")},
        {"inherited X: TX [-200]", B({0xF3, 0x03, 0x38, 0xFF}) + Short("TX") + Short("X")},
        // Keywords are names too where a name belongs.
        {"object end: object", Short("object") + Short("end")},
        // A class name whose length byte reads as a prefix gets an empty one.
        {"object " + longClass, B({0xF0}) + Short(longClass) + B({0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The property is itself named end, so the parser has to tell "end = 1" from the end that
        // closes the component, under each of the headers.
        const Bytes stream = Compile(c.text + "\n  end = 1\nend\n");
        EXPECT_EQ(Hex(stream), Hex(Raw("TPF0") + c.header + Short("end") + B({0x02, 0x01, 0x00, 0x00})));
        EXPECT_EQ(Hex(Compile(Decompile(stream))), Hex(stream));
    }
}

TEST(FormText, BadTextNamesFileAndLine)
{
    const std::string tooLongName(256, 'N');
    // Opens kMaxNestingDepth - 1 lists, which together with the root reach the limit exactly. The
    // case that uses it adds one more "(" to go past.
    std::string tooDeep = "object X: TX\n  P = ";
    for (int i = 1; i < kMaxNestingDepth; ++i) tooDeep += "(";
    const struct {
        const char* what;
        std::string text;
        int line;
        const char* message;
    } cases[] = {
        {"empty", "", 1, "'object' expected"},
        {"not a component", "Left = 1\n", 1, "'object' expected"},
        {"missing '='", "object X: TX\n  Left = 1\n  Top 2\nend\n", 3, "'=' expected after Top"},
        {"missing class", "object X: 5\nend\n", 1, "Class name expected"},
        {"missing end", "object X: TX\n  Left = 1\n", 3, "'end' expected"},
        {"text after end", "object X: TX\nend\nend\n", 3, "Unexpected text after the form"},
        {"property after child", "object X: TX\n  object Y: TY\n  end\n  Left = 1\nend\n", 4,
         "Property after a child component"},
        {"unterminated string", "object X: TX\n  P = 'abc\nend\n", 2, "Unterminated string"},
        {"character code too big", "object X: TX\n\n  P = #1114112\nend\n", 3, "Invalid character code"},
        {"lone high half", "object X: TX\n  P = #$D800\nend\n", 2, "Invalid character code"},
        {"high half before text", "object X: TX\n  P = #55357'a'\nend\n", 2, "Invalid character code"},
        {"high half before another", "object X: TX\n  P = #55357#55357\nend\n", 2, "Invalid character code"},
        {"lone low half", "object X: TX\n  P = 'a'#56832\nend\n", 2, "Invalid character code"},
        {"low half starting the string", "object X: TX\n  P = #56832'a'\nend\n", 2, "Invalid character code"},
        {"high half ending a part before one without its low half", "object X: TX\n  P = 'a'#55357 +\n    'b'\nend\n", 2,
         "Invalid character code"},
        {"low half opening a part after one without its high half", "object X: TX\n  P = 'a' +\n    #56832'b'\nend\n", 3,
         "Invalid character code"},
        {"hexadecimal float", "object X: TX\n  P = 0x1p3\nend\n", 2, "Invalid number"},
        {"unknown float suffix", "object X: TX\n  P = 1.5t\nend\n", 2, "Invalid number"},
        {"'#' without digits", "object X: TX\n  P = 'a'#\nend\n", 2, "Character code expected"},
        {"'+' without a string", "object X: TX\n  P = 'a' +\n  Q = 1\nend\n", 3, "String expected after '+'"},
        {"odd hex digits", "object X: TX\n  P = {0A0\n  B0\n  }\nend\n", 4, "Odd number of hex digits"},
        {"bad hex digit", "object X: TX\n  P = {\n  0G}\nend\n", 3, "Invalid character in binary value"},
        {"bad hex digit in a long run", "object X: TX\n  P = {\n  0123456789ABCDEF\n  0123456789ABCDEG01}\nend\n", 4,
         "Invalid character in binary value"},
        {"character past ASCII in a long run", "object X: TX\n  P = {0123456789ABC\xC3\xA9""0123}\nend\n", 2,
         "Invalid character in binary value"},
        {"unterminated binary", "object X: TX\n  P = {0A\n", 2, "Unterminated binary value"},
        {"bad hex digit in an unterminated binary", "object X: TX\n  P = {0A\n  0G\n", 3,
         "Invalid character in binary value"},
        {"Null in a list", "object X: TX\n  P = (\n    1\n    Null)\nend\n", 4, "Null cannot be a list element"},
        {"unclosed list", "object X: TX\n  P = (1\n", 3, "')' expected"},
        {"bad collection", "object X: TX\n  P = <\n    thing>\nend\n", 3, "'item' or '>' expected"},
        {"unclosed set", "object X: TX\n  P = [a, b\nend\n", 3, "']' expected"},
        {"no value", "object X: TX\n  P = )\nend\n", 2, "Value expected"},
        {"integer overflow", "object X: TX\n  P = 9223372036854775808\nend\n", 2, "Number out of range"},
        {"hex overflow", "object X: TX\n  P = $10000000000000000\nend\n", 2, "Number out of range"},
        {"letters after a number", "object X: TX\n  P = 12px\nend\n", 2, "Invalid number"},
        {"child position range", "object X: TX [2147483648]\nend\n", 1, "Integer out of range"},
        {"stray character", "object X: TX\n  P = @\nend\n", 2, "Invalid character '@'"},
        // The text is read as the parser goes: the first mistake is the one reported.
        {"mistake before a stray character", "object X: TX\n  Top 2\n  P = @\nend\n", 2, "'=' expected after Top"},
        {"NUL byte", "object X: TX\n  P = " + std::string(1, '\0') + "\nend\n", 2, "Invalid character #0"},
        {"name too long", "object X: TX\n  " + tooLongName + " = 1\nend\n", 2, "longer than 255 bytes"},
        {"nested too deeply", tooDeep + "(\n", 2, "Nested too deeply"},
        {"currency out of range", "object X: TX\n  P = 1.0e15c\nend\n", 2, "Currency value out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Compile(c.text);
            ADD_FAILURE() << "compiled";
        } catch (const EFormTextError& e) {
            const std::string prefix = "form.txt:" + std::to_string(c.line) + ": ";
            // The file name and line must open the message, so they are compared as a prefix; the
            // description may stand anywhere behind them.
            EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix) << e.Message();
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
    }
}

// Long strings continue on the next line once a line holds 64 characters,
// quotes and codes counted, whatever the characters are.
TEST(FormText, LongStringsBreakAtTheLineWidth)
{
    const std::string a63(63, 'a'), a64(64, 'a'), a100(100, 'a');
    // 21 codes of three characters fill 63 columns, which leaves room for just the quote that
    // opens the text after them.
    const std::string codes63 = [] {
        std::string codes;
        for (int i = 0; i < 21; ++i) codes += "#10";
        return codes;
    }();
    // The width is checked before a further character, and one that has been started is written
    // whole. An opening quote and 63 letters make 64, so a 64th letter goes to the next line,
    // while with nothing left there is no '+'. After 62 letters the line holds 63, so the code
    // #8364 still goes on it and overruns the width.
    const struct {
        const char* what;
        std::string utf8;
        std::string text;
    } cases[] = {
        {"fills the line, nothing after", a63, "'" + a63 + "'"},
        {"one more", a64, "'" + a63 + "' +\n    'a'"},
        {"runs on", a100, "'" + a63 + "' +\n    '" + std::string(37, 'a') + "'"},
        {"quote opening at the end of a line", std::string(21, '\n') + "abc", codes63 + "'a' +\n    'bc'"},
        {"code past the width", std::string(62, 'a') + "\xE2\x82\xAC" + "b",
         "'" + std::string(62, 'a') + "'#8364 +\n    'b'"},
        {"doubled quotes count twice", std::string(31, '\'') + "xy", "'" + std::string(62, '\'') + "x' +\n    'y'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFormOutput out;
        out.WriteString(c.utf8);
        // WriteString has already put the tag and count in front, so its output is a complete
        // value and can go into FormWith as it is.
        const Bytes value(out.Bytes().begin(), out.Bytes().end());
        EXPECT_EQ(Decompile(FormWith(value)), TextFormWith(c.text));
        EXPECT_EQ(Hex(Compile(TextFormWith(c.text))), Hex(FormWith(value)));
    }
}

// A stream whose text is many times its size: the text outgrows every
// guess made from the stream's size and still comes out whole.
TEST(FormText, TextFarLargerThanItsStreamComesOutWhole)
{
    constexpr int kDepth = 40, kItems = 100000;
    Bytes value;
    for (int i = 0; i < kDepth; ++i) value.push_back(0x01);  // vaList
    // Values from 0 to 99 fit one signed byte, so 02 is their shortest form and the standard text
    // can compile back to the same bytes at the end. The items take 200000 bytes of the stream.
    for (int i = 0; i < kItems; ++i) value.insert(value.end(), {0x02, uint8_t(i % 100)});
    for (int i = 0; i < kDepth; ++i) value.push_back(0x00);
    const Bytes stream = FormWith(value);
    const std::string text = Decompile(stream);
    // Makes sure that the sample still does its job: 30 times the stream is about six million
    // characters, or some 60 for each two-byte item.
    EXPECT_GT(text.size(), 30 * stream.size());
    // The last item is 99999 % 100, which is 99, followed by the brackets of all 40 lists. Text
    // cut short or overwritten at its end would not match this.
    const std::string ending = "99" + std::string(kDepth, ')') + "\nend\n";
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    EXPECT_EQ(Hex(Compile(text)), Hex(stream));
}

TEST(FormText, NestingLimitIsTheSameBothWays)
{
    // The root is one level; lists take the rest.
    std::string text = "object X: TX\n  P = ";
    // Starting from 1 gives kMaxNestingDepth - 1 brackets, the deepest nesting that both
    // directions accept. The tables of bad streams and bad text each hold the case that goes one
    // level further.
    for (int i = 1; i < kMaxNestingDepth; ++i) text += "(";
    for (int i = 1; i < kMaxNestingDepth; ++i) text += ")";
    const Bytes binary = Compile(text + "\nend\n");
    EXPECT_EQ(Hex(binary), Hex(FormWith(NestedLists(kMaxNestingDepth - 1))));
    EXPECT_EQ(Hex(Compile(Decompile(binary))), Hex(binary));
}

}  // namespace
