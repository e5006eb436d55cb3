// A program file read for its seal: any bytes. Every range the layout names
// lies inside the file.
#include "packs/crashreport/ProgramSeal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto layout = FindSealLayout(data, size);
    if (!layout) return 0;
    if (layout->SealOffset > size || size - layout->SealOffset < sizeof(TProgramSeal)) __builtin_trap();
    for (const TFileRange& range : layout->Loaded)
        if (range.Offset > size || range.Size > size - range.Offset) __builtin_trap();
    ComputeSealChecksum(data, size, *layout);
    return 0;
}
