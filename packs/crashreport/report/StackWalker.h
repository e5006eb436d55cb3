// Call stacks and symbols of a stopped process, from its modules' unwind
// tables and debugging information (elfutils' libdwfl).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "packs/crashreport/report/TracedProcess.h"

struct TFrame {
    uint64_t Address = 0;         // the program counter, or a return address
    bool ReturnAddress = false;   // looked up one byte back, in the call
    std::string Module;           // path of the module holding it
    uint64_t ModuleStart = 0;
    std::string Function;         // demangled; empty when unknown
    uint64_t FunctionStart = 0;
    uint64_t FunctionSize = 0;
    std::string File;             // empty when there is no line information
    int Line = 0;
    int FunctionLine = 0;         // the line the function begins on, 0 unknown

    uint64_t LookupAddress() const { return ReturnAddress ? Address - 1 : Address; }
    uint64_t RelativeAddress() const { return Address - ModuleStart; }
};

struct TModuleInfo {
    std::string Path;
    uint64_t Start = 0, End = 0;
    std::string BuildId;  // hex; empty when the module has none
};

class TStackWalker {
public:
    // Learns the process's modules from /proc. The process must stay
    // stopped while frames are walked.
    explicit TStackWalker(const TTracedProcess& process);
    ~TStackWalker();
    TStackWalker(const TStackWalker&) = delete;
    TStackWalker& operator=(const TStackWalker&) = delete;

    bool Ready() const { return dwfl_ != nullptr; }
    // The thread's frames from the given registers, at most maxFrames;
    // `more` tells whether the stack went on.
    std::vector<TFrame> Walk(pid_t tid, const TCpuRegisters& registers, size_t maxFrames, bool& more);
    // What is known about one address.
    TFrame Describe(uint64_t address, bool returnAddress);
    std::vector<TModuleInfo> Modules();

private:
    struct TDwfl;
    friend struct TWalkCallbacks;
    const TTracedProcess& process_;
    TDwfl* dwfl_ = nullptr;
    std::map<pid_t, TCpuRegisters> pending_;  // registers of threads being walked
    std::map<uint64_t, std::vector<uint8_t>> pages_;  // memory read so far
    bool attached_ = false;
    bool ReadWord(uint64_t address, uint64_t& value);
};
