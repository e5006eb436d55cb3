/*
 * Checks a note copied from raw bytes, and writes text into fixed fields without overrunning them.
 */
#include "packs/crashreport/CrashNote.h"

#include <cstring>

namespace {
template <size_t N>
void Terminate(char (&field)[N])
{
    field[N - 1] = '\0';
}
}  // namespace

std::optional<TCrashNote> ValidateNote(const void* bytes, size_t size)
{
    if (!bytes || size != sizeof(TCrashNote)) return std::nullopt;
    TCrashNote note;
    // Copying first means the values checked are the values returned, and the source needs no
    // alignment.
    std::memcpy(&note, bytes, sizeof note);
    if (std::memcmp(note.Magic, kNoteMagic, sizeof kNoteMagic) != 0 || note.Version != kNoteVersion ||
        note.Size != sizeof(TCrashNote))
        return std::nullopt;
    // The limits are the last enumerators, so adding one after them means changing this test.
    if (uint32_t(note.Kind) > uint32_t(TFailureKind::Damaged) || uint32_t(note.Site) > uint32_t(TFailureSite::Finalization))
        return std::nullopt;
    // A depth of 64 fills the stack array exactly and passes; 65 is refused.
    if (note.ThrowDepth > kThrowStackDepth || (note.CapturedRegisters & ~kAllRegisters) != 0 || note.CanContinue > 1 ||
        note.Duplicate > 1)
        return std::nullopt;
    Terminate(note.ProgramVersion);
    Terminate(note.CpuFeatures);
    Terminate(note.ExceptionClass);
    Terminate(note.ExceptionMessage);
    return note;
}

void CopyNoteText(char* field, size_t fieldSize, const char* text, size_t length)
{
    if (fieldSize == 0) return;
    // Keeps one byte for the NUL: an 8-byte field takes 7 characters.
    const size_t n = length < fieldSize - 1 ? length : fieldSize - 1;
    for (size_t i = 0; i < n; ++i) field[i] = text[i];
    field[n] = '\0';
}
