#include "packs/crashreport/CrashReport.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "packs/cpu/CpuFeatures.h"
#include "packs/crashreport/CrashNote.h"
#include "packs/crashreport/ProgramSeal.h"
#include "packs/crashreport/StandAside.h"
#include "packs/crashreport/ThreadHooks.h"
#include "platform/rtl/SysUtils.h"

extern char** environ;

namespace {

// --- State prepared at installation ------------------------------------------------

bool installed = false;
TCrashNote crashNote;  // the failure being handled
TCrashNote traceNote;  // madTraceProcess

char helperPath[4096];
char pidText[24];
char crashNoteText[24];
char traceNoteText[24];

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The thread handling a failure, 0 when none is.
std::atomic<int> failureOwner{0};
std::terminate_handler previousTerminate = nullptr;

// Made on first use: the reporter may be installed before the program's
// static objects are.
TCrashSettings& Settings()
{
    static TCrashSettings settings;
    return settings;
}
std::vector<uint64_t>& ReportedExceptions()
{
    static std::vector<uint64_t> keys;
    return keys;
}
std::vector<pid_t>& TraceHelpers()
{
    static std::vector<pid_t> helpers;
    return helpers;
}

// --- Async-signal-safe helpers ------------------------------------------------------

int CurrentThreadId() { return int(syscall(SYS_gettid)); }

void FormatNumber(char* out, size_t size, uint64_t value, unsigned base)
{
    char digits[24];
    size_t count = 0;
    do {
        const unsigned digit = unsigned(value % base);
        digits[count++] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value && count < sizeof digits);
    size_t at = 0;
    if (base == 16 && size > 2) {
        out[at++] = '0';
        out[at++] = 'x';
    }
    while (count && at + 1 < size) out[at++] = digits[--count];
    out[at] = '\0';
}

void WriteError(const char* text) { [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, text, strlen(text)); }

// Takes the note for the calling thread. A second thread failing meanwhile
// waits here while the first one's failure is handled; a failure inside the
// handling itself gets false.
bool TakeNote(int thread)
{
    for (;;) {
        int expected = 0;
        if (failureOwner.compare_exchange_strong(expected, thread)) return true;
        if (expected == thread) return false;
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void ReleaseNote() { failureOwner = 0; }

// Clears what an earlier failure left in the note.
void ClearFailure(TCrashNote& note)
{
    const size_t start = offsetof(TCrashNote, Kind);
    memset(reinterpret_cast<char*>(&note) + start, 0, sizeof(TCrashNote) - start);
}

void NoteRegisters(TCrashNote& note, const ucontext_t& context)
{
#if defined(__x86_64__)
    static_assert(NGREG == kRegisterCount);
    for (size_t i = 0; i < kRegisterCount; ++i) note.Registers[i] = uint64_t(context.uc_mcontext.gregs[i]);
    note.HaveRegisters = 1;
#endif
}

// Starts the helper for a note and lets it attach; the process's end of the
// socket to it, or -1 when it could not be started. Not inlined: nothing of
// its callers' may live in registers across the vfork.
__attribute__((noinline)) int StartHelper(const char* noteText, pid_t& helper)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return -1;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    char socketText[24];
    FormatNumber(socketText, sizeof socketText, uint64_t(ends[1]), 10);
    const char* argv[] = {helperPath, "--pid", pidText, "--note", noteText, "--socket", socketText, nullptr};
    helper = vfork();
    if (helper == 0) {
        execve(helperPath, const_cast<char* const*>(argv), environ);
        _exit(127);
    }
    close(ends[1]);
    if (helper < 0) {
        close(ends[0]);
        return -1;
    }
    // Where the kernel restricts ptrace to ancestors, the helper, a child,
    // needs the process's leave. Without such a restriction this fails
    // harmlessly.
    prctl(PR_SET_PTRACER, helper, 0, 0, 0);
    const char go = 'g';
    if (send(ends[0], &go, 1, MSG_NOSIGNAL) != 1) {
        close(ends[0]);
        return -1;
    }
    return ends[0];
}

// What the user chose in the helper's box: 'c' go on, 'x' end. 0 when the
// helper ended without an answer.
char AwaitDecision(int socket)
{
    char decision = 0;
    for (;;) {
        const ssize_t n = read(socket, &decision, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        decision = 0;
        break;
    }
    close(socket);
    return decision;
}

char RunHelper(const char* noteText, bool reap)
{
    pid_t helper = -1;
    const int socket = StartHelper(noteText, helper);
    if (socket < 0) return 0;
    const char decision = AwaitDecision(socket);
    if (reap || decision == 0)
        while (waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {}
    return decision;
}

// No report could be made: the signal's default action ends the process.
void StandDown(int signal)
{
    WriteError("No bug report could be made.\n");
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);  // blocked while this handler runs: delivered on return
}

thread_local bool handlingSignal = false;

void OnFatalSignal(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const int thread = CurrentThreadId();
    if (handlingSignal || !TakeNote(thread)) {
        StandDown(signal);
        errno = savedErrno;
        return;
    }
    handlingSignal = true;
    ClearFailure(crashNote);
    crashNote.Kind = TFailureKind::Signal;
    crashNote.ThreadId = thread;
    crashNote.Signal = signal;
    crashNote.SignalCode = info ? info->si_code : 0;
    crashNote.FaultAddress = info ? uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)) : 0;
    if (info && info->si_code <= 0) crashNote.SenderPid = info->si_pid;
    if (context) NoteRegisters(crashNote, *static_cast<const ucontext_t*>(context));
    // After a fatal signal the process cannot go on, whatever was chosen.
    if (RunHelper(crashNoteText, false) != 0) _exit(1);
    handlingSignal = false;
    ReleaseNote();
    StandDown(signal);
    errno = savedErrno;
}

// --- Exceptions ----------------------------------------------------------------------

std::string Demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                         &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

struct TExceptionFacts {
    std::string ClassName;
    std::string Message;
    const void* Object = nullptr;
    const std::type_info* Type = nullptr;
};

// The exception being handled; called inside a catch block or a terminate
// handler.
TExceptionFacts DescribeCurrentException()
{
    TExceptionFacts facts;
    const std::exception_ptr current = std::current_exception();
    if (!current) return facts;
    facts.Type = abi::__cxa_current_exception_type();
    try {
        std::rethrow_exception(current);
    } catch (const Exception& e) {
        facts.ClassName = e.ClassName();
        facts.Message = e.Message();
        facts.Object = dynamic_cast<const void*>(&e);
    } catch (const std::exception& e) {
        facts.ClassName = Demangle(typeid(e).name());
        facts.Message = e.what();
        facts.Object = dynamic_cast<const void*>(&e);
    } catch (...) {
        facts.ClassName = facts.Type ? Demangle(facts.Type->name()) : "unknown exception";
    }
    return facts;
}

__attribute__((noinline)) uint64_t RepeatKey(const TCrashNote& note)
{
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    };
    mix(note.ExceptionClass, strnlen(note.ExceptionClass, sizeof note.ExceptionClass));
    if (note.ThrowDepth) mix(note.ThrowStack, note.ThrowDepth * sizeof(uint64_t));
    else mix(note.ExceptionMessage, strnlen(note.ExceptionMessage, sizeof note.ExceptionMessage));
    return hash;
}

// Hands the exception to the helper. True when the program goes on; the
// process ends here when the user chose to end it.
bool ReportException(TFailureKind kind, TFailureSite site, const TExceptionFacts& facts)
{
    const int thread = CurrentThreadId();
    if (!TakeNote(thread)) return false;
    ClearFailure(crashNote);
    crashNote.Kind = kind;
    crashNote.Site = site;
    crashNote.ThreadId = thread;
    crashNote.CanContinue = kind == TFailureKind::Exception &&
                            (site == TFailureSite::MessageLoop || site == TFailureSite::Finalization);
    CopyNoteText(crashNote.ExceptionClass, facts.ClassName);
    CopyNoteText(crashNote.ExceptionMessage, facts.Message);
    if (const TThrowRecord* thrown = FindThrow(facts.Object, facts.Type)) {
        crashNote.ThrowDepth = thrown->Depth;
        memcpy(crashNote.ThrowStack, thrown->Frames, thrown->Depth * sizeof(uint64_t));
    }
    const uint64_t key = RepeatKey(crashNote);
    const std::vector<uint64_t>& reported = ReportedExceptions();
    const bool repeat = std::find(reported.begin(), reported.end(), key) != reported.end();
    crashNote.Duplicate = Settings().NoDupExcepts && Settings().DupExceptDef > 0 && repeat;
    ucontext_t context;
    if (getcontext(&context) == 0) NoteRegisters(crashNote, context);

    const char decision = RunHelper(crashNoteText, true);
    const bool canContinue = crashNote.CanContinue;
    ReleaseNote();
    if (decision == 0) return false;
    if (!repeat) ReportedExceptions().push_back(key);
    if (decision == 'c' && canContinue) return true;
    _exit(1);
}

TFailureSite SiteOf(TExceptionSite site)
{
    switch (site) {
    case TExceptionSite::MessageLoop: return TFailureSite::MessageLoop;
    case TExceptionSite::Initialization: return TFailureSite::Initialization;
    case TExceptionSite::Body: return TFailureSite::Body;
    case TExceptionSite::Finalization: return TFailureSite::Finalization;
    }
    return TFailureSite::None;
}

bool OnUnhandledException(TExceptionSite site)
{
    const TExceptionFacts facts = DescribeCurrentException();
    // These classes keep the class library's plain box, and nothing else
    // happens for them.
    if (IsPlainBoxClass(Settings(), facts.ClassName)) return false;
    return ReportException(TFailureKind::Exception, SiteOf(site), facts);
}

[[noreturn]] void OnTerminate()
{
    TExceptionFacts facts = DescribeCurrentException();
    if (facts.ClassName.empty()) facts.Message = "std::terminate was called without an exception";
    ReportException(TFailureKind::Terminate, TFailureSite::None, facts);
    // No report could be made: the C++ library's own handler tells what
    // happened and aborts, and that abort is not reported again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGABRT, &fallback, nullptr);
    if (previousTerminate) previousTerminate();
    std::abort();
}

// --- Installation ------------------------------------------------------------------------

void PrepareNote(TCrashNote& note, const std::string& program, const std::string& features,
                 const std::string& encodedSettings)
{
    memset(&note, 0, sizeof note);
    memcpy(note.Magic, kNoteMagic, sizeof kNoteMagic);
    note.Version = kNoteVersion;
    note.Size = sizeof(TCrashNote);
    note.ProcessId = getpid();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    note.InstalledAtMs = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    CopyNoteText(note.ProgramPath, program);
    CopyNoteText(note.CpuFeatures, features);
    CopyNoteText(note.Settings, encodedSettings);
}

void ReportDamagedProgram()
{
    ClearFailure(crashNote);
    crashNote.Kind = TFailureKind::Damaged;
    crashNote.ThreadId = CurrentThreadId();
    if (RunHelper(crashNoteText, true) == 0) WriteError("The program file is damaged: it does not match its checksum.\n");
    _exit(1);
}

}  // namespace

bool InstallCrashReporter(const TCrashSettings& chosen)
{
#if BP_CRASHREPORT_STANDS_ASIDE
    (void)chosen;
    return false;
#else
    if (installed || !chosen.Enabled) return false;
    installed = true;
    Settings() = chosen;

    const std::string program = ProgramPath();
    const std::string helper = program.substr(0, program.find_last_of('/') + 1) + kCrashHelperName;
    CopyNoteText(helperPath, sizeof helperPath, helper.data(), helper.size());
    FormatNumber(pidText, sizeof pidText, uint64_t(getpid()), 10);
    FormatNumber(crashNoteText, sizeof crashNoteText, uint64_t(reinterpret_cast<uintptr_t>(&crashNote)), 16);
    FormatNumber(traceNoteText, sizeof traceNoteText, uint64_t(reinterpret_cast<uintptr_t>(&traceNote)), 16);

    const std::string features = CpuSummary();
    const std::string encoded = EncodeCrashSettings(chosen);
    PrepareNote(crashNote, program, features, encoded);
    PrepareNote(traceNote, program, features, encoded);

    StartThreadHooks();
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
    SetExceptionHandler(OnUnhandledException);
    previousTerminate = std::set_terminate(OnTerminate);

    if (CheckProgramSeal() == TSealCheck::Damaged) ReportDamagedProgram();
    return true;
#endif
}

bool CrashReporterInstalled() { return installed; }

void CrashReportInitialization()
{
    TCrashSettings settings;
    // The file and product version of the program's version block.
    settings.Version = "1.0.0.0";
    InstallCrashReporter(settings);
}

extern "C" void madTraceProcess()
{
    if (!installed) return;
    static std::atomic<bool> busy{false};
    if (busy.exchange(true)) return;
    // Helpers of earlier traces that have ended.
    std::erase_if(TraceHelpers(), [](pid_t helper) { return waitpid(helper, nullptr, WNOHANG) != 0; });
    ClearFailure(traceNote);
    traceNote.Kind = TFailureKind::Trace;
    traceNote.ThreadId = CurrentThreadId();
    pid_t helper = -1;
    const int socket = StartHelper(traceNoteText, helper);
    if (socket >= 0) {
        // No answer is awaited: the program goes on.
        close(socket);
        TraceHelpers().push_back(helper);
    }
    busy = false;
}
