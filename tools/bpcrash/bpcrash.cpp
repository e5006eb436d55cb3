// bpcrash, the crash reporter's helper.
//
//   bpcrash --pid PID --note ADDRESS --socket FD
//
// is how a program that carries the reporter starts it when it fails (see
// CrashReport.h). It reads the note the program left at ADDRESS, stops every
// thread of the program, makes the bug report, lets the threads go, saves
// the report, shows the box, and answers on the socket: 's' once the report
// is made, '.' every second while the box is up, then what the user chose,
// 'c' to go on or 'x' to end. A report asked for with madTraceProcess is
// only saved; a damaged program file only said.
//
//   bpcrash trace PID
//
// appends a report of all threads of a running program to its bug report
// file, as madTraceProcess does, without a debugger: it stops the threads
// with ptrace, reads them (no register is written) and lets them go.
//
// From the failing program the helper takes only the failure's facts: the
// program's file, folder, working folder and arguments come from the
// kernel, the settings are the helper's own. It holds the program for at
// most the report's time limit, then saves what it has; it asks no symbol
// server for anything. The boxes run in a process of their own: a display
// that cannot be reached, or goes away, ends that process, and the helper
// still answers the program and writes what the box would have said.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "packs/cpu/CpuFeatures.h"
#include "packs/crashreport/CrashNote.h"
#include "packs/crashreport/CrashSettings.h"
#include "packs/crashreport/helper/CrashBoxes.h"
#include "packs/crashreport/helper/SendAssistant.h"
#include "packs/crashreport/report/BugReport.h"
#include "packs/crashreport/report/BugReportFile.h"
#include "packs/crashreport/report/ReportText.h"
#include "platform/Forms.h"
#include "platform/Screen.h"
#include "platform/StdCtrls.h"
#include "platform/Units.h"
#include "platform/qt/QtWidgetSet.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long the program may take to say the helper may begin.
constexpr auto kGoWait = 5s;
// A debugger that called madTraceProcess holds the program until it lets
// go; the report of its threads waits that long at most.
constexpr auto kDebuggerWait = 30s;
// How long a program told to end may take (writing its core, say) before
// it is restarted; one that takes longer is not restarted.
constexpr auto kEndWait = 30s;
// Past the report's time limit, the watchdog ends a helper that still holds
// the program: the kernel then lets its threads go.
constexpr auto kWatchdogGrace = 3s;
// How often the helper tells the program its box is still up.
constexpr auto kHeartbeat = 1s;
// How long the boxes may take to end once they have answered.
constexpr auto kBoxesEndWait = 1s;
// Of the report's time, what saving it may take at most; gathering has the
// rest.
constexpr auto kSaveTime = 4s;
// How long the save waits for another process's lock on the program's
// folder before it goes to the user's state folder.
constexpr auto kBesideLockWait = 2s;
constexpr auto kLeastLockWait = 500ms;
// A command line longer than this is cut.
constexpr size_t kMostCommandLine = 256 * 1024;

// The helper's own settings: the same defaults the program was built with.
const TCrashSettings settings;

// --- Arguments ----------------------------------------------------------------------------------

struct TArguments {
    pid_t Pid = 0;
    uint64_t Note = 0;
    int Socket = -1;
};

bool ParseNumber(const char* text, int base, uint64_t limit, uint64_t& value)
{
    if (!text || !*text || *text == '-' || *text == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text, &end, base);
    if (errno || *end || number > limit) return false;
    value = number;
    return true;
}

std::optional<pid_t> ParsePid(const char* text)
{
    uint64_t pid = 0;
    if (!ParseNumber(text, 10, INT_MAX, pid) || pid == 0) return std::nullopt;
    return pid_t(pid);
}

std::optional<TArguments> ParseArguments(int argc, char** argv)
{
    TArguments arguments;
    uint64_t socket = 0, note = 0;
    bool haveNote = false, haveSocket = false;
    std::optional<pid_t> pid;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--pid") pid = ParsePid(argv[i + 1]);
        else if (option == "--note") haveNote = ParseNumber(argv[i + 1], 16, UINT64_MAX, note) && note != 0;
        else if (option == "--socket") haveSocket = ParseNumber(argv[i + 1], 10, INT_MAX, socket) && socket > 2;
        else return std::nullopt;
    }
    if (argc % 2 != 1 || !pid || !haveNote || !haveSocket) return std::nullopt;
    arguments.Pid = *pid;
    arguments.Note = note;
    arguments.Socket = int(socket);
    return arguments;
}

constexpr const char* kUsage =
    "usage: bpcrash trace PID\n"
    "  appends a report of all threads of the running program PID to its bug report file\n"
    "(bpcrash --pid PID --note ADDRESS --socket FD is how a program carrying the crash reporter starts it\n"
    "when it fails)\n";

// --- The process's surroundings ------------------------------------------------------------------

// The environment the helper was started with, for a program it restarts:
// the helper's own loses what would make it talk to a symbol server.
std::vector<std::string> startEnvironment;

void KeepEnvironment()
{
    for (char** entry = environ; entry && *entry; ++entry) startEnvironment.emplace_back(*entry);
    // elfutils asks the servers DEBUGINFOD_URLS names for every module
    // without local debugging information, sending its build id; the
    // variable is read when it asks.
    unsetenv("DEBUGINFOD_URLS");
}

// Started from a signal handler, the helper inherits the signals the
// handler blocked; a program it restarts must start with none blocked and
// none ignored.
void UnblockSignals()
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void DefaultSignals()
{
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
    UnblockSignals();
}

// The failing program's descriptors are no business of the helper's.
void CloseInheritedDescriptors(int keep)
{
    if (keep > 3) close_range(3, unsigned(keep - 1), 0);
    close_range(unsigned(keep + 1), ~0u, 0);
    fcntl(keep, F_SETFD, FD_CLOEXEC);
}

void Answer(int socket, char decision)
{
    if (socket >= 0) send(socket, &decision, 1, MSG_NOSIGNAL);
}

bool HaveDisplay()
{
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ReadSmallFile(const std::string& path, size_t most)
{
    std::ifstream in(path, std::ios::binary);
    std::string text(most, '\0');
    in.read(text.data(), std::streamsize(most));
    text.resize(size_t(in.gcount()));
    return text;
}

// What the kernel says of the program, learnt while it waits: its file,
// opened (a restart runs the very file that failed), its working folder,
// its arguments, and a handle that tells when it has ended.
struct TProgramFacts {
    std::string Path;
    int File = -1;
    int WorkingFolder = -1;
    std::vector<std::string> Arguments;
    int Watch = -1;
};

TProgramFacts LearnProgram(pid_t pid)
{
    TProgramFacts facts;
    const std::string base = "/proc/" + std::to_string(pid);
    char path[PATH_MAX];
    const ssize_t length = readlink((base + "/exe").c_str(), path, sizeof path - 1);
    if (length > 0) facts.Path.assign(path, size_t(length));
    facts.File = open((base + "/exe").c_str(), O_PATH | O_CLOEXEC);
    facts.WorkingFolder = open((base + "/cwd").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string commandLine = ReadSmallFile(base + "/cmdline", kMostCommandLine);
    for (size_t at = 0; at < commandLine.size();) {
        const size_t end = std::min(commandLine.find('\0', at), commandLine.size());
        facts.Arguments.push_back(commandLine.substr(at, end - at));
        at = end + 1;
    }
    facts.Watch = int(syscall(SYS_pidfd_open, pid, 0));
    return facts;
}

// --- Saving ---------------------------------------------------------------------------------------

TSaveResult Save(const std::string& report, const std::string& programPath, TClock::time_point deadline)
{
    TSaveRequest request;
    request.Folder = FolderOf(programPath);
    request.FileName = settings.BugReportFile.substr(settings.BugReportFile.find_last_of('/') + 1);
    if (request.FileName.empty() || request.FileName == "." || request.FileName == "..") request.FileName = "bugreport.txt";
    request.Limit = size_t(std::max(0, settings.BugReportFileLimit));
    request.Append = settings.AppendBugReports;
    request.StateFolder = DefaultStateFolder();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(deadline - TClock::now(), TClock::duration::zero()));
    request.BesideLockWait = std::min<std::chrono::milliseconds>(kBesideLockWait, left);
    request.StateLockWait = std::max<std::chrono::milliseconds>(left - request.BesideLockWait, kLeastLockWait);
    return SaveBugReport(report, request);
}

std::string SaveNote(const TSaveResult& saved)
{
    if (!saved.Saved) return "The bug report could not be saved: " + Printable(saved.Error) + ".";
    if (saved.InStateFolder)
        return "The program's folder cannot take the bug report (" + Printable(saved.Error) + "), so it was saved to " +
               Printable(saved.Path) + ".";
    return "The bug report was saved to " + Printable(saved.Path) + ".";
}

// --- Gathering --------------------------------------------------------------------------------------

// Ends the helper when it still holds the program at the deadline.
class TWatchdog {
public:
    explicit TWatchdog(TClock::time_point deadline)
        : thread_([this, deadline] {
              std::unique_lock<std::mutex> hold(mutex_);
              if (cancelled_.wait_until(hold, deadline, [this] { return cancel_; })) return;
              static const char message[] = "bpcrash: the report took too long; the program is let go\n";
              [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
              _exit(3);
          })
    {
    }
    ~TWatchdog() { Cancel(); }
    void Cancel()
    {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            cancel_ = true;
        }
        cancelled_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cancelled_;
    bool cancel_ = false;
    std::thread thread_;
};

// Set when a gatherer was left running at its deadline: the helper then
// ends without running destructors it could still be using.
bool gathererLeft = false;

// Gathers the report from the attached process at most until the deadline,
// lets the process go from this thread, which attached it, and returns what
// was gathered. A gatherer that is still at work is left to it, with the
// process record it reads.
TBugReport GatherFrom(std::unique_ptr<TTracedProcess>& process, const TCrashNote& note, const std::string& programPath,
                      TClock::time_point deadline)
{
    auto gatherer = std::make_unique<TReportGatherer>(note, programPath, settings, *process, deadline);
    std::thread worker([gatherer = gatherer.get()] { gatherer->Run(); });
    const bool done = gatherer->WaitUntilDone(deadline);
    process->Detach();
    TBugReport report = gatherer->Snapshot();
    if (done) {
        worker.join();
    } else {
        worker.detach();
        gatherer.release();
        process.release();
        gathererLeft = true;
    }
    return report;
}

// The program's note, read out of its memory and checked.
std::optional<TCrashNote> ReadNote(pid_t pid, uint64_t address)
{
    const TTracedProcess reader(pid);
    std::vector<char> bytes(sizeof(TCrashNote));
    if (reader.ReadMemory(address, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    const auto note = ValidateNote(bytes.data(), bytes.size());
    if (!note || note->ProcessId != pid) return std::nullopt;
    return note;
}

// A program carrying the reporter keeps its notes among its file's
// writable data (and the zeroed memory after it); its version and processor
// features are read from there.
std::optional<TCrashNote> FindNote(const TTracedProcess& process, const std::string& programPath)
{
    constexpr uint64_t kMostScanned = 64 * 1024 * 1024;
    uint64_t scanned = 0;
    bool afterProgramData = false;
    std::vector<char> chunk;
    for (const TMapping& mapping : process.Mappings()) {
        const bool programData = !programPath.empty() && mapping.Path == programPath && mapping.Writable;
        const bool zeroedAfter = afterProgramData && mapping.Path.empty() && mapping.Writable;
        afterProgramData = programData;
        if (!(programData || zeroedAfter) || !mapping.Readable) continue;
        const uint64_t size = std::min(mapping.End - mapping.Start, kMostScanned - scanned);
        scanned += size;
        chunk.resize(size_t(size));
        chunk.resize(process.ReadMemory(mapping.Start, chunk.data(), chunk.size()));
        // The note is 8-byte aligned.
        for (size_t at = 0; at + sizeof(TCrashNote) <= chunk.size(); at += 8) {
            if (std::memcmp(chunk.data() + at, kNoteMagic, sizeof kNoteMagic) != 0) continue;
            const auto note = ValidateNote(chunk.data() + at, sizeof(TCrashNote));
            if (note && note->ProcessId == process.Pid()) return note;
        }
        if (scanned >= kMostScanned) break;
    }
    return std::nullopt;
}

// --- The boxes' process ------------------------------------------------------------------------------

// What the boxes show, from the helper's own findings; the same text a
// helper without a screen writes.
struct TBoxFacts {
    TCrashNote Note{};
    std::string ProgramPath;
};
TBoxFacts boxFacts;

TExceptionBoxContent BoxContent(const std::vector<std::string>& notes)
{
    TExceptionBoxContent content;
    content.AppName = ProgramName(boxFacts.ProgramPath);
    content.Summary = FailureSummary(boxFacts.Note);
    content.CanContinue = boxFacts.Note.CanContinue;
    switch (boxFacts.Note.Kind) {
    case TFailureKind::Signal: content.WhyNoContinue = "The application cannot continue after a fatal signal."; break;
    case TFailureKind::Terminate: content.WhyNoContinue = "The application cannot continue after std::terminate."; break;
    case TFailureKind::Exception:
        if (boxFacts.Note.Site == TFailureSite::Initialization)
            content.WhyNoContinue = "The application cannot continue: the error occurred while it was starting.";
        else if (boxFacts.Note.Site == TFailureSite::Body)
            content.WhyNoContinue = "The application cannot continue: its main part has ended.";
        break;
    default: break;
    }
    content.Notes = notes;
    return content;
}

std::string DamagedMessage()
{
    return "The program file is damaged: it does not match the checksum stored in it when it was built. "
           "Please install the program again.";
}

// Both ends of the pipes between the helper and its boxes' process.
int toBoxes[2] = {-1, -1}, fromBoxes[2] = {-1, -1};

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}

void SayToHelper(const std::string& line) { WriteAll(fromBoxes[1], line + "\n"); }

std::string OneField(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
    return text;
}

// What the helper sends the boxes: the notes and the report, one frame:
// its length, a line break, the notes ending in NUL each, a NUL, the report.
struct TBoxContentFrame {
    std::vector<std::string> Notes;
    std::string Report;
};

std::string EncodeFrame(const TBoxContentFrame& frame)
{
    std::string payload;
    for (const std::string& note : frame.Notes) payload += note + '\0';
    payload += '\0';
    payload += frame.Report;
    return std::to_string(payload.size()) + "\n" + payload;
}

// Takes a whole frame off the front of `buffer`, once it is all there.
std::optional<TBoxContentFrame> TakeFrame(std::string& buffer)
{
    const size_t lineEnd = buffer.find('\n');
    if (lineEnd == std::string::npos) return std::nullopt;
    uint64_t length = 0;
    if (!ParseNumber(buffer.substr(0, lineEnd).c_str(), 10, uint64_t(1) << 32, length)) {
        buffer.clear();
        return std::nullopt;
    }
    if (buffer.size() - lineEnd - 1 < length) return std::nullopt;
    std::string_view payload(buffer.data() + lineEnd + 1, size_t(length));
    TBoxContentFrame frame;
    while (!payload.empty() && payload.front() != '\0') {
        const size_t end = std::min(payload.find('\0'), payload.size());
        frame.Notes.emplace_back(payload.substr(0, end));
        payload.remove_prefix(std::min(end + 1, payload.size()));
    }
    if (!payload.empty()) payload.remove_prefix(1);
    frame.Report = std::string(payload);
    buffer.erase(0, lineEnd + 1 + size_t(length));
    return frame;
}

// How often the boxes look for the report while the wait box is up.
constexpr auto kBoxPoll = 5ms;

// Waits, with the boxes answering, for the helper's frame; nullopt when the
// helper has gone.
std::optional<TBoxContentFrame> AwaitFrame()
{
    std::string buffer;
    char chunk[65536];
    for (;;) {
        Application->ProcessMessages();
        pollfd ready{toBoxes[0], POLLIN, 0};
        if (poll(&ready, 1, 0) > 0) {
            const ssize_t n = read(toBoxes[0], chunk, sizeof chunk);
            if (n == 0 || (n < 0 && errno != EINTR)) return std::nullopt;
            if (n > 0) buffer.append(chunk, size_t(n));
            if (auto frame = TakeFrame(buffer)) return frame;
            continue;
        }
        std::this_thread::sleep_for(kBoxPoll);
    }
}

std::unique_ptr<TScreenImage> screenshot;

void SendScreens()
{
    if (Screen)
        for (const TMonitorInfo& monitor : Screen->Monitors())
            SayToHelper("screen\t" + OneField(monitor.Name) + "\t" + std::to_string(monitor.Left) + "\t" +
                        std::to_string(monitor.Top) + "\t" + std::to_string(monitor.Width) + "\t" +
                        std::to_string(monitor.Height) + "\t" + std::to_string(monitor.PixelsPerInch) + "\t" +
                        std::to_string(monitor.BitsPerPixel) + "\t" + (monitor.Primary ? "1" : "0"));
    SayToHelper("ready");
}

void BoxesForFailure()
{
    // The screen as the failure left it, before any box covers it.
    screenshot = WidgetSet()->CaptureScreen();
    SendScreens();
    TWaitBox* wait = nullptr;
    if (settings.ShowWaitBox) {
        wait = new TWaitBox(Application, settings);
        wait->Show();
    }
    const std::optional<TBoxContentFrame> frame = AwaitFrame();
    delete wait;
    if (!frame) return;

    const TExceptionBoxContent content = BoxContent(frame->Notes);
    char choice = 'x';
    bool sent = false;
    auto* box = new TExceptionBox(Application, settings, content);
    for (bool asking = true; asking;) {
        switch (box->Ask()) {
        case TBoxChoice::Send:
            sent = SendBugReport(settings, content.AppName, frame->Report, screenshot.get()) || sent;
            break;
        case TBoxChoice::Show: {
            auto* view =
                new TReportView(Application, settings, BoxTitle(settings, content.AppName) + " - bug report", frame->Report);
            view->ShowModal();
            delete view;
            break;
        }
        case TBoxChoice::Continue:
            choice = 'c';
            asking = false;
            break;
        case TBoxChoice::Restart:
            choice = 'r';
            asking = false;
            break;
        case TBoxChoice::Close: asking = false; break;
        }
    }
    delete box;
    SayToHelper(std::string("choice ") + choice + (sent ? " sent" : ""));
}

void BoxForDamagedProgram()
{
    SayToHelper("ready");
    ShowMessageWithDetails(settings, BoxTitle(settings, ProgramName(boxFacts.ProgramPath)), DamagedMessage(),
                           "program: " + Printable(boxFacts.ProgramPath));
    SayToHelper("choice x");
}

// The boxes' process, on the helper's side.
struct TBoxes {
    pid_t Pid = -1;
    std::string Buffer;
    bool Ended = false;
    bool Ready = false;  // the boxes are up

    // The next line from the boxes, waiting at most until the deadline;
    // nullopt when there is none by then or the boxes have gone.
    std::optional<std::string> ReadLine(TClock::time_point deadline)
    {
        for (;;) {
            const size_t end = Buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = Buffer.substr(0, end);
                Buffer.erase(0, end + 1);
                return line;
            }
            if (Ended) return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd ready{fromBoxes[0], POLLIN, 0};
            const int polled = poll(&ready, 1, int(std::min<long long>(left, INT_MAX)));
            if (polled < 0 && errno != EINTR) Ended = true;
            if (polled <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(fromBoxes[0], chunk, sizeof chunk);
            if (n == 0 || (n < 0 && errno != EINTR)) Ended = true;
            if (n > 0) Buffer.append(chunk, size_t(n));
        }
    }

    // The screens the boxes see, once they are up; none when they do not
    // come up by the deadline.
    std::vector<TScreenInfo> AwaitScreens(TClock::time_point deadline)
    {
        std::vector<TScreenInfo> screens;
        while (const auto line = ReadLine(deadline)) {
            if (*line == "ready") {
                Ready = true;
                return screens;
            }
            std::vector<std::string> fields;
            std::stringstream in(*line);
            for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
            if (fields.size() != 9 || fields[0] != "screen") continue;
            TScreenInfo screen;
            screen.Name = Printable(fields[1]);
            int* numbers[] = {&screen.Left, &screen.Top, &screen.Width, &screen.Height, &screen.PixelsPerInch,
                              &screen.BitsPerPixel};
            bool ok = true;
            for (size_t i = 0; i < std::size(numbers) && ok; ++i) {
                char* end = nullptr;
                const long value = std::strtol(fields[2 + i].c_str(), &end, 10);
                ok = *end == '\0' && value >= INT_MIN && value <= INT_MAX;
                *numbers[i] = int(value);
            }
            screen.Primary = fields[8] == "1";
            if (ok) screens.push_back(std::move(screen));
        }
        return {};
    }

    // Lets the boxes end, or ends them, and reaps their process.
    void End()
    {
        if (Pid <= 0) return;
        for (const auto deadline = TClock::now() + kBoxesEndWait; TClock::now() < deadline;) {
            if (waitpid(Pid, nullptr, WNOHANG) == Pid) {
                Pid = -1;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        kill(Pid, SIGKILL);
        while (waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {}
        Pid = -1;
    }
};

int RunBoxes(void (*body)())
{
    return RunProgram({{"QtWidgetSet", QtWidgetSetInitialization, QtWidgetSetFinalization},
                       {"Forms", FormsInitialization, FormsFinalization},
                       {"StdCtrls", StdCtrlsInitialization, StdCtrlsFinalization}},
                      body);
}

// Starts the boxes' process; it comes up (or fails to) while the helper
// gathers the report. Null without a display.
std::unique_ptr<TBoxes> StartBoxes(void (*body)(), int programSocket)
{
    if (!HaveDisplay()) return nullptr;
    if (pipe2(toBoxes, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(fromBoxes, O_CLOEXEC) != 0) {
        close(toBoxes[0]);
        close(toBoxes[1]);
        return nullptr;
    }
    const pid_t helper = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // The boxes go with the helper.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != helper) _exit(0);
        close(programSocket);
        close(toBoxes[1]);
        close(fromBoxes[0]);
        // A display that cannot be reached aborts the toolkit: that is no
        // crash worth a core. What the boxes start (the mail client) gets
        // the signals as the system sets them.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        signal(SIGPIPE, SIG_DFL);
        RunBoxes(body);
        _exit(0);
    }
    close(toBoxes[0]);
    close(fromBoxes[1]);
    if (child < 0) {
        close(toBoxes[1]);
        close(fromBoxes[0]);
        return nullptr;
    }
    auto boxes = std::make_unique<TBoxes>();
    boxes->Pid = child;
    return boxes;
}

// What the user chose in the boxes ('c', 'r', 'x', and whether the report
// was sent), telling the program every second that the box is still up; 0
// when the boxes went without a choice. At the box's time limit, the box
// goes as if its window had been closed.
struct TChoice {
    char Choice = 0;
    bool Sent = false;
};

TChoice AwaitChoice(TBoxes& boxes, int programSocket, bool canContinue)
{
    const auto limit = TClock::now() + std::chrono::seconds(std::clamp(settings.ChoiceTimeLimit, 1, 86400));
    for (;;) {
        const auto now = TClock::now();
        if (now >= limit) {
            boxes.End();
            return {canContinue ? 'c' : 'x', false};
        }
        const auto line = boxes.ReadLine(std::min(now + kHeartbeat, limit));
        if (line && line->rfind("choice ", 0) == 0 && line->size() >= 8)
            return {(*line)[7], line->find(" sent") != std::string::npos};
        if (boxes.Ended) return {};
        Answer(programSocket, '.');
    }
}

// Writes what the box would have shown, for a helper without a screen.
void WriteBoxText(const std::string& title, const std::string& text)
{
    std::fprintf(stderr, "bpcrash: %s\n%s\n", title.c_str(), text.c_str());
}

// --- Restarting ----------------------------------------------------------------------------------------

// Starts the program again, once the failed one has ended, from the same
// file, with the same arguments and environment, in the same working
// folder; detached from the helper.
void Restart(pid_t pid, const TProgramFacts& facts)
{
    if (facts.File < 0) {
        std::fprintf(stderr, "bpcrash: the program's file could not be opened; it was not restarted\n");
        return;
    }
    bool ended = false;
    if (facts.Watch >= 0) {
        pollfd watch{facts.Watch, POLLIN, 0};
        ended = poll(&watch, 1, int(std::chrono::milliseconds(kEndWait).count())) > 0;
    } else {
        for (const auto deadline = TClock::now() + kEndWait; !ended && TClock::now() < deadline;) {
            ended = kill(pid, 0) != 0 && errno == ESRCH;
            if (!ended) std::this_thread::sleep_for(20ms);
        }
    }
    if (!ended) {
        std::fprintf(stderr, "bpcrash: process %d did not end within %d seconds; it was not restarted\n", int(pid),
                     int(std::chrono::seconds(kEndWait).count()));
        return;
    }
    std::vector<char*> argv;
    for (const std::string& argument : facts.Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    if (argv.empty()) argv.push_back(const_cast<char*>(facts.Path.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : startEnvironment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            // In the program's working folder, with its file as descriptor 3
            // and nothing else of the helper's.
            if (facts.WorkingFolder >= 0 && fchdir(facts.WorkingFolder) != 0) _exit(127);
            if (facts.File != 3 && dup2(facts.File, 3) != 3) _exit(127);
            close_range(4, ~0u, 0);
            DefaultSignals();
            syscall(SYS_execveat, 3, "", argv.data(), envp.data(), AT_EMPTY_PATH);
            _exit(127);
        }
        _exit(0);
    }
    if (child > 0)
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
}

// --- The three ways in ------------------------------------------------------------------------------

bool AwaitGo(int socket)
{
    pollfd ready{socket, POLLIN, 0};
    const int timeout = int(std::chrono::milliseconds(kGoWait).count());
    for (const auto deadline = TClock::now() + kGoWait; TClock::now() < deadline;) {
        const int polled = poll(&ready, 1, timeout);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        char go = 0;
        const ssize_t n = read(socket, &go, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 && go == 'g';
    }
    return false;
}

TClock::time_point ReportDeadline(TClock::time_point start)
{
    return start + std::chrono::seconds(std::clamp(settings.ReportTimeLimit, 1, 3600));
}

// A report of all threads for madTraceProcess: saved, no box.
int TraceForProgram(const TArguments& arguments, const TCrashNote& note, const TProgramFacts& facts)
{
    const auto debuggerDeadline = TClock::now() + kDebuggerWait;
    for (;;) {
        const pid_t tracer = TracerOf(arguments.Pid);
        if (tracer < 0) return 1;
        if (tracer == 0) break;
        if (TClock::now() > debuggerDeadline) {
            std::fprintf(stderr, "bpcrash: process %d is still held by process %d; no report of its threads\n",
                         int(arguments.Pid), int(tracer));
            return 1;
        }
        std::this_thread::sleep_for(20ms);
    }
    const auto deadline = ReportDeadline(TClock::now());
    const TWatchdog watchdog(deadline + kWatchdogGrace);
    auto process = std::make_unique<TTracedProcess>(arguments.Pid);
    std::string error;
    if (!process->Attach(error, note.ThreadId)) {
        std::fprintf(stderr, "bpcrash: %s\n", error.c_str());
        return 1;
    }
    const TBugReport report = GatherFrom(process, note, facts.Path, deadline - kSaveTime);
    const TSaveResult saved = Save(FormatBugReport(report), facts.Path, deadline);
    if (!saved.Saved || saved.InStateFolder) std::fprintf(stderr, "bpcrash: %s\n", SaveNote(saved).c_str());
    return saved.Saved ? 0 : 1;
}

int DamagedProgram(const TArguments& arguments)
{
    Answer(arguments.Socket, 's');
    const std::unique_ptr<TBoxes> boxes = StartBoxes(BoxForDamagedProgram, arguments.Socket);
    if (!boxes || AwaitChoice(*boxes, arguments.Socket, false).Choice == 0)
        WriteBoxText(BoxTitle(settings, ProgramName(boxFacts.ProgramPath)), DamagedMessage());
    if (boxes) boxes->End();
    Answer(arguments.Socket, 'x');
    return 0;
}

int Failure(const TArguments& arguments, const TCrashNote& note, const TProgramFacts& facts)
{
    const auto start = TClock::now();
    const auto deadline = ReportDeadline(start);
    std::unique_ptr<TBoxes> boxes = StartBoxes(BoxesForFailure, arguments.Socket);

    // Every thread stops now, before anything slow happens, and runs again
    // once the report is gathered or its time is up.
    auto watchdog = std::make_unique<TWatchdog>(deadline + kWatchdogGrace);
    auto process = std::make_unique<TTracedProcess>(arguments.Pid);
    std::string error;
    if (!process->Attach(error, note.ThreadId)) std::fprintf(stderr, "bpcrash: %s\n", error.c_str());
    TBugReport report = GatherFrom(process, note, facts.Path, deadline - kSaveTime);
    if (boxes) report.Hardware.Screens = boxes->AwaitScreens(deadline - kSaveTime);
    const std::string text = FormatBugReport(report);

    std::vector<std::string> notes;
    bool saved = false;
    if (note.Duplicate) {
        notes.push_back("This error was reported before in this run; no second bug report was saved.");
    } else if (settings.AutoSave) {
        notes.push_back(SaveNote(Save(text, facts.Path, deadline)));
        saved = true;
    }
    watchdog->Cancel();
    Answer(arguments.Socket, 's');

    // Boxes that did not come up in the report's time are given up.
    const TExceptionBoxContent content = BoxContent(notes);
    TChoice choice;
    if (boxes && boxes->Ready && WriteAll(toBoxes[1], EncodeFrame({notes, text})))
        choice = AwaitChoice(*boxes, arguments.Socket, note.CanContinue);
    if (boxes) boxes->End();
    if (choice.Choice == 0) WriteBoxText(BoxTitle(settings, content.AppName), ExceptionBoxMessage(settings, content));
    if (!saved && !choice.Sent && !note.Duplicate && settings.AutoSaveIfNotSent)
        Save(text, facts.Path, TClock::now() + kSaveTime);
    // Without a box there is no choice: the program ends as it would have
    // without the reporter.
    if (choice.Choice == 0) return 0;
    Answer(arguments.Socket, choice.Choice == 'c' ? 'c' : 'x');
    close(arguments.Socket);
    if (choice.Choice == 'r') Restart(arguments.Pid, facts);
    return 0;
}

int FromProgram(const TArguments& arguments)
{
    CloseInheritedDescriptors(arguments.Socket);
    UnblockSignals();
    if (!AwaitGo(arguments.Socket)) return 1;
    const auto note = ReadNote(arguments.Pid, arguments.Note);
    if (!note) {
        std::fprintf(stderr, "bpcrash: no note of a failure at %s in process %d\n", Hex(arguments.Note).c_str(),
                     int(arguments.Pid));
        return 1;
    }
    const TProgramFacts facts = LearnProgram(arguments.Pid);
    boxFacts = {*note, facts.Path};
    switch (note->Kind) {
    case TFailureKind::Trace: return TraceForProgram(arguments, *note, facts);
    case TFailureKind::Damaged: return DamagedProgram(arguments);
    default: return Failure(arguments, *note, facts);
    }
}

// bpcrash trace PID.
int TraceCommand(pid_t pid)
{
    const TProgramFacts facts = LearnProgram(pid);
    const auto deadline = ReportDeadline(TClock::now());
    const TWatchdog watchdog(deadline + kWatchdogGrace);
    auto process = std::make_unique<TTracedProcess>(pid);
    std::string error;
    if (!process->Attach(error)) {
        std::fprintf(stderr, "bpcrash: %s.\n", error.c_str());
        return 1;
    }
    // The program's own note, when it carries the reporter, names its
    // version and the processor features it found.
    TCrashNote note{};
    if (const auto found = FindNote(*process, facts.Path)) {
        note = *found;
    } else {
        std::memcpy(note.Magic, kNoteMagic, sizeof kNoteMagic);
        note.Version = kNoteVersion;
        note.Size = sizeof(TCrashNote);
        note.ProcessId = pid;
        CpuFeaturesInitialization();
        CopyNoteText(note.CpuFeatures, CpuSummary());
    }
    note.Kind = TFailureKind::Trace;
    note.ThreadId = pid;
    const TBugReport report = GatherFrom(process, note, facts.Path, deadline - kSaveTime);
    const TSaveResult saved = Save(FormatBugReport(report), facts.Path, deadline);
    if (!saved.Saved) {
        std::fprintf(stderr, "bpcrash: %s\n", SaveNote(saved).c_str());
        return 1;
    }
    std::printf("bpcrash: the report of all threads of process %d was appended to %s\n", int(pid),
                Printable(saved.Path).c_str());
    if (saved.InStateFolder) std::printf("bpcrash: %s\n", SaveNote(saved).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    KeepEnvironment();
    signal(SIGPIPE, SIG_IGN);
    int status = 2;
    if (argc == 3 && std::strcmp(argv[1], "trace") == 0) {
        if (const auto pid = ParsePid(argv[2])) status = TraceCommand(*pid);
        else std::fputs(kUsage, stderr);
    } else if (const auto arguments = ParseArguments(argc, argv)) {
        status = FromProgram(*arguments);
    } else {
        std::fputs(kUsage, stderr);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // A gatherer left at work may still read what destructors would free.
    if (gathererLeft) _exit(status);
    return status;
}
