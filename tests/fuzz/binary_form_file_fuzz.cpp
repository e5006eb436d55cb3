// Binary form files on any bytes: the resource header either is refused, or
// places the stream exactly at the end of the file, and a header bpres
// writes for the same name and stream is the same bytes. The stream after
// it is decompiled as bpres decompile does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/BinaryFormFile.h"
#include "base/FormStream.h"
#include "base/FormText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    TBinaryFormHeader header;
    try {
        header = ReadBinaryFormHeader(file);
    } catch (const EReadError& e) {
        if (e.Offset() > size) std::abort();
        return 0;
    }
    if (header.StreamOffset > size || header.StreamSize != size - header.StreamOffset) std::abort();
    if (header.Flags == kBinaryFormFlags && header.Name[0] != '#') {
        const std::vector<uint8_t> written = BinaryFormHeader(header.Name, header.StreamSize);
        const std::vector<uint8_t> read(data, data + header.StreamOffset);
        // Names are stored in capitals; one that is not reads back otherwise.
        if (UpperCase(header.Name) == header.Name && written != read) std::abort();
    }
    try {
        FormBinaryToText(data + header.StreamOffset, header.StreamSize);
    } catch (const EReadError&) {
    }
    return 0;
}
