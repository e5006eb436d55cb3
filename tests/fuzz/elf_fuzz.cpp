// bpres reading a program: the "bpres" section of any bytes taken as an ELF
// file, and the resource table in it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ElfSection.h"
#include "ResourceTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    try {
        if (const auto section = ReadElfSection(file, "bpres")) ParseResourceSection(section->data(), section->size());
    } catch (const EElfError&) {
    } catch (const EResourceTableError&) {
    }
    return 0;
}
