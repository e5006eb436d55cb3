// The text form of a form resource, and its conversion to and from the
// binary stream. Keywords are case-insensitive.
//
//   object Form1: TForm1           inherited or inline instead of object;
//     Left = 208                   `object B: TB [2]` gives a child position,
//     Color = $00FF00FF            `object TB` an unnamed component
//     Caption = 'It''s'#13#10 +
//       'ok'#233#8364
//     Anchors = [akLeft, akTop]
//     Items.Strings = ('a' 'b')
//     Columns = <item [3] Width = 20 end>     [3]: the item's stored order
//     Data = {0A0B0C}
//     Ratio = 0.1                  extended; 0.1s single, 12.3456c currency,
//     object Child: TChild           45000.25d date
//     end
//   end
//
// This is the text every converter of form text reads. Floats are read as
// the platform reads them: correctly rounded to an extended (the 80-bit
// format), which a single or a date then is rounded to. They are written as
// the shortest decimal that reads back to the same value, in whichever of
// the plain and the exponent spelling is shorter (0.925837488422985, 1E-4,
// 1E300; both are read), or with the few more digits other converters need
// to read it alike (a denormal, which they round twice; a single or a date
// whose shortest decimal reads through the extended as its neighbour, which
// gets its extended's digits); currency as the exact decimal
// of its count of ten-thousandths (922337203685477.5807c). Strings are
// written with printable ASCII between quotes and every other character as
// #code, those past U+FFFF as their two UTF-16 halves (#55357#56832), which
// is how other converters read them. A string compiles to the 8-bit kind
// when every character is Latin-1 (up to 255 characters a short string, a
// long one past that), to the wide kind otherwise; quoted raw UTF-8 is its
// characters.
//
// What the standard text cannot tell apart, the kind a value is stored in
// (a string as a wide string although Latin-1, an integer wider than it
// needs, a double rather than an extended), the exact spelling marks with
// the kind after the value: 'abc':WString, 5:Int32, 0.1:Double. Markers are
// bpres's own; other converters refuse text that carries them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/FormStream.h"
#include "base/LargeBlocks.h"

// A description that does not compile; the message is "FILE:LINE: what".
BP_EXCEPTION_CLASS(EFormTextError, Exception);

// fileName only appears in error messages. Kind markers are read wherever
// they appear.
std::vector<uint8_t> FormTextToBinary(std::string_view text, std::string_view fileName);
// The same into `stream`, which a large form fills without a copy of the
// whole; `stream` is unchanged when the text is refused.
void FormTextToBinary(std::string_view text, std::string_view fileName, TLargeBlock& stream);

enum class TFormSpelling {
    // Standard text: it compiles back to the same values, each in the kind
    // its text calls for.
    Standard,
    // Standard text with kind markers: it compiles back to the very same
    // bytes.
    Exact,
};

// Corrupt streams, and the few stored forms the text has no spelling for,
// raise EReadError with the offset: an identifier spelled like
// False/True/nil/Null, a string that is not valid UTF-8 or UTF-16, a float
// that is not finite, an extended not in its normal form (a
// pseudo-denormal); under the exact spelling also a component prefix
// without flags, and a child position or item order wider than it needs.
std::string FormBinaryToText(const uint8_t* data, size_t size, TFormSpelling spelling = TFormSpelling::Standard);
// The same into `text`, which a large form fills without a copy of the
// whole; `text` is unchanged when the stream is refused.
void FormBinaryToText(const uint8_t* data, size_t size, TLargeBlock& text,
                      TFormSpelling spelling = TFormSpelling::Standard);

// Where a text goes a piece at a time as it is written.
class TTextSink {
public:
    virtual void Write(std::string_view piece) = 0;

protected:
    ~TTextSink() = default;
};

// The same to `sink`, pieces of a few hundred kilobytes as they come: the
// text of a large form is never held whole. What went to the sink before
// the stream is refused stays there.
void FormBinaryToText(const uint8_t* data, size_t size, TTextSink& sink,
                      TFormSpelling spelling = TFormSpelling::Standard);
