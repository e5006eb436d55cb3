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

// Corrupt streams, and the few stored values the text has no spelling for,
// raise EReadError with the offset.
std::string FormBinaryToText(const uint8_t* data, size_t size);
// The same into `text`, which a large form fills without a copy of the
// whole; `text` is unchanged when the stream is refused.
void FormBinaryToText(const uint8_t* data, size_t size, TLargeBlock& text);
