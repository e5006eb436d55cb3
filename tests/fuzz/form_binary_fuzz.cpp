// The decompiler on any bytes, with its promises: a stream it writes as
// standard text compiles back to the same values, and one it writes in the
// exact spelling to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/FormText.h"
#include "tests/support/FormValues.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> stream(data, data + size);
    std::string text;
    try {
        text = FormBinaryToText(data, size);
    } catch (const EReadError&) {
        return 0;
    }
    try {
        const std::string difference = CompareFormValues(stream, FormTextToBinary(text, "decompiled.txt")).Difference;
        if (!difference.empty()) {
            std::fprintf(stderr, "standard text compiles to other values: %s\n%s", difference.c_str(), text.c_str());
            std::abort();
        }
        try {
            text = FormBinaryToText(data, size, TFormSpelling::Exact);
        } catch (const EReadError&) {
            return 0;  // a component header or item order only the stream spells
        }
        if (FormTextToBinary(text, "exact.txt") == stream) return 0;
        std::fprintf(stderr, "exact text compiles to other bytes:\n%s", text.c_str());
    } catch (const EFormTextError& e) {
        std::fprintf(stderr, "decompiled text does not compile: %s\n%s", e.what(), text.c_str());
    }
    std::abort();
}
