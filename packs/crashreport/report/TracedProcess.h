// A process the helper holds: every thread stopped with ptrace, its
// registers read, its memory readable, until it is let go.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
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

class TTracedProcess {
public:
    explicit TTracedProcess(pid_t pid) : pid_(pid) {}
    ~TTracedProcess() { Detach(); }
    TTracedProcess(const TTracedProcess&) = delete;
    TTracedProcess& operator=(const TTracedProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Seizes and stops every thread, again until no new one appears, and
    // reads their registers. False, with the reason, when no thread could
    // be stopped. Every later call that stops or lets go must come from the
    // same thread of the caller.
    bool Attach(std::string& error);
    // Lets every thread run on. Safe to repeat.
    void Detach();
    bool Attached() const { return !threads_.empty(); }
    const std::vector<TThreadRecord>& Threads() const { return threads_; }
    // Copies the process's memory; the number of bytes read (short when the
    // range runs into unmapped memory). Safe from any thread.
    size_t ReadMemory(uint64_t address, void* buffer, size_t size) const;

private:
    bool Seize(pid_t tid, TThreadRecord& record);
    pid_t pid_;
    std::vector<TThreadRecord> threads_;
};

// The threads of a process, as listed in /proc.
std::vector<pid_t> ListThreads(pid_t pid);
// A process's or thread's name (comm), escaped for the report.
std::string ThreadName(pid_t pid, pid_t tid);
// The pid of the process's tracer, 0 when none, -1 when the process is gone.
pid_t TracerOf(pid_t pid);
