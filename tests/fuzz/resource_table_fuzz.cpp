// The resource table of a program's "bpres" section on any bytes: every
// resource it yields must lie within the section.
#include <cstddef>
#include <cstdint>

#include "base/ResourceTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const std::vector<TResource> resources = ParseResourceSection(data, size);
        uint8_t sum = 0;
        for (const TResource& r : resources) {
            for (size_t i = 0; i < r.Size; ++i) sum ^= r.Data[i];
            for (char c : r.Type) sum ^= uint8_t(c);
            for (char c : r.Name) sum ^= uint8_t(c);
        }
        volatile uint8_t keep = sum;
        (void)keep;
        (void)FindResourceIn(resources, "TFORM1", "RCDATA");
    } catch (const EResourceTableError&) {
    }
    return 0;
}
