// A process the helper holds: every thread stopped with ptrace, its
// registers read, its memory readable, until it is let go.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// x86-64 general registers in the order of the kernel's signal context
// (REG_R8 ... REG_CR2), whatever they were read from.
struct TCpuRegisters {
    uint64_t Values[23] = {};
    uint64_t Pc() const;
    uint64_t Sp() const;
    uint64_t Fp() const;
};

// The register names in that order, for the report.
const char* RegisterName(size_t index);

struct TThreadRecord {
    pid_t Tid = 0;
    std::string Name;
    TCpuRegisters Registers;
    bool HaveRegisters = false;
    int PendingSignal = 0;  // delivered again when the thread is let go
};

// One mapping of a process's address space, [Start, End).
struct TMapping {
    uint64_t Start = 0, End = 0;
    bool Readable = false, Writable = false;
    std::string Path;  // as /proc shows it; empty for anonymous memory
};

// The mappings in /proc/PID/maps text, in its order; lines that do not
// read as a mapping are left out.
std::vector<TMapping> ParseMemoryMap(std::string_view text);

// A range of addresses, [Start, End); empty when End <= Start.
struct TAddressWindow {
    uint64_t Start = 0, End = 0;
    bool Empty() const { return End <= Start; }
    uint64_t Size() const { return Empty() ? 0 : End - Start; }
};

// Up to `before` bytes before `address` and `after` bytes from it, within
// the readable mapping that holds the address; empty when none holds it.
// Nothing wraps, whatever the numbers.
TAddressWindow WindowAround(const std::vector<TMapping>& mappings, uint64_t address, uint64_t before, uint64_t after);
// The stack dump's range: `size` bytes from the stack pointer, within its
// mapping; after a stack overflow the pointer lies in the guard below the
// stack, and the dump starts where the stack's mapping does, when that is
// within `reach` above it.
TAddressWindow StackWindow(const std::vector<TMapping>& mappings, uint64_t sp, uint64_t size, uint64_t reach);

class TTracedProcess {
public:
    explicit TTracedProcess(pid_t pid) : pid_(pid) {}
    ~TTracedProcess() { Detach(); }
    TTracedProcess(const TTracedProcess&) = delete;
    TTracedProcess& operator=(const TTracedProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Seizes and stops every thread, again until no new one appears, reads
    // their registers and the address space's mappings. Without /proc's
    // list of threads, the process's main thread and `knownThread` (when it
    // is one of the process's) are seized. False, with the reason, when no
    // thread could be stopped. Every later call that stops or lets go must
    // come from the same thread of the caller.
    bool Attach(std::string& error, pid_t knownThread = 0);
    // Lets every thread run on. Safe to repeat; the records of the threads
    // stay, for a reader on another thread.
    void Detach();
    bool Attached() const { return attached_; }
    const std::vector<TThreadRecord>& Threads() const { return threads_; }
    // Reads /proc's map of the process; Attach does it too.
    void ReadMappings();
    const std::vector<TMapping>& Mappings() const { return mappings_; }
    // Copies the process's memory; the number of bytes read (short when the
    // range runs into unmapped memory). Safe from any thread.
    size_t ReadMemory(uint64_t address, void* buffer, size_t size) const;

private:
    bool Seize(pid_t tid, TThreadRecord& record);
    pid_t pid_;
    bool attached_ = false;
    std::vector<TThreadRecord> threads_;
    std::vector<TMapping> mappings_;
};

// The threads of a process, as listed in /proc.
std::vector<pid_t> ListThreads(pid_t pid);
// A process's or thread's name (comm), escaped for the report.
std::string ThreadName(pid_t pid, pid_t tid);
// The pid of the process's tracer, 0 when none, -1 when the process is gone.
pid_t TracerOf(pid_t pid);
// Why this process may not trace `pid`, in one sentence naming what is
// missing: the kernel's Yama restriction, the capability, the owner, a
// tracer already there.
std::string WhyNoTrace(pid_t pid, int attachError);
