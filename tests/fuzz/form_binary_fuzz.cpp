// The decompiler on any bytes, with its promise: a stream it writes as text
// compiles back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/bpres/FormText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text;
    try {
        text = FormBinaryToText(data, size);
    } catch (const EReadError&) {
        return 0;
    }
    try {
        if (FormTextToBinary(text, "decompiled.txt") == std::vector<uint8_t>(data, data + size)) return 0;
        std::fprintf(stderr, "decompiled text compiles to other bytes:\n%s", text.c_str());
    } catch (const EFormTextError& e) {
        std::fprintf(stderr, "decompiled text does not compile: %s\n%s", e.what(), text.c_str());
    }
    std::abort();
}
