// The text form of a form resource, and its conversion to and from the
// binary stream. Keywords are case-insensitive.
//
//   object Form1: TForm1           inherited or inline instead of object;
//     Left = 208                   `object B: TB [2]` gives a child position,
//     Color = $00FF00FF            `object TB` an unnamed component
//     Caption = 'It''s'#13#10 +
//       'ok'
//     Anchors = [akLeft, akTop]
//     Items.Strings = ('a' 'b')
//     Columns = <item [3] Width = 20 end>     [3]: the item's stored order
//     Data = {0A0B0C}
//     Ratio = 1.5                  extended; 1.5s single, 1.5d double,
//     object Child: TChild           1.5c currency, 1.5t date
//     end
//   end
//
// Every stored value has a spelling that compiles back to the same bytes:
// currency as the exact decimal of its 64-bit count of ten-thousandths
// (922337203685477.5807c); an extended that no double holds as its 64-bit
// mantissa and binary exponent (0x8000000000000001p-63, mantissa times 2 to
// the exponent); a string stored as another kind than its text calls for
// with a kind letter after it ('abc'l long 8-bit, 'abc'w wide, 'abc'u UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/FormStream.h"
#include "platform/rtl/LargeBlocks.h"

// A description that does not compile; the message is "FILE:LINE: what".
BP_EXCEPTION_CLASS(EFormTextError, Exception);

// fileName only appears in error messages.
std::vector<uint8_t> FormTextToBinary(std::string_view text, std::string_view fileName);
// The same into `stream`, which a large form fills without a copy of the
// whole; `stream` is unchanged when the text is refused.
void FormTextToBinary(std::string_view text, std::string_view fileName, TLargeBlock& stream);

// The text compiles back to the very same bytes. Corrupt streams, and the
// few stored forms the text has no spelling for (an integer wider than its
// value needs, an identifier spelled like False/True/nil/Null, a component
// prefix without flags, a string that is not valid UTF-8 or UTF-16, a float
// that is not finite, an extended not in its normal form), raise EReadError
// with the offset.
std::string FormBinaryToText(const uint8_t* data, size_t size);
// The same into `text`, which a large form fills without a copy of the
// whole; `text` is unchanged when the stream is refused.
void FormBinaryToText(const uint8_t* data, size_t size, TLargeBlock& text);
