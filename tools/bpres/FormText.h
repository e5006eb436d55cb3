// The text form of a form resource and its conversion to and from the
// binary stream. A description reads
//
//   object Form1: TForm1            (or inherited / inline; `[N]` after the
//     Left = 208                     class gives a child position)
//     Caption = 'It''s'#13#10'ok'
//     Anchors = [akLeft, akTop]
//     Items.Strings = ('a' 'b')
//     Columns = <item Width = 20 end>
//     Data = {0A0B0C}
//     Ratio = 1.5                   (suffix s, d, c, t: single, double,
//     object Child: TChild           currency, date; none: extended)
//     end
//   end
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FormStream.h"

// A description that does not compile; the message is "FILE:LINE: what".
BP_EXCEPTION_CLASS(EFormTextError, Exception);

// fileName only appears in error messages.
std::vector<uint8_t> FormTextToBinary(std::string_view text, std::string_view fileName);

// Corrupt streams, and the few stored values the text has no spelling for,
// raise EReadError with the offset.
std::string FormBinaryToText(const uint8_t* data, size_t size);
