// Text helpers of the bug report. Everything that comes from outside the
// report's own wording (messages, names, paths) goes through Printable, so a
// report is lines of printable text and no line of it can pass for the start
// of another report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Control characters and bytes that are not valid UTF-8 as \n, \t, \xHH;
// backslashes doubled.
std::string Printable(std::string_view text);
// "0x" and 16 hex digits.
std::string Hex64(uint64_t value);
// "0x" and as few hex digits as the value needs.
std::string Hex(uint64_t value);
// The text padded with blanks to `width` characters (bytes).
std::string PadRight(std::string_view text, size_t width);
