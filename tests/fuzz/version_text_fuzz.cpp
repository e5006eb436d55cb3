// The version information's text source on any text: what compiles, and the
// text `bpres show` prints of it, give the same version information.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/ResourceText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TVersionInfo info;
    try {
        info = VersionInfoFromText(text, "fuzz.txt");
    } catch (const EResourceTextError&) {
        return 0;
    } catch (const EResourceFormatError&) {
        return 0;
    }
    const std::string shown = VersionInfoToText(info);
    try {
        if (VersionInfoFromText(shown, "shown.txt") == info) return 0;
        std::fprintf(stderr, "shown text reads as other version information:\n%s", shown.c_str());
    } catch (const Exception& e) {
        std::fprintf(stderr, "shown text does not compile: %s\n%s", e.what(), shown.c_str());
    }
    std::abort();
}
