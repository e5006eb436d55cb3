// bpres and bplng reading a program: any bytes as the file they are given,
// judged by its head, its "bpres" section found through the ELF headers and
// the resource tables in it read. Refusal is EInputError.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/toolinput/InputFile.h"
#include "tools/toolinput/ProgramResources.h"

namespace {
std::string path;
void RemoveFile() { std::remove(path.c_str()); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/elf_fuzz." + std::to_string(getpid());
    std::atexit(RemoveFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) __builtin_trap();
    try {
        const TProgramResources program(path);
        uint8_t sum = 0;
        for (const TResource& r : program.Resources())
            for (size_t i = 0; i < r.Size; ++i) sum ^= r.Data[i];
        volatile uint8_t keep = sum;
        (void)keep;
    } catch (const EInputError&) {
    }
    return 0;
}
