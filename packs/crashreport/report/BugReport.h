// The bug report: what failed, every thread's call stack, the failing
// thread's registers, stack and code, and the lists of modules, processes
// and hardware, gathered from the stopped process and put into text.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "packs/crashreport/CrashNote.h"
#include "packs/crashreport/CrashSettings.h"
#include "packs/crashreport/report/Disassembler.h"
#include "packs/crashreport/report/StackWalker.h"
#include "packs/crashreport/report/SystemLists.h"
#include "packs/crashreport/report/TracedProcess.h"

// The line every report begins with; no other line of a report equals it.
inline constexpr const char* kReportStartLine = "=== bug report ===";

struct TReportThread {
    pid_t Tid = 0;
    std::string Name;
    bool Failing = false;
    std::vector<TFrame> Frames;
    bool More = false;  // the stack goes on beyond the frames listed
};

struct TBugReport {
    TCrashNote Note{};
    std::string ProgramPath;  // as the kernel names the process's file
    TCrashSettings Settings;
    time_t When = 0;
    double UptimeSeconds = -1;
    std::vector<TFrame> ThrownAt;  // exceptions: where it was thrown
    std::vector<TReportThread> Threads;
    bool HaveRegisters = false;
    TCpuRegisters Registers;
    uint64_t StackAddress = 0;
    std::vector<uint8_t> Stack;
    TFrame CodeFrame;  // the frame whose code is disassembled
    std::vector<TInstruction> Code;
    std::vector<TModuleInfo> Modules;
    std::vector<TProcessInfo> Processes;
    THardwareInfo Hardware;
    bool ListModules = false, ListProcesses = false, ListHardware = false;
    // The time for the report ran out before all of it was gathered.
    bool Incomplete = false;
    int TimeLimitSeconds = 0;
};

// Gathers the report from the process, stopped and attached; the note and
// the settings say what failed and what to gather. Run goes step by step,
// the failing thread first, and keeps each step's result as soon as it has
// it; it gives up at the deadline. Snapshot may be taken from another
// thread at any time: what was gathered by then. The hardware's screens
// are the caller's to add: they are known only to a program with a display.
class TReportGatherer {
public:
    TReportGatherer(const TCrashNote& note, std::string programPath, const TCrashSettings& settings,
                    const TTracedProcess& process, std::chrono::steady_clock::time_point deadline);
    void Run();
    // Waits until Run has finished or the deadline has passed; true when it
    // has finished.
    bool WaitUntilDone(std::chrono::steady_clock::time_point deadline);
    TBugReport Snapshot() const;

private:
    // True once the deadline has passed; the report is then incomplete.
    bool TimeIsUp();
    template <class F>
    void Keep(F&& change);

    const TTracedProcess& process_;
    const std::chrono::steady_clock::time_point deadline_;
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::atomic<bool> ranOut_{false};
    TBugReport report_;
};

std::string FormatBugReport(const TBugReport& report);

// What failed, in one line for the box: the exception's class and message,
// or the signal and the address it concerns.
std::string FailureSummary(const TCrashNote& note);
// The program's name, for "%appname%": the file name of its path.
std::string ProgramName(const std::string& programPath);
