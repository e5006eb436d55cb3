// Form files as the old IDE saved them in binary (.dfm): one 16-bit
// resource header and then the form stream ("TPF0").
//
//   FF 0A 00        the type, RCDATA, as a number
//   name 00         the resource name, the form's class in capitals
//                   ("TFORM1"), or FF and a 16-bit number
//   30 10           the memory flags (moveable, pure, discardable)
//   size            32 bits: the bytes of the stream, which end the file
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint16_t kBinaryFormFlags = 0x1030;

// What the header says, and where in the file the stream is.
struct TBinaryFormHeader {
    std::string Name;  // "TFORM1", or "#5" for a numbered resource
    uint16_t Flags = 0;
    size_t StreamOffset = 0;
    size_t StreamSize = 0;
};

// The file starts the way a binary form file does (FF 0A 00); judged by
// its first three bytes.
bool StartsAsBinaryFormFile(std::span<const uint8_t> head);

// Reads the header of a whole binary form file. A header cut short, a name
// without its end, or a size other than that of the rest of the file raise
// EReadError with the offset.
TBinaryFormHeader ReadBinaryFormHeader(std::span<const uint8_t> file);

// The header of a binary form file whose stream has `streamSize` bytes,
// named `name` (stored in capitals). EConvertError for a name that is
// empty or holds a NUL, or a stream past 32 bits.
std::vector<uint8_t> BinaryFormHeader(std::string_view name, size_t streamSize);
