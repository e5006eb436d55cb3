#include "tests/support/FormValues.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/FormStream.h"

namespace {

// Where the walk is and what differs, thrown to end it.
struct TDifference {
    std::string What;
};

bool IsInteger(TValueType t)
{
    return t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 || t == TValueType::vaInt64;
}
bool IsString(TValueType t)
{
    return t == TValueType::vaString || t == TValueType::vaLString || t == TValueType::vaWString ||
           t == TValueType::vaUTF8String;
}
// Value sends a pair to ReadFloat only when both kinds pass here. A kind added here but not to
// ReadFloat's switch would be read by its default branch, as a double.
bool IsFloat(TValueType t)
{
    return t == TValueType::vaExtended || t == TValueType::vaSingle || t == TValueType::vaDouble ||
           t == TValueType::vaCurrency || t == TValueType::vaDate;
}

// Puts the mantissa at the start of the long double and the sign and exponent right behind it, so
// it relies on long double being the x87 extended format.
long double ToLongDouble(TExtended x)
{
    long double value = 0;
    std::memcpy(&value, &x.Mantissa, sizeof x.Mantissa);
    std::memcpy(reinterpret_cast<char*>(&value) + sizeof x.Mantissa, &x.SignExponent, sizeof x.SignExponent);
    return value;
}

// A float as stored: its kind and its bits, with the value for messages.
struct TFloat {
    TValueType Type;
    TExtended Extended;  // vaExtended
    // A single fills the low 32 bits and leaves the rest zero. A currency count is a signed number
    // kept here as unsigned and cast back before it is compared.
    uint64_t Bits = 0;   // the others: single, double and date bits, or the currency count
    long double Value = 0;
};

// Takes the kind off the stream first, then the payload that belongs to it. Bits or Extended
// decides equality; Value serves the messages and the conversions between kinds.
TFloat ReadFloat(TFormInput& in)
{
    TFloat f;
    f.Type = in.ReadValue();
    switch (f.Type) {
    case TValueType::vaExtended:
        f.Extended = in.ReadExtended();
        f.Value = ToLongDouble(f.Extended);
        break;
    case TValueType::vaCurrency: {
        const int64_t count = in.ReadCurrency();
        f.Bits = uint64_t(count);
        // The count is in ten-thousandths: 125000 stands for 12.5.
        f.Value = static_cast<long double>(count) / 10000;
        break;
    }
    case TValueType::vaSingle: {
        // Brought back to a float so that Bits gets the 32-bit pattern that SameBits compares a
        // rounded single with.
        const float value = float(in.ReadFloat(f.Type));
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        f.Bits = bits;
        f.Value = value;
        break;
    }
    default: {
        const double value = in.ReadFloat(f.Type);
        std::memcpy(&f.Bits, &value, sizeof f.Bits);
        f.Value = value;
        break;
    }
    }
    return f;
}

// Bits are compared instead of values because 0.0f == -0.0f holds, while their patterns 0x00000000
// and 0x80000000 differ.
bool SameBits(float a, uint64_t bits)
{
    uint32_t b;
    std::memcpy(&b, &a, sizeof b);
    return b == bits;
}
bool SameBits(double a, uint64_t bits)
{
    uint64_t b;
    std::memcpy(&b, &a, sizeof b);
    return b == bits;
}

// `theirs`, an extended, taken as the kind of `ours`.
bool ExtendedStandsFor(const TFloat& ours, long double theirs)
{
    // From the largest value and half its unit on, rounding gives no value
    // of the kind.
    switch (ours.Type) {
    // The largest single is 0x1.fffffep127 and half its last unit is 0x0.000001p127, which add up
    // to this limit. The test has to come before the cast, which is undefined for a value out of
    // range; it also turns away infinities and NaN. An extended 0.1 passes and rounds to the bits
    // 0x3DCCCCCD, the single 0.1.
    case TValueType::vaSingle:
        return std::fabs(theirs) < 0x1.ffffffp127L && SameBits(static_cast<float>(theirs), ours.Bits);
    case TValueType::vaDate:
    case TValueType::vaDouble:
        return std::fabs(theirs) < 0x1.fffffffffffff8p1023L && SameBits(static_cast<double>(theirs), ours.Bits);
    // Rounding absorbs what the extended cannot hold exactly: 1.1 times 10000 gives the count
    // 11000.
    case TValueType::vaCurrency: return std::llrint(theirs * 10000) == int64_t(ours.Bits);
    default: return false;
    }
}

// The table is indexed by the numeric value of the kind, so its positions must follow TValueType.
// With 21 significant digits two different extended values print differently.
std::string Describe(const TFloat& f)
{
    static const char* const kNames[] = {"", "", "", "", "", "extended", "", "", "", "", "", "", "", "", "",
                                         "single", "currency", "date", "", "", "", "double"};
    char text[64];
    std::snprintf(text, sizeof text, "%s %.21Lg", kNames[size_t(f.Type)], f.Value);
    return text;
}

// 8-bit text the reference wrote: UTF-8 where it is valid UTF-8.
std::string AsReferenceText(const TStoredString& stored)
{
    // Only the two 8-bit kinds can hold UTF-8 bytes read as single characters; text of the other
    // kinds is already right.
    if (stored.Type != TValueType::vaString && stored.Type != TValueType::vaLString) return stored.Text;
    std::string bytes;
    for (size_t i = 0; i < stored.Text.size();) {
        char32_t c;
        DecodeUtf8(stored.Text, i, c);  // Latin-1 characters, one a stored byte
        // Undoes the reading of each byte as a character: an é stored as C3 A9 arrives as U+00C3
        // U+00A9 and becomes the two bytes C3 A9 again.
        bytes += char(c);
    }
    for (size_t i = 0; i < bytes.size();) {
        char32_t c;
        // One invalid sequence means the bytes were not UTF-8, and the text stands as first read.
        // A lone E9 byte ends here and stays é.
        if (!DecodeUtf8(bytes, i, c)) return stored.Text;
    }
    return bytes;
}

// The readers only move forward and are not reset, so one comparer serves for one call of Compare.
class TComparer {
public:
    TComparer(std::span<const uint8_t> ours, std::span<const uint8_t> theirs, TValueReading reading)
        : ours_(ours.data(), ours.size()), theirs_(theirs.data(), theirs.size()), reading_(reading)
    {
    }

    // The root has no parent, hence the empty path. Bytes left over in either stream count as a
    // difference even when the forms agree.
    void Compare()
    {
        Read("signature", [](TFormInput& in) { in.ReadSignature(); });
        Component("");
        if (!ours_.AtEnd() || !theirs_.AtEnd()) Differ("", "data after the form");
    }

    // Also valid after Compare has thrown; the value at which the walk stopped is then included.
    size_t Values() const { return values_; }

private:
    [[noreturn]] void Differ(const std::string& path, const std::string& what) { throw TDifference{path + ": " + what}; }

    // Runs `read` on both streams; a stream that cannot be read ends the walk.
    template <class Reading>
    void Read(const std::string& path, Reading&& read)
    {
        // The first stream is read before the second, so where both are unreadable at the same
        // item the message names the first.
        for (TFormInput* in : {&ours_, &theirs_}) {
            try {
                read(*in);
            } catch (const EReadError& e) {
                Differ(path, std::string(in == &ours_ ? "first" : "second") + " stream: " + e.MessageAtOffset());
            }
        }
    }

    // Reads one item from each stream and returns the pair, the first stream's on the left. The
    // address of the reader tells which side is being filled. Both optionals hold a value once
    // Read returns, because a failed read leaves through Differ.
    template <class T, class Reading>
    std::pair<T, T> Both(const std::string& path, Reading&& read)
    {
        std::optional<T> a, b;
        Read(path, [&](TFormInput& in) { (&in == &ours_ ? a : b) = read(in); });
        return {std::move(*a), std::move(*b)};
    }

    // Only asks whether the end has come; the end marker stays in the stream, so each loop on this
    // must be followed by ListEnd.
    bool EndOfList(const std::string& path)
    {
        const auto [a, b] = Both<bool>(path, [](TFormInput& in) { return in.EndOfList(); });
        if (a != b) Differ(path, a ? "the first ends where the second goes on" : "the second ends where the first goes on");
        return a;
    }

    void ListEnd(const std::string& path)
    {
        Read(path, [](TFormInput& in) { in.ReadListEnd(); });
    }

    // A component is its header, a property list and a list of children, each list with its own
    // end marker. Paths grow from the root's name: "Form1", then "Form1.Label1".
    void Component(const std::string& parent)
    {
        const auto [a, b] = Both<TComponentHeader>(parent, [](TFormInput& in) { return in.ReadComponentHeader(); });
        const std::string path = parent.empty() ? a.Name : parent + "." + a.Name;
        // Other flag bits are ignored. The position is compared through ChildPos, where having
        // none differs from having any number.
        const auto flags = [](const TComponentHeader& h) { return h.Flags & (ffInherited | ffInline); };
        if (a.ClassName != b.ClassName || a.Name != b.Name || flags(a) != flags(b) || a.ChildPos != b.ChildPos)
            Differ(path, "component " + b.Name + ": " + b.ClassName + " flags " + std::to_string(flags(b)) +
                             " position " + (b.ChildPos ? std::to_string(*b.ChildPos) : "none") + " against " + a.Name +
                             ": " + a.ClassName + " flags " + std::to_string(flags(a)) + " position " +
                             (a.ChildPos ? std::to_string(*a.ChildPos) : "none"));
        Properties(path);
        while (!EndOfList(path)) Component(path);
        ListEnd(path);
    }

    // Serves components and collection items alike. Names are compared pair by pair, so the same
    // properties in another order are a difference.
    void Properties(const std::string& owner)
    {
        while (!EndOfList(owner)) {
            const auto [a, b] = Both<std::string>(owner, [](TFormInput& in) { return in.ReadPropName(); });
            const std::string path = owner + "." + a;
            if (a != b) Differ(path, "property " + a + " against " + b);
            Value(path);
        }
        ListEnd(owner);
    }

    // Peeks at both kinds and picks the comparison, leaving the kind in the stream for the branch
    // to consume. A 5 stored as vaInt8 therefore matches a 5 stored as vaInt32. A list counts once
    // for itself and once for each element: [1, 2, 3] adds 4.
    void Value(const std::string& path)
    {
        ++values_;
        const auto [ta, tb] = Both<TValueType>(path, [](TFormInput& in) { return in.PeekValue(); });
        if (IsInteger(ta) && IsInteger(tb)) {
            const auto [a, b] = Both<int64_t>(path, [](TFormInput& in) { return in.ReadInteger(); });
            if (a != b) Differ(path, std::to_string(a) + " against " + std::to_string(b));
        } else if (IsString(ta) && IsString(tb)) {
            const auto [a, b] = Both<TStoredString>(path, [](TFormInput& in) { return in.ReadStoredString(); });
            const std::string theirs = reading_ == TValueReading::Reference ? AsReferenceText(b) : b.Text;
            // A string whose Exact is false is a difference even when the texts match.
            if (a.Text != theirs || !a.Exact || !b.Exact) Differ(path, "'" + a.Text + "' against '" + theirs + "'");
        } else if (IsFloat(ta) && IsFloat(tb)) {
            const auto [a, b] = Both<TFloat>(path, ReadFloat);
            if (!SameFloat(a, b)) Differ(path, Describe(a) + " against " + Describe(b));
        } else if (ta != tb) {
            Differ(path, "value of kind " + std::to_string(int(ta)) + " against kind " + std::to_string(int(tb)));
        } else {
            Same(path, ta);
        }
    }

    bool SameFloat(const TFloat& a, const TFloat& b)
    {
        // Equal kinds need equal bits, with no tolerance.
        if (a.Type == b.Type)
            return a.Type == TValueType::vaExtended ? a.Extended == b.Extended : a.Bits == b.Bits;
        // A double and an extended of the same value.
        if (a.Type == TValueType::vaDouble && b.Type == TValueType::vaExtended)
            return TExtended::FromDouble(double(a.Value)) == b.Extended;
        if (a.Type == TValueType::vaExtended && b.Type == TValueType::vaDouble)
            return TExtended::FromDouble(double(b.Value)) == a.Extended;
        // What is left are mixed pairs with a single, currency or date. They match in one
        // direction only: the extended must be in the second stream, and the reading must be
        // Reference.
        return reading_ == TValueReading::Reference && b.Type == TValueType::vaExtended && ExtendedStandsFor(a, b.Value);
    }

    // Values of one kind other than numbers and strings.
    void Same(const std::string& path, TValueType type)
    {
        switch (type) {
        case TValueType::vaIdent:
        case TValueType::vaFalse:
        case TValueType::vaTrue:
        case TValueType::vaNil:
        case TValueType::vaNull: {
            const auto [a, b] = Both<std::string>(path, [](TFormInput& in) { return in.ReadIdent(); });
            if (a != b) Differ(path, a + " against " + b);
            break;
        }
        case TValueType::vaSet: {
            const auto [a, b] = Both<std::vector<std::string>>(path, [](TFormInput& in) {
                // The kind was only peeked at, so it has to be taken off before the elements. They
                // are compared as a sequence, which makes their order count.
                in.ReadValue();
                return in.ReadSetElements();
            });
            if (a != b) Differ(path, "sets differ");
            break;
        }
        case TValueType::vaBinary: {
            const auto [a, b] = Both<std::vector<uint8_t>>(path, [](TFormInput& in) {
                in.ReadValue();
                return in.ReadBinary();
            });
            if (a != b) Differ(path, "binary data of " + std::to_string(a.size()) + " against " + std::to_string(b.size()) + " bytes");
            break;
        }
        case TValueType::vaList:
            Read(path, [](TFormInput& in) { in.ReadValue(); });
            // Each element goes through Value again, so elements may differ in kind under the same
            // rules as properties.
            for (int i = 0; !EndOfList(path); ++i) Value(path + "[" + std::to_string(i) + "]");
            ListEnd(path);
            break;
        case TValueType::vaCollection:
            Read(path, [](TFormInput& in) { in.ReadValue(); });
            for (int i = 0; !EndOfList(path); ++i) {
                const std::string item = path + "<" + std::to_string(i) + ">";
                // An item without an order number differs from an item with one.
                const auto [a, b] = Both<std::optional<int64_t>>(item, [](TFormInput& in) { return in.ReadItemStart(); });
                if (a != b) Differ(item, "item orders differ");
                Properties(item);
            }
            ListEnd(path);
            break;
        default: Differ(path, "unexpected value kind " + std::to_string(int(type)));
        }
    }

    TFormInput ours_;
    TFormInput theirs_;
    TValueReading reading_;
    size_t values_ = 0;
};

}  // namespace

// A difference is returned, not thrown. The comparer is declared outside the try block so that its
// count can be read either way. Differ always puts ": " into the text, so a difference cannot come
// out as the empty string that means agreement.
TValueComparison CompareFormValues(std::span<const uint8_t> ours, std::span<const uint8_t> theirs, TValueReading reading)
{
    TValueComparison result;
    TComparer comparer(ours, theirs, reading);
    try {
        comparer.Compare();
    } catch (const TDifference& difference) {
        result.Difference = difference.What;
    }
    result.Values = comparer.Values();
    return result;
}
