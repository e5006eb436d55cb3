// bpcrash, the crash reporter's helper. A program that carries the reporter
// starts it when it fails (see CrashReport.h):
//
//   bpcrash --pid PID --note ADDRESS --socket FD
//
// It reads the note the program left at ADDRESS, stops every thread of the
// program, makes the bug report, saves it, shows the box, and answers on the
// socket what the user chose: 'c' to go on, 'x' to end. A report asked for
// with madTraceProcess is only saved; a damaged program file only said.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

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

// A debugger that called madTraceProcess holds the program until it lets
// go; the report of its threads waits that long at most.
constexpr auto kDebuggerWait = std::chrono::seconds(30);
// How long a program told to end may take before it is restarted anyway.
constexpr auto kEndWait = std::chrono::seconds(5);

struct TArguments {
    pid_t Pid = 0;
    uint64_t Note = 0;
    int Socket = -1;
};

bool ParseNumber(const char* text, int base, uint64_t limit, uint64_t& value)
{
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text, &end, base);
    if (errno || *end || number > limit) return false;
    value = number;
    return true;
}

std::optional<TArguments> ParseArguments(int argc, char** argv)
{
    TArguments arguments;
    uint64_t pid = 0, socket = 0, note = 0;
    bool havePid = false, haveNote = false, haveSocket = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--pid") havePid = ParseNumber(argv[i + 1], 10, INT_MAX, pid) && pid > 0;
        else if (option == "--note") haveNote = ParseNumber(argv[i + 1], 16, UINT64_MAX, note) && note != 0;
        else if (option == "--socket") haveSocket = ParseNumber(argv[i + 1], 10, INT_MAX, socket) && socket > 2;
        else return std::nullopt;
    }
    if (argc % 2 != 1 || !havePid || !haveNote || !haveSocket) return std::nullopt;
    arguments.Pid = pid_t(pid);
    arguments.Note = note;
    arguments.Socket = int(socket);
    return arguments;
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
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

std::string WorkingFolderOf(pid_t pid)
{
    char path[PATH_MAX];
    const ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string("/");
}

TSaveResult Save(const std::string& report, const TCrashNote& note, const TCrashSettings& settings)
{
    TSaveRequest request;
    request.Folder = FolderOf(note.ProgramPath);
    request.FileName = settings.BugRepFile.substr(settings.BugRepFile.find_last_of('/') + 1);
    if (request.FileName.empty() || request.FileName == "." || request.FileName == "..") request.FileName = "bugreport.txt";
    request.Limit = size_t(std::max(0, settings.BugRepFileSize));
    request.Append = settings.AppendBugReps;
    request.StateFolder = DefaultStateFolder();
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

std::string WhyNoContinue(const TCrashNote& note)
{
    switch (note.Kind) {
    case TFailureKind::Signal: return "The application cannot continue after a fatal signal.";
    case TFailureKind::Terminate: return "The application cannot continue after std::terminate.";
    case TFailureKind::Exception:
        if (note.Site == TFailureSite::Initialization)
            return "The application cannot continue: the error occurred while it was starting.";
        if (note.Site == TFailureSite::Body) return "The application cannot continue: its main part has ended.";
        break;
    default: break;
    }
    return {};
}

// Starts the program again, from its path and in its working folder, once
// the failed one has ended; detached from the helper.
void Restart(pid_t pid, const std::string& program, const std::string& folder)
{
    const int watch = int(syscall(SYS_pidfd_open, pid, 0));
    if (watch >= 0) {
        pollfd ended{watch, POLLIN, 0};
        poll(&ended, 1, int(std::chrono::milliseconds(kEndWait).count()));
        close(watch);
    }
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            close_range(3, ~0u, 0);
            DefaultSignals();
            if (chdir(folder.c_str()) != 0) _exit(127);
            const char* argv[] = {program.c_str(), nullptr};
            execve(program.c_str(), const_cast<char* const*>(argv), environ);
            _exit(127);
        }
        _exit(0);
    }
    if (child > 0) waitpid(child, nullptr, 0);
}

std::vector<TScreenInfo> ScreensNow()
{
    std::vector<TScreenInfo> screens;
    if (!Screen) return screens;
    for (const TMonitorInfo& monitor : Screen->Monitors())
        screens.push_back({monitor.Name, monitor.Left, monitor.Top, monitor.Width, monitor.Height,
                           monitor.PixelsPerInch, monitor.BitsPerPixel, monitor.Primary});
    return screens;
}

// --- The failure, with boxes ------------------------------------------------------------------

struct TFailure {
    TArguments Arguments;
    TCrashNote Note{};
    TCrashSettings Settings;
    std::string WorkingFolder;
    // Gathered on a thread of its own while the boxes come up.
    TBugReport Report;
    std::atomic<bool> Gathered{false};
    std::thread Gatherer;
    char Decision = 'x';
    bool Restart = false;
};
TFailure failure;

// How often the wait box looks whether the report is there.
constexpr auto kGatherPoll = std::chrono::milliseconds(5);

void AwaitReport()
{
    while (!failure.Gathered) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(kGatherPoll);
    }
    failure.Gatherer.join();
}

void HandleFailureWithBoxes()
{
    const TCrashSettings& settings = failure.Settings;
    const TCrashNote& note = failure.Note;
    const std::string appName = ProgramName(note);
    // The screen as the failure left it, before any box covers it.
    const std::unique_ptr<TScreenImage> screenshot = WidgetSet()->CaptureScreen();

    TWaitBox* wait = nullptr;
    if (settings.PlWaitBox && !failure.Gathered) {
        wait = new TWaitBox(Application, settings);
        wait->Show();
    }
    AwaitReport();
    failure.Report.Hardware.Screens = ScreensNow();
    const std::string text = FormatBugReport(failure.Report);

    TExceptionBoxContent content;
    content.AppName = appName;
    content.Summary = FailureSummary(note);
    content.CanContinue = note.CanContinue;
    content.WhyNoContinue = WhyNoContinue(note);
    bool saved = false;
    if (note.Duplicate) {
        content.Notes.push_back("This error was reported before in this run; no second bug report was saved.");
    } else if (settings.AutoSave) {
        content.Notes.push_back(SaveNote(Save(text, note, settings)));
        saved = true;
    }
    delete wait;

    bool sent = false;
    auto* box = new TExceptionBox(Application, settings, content);
    for (bool asking = true; asking;) {
        switch (box->Ask()) {
        case TBoxChoice::Send:
            SendBugReport(settings, appName, text, screenshot.get());
            sent = true;
            break;
        case TBoxChoice::Show: {
            auto* view = new TReportView(Application, settings, BoxTitle(settings, appName) + " - bug report", text);
            view->ShowModal();
            delete view;
            break;
        }
        case TBoxChoice::Continue:
            failure.Decision = 'c';
            asking = false;
            break;
        case TBoxChoice::Restart:
            failure.Restart = true;
            asking = false;
            break;
        case TBoxChoice::Close: asking = false; break;
        }
    }
    delete box;
    if (!saved && !sent && !note.Duplicate && settings.AutoSaveIfNotSent) Save(text, note, settings);
}

void ShowDamaged()
{
    const TCrashSettings& settings = failure.Settings;
    ShowMessageWithDetails(settings, BoxTitle(settings, ProgramName(failure.Note)),
                           "The program file is damaged: it does not match the checksum stored in it when it was "
                           "built. Please install the program again.",
                           "program: " + Printable(failure.Note.ProgramPath));
}

int RunWithBoxes(void (*body)())
{
    return RunProgram({{"QtWidgetSet", QtWidgetSetInitialization, QtWidgetSetFinalization},
                       {"Forms", FormsInitialization, FormsFinalization},
                       {"StdCtrls", StdCtrlsInitialization, StdCtrlsFinalization}},
                      body);
}

std::optional<TCrashNote> ReadNote(const TArguments& arguments)
{
    const TTracedProcess reader(arguments.Pid);
    std::vector<char> bytes(sizeof(TCrashNote));
    if (reader.ReadMemory(arguments.Note, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    const auto note = ValidateNote(bytes.data(), bytes.size());
    if (!note || note->ProcessId != arguments.Pid) return std::nullopt;
    return note;
}

int Trace(const TArguments& arguments, const TCrashNote& note, const TCrashSettings& settings)
{
    const auto deadline = std::chrono::steady_clock::now() + kDebuggerWait;
    for (;;) {
        const pid_t tracer = TracerOf(arguments.Pid);
        if (tracer < 0) return 1;
        if (tracer == 0) break;
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "bpcrash: process %d is still held by process %d; no report of its threads\n",
                         int(arguments.Pid), int(tracer));
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    TTracedProcess process(arguments.Pid);
    std::string error;
    if (!process.Attach(error)) {
        std::fprintf(stderr, "bpcrash: %s\n", error.c_str());
        return 1;
    }
    const TBugReport report = GatherBugReport(note, settings, process);
    process.Detach();
    const TSaveResult saved = Save(FormatBugReport(report), note, settings);
    if (!saved.Saved) std::fprintf(stderr, "bpcrash: %s\n", saved.Error.c_str());
    return saved.Saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto arguments = ParseArguments(argc, argv);
    if (!arguments) {
        std::fprintf(stderr, "usage: bpcrash --pid PID --note ADDRESS --socket FD\n"
                             "(started by a program that carries the crash reporter, when it fails)\n");
        return 2;
    }
    CloseInheritedDescriptors(arguments->Socket);
    UnblockSignals();
    // The program says when it has let the helper trace it.
    char go = 0;
    while (read(arguments->Socket, &go, 1) < 0 && errno == EINTR) {}
    if (go != 'g') return 1;
    const auto note = ReadNote(*arguments);
    if (!note) {
        std::fprintf(stderr, "bpcrash: no note of a failure at %s in process %d\n", Hex(arguments->Note).c_str(),
                     int(arguments->Pid));
        return 1;
    }
    failure.Arguments = *arguments;
    failure.Note = *note;
    failure.Settings = DecodeCrashSettings(note->Settings);
    if (note->Kind == TFailureKind::Trace) return Trace(*arguments, *note, failure.Settings);

    if (note->Kind == TFailureKind::Damaged) {
        if (HaveDisplay()) RunWithBoxes(ShowDamaged);
        else std::fprintf(stderr, "bpcrash: %s is damaged: it does not match its checksum\n", note->ProgramPath);
        Answer(arguments->Socket, 'x');
        return 0;
    }

    // Every thread stops now, before anything slow happens; the report is
    // gathered from then on.
    failure.WorkingFolder = WorkingFolderOf(arguments->Pid);
    TTracedProcess process(arguments->Pid);
    std::string error;
    if (!process.Attach(error)) std::fprintf(stderr, "bpcrash: %s\n", error.c_str());
    failure.Gatherer = std::thread([&process] {
        failure.Report = GatherBugReport(failure.Note, failure.Settings, process);
        failure.Gathered = true;
    });
    if (HaveDisplay()) {
        RunWithBoxes(HandleFailureWithBoxes);
    } else {
        // Nowhere to show a box: the report is saved, the program ends.
        failure.Gatherer.join();
        if (!note->Duplicate) {
            const TSaveResult saved = Save(FormatBugReport(failure.Report), *note, failure.Settings);
            std::fprintf(stderr, "bpcrash: %s\n", SaveNote(saved).c_str());
        }
    }
    // Whatever happened to the boxes, the report is complete before the
    // process is let go.
    if (failure.Gatherer.joinable()) failure.Gatherer.join();
    Answer(arguments->Socket, failure.Decision);
    process.Detach();
    if (failure.Restart) Restart(arguments->Pid, note->ProgramPath, failure.WorkingFolder);
    return 0;
}
