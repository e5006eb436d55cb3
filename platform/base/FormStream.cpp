/*
 * Reads and writes the binary form stream, in which most values are a tag byte followed by a
 * little-endian payload. TFormInput moves the cursor pos_ over a block of bytes, checks through
 * Need that the bytes exist before it takes them, and throws EReadError with an offset when the
 * data does not fit. ReadInteger, ReadString and ReadIdent take the tag themselves, whereas
 * ReadSetElements, ReadBinary and ReadFloat expect the caller to have taken it with ReadValue.
 * TFormOutput appends the same layouts to bytes_ and throws EConvertError for what the format
 * cannot hold. Text is UTF-8 on the program's side and Latin-1, UTF-8 or UTF-16 in the stream.
 */
#include "platform/base/FormStream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/ByteRuns.h"


namespace {

constexpr char kSignature[4] = {'T', 'P', 'F', '0'};
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The low N bytes of value, least significant first.
template <size_t N>
std::array<uint8_t, N> LittleEndian(uint64_t value)
{
    std::array<uint8_t, N> bytes{};
    // Shifting keeps the result independent of the machine's byte order: LittleEndian<2>(0x1234)
    // gives 34 12. Bytes above N are dropped, so a negative number widened to 64 bits keeps its
    // two's complement form: -2 in one byte is FE.
    for (size_t i = 0; i < N; ++i) bytes[i] = uint8_t(value >> (8 * i));
    return bytes;
}

// x87 80-bit extended: sign and 15-bit exponent (bias 16383) over a 64-bit
// mantissa whose top bit is the explicit integer bit. Done by hand so the
// encoding does not depend on what long double is on the build machine.
std::array<uint8_t, 10> EncodeExtended(double value)
{
    // signbit, unlike a comparison with 0, also sees the sign of -0.0, which DecodeExtended then
    // gives back.
    uint16_t signExponent = std::signbit(value) ? 0x8000 : 0;
    uint64_t mantissa = 0;
    if (std::isnan(value)) {
        signExponent |= 0x7FFF;
        // Integer bit and the top fraction bit set: a quiet NaN. Infinity has the integer bit
        // alone, which is how DecodeExtended tells the two apart.
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        signExponent |= 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int exponent = 0;
        // frexp normalises denormal doubles too, so the integer bit ends up set for every finite
        // non-zero value. For 1.0 it gives 0.5 and exponent 1: the mantissa becomes 2^63 and the
        // exponent field 1 - 1 + 16383 = 16383. Zero skips this branch and keeps an all-zero
        // mantissa and exponent.
        const double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
        mantissa = uint64_t(std::ldexp(fraction, 64));
        signExponent |= uint16_t(exponent - 1 + 16383);
    }
    std::array<uint8_t, 10> bytes{};
    const auto low = LittleEndian<8>(mantissa);
    std::memcpy(bytes.data(), low.data(), 8);
    bytes[8] = uint8_t(signExponent);
    bytes[9] = uint8_t(signExponent >> 8);
    return bytes;
}

// Inverse of EncodeExtended. The mantissa counts as an integer whose top bit weighs 2^63, hence
// the extra -63 in the scale: 2^63 with exponent field 16383 gives 2^63 * 2^-63 = 1.0. Extended
// holds more than a double does, so surplus mantissa bits are rounded and a magnitude too large
// becomes infinity.
double DecodeExtended(uint64_t mantissa, uint16_t signExponent)
{
    const bool negative = signExponent & 0x8000;
    const int exponent = signExponent & 0x7FFF;
    double magnitude;
    if (exponent == 0x7FFF)
        magnitude = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::quiet_NaN();
    else  // exponent 0 marks a denormal, scaled like exponent 1
        magnitude = std::ldexp(double(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
    return negative ? -magnitude : magnitude;
}

}  // namespace

// --- UTF-8 ----------------------------------------------------------------------

void AppendUtf8(std::string& out, char32_t c)
{
    // The code point is not checked here: callers pass neither surrogates nor values above
    // 0x10FFFF. U+00E9 takes the two-byte form: 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes one code point at pos and moves pos past it. On failure, the end of the text included,
// pos and codePoint stay as they were, so the caller decides how far to skip; a loop that ignores
// the result would not advance.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& codePoint)
{
    if (pos >= text.size()) return false;
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(pos);
    size_t length;
    char32_t c;
    if (lead < 0x80) {
        codePoint = lead;
        ++pos;
        // C0 and C1 could only start overlong forms of ASCII, and 80 to BF are continuation bytes,
        // so neither is accepted as a lead.
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return false;
    }
    if (text.size() - pos < length) return false;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return false;
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    // Refuses overlong forms, so each code point has one accepted encoding: E0 80 80 would decode
    // to 0, below the 0x800 at which three bytes begin. The upper limit matters for lead F4, which
    // can reach past 0x10FFFF.
    const char32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    if (c < smallest || c > 0x10FFFF || IsSurrogate(c)) return false;
    codePoint = c;
    pos += length;
    return true;
}

// --- TFormInput -------------------------------------------------------------------

void TFormInput::Fail(std::string_view what) const { FailAt(what, pos_); }

// Takes the offset separately because typed readers have already moved past the tag when they find
// it wrong; they save its position first and report that.
void TFormInput::FailAt(std::string_view what, size_t offset) const
{
    throw EReadError(std::string(what), offset);
}

void TFormInput::Need(size_t count) const
{
    // Compares with what is left instead of adding count to pos_, which could wrap for a huge
    // count. This relies on pos_ never passing size_.
    if (count > size_ - pos_) Fail("Unexpected end of stream");
}

void TFormInput::ReadSignature()
{
    Need(sizeof kSignature);
    if (std::memcmp(data_ + pos_, kSignature, sizeof kSignature) != 0) Fail("Invalid stream format");
    pos_ += sizeof kSignature;
}

uint8_t TFormInput::PeekByte() const
{
    Need(1);
    return data_[pos_];
}

uint8_t TFormInput::ReadByte()
{
    const uint8_t b = PeekByte();
    ++pos_;
    return b;
}

TValueType TFormInput::PeekValue() const
{
    const uint8_t tag = PeekByte();
    // Checking the range here lets the cast, and the switches over TValueType, rely on a known
    // tag. ReadValue goes through this check before it advances.
    if (tag > kLastValueType) Fail("Invalid value type " + std::to_string(tag));
    return TValueType(tag);
}

TValueType TFormInput::ReadValue()
{
    const TValueType type = PeekValue();
    ++pos_;
    return type;
}

void TFormInput::ReadListEnd()
{
    if (PeekByte() != 0) Fail("End of list expected");
    ++pos_;
}

TComponentHeader TFormInput::ReadComponentHeader()
{
    TComponentHeader header;
    const uint8_t prefix = PeekByte();
    // A high nibble of F marks an optional flag prefix. Any other byte is already the length of
    // the class name and is left for ReadShortString.
    if ((prefix & 0xF0) == 0xF0) {
        header.Flags = prefix & 0x0F;
        if (header.Flags & ~(ffInherited | ffChildPos | ffInline)) Fail("Invalid component flags");
        ++pos_;
        if (header.Flags & ffChildPos) {
            const size_t offset = pos_;
            const int64_t position = ReadInteger();
            // ReadInteger accepts 64-bit values as well, so the range is checked before the
            // narrowing cast.
            if (position < std::numeric_limits<int32_t>::min() || position > std::numeric_limits<int32_t>::max())
                FailAt("Child position out of range", offset);
            header.ChildPos = int32_t(position);
        }
    }
    // A zero length would look the same as the zero byte that ends a list, so an empty class name
    // is refused. The component's own name may be empty.
    if (PeekByte() == 0) Fail("Class name expected");
    header.ClassName = ReadShortString();
    header.Name = ReadShortString();
    return header;
}

std::string TFormInput::ReadShortString()
{
    const size_t length = ReadByte();
    Need(length);
    std::string text(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return text;
}

int64_t TFormInput::ReadRawInt(size_t bytes)
{
    Need(bytes);
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint64_t(data_[pos_ + i]) << (8 * i);
    pos_ += bytes;
    // Sign-extends by moving the value's top bit to bit 63 and shifting back: the single byte FE
    // becomes FE00000000000000 and then -2. bytes must be 1 to 8; with 0 the shift would be by the
    // full 64 bits.
    const unsigned unused = unsigned(64 - 8 * bytes);
    return int64_t(value << unused) >> unused;
}

int64_t TFormInput::ReadInteger()
{
    const size_t offset = pos_;
    switch (ReadValue()) {
    case TValueType::vaInt8: return ReadRawInt(1);
    case TValueType::vaInt16: return ReadRawInt(2);
    case TValueType::vaInt32: return ReadRawInt(4);
    case TValueType::vaInt64: return ReadRawInt(8);
    default: FailAt("Integer value expected", offset);
    }
}

std::string TFormInput::ReadString()
{
    const size_t offset = pos_;
    const TValueType type = ReadValue();
    size_t count;
    switch (type) {
    case TValueType::vaString: count = ReadByte(); break;
    case TValueType::vaLString:
    // ReadRawInt sign-extends, so the cast through uint32_t makes the count unsigned again: FF FF
    // FF FF is 4294967295, not -1. For vaWString the count is in UTF-16 units of two bytes each.
    case TValueType::vaUTF8String: count = size_t(uint32_t(ReadRawInt(4))); break;
    case TValueType::vaWString: count = size_t(uint32_t(ReadRawInt(4))) * 2; break;
    default: FailAt("String value expected", offset);
    }
    // Must come before the reserve below: a corrupt count then fails here instead of asking for
    // gigabytes of memory.
    Need(count);
    const uint8_t* bytes = data_ + pos_;
    pos_ += count;
    std::string text;
    text.reserve(count);
    if (type == TValueType::vaUTF8String) {
        // Malformed sequences become U+FFFD, so callers always get valid UTF-8.
        const std::string_view stored(reinterpret_cast<const char*>(bytes), count);
        for (size_t i = 0; i < stored.size();) {
            char32_t c;
            if (!DecodeUtf8(stored, i, c)) {
                c = kReplacementCharacter;
                // DecodeUtf8 left i alone, so one byte is skipped and decoding resumes at the
                // next. E2 82 41 gives two replacement characters and then "A", which is not
                // swallowed with the broken sequence.
                ++i;
            }
            AppendUtf8(text, c);
        }
    } else if (type == TValueType::vaWString) {
        for (size_t i = 0; i < count; i += 2) {
            char32_t c = char32_t(bytes[i] | (bytes[i + 1] << 8));
            // i + 3 < count makes sure the whole low unit is there. D83D DE00 joins to 0x10000 +
            // (0x3D << 10) + 0x200 = U+1F600; a high or low half without its partner falls through
            // and becomes U+FFFD.
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < count) {
                const char32_t low = char32_t(bytes[i + 2] | (bytes[i + 3] << 8));
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            AppendUtf8(text, IsSurrogate(c) ? kReplacementCharacter : c);
        }
    } else {
        // Latin-1: its ASCII is UTF-8 already.
        const char* latin1 = reinterpret_cast<const char*>(bytes);
        for (size_t i = 0; i < count;) {
            const size_t run = AsciiRun(latin1 + i, count - i);
            text.append(latin1 + i, run);
            i += run;
            // Takes the byte that stopped the run, whose Latin-1 value is its code point. This
            // also moves the loop on when the run is empty.
            if (i < count) AppendUtf8(text, bytes[i++]);
        }
    }
    return text;
}

std::string TFormInput::ReadIdent()
{
    const size_t offset = pos_;
    // The five constants are stored as a bare tag without text. They come back in one fixed
    // spelling, whatever case WriteIdent was given.
    switch (ReadValue()) {
    case TValueType::vaIdent: return ReadShortString();
    case TValueType::vaFalse: return "False";
    case TValueType::vaTrue: return "True";
    case TValueType::vaNil: return "nil";
    case TValueType::vaNull: return "Null";
    default: FailAt("Identifier expected", offset);
    }
}

std::vector<std::string> TFormInput::ReadSetElements()
{
    std::vector<std::string> elements;
    // The empty string that ends the set is consumed but not added.
    for (std::string element; !(element = ReadShortString()).empty();) elements.push_back(std::move(element));
    return elements;
}

std::vector<uint8_t> TFormInput::ReadBinary()
{
    const size_t count = size_t(uint32_t(ReadRawInt(4)));
    Need(count);
    std::vector<uint8_t> data(data_ + pos_, data_ + pos_ + count);
    pos_ += count;
    return data;
}

double TFormInput::ReadFloat(TValueType type)
{
    switch (type) {
    case TValueType::vaExtended: {
        // Read in a statement of its own: as two arguments of one call, the mantissa and the
        // exponent could be read in either order.
        const uint64_t mantissa = uint64_t(ReadRawInt(8));
        return DecodeExtended(mantissa, uint16_t(ReadRawInt(2)));
    }
    case TValueType::vaSingle: {
        const uint32_t bits = uint32_t(ReadRawInt(4));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case TValueType::vaDouble:
    case TValueType::vaDate: {
        const uint64_t bits = uint64_t(ReadRawInt(8));
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Currency is a 64-bit integer counting ten-thousandths: 12345 is 1.2345.
    case TValueType::vaCurrency: return double(ReadRawInt(8)) / 10000.0;
    default: Fail("Floating-point value expected");
    }
}

// Bounds the recursion of SkipValue, so that deeply nested input ends in a read error rather than
// a stack overflow. Each Enter is paired with a Leave once the value has been read.
void TFormInput::Enter()
{
    if (++depth_ > kMaxNestingDepth) Fail("Values nested too deeply");
}

// An item may carry an integer before its vaList tag; the result is empty when it does not. A
// 64-bit integer is not accepted there. On return the cursor stands at the item's first property
// name or at its end byte.
std::optional<int64_t> TFormInput::ReadItemStart()
{
    std::optional<int64_t> order;
    switch (PeekValue()) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32: order = ReadInteger(); break;
    default: break;
    }
    if (PeekValue() != TValueType::vaList) Fail("Collection item expected");
    ++pos_;
    return order;
}

void TFormInput::SkipValue()
{
    // Integers and strings are handled while the tag is only peeked at, because their readers take
    // it themselves; the second switch consumes the tag for all others. Skipping runs the ordinary
    // readers and drops their results, so a skipped value is held to the same checks as one that
    // is used.
    switch (PeekValue()) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64: ReadInteger(); return;
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaWString:
    case TValueType::vaUTF8String: ReadString(); return;
    default: break;
    }
    switch (const TValueType type = ReadValue()) {
    case TValueType::vaIdent: ReadShortString(); break;
    case TValueType::vaSet: ReadSetElements(); break;
    case TValueType::vaBinary: ReadBinary(); break;
    case TValueType::vaExtended:
    case TValueType::vaSingle:
    case TValueType::vaDouble:
    case TValueType::vaCurrency:
    case TValueType::vaDate: ReadFloat(type); break;
    case TValueType::vaList:
        Enter();
        while (!EndOfList()) SkipValue();
        ReadListEnd();
        Leave();
        break;
    case TValueType::vaCollection:
        Enter();
        // Two levels of zero bytes: one ends the properties of each item, a further one ends the
        // collection. A collection with one empty item is therefore its tag, vaList, 0, 0.
        while (!EndOfList()) {
            ReadItemStart();
            while (!EndOfList()) {
                ReadPropName();
                SkipValue();
            }
            ReadListEnd();
        }
        ReadListEnd();
        Leave();
        break;
    default: break;  // vaNull, vaFalse, vaTrue, vaNil: the tag is all there is
    }
}

// --- TFormOutput ------------------------------------------------------------------

void TFormOutput::WriteRaw(const void* data, size_t size)
{
    // An empty vector or view may have a null data pointer, which memcpy must not be given even
    // for zero bytes.
    if (size == 0) return;
    std::memcpy(bytes_.Extend(size), data, size);
    bytes_.Resize(bytes_.Size() + size);
}

void TFormOutput::WriteSignature() { WriteRaw(kSignature, sizeof kSignature); }

void TFormOutput::WriteValue(TValueType type) { WriteByte(uint8_t(type)); }

void TFormOutput::WriteComponentHeader(const TComponentHeader& header)
{
    uint8_t flags = header.Flags;
    // The flag follows from the position being set, so callers need not set it; the opposite case,
    // a flag without a position, is refused below. These checks come before the first byte is
    // written.
    if (header.ChildPos) flags |= ffChildPos;
    if (flags & ~(ffInherited | ffChildPos | ffInline))
        throw EConvertError("Invalid component flags " + std::to_string(flags));
    if ((flags & ffChildPos) && !header.ChildPos) throw EConvertError("Child position missing");
    if (header.ClassName.empty()) throw EConvertError("Class name missing");
    // Without flags there is no prefix, and the header starts with the length of the class name.
    // The position must directly follow the prefix, where ReadComponentHeader looks for it.
    if (flags) {
        WriteByte(uint8_t(0xF0 | flags));
        if (header.ChildPos) WriteInteger(*header.ChildPos);
    }
    WriteShortString(header.ClassName);
    WriteShortString(header.Name);
}

void TFormOutput::WriteShortString(std::string_view text)
{
    if (text.size() > 255) throw EConvertError("'" + std::string(text.substr(0, 32)) + "...' is longer than 255 bytes");
    WriteByte(uint8_t(text.size()));
    WriteRaw(text.data(), text.size());
}

void TFormOutput::WriteInteger(int64_t value)
{
    // Picks the narrowest signed form, since the reader sign-extends: 200 needs vaInt16 (C8 00),
    // because the single byte C8 would be read back as -56.
    if (value >= INT8_MIN && value <= INT8_MAX) {
        WriteValue(TValueType::vaInt8);
        WriteRaw(LittleEndian<1>(uint64_t(value)).data(), 1);
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        WriteValue(TValueType::vaInt16);
        WriteRaw(LittleEndian<2>(uint64_t(value)).data(), 2);
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteValue(TValueType::vaInt32);
        WriteRaw(LittleEndian<4>(uint64_t(value)).data(), 4);
    } else {
        WriteValue(TValueType::vaInt64);
        WriteRaw(LittleEndian<8>(uint64_t(value)).data(), 8);
    }
}

// Picks the stored form by the widest character: Latin-1 up to U+00FF, otherwise UTF-16. "é" is
// written as vaString, length 1, E9, while "€" becomes vaWString, count 1, AC 20. Invalid UTF-8
// throws before anything is written.
void TFormOutput::WriteString(std::string_view utf8)
{
    // ASCII, most text, is its own Latin-1 and goes across as it is.
    if (AsciiRun(utf8.data(), utf8.size()) == utf8.size()) {
        if (utf8.size() <= 255) {
            WriteValue(TValueType::vaString);
            WriteByte(uint8_t(utf8.size()));
        } else {
            if (utf8.size() > UINT32_MAX) throw EConvertError("String too long");
            WriteValue(TValueType::vaLString);
            WriteRaw(LittleEndian<4>(utf8.size()).data(), 4);
        }
        WriteRaw(utf8.data(), utf8.size());
        return;
    }
    std::u32string codePoints;
    char32_t widest = 0;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        if (!DecodeUtf8(utf8, i, c)) throw EConvertError("Invalid UTF-8 in string");
        codePoints += c;
        widest = std::max(widest, c);
    }
    if (widest <= 0xFF) {
        std::string latin1(codePoints.begin(), codePoints.end());
        // The length that counts is that of the Latin-1 text: 200 times "é" is 400 bytes of UTF-8
        // but still fits the one-byte length.
        if (latin1.size() <= 255) {
            WriteValue(TValueType::vaString);
            WriteByte(uint8_t(latin1.size()));
        } else {
            if (latin1.size() > UINT32_MAX) throw EConvertError("String too long");
            WriteValue(TValueType::vaLString);
            WriteRaw(LittleEndian<4>(latin1.size()).data(), 4);
        }
        WriteRaw(latin1.data(), latin1.size());
        return;
    }
    std::vector<uint8_t> utf16;
    utf16.reserve(codePoints.size() * 2);
    const auto unit = [&](char32_t u) {
        utf16.push_back(uint8_t(u));
        utf16.push_back(uint8_t(u >> 8));
    };
    for (char32_t c : codePoints) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    // The stored count is in UTF-16 units, so a character above U+FFFF counts twice.
    if (utf16.size() / 2 > UINT32_MAX) throw EConvertError("String too long");
    WriteValue(TValueType::vaWString);
    WriteRaw(LittleEndian<4>(utf16.size() / 2).data(), 4);
    WriteRaw(utf16.data(), utf16.size());
}

void TFormOutput::WriteIdent(std::string_view ident)
{
    // The counterpart of ReadIdent: these names match in any case and shrink to their tag.
    if (SameText(ident, "False")) WriteValue(TValueType::vaFalse);
    else if (SameText(ident, "True")) WriteValue(TValueType::vaTrue);
    else if (SameText(ident, "nil")) WriteValue(TValueType::vaNil);
    else if (SameText(ident, "Null")) WriteValue(TValueType::vaNull);
    else {
        WriteValue(TValueType::vaIdent);
        WriteShortString(ident);
    }
}

void TFormOutput::WriteSet(const std::vector<std::string>& elements)
{
    WriteValue(TValueType::vaSet);
    for (const std::string& element : elements) {
        // An empty name would end the set early.
        if (element.empty()) throw EConvertError("Empty set element");
        WriteShortString(element);
    }
    WriteByte(0);
}

void TFormOutput::WriteBinary(const std::vector<uint8_t>& data)
{
    // The length field has 32 bits; a larger size would be cut off and the reader would lose its
    // place.
    if (data.size() > UINT32_MAX) throw EConvertError("Binary value too long");
    WriteValue(TValueType::vaBinary);
    WriteRaw(LittleEndian<4>(data.size()).data(), 4);
    WriteRaw(data.data(), data.size());
}

void TFormOutput::WriteFloat(TValueType type, double value)
{
    switch (type) {
    case TValueType::vaExtended: {
        WriteValue(type);
        WriteRaw(EncodeExtended(value).data(), 10);
        break;
    }
    case TValueType::vaSingle: {
        // Precision beyond a float is lost here, so the value read back may differ from the one
        // given.
        const float single = float(value);
        uint32_t bits;
        std::memcpy(&bits, &single, sizeof bits);
        WriteValue(type);
        WriteRaw(LittleEndian<4>(bits).data(), 4);
        break;
    }
    case TValueType::vaDouble:
    case TValueType::vaDate: {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        WriteValue(type);
        WriteRaw(LittleEndian<8>(bits).data(), 8);
        break;
    }
    case TValueType::vaCurrency: {
        // Rounds to the nearest ten-thousandth, since a product just below a whole number would
        // lose a unit by truncation. The negated comparison below also catches NaN, for which
        // every ordering test is false.
        const double scaled = std::round(value * 10000.0);
        // 2^63 is exact in a double; anything at or past it does not fit.
        if (!(std::fabs(scaled) < 9223372036854775808.0)) throw EConvertError("Currency value out of range");
        WriteValue(type);
        // Goes through int64_t because converting a negative double straight to an unsigned type
        // is undefined. 1.5 is stored as 15000, whose first bytes are 98 3A.
        WriteRaw(LittleEndian<8>(uint64_t(int64_t(scaled))).data(), 8);
        break;
    }
    default: throw EConvertError("Not a floating-point value type");
    }
}
