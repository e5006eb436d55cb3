// bplng on any form stream: the language file template of a program
// whose one form resource is the input, with the classes benchpad33
// registers. Refusal is EReadError.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/FormStream.h"
#include "framework/FormClasses.h"
#include "framework/LanguageTemplate.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterFormClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        LanguageFileTemplate({{"RCDATA", "TFUZZFORM", data, size}});
    } catch (const EReadError&) {
    }
    return 0;
}
