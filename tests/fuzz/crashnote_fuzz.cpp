// The note a failing program hands its helper: read from a program in
// trouble, it is outside input. A valid note is overlaid with the input at
// an offset the input's first two bytes choose, so that every field is
// reached; what the helper makes of a note that passes must hold.
#include <cstring>

#include "packs/crashreport/CrashNote.h"
#include "packs/crashreport/report/BugReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
        if (taken->ThrowDepth > kThrowStackDepth || (taken->CapturedRegisters & ~kAllRegisters) != 0) __builtin_trap();
        FailureSummary(*taken);
        TBugReport report;
        report.Note = *taken;
        report.HaveRegisters = taken->HaveRegisters();
        FormatBugReport(report);
    }
    return 0;
}
