#include "tools/bpres/FormText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/rtl/ByteRuns.h"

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

bool IsIdentifier(std::string_view text)
{
    return !text.empty() && IsIdentStart(text[0]) && std::all_of(text.begin(), text.end(), IsIdentChar);
}

[[noreturn]] void TextError(std::string_view fileName, int line, std::string_view what)
{
    throw EFormTextError(std::string(fileName) + ":" + std::to_string(line) + ": " + std::string(what));
}

// --- Text to binary ---------------------------------------------------------------

enum class TokenKind { Identifier, Integer, Float, String, Binary, Symbol, EndOfText };

struct Token {
    TokenKind Kind = TokenKind::EndOfText;
    int Line = 0;
    // Identifier, symbol, the string's value as UTF-8, or a decimal float as
    // written (converted once its kind is known, so no kind loses digits to
    // another's rounding).
    std::string Text;
    int64_t Integer = 0;
    TValueType FloatType = TValueType::vaExtended;
    // A float written as 0x<hex digits>p<binary exponent>: its exact value.
    bool HexFloat = false;
    bool HexNegative = false;
    uint64_t HexMantissa = 0;
    int64_t HexExponent = 0;
    // The string kind a suffix asked for ('abc'l, 'abc'w, 'abc'u); vaNull for
    // the kind the text itself calls for.
    TValueType StringType = TValueType::vaNull;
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

// mantissa * 2^exponent as an extended in its normal form; values that need
// more range or more bits than it has are refused.
TExtended ExactExtended(bool negative, uint64_t mantissa, int64_t exponent)
{
    TExtended x;
    x.SignExponent = negative ? 0x8000 : 0;
    if (mantissa == 0) return x;
    const int shift = std::countl_zero(mantissa);
    mantissa <<= shift;
    // The top bit stands for 2^(exponent - shift + 63), biased by 16383.
    int64_t biased = exponent - shift + 63 + 16383;
    if (biased >= 0x7FFF) throw EConvertError("Extended value out of range");
    if (biased <= 0) {  // a denormal: exponent 0, scaled like exponent 1
        const int64_t drop = 1 - biased;
        if (drop >= 64 || (mantissa & ((uint64_t(1) << drop) - 1))) throw EConvertError("Extended value not exact");
        mantissa >>= drop;
        biased = 0;
    }
    x.Mantissa = mantissa;
    x.SignExponent |= uint16_t(biased);
    return x;
}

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
        if (At('0') && pos_ + 1 < text_.size() && (text_[pos_ + 1] | 0x20) == 'x') {
            ReadHexFloat(token);
            token.HexNegative = negative;
        } else if (At('$')) {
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
            if (At('.') && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1])) {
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
            // from_chars takes neither a '+' nor the '-' we stepped over.
            std::string digits(negative ? "-" : "");
            digits += text_.substr(begin, pos_ - begin);
            if (isFloat) {
                token.Kind = TokenKind::Float;
                token.Text = std::move(digits);
                ReadFloatSuffix(token);
            } else {
                token.Kind = TokenKind::Integer;
                const char* first = digits.data();
                const char* last = first + digits.size();
                const std::from_chars_result result = std::from_chars(first, last, token.Integer);
                if (result.ec != std::errc() || result.ptr != last) Fail("Number out of range");
            }
        }
        if (pos_ < text_.size() && IsIdentChar(text_[pos_])) Fail("Invalid number");
    }

    // 0x<hex digits>p<decimal exponent>: an extended value, exactly.
    void ReadHexFloat(Token& token)
    {
        pos_ += 2;
        size_t digits;
        if (!ReadHex(token.HexMantissa, digits)) Fail("Number out of range");
        if (digits == 0) Fail("Hexadecimal digits expected");
        if (!At('p') && !At('P')) Fail("Binary exponent expected");
        ++pos_;
        const bool negative = At('-');
        if (At('-') || At('+')) ++pos_;
        if (!AtDigit()) Fail("Binary exponent expected");
        for (; AtDigit(); ++pos_) token.HexExponent = std::min<int64_t>(token.HexExponent * 10 + (text_[pos_] - '0'), 1000000);
        if (negative) token.HexExponent = -token.HexExponent;
        token.Kind = TokenKind::Float;
        token.HexFloat = true;
    }

    void ReadFloatSuffix(Token& token)
    {
        if (pos_ >= text_.size() || (pos_ + 1 < text_.size() && IsIdentChar(text_[pos_ + 1]))) return;
        switch (text_[pos_] | 0x20) {
        case 's': token.FloatType = TValueType::vaSingle; break;
        case 'd': token.FloatType = TValueType::vaDouble; break;
        case 'c': token.FloatType = TValueType::vaCurrency; break;
        case 't': token.FloatType = TValueType::vaDate; break;
        default: return;
        }
        ++pos_;
    }

    // Quoted parts and #character codes, written without blanks between.
    void ReadString(Token& token)
    {
        token.Kind = TokenKind::String;
        for (;;) {
            if (At('\'')) {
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
                if (code >= 0xD800 && code <= 0xDFFF) Fail("Invalid character code");
                AppendUtf8(token.Text, code);
            } else {
                break;
            }
        }
        // A kind letter right after the last part: 'abc'l, 'abc'w, 'abc'u.
        if (pos_ < text_.size() && (pos_ + 1 >= text_.size() || !IsIdentChar(text_[pos_ + 1]))) {
            switch (text_[pos_] | 0x20) {
            case 'l': token.StringType = TValueType::vaLString; break;
            case 'w': token.StringType = TValueType::vaWString; break;
            case 'u': token.StringType = TValueType::vaUTF8String; break;
            default: return;
            }
            ++pos_;
        }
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
        for (size_t pos = pos_ + 1; pos < end; ++pos) {
            // Pairs of digits, the bulk of a value, a byte at a time.
            for (; high < 0 && pos + 1 < end; pos += 2) {
                const int pair = HexValue(text_[pos]) << 4 | HexValue(text_[pos + 1]);
                if (pair < 0) break;
                bytes[count++] = uint8_t(pair);
            }
            if (pos >= end) break;
            const char c = text_[pos];
            if (IsBlank(c)) {
                if (c == '\n') ++line_;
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
    [[noreturn]] void Fail(const Token& at, std::string_view what) const { TextError(fileName_, at.Line, what); }

    // Two tokens ahead (ahead 0 or 1), read as they are needed.
    const Token& Peek(size_t ahead = 0) const { return tokens_[(next_ + ahead) % kSlots]; }
    // The token taken stays as it is until the next Take.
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

    // Writer errors (a name too long, a value out of range) at the token they stem from.
    template <class Write>
    void Emit(const Token& at, Write&& write)
    {
        try {
            write();
        } catch (const EConvertError& e) {
            Fail(at, e.Message());
        }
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
        Emit(keyword, [&] { out_.WriteComponentHeader(header); });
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
        Emit(name, [&] { out_.WritePropName(name.Text); });
        Take();  // '='
        ParseValue(false);
    }

    void ParseValue(bool inList)
    {
        const Token& token = Take();
        switch (token.Kind) {
        case TokenKind::Integer: out_.WriteInteger(token.Integer); return;
        case TokenKind::Float: Emit(token, [&] { WriteFloat(token); }); return;
        case TokenKind::Binary: out_.WriteBinary(token.Bytes); return;
        case TokenKind::String: {
            std::string text = token.Text;
            const Token* last = &token;
            while (IsSymbol(Peek(), '+')) {
                if (last->StringType != TValueType::vaNull) Fail(*last, "String kind only after the last part");
                Take();
                if (Peek().Kind != TokenKind::String) Fail(Peek(), "String expected after '+'");
                last = &Take();
                text += last->Text;
            }
            Emit(*last, [&] {
                if (last->StringType == TValueType::vaNull) out_.WriteString(text);
                else out_.WriteString(text, last->StringType);
            });
            return;
        }
        case TokenKind::Identifier:
            // Null is stored as the byte that ends a list.
            if (inList && SameText(token.Text, "Null")) Fail(token, "Null cannot be a list element");
            Emit(token, [&] { out_.WriteIdent(token.Text); });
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

    void WriteFloat(const Token& token)
    {
        if (token.HexFloat) {
            out_.WriteExtended(ExactExtended(token.HexNegative, token.HexMantissa, token.HexExponent));
            return;
        }
        if (token.FloatType == TValueType::vaCurrency) {
            out_.WriteCurrency(ScaledDecimal(token.Text));
            return;
        }
        const char* first = token.Text.data();
        const char* last = first + token.Text.size();
        std::from_chars_result result;
        if (token.FloatType == TValueType::vaSingle) {
            float value;
            result = std::from_chars(first, last, value);
            if (result.ec == std::errc() && result.ptr == last) out_.WriteFloat(token.FloatType, value);
        } else {
            double value;
            result = std::from_chars(first, last, value);
            if (result.ec == std::errc() && result.ptr == last) out_.WriteFloat(token.FloatType, value);
        }
        if (result.ec != std::errc() || result.ptr != last) throw EConvertError("Number out of range");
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
        Emit(open, [&] { out_.WriteSet(elements); });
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
    TFormOutput out_;
};

// --- Binary to text ---------------------------------------------------------------

// Blanks that start a line, as many as the level says.
struct TIndent {
    int Level;
};
TIndent Indent(int level) { return {level}; }

// The text as it is written, at the end of a block whose room is reserved
// up front from the stream's size and doubled where the guess falls short.
class TTextOut {
public:
    TTextOut(TLargeBlock& block, size_t expected) : block_(block)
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

    // The block holds what was written.
    void Finish() { block_.Resize(Used()); }

private:
    char* Begin() { return reinterpret_cast<char*>(block_.Data()); }
    size_t Used() { return size_t(pos_ - Begin()); }

    void Grow(size_t count)
    {
        const size_t used = Used();
        block_.Resize(used);  // what the block keeps as it grows
        block_.Reserve(std::max(used + count, 2 * block_.Capacity()));
        pos_ = Begin() + used;
        end_ = Begin() + block_.Capacity();
    }

    TLargeBlock& block_;
    char* pos_;
    char* end_;
};

// Characters that stand in a quoted part as they are.
bool IsPlain(char c) { return c >= 0x20 && c < 0x7F && c != '\''; }

// Each byte's two hex digits.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> pairs{};
    for (size_t b = 0; b < 256; ++b) pairs[b] = {kDigits[b >> 4], kDigits[b & 15]};
    return pairs;
}();

// Printable ASCII between quotes, everything else as #code; long strings
// split into '+'-joined lines.
void QuoteString(TTextOut& out, std::string_view utf8, int indent)
{
    if (utf8.empty()) {
        out += "''";
        return;
    }
    size_t line = 0;  // characters on the current line
    bool quoted = false;
    for (size_t i = 0; i < utf8.size();) {
        if (IsPlain(utf8[i])) {
            if (!quoted) {
                out += '\'';
                ++line;
                quoted = true;
            }
            // The run up to the end of the line in one piece, at least one
            // character even on a full line.
            const size_t room = std::min(utf8.size() - i, line < kStringLineWidth ? kStringLineWidth - line : 1);
            const size_t run = 1 + PlainRun(utf8.data() + i + 1, room - 1);
            out += utf8.substr(i, run);
            line += run;
            i += run;
        } else {
            char32_t c;
            if (!DecodeUtf8(utf8, i, c)) {  // ReadString hands out valid UTF-8; never stall regardless
                c = 0xFFFD;
                ++i;
            }
            const bool printable = c >= 0x20 && c < 0x7F;  // here only the quote
            if (printable != quoted) {  // open or close the quotes
                out += '\'';
                ++line;
                quoted = printable;
            }
            if (printable) {
                out += "''";
                line += 2;
            } else {
                char* code = out.Room(8);
                *code = '#';
                const size_t length = size_t(std::to_chars(code + 1, code + 8, uint32_t(c)).ptr - code);
                out.Advance(length);
                line += length;
            }
        }
        if (line >= kStringLineWidth && i < utf8.size()) {
            if (quoted) out += '\'';
            quoted = false;
            out += " +\n";
            out += Indent(indent);
            line = 0;
        }
    }
    if (quoted) out += '\'';
}

// Shortest text that reads back as the same value, always with a '.' or an
// exponent so it does not read back as an integer.
template <class Float>
std::string ShortestText(Float value)
{
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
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

// A value a double holds is written as that double; any other as its 64-bit
// mantissa and binary exponent, which the compiler reads back exactly.
std::string ExtendedText(TExtended value)
{
    const double asDouble = value.ToDouble();
    if (TExtended::FromDouble(asDouble) == value) return ShortestText(asDouble);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = value.Negative() ? "-0x" : "0x";
    for (int shift = 60; shift >= 0; shift -= 4) text += kHex[(value.Mantissa >> shift) & 15];
    const int exponent = (value.Exponent() == 0 ? 1 : value.Exponent()) - 16383 - 63;
    return text + (exponent < 0 ? "p" : "p+") + std::to_string(exponent);
}

// Beyond this a stream's text is not guessed at but grown as it comes.
constexpr size_t kMaxReserve = size_t(256) << 20;

class TTextWriter {
public:
    // Forms come out a little over twice their stream's size as text; the
    // reserve is only address space until it is written.
    TTextWriter(const uint8_t* data, size_t size, TLargeBlock& text)
        : input_(data, size), text_(text, std::min(size, kMaxReserve) * 3)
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

    std::string ReadName()
    {
        const size_t offset = input_.Position();
        std::string name = input_.ReadPropName();
        if (!IsIdentifier(name)) input_.FailAt("Property name is not an identifier", offset);
        return name;
    }

    // An integer at the current position, which must be stored in the form
    // the compiler gives its value.
    int64_t ReadExactInteger()
    {
        const size_t offset = input_.Position();
        const TValueType stored = input_.PeekValue();
        const int64_t value = input_.ReadInteger();
        if (stored != IntegerTypeFor(value)) input_.FailAt("Integer stored in a wider form than it needs", offset);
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
        // A prefix without flags, or a child position wider than it needs.
        TFormOutput canonical;
        canonical.WriteComponentHeader(header);
        const std::string_view stored(reinterpret_cast<const char*>(input_.Data()) + offset, input_.Position() - offset);
        const std::span<const uint8_t> written = canonical.Bytes();
        if (stored != std::string_view(reinterpret_cast<const char*>(written.data()), written.size()))
            input_.FailAt("Component header stored in a form the text cannot spell", offset);
        text_ += Indent(indent);
        text_ += header.Flags & ffInherited ? "inherited " : header.Flags & ffInline ? "inline " : "object ";
        if (!header.Name.empty()) {
            text_ += header.Name;
            text_ += ": ";
        }
        text_ += header.ClassName;
        if (header.ChildPos) text_ += " [" + std::to_string(*header.ChildPos) + "]";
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
        case TValueType::vaInt64: text_ += std::to_string(ReadExactInteger()); break;
        case TValueType::vaString:
        case TValueType::vaLString:
        case TValueType::vaWString:
        case TValueType::vaUTF8String: {
            const TStoredString stored = input_.ReadStoredString();
            if (!stored.Exact)
                input_.FailAt(type == TValueType::vaWString ? "String is not valid UTF-16" : "String is not valid UTF-8",
                              offset);
            QuoteString(text_, stored.Text, indent + 2);
            // The kind, where the text alone would give another.
            if (stored.Type != StringTypeFor(stored.Text))
                text_ += type == TValueType::vaLString ? 'l' : type == TValueType::vaWString ? 'w' : 'u';
            break;
        }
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
            text_ += ExtendedText(value);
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
            text_ += type == TValueType::vaSingle ? ShortestText(float(value)) + "s"
                                                  : ShortestText(value) + (type == TValueType::vaDouble ? "d" : "t");
            break;
        }
        }
    }

    void WriteCollectionItem(int indent)
    {
        text_ += '\n';
        text_ += Indent(indent);
        text_ += "item";
        switch (input_.PeekValue()) {
        case TValueType::vaInt8:
        case TValueType::vaInt16:
        case TValueType::vaInt32: text_ += " [" + std::to_string(ReadExactInteger()) + "]"; break;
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

void FormBinaryToText(const uint8_t* data, size_t size, TLargeBlock& text)
{
    TLargeBlock written;
    TTextWriter(data, size, written).Write();
    text = std::move(written);
}

std::string FormBinaryToText(const uint8_t* data, size_t size)
{
    TLargeBlock text;
    FormBinaryToText(data, size, text);
    return std::string(text.Text());
}
