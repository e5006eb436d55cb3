#include "base/FormText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <type_traits>

#include "base/ByteRuns.h"

namespace {

constexpr size_t kStringLineWidth = 64;  // longer strings continue with '+'
constexpr size_t kBinaryBytesPerLine = 32;

// What each byte can be in the text, looked up rather than worked out: the
// lexer asks for every character.
enum : uint8_t { kIdentStart = 1, kDigit = 2, kIdentChar = 4, kBlank = 8 };

constexpr std::array<uint8_t, 256> kCharClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        classes[size_t(c)] = uint8_t((start ? kIdentStart : 0) | (digit ? kDigit : 0) |
                                     (start || digit || c == '.' ? kIdentChar : 0) |
                                     (c == ' ' || c == '\t' || c == '\r' || c == '\n' ? kBlank : 0));
    }
    return classes;
}();

constexpr std::array<int8_t, 256> kHexValues = [] {
    std::array<int8_t, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[size_t(c)] = int8_t(c >= '0' && c <= '9'   ? c - '0'
                                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                          : -1);
    return values;
}();

bool IsIdentStart(char c) { return kCharClasses[uint8_t(c)] & kIdentStart; }
bool IsDigit(char c) { return kCharClasses[uint8_t(c)] & kDigit; }
bool IsIdentChar(char c) { return kCharClasses[uint8_t(c)] & kIdentChar; }
bool IsBlank(char c) { return kCharClasses[uint8_t(c)] & kBlank; }
int HexValue(char c) { return kHexValues[uint8_t(c)]; }

// Eight hex digits as four bytes, the first digit the high half of the
// first byte; false when any of the eight is no hex digit. Binary values
// are a good part of a form's text.
bool ReadHexWord(const char* text, uint8_t* bytes)
{
    using namespace byte_runs;
    const uint64_t word = Word(text);
    if (word & kHighs) return false;
    // The bytes at or above n; each byte's top bit, clear in ASCII, is set
    // before the subtraction, so no byte borrows from the next.
    const auto atLeast = [](uint64_t w, uint8_t n) { return ((w | kHighs) - kOnes * n) & kHighs; };
    const uint64_t lower = word | (kOnes * 0x20);
    const uint64_t digits = atLeast(word, '0') & ~atLeast(word, '9' + 1);
    const uint64_t letters = atLeast(lower, 'a') & ~atLeast(lower, 'f' + 1);
    if ((digits | letters) != kHighs) return false;
    // A digit's value is its low four bits, a letter's those plus 9 (its bit 6).
    const uint64_t values = (word & (kOnes * 0x0F)) + ((word >> 6) & kOnes) * 9;
    uint64_t pairs = ((values & 0x00FF00FF00FF00FFull) << 4) | ((values >> 8) & 0x00FF00FF00FF00FFull);
    pairs = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFFull;
    pairs = (pairs | (pairs >> 16)) & 0xFFFFFFFFull;
    const uint32_t packed = uint32_t(pairs);
    std::memcpy(bytes, &packed, sizeof packed);
    return true;
}

bool IsIdentifier(std::string_view text)
{
    if (text.empty() || !IsIdentStart(text[0])) return false;
    uint8_t classes = kIdentChar;  // what every character is; no branch per character
    for (const char c : text) classes &= kCharClasses[uint8_t(c)];
    return classes;
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
char32_t CombineSurrogates(char32_t high, char32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }

[[noreturn]] void TextError(std::string_view fileName, int line, std::string_view what)
{
    throw EFormTextError(std::string(fileName) + ":" + std::to_string(line) + ": " + std::string(what));
}

// --- Floats -------------------------------------------------------------------------

// Extended values go through long double, which on x86-64 is the same 80-bit
// format: its conversions from and to decimal are the correctly rounded ones.
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384 && std::endian::native == std::endian::little,
              "extended values need long double to be the x87 80-bit format");

long double ToLongDouble(TExtended x)
{
    long double value = 0;
    std::memcpy(&value, &x.Mantissa, sizeof x.Mantissa);
    std::memcpy(reinterpret_cast<char*>(&value) + sizeof x.Mantissa, &x.SignExponent, sizeof x.SignExponent);
    return value;
}

TExtended ToExtended(long double value)
{
    TExtended x;
    std::memcpy(&x.Mantissa, &value, sizeof x.Mantissa);
    std::memcpy(&x.SignExponent, reinterpret_cast<const char*>(&value) + sizeof x.Mantissa, sizeof x.SignExponent);
    return x;
}

// Decimals read alike whatever locale the process runs in.
locale_t CLocale()
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// Decimal text as the lexer took it (an optional '-', digits, an optional
// fraction and exponent) as the platform's reader takes it: correctly
// rounded to an extended, which a single or a date then is rounded to. A
// value past the kind's largest is refused; one below its smallest rounds
// to a denormal or to zero.
template <class Float>
Float ParseDecimal(const std::string& text)
{
    char* end = nullptr;
    const Float value = static_cast<Float>(::strtold_l(text.c_str(), &end, CLocale()));
    if (end != text.c_str() + text.size() || std::isinf(value)) throw EConvertError("Number out of range");
    return value;
}

// --- Text to binary ---------------------------------------------------------------

enum class TokenKind { Identifier, Integer, Float, String, Binary, Symbol, EndOfText };

struct Token {
    TokenKind Kind = TokenKind::EndOfText;
    int Line = 0;
    // Identifier, symbol, the string's value as UTF-8, or a decimal float as
    // written (converted once its kind is known).
    std::string Text;
    int64_t Integer = 0;
    TValueType FloatType = TValueType::vaExtended;
    // A string that starts with the low half of a character past U+FFFF or
    // ends with the high half: the half, which a string joined with '+'
    // completes; 0 for none. Text holds the rest.
    char32_t LeadingLow = 0;
    char32_t TrailingHigh = 0;
    std::vector<uint8_t> Bytes;

    // Back to a fresh token for the lexer to fill, keeping the text's and
    // the bytes' blocks.
    void Clear()
    {
        std::string text = std::move(Text);
        std::vector<uint8_t> bytes = std::move(Bytes);
        *this = Token();
        Text = std::move(text);
        Text.clear();
        Bytes = std::move(bytes);
        Bytes.clear();
    }
};

// The value of a decimal number times 10^4, rounded half away from zero,
// worked out digit by digit so that every 64-bit currency is exact.
int64_t ScaledDecimal(std::string_view text)
{
    const auto outOfRange = [] { return EConvertError("Currency value out of range"); };
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::string digits;  // significant digits, without leading zeros
    int64_t exponent = 4;  // value = digits * 10^(exponent - 4)
    bool fraction = false;
    for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.'); ++i) {
        if (text[i] == '.') {
            fraction = true;
            continue;
        }
        if (!(digits.empty() && text[i] == '0')) digits += text[i];
        if (fraction) --exponent;
    }
    if (i < text.size() && (text[i] | 0x20) == 'e') {
        ++i;
        bool exponentNegative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) exponentNegative = text[i++] == '-';
        int64_t written = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) written = std::min<int64_t>(written * 10 + (text[i] - '0'), 1000000);
        exponent += exponentNegative ? -written : written;
    }
    if (digits.empty()) return 0;
    bool roundUp = false;
    if (exponent < 0) {
        const size_t dropped = size_t(-exponent);
        if (dropped > digits.size()) return 0;  // below half a unit
        roundUp = digits[digits.size() - dropped] >= '5';
        digits.resize(digits.size() - dropped);
        exponent = 0;
    }
    if (int64_t(digits.size()) + exponent > 19) throw outOfRange();
    digits.append(size_t(exponent), '0');
    uint64_t magnitude = 0;
    for (char d : digits) magnitude = magnitude * 10 + uint64_t(d - '0');  // at most 19 digits: fits
    if (roundUp) ++magnitude;
    const uint64_t limit = uint64_t(INT64_MAX) + (negative ? 1 : 0);
    if (magnitude > limit) throw outOfRange();
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

constexpr const char* kLoneSurrogate = "Invalid character code: half of a character past U+FFFF";

// Reads the text a token at a time, as the parser asks for them; at the end
// it keeps answering EndOfText.
class TLexer {
public:
    TLexer(std::string_view text, std::string_view fileName) : text_(text), fileName_(fileName)
    {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // byte order mark some editors add
    }

    // The next token into `token`, whose blocks are reused.
    void Next(Token& token)
    {
        token.Clear();
        SkipBlanks();
        token.Line = line_;
        if (pos_ >= text_.size()) return;
        const char c = text_[pos_];
        const bool signedNumber = (c == '-' || c == '+') && pos_ + 1 < text_.size() &&
                                  (IsDigit(text_[pos_ + 1]) || text_[pos_ + 1] == '$');
        if (IsIdentStart(c)) ReadIdentifier(token);
        else if (IsDigit(c) || c == '$' || signedNumber) ReadNumber(token);
        else if (c == '\'' || c == '#') ReadString(token);
        else if (c == '{') ReadBinary(token);
        else if (std::string_view(":=[](),<>+").find(c) != std::string_view::npos) {
            token.Kind = TokenKind::Symbol;
            token.Text.assign(1, c);
            ++pos_;
        } else {
            const unsigned char byte = static_cast<unsigned char>(c);
            Fail(byte >= 0x20 && byte < 0x7F ? std::string("Invalid character '") + c + "'"
                                              : std::string("Invalid character #") + std::to_string(byte));
        }
    }

private:
    [[noreturn]] void Fail(std::string_view what) const { TextError(fileName_, line_, what); }
    bool At(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool AtDigit() const { return pos_ < text_.size() && IsDigit(text_[pos_]); }

    // The hot loops work on a local position and store it once at the end.
    void SkipBlanks()
    {
        size_t pos = pos_;
        for (;;) {
            pos += SpaceRun(text_.data() + pos, text_.size() - pos);
            if (pos >= text_.size() || !IsBlank(text_[pos])) break;
            if (text_[pos++] == '\n') ++line_;
        }
        pos_ = pos;
    }

    void ReadIdentifier(Token& token)
    {
        const size_t begin = pos_;
        size_t pos = begin;
        while (pos < text_.size() && IsIdentChar(text_[pos])) ++pos;
        pos_ = pos;
        token.Kind = TokenKind::Identifier;
        token.Text.assign(text_, begin, pos - begin);
    }

    // Hex digits after '$' as an unsigned number; false past 64 bits.
    bool ReadHex(uint64_t& value, size_t& digits)
    {
        value = 0;
        for (digits = 0; pos_ < text_.size() && HexValue(text_[pos_]) >= 0; ++pos_, ++digits) {
            if (value >> 60) return false;
            value = value << 4 | uint64_t(HexValue(text_[pos_]));
        }
        return true;
    }

    void ReadNumber(Token& token)
    {
        const bool negative = At('-');
        if (At('-') || At('+')) ++pos_;
        const size_t begin = pos_;
        if (At('$')) {
            ++pos_;
            uint64_t magnitude;
            size_t digits;
            if (!ReadHex(magnitude, digits)) Fail("Number out of range");
            if (digits == 0) Fail("Hexadecimal digits expected");
            // Up to 32 bits is a 32-bit pattern ($FFFFFFFF is -1), as the
            // integers of the class library are.
            const uint64_t pattern = magnitude <= UINT32_MAX ? uint64_t(int64_t(int32_t(uint32_t(magnitude)))) : magnitude;
            token.Kind = TokenKind::Integer;
            token.Integer = int64_t(negative ? 0 - pattern : pattern);
        } else {
            while (AtDigit()) ++pos_;
            bool isFloat = false;
            if (At('.')) {  // "1." is a float too
                isFloat = true;
                for (++pos_; AtDigit();) ++pos_;
            }
            if (At('e') || At('E')) {
                size_t next = pos_ + 1;
                if (next < text_.size() && (text_[next] == '+' || text_[next] == '-')) ++next;
                if (next < text_.size() && IsDigit(text_[next])) {
                    isFloat = true;
                    for (pos_ = next; AtDigit();) ++pos_;
                }
            }
            if (isFloat) {
                token.Kind = TokenKind::Float;
                token.Text.assign(negative ? "-" : "");
                token.Text.append(text_, begin, pos_ - begin);
                ReadFloatSuffix(token);
            } else {
                token.Kind = TokenKind::Integer;
                uint64_t magnitude = 0;
                const char* const first = text_.data() + begin;
                const char* const last = text_.data() + pos_;
                const std::from_chars_result result = std::from_chars(first, last, magnitude);
                // Up to 2^63 - 1, or 2^63 with a minus sign.
                if (result.ec != std::errc() || magnitude > uint64_t(INT64_MAX) + (negative ? 1 : 0))
                    Fail("Number out of range");
                token.Integer = int64_t(negative ? 0 - magnitude : magnitude);
            }
        }
        if (pos_ < text_.size() && IsIdentChar(text_[pos_])) Fail("Invalid number");
    }

    // s single, c currency, d date; none: extended.
    void ReadFloatSuffix(Token& token)
    {
        if (pos_ >= text_.size() || (pos_ + 1 < text_.size() && IsIdentChar(text_[pos_ + 1]))) return;
        switch (text_[pos_] | 0x20) {
        case 's': token.FloatType = TValueType::vaSingle; break;
        case 'c': token.FloatType = TValueType::vaCurrency; break;
        case 'd': token.FloatType = TValueType::vaDate; break;
        default: return;
        }
        ++pos_;
    }

    // Quoted parts and #character codes, written without blanks between. A
    // character past U+FFFF may come as its two UTF-16 halves, #55357#56832.
    void ReadString(Token& token)
    {
        token.Kind = TokenKind::String;
        char32_t high = 0;  // a high half waiting for its low half
        for (;;) {
            if (At('\'')) {
                if (high) Fail(kLoneSurrogate);
                for (++pos_;;) {
                    // Printable ASCII other than the quote goes across as it is, a run at a time.
                    const size_t run = PlainRun(text_.data() + pos_, text_.size() - pos_);
                    token.Text.append(text_, pos_, run);
                    pos_ += run;
                    if (pos_ >= text_.size() || At('\n') || At('\r')) Fail("Unterminated string");
                    if (At('\'')) {
                        ++pos_;
                        if (!At('\'')) break;
                        token.Text += '\'';
                        ++pos_;
                        continue;
                    }
                    char32_t c;
                    if (!DecodeUtf8(text_, pos_, c)) Fail("Invalid UTF-8 in string");
                    AppendUtf8(token.Text, c);
                }
            } else if (At('#')) {
                ++pos_;
                const bool hex = At('$');
                if (hex) ++pos_;
                const size_t begin = pos_;
                uint32_t code = 0;
                for (; pos_ < text_.size() && (hex ? HexValue(text_[pos_]) >= 0 : IsDigit(text_[pos_])); ++pos_) {
                    code = hex ? code * 16 + uint32_t(HexValue(text_[pos_])) : code * 10 + uint32_t(text_[pos_] - '0');
                    if (code > 0x10FFFF) Fail("Invalid character code");
                }
                if (pos_ == begin) Fail("Character code expected");
                if (IsLowSurrogate(code)) {
                    if (high) AppendUtf8(token.Text, CombineSurrogates(high, code));
                    else if (token.Text.empty() && !token.LeadingLow) token.LeadingLow = code;
                    else Fail(kLoneSurrogate);
                    high = 0;
                } else if (high) {
                    Fail(kLoneSurrogate);
                } else if (IsHighSurrogate(code)) {
                    high = code;
                } else {
                    AppendUtf8(token.Text, code);
                }
            } else {
                break;
            }
        }
        token.TrailingHigh = high;
    }

    void ReadBinary(Token& token)
    {
        token.Kind = TokenKind::Binary;
        // Up to the closing brace, or the end of the text for the error
        // that comes first; at most half as many bytes as characters.
        const size_t close = text_.find('}', pos_ + 1);
        const size_t end = close == std::string_view::npos ? text_.size() : close;
        token.Bytes.resize((end - pos_) / 2);
        uint8_t* bytes = token.Bytes.data();
        size_t count = 0;
        int high = -1;
        for (size_t pos = pos_ + 1; pos < end;) {
            // The bulk of a value sixteen digits at a time, then pairs of
            // digits a byte at a time.
            if constexpr (std::endian::native == std::endian::little) {
                for (; high < 0 && pos + 16 <= end; pos += 16) {
                    if (!ReadHexWord(text_.data() + pos, bytes + count) ||
                        !ReadHexWord(text_.data() + pos + 8, bytes + count + 4))
                        break;
                    count += 8;
                }
            }
            for (; high < 0 && pos + 1 < end; pos += 2) {
                const int pair = HexValue(text_[pos]) << 4 | HexValue(text_[pos + 1]);
                if (pair < 0) break;
                bytes[count++] = uint8_t(pair);
            }
            if (pos >= end) break;
            const char c = text_[pos++];
            if (IsBlank(c)) {
                if (c == '\n') ++line_;
                pos += SpaceRun(text_.data() + pos, end - pos);  // a line's indent at once
                continue;
            }
            const int digit = HexValue(c);
            if (digit < 0) Fail("Invalid character in binary value");
            if (high < 0) {
                high = digit;
            } else {
                bytes[count++] = uint8_t(high << 4 | digit);
                high = -1;
            }
        }
        token.Bytes.resize(count);
        if (close == std::string_view::npos) TextError(fileName_, token.Line, "Unterminated binary value");
        if (high >= 0) Fail("Odd number of hex digits in binary value");
        pos_ = end + 1;
    }

    std::string_view text_;
    std::string_view fileName_;
    size_t pos_ = 0;
    int line_ = 1;
};

// Kinds a marker after a value names (":WString"): what the text alone
// cannot tell apart.
struct TKindMarker {
    std::string_view Name;
    TValueType Type;
};
constexpr std::array<TKindMarker, 9> kKindMarkers = {{
    {"String", TValueType::vaString},
    {"LString", TValueType::vaLString},
    {"WString", TValueType::vaWString},
    {"UTF8String", TValueType::vaUTF8String},
    {"Int8", TValueType::vaInt8},
    {"Int16", TValueType::vaInt16},
    {"Int32", TValueType::vaInt32},
    {"Int64", TValueType::vaInt64},
    {"Double", TValueType::vaDouble},
}};

std::string_view KindMarkerName(TValueType type)
{
    for (const TKindMarker& marker : kKindMarkers)
        if (marker.Type == type) return marker.Name;
    return {};
}

bool IsIntegerType(TValueType type)
{
    return type == TValueType::vaInt8 || type == TValueType::vaInt16 || type == TValueType::vaInt32 ||
           type == TValueType::vaInt64;
}

class TParser {
public:
    TParser(std::string_view text, std::string_view fileName) : lexer_(text, fileName), fileName_(fileName)
    {
        // The stream is about half the size of its text; the room is only
        // address space until it is written.
        out_.Reserve(text.size());
        lexer_.Next(tokens_[0]);
        lexer_.Next(tokens_[1]);
    }

    TLargeBlock Parse()
    {
        out_.WriteSignature();
        if (!IsComponentStart()) Fail(Peek(), "'object' expected");
        ParseComponent();
        if (Peek().Kind != TokenKind::EndOfText) Fail(Peek(), "Unexpected text after the form");
        return out_.TakeBytes();
    }

private:
    [[noreturn]] void Fail(int line, std::string_view what) const { TextError(fileName_, line, what); }
    [[noreturn]] void Fail(const Token& at, std::string_view what) const { Fail(at.Line, what); }

    // Two tokens ahead (ahead 0 or 1), read as they are needed.
    const Token& Peek(size_t ahead = 0) const { return tokens_[(next_ + ahead) % kSlots]; }
    // The token taken stays as it is until the second Take after it.
    const Token& Take()
    {
        const Token& token = tokens_[next_];
        next_ = (next_ + 1) % kSlots;
        lexer_.Next(tokens_[(next_ + 1) % kSlots]);
        return token;
    }

    static bool IsSymbol(const Token& token, char symbol)
    {
        return token.Kind == TokenKind::Symbol && token.Text[0] == symbol;
    }
    static bool IsKeyword(const Token& token, std::string_view keyword)
    {
        return token.Kind == TokenKind::Identifier && SameText(token.Text, keyword);
    }
    // "Name = ...": any identifier, keywords included, names a property.
    bool IsPropertyStart() const { return Peek().Kind == TokenKind::Identifier && IsSymbol(Peek(1), '='); }
    bool IsComponentStart() const
    {
        return !IsPropertyStart() &&
               (IsKeyword(Peek(), "object") || IsKeyword(Peek(), "inherited") || IsKeyword(Peek(), "inline"));
    }

    void Expect(char symbol)
    {
        if (!IsSymbol(Peek(), symbol)) Fail(Peek(), std::string("'") + symbol + "' expected");
        Take();
    }
    const Token& ExpectIdentifier(std::string_view what)
    {
        if (Peek().Kind != TokenKind::Identifier) Fail(Peek(), what);
        return Take();
    }
    int32_t ExpectInt32()
    {
        const Token& token = Take();
        if (token.Kind != TokenKind::Integer) Fail(token, "Integer expected");
        if (token.Integer < INT32_MIN || token.Integer > INT32_MAX) Fail(token, "Integer out of range");
        return int32_t(token.Integer);
    }
    // Properties end at 'end'; anything else there is a mistake worth naming.
    void ExpectEnd()
    {
        const Token& token = Peek();
        if (IsKeyword(token, "end")) {
            Take();
            return;
        }
        if (token.Kind == TokenKind::Identifier) Fail(token, "'=' expected after " + token.Text);
        Fail(token, "'end' expected");
    }

    void Enter(const Token& at)
    {
        if (++depth_ > kMaxNestingDepth) Fail(at, "Nested too deeply");
    }

    // Writer errors (a name too long, a value out of range) at the line they stem from.
    template <class Write>
    void Emit(int line, Write&& write)
    {
        try {
            write();
        } catch (const EConvertError& e) {
            Fail(line, e.Message());
        }
    }

    // The kind marker after a value (":WString"), or vaNull when none follows.
    TValueType TakeKindMarker()
    {
        if (!IsSymbol(Peek(), ':')) return TValueType::vaNull;
        Take();
        const Token& name = ExpectIdentifier("Kind expected after ':'");
        for (const TKindMarker& marker : kKindMarkers)
            if (SameText(name.Text, marker.Name)) return marker.Type;
        Fail(name, "Unknown kind " + name.Text);
    }

    void ParseComponent()
    {
        const Token keyword = Take();
        Enter(keyword);
        TComponentHeader header;
        if (IsKeyword(keyword, "inherited")) header.Flags = ffInherited;
        else if (IsKeyword(keyword, "inline")) header.Flags = ffInline;
        std::string first = ExpectIdentifier("Component name expected").Text;
        if (IsSymbol(Peek(), ':')) {
            Take();
            header.Name = std::move(first);
            header.ClassName = ExpectIdentifier("Class name expected").Text;
        } else {
            header.ClassName = std::move(first);  // an unnamed component
        }
        if (IsSymbol(Peek(), '[')) {
            Take();
            header.ChildPos = ExpectInt32();
            Expect(']');
        }
        Emit(keyword.Line, [&] { out_.WriteComponentHeader(header); });
        while (IsPropertyStart()) ParseProperty();
        out_.WriteListEnd();
        while (IsComponentStart()) ParseComponent();
        out_.WriteListEnd();
        // The stream keeps properties ahead of children; so must the text.
        if (IsPropertyStart()) Fail(Peek(), "Property after a child component");
        ExpectEnd();
        --depth_;
    }

    void ParseProperty()
    {
        const Token& name = Take();
        Emit(name.Line, [&] { out_.WritePropName(name.Text); });
        Take();  // '='
        ParseValue(false);
    }

    void ParseValue(bool inList)
    {
        const Token& token = Take();
        switch (token.Kind) {
        case TokenKind::Integer: {
            const int64_t value = token.Integer;
            const int line = token.Line;
            const TValueType kind = TakeKindMarker();
            if (kind == TValueType::vaNull) out_.WriteInteger(value);
            else if (IsIntegerType(kind)) Emit(line, [&] { out_.WriteInteger(value, kind); });
            else Fail(line, std::string(KindMarkerName(kind)) + " is no kind of integer");
            return;
        }
        case TokenKind::Float: return ParseFloat(token);
        case TokenKind::Binary: out_.WriteBinary(token.Bytes); return;
        case TokenKind::String: return ParseString(token);
        case TokenKind::Identifier:
            // Null is stored as the byte that ends a list.
            if (inList && SameText(token.Text, "Null")) Fail(token, "Null cannot be a list element");
            Emit(token.Line, [&] { out_.WriteIdent(token.Text); });
            return;
        case TokenKind::Symbol:
            if (IsSymbol(token, '[')) return ParseSet(token);
            if (IsSymbol(token, '(')) return ParseList(token);
            if (IsSymbol(token, '<')) return ParseCollection(token);
            break;
        case TokenKind::EndOfText: break;
        }
        Fail(token, "Value expected");
    }

    // The parts joined with '+', and a kind marker after the last.
    void ParseString(const Token& first)
    {
        if (first.LeadingLow) Fail(first, kLoneSurrogate);
        int line = first.Line;
        // Most strings are one part: written from the token as it is.
        if (!first.TrailingHigh && !IsSymbol(Peek(), '+') && !IsSymbol(Peek(), ':'))
            return Emit(line, [&] { out_.WriteString(first.Text); });
        std::string& text = joined_;
        text = first.Text;
        char32_t high = first.TrailingHigh;
        while (IsSymbol(Peek(), '+')) {
            Take();
            if (Peek().Kind != TokenKind::String) Fail(Peek(), "String expected after '+'");
            const Token& part = Take();
            if (high || part.LeadingLow) {
                if (!part.LeadingLow) Fail(line, kLoneSurrogate);
                if (!high) Fail(part, kLoneSurrogate);
                AppendUtf8(text, CombineSurrogates(high, part.LeadingLow));
            }
            text += part.Text;
            high = part.TrailingHigh;
            line = part.Line;
        }
        if (high) Fail(line, kLoneSurrogate);
        const TValueType kind = TakeKindMarker();
        if (kind == TValueType::vaNull) return Emit(line, [&] { out_.WriteString(text); });
        if (IsIntegerType(kind) || kind == TValueType::vaDouble)
            Fail(line, std::string(KindMarkerName(kind)) + " is no kind of string");
        Emit(line, [&] { out_.WriteString(text, kind); });
    }

    void ParseFloat(const Token& token)
    {
        const int line = token.Line;
        const TValueType type = token.FloatType;
        std::string& digits = joined_;
        digits = token.Text;
        const TValueType kind = TakeKindMarker();
        if (kind != TValueType::vaNull && (kind != TValueType::vaDouble || type != TValueType::vaExtended))
            Fail(line, std::string(KindMarkerName(kind)) + " does not fit this number");
        const TValueType stored = kind == TValueType::vaDouble ? kind : type;
        Emit(line, [&] {
            switch (stored) {
            case TValueType::vaCurrency: out_.WriteCurrency(ScaledDecimal(digits)); break;
            case TValueType::vaSingle: out_.WriteFloat(stored, ParseDecimal<float>(digits)); break;
            case TValueType::vaDate:
            case TValueType::vaDouble: out_.WriteFloat(stored, ParseDecimal<double>(digits)); break;
            default: out_.WriteExtended(ToExtended(ParseDecimal<long double>(digits))); break;
            }
        });
    }

    void ParseSet(const Token open)
    {
        std::vector<std::string>& elements = setElements_;
        elements.clear();
        if (!IsSymbol(Peek(), ']')) {
            elements.push_back(ExpectIdentifier("Set element expected").Text);
            while (IsSymbol(Peek(), ',')) {
                Take();
                elements.push_back(ExpectIdentifier("Set element expected").Text);
            }
        }
        Expect(']');
        Emit(open.Line, [&] { out_.WriteSet(elements); });
    }

    void ParseList(const Token& open)
    {
        Enter(open);
        out_.WriteValue(TValueType::vaList);
        while (!IsSymbol(Peek(), ')')) {
            if (Peek().Kind == TokenKind::EndOfText) Fail(Peek(), "')' expected");
            ParseValue(true);
        }
        Take();
        out_.WriteListEnd();
        --depth_;
    }

    void ParseCollection(const Token& open)
    {
        Enter(open);
        out_.WriteValue(TValueType::vaCollection);
        while (!IsSymbol(Peek(), '>')) {
            if (!IsKeyword(Peek(), "item")) Fail(Peek(), "'item' or '>' expected");
            Take();
            if (IsSymbol(Peek(), '[')) {
                Take();
                out_.WriteInteger(ExpectInt32());
                Expect(']');
            }
            out_.WriteValue(TValueType::vaList);
            while (IsPropertyStart()) ParseProperty();
            ExpectEnd();
            out_.WriteListEnd();
        }
        Take();
        out_.WriteListEnd();
        --depth_;
    }

    // The token last taken and the two ahead, in turn.
    static constexpr size_t kSlots = 3;

    TLexer lexer_;
    std::string_view fileName_;
    std::array<Token, kSlots> tokens_;
    size_t next_ = 0;  // the slot of Peek(0)
    int depth_ = 0;
    std::vector<std::string> setElements_;
    std::string joined_;  // a string's parts, or a float's digits, while its marker is read
    TFormOutput out_;
};

// --- Binary to text ---------------------------------------------------------------

// Blanks that start a line, as many as the level says.
struct TIndent {
    int Level;
};
TIndent Indent(int level) { return {level}; }

// The text as it is written, at the end of a block whose room is reserved
// up front from the stream's size and doubled where the guess falls short;
// or, with a sink, in a block of its own that goes to the sink whenever it
// is full.
class TTextOut {
public:
    TTextOut(TLargeBlock& block, size_t expected, TTextSink* sink) : block_(block), sink_(sink)
    {
        block_.Reserve(block_.Size() + expected);
        pos_ = Begin() + block_.Size();
        end_ = Begin() + block_.Capacity();
    }

    TTextOut& operator+=(char c)
    {
        if (pos_ == end_) Grow(1);
        *pos_++ = c;
        return *this;
    }
    TTextOut& operator+=(std::string_view text)
    {
        if (!text.empty()) {
            std::memcpy(Room(text.size()), text.data(), text.size());
            pos_ += text.size();
        }
        return *this;
    }
    TTextOut& operator+=(TIndent indent)
    {
        if (indent.Level > 0) {
            std::memset(Room(size_t(indent.Level)), ' ', size_t(indent.Level));
            pos_ += indent.Level;
        }
        return *this;
    }

    // Space for `count` bytes at the end, for the caller to fill and then
    // pass with Advance.
    char* Room(size_t count)
    {
        if (size_t(end_ - pos_) < count) Grow(count);
        return pos_;
    }
    void Advance(size_t count) { pos_ += count; }

    // The block holds what was written, or the sink has it all.
    void Finish()
    {
        if (sink_) Flush();
        else block_.Resize(Used());
    }

private:
    char* Begin() { return reinterpret_cast<char*>(block_.Data()); }
    size_t Used() { return size_t(pos_ - Begin()); }

    void Flush()
    {
        sink_->Write({Begin(), Used()});
        pos_ = Begin();
    }

    void Grow(size_t count)
    {
        if (sink_) {
            Flush();
            if (count <= block_.Capacity()) return;
        }
        const size_t used = Used();
        block_.Resize(used);  // what the block keeps as it grows
        block_.Reserve(std::max(used + count, 2 * block_.Capacity()));
        pos_ = Begin() + used;
        end_ = Begin() + block_.Capacity();
    }

    TLargeBlock& block_;
    TTextSink* sink_;
    char* pos_;
    char* end_;
};

// Each byte's two hex digits.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> pairs{};
    for (size_t b = 0; b < 256; ++b) pairs[b] = {kDigits[b >> 4], kDigits[b & 15]};
    return pairs;
}();

// "#233"; a character past U+FFFF as its two UTF-16 halves, "#55357#56832",
// the one spelling other converters read as that character.
size_t AppendCharacterCode(TTextOut& out, char32_t c)
{
    char* const begin = out.Room(16);
    char* code = begin;
    const auto one = [&](uint32_t unit) {
        *code++ = '#';
        code = std::to_chars(code, begin + 16, unit).ptr;
    };
    if (c >= 0x10000) {
        one(uint32_t(0xD800 + ((c - 0x10000) >> 10)));
        one(uint32_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        one(uint32_t(c));
    }
    out.Advance(size_t(code - begin));
    return size_t(code - begin);
}

// Writes one string, a character at a time or a run of printable ASCII at
// a time: printable ASCII between quotes, every other character as #code; a
// line that reaches the width continues after " +" on the next, once more
// of the string follows.
class TQuoter {
public:
    TQuoter(TTextOut& out, int indent) : out_(out), indent_(indent) {}

    // Printable ASCII other than the quote.
    void Plain(const char* text, size_t count)
    {
        while (count) {
            Continue();
            if (!quoted_) {
                out_ += '\'';
                ++line_;
                quoted_ = true;
            }
            // At least one character even on a full line.
            const size_t run = std::min(count, line_ < kStringLineWidth ? kStringLineWidth - line_ : 1);
            out_ += std::string_view(text, run);
            line_ += run;
            text += run;
            count -= run;
            Wrap();
        }
    }

    // A character that is not plain: the quote, doubled between quotes, or
    // any other as its code.
    void Other(char32_t c)
    {
        Continue();
        const bool quote = c == '\'';
        if (quote != quoted_) {  // open or close the quotes
            out_ += '\'';
            ++line_;
            quoted_ = quote;
        }
        if (quote) {
            out_ += "''";
            line_ += 2;
        } else {
            line_ += AppendCharacterCode(out_, c);
        }
        Wrap();
    }

    void Finish()
    {
        if (!started_) out_ += "''";
        else if (quoted_) out_ += '\'';
    }

private:
    void Wrap()
    {
        started_ = true;
        full_ = line_ >= kStringLineWidth;
    }
    // A full line ends before anything more is written.
    void Continue()
    {
        if (!full_) return;
        if (quoted_) out_ += '\'';
        quoted_ = false;
        out_ += " +\n";
        out_ += Indent(indent_);
        line_ = 0;
        full_ = false;
    }

    TTextOut& out_;
    int indent_;
    size_t line_ = 0;  // characters on the current line
    bool quoted_ = false;
    bool started_ = false;
    bool full_ = false;
};

// A shortest decimal as to_chars writes it ("1e+300", "2") in the standard
// spelling: an exponent without '+' or leading zeros ("1E300"), and always
// a '.' or an exponent, so that it does not read as an integer ("2.0").
void AppendDecimal(TTextOut& out, const char* digits, const char* end)
{
    const char* const e = std::find(digits, end, 'e');
    char* const begin = out.Room(size_t(end - digits) + 2);
    char* text = std::copy(digits, e, begin);
    if (e == end) {
        if (!std::memchr(digits, '.', size_t(end - digits))) text = std::copy_n(".0", 2, text);
    } else {
        *text++ = 'E';
        const char* exponent = e + 1;
        if (*exponent == '-') *text++ = *exponent++;
        else if (*exponent == '+') ++exponent;
        while (*exponent == '0' && exponent + 1 < end) ++exponent;
        text = std::copy(exponent, end, text);
    }
    out.Advance(size_t(text - begin));
}

void AppendShortest(TTextOut& out, long double value);

// A single or a double (a date) as the shortest decimal that reads back to
// it: 0.1, 2.0, 1E300, 0.925837488422985. Other converters read every
// decimal as an extended first and round that to the kind, which now and
// then gives the shortest decimal's neighbour; such a value is written as
// the digits of its extended, which both readings give back.
template <class Float>
void AppendShortest(TTextOut& out, Float value)
{
    char buffer[64];
    char* const end = std::to_chars(buffer, buffer + sizeof buffer - 1, value).ptr;
    *end = '\0';
    if (static_cast<Float>(::strtold_l(buffer, nullptr, CLocale())) == value) return AppendDecimal(out, buffer, end);
    AppendShortest(out, static_cast<long double>(value));
}

// --- Denormals as other converters read them ----------------------------------------

// A whole number of any size, lowest 32-bit word first: enough to judge a
// decimal in the denormals' range exactly, some 16,500 bits.
class TWholeNumber {
public:
    explicit TWholeNumber(uint64_t value) : words_{uint32_t(value), uint32_t(value >> 32)} { Trim(); }

    TWholeNumber& MultiplyAdd(uint64_t factor, uint32_t addend)
    {
        // A word times the factor, plus what carries, is below 2^96: the
        // carry to the next word fits 64 bits. Worked out in 32-bit halves.
        uint64_t carry = addend;
        for (uint32_t& word : words_) {
            const uint64_t low = uint64_t(word) * uint32_t(factor) + uint32_t(carry);
            carry = uint64_t(word) * (factor >> 32) + (carry >> 32) + (low >> 32);
            word = uint32_t(low);
        }
        for (; carry; carry >>= 32) words_.push_back(uint32_t(carry));
        return *this;
    }
    TWholeNumber& ShiftLeft(size_t bits)
    {
        if (const unsigned part = bits % 32) {
            uint32_t carry = 0;
            for (uint32_t& word : words_) {
                const uint32_t next = word >> (32 - part);
                word = word << part | carry;
                carry = next;
            }
            if (carry) words_.push_back(carry);
        }
        if (!words_.empty()) words_.insert(words_.begin(), bits / 32, 0);
        return *this;
    }

    friend int Compare(const TWholeNumber& a, const TWholeNumber& b)
    {
        if (a.words_.size() != b.words_.size()) return a.words_.size() < b.words_.size() ? -1 : 1;
        for (size_t i = a.words_.size(); i-- > 0;)
            if (a.words_[i] != b.words_[i]) return a.words_[i] < b.words_[i] ? -1 : 1;
        return 0;
    }
    // |a - b|
    friend TWholeNumber Distance(const TWholeNumber& a, const TWholeNumber& b)
    {
        const bool aLarger = Compare(a, b) >= 0;
        TWholeNumber difference = aLarger ? a : b;
        const std::vector<uint32_t>& less = (aLarger ? b : a).words_;
        uint32_t borrow = 0;
        for (size_t i = 0; i < difference.words_.size(); ++i) {
            const uint64_t taken = uint64_t(i < less.size() ? less[i] : 0) + borrow;
            borrow = uint64_t(difference.words_[i]) < taken;
            difference.words_[i] = uint32_t(uint64_t(difference.words_[i]) - taken);
        }
        difference.Trim();
        return difference;
    }

private:
    void Trim()
    {
        while (!words_.empty() && !words_.back()) words_.pop_back();
    }

    std::vector<uint32_t> words_;
};

// 10^exponent. Denormals are written with 1 to 21 digits and exponents
// from -4932 to -4951, which makes from 4932 to 4971 decimal places: those
// powers are kept once made.
TWholeNumber MakePowerOfTen(int64_t exponent)
{
    TWholeNumber power(1);
    for (; exponent >= 19; exponent -= 19) power.MultiplyAdd(10000000000000000000u, 0);
    uint64_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 10;
    return power.MultiplyAdd(rest, 0);
}

TWholeNumber PowerOfTen(int64_t exponent)
{
    constexpr int64_t kFirstKept = 4932;
    thread_local std::array<std::optional<TWholeNumber>, 40> kept;
    if (exponent < kFirstKept || exponent >= kFirstKept + int64_t(kept.size())) return MakePowerOfTen(exponent);
    std::optional<TWholeNumber>& power = kept[size_t(exponent - kFirstKept)];
    if (!power) power = MakePowerOfTen(exponent);
    return *power;
}

// Other converters read a decimal in the denormals' range rounded twice:
// to 64 bits as if the exponent went on, then to the denormal's fewer bits
// (ties to even both times). Whether `decimal` (as to_chars writes it) reads
// so to the denormal of `mantissa` (its value in units of 2^-16445): the
// first rounding must stay short of the middle to either neighbour, with a
// quarter of its step to spare for the rounding of their power of ten.
bool ReadsAlikeRoundedTwice(const char* decimal, const char* end, uint64_t mantissa)
{
    // decimal = digits * 10^-scale
    TWholeNumber digits(0);
    int64_t scale = 0;
    bool fraction = false;
    const char* c = decimal + (*decimal == '-');
    for (; c < end && *c != 'e'; ++c) {
        if (*c == '.') {
            fraction = true;
            continue;
        }
        digits.MultiplyAdd(10, uint32_t(*c - '0'));
        if (fraction) ++scale;
    }
    int exponent = 0;
    if (c < end && std::from_chars(c + 1 + (c[1] == '+'), end, exponent).ec != std::errc()) return false;
    scale -= exponent;
    if (scale <= 0) return false;
    // The first rounding's step: 2^(top - 63) units for a mantissa whose top
    // bit is `top`, half that below a power of two, where the decimal may lie
    // in the binade beneath. With everything times 2^shift and 10^scale:
    //   |digits * 2^16445 - mantissa * 10^scale| * 2^shift < (2^(shift-1) - spare) * 10^scale
    // for a step of 8 (spare 6) or 4 (spare 3) after the shift.
    const int top = std::bit_width(mantissa) - 1;
    const size_t shift = size_t(66 - top);
    const TWholeNumber power = PowerOfTen(scale);
    TWholeNumber decimalTimes = digits;
    decimalTimes.ShiftLeft(16445 + shift);
    TWholeNumber denormalTimes = power;
    denormalTimes.MultiplyAdd(mantissa, 0).ShiftLeft(shift);
    const bool belowPowerOfTwo = std::has_single_bit(mantissa) && Compare(decimalTimes, denormalTimes) < 0;
    TWholeNumber spare = power;
    spare.MultiplyAdd(belowPowerOfTwo ? 3 : 6, 0);
    TWholeNumber half = power;
    half.ShiftLeft(shift - 1);
    return Compare(Distance(decimalTimes, denormalTimes), Distance(half, spare)) < 0;
}

// A denormal as the shortest decimal that reads back to it both correctly
// rounded and rounded twice, 21 digits at the most, which always do.
void AppendDenormal(TTextOut& out, long double value)
{
    uint64_t mantissa;
    std::memcpy(&mantissa, &value, sizeof mantissa);
    char buffer[64];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    int digits = 0;
    for (const char* c = buffer; c < end && *c != 'e'; ++c) digits += IsDigit(*c);
    while (!ReadsAlikeRoundedTwice(buffer, end, mantissa) && digits < 21)
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits++).ptr;
    AppendDecimal(out, buffer, end);
}

// Decimal text of at most 19 digits whose power of ten an extended holds
// exactly (10^27 at most), as to_chars writes it: one multiplication or
// division of exact operands, correctly rounded. False where that does not
// apply.
bool ReadShortDecimal(const char* text, const char* end, long double& value)
{
    static constexpr long double kPowers[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                              1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                              1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    const bool negative = text < end && *text == '-';
    if (negative) ++text;
    uint64_t digits = 0;
    int count = 0, exponent = 0;
    bool fraction = false;
    for (; text < end && *text != 'e'; ++text) {
        if (*text == '.') {
            fraction = true;
            continue;
        }
        if (digits || *text != '0') {
            if (++count > 19) return false;
            digits = digits * 10 + uint64_t(*text - '0');
        }
        if (fraction) --exponent;
    }
    if (text < end) {  // 'e', a sign and digits
        int written = 0;
        const bool exponentNegative = text[1] == '-';
        for (text += 2; text < end; ++text) written = written * 10 + (*text - '0');
        exponent += exponentNegative ? -written : written;
    }
    if (exponent < -27 || exponent > 27) return false;
    value = static_cast<long double>(digits);
    value = exponent < 0 ? value / kPowers[-exponent] : value * kPowers[exponent];
    if (negative) value = -value;
    return true;
}

// An extended's shortest decimal. Most in forms are decimals of a few
// digits, and the shortest decimal of the nearest double, quick to find,
// is theirs too when it reads back to the extended and both neighbours of
// the extended round to that double: every decimal that reads as the
// extended then reads as the double, so none is shorter.
void AppendShortest(TTextOut& out, long double value)
{
    if (std::fpclassify(value) == FP_SUBNORMAL) return AppendDenormal(out, value);
    const long double infinity = std::numeric_limits<long double>::infinity();
    // Inside the doubles' range, so that the neighbours are too.
    const bool inRange = std::fabs(value) < std::numeric_limits<double>::max();
    const double rounded = inRange ? static_cast<double>(value) : 0;
    if (inRange && static_cast<double>(std::nextafter(value, -infinity)) == rounded &&
        static_cast<double>(std::nextafter(value, infinity)) == rounded) {
        char buffer[32];
        const char* const end = std::to_chars(buffer, buffer + sizeof buffer, rounded).ptr;
        long double read;
        if (ReadShortDecimal(buffer, end, read) && read == value && std::signbit(read) == std::signbit(value))
            return AppendDecimal(out, buffer, end);
    }
    char buffer[64];
    AppendDecimal(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// The stored value over 10,000, every digit of it: 12.3456c, 5.0c.
std::string CurrencyText(int64_t scaled)
{
    const uint64_t magnitude = scaled < 0 ? 0 - uint64_t(scaled) : uint64_t(scaled);
    std::string fraction = std::to_string(magnitude % 10000);
    fraction.insert(0, 4 - fraction.size(), '0');
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    return (scaled < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction + "c";
}

void AppendInteger(TTextOut& out, int64_t value)
{
    char* const begin = out.Room(20);
    out.Advance(size_t(std::to_chars(begin, begin + 20, value).ptr - begin));
}

// Beyond this a stream's text is not guessed at but grown as it comes.
constexpr size_t kMaxReserve = size_t(256) << 20;
// What a sink gets at a time: small enough to stay in the processor's
// caches between being written and being handed on.
constexpr size_t kSinkPiece = size_t(256) << 10;

class TTextWriter {
public:
    // Forms come out a little over twice their stream's size as text; the
    // reserve is only address space until it is written.
    TTextWriter(const uint8_t* data, size_t size, TLargeBlock& text, TFormSpelling spelling)
        : input_(data, size), text_(text, std::min(size, kMaxReserve) * 3, nullptr),
          exact_(spelling == TFormSpelling::Exact)
    {
    }
    // A piece at a time to the sink, through `buffer`, a block it fills again and again.
    TTextWriter(const uint8_t* data, size_t size, TTextSink& sink, TLargeBlock& buffer, TFormSpelling spelling)
        : input_(data, size), text_(buffer, kSinkPiece, &sink), exact_(spelling == TFormSpelling::Exact)
    {
    }

    void Write()
    {
        input_.ReadSignature();
        WriteComponent(0);
        if (!input_.AtEnd()) input_.Fail("Unexpected data after the form");
        text_.Finish();
    }

private:
    void Enter(size_t offset)
    {
        if (++depth_ > kMaxNestingDepth) input_.FailAt("Nested too deeply", offset);
    }

    std::string_view ReadName()
    {
        const size_t offset = input_.Position();
        const std::string_view name = input_.ReadShortStringView();
        if (!IsIdentifier(name)) input_.FailAt("Property name is not an identifier", offset);
        return name;
    }

    // After a value stored in another kind than its text compiles to: the
    // marker that keeps the stored kind, in the exact spelling.
    void MarkKind(TValueType stored, TValueType spelled)
    {
        if (!exact_ || stored == spelled) return;
        text_ += ':';
        text_ += KindMarkerName(stored);
    }

    // An integer the text spells only in the form the compiler gives its
    // value: a child position or an item's order.
    int64_t ReadSmallestInteger(std::string_view what)
    {
        const size_t offset = input_.Position();
        const TValueType stored = input_.PeekValue();
        const int64_t value = input_.ReadInteger();
        if (exact_ && stored != IntegerTypeFor(value)) input_.FailAt(std::string(what) + " stored in a wider form than it needs", offset);
        return value;
    }

    void WriteComponent(int indent)
    {
        const size_t offset = input_.Position();
        Enter(offset);
        const TComponentHeader header = input_.ReadComponentHeader();
        if ((header.Flags & ffInherited) && (header.Flags & ffInline))
            input_.FailAt("Component both inherited and inline", offset);
        if (!IsIdentifier(header.ClassName) || !(header.Name.empty() || IsIdentifier(header.Name)))
            input_.FailAt("Component name is not an identifier", offset);
        if (exact_) {
            // A prefix without flags, or a child position wider than it needs.
            TFormOutput canonical;
            canonical.WriteComponentHeader(header);
            const std::string_view stored(reinterpret_cast<const char*>(input_.Data()) + offset, input_.Position() - offset);
            const std::span<const uint8_t> written = canonical.Bytes();
            if (stored != std::string_view(reinterpret_cast<const char*>(written.data()), written.size()))
                input_.FailAt("Component header stored in a form the text cannot spell", offset);
        }
        text_ += Indent(indent);
        text_ += header.Flags & ffInherited ? "inherited " : header.Flags & ffInline ? "inline " : "object ";
        if (!header.Name.empty()) {
            text_ += header.Name;
            text_ += ": ";
        }
        text_ += header.ClassName;
        if (header.ChildPos) {
            text_ += " [";
            AppendInteger(text_, *header.ChildPos);
            text_ += ']';
        }
        text_ += '\n';
        while (!input_.EndOfList()) WriteProperty(indent + 2);
        input_.ReadListEnd();
        while (!input_.EndOfList()) WriteComponent(indent + 2);
        input_.ReadListEnd();
        text_ += Indent(indent);
        text_ += "end\n";
        --depth_;
    }

    void WriteProperty(int indent)
    {
        text_ += Indent(indent);
        text_ += ReadName();
        text_ += " = ";
        WriteValue(indent, false);
        text_ += '\n';
    }

    // Appends one value to the current line; values that need several lines
    // continue at indent + 2.
    void WriteValue(int indent, bool inList)
    {
        const size_t offset = input_.Position();
        switch (const TValueType type = input_.PeekValue()) {
        case TValueType::vaInt8:
        case TValueType::vaInt16:
        case TValueType::vaInt32:
        case TValueType::vaInt64: {
            const int64_t value = input_.ReadInteger();
            AppendInteger(text_, value);
            MarkKind(type, IntegerTypeFor(value));
            break;
        }
        case TValueType::vaString:
        case TValueType::vaLString:
        case TValueType::vaWString:
        case TValueType::vaUTF8String: WriteString(indent + 2, offset); break;
        case TValueType::vaIdent:
        case TValueType::vaFalse:
        case TValueType::vaTrue:
        case TValueType::vaNil:
        case TValueType::vaNull: {
            const std::string ident = input_.ReadIdent();
            // Null would end a list, and these names compile to tags of
            // their own, not to an identifier.
            const bool special = SameText(ident, "False") || SameText(ident, "True") || SameText(ident, "nil") ||
                                 SameText(ident, "Null");
            if (!IsIdentifier(ident) || (inList && SameText(ident, "Null")) ||
                (type == TValueType::vaIdent && special))
                input_.FailAt("Identifier cannot be written as text", offset);
            text_ += ident;
            break;
        }
        case TValueType::vaSet: {
            input_.ReadValue();
            text_ += '[';
            const std::vector<std::string> elements = input_.ReadSetElements();
            for (size_t i = 0; i < elements.size(); ++i) {
                if (!IsIdentifier(elements[i])) input_.FailAt("Set element is not an identifier", offset);
                if (i) text_ += ", ";
                text_ += elements[i];
            }
            text_ += ']';
            break;
        }
        case TValueType::vaBinary: {
            input_.ReadValue();
            const std::vector<uint8_t> data = input_.ReadBinary();
            text_ += '{';
            for (size_t line = 0; line < data.size(); line += kBinaryBytesPerLine) {
                text_ += '\n';
                text_ += Indent(indent + 2);
                const size_t count = std::min(kBinaryBytesPerLine, data.size() - line);
                char* digits = text_.Room(2 * count);
                for (size_t i = 0; i < count; ++i) std::memcpy(digits + 2 * i, kHexPairs[data[line + i]].data(), 2);
                text_.Advance(2 * count);
            }
            text_ += '}';
            break;
        }
        case TValueType::vaList:
            input_.ReadValue();
            Enter(offset);
            text_ += '(';
            while (!input_.EndOfList()) {
                text_ += '\n';
                text_ += Indent(indent + 2);
                WriteValue(indent + 2, true);
            }
            input_.ReadListEnd();
            text_ += ')';
            --depth_;
            break;
        case TValueType::vaCollection:
            input_.ReadValue();
            Enter(offset);
            text_ += '<';
            while (!input_.EndOfList()) WriteCollectionItem(indent + 2);
            input_.ReadListEnd();
            text_ += '>';
            --depth_;
            break;
        case TValueType::vaExtended: {
            input_.ReadValue();
            const TExtended value = input_.ReadExtended();
            if (!value.Finite()) input_.FailAt("Float value cannot be written as text", offset);
            if (!value.NormalForm()) input_.FailAt("Extended value is not in its normal form", offset);
            AppendShortest(text_, ToLongDouble(value));
            break;
        }
        case TValueType::vaCurrency:
            input_.ReadValue();
            text_ += CurrencyText(input_.ReadCurrency());
            break;
        case TValueType::vaSingle:
        case TValueType::vaDouble:
        case TValueType::vaDate: {
            input_.ReadValue();
            const double value = input_.ReadFloat(type);
            if (!std::isfinite(value)) input_.FailAt("Float value cannot be written as text", offset);
            if (type == TValueType::vaSingle) {
                AppendShortest(text_, float(value));
                text_ += 's';
            } else if (type == TValueType::vaDate) {
                AppendShortest(text_, value);
                text_ += 'd';
            } else {
                // Digits enough for the extended the unmarked text compiles to.
                AppendShortest(text_, static_cast<long double>(value));
                MarkKind(type, TValueType::vaExtended);
            }
            break;
        }
        }
    }

    // Straight from the stored bytes, which are checked as they are written.
    void WriteString(int indent, size_t offset)
    {
        const TStringBytes stored = input_.ReadStringBytes();
        const char* const bytes = reinterpret_cast<const char*>(stored.Bytes.data());
        const size_t size = stored.Bytes.size();
        TQuoter quoter(text_, indent);
        size_t characters = 0;
        char32_t widest = 0;
        const auto other = [&](char32_t c) {
            quoter.Other(c);
            ++characters;
            widest = std::max(widest, c);
        };
        switch (stored.Type) {
        case TValueType::vaWString: {
            // Plain characters gathered into runs, as the 8-bit kinds come.
            char plain[kStringLineWidth];
            size_t gathered = 0;
            for (size_t i = 0; i < size; i += 2) {
                char32_t c = char32_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
                if (c >= 0x20 && c < 0x7F && c != '\'') {
                    plain[gathered++] = char(c);
                    if (gathered == sizeof plain) {
                        quoter.Plain(plain, gathered);
                        characters += gathered;
                        gathered = 0;
                    }
                    continue;
                }
                quoter.Plain(plain, gathered);
                characters += gathered;
                gathered = 0;
                if (IsHighSurrogate(c) && i + 3 < size) {
                    const char32_t low = char32_t(uint8_t(bytes[i + 2]) | uint8_t(bytes[i + 3]) << 8);
                    if (IsLowSurrogate(low)) {
                        c = CombineSurrogates(c, low);
                        i += 2;
                    }
                }
                if (IsHighSurrogate(c) || IsLowSurrogate(c)) input_.FailAt("String is not valid UTF-16", offset);
                other(c);
            }
            quoter.Plain(plain, gathered);
            characters += gathered;
            break;
        }
        case TValueType::vaUTF8String:
            for (size_t i = 0; i < size;) {
                const size_t run = PlainRun(bytes + i, size - i);
                quoter.Plain(bytes + i, run);
                characters += run;
                i += run;
                char32_t c;
                if (i == size) break;
                if (!DecodeUtf8(std::string_view(bytes, size), i, c)) input_.FailAt("String is not valid UTF-8", offset);
                other(c);
            }
            break;
        default:  // 8-bit: Latin-1, a character a byte
            for (size_t i = 0; i < size;) {
                const size_t run = PlainRun(bytes + i, size - i);
                quoter.Plain(bytes + i, run);
                characters += run;
                i += run;
                if (i < size) other(uint8_t(bytes[i++]));
            }
            break;
        }
        quoter.Finish();
        if (exact_)
            MarkKind(stored.Type, widest > 0xFF ? TValueType::vaWString
                                  : characters <= 255 ? TValueType::vaString
                                                      : TValueType::vaLString);
    }

    void WriteCollectionItem(int indent)
    {
        text_ += '\n';
        text_ += Indent(indent);
        text_ += "item";
        switch (input_.PeekValue()) {
        case TValueType::vaInt8:
        case TValueType::vaInt16:
        case TValueType::vaInt32:
            text_ += " [";
            AppendInteger(text_, ReadSmallestInteger("Item order"));
            text_ += ']';
            break;
        default: break;
        }
        if (input_.ReadValue() != TValueType::vaList) input_.FailAt("Collection item expected", input_.Position() - 1);
        while (!input_.EndOfList()) {
            text_ += '\n';
            text_ += Indent(indent + 2);
            text_ += ReadName();
            text_ += " = ";
            WriteValue(indent + 2, false);
        }
        input_.ReadListEnd();
        text_ += '\n';
        text_ += Indent(indent);
        text_ += "end";
    }

    TFormInput input_;
    TTextOut text_;
    bool exact_;
    int depth_ = 0;
};

}  // namespace

void FormTextToBinary(std::string_view text, std::string_view fileName, TLargeBlock& stream)
{
    stream = TParser(text, fileName).Parse();
}

std::vector<uint8_t> FormTextToBinary(std::string_view text, std::string_view fileName)
{
    const TLargeBlock stream = TParser(text, fileName).Parse();
    return {stream.Bytes().begin(), stream.Bytes().end()};
}

void FormBinaryToText(const uint8_t* data, size_t size, TLargeBlock& text, TFormSpelling spelling)
{
    TLargeBlock written;
    TTextWriter(data, size, written, spelling).Write();
    text = std::move(written);
}

void FormBinaryToText(const uint8_t* data, size_t size, TTextSink& sink, TFormSpelling spelling)
{
    TLargeBlock buffer;
    TTextWriter(data, size, sink, buffer, spelling).Write();
}

std::string FormBinaryToText(const uint8_t* data, size_t size, TFormSpelling spelling)
{
    TLargeBlock text;
    FormBinaryToText(data, size, text, spelling);
    return std::string(text.Text());
}
