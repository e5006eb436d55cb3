// The note a crashing program leaves for its helper: laid out in memory in
// advance, filled in when the failure happens (inside a signal handler only
// with plain stores), and read by the helper out of the program's memory.
// The helper takes it as untrusted: the program that wrote it is in trouble.
// It holds the failure's facts only; where the report goes, the program's
// path and the box's settings the helper finds out for itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TFailureKind : uint32_t {
    None = 0,
    Signal = 1,      // a fatal signal
    Exception = 2,   // a C++ exception nobody handled (see TFailureSite)
    Terminate = 3,   // std::terminate
    Trace = 4,       // a report of all threads asked for while the program runs
    Damaged = 5,     // the integrity check found the program file changed
};

// Where an unhandled exception ended up.
enum class TFailureSite : uint32_t { None = 0, MessageLoop = 1, Initialization = 2, Body = 3, Finalization = 4 };

// x86-64 general registers, in the order the kernel's signal context keeps
// them (REG_R8 ... REG_CR2).
inline constexpr size_t kRegisterCount = 23;
inline constexpr uint32_t kAllRegisters = (1u << kRegisterCount) - 1;
inline constexpr size_t kThrowStackDepth = 64;

struct TCrashNote {
    char Magic[8];
    uint32_t Version;
    uint32_t Size;

    // Known from installation on.
    int32_t ProcessId;
    uint32_t Reserved;
    int64_t InstalledAtMs;  // wall clock
    char ProgramVersion[64];
    char CpuFeatures[1024];

    // The failure.
    TFailureKind Kind;
    TFailureSite Site;
    int32_t ThreadId;
    int32_t Signal;
    int32_t SignalCode;
    int32_t SenderPid;      // a signal sent by a process, this one included
    uint32_t CanContinue;
    uint32_t Duplicate;
    uint64_t FaultAddress;
    // Bit i set: Registers[i] holds what the register held; the others
    // were not captured.
    uint32_t CapturedRegisters;
    uint32_t ThrowDepth;
    uint64_t Registers[kRegisterCount];
    uint64_t ThrowStack[kThrowStackDepth];
    char ExceptionClass[256];
    char ExceptionMessage[2048];

    bool HaveRegisters() const { return CapturedRegisters != 0; }
    bool Captured(size_t index) const { return index < kRegisterCount && (CapturedRegisters >> index & 1) != 0; }
};

inline constexpr char kNoteMagic[8] = {'B', 'P', 'C', 'R', 'A', 'S', 'H', '1'};
inline constexpr uint32_t kNoteVersion = 2;

// Checks a note read from a program: magic, version, size, kinds in range,
// counts within their arrays; every text is cut at its first NUL and the
// last byte of each text field is forced to NUL. Nullopt when it is not a
// note of this version.
std::optional<TCrashNote> ValidateNote(const void* bytes, size_t size);

// Copies text into a fixed field, cut to fit with a NUL after it. Safe in
// a signal handler.
void CopyNoteText(char* field, size_t fieldSize, const char* text, size_t length);
template <size_t N>
void CopyNoteText(char (&field)[N], const std::string& text)
{
    CopyNoteText(field, N, text.data(), text.size());
}
