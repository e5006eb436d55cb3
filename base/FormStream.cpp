#include "base/FormStream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/ByteRuns.h"

namespace {

constexpr char kSignature[4] = {'T', 'P', 'F', '0'};
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The low N bytes of value, least significant first.
template <size_t N>
std::array<uint8_t, N> LittleEndian(uint64_t value)
{
    std::array<uint8_t, N> bytes{};
    for (size_t i = 0; i < N; ++i) bytes[i] = uint8_t(value >> (8 * i));
    return bytes;
}

}  // namespace

// --- Extended values ----------------------------------------------------------------
// Done by hand so the encoding does not depend on what long double is on the
// build machine.

TExtended TExtended::FromDouble(double value)
{
    TExtended x;
    x.SignExponent = std::signbit(value) ? 0x8000 : 0;
    if (std::isnan(value)) {
        x.SignExponent |= 0x7FFF;
        x.Mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        x.SignExponent |= 0x7FFF;
        x.Mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int exponent = 0;
        const double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
        x.Mantissa = uint64_t(std::ldexp(fraction, 64));
        x.SignExponent |= uint16_t(exponent - 1 + 16383);
    }
    return x;
}

double TExtended::ToDouble() const
{
    double magnitude;
    if (!Finite())
        magnitude = (Mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::quiet_NaN();
    else  // exponent 0 marks a denormal, scaled like exponent 1
        magnitude = std::ldexp(double(Mantissa), (Exponent() == 0 ? 1 : Exponent()) - 16383 - 63);
    return Negative() ? -magnitude : magnitude;
}

TValueType IntegerTypeFor(int64_t value)
{
    if (value >= INT8_MIN && value <= INT8_MAX) return TValueType::vaInt8;
    if (value >= INT16_MIN && value <= INT16_MAX) return TValueType::vaInt16;
    if (value >= INT32_MIN && value <= INT32_MAX) return TValueType::vaInt32;
    return TValueType::vaInt64;
}

TValueType StringTypeFor(std::string_view utf8)
{
    // The ASCII before the first other byte, a character a byte.
    size_t i = AsciiRun(utf8.data(), utf8.size());
    size_t characters = i;
    for (; i < utf8.size(); ++characters) {
        char32_t c;
        if (!DecodeUtf8(utf8, i, c)) throw EConvertError("Invalid UTF-8 in string");
        if (c > 0xFF) return TValueType::vaWString;
    }
    return characters <= 255 ? TValueType::vaString : TValueType::vaLString;
}

// --- UTF-8 ----------------------------------------------------------------------

void AppendUtf8(std::string& out, char32_t c)
{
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
    const char32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    if (c < smallest || c > 0x10FFFF || IsSurrogate(c)) return false;
    codePoint = c;
    pos += length;
    return true;
}

// --- TFormInput -------------------------------------------------------------------

void TFormInput::Fail(std::string_view what) const { FailAt(what, pos_); }

void TFormInput::FailAt(std::string_view what, size_t offset) const
{
    throw EReadError(std::string(what), offset);
}

void TFormInput::FailAtEnd() const { Fail("Unexpected end of stream"); }

void TFormInput::FailValueType(uint8_t tag) const { Fail("Invalid value type " + std::to_string(tag)); }

void TFormInput::FailListEnd() const { Fail("End of list expected"); }

void TFormInput::ReadSignature()
{
    Need(sizeof kSignature);
    if (std::memcmp(data_ + pos_, kSignature, sizeof kSignature) != 0) Fail("Invalid stream format");
    pos_ += sizeof kSignature;
}

TComponentHeader TFormInput::ReadComponentHeader()
{
    TComponentHeader header;
    const uint8_t prefix = PeekByte();
    if ((prefix & 0xF0) == 0xF0) {
        header.Flags = prefix & 0x0F;
        if (header.Flags & ~(ffInherited | ffChildPos | ffInline)) Fail("Invalid component flags");
        ++pos_;
        if (header.Flags & ffChildPos) {
            const size_t offset = pos_;
            const int64_t position = ReadInteger();
            if (position < std::numeric_limits<int32_t>::min() || position > std::numeric_limits<int32_t>::max())
                FailAt("Child position out of range", offset);
            header.ChildPos = int32_t(position);
        }
    }
    if (PeekByte() == 0) Fail("Class name expected");
    header.ClassName = ReadShortString();
    header.Name = ReadShortString();
    return header;
}

std::string TFormInput::ReadShortString() { return std::string(ReadShortStringView()); }

std::string_view TFormInput::ReadShortStringView()
{
    const size_t length = ReadByte();
    Need(length);
    const std::string_view text(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return text;
}

int64_t TFormInput::ReadRawInt(size_t bytes)
{
    Need(bytes);
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint64_t(data_[pos_ + i]) << (8 * i);
    pos_ += bytes;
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

std::string TFormInput::ReadString() { return ReadStoredString().Text; }

TStringBytes TFormInput::ReadStringBytes()
{
    const size_t offset = pos_;
    TStringBytes result;
    result.Type = ReadValue();
    size_t count;
    switch (result.Type) {
    case TValueType::vaString: count = ReadByte(); break;
    case TValueType::vaLString:
    case TValueType::vaUTF8String: count = size_t(uint32_t(ReadRawInt(4))); break;
    case TValueType::vaWString: count = size_t(uint32_t(ReadRawInt(4))) * 2; break;
    default: FailAt("String value expected", offset);
    }
    Need(count);
    result.Bytes = {data_ + pos_, count};
    pos_ += count;
    return result;
}

TStoredString TFormInput::ReadStoredString()
{
    const TStringBytes stored = ReadStringBytes();
    TStoredString result;
    result.Type = stored.Type;
    const uint8_t* bytes = stored.Bytes.data();
    const size_t count = stored.Bytes.size();
    std::string& text = result.Text;
    text.reserve(count);
    if (result.Type == TValueType::vaUTF8String) {
        // Malformed sequences become U+FFFD, so callers always get valid UTF-8.
        const std::string_view utf8(reinterpret_cast<const char*>(bytes), count);
        for (size_t i = 0; i < utf8.size();) {
            const size_t run = AsciiRun(utf8.data() + i, utf8.size() - i);
            text.append(utf8.data() + i, run);
            i += run;
            if (i == utf8.size()) break;
            char32_t c;
            if (!DecodeUtf8(utf8, i, c)) {
                c = kReplacementCharacter;
                result.Exact = false;
                ++i;
            }
            AppendUtf8(text, c);
        }
    } else if (result.Type == TValueType::vaWString) {
        for (size_t i = 0; i < count; i += 2) {
            char32_t c = char32_t(bytes[i] | (bytes[i + 1] << 8));
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < count) {
                const char32_t low = char32_t(bytes[i + 2] | (bytes[i + 3] << 8));
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            if (IsSurrogate(c)) {
                c = kReplacementCharacter;
                result.Exact = false;
            }
            AppendUtf8(text, c);
        }
    } else {
        // Latin-1: its ASCII is UTF-8 already.
        const char* latin1 = reinterpret_cast<const char*>(bytes);
        for (size_t i = 0; i < count;) {
            const size_t run = AsciiRun(latin1 + i, count - i);
            text.append(latin1 + i, run);
            i += run;
            if (i < count) AppendUtf8(text, bytes[i++]);
        }
    }
    return result;
}

std::string TFormInput::ReadIdent()
{
    const size_t offset = pos_;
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

TExtended TFormInput::ReadExtended()
{
    TExtended value;
    value.Mantissa = uint64_t(ReadRawInt(8));
    value.SignExponent = uint16_t(ReadRawInt(2));
    return value;
}

int64_t TFormInput::ReadCurrency() { return ReadRawInt(8); }

double TFormInput::ReadFloat(TValueType type)
{
    switch (type) {
    case TValueType::vaExtended: return ReadExtended().ToDouble();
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
    case TValueType::vaCurrency: return double(ReadCurrency()) / 10000.0;
    default: Fail("Floating-point value expected");
    }
}

void TFormInput::Enter()
{
    if (++depth_ > kMaxNestingDepth) Fail("Values nested too deeply");
}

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
    if (size == 0) return;
    std::memcpy(bytes_.Extend(size), data, size);
    bytes_.Resize(bytes_.Size() + size);
}

void TFormOutput::WriteSignature() { WriteRaw(kSignature, sizeof kSignature); }

void TFormOutput::WriteValue(TValueType type) { WriteByte(uint8_t(type)); }

void TFormOutput::WriteComponentHeader(const TComponentHeader& header)
{
    uint8_t flags = header.Flags;
    if (header.ChildPos) flags |= ffChildPos;
    if (flags & ~(ffInherited | ffChildPos | ffInline))
        throw EConvertError("Invalid component flags " + std::to_string(flags));
    if ((flags & ffChildPos) && !header.ChildPos) throw EConvertError("Child position missing");
    if (header.ClassName.empty()) throw EConvertError("Class name missing");
    // A class name of 240 bytes or more starts with a length byte that reads
    // as the flags prefix, so its header carries the prefix even when empty.
    if (flags || header.ClassName.size() >= 0xF0) {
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

void TFormOutput::WriteInteger(int64_t value) { WriteInteger(value, IntegerTypeFor(value)); }

void TFormOutput::WriteInteger(int64_t value, TValueType type)
{
    const auto width = [](TValueType t) {
        switch (t) {
        case TValueType::vaInt8: return 1;
        case TValueType::vaInt16: return 2;
        case TValueType::vaInt32: return 3;
        case TValueType::vaInt64: return 4;
        default: throw EConvertError("Not an integer value type");
        }
    };
    if (width(IntegerTypeFor(value)) > width(type)) throw EConvertError("Integer does not fit its stored form");
    WriteValue(type);
    switch (type) {
    case TValueType::vaInt8: WriteRaw(LittleEndian<1>(uint64_t(value)).data(), 1); break;
    case TValueType::vaInt16: WriteRaw(LittleEndian<2>(uint64_t(value)).data(), 2); break;
    case TValueType::vaInt32: WriteRaw(LittleEndian<4>(uint64_t(value)).data(), 4); break;
    default: WriteRaw(LittleEndian<8>(uint64_t(value)).data(), 8); break;
    }
}

void TFormOutput::WriteString(std::string_view utf8)
{
    // ASCII, most text, goes across as it is; other text is decoded once.
    if (AsciiRun(utf8.data(), utf8.size()) == utf8.size())
        return WriteString(utf8, utf8.size() <= 255 ? TValueType::vaString : TValueType::vaLString);
    const char32_t widest = Decode(utf8);
    WriteCodePoints(widest > 0xFF                ? TValueType::vaWString
                    : codePoints_.size() <= 255 ? TValueType::vaString
                                                : TValueType::vaLString);
}

void TFormOutput::WriteString(std::string_view utf8, TValueType type)
{
    const size_t ascii = AsciiRun(utf8.data(), utf8.size());
    if (type == TValueType::vaUTF8String) {
        size_t end = ascii;
        for (char32_t c; end < utf8.size();)
            if (!DecodeUtf8(utf8, end, c)) throw EConvertError("Invalid UTF-8 in string");
        if (utf8.size() > UINT32_MAX) throw EConvertError("String too long");
        WriteValue(type);
        WriteRaw(LittleEndian<4>(utf8.size()).data(), 4);
        WriteRaw(utf8.data(), utf8.size());
        return;
    }
    if (type != TValueType::vaString && type != TValueType::vaLString && type != TValueType::vaWString)
        throw EConvertError("Not a string value type");
    // ASCII, most text, is its own Latin-1 and goes across as it is.
    if (ascii == utf8.size() && type != TValueType::vaWString) {
        WriteStringHeader(type, utf8.size());
        WriteRaw(utf8.data(), utf8.size());
        return;
    }
    const char32_t widest = Decode(utf8);
    if (type != TValueType::vaWString && widest > 0xFF) throw EConvertError("Text does not fit an 8-bit string");
    WriteCodePoints(type);
}

char32_t TFormOutput::Decode(std::string_view utf8)
{
    codePoints_.clear();
    char32_t widest = 0;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        if (!DecodeUtf8(utf8, i, c)) throw EConvertError("Invalid UTF-8 in string");
        codePoints_ += c;
        widest = std::max(widest, c);
    }
    return widest;
}

void TFormOutput::WriteStringHeader(TValueType type, size_t count)
{
    if (type == TValueType::vaString) {
        if (count > 255) throw EConvertError("Text does not fit a short string");
        WriteValue(type);
        WriteByte(uint8_t(count));
        return;
    }
    if (count > UINT32_MAX) throw EConvertError("String too long");
    WriteValue(type);
    WriteRaw(LittleEndian<4>(count).data(), 4);
}

void TFormOutput::WriteCodePoints(TValueType type)
{
    if (type != TValueType::vaWString) {  // Latin-1, a byte a character
        WriteStringHeader(type, codePoints_.size());
        uint8_t* bytes = bytes_.Extend(codePoints_.size());
        for (const char32_t c : codePoints_) *bytes++ = uint8_t(c);
        bytes_.Resize(bytes_.Size() + codePoints_.size());
        return;
    }
    size_t units = codePoints_.size();
    for (const char32_t c : codePoints_) units += c >= 0x10000;
    WriteStringHeader(type, units);
    uint8_t* bytes = bytes_.Extend(2 * units);
    const auto unit = [&](char32_t u) {
        *bytes++ = uint8_t(u);
        *bytes++ = uint8_t(u >> 8);
    };
    for (const char32_t c : codePoints_) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    bytes_.Resize(bytes_.Size() + 2 * units);
}

void TFormOutput::WriteIdent(std::string_view ident)
{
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
    if (data.size() > UINT32_MAX) throw EConvertError("Binary value too long");
    WriteValue(TValueType::vaBinary);
    WriteRaw(LittleEndian<4>(data.size()).data(), 4);
    WriteRaw(data.data(), data.size());
}

void TFormOutput::WriteFloat(TValueType type, double value)
{
    switch (type) {
    case TValueType::vaExtended: WriteExtended(TExtended::FromDouble(value)); break;
    case TValueType::vaSingle: {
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
        const double scaled = std::round(value * 10000.0);
        // 2^63 is exact in a double; anything at or past it does not fit.
        if (!(std::fabs(scaled) < 9223372036854775808.0)) throw EConvertError("Currency value out of range");
        WriteCurrency(int64_t(scaled));
        break;
    }
    default: throw EConvertError("Not a floating-point value type");
    }
}

void TFormOutput::WriteExtended(TExtended value)
{
    WriteValue(TValueType::vaExtended);
    WriteRaw(LittleEndian<8>(value.Mantissa).data(), 8);
    WriteRaw(LittleEndian<2>(value.SignExponent).data(), 2);
}

void TFormOutput::WriteCurrency(int64_t scaled)
{
    WriteValue(TValueType::vaCurrency);
    WriteRaw(LittleEndian<8>(uint64_t(scaled)).data(), 8);
}
