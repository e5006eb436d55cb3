// libFuzzer harness for the language file reader: any bytes, in any
// encoding the reader recognises, parse without crashing, and lookups on
// what was read stay within it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/IniFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto ini = TMemIniFile::FromFileBytes(std::string(reinterpret_cast<const char*>(data), size));
    for (const char* section : {"Form1", "Global", ""})
        for (const char* key : {"Label2_Caption", "Button1_Hint", ""}) ini->ReadString(section, key, "-");
    return 0;
}
