// The readers of the resources every program carries besides its forms, on
// any bytes: the version information, an icon group, a PNG's header, a PNG
// decoded to pixels and UTF-16 text. What a reader accepts, its writer writes back to bytes that
// read as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/PngImage.h"
#include "base/ResourceFormats.h"

namespace {

[[noreturn]] void Mismatch(const char* what)
{
    std::fprintf(stderr, "%s does not read back as itself\n", what);
    std::abort();
}

void VersionInfoRoundTrip(const uint8_t* data, size_t size)
{
    TVersionInfo info;
    try {
        info = ParseVersionInfo(data, size);
    } catch (const EResourceFormatError&) {
        return;
    }
    std::vector<uint8_t> written;
    try {
        written = BuildVersionInfo(info);  // the blocks it always writes may not fit any more
    } catch (const EResourceFormatError&) {
        return;
    }
    if (!(ParseVersionInfo(written.data(), written.size()) == info)) Mismatch("version information");
}

void IconGroupRoundTrip(const uint8_t* data, size_t size)
{
    std::vector<TIconGroupEntry> entries;
    try {
        entries = ParseIconGroup(data, size);
    } catch (const EResourceFormatError&) {
        return;
    }
    const std::vector<uint8_t> written = BuildIconGroup(entries);
    if (ParseIconGroup(written.data(), written.size()) != entries) Mismatch("icon group");
}

void PngHeader(const uint8_t* data, size_t size)
{
    try {
        const TIconGroupEntry entry = PngIconEntry(data, size);
        if (entry.Width < 1 || entry.Width > 256 || entry.Height < 1 || entry.Height > 256) std::abort();
    } catch (const EResourceFormatError&) {
    }
}

void PngPixels(const uint8_t* data, size_t size)
{
    // What decodes has as many pixels as its sides say, none beyond the limit.
    constexpr uint32_t kLimit = 256;
    const std::optional<TPixels> pixels = DecodePng(data, size, kLimit);
    if (pixels && (pixels->Width < 1 || pixels->Width > kLimit || pixels->Height < 1 || pixels->Height > kLimit ||
                   pixels->Argb.size() != size_t(pixels->Width) * pixels->Height))
        std::abort();
}

void Utf16RoundTrip(const uint8_t* data, size_t size)
{
    // Whatever UTF-16 decodes to is valid UTF-8, and stays the same text.
    const std::string text = Utf16ToUtf8(data, size);
    const std::vector<uint8_t> units = Utf8ToUtf16(text);
    if (Utf16ToUtf8(units.data(), units.size()) != text) Mismatch("UTF-16 text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VersionInfoRoundTrip(data, size);
    IconGroupRoundTrip(data, size);
    PngHeader(data, size);
    PngPixels(data, size);
    Utf16RoundTrip(data, size);
    return 0;
}
