#include "packs/crashreport/CrashReport.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/SysUtils.h"
#include "base/Windows.h"
#include "packs/cpu/CpuFeatures.h"
#include "packs/crashreport/CrashNote.h"
#include "packs/crashreport/ProgramFile.h"
#include "packs/crashreport/ProgramSeal.h"
#include "packs/crashreport/StandAside.h"
#include "packs/crashreport/ThreadHooks.h"

extern char** environ;

namespace {

// --- State prepared at installation ------------------------------------------------

bool installed = false;
TCrashNote crashNote;  // the failure being handled
TCrashNote traceNote;  // madTraceProcess

// The helper, opened when the reporter was installed and started from that
// descriptor: what runs is the file that was beside the program then,
// whatever the folder holds by the time of a failure. -1 when it was not
// found; helperPath then says where it was looked for.
int helperFd = -1;
char helperPath[4096];
char pidText[24];
char crashNoteText[24];
char traceNoteText[24];
char programName[256];

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// What each fatal signal did before the reporter took it: restored and given
// the signal once the reporter is done with it.
struct sigaction previousActions[std::size(kFatalSignals)];

// How long the program waits for the helper's report: its time limit and a
// margin for starting it; then for the user's choice, the box's time limit
// and a margin. Once the report is saved, the helper says every second that
// its box is still up; a helper silent for longer has failed.
int64_t reportWaitMs = 0;
int64_t choiceWaitMs = 0;
constexpr int64_t kHelperStartMarginMs = 5000;
constexpr int64_t kHelperSilenceMs = 10000;
// How long the program waits for a helper that has answered to end.
constexpr int64_t kHelperEndWaitMs = 5000;

// The thread handling a failure, 0 when none is.
std::atomic<int> failureOwner{0};
std::terminate_handler previousTerminate = nullptr;

// Helpers that were let go before they ended, reaped when they have.
constexpr size_t kHelpersKept = 16;
std::atomic<pid_t> helpersToReap[kHelpersKept];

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

// --- Async-signal-safe helpers ------------------------------------------------------

int CurrentThreadId() { return int(syscall(SYS_gettid)); }

int64_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PauseMs(int ms)
{
    const timespec pause{0, long(ms) * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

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

// A message put together without allocating: safe in a signal handler.
class TErrorText {
public:
    TErrorText& operator<<(const char* text)
    {
        while (*text && length_ + 1 < sizeof text_) text_[length_++] = *text++;
        text_[length_] = '\0';
        return *this;
    }
    TErrorText& operator<<(int64_t number)
    {
        char digits[24];
        FormatNumber(digits, sizeof digits, uint64_t(number < 0 ? 0 : number), 10);
        return *this << digits;
    }
    const char* Text() const { return text_; }
    size_t Length() const { return length_; }

private:
    char text_[8192] = "";
    size_t length_ = 0;
};

void WriteError(const TErrorText& message)
{
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, message.Text(), message.Length());
}

// Takes the note for the calling thread. A second thread failing meanwhile
// waits here while the first one's failure is handled; a failure inside the
// handling itself gets false.
bool TakeNote(int thread)
{
    for (;;) {
        int expected = 0;
        if (failureOwner.compare_exchange_strong(expected, thread)) return true;
        if (expected == thread) return false;
        PauseMs(20);
    }
}

void ReleaseNote() { failureOwner = 0; }

// Clears what an earlier failure left in the note.
void ClearFailure(TCrashNote& note)
{
    const size_t start = offsetof(TCrashNote, Kind);
    memset(reinterpret_cast<char*>(&note) + start, 0, sizeof(TCrashNote) - start);
}

// What getcontext fills in: the registers a call preserves, the arguments'
// and the stack and instruction pointers. RAX, R10, R11, the flags and the
// kernel's fields it leaves alone.
constexpr uint32_t kGetcontextRegisters = (1u << REG_R8) | (1u << REG_R9) | (1u << REG_R12) | (1u << REG_R13) |
                                          (1u << REG_R14) | (1u << REG_R15) | (1u << REG_RDI) | (1u << REG_RSI) |
                                          (1u << REG_RBP) | (1u << REG_RBX) | (1u << REG_RDX) | (1u << REG_RCX) |
                                          (1u << REG_RSP) | (1u << REG_RIP);

void NoteRegisters(TCrashNote& note, const ucontext_t& context, uint32_t captured)
{
    static_assert(NGREG == kRegisterCount);
    for (size_t i = 0; i < kRegisterCount; ++i)
        note.Registers[i] = (captured >> i & 1) ? uint64_t(context.uc_mcontext.gregs[i]) : 0;
    note.CapturedRegisters = captured;
}

void ReapEndedHelpers()
{
    for (std::atomic<pid_t>& slot : helpersToReap) {
        pid_t helper = slot.load();
        if (helper > 0 && waitpid(helper, nullptr, WNOHANG) != 0) slot.compare_exchange_strong(helper, 0);
    }
}

// Reaps the helper once it has ended, waiting a bounded time; one that goes
// on is reaped later. Its wait status, or -1 when it has not ended.
int ReapHelper(pid_t helper, int64_t waitMs)
{
    const int64_t deadline = NowMs() + waitMs;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(helper, &status, WNOHANG);
        if (ended == helper) return status;
        if (ended < 0 && errno != EINTR) return -1;
        if (NowMs() >= deadline) break;
        PauseMs(10);
    }
    for (std::atomic<pid_t>& slot : helpersToReap) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, helper)) break;
    }
    return -1;
}

// A helper making a report of all threads is not waited for: a thread of
// the program's waits for it to end and reaps it, so that it is no zombie
// until the next report. The helper first waits up to 30 s for a debugger
// to let the program go, then has the report's time; one still running
// after that is reaped later.
constexpr int64_t kDebuggerLetGoMs = 30000;

void ReapOnAThreadOfItsOwn(pid_t helper)
{
    const int watch = int(syscall(SYS_pidfd_open, helper, 0));
    if (watch >= 0) {
        try {
            std::thread([helper, watch] {
                // Named for the report of all threads, which lists it too.
                pthread_setname_np(pthread_self(), "bpcrash reaper");
                const int64_t deadline = NowMs() + kDebuggerLetGoMs + reportWaitMs;
                pollfd ended{watch, POLLIN, 0};
                for (int64_t now = NowMs(); now < deadline; now = NowMs())
                    if (poll(&ended, 1, int(std::min<int64_t>(deadline - now, INT_MAX))) >= 0 || errno != EINTR) break;
                close(watch);
                ReapHelper(helper, 0);
            }).detach();
            return;
        } catch (const std::system_error&) {
            close(watch);
        }
    }
    ReapHelper(helper, 0);
}

// The status of a helper whose start failed after the fork.
constexpr int kNotStarted = 127;

// Why a failure got no answer from the helper.
enum class TNoAnswer { None, Missing, NotStarted, Silent, Ended };

struct THelperAnswer {
    char Decision = 0;  // 'c' go on, 'x' end; 0 none
    bool Saved = false;  // the helper has made and saved the report
    TNoAnswer Why = TNoAnswer::None;
};

// Starts the helper for a note and lets it attach; the process's end of the
// socket to it, or -1 when it could not be started. Not inlined: nothing of
// its callers' may live in registers across the vfork.
__attribute__((noinline)) int StartHelper(const char* noteText, pid_t& helper)
{
    helper = -1;
    if (helperFd < 0) return -1;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    char socketText[24];
    FormatNumber(socketText, sizeof socketText, uint64_t(ends[1]), 10);
    const char* argv[] = {helperPath, "--pid", pidText, "--note", noteText, "--socket", socketText, nullptr};
    helper = vfork();
    if (helper == 0) {
        // The helper's end stays open across its start, in the helper only:
        // nothing else the program starts meanwhile keeps it.
        fcntl(ends[1], F_SETFD, 0);
        syscall(SYS_execveat, helperFd, "", argv, environ, AT_EMPTY_PATH);
        _exit(kNotStarted);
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
        kill(helper, SIGKILL);
        ReapHelper(helper, kHelperEndWaitMs);
        helper = -1;
        return -1;
    }
    return ends[0];
}

// Waits for the helper's answer: first for the report, as long as its time
// limit allows, then for the user's choice while the helper's box keeps
// saying it is up. Never longer.
THelperAnswer AwaitHelper(int socket)
{
    THelperAnswer answer;
    int64_t deadline = NowMs() + reportWaitMs;
    int64_t choiceDeadline = 0;
    for (;;) {
        const int64_t now = NowMs();
        if (now >= deadline) {
            answer.Why = TNoAnswer::Silent;
            break;
        }
        pollfd ready{socket, POLLIN, 0};
        const int polled = poll(&ready, 1, int(std::min<int64_t>(deadline - now, INT_MAX)));
        if (polled < 0 && errno != EINTR) {
            answer.Why = TNoAnswer::Ended;
            break;
        }
        if (polled <= 0) continue;
        char byte = 0;
        const ssize_t n = read(socket, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            answer.Why = TNoAnswer::Ended;
            break;
        }
        if (byte == 's' && !answer.Saved) {
            answer.Saved = true;
            choiceDeadline = NowMs() + choiceWaitMs;
            deadline = std::min(NowMs() + kHelperSilenceMs, choiceDeadline);
        } else if (byte == '.' && answer.Saved) {
            deadline = std::min(NowMs() + kHelperSilenceMs, choiceDeadline);
        } else if (byte == 'c' || byte == 'x') {
            answer.Decision = byte;
            break;
        }
    }
    close(socket);
    return answer;
}

THelperAnswer RunHelper(const char* noteText)
{
    ReapEndedHelpers();
    THelperAnswer answer;
    if (helperFd < 0) {
        answer.Why = TNoAnswer::Missing;
        return answer;
    }
    pid_t helper = -1;
    const int socket = StartHelper(noteText, helper);
    if (socket < 0) {
        answer.Why = TNoAnswer::NotStarted;
        return answer;
    }
    answer = AwaitHelper(socket);
    // A helper that stopped answering holds nothing up any longer. One told
    // to end the process waits for that before it restarts the program: it
    // is not waited for.
    if (answer.Why == TNoAnswer::Silent) kill(helper, SIGKILL);
    const int status = ReapHelper(helper, answer.Decision == 'x' ? 0 : kHelperEndWaitMs);
    if (answer.Why == TNoAnswer::Ended && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == kNotStarted)
        answer.Why = TNoAnswer::NotStarted;
    return answer;
}

// Why there is no report, or no box, in one sentence.
void ExplainNoAnswer(TErrorText& message, const THelperAnswer& answer)
{
    switch (answer.Why) {
    case TNoAnswer::None: break;
    case TNoAnswer::Missing:
        message << "No bug report could be made: the crash reporter's helper was not found at " << helperPath << ".";
        break;
    case TNoAnswer::NotStarted:
        message << "No bug report could be made: the crash reporter's helper " << helperPath << " could not be started.";
        break;
    case TNoAnswer::Silent:
        if (answer.Saved) message << "The crash reporter made its report, but its box did not answer in time.";
        else
            message << "No bug report could be made: the crash reporter's helper did not finish it within "
                    << reportWaitMs / 1000 << " seconds.";
        break;
    case TNoAnswer::Ended:
        if (answer.Saved) message << "The crash reporter made its report but showed no box.";
        else message << "No bug report could be made: the crash reporter's helper ended without one.";
        break;
    }
}

int SignalIndex(int signal)
{
    for (size_t i = 0; i < std::size(kFatalSignals); ++i)
        if (kFatalSignals[i] == signal) return int(i);
    return -1;
}

// Gives the signal back to whatever had it before the reporter: the handler
// installed before ours, or the default action, which ends the process with
// the signal's status and hands the system its core. A fault of the code
// faults again when the handler returns to it; a signal that was sent, and
// an abort, is sent again, to be delivered on return.
void ChainSignal(int signal, const siginfo_t* info)
{
    const int index = SignalIndex(signal);
    if (index >= 0) {
        sigaction(signal, &previousActions[index], nullptr);
    } else {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(signal, &fallback, nullptr);
    }
    if (!info || info->si_code <= 0 || signal == SIGABRT) syscall(SYS_tgkill, getpid(), CurrentThreadId(), signal);
}

thread_local bool handlingSignal = false;

void OnFatalSignal(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const int thread = CurrentThreadId();
    if (handlingSignal || !TakeNote(thread)) {
        ChainSignal(signal, info);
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
    if (context) NoteRegisters(crashNote, *static_cast<const ucontext_t*>(context), kAllRegisters);
    // After a fatal signal the process cannot go on, whatever was chosen.
    const THelperAnswer answer = RunHelper(crashNoteText);
    if (answer.Decision == 0) {
        TErrorText message;
        ExplainNoAnswer(message, answer);
        message << "\n";
        WriteError(message);
    }
    handlingSignal = false;
    ReleaseNote();
    ChainSignal(signal, info);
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

// The box of the class library, saying what failed and why there is no
// report (or no box of the reporter's).
void ShowWithoutReport(const TExceptionFacts& facts, const THelperAnswer& answer)
{
    TErrorText message;
    if (!facts.ClassName.empty()) message << facts.ClassName.c_str();
    if (!facts.ClassName.empty() && !facts.Message.empty()) message << ": ";
    message << facts.Message.c_str() << "\n\n";
    ExplainNoAnswer(message, answer);
    MessageBoxA(0, message.Text(), programName, MB_OK);
}

// Hands the exception to the helper. True when the program goes on, false
// after std::terminate; the process ends here when the user chose to end it.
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
    crashNote.Duplicate = Settings().SkipDuplicateExceptions && Settings().DuplicateCriterion > 0 && repeat;
    ucontext_t context;
    memset(&context, 0, sizeof context);
    if (getcontext(&context) == 0) NoteRegisters(crashNote, context, kGetcontextRegisters);

    const THelperAnswer answer = RunHelper(crashNoteText);
    const bool canContinue = crashNote.CanContinue;
    ReleaseNote();
    if (answer.Saved && !repeat) ReportedExceptions().push_back(key);
    if (answer.Decision == 0) ShowWithoutReport(facts, answer);
    if (kind == TFailureKind::Terminate) return false;
    if (answer.Decision == 0 || (answer.Decision == 'c' && canContinue)) return true;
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
    // The abort that follows goes where it went before the reporter: the
    // system's core handler, or a handler installed earlier. The C++
    // library's own terminate handler says what happened first.
    sigaction(SIGABRT, &previousActions[SignalIndex(SIGABRT)], nullptr);
    if (previousTerminate) previousTerminate();
    std::abort();
}

// --- Installation ------------------------------------------------------------------------

void PrepareNote(TCrashNote& note, const std::string& version, const std::string& features)
{
    memset(&note, 0, sizeof note);
    memcpy(note.Magic, kNoteMagic, sizeof kNoteMagic);
    note.Version = kNoteVersion;
    note.Size = sizeof(TCrashNote);
    note.ProcessId = getpid();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    note.InstalledAtMs = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    CopyNoteText(note.ProgramVersion, version);
    CopyNoteText(note.CpuFeatures, features);
}

void ReportDamagedProgram()
{
    ClearFailure(crashNote);
    crashNote.Kind = TFailureKind::Damaged;
    crashNote.ThreadId = CurrentThreadId();
    if (RunHelper(crashNoteText).Decision == 0) {
        TErrorText message;
        message << "The program file is damaged: it does not match its checksum.\n";
        WriteError(message);
    }
    _exit(1);
}

// Opens the helper beside the program; where it was looked for stays in
// helperPath either way.
void OpenHelper(const std::string& program)
{
    const std::string helper = HelperPathFor(program);
    CopyNoteText(helperPath, sizeof helperPath, helper.data(), helper.size());
    if (helper.empty()) {
        const std::string unknown = "(the program's own folder is not known)";
        CopyNoteText(helperPath, sizeof helperPath, unknown.data(), unknown.size());
        return;
    }
    const int fd = open(helper.c_str(), O_PATH | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) helperFd = fd;
    else if (fd >= 0) close(fd);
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
    reportWaitMs = int64_t(std::clamp(chosen.ReportTimeLimit, 1, 3600)) * 1000 + kHelperStartMarginMs;
    choiceWaitMs = int64_t(std::clamp(chosen.ChoiceTimeLimit, 1, 86400)) * 1000 + kHelperSilenceMs;

    // Nothing has changed the working folder yet: a relative start path
    // still names the program.
    char workingFolder[PATH_MAX];
    const char* startedAs = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    const std::string program = LocateProgramFile(ProgramPath(), startedAs ? startedAs : "",
                                                  getcwd(workingFolder, sizeof workingFolder) ? workingFolder : "");
    OpenHelper(program);
    const std::string name = program.empty() ? std::string("program") : program.substr(program.find_last_of('/') + 1);
    CopyNoteText(programName, sizeof programName, name.data(), name.size());
    FormatNumber(pidText, sizeof pidText, uint64_t(getpid()), 10);
    FormatNumber(crashNoteText, sizeof crashNoteText, uint64_t(reinterpret_cast<uintptr_t>(&crashNote)), 16);
    FormatNumber(traceNoteText, sizeof traceNoteText, uint64_t(reinterpret_cast<uintptr_t>(&traceNote)), 16);

    const std::string features = CpuSummary();
    PrepareNote(crashNote, chosen.Version, features);
    PrepareNote(traceNote, chosen.Version, features);

    StartThreadHooks();
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &action, &previousActions[i]);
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
    ReapEndedHelpers();
    ClearFailure(traceNote);
    traceNote.Kind = TFailureKind::Trace;
    traceNote.ThreadId = CurrentThreadId();
    pid_t helper = -1;
    const int socket = StartHelper(traceNoteText, helper);
    if (socket >= 0) {
        // No answer is awaited: the program goes on, and the helper is
        // reaped once it has ended.
        close(socket);
        ReapOnAThreadOfItsOwn(helper);
    } else {
        TErrorText message;
        if (helperFd < 0) message << "No report of the threads: the crash reporter's helper was not found at " << helperPath << ".\n";
        else message << "No report of the threads: the crash reporter's helper could not be started.\n";
        WriteError(message);
    }
    busy = false;
}
