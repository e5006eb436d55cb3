// The text compiler on any bytes. What compiles decompiles, and the text it
// decompiles to compiles to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bpres/FormText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> binary;
    try {
        binary = FormTextToBinary(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.txt");
    } catch (const EFormTextError&) {
        return 0;
    }
    std::string text;
    try {
        text = FormBinaryToText(binary.data(), binary.size());
        if (FormTextToBinary(text, "decompiled.txt") == binary) return 0;
        std::fprintf(stderr, "decompiled text compiles to other bytes:\n%s", text.c_str());
    } catch (const EReadError& e) {
        std::fprintf(stderr, "compiled stream does not decompile: %s\n", e.what());
    } catch (const EFormTextError& e) {
        std::fprintf(stderr, "decompiled text does not compile: %s\n%s", e.what(), text.c_str());
    }
    std::abort();
}
