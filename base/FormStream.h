// The binary component stream of form resources ("TPF0"): value kinds and a
// bounds-checked reader and a writer for them. The form reader (TReader) and
// the bpres tool both stand on these; neither touches the bytes directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/LargeBlocks.h"
#include "base/SysUtils.h"

// A stream that is corrupt, truncated or not what the reader expects. The
// message says what was wrong, in the words the application shows the user;
// Offset is where in the stream it was found.
class EReadError : public Exception {
public:
    EReadError(std::string message, size_t offset) : Exception(std::move(message)), offset_(offset) {}
    const char* ClassName() const noexcept override { return "EReadError"; }
    size_t Offset() const noexcept { return offset_; }
    // "<message> at offset N", for tools that point at the bytes.
    std::string MessageAtOffset() const { return Message() + " at offset " + std::to_string(offset_); }

private:
    size_t offset_;
};

// Value tags of the stream, with their numbering in the file format.
enum class TValueType : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};
inline constexpr uint8_t kLastValueType = 21;

// How deeply lists, collections and components may nest before a reader
// gives up: far beyond any real form, well within the stack. The form
// reader, the text compiler and the decompiler all keep to it, so whatever
// one of them takes, the others take too.
inline constexpr int kMaxNestingDepth = 64;

// Flags of the optional prefix byte ($F0 | flags) in front of a component.
enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// An 80-bit extended value as stored: sign and 15-bit biased exponent over a
// 64-bit mantissa whose top bit is the explicit integer bit.
struct TExtended {
    uint64_t Mantissa = 0;
    uint16_t SignExponent = 0;

    static TExtended FromDouble(double value);  // exact: every double is an extended
    double ToDouble() const;                    // rounded to nearest
    bool Negative() const { return SignExponent & 0x8000; }
    int Exponent() const { return SignExponent & 0x7FFF; }
    bool Finite() const { return Exponent() != 0x7FFF; }
    // The one encoding of its value: the integer bit is set exactly when the
    // exponent is not 0 (denormals and zero have it clear).
    bool NormalForm() const { return Finite() && (Exponent() != 0) == bool(Mantissa >> 63); }
    bool operator==(const TExtended&) const = default;
};

// A string as stored: its kind, its text as UTF-8, and whether the text says
// exactly what is stored (false when malformed UTF-8 or a lone UTF-16
// surrogate became U+FFFD).
struct TStoredString {
    TValueType Type = TValueType::vaString;
    std::string Text;
    bool Exact = true;
};

// A string as stored, unconverted: its kind and its bytes (8-bit text,
// UTF-8, or UTF-16 little-endian for vaWString), viewed where they are.
struct TStringBytes {
    TValueType Type = TValueType::vaString;
    std::span<const uint8_t> Bytes;
};

// The integer form TFormOutput::WriteInteger picks for a value: the smallest.
TValueType IntegerTypeFor(int64_t value);
// The string kind TFormOutput::WriteString picks for UTF-8 text: vaString for
// Latin-1 text of up to 255 characters, vaLString for longer Latin-1 text,
// vaWString for anything else.
TValueType StringTypeFor(std::string_view utf8);

struct TComponentHeader {
    uint8_t Flags = 0;              // TFilerFlag bits
    std::optional<int32_t> ChildPos; // present with ffChildPos
    std::string ClassName;
    std::string Name;
};

// Reads values from a byte range it does not own. Every read checks the
// bounds first; a failure raises EReadError with what was wrong and where.
class TFormInput {
public:
    TFormInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Position() const { return pos_; }
    size_t Size() const { return size_; }
    const uint8_t* Data() const { return data_; }
    bool AtEnd() const { return pos_ >= size_; }

    [[noreturn]] void Fail(std::string_view what) const;  // at the current offset
    [[noreturn]] void FailAt(std::string_view what, size_t offset) const;

    void ReadSignature();  // "TPF0"
    // The byte-sized reads every value starts with, inline: they run for each.
    uint8_t PeekByte() const
    {
        if (pos_ >= size_) FailAtEnd();
        return data_[pos_];
    }
    uint8_t ReadByte()
    {
        const uint8_t byte = PeekByte();
        ++pos_;
        return byte;
    }
    TValueType PeekValue() const  // unknown tags raise
    {
        const uint8_t tag = PeekByte();
        if (tag > kLastValueType) FailValueType(tag);
        return TValueType(tag);
    }
    TValueType ReadValue()
    {
        const TValueType type = PeekValue();
        ++pos_;
        return type;
    }
    bool EndOfList() const { return PeekByte() == 0; }  // the vaNull that closes a list
    void ReadListEnd()                                   // consumes that vaNull
    {
        if (PeekByte() != 0) FailListEnd();
        ++pos_;
    }

    // Component header: prefix, class name, component name.
    TComponentHeader ReadComponentHeader();
    std::string ReadShortString();  // length byte and that many bytes, as stored
    std::string_view ReadShortStringView();  // the same, viewed where it is stored
    std::string ReadPropName() { return ReadShortString(); }

    // Typed value reads: each reads the tag itself and raises when the stored
    // kind does not fit. Strings come back as UTF-8 (8-bit strings are taken
    // as Latin-1, wide strings as UTF-16).
    int64_t ReadInteger();  // vaInt8, vaInt16, vaInt32, vaInt64
    std::string ReadString();  // vaString, vaLString, vaWString, vaUTF8String
    TStoredString ReadStoredString();  // the same, with the kind it was stored as
    TStringBytes ReadStringBytes();    // the same kinds, as stored
    std::string ReadIdent();   // vaIdent, and vaFalse/vaTrue/vaNil/vaNull as their names
    std::vector<std::string> ReadSetElements();  // after vaSet was read
    std::vector<uint8_t> ReadBinary();           // after vaBinary was read
    double ReadFloat(TValueType type);           // vaExtended/vaSingle/vaDouble/vaCurrency/vaDate payload
    TExtended ReadExtended();                    // vaExtended payload, every bit of it
    int64_t ReadCurrency();                      // vaCurrency payload: the value times 10,000

    // The start of a collection item: its stored order when it has one,
    // then the list that holds its properties.
    std::optional<int64_t> ReadItemStart();

    // Skips one whole value of any kind, nested lists and collections too.
    void SkipValue();

private:
    void Need(size_t count) const
    {
        if (count > size_ - pos_) FailAtEnd();
    }
    [[noreturn]] void FailAtEnd() const;  // "Unexpected end of stream"
    [[noreturn]] void FailValueType(uint8_t tag) const;
    [[noreturn]] void FailListEnd() const;
    int64_t ReadRawInt(size_t bytes);  // little-endian, sign-extended
    void Enter();                      // nesting guard for lists/collections
    void Leave() { --depth_; }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    int depth_ = 0;
};

// Writes values in the stream's encoding.
class TFormOutput {
public:
    std::span<const uint8_t> Bytes() const { return bytes_.Bytes(); }
    // The bytes written, handed over; the output starts again empty.
    TLargeBlock TakeBytes() { return std::exchange(bytes_, {}); }
    // Room for `size` bytes, so that a large stream is not moved as it grows.
    void Reserve(size_t size) { bytes_.Reserve(size); }

    void WriteSignature();
    void WriteValue(TValueType type);
    void WriteListEnd() { WriteValue(TValueType::vaNull); }
    void WriteComponentHeader(const TComponentHeader& header);
    void WriteShortString(std::string_view text);  // at most 255 bytes, else EConvertError
    void WritePropName(std::string_view name) { WriteShortString(name); }
    void WriteInteger(int64_t value);  // smallest of the 8-, 16-, 32- (and 64-) bit forms
    // In the form given (vaInt8 to vaInt64); EConvertError when the value
    // does not fit it.
    void WriteInteger(int64_t value, TValueType type);
    // UTF-8 in; vaString/vaLString when every character is Latin-1, vaWString otherwise.
    void WriteString(std::string_view utf8);
    // UTF-8 in, stored as the kind given; EConvertError when the text does
    // not fit it (an 8-bit kind holds Latin-1 only, vaString 255 characters).
    void WriteString(std::string_view utf8, TValueType type);
    void WriteIdent(std::string_view ident);  // False, True, nil, Null get their own tags
    void WriteSet(const std::vector<std::string>& elements);
    void WriteBinary(const std::vector<uint8_t>& data);
    void WriteFloat(TValueType type, double value);
    void WriteExtended(TExtended value);
    void WriteCurrency(int64_t scaled);  // the value times 10,000

private:
    void WriteRaw(const void* data, size_t size);
    // UTF-8 into codePoints_; the widest character.
    char32_t Decode(std::string_view utf8);
    void WriteStringHeader(TValueType type, size_t count);  // the tag and the count of characters or units
    void WriteCodePoints(TValueType type);                  // codePoints_ as that kind, which holds them
    void WriteByte(uint8_t byte)
    {
        *bytes_.Extend(1) = byte;
        bytes_.Resize(bytes_.Size() + 1);
    }
    TLargeBlock bytes_;
    std::u32string codePoints_;  // a string's characters while it is written, kept for the next
};

// UTF-8 helpers shared by the stream and its text form.
void AppendUtf8(std::string& out, char32_t codePoint);
// Decodes the code point at pos and moves pos past it. False, with pos
// unchanged, when the bytes there are not well-formed UTF-8 (overlong forms
// and surrogates included).
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& codePoint);
