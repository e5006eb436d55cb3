// The note and the settings a failing program hands its helper: read from a
// program in trouble, they are outside input. A valid note is overlaid with
// the input at an offset the input's first two bytes choose, so that every
// field is reached; the input as a whole is also read as settings text.
#include <cstring>

#include "packs/crashreport/CrashNote.h"
#include "packs/crashreport/CrashSettings.h"
#include "packs/crashreport/report/BugReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TCrashSettings settings = DecodeCrashSettings(std::string_view(reinterpret_cast<const char*>(data), size));
    if (settings.LimitDisAsm < 0 || settings.LimitDisAsm > 1000 || settings.BugRepFileSize < 0) __builtin_trap();

    TCrashNote note{};
    std::memcpy(note.Magic, kNoteMagic, sizeof kNoteMagic);
    note.Version = kNoteVersion;
    note.Size = sizeof(TCrashNote);
    if (size >= 2) {
        const size_t offset = ((size_t(data[0]) << 8) | data[1]) % sizeof(TCrashNote);
        const size_t length = std::min(size - 2, sizeof(TCrashNote) - offset);
        std::memcpy(reinterpret_cast<uint8_t*>(&note) + offset, data + 2, length);
    }
    if (const auto taken = ValidateNote(&note, sizeof note)) {
        FailureSummary(*taken);
        ProgramName(*taken);
        DecodeCrashSettings(taken->Settings);
    }
    return 0;
}
