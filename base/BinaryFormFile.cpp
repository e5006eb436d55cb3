#include "base/BinaryFormFile.h"

#include <algorithm>

#include "base/FormStream.h"

namespace {

constexpr uint8_t kTypeMark[3] = {0xFF, 0x0A, 0x00};  // a numbered type: RCDATA

uint32_t Little(std::span<const uint8_t> bytes, size_t offset, size_t size)
{
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint32_t(bytes[offset + i]) << (8 * i);
    return value;
}

}  // namespace

bool StartsAsBinaryFormFile(std::span<const uint8_t> head)
{
    return head.size() >= sizeof kTypeMark && std::equal(std::begin(kTypeMark), std::end(kTypeMark), head.begin());
}

TBinaryFormHeader ReadBinaryFormHeader(std::span<const uint8_t> file)
{
    const auto need = [&](size_t offset, size_t count) {
        if (count > file.size() || offset > file.size() - count)
            throw EReadError("Resource header cut short", std::min(offset, file.size()));
    };
    need(0, sizeof kTypeMark);
    if (!StartsAsBinaryFormFile(file)) throw EReadError("Not a binary form file", 0);
    TBinaryFormHeader header;
    size_t pos = sizeof kTypeMark;
    need(pos, 1);
    if (file[pos] == 0xFF) {
        need(pos, 3);
        header.Name = "#" + std::to_string(Little(file, pos + 1, 2));
        pos += 3;
    } else {
        const auto begin = file.begin() + ptrdiff_t(pos);
        const auto end = std::find(begin, file.end(), uint8_t(0));
        if (end == file.end()) throw EReadError("Resource name without its end", pos);
        if (end == begin) throw EReadError("Resource name empty", pos);
        header.Name.assign(begin, end);
        pos += header.Name.size() + 1;
    }
    need(pos, 6);
    header.Flags = uint16_t(Little(file, pos, 2));
    const size_t sizeOffset = pos + 2;
    header.StreamSize = Little(file, sizeOffset, 4);
    header.StreamOffset = pos + 6;
    const size_t rest = file.size() - header.StreamOffset;
    if (header.StreamSize != rest)
        throw EReadError("Resource header gives " + std::to_string(header.StreamSize) + " bytes, the file holds " +
                             std::to_string(rest) + " after it",
                         sizeOffset);
    return header;
}

std::vector<uint8_t> BinaryFormHeader(std::string_view name, size_t streamSize)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        throw EConvertError("A binary form file needs a resource name without NUL characters");
    if (streamSize > UINT32_MAX) throw EConvertError("Form stream too large for a binary form file");
    std::vector<uint8_t> header(std::begin(kTypeMark), std::end(kTypeMark));
    const std::string upper = UpperCase(name);
    header.insert(header.end(), upper.begin(), upper.end());
    header.push_back(0);
    for (size_t i = 0; i < 2; ++i) header.push_back(uint8_t(kBinaryFormFlags >> (8 * i)));
    for (size_t i = 0; i < 4; ++i) header.push_back(uint8_t(streamSize >> (8 * i)));
    return header;
}
