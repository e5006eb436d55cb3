// The text compiler on any bytes. What compiles decompiles: the standard
// text to the same values, and written again to the same text; the exact
// spelling to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/FormText.h"
#include "tests/support/FormValues.h"

// Returns 0 on two paths only: the input does not compile, or its exact text compiles back to the
// same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> binary;
    try {
        binary = FormTextToBinary(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.txt");
    } catch (const EFormTextError&) {
        return 0;
    }
    // Declared outside the try block so that the handler for EFormTextError can print it.
    std::string text;
    try {
        text = FormBinaryToText(binary.data(), binary.size());
        const std::vector<uint8_t> standard = FormTextToBinary(text, "decompiled.txt");
        const std::string difference = CompareFormValues(binary, standard).Difference;
        if (!difference.empty()) {
            std::fprintf(stderr, "standard text compiles to other values: %s\n%s", difference.c_str(), text.c_str());
            std::abort();
        }
        // Starts from the recompiled stream, not the first one, so the standard text must
        // reproduce itself.
        if (FormBinaryToText(standard.data(), standard.size()) != text) {
            std::fprintf(stderr, "standard text decompiles to other text:\n%s", text.c_str());
            std::abort();
        }
        // Overwrites the standard text, so a failure from here on prints the exact spelling.
        text = FormBinaryToText(binary.data(), binary.size(), TFormSpelling::Exact);
        if (FormTextToBinary(text, "exact.txt") == binary) return 0;
        std::fprintf(stderr, "exact text compiles to other bytes:\n%s", text.c_str());
    } catch (const EReadError& e) {
        std::fprintf(stderr, "compiled stream does not decompile: %s\n", e.what());
    } catch (const EFormTextError& e) {
        std::fprintf(stderr, "decompiled text does not compile: %s\n%s", e.what(), text.c_str());
    }
    // Reached by an exact mismatch and by both handlers.
    std::abort();
}
