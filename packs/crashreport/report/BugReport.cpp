/*
 * Gathers what is known about a failed or traced process and turns it into the report's text.
 * TReportGatherer copies the note and settings when constructed; Run then collects stacks,
 * registers, code and lists from the process, adding each finished piece to the shared report
 * under a mutex. Another thread can therefore call WaitUntilDone with a deadline and take a
 * Snapshot, complete or not. FormatBugReport works on such a copy alone, and it shares the helpers
 * that word signals and addresses with FailureSummary, the one-line form of the same failure.
 */
#include "packs/crashreport/report/BugReport.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "packs/crashreport/report/ReportText.h"

namespace {

// The failing thread is walked deeper than the others. The 512 bytes of stack make 32 lines of 16
// in the report.
constexpr size_t kFailingThreadFrames = 100;
constexpr size_t kOtherThreadFrames = 40;
constexpr size_t kStackDumpBytes = 512;
// Beyond this distance from the stack pointer a fault is no stack overflow.
constexpr uint64_t kStackOverflowReach = 64 * 1024;

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

const char* SignalMeaning(int signal)
{
    switch (signal) {
    case SIGSEGV: return "segmentation fault";
    case SIGBUS: return "bus error";
    case SIGFPE: return "arithmetic error";
    case SIGILL: return "illegal instruction";
    case SIGABRT: return "aborted";
    default: return "fatal signal";
    }
}

std::string SenderOf(const TCrashNote& note)
{
    return note.SenderPid == note.ProcessId ? std::string("the process itself")
                                            : "process " + std::to_string(note.SenderPid);
}

// Codes of zero or below come from a sender and are handled before the signal is looked at.
// Positive ones mean something only together with the signal: SEGV_MAPERR, BUS_ADRALN, FPE_INTDIV
// and ILL_ILLOPC are all 1. A code not listed is given as its number.
std::string CodeMeaning(const TCrashNote& note)
{
    const int signal = note.Signal, code = note.SignalCode;
    // kill and tgkill from another process, raise and abort from this one:
    // the kernel names the sender in each case.
    if (code == SI_USER || code == SI_TKILL) return "sent by " + SenderOf(note);
    if (code == SI_QUEUE) return "queued by " + SenderOf(note);
    if (code <= 0) return "sent (code " + std::to_string(code) + ")";
    switch (signal) {
    case SIGSEGV:
        if (code == SEGV_MAPERR) return "address not mapped";
        if (code == SEGV_ACCERR) return "access not permitted";
        break;
    case SIGBUS:
        if (code == BUS_ADRALN) return "misaligned address";
        if (code == BUS_ADRERR) return "address does not exist";
        if (code == BUS_OBJERR) return "hardware error";
        break;
    case SIGFPE:
        if (code == FPE_INTDIV) return "integer divided by zero";
        if (code == FPE_INTOVF) return "integer overflow";
        if (code == FPE_FLTDIV) return "floating-point division by zero";
        if (code == FPE_FLTOVF) return "floating-point overflow";
        if (code == FPE_FLTUND) return "floating-point underflow";
        if (code == FPE_FLTRES) return "inexact floating-point result";
        if (code == FPE_FLTINV) return "invalid floating-point operation";
        break;
    case SIGILL:
        if (code == ILL_ILLOPC) return "illegal opcode";
        if (code == ILL_ILLOPN) return "illegal operand";
        if (code == ILL_PRVOPC) return "privileged opcode";
        break;
    }
    return "code " + std::to_string(code);
}

// True when the signal was sent by a process instead of raised by a fault. The note's fault
// address then says nothing about the failure, so callers leave it out.
bool SentSignal(const TCrashNote& note) { return note.SignalCode <= 0; }

// The failing thread's registers, in signal-context order; those not
// captured are 0.
TCpuRegisters RegistersOf(const TCrashNote& note)
{
    TCpuRegisters registers;
    std::copy(std::begin(note.Registers), std::end(note.Registers), registers.Values);
    return registers;
}

// Takes a fault close to the stack pointer as an overflow: less than 64 KiB below it or less than
// 4096 bytes above. With the pointer at 0x7ffe0000 that is 0x7ffd0001 to 0x7ffe0fff. Index 15 is
// REG_RSP. The reach is added to the fault address because subtracting it from a small stack
// pointer would wrap around.
bool LooksLikeStackOverflow(const TCrashNote& note)
{
    if (note.Signal != SIGSEGV || !note.Captured(REG_RSP) || SentSignal(note)) return false;
    const uint64_t sp = note.Registers[15];
    return note.FaultAddress < sp + 4096 && note.FaultAddress + kStackOverflowReach > sp;
}

// Page-fault error code bit 1: the access was a write.
const char* AccessOf(const TCrashNote& note)
{
    // Without the error code the direction is unknown and the wording stays neutral. Error code 6
    // has the bit of value 2 set and reads "writing"; 4 does not and reads "reading".
    if (!note.Captured(REG_ERR)) return "accessing";
    return (note.Registers[REG_ERR] & 2) ? "writing" : "reading";
}

std::string SiteMeaning(TFailureSite site)
{
    switch (site) {
    case TFailureSite::MessageLoop: return "an exception reached the message loop";
    case TFailureSite::Initialization: return "an exception escaped a unit's initialisation";
    case TFailureSite::Body: return "an exception escaped the program body";
    case TFailureSite::Finalization: return "an exception escaped the program's shutdown";
    case TFailureSite::None: break;
    }
    return "an exception";
}

std::string FailureMeaning(const TCrashNote& note)
{
    switch (note.Kind) {
    case TFailureKind::Signal: return "fatal signal";
    case TFailureKind::Exception: return SiteMeaning(note.Site);
    case TFailureKind::Terminate: return "std::terminate";
    case TFailureKind::Trace: return "report of all threads, asked for while the program runs";
    case TFailureKind::Damaged: return "the program file is damaged";
    case TFailureKind::None: break;
    }
    return "unknown";
}

// Seconds since the process started, or -1 when unknown, in which case FormatBugReport leaves the
// line out. A start at 12,000 ticks with 100 ticks a second is 120 s after boot; at 150 s since
// boot the result is 30.
double UptimeOf(pid_t pid)
{
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(statFile, stat);
    // The name stands in parentheses and may itself contain spaces or ')', so the last ')' ends
    // it. Two characters further on begins field 3, the state.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Field 22, the start time, is the 20th after the name.
    for (int i = 0; i < 20 && fields >> field; ++i) {}
    const double startTicks = std::strtod(field.c_str(), nullptr);
    std::ifstream uptimeFile("/proc/uptime");
    double sinceBoot = -1;
    if (!(uptimeFile >> sinceBoot)) return -1;
    const long ticks = sysconf(_SC_CLK_TCK);
    return ticks > 0 ? std::max(0.0, sinceBoot - startTicks / double(ticks)) : -1;
}

// Leading frames of the reporter's own code: not part of the failure.
bool InReporter(const TFrame& frame)
{
    // Goes by the source file, so a frame without one is kept. Run applies this to the leading
    // frames only.
    const std::string_view file = frame.File;
    return file.ends_with("/packs/crashreport/CrashReport.cpp");
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FrameLine(size_t index, const TFrame& frame, const TCrashSettings& settings)
{
    std::string line = "  #" + PadRight(std::to_string(index), 3) + Hex64(frame.Address);
    if (!frame.Module.empty()) {
        if (settings.ShowModuleRelativeAddresses) line += " " + PadRight("+" + Hex(frame.RelativeAddress()), 10);
        line += "  " + BaseName(frame.Module);
    }
    line += "  " + (frame.Function.empty() ? std::string("?") : frame.Function);
    if (!frame.Function.empty()) line += " +" + Hex(frame.Address - frame.FunctionStart);
    if (!frame.File.empty()) {
        line += "  " + frame.File + ":" + std::to_string(frame.Line);
        if (settings.ShowFunctionRelativeLines && frame.FunctionLine > 0 && frame.Line >= frame.FunctionLine)
            line += " (+" + std::to_string(frame.Line - frame.FunctionLine) + ")";
    }
    return line + "\n";
}

void AppendFrames(std::string& out, const std::vector<TFrame>& frames, bool more, const TCrashSettings& settings)
{
    for (size_t i = 0; i < frames.size(); ++i) out += FrameLine(i, frames[i], settings);
    if (more) out += "  ... the stack goes on\n";
}

std::string Field(const char* label, const std::string& value) { return PadRight(label, 18) + ": " + value + "\n"; }

// 1,572,864 bytes give "1.5 MiB".
std::string FormatBytes(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

}  // namespace

std::string ProgramName(const std::string& programPath)
{
    return programPath.empty() ? std::string("program") : Printable(BaseName(programPath));
}

// One line for the failure, such as "SIGABRT (aborted), sent by the process itself" after an
// abort. A fault adds the address, with reading or writing for SIGSEGV and SIGBUS. An exception is
// "class: message", or whichever of the two there is.
std::string FailureSummary(const TCrashNote& note)
{
    const std::string className = Printable(note.ExceptionClass), message = Printable(note.ExceptionMessage);
    const std::string exception = message.empty() ? className : className.empty() ? message : className + ": " + message;
    switch (note.Kind) {
    case TFailureKind::Exception: return exception;
    case TFailureKind::Terminate: return "std::terminate: " + exception;
    case TFailureKind::Signal: {
        std::string text = std::string(SignalName(note.Signal)) + " (" + SignalMeaning(note.Signal) + ")";
        if (SentSignal(note)) return text + ", " + CodeMeaning(note);
        if (note.Signal == SIGSEGV || note.Signal == SIGBUS)
            text += std::string(" ") + AccessOf(note) + " address " + Hex64(note.FaultAddress);
        else text += " at address " + Hex64(note.FaultAddress);
        if (LooksLikeStackOverflow(note)) text += ": stack overflow";
        return text;
    }
    case TFailureKind::Trace: return "report of all threads";
    case TFailureKind::Damaged: return "the program file is damaged";
    case TFailureKind::None: break;
    }
    return "unknown failure";
}

TReportGatherer::TReportGatherer(const TCrashNote& note, std::string programPath, const TCrashSettings& settings,
                                 const TTracedProcess& process, std::chrono::steady_clock::time_point deadline)
    : process_(process), deadline_(deadline)
{
    report_.Note = note;
    report_.ProgramPath = std::move(programPath);
    report_.Settings = settings;
    report_.When = time(nullptr);
    report_.TimeLimitSeconds = settings.ReportTimeLimit;
    // With a '|' at both ends a search finds whole names only, first and last included:
    // "modules|hardware" becomes "|modules|hardware|", which contains "|hardware|", while a longer
    // name such as "hardware2" does not match.
    const std::string plugins = "|" + settings.ReportLists + "|";
    report_.ListModules = plugins.find("|modules|") != std::string::npos;
    report_.ListProcesses = plugins.find("|processes|") != std::string::npos;
    report_.ListHardware = plugins.find("|hardware|") != std::string::npos;
}

// Asked before a step is begun. A yes is remembered in ranOut_, so that Snapshot marks the report
// incomplete even after Run has finished; a deadline passing after the last question leaves the
// report complete.
bool TReportGatherer::TimeIsUp()
{
    if (std::chrono::steady_clock::now() < deadline_) return false;
    ranOut_ = true;
    return true;
}

// The way Run changes report_ while other threads may copy it. The lock is held during change, so
// the slow work is done beforehand and only its result moved in. Calling Keep or Snapshot from
// inside change would lock the same mutex twice.
template <class F>
void TReportGatherer::Keep(F&& change)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    change(report_);
}

// True when Run finished by the deadline. The condition is checked under the lock before and after
// each wait, so a Run that ended earlier and a spurious wake-up are both handled.
bool TReportGatherer::WaitUntilDone(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> hold(mutex_);
    return finished_.wait_until(hold, deadline, [this] { return done_; });
}

// Can be called while Run is still working: the copy then holds the pieces kept so far and is
// marked incomplete.
TBugReport TReportGatherer::Snapshot() const
{
    const std::lock_guard<std::mutex> hold(mutex_);
    TBugReport snapshot = report_;
    snapshot.Incomplete = !done_ || ranOut_;
    return snapshot;
}

void TReportGatherer::Run()
{
    // What Run reads of the report was set before it started and does not
    // change: no lock is needed for it.
    const TCrashNote& note = report_.Note;
    const TCrashSettings& settings = report_.Settings;
    const bool failure = note.Kind != TFailureKind::Trace;
    const double uptime = UptimeOf(process_.Pid());
    Keep([&](TBugReport& r) { r.UptimeSeconds = uptime; });

    // Each step, unless the time is up.
    auto steps = [&] {
        // The steps sit in a lambda so that an early return still reaches the code below that sets
        // done_ and wakes the waiters.
        TStackWalker walker(process_);
        if (TimeIsUp()) return;
        std::vector<TFrame> thrownAt;
        for (uint32_t i = 0; i < note.ThrowDepth && !TimeIsUp(); ++i)
            thrownAt.push_back(walker.Describe(note.ThrowStack[i], true));
        Keep([&](TBugReport& r) { r.ThrownAt = std::move(thrownAt); });

        // Stays null when the note's thread is not among those recorded. Otherwise it points into
        // Threads(), and the loop over the other threads skips it by comparing addresses.
        const TThreadRecord* failing = nullptr;
        for (const TThreadRecord& thread : process_.Threads())
            if (thread.Tid == note.ThreadId) failing = &thread;
        // The failing thread first; its registers are those of the moment of
        // the failure, not of its wait for the helper.
        if (failing && failure && !TimeIsUp()) {
            TReportThread entry{failing->Tid, failing->Name, true, {}, false};
            if (note.HaveRegisters()) {
                // Trimming the reporter's own frames stops at one, so the stack is not emptied and
                // front() stays valid.
                entry.Frames = walker.Walk(failing->Tid, RegistersOf(note), kFailingThreadFrames, entry.More);
                while (entry.Frames.size() > 1 && InReporter(entry.Frames.front())) entry.Frames.erase(entry.Frames.begin());
            } else if (failing->HaveRegisters) {
                entry.Frames = walker.Walk(failing->Tid, failing->Registers, kFailingThreadFrames, entry.More);
            }
            Keep([&](TBugReport& r) { r.Threads.push_back(std::move(entry)); });
        }
        // Not subject to the time limit, so the registers and the piece of stack are kept even
        // when the walks above used up the time.
        if (failure && note.HaveRegisters()) {
            const TCpuRegisters registers = RegistersOf(note);
            // After a stack overflow the stack pointer lies below the stack:
            // the dump starts where the stack does.
            std::vector<uint8_t> stack;
            uint64_t stackAddress = 0;
            if (note.Captured(REG_RSP)) {
                const TAddressWindow window =
                    StackWindow(process_.Mappings(), registers.Sp(), kStackDumpBytes, kStackOverflowReach);
                stack.resize(size_t(window.Size()));
                // Shrinks the buffer to what could be read, so the dump shows no bytes that were
                // merely zeroed by the first resize.
                stack.resize(process_.ReadMemory(window.Start, stack.data(), stack.size()));
                stackAddress = window.Start;
            }
            Keep([&](TBugReport& r) {
                r.HaveRegisters = true;
                r.Registers = registers;
                r.StackAddress = stackAddress;
                r.Stack = std::move(stack);
            });
        }
        // The code around the fault, or around the throw.
        if (failure && settings.ShowDisassembly && !TimeIsUp()) {
            TFrame codeFrame;
            // The local list was moved into the report above, so it is read back through Snapshot.
            // The place of the throw is preferred; without one, only a signal with a captured
            // instruction pointer gives a code position.
            const std::vector<TFrame> thrown = Snapshot().ThrownAt;
            if (!thrown.empty()) codeFrame = thrown.front();
            else if (note.Kind == TFailureKind::Signal && note.Captured(REG_RIP))
                codeFrame = walker.Describe(RegistersOf(note).Pc(), false);
            std::vector<TInstruction> code;
            // An address of 0 means that no place was found; the code stays empty and the report
            // gets no disassembly section.
            if (codeFrame.Address)
                code = DisassembleAround(process_, codeFrame.FunctionStart, codeFrame.FunctionSize,
                                         codeFrame.LookupAddress(), settings.InstructionsEitherSide);
            Keep([&](TBugReport& r) {
                r.CodeFrame = std::move(codeFrame);
                r.Code = std::move(code);
            });
        }
        // A trace lists all threads whatever the setting says, as it has no failing thread to show
        // instead.
        if (settings.ListThreads || !failure)
            for (const TThreadRecord& thread : process_.Threads()) {
                // Once the time is up the remaining threads are passed over without being walked,
                // and those already kept stay in the report.
                if ((failure && &thread == failing) || TimeIsUp()) continue;
                TReportThread entry{thread.Tid, thread.Name, false, {}, false};
                if (thread.HaveRegisters)
                    entry.Frames = walker.Walk(thread.Tid, thread.Registers, kOtherThreadFrames, entry.More);
                Keep([&](TBugReport& r) { r.Threads.push_back(std::move(entry)); });
            }
        if (report_.ListModules && !TimeIsUp()) {
            std::vector<TModuleInfo> modules = walker.Modules();
            Keep([&](TBugReport& r) { r.Modules = std::move(modules); });
        }
        if (report_.ListHardware && !TimeIsUp()) {
            THardwareInfo hardware = DescribeHardware(note.CpuFeatures, {});
            Keep([&](TBugReport& r) { r.Hardware = std::move(hardware); });
        }
        if (report_.ListProcesses && !TimeIsUp()) {
            std::vector<TProcessInfo> processes = ListProcesses(getuid());
            Keep([&](TBugReport& r) { r.Processes = std::move(processes); });
        }
    };
    steps();
    {
        // done_ is set under the lock so that a waiter cannot miss the change between checking it
        // and going to sleep. The notification follows after unlocking, so the woken thread does
        // not run into a held mutex.
        const std::lock_guard<std::mutex> hold(mutex_);
        done_ = true;
    }
    finished_.notify_all();
}

// Builds the text from the report alone, without touching the process, so an incomplete snapshot
// can be formatted too. Fixed facts come first, then the stacks, then the sections the settings
// ask for; stacks, registers and code that were not gathered get a note or are left out.
std::string FormatBugReport(const TBugReport& report)
{
    const TCrashNote& note = report.Note;
    const TCrashSettings& settings = report.Settings;
    std::string out = std::string(kReportStartLine) + "\n";

    char when[64] = "?";
    tm local{};
    if (localtime_r(&report.When, &local)) strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &local);
    out += Field("date/time", when);
    out += Field("program", report.ProgramPath.empty() ? std::string("(not known)") : Printable(report.ProgramPath));
    if (note.ProgramVersion[0]) out += Field("version", Printable(note.ProgramVersion));
    out += Field("process id", std::to_string(note.ProcessId));
    if (report.UptimeSeconds >= 0) {
        char uptime[32];
        std::snprintf(uptime, sizeof uptime, "%.3f s", report.UptimeSeconds);
        out += Field("uptime", uptime);
    }
    out += Field("failure", FailureMeaning(note));
    if (note.Kind == TFailureKind::Exception || note.Kind == TFailureKind::Terminate) {
        out += Field("exception class", Printable(note.ExceptionClass));
        out += Field("exception message", Printable(note.ExceptionMessage));
    }
    if (note.Kind == TFailureKind::Signal) {
        out += Field("signal", std::string(SignalName(note.Signal)) + " (" + SignalMeaning(note.Signal) + "), " +
                                   CodeMeaning(note));
        // For a signal that was sent, the sender named in the line above takes the place of an
        // address.
        if (!SentSignal(note)) {
            std::string address = Hex64(note.FaultAddress);
            if (note.Signal == SIGSEGV || note.Signal == SIGBUS) address += std::string(" (") + AccessOf(note) + ")";
            if (LooksLikeStackOverflow(note)) address += ", stack overflow";
            out += Field("fault address", address);
        }
    }
    for (const TReportThread& thread : report.Threads)
        if (thread.Failing) out += Field("thread", std::to_string(thread.Tid) + " \"" + thread.Name + "\"");
    if (note.Kind != TFailureKind::Trace)
        out += Field("go on", note.CanContinue ? "possible" : "not possible");
    if (report.Incomplete)
        out += Field("incomplete", "the " + std::to_string(report.TimeLimitSeconds) +
                                       " seconds for the report ran out; it holds what was gathered by then");

    if (!report.ThrownAt.empty()) {
        out += "\nthrown at:\n";
        // A recorded throw stack that fills its array may have been cut off, so the list then ends
        // with the note that the stack goes on.
        AppendFrames(out, report.ThrownAt, note.ThrowDepth >= kThrowStackDepth, settings);
    }
    for (const TReportThread& thread : report.Threads) {
        out += "\n";
        if (thread.Failing)
            out += note.Kind == TFailureKind::Exception || note.Kind == TFailureKind::Terminate
                       ? "failing thread, where the exception was handled"
                       : "failing thread";
        else out += "thread";
        out += " " + std::to_string(thread.Tid) + " \"" + thread.Name + "\":\n";
        if (thread.Frames.empty()) out += "  (no call stack could be read)\n";
        AppendFrames(out, thread.Frames, thread.More, settings);
    }

    if (settings.ListCpuRegisters && report.HaveRegisters) {
        out += "\ncpu registers:\n";
        // The general registers that were captured, four a line; the rest
        // of the context is the kernel's bookkeeping.
        constexpr size_t kShown[] = {13, 11, 14, 12, 9, 8, 10, 15, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17};
        // The indices above follow the register order of ucontext.h: 13 is REG_RAX, 15 REG_RSP and
        // 16 REG_RIP. shown counts printed registers only, so the lines stay full when some were
        // not captured. All 18 make four lines of four and one of two, which the check after the
        // loop ends.
        size_t shown = 0;
        for (size_t index : kShown) {
            if (!note.Captured(index)) continue;
            out += "  " + PadRight(RegisterName(index), 4) +
                   Hex64(report.Registers.Values[index]);
            if (++shown % 4 == 0) out += "\n";
        }
        if (shown % 4) out += "\n";
    }
    if (settings.StackDump && !report.Stack.empty()) {
        // The dump starts at the stack pointer unless Run had to move its start to readable
        // memory; the heading tells which.
        out += report.StackAddress == report.Registers.Sp() ? "\nstack dump (from the stack pointer up):\n"
                                                            : "\nstack dump (from the first readable page above the "
                                                              "stack pointer):\n";
        // Sixteen bytes a line, as address, hex and text. Each byte takes three characters, so a
        // full line's hex is 48 wide and a shorter last line is padded to it. Bytes outside 0x20
        // to 0x7E show as a dot: 48 69 00 reads "Hi.".
        for (size_t at = 0; at < report.Stack.size(); at += 16) {
            std::string hex, text;
            for (size_t i = at; i < at + 16 && i < report.Stack.size(); ++i) {
                char byte[4];
                std::snprintf(byte, sizeof byte, "%02x ", report.Stack[i]);
                hex += byte;
                const uint8_t c = report.Stack[i];
                text += c >= 0x20 && c < 0x7F ? char(c) : '.';
            }
            out += "  " + Hex64(report.StackAddress + at) + "  " + PadRight(hex, 48) + " " + text + "\n";
        }
    }
    if (settings.ShowDisassembly && !report.Code.empty()) {
        const TFrame& frame = report.CodeFrame;
        out += "\ndisassembly";
        if (!frame.Function.empty()) out += ", " + frame.Function;
        if (!frame.File.empty()) out += ", " + frame.File + ":" + std::to_string(frame.Line);
        out += ":\n";
        for (const TInstruction& instruction : report.Code)
            out += std::string(instruction.Target ? "> " : "  ") + Hex64(instruction.Address) + "  " +
                   PadRight(instruction.Bytes, 30) + " " + instruction.Text + "\n";
    }

    // Whether this section appears depends on the request, not on the result: when the time ran
    // out before the modules were read, the heading stands with nothing below it. The processes
    // work the same way.
    if (report.ListModules) {
        out += "\nmodules:\n";
        for (const TModuleInfo& module : report.Modules)
            out += "  " + Hex64(module.Start) + "-" + Hex64(module.End) + "  " +
                   PadRight(module.BuildId.empty() ? "no build id" : module.BuildId, 40) + "  " + module.Path + "\n";
    }
    if (report.ListProcesses) {
        out += "\nprocesses:\n";
        for (const TProcessInfo& process : report.Processes)
            out += "  " + PadRight(std::to_string(process.Pid), 8) + PadRight(process.User, 12) + process.Name + "\n";
    }
    if (report.ListHardware) {
        const THardwareInfo& hardware = report.Hardware;
        out += "\nhardware:\n";
        out += "  " + Field("processor", hardware.Processor.empty() ? "unknown" : hardware.Processor);
        out += "  " + Field("logical cpus", std::to_string(hardware.LogicalProcessors));
        out += "  " + Field("cpu features", hardware.Features.empty() ? "none detected" : hardware.Features);
        // A total of 0 counts as not known, and the line is left out.
        if (hardware.MemoryTotal)
            out += "  " + Field("memory", FormatBytes(hardware.MemoryTotal) + " total, " +
                                              FormatBytes(hardware.MemoryAvailable) + " available");
        for (const TScreenInfo& screen : hardware.Screens)
            out += "  " + Field(("screen " + Printable(screen.Name)).c_str(),
                                std::to_string(screen.Width) + " x " + std::to_string(screen.Height) + " at " +
                                    std::to_string(screen.Left) + "," + std::to_string(screen.Top) + ", " +
                                    std::to_string(screen.BitsPerPixel) + " bits, " +
                                    std::to_string(screen.PixelsPerInch) + " dpi" +
                                    (screen.Primary ? ", primary" : ""));
        if (hardware.Screens.empty()) out += "  " + Field("screens", "not known");
    }
    out += "\n";
    return out;
}
