// The crash reporter's parts that need no failing program: the bug report
// file, the note as it travels to the helper, the program seal, the
// report's text, the address windows the helper reads, the list of
// processes, and where the program finds its helper.
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "packs/crashreport/CrashNote.h"
#include "packs/crashreport/CrashSettings.h"
#include "packs/crashreport/ProgramFile.h"
#include "packs/crashreport/ProgramSeal.h"
#include "packs/crashreport/report/BugReport.h"
#include "packs/crashreport/report/BugReportFile.h"
#include "packs/crashreport/report/Disassembler.h"
#include "packs/crashreport/report/ReportText.h"
#include "packs/crashreport/report/SystemLists.h"
#include "packs/crashreport/report/TracedProcess.h"

namespace fs = std::filesystem;

namespace {

// Feeds the reporting code small made-up inputs, real temporary folders and this very process, and
// compares what comes back. Built reports all open with kStart, so SplitReports can find them
// again and a test can rebuild a whole report from its name alone. The saving and seal tests work
// in folders that vanish with the test object. Where a second process is needed it is a forked
// child, and pipes or waitpid settle the order of events between the two before anything is
// checked.
const std::string kStart = std::string(kReportStartLine) + "\n";

// Builds a report of the given size out of lines of x. With r bytes missing, a round adds min(r -
// 1, 59) x's and a line break: 100 missing bytes are filled by 60 and then 40. A single missing
// byte is left out, so 61 missing bytes end one short. A size smaller than the start line and the
// name gives just those two, longer than asked.
std::string Report(const std::string& name, size_t size)
{
    std::string text = kStart + name + "\n";
    while (text.size() + 1 < size) text += std::string(std::min<size_t>(size - text.size() - 1, 59), 'x') + "\n";
    return text;
}

// A file that cannot be opened reads as an empty string, so a comparison with the expected text
// fails instead of the read throwing.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the text can be read back by the next call.
void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Owns a new folder under the system's temporary folder and deletes it with all its contents when
// it goes out of scope.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp writes the name it chose over the six X's, so it needs a string of its own that
        // may be changed, and the X's must come last.
        std::string pattern = (fs::temp_directory_path() / "bpcrash-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// --- Fitting reports into the file's limit ---------------------------------------------------

TEST(FitReports, KeepsTheNewestWholeReportsThatFitAndCutsOnlyAReportTooLargeByItself)
{
    // Four reports of 300 bytes make the limits below plain sums: 1200 holds all four, 1199 only
    // three, 899 two and 599 one. The foreign text has 18 bytes, so with a and next it comes to
    // 618, and a limit of 600 pushes it out.
    const std::string a = Report("a", 300), b = Report("b", 300), c = Report("c", 300), next = Report("next", 300);
    const std::string foreign = "notes of the user\n";
    struct TCase {
        const char* What;
        std::vector<std::string> Existing;
        size_t Limit;
        std::string Expected;
    };
    const TCase cases[] = {
        {"all fit", {a, b}, 1200, a + b + next},
        {"exactly at the limit", {a, b, c}, 1200, a + b + c + next},
        {"one byte over drops the oldest", {a, b, c}, 1199, b + c + next},
        {"dropped whole, never in part", {a, b, c}, 899, c + next},
        {"only the new one fits", {a, b}, 599, next},
        {"text before the first report goes first", {foreign, a}, 600, a + next},
        {"no limit", {a, b, c}, 0, a + b + c + next},
    };
    for (const TCase& test : cases) {
        // The views point into test.Existing, which outlives the call.
        const std::vector<std::string_view> existing(test.Existing.begin(), test.Existing.end());
        EXPECT_EQ(FitReports(existing, next, test.Limit), test.Expected) << test.What;
    }

    // Larger than the limit by itself: cut at a line break, with the marker.
    const std::string large = Report("large", 5000);
    const std::string cut = FitReports({a}, large, 1000);
    EXPECT_LE(cut.size(), 1000u);
    // The x lines are at most 60 bytes long, so going back to a line break gives up fewer than 60
    // of the 1000 bytes. A result of 900 or less would have thrown away more than it had to.
    EXPECT_GT(cut.size(), 900u);
    // The next statement takes the marker's length off the end, which makes sense only if the
    // marker is there.
    ASSERT_TRUE(cut.ends_with(CutMarker(1000)));
    const std::string kept = cut.substr(0, cut.size() - CutMarker(1000).size());
    // What is kept is the beginning of the report, unchanged. The older report a is gone
    // altogether.
    EXPECT_TRUE(large.starts_with(kept));
    EXPECT_TRUE(kept.ends_with("\n"));
}

TEST(SplitReports, SplitsOnlyAtLinesThatAreTheStartLine)
{
    // The start line's text also stands inside the message line here. A plain search for it would
    // cut this report in two.
    const std::string first = kStart + "message: " + kReportStartLine + "\n";
    const std::string second = kStart + "x\n";
    const std::string text = "before\n" + first + second;
    const auto pieces = SplitReports(text);
    ASSERT_EQ(pieces.size(), 3u);
    // Text before the first start line is a piece of its own, which is how FitReports can be given
    // foreign text to drop.
    EXPECT_EQ(pieces[0], "before\n");
    EXPECT_EQ(pieces[1], first);
    EXPECT_EQ(pieces[2], second);
    EXPECT_TRUE(SplitReports("").empty());
}

// --- Saving ------------------------------------------------------------------------------------

class SaveTest : public testing::Test {
protected:
    // The program's folder and the state folder are two separate temporary folders, so a test can
    // tell where a report went. The folder "benchpad" is not made here: a save that falls back on
    // it has to create it.
    TSaveRequest Request(size_t limit = 100000) const
    {
        TSaveRequest request;
        request.Folder = folder_.Path().string();
        request.FileName = "bugreport.txt";
        request.Limit = limit;
        request.StateFolder = (state_.Path() / "benchpad").string();
        return request;
    }
    // Waits for the others' locks as long as a test may take.
    TSaveRequest Patient(size_t limit) const
    {
        // Should the wait run out, the report would go to the state folder and be missing from the
        // file that the test counts.
        TSaveRequest request = Request(limit);
        request.BesideLockWait = std::chrono::minutes(1);
        return request;
    }
    fs::path File() const { return folder_.Path() / "bugreport.txt"; }
    TempFolder folder_, state_;
};

TEST_F(SaveTest, AppendsToTheFileBesideTheProgramReadableByTheUserOnly)
{
    const std::string a = Report("a", 200), b = Report("b", 200);
    const TSaveResult first = SaveBugReport(a, Request());
    ASSERT_TRUE(first.Saved) << first.Error;
    EXPECT_EQ(first.Path, File().string());
    EXPECT_FALSE(first.InStateFolder);
    ASSERT_TRUE(SaveBugReport(b, Request()).Saved);
    // The second save went through with an unchanged request, so appending is the default and the
    // newer report comes last.
    EXPECT_EQ(ReadFile(File()), a + b);
    // The mask keeps the nine read, write and execute bits, which must come to 0600.
    EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Nothing is left behind but the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Path()), fs::directory_iterator()), 1);

    // Replacing instead of appending.
    TSaveRequest replace = Request();
    // Without appending, both reports already in the file have to go.
    replace.Append = false;
    ASSERT_TRUE(SaveBugReport(a, replace).Saved);
    EXPECT_EQ(ReadFile(File()), a);
}

TEST_F(SaveTest, ASymbolicLinkNamedLikeTheFileIsReplacedAndItsTargetLeftAlone)
{
    const fs::path victim = folder_.Path() / "victim";
    WriteFile(victim, "precious\n");
    fs::create_symlink(victim, File());
    const std::string a = Report("a", 200);
    ASSERT_TRUE(SaveBugReport(a, Request()).Saved);
    EXPECT_EQ(ReadFile(victim), "precious\n");
    // symlink_status looks at the name itself. fs::status would follow a link and call it a
    // regular file even if the link were still in place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(File())));
    EXPECT_EQ(ReadFile(File()), a);
}

TEST_F(SaveTest, WhenTheProgramsFolderCannotTakeTheFileItGoesToTheStateFolder)
{
    // A folder in the way of the file: nobody, not even root, can save there.
    fs::create_directory(File());
    const std::string a = Report("a", 200);
    const TSaveResult saved = SaveBugReport(a, Request());
    ASSERT_TRUE(saved.Saved) << saved.Error;
    EXPECT_TRUE(saved.InStateFolder);
    EXPECT_EQ(saved.Path, (state_.Path() / "benchpad" / "bugreport.txt").string());
    // Saved is true and Error is still filled in: it then carries the reason why the program's
    // folder was passed over.
    EXPECT_NE(saved.Error.find("not a regular file"), std::string::npos) << saved.Error;
    EXPECT_EQ(ReadFile(saved.Path), a);
    // The save made this folder itself and opened it to its owner only, 0700.
    EXPECT_EQ(fs::status(state_.Path() / "benchpad").permissions() & fs::perms::all, fs::perms::owner_all);

    // A program folder that is gone.
    TSaveRequest gone = Request();
    gone.Folder = (folder_.Path() / "gone").string();
    const TSaveResult second = SaveBugReport(a, gone);
    EXPECT_TRUE(second.Saved && second.InStateFolder);
    // The second fallback finds the first one's file and appends to it, hence the same report
    // twice.
    EXPECT_EQ(ReadFile(second.Path), a + a);
}

TEST_F(SaveTest, ProcessesSavingAtOnceLoseNoReportAndMixNone)
{
    // 4 times 25 reports of 2000 bytes come to 200000 bytes, well below the limit of 1 << 20,
    // 1048576. None may be dropped for want of room, so a missing one was lost.
    constexpr int kProcesses = 4, kReportsEach = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, which runs no destructors. A normal return would destroy
        // its copy of the fixture and delete the folders that the other processes are still using.
        if (child == 0) {
            bool ok = true;
            for (int r = 0; r < kReportsEach; ++r)
                ok = SaveBugReport(Report(std::to_string(p) + "-" + std::to_string(r), 2000), Patient(1 << 20)).Saved && ok;
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    // All the children must have ended before the file is read, or reports still to come would
    // count as lost.
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = ReadFile(File());
    std::set<std::string> names;
    for (std::string_view piece : SplitReports(text)) {
        // The name is the rest of the line after the start line, such as "2-17" for the eighteenth
        // report of the third child. Report builds the same text from it, so any byte of another
        // report mixed in shows up.
        const std::string name(piece.substr(kStart.size(), piece.find('\n', kStart.size()) - kStart.size()));
        EXPECT_EQ(piece, Report(name, 2000)) << "report " << name << " is whole";
        names.insert(name);
    }
    // The set counts a name once, so 100 names mean that each of the 100 reports arrived, not
    // merely that there are 100 pieces.
    EXPECT_EQ(names.size(), size_t(kProcesses * kReportsEach));
}

TEST_F(SaveTest, AFolderLockedByAnotherProcessSendsTheReportToTheStateFolderInsteadOfWaitingForIt)
{
    // Anyone who can read the folder can lock it; here a child process does,
    // and keeps it until told.
    int locked[2], release[2];
    // The first pipe tells the parent that the lock is held, the second tells the child to let go
    // of it.
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // flock asks for no write access, so a descriptor opened for reading is enough. The lock
        // lasts until the child ends and its descriptor closes.
        const int fd = open(folder_.Path().c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        char byte;
        [[maybe_unused]] ssize_t ignored = write(locked[1], "l", 1);
        ignored = read(release[0], &byte, 1);
        _exit(0);
    }
    char byte = 0;
    // Blocks until the child has the lock. Without this the save could get to the folder first and
    // find nothing in its way.
    ASSERT_EQ(read(locked[0], &byte, 1), 1);

    TSaveRequest request = Request();
    // A short wait keeps the test quick, as the child does not let go before the save has
    // returned.
    request.BesideLockWait = std::chrono::milliseconds(100);
    const std::string a = Report("a", 200);
    const TSaveResult saved = SaveBugReport(a, request);
    // The child is released and reaped before the first ASSERT on the result: a failing ASSERT
    // returns from the test and would leave the child waiting.
    [[maybe_unused]] ssize_t ignored = write(release[1], "go", 1);
    waitpid(holder, nullptr, 0);
    ASSERT_TRUE(saved.Saved) << saved.Error;
    EXPECT_TRUE(saved.InStateFolder);
    EXPECT_EQ(saved.Error, "another process holds the folder locked");
    EXPECT_EQ(ReadFile(saved.Path), a);
    // The report is in one place only, with nothing begun in the locked folder.
    EXPECT_FALSE(fs::exists(File()));
}

// Another user's: nobody's, whose files no test runner owns.
constexpr uid_t kAnotherUser = 65534;

TEST_F(SaveTest, AFileOfTheUsersIsRewrittenPrivateAndOneOfAnotherUsersIsLeftAlone)
{
    const std::string old = Report("old", 200), next = Report("next", 200);
    struct TCase {
        const char* What;
        bool Link;
        uid_t Owner;
        bool Replaced;  // else left alone, the report in the state folder
        const char* Why;
    };
    const TCase cases[] = {
        {"the user's file, set-user-id and writable by all", false, geteuid(), true, ""},
        {"another user's file", false, kAnotherUser, false, "bugreport.txt belongs to another user"},
        {"another user's symbolic link", true, kAnotherUser, false,
         "bugreport.txt is a symbolic link that belongs to another user"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.What);
        // Each case starts without the file and without the state folder of the one before.
        // Removing a symbolic link removes the link, not its target.
        fs::remove(File());
        fs::remove_all(state_.Path() / "benchpad");
        const fs::path target = folder_.Path() / "target";
        WriteFile(test.Link ? target : File(), old);
        if (test.Link) {
            // The target stays the test runner's own file and only the link changes hands, so a
            // refusal must come from the link's owner and not from the target's.
            fs::create_symlink(target, File());
        } else {
            // chmod is not subject to the umask, so the file really gets set-user-id and write
            // access for all.
            ASSERT_EQ(chmod(File().c_str(), 04777), 0);
        }
        if (test.Owner != geteuid()) {
            // lchown changes the link itself, where chown would follow it to the target. For a
            // plain file the two do the same.
            ASSERT_EQ(lchown(File().c_str(), test.Owner, test.Owner), 0)
                << "planting another user's file needs root (CAP_CHOWN): " << std::strerror(errno);
        }

        const TSaveResult saved = SaveBugReport(next, Request());
        ASSERT_TRUE(saved.Saved) << saved.Error;
        struct stat file;
        // lstat, so that a link left in place is described itself and not the file it leads to.
        ASSERT_EQ(lstat(File().c_str(), &file), 0);
        if (test.Replaced) {
            EXPECT_FALSE(saved.InStateFolder);
            EXPECT_EQ(ReadFile(File()), old + next);
            // The mask 07777 takes in the set-id and sticky bits too, so a mode of 04600 would
            // fail as well.
            EXPECT_EQ(file.st_mode & 07777, 0600u) << "nothing of the old file's mode is kept";
            EXPECT_EQ(file.st_uid, geteuid());
        } else {
            EXPECT_TRUE(saved.InStateFolder);
            EXPECT_EQ(saved.Error, test.Why);
            EXPECT_EQ(file.st_uid, test.Owner);
            EXPECT_EQ(ReadFile(test.Link ? target : File()), old);
            // The state folder was cleared for this case, so the file there holds the new report
            // alone, and the old one was not copied along.
            EXPECT_EQ(ReadFile(saved.Path), next);
            struct stat moved;
            ASSERT_EQ(stat(saved.Path.c_str(), &moved), 0);
            EXPECT_EQ(moved.st_mode & 07777, 0600u);
        }
        // Only the link case has a target. Removing a file that is not there is no error.
        fs::remove(target);
    }
}

TEST_F(SaveTest, ATemporaryFileLeftByAKilledSaveIsRemovedByTheNextOneAndNothingElse)
{
    // The name of a leftover: a dot, the report's file name, a dot and eight small letters or
    // digits.
    const fs::path left = folder_.Path() / ".bugreport.txt.k3x9q0zz";
    // Each of these misses that pattern in one way: four characters at the end instead of eight,
    // no dot in front, capitals instead of small letters.
    const fs::path unrelated[] = {folder_.Path() / ".bugreport.txt.keep", folder_.Path() / "bugreport.txt.k3x9q0zz",
                                  folder_.Path() / ".bugreport.txt.K3X9Q0ZZ"};
    WriteFile(left, "half a report");
    for (const fs::path& path : unrelated) WriteFile(path, "the user's");
    ASSERT_TRUE(SaveBugReport(Report("a", 200), Request()).Saved);
    EXPECT_FALSE(fs::exists(left));
    for (const fs::path& path : unrelated) EXPECT_TRUE(fs::exists(path)) << path;
}

// --- Settings and the note ---------------------------------------------------------------------

TEST(CrashSettings, PlainBoxClassesAreMatchedByWholeName)
{
    TCrashSettings settings;
    settings.PlainBoxClasses = "EDBEditError|EOther";
    EXPECT_TRUE(IsPlainBoxClass(settings, "EDBEditError"));
    EXPECT_TRUE(IsPlainBoxClass(settings, "EOther"));
    // The beginning of a listed name is not a match, as it would be for a plain search in the
    // list.
    EXPECT_FALSE(IsPlainBoxClass(settings, "EDBEdit"));
    EXPECT_FALSE(IsPlainBoxClass(settings, "EConvertError"));
    // An empty name is found at position 0 of any string, so this too fails with a plain search.
    EXPECT_FALSE(IsPlainBoxClass(settings, ""));
}

// The starting point for the tests that need a note: all zero except for the fields that
// validation looks at first and the kind. Tests then change what they are about, so a refusal can
// be put down to that change.
TCrashNote ValidNote()
{
    TCrashNote note{};
    std::memcpy(note.Magic, kNoteMagic, sizeof kNoteMagic);
    note.Version = kNoteVersion;
    note.Size = sizeof(TCrashNote);
    note.Kind = TFailureKind::Signal;
    return note;
}

TEST(CrashNote, OnlyAWellFormedNoteIsTakenAndItsTextsAreAlwaysTerminated)
{
    TCrashNote note = ValidNote();
    // Fills the whole array and leaves no terminating zero. The validated copy must give up the
    // last byte for one, hence a length of the array's size less 1.
    std::memset(note.ExceptionMessage, 'x', sizeof note.ExceptionMessage);
    const auto taken = ValidateNote(&note, sizeof note);
    // Ends the test before taken is dereferenced, since a refused note gives nothing to look at.
    ASSERT_TRUE(taken);
    EXPECT_EQ(strlen(taken->ExceptionMessage), sizeof note.ExceptionMessage - 1);

    struct TCase {
        const char* What;
        void (*Spoil)(TCrashNote&);
    };
    // Each entry spoils one field of a good note. Version and throw depth go just one past the
    // constant, so a check that is off by one is caught.
    const TCase spoilt[] = {
        {"magic", [](TCrashNote& n) { n.Magic[0] = 'X'; }},
        {"version", [](TCrashNote& n) { n.Version = kNoteVersion + 1; }},
        {"size", [](TCrashNote& n) { n.Size = 12; }},
        {"kind", [](TCrashNote& n) { n.Kind = TFailureKind(99); }},
        {"site", [](TCrashNote& n) { n.Site = TFailureSite(99); }},
        {"throw depth", [](TCrashNote& n) { n.ThrowDepth = kThrowStackDepth + 1; }},
    };
    for (const TCase& test : spoilt) {
        TCrashNote bad = ValidNote();
        test.Spoil(bad);
        EXPECT_FALSE(ValidateNote(&bad, sizeof bad)) << test.What;
    }
    // This same note was taken above at its full length, so the one byte that is missing here is
    // the only reason to refuse it.
    EXPECT_FALSE(ValidateNote(&note, sizeof note - 1));
}

TEST(FailureSummary, NamesTheSignalAndTheAddressOrTheExceptionsClassAndMessage)
{
    TCrashNote note = ValidNote();
    note.ProcessId = 1000;
    note.Signal = SIGSEGV;
    note.SignalCode = SEGV_MAPERR;
    note.FaultAddress = 0x10;
    // Marks every register as captured, so that the stack pointer and error code set below count
    // as known.
    note.CapturedRegisters = kAllRegisters;
    note.Registers[REG_RSP] = 0x7fff0000;
    // On x86-64, bit 1 of the page fault error code stands for a write, which puts "writing" into
    // the text.
    note.Registers[REG_ERR] = 2;  // a write
    EXPECT_EQ(FailureSummary(note), "SIGSEGV (segmentation fault) writing address 0x0000000000000010");
    // Eight bytes below the stack pointer is where the next push or call would write. The same
    // fault at 0x10, far from the stack, was not called an overflow.
    note.FaultAddress = 0x7fff0000 - 8;
    EXPECT_EQ(FailureSummary(note), "SIGSEGV (segmentation fault) writing address 0x000000007ffefff8: stack overflow");

    // Who sent it, as the kernel says: kill from another process, tgkill
    // from another process, raise or abort in this one.
    const struct {
        int Code;
        int Sender;
        const char* Expected;
    } sent[] = {
        {SI_USER, 42, "SIGSEGV (segmentation fault), sent by process 42"},
        {SI_TKILL, 42, "SIGSEGV (segmentation fault), sent by process 42"},
        {SI_TKILL, 1000, "SIGSEGV (segmentation fault), sent by the process itself"},
        {SI_USER, 1000, "SIGSEGV (segmentation fault), sent by the process itself"},
        {SI_QUEUE, 42, "SIGSEGV (segmentation fault), queued by process 42"},
    };
    // The sender is compared with the note's ProcessId, 1000, to tell "itself" from another
    // process. The fault address from above is still in the note, but with these codes the text
    // names the sender and no address.
    for (const auto& test : sent) {
        note.SignalCode = test.Code;
        note.SenderPid = test.Sender;
        EXPECT_EQ(FailureSummary(note), test.Expected);
    }

    TCrashNote exception = ValidNote();
    exception.Kind = TFailureKind::Exception;
    CopyNoteText(exception.ExceptionClass, std::string("EConvertError"));
    CopyNoteText(exception.ExceptionMessage, std::string("line one\nline two"));
    // The line break comes out as a backslash and an n, so the summary stays on one line whatever
    // the message holds.
    EXPECT_EQ(FailureSummary(exception), "EConvertError: line one\\nline two");
}

TEST(FormatBugReport, ShowsOnlyTheRegistersThatWereCaptured)
{
    TBugReport report;
    report.Note = ValidNote();
    report.Note.Kind = TFailureKind::Exception;
    report.ProgramPath = "/opt/benchpad31";
    report.HaveRegisters = true;
    // What getcontext fills in for an exception: not RAX, R10, R11 or the
    // flags, whatever the record held there.
    for (int index : {REG_RBX, REG_RBP, REG_RSP, REG_RIP, REG_R12}) report.Note.CapturedRegisters |= 1u << index;
    // Every register gets a value, captured or not. Only the mask in the note can keep the others
    // out of the text.
    for (uint64_t& value : report.Registers.Values) value = 0x3ff98d06b987cd49;
    const std::string text = FormatBugReport(report);
    const size_t start = text.find("\ncpu registers:\n");
    ASSERT_NE(start, std::string::npos) << text;
    // Cuts out the section from its heading to the next blank line, so that a register's name
    // elsewhere in the report does not count. The search starts at start + 1 because start is
    // itself a line break.
    const std::string registers = text.substr(start, text.find("\n\n", start + 1) - start);
    for (const char* shown : {"RBX", "RBP", "RSP", "RIP", "R12"}) EXPECT_NE(registers.find(shown), std::string::npos) << shown;
    for (const char* unknown : {"RAX", "R10", "R11", "EFL", "RCX", "R8 "})
        EXPECT_EQ(registers.find(unknown), std::string::npos) << unknown << " was not captured:\n" << registers;
}

TEST(ReportGatherer, StopsAtItsDeadlineAndTheReportSaysSo)
{
    // This process, read as the helper reads a failed one.
    TTracedProcess self(getpid());
    self.ReadMappings();
    TCrashNote note = ValidNote();
    // The note names this process, so the gatherer reports on the same process that self reads.
    note.ProcessId = getpid();
    note.Kind = TFailureKind::Trace;
    TCrashSettings settings;
    // The 7 has to turn up in the report's sentence. The deadline itself is handed to the gatherer
    // below, so no case has to wait for seconds to pass.
    settings.ReportTimeLimit = 7;
    const auto now = std::chrono::steady_clock::now();
    struct TCase {
        const char* What;
        std::chrono::steady_clock::time_point Deadline;
        bool Incomplete;
    };
    const TCase cases[] = {
        {"time enough", now + std::chrono::minutes(5), false},
        {"no time left", now - std::chrono::seconds(1), true},
    };
    for (const TCase& test : cases) {
        TReportGatherer gatherer(note, "/opt/bp/benchpad31", settings, self, test.Deadline);
        gatherer.Run();
        // The wait has a limit of its own, five minutes in both cases. It must succeed for the
        // deadline already past too: the gatherer then stops by itself and is done, just with less
        // in hand.
        EXPECT_TRUE(gatherer.WaitUntilDone(now + std::chrono::minutes(5))) << test.What;
        const TBugReport report = gatherer.Snapshot();
        EXPECT_EQ(report.Incomplete, test.Incomplete) << test.What;
        // Empty modules and the Incomplete flag go together: the report with time enough must list
        // some, the late one none.
        EXPECT_EQ(report.Modules.empty(), test.Incomplete) << test.What << ": the modules are listed in time only";
        const std::string text = FormatBugReport(report);
        EXPECT_EQ(text.find("incomplete        : the 7 seconds for the report ran out") != std::string::npos,
                  test.Incomplete)
            << test.What << ":\n" << text.substr(0, 600);
    }
}

// --- Report text ---------------------------------------------------------------------------------

TEST(Printable, LeavesTextAndValidUtf8AloneAndEscapesWhatCouldBreakALine)
{
    // A backslash is doubled so that a real one cannot be taken for the start of an escape. C3
    // before a blank lacks its second byte, and C0 AF is a slash spelt in two bytes, which UTF-8
    // forbids. E2 80 A8 is valid, but it is U+2028, a line separator. The text with the zero byte
    // needs its length, 10, or it would end at the zero.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"tab\tnew\nline\rreturn", "tab\\tnew\\nline\\rreturn"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"bad \xc3 end", "bad \\xc3 end"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"separator \xe2\x80\xa8 here", "separator \\xe2\\x80\\xa8 here"},
        {std::string("nul \0 byte", 10), "nul \\x00 byte"},
        {"\x1b[31mred", "\\x1b[31mred"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Printable(text), expected) << text;
}

// --- Where the helper reads ----------------------------------------------------------------------

TEST(MemoryMap, ReadsEachMappingAndSkipsWhatIsNoMapping)
{
    // The last four lines must be skipped: plain words, an end below its start, addresses of 17
    // digits that do not fit 64 bits, and a line that stops after the range. The fourth line's
    // path has blanks in it and must be kept whole.
    const std::string text =
        "55d4c4a00000-55d4c4a1c000 r--p 00000000 fd:01 1234                       /opt/app/benchpad31\n"
        "7ffc1c2fd000-7ffc1c31e000 rw-p 00000000 00:00 0                          [stack]\n"
        "7f00aa000000-7f00aa001000 ---p 00000000 00:00 0 \n"
        "7f00ab000000-7f00ab001000 r-xp 00000000 fd:01 99   /opt/my app/lib with spaces.so\n"
        "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]\n"
        "not a mapping\n"
        "2000-1000 r--p 00000000 00:00 0\n"
        "10000000000000000-10000000000001000 r--p 00000000 00:00 0\n"
        "1000-2000";
    const std::vector<TMapping> mappings = ParseMemoryMap(text);
    // Five of the nine lines are mappings. The checks below index into them, so a wrong count ends
    // the test here.
    ASSERT_EQ(mappings.size(), 5u);
    EXPECT_EQ(mappings[0].Start, 0x55d4c4a00000u);
    EXPECT_EQ(mappings[0].End, 0x55d4c4a1c000u);
    EXPECT_TRUE(mappings[0].Readable);
    EXPECT_FALSE(mappings[0].Writable);
    EXPECT_EQ(mappings[0].Path, "/opt/app/benchpad31");
    EXPECT_TRUE(mappings[1].Writable);
    EXPECT_EQ(mappings[1].Path, "[stack]");
    EXPECT_FALSE(mappings[2].Readable);
    // A mapping without a name has an empty path, not the blank that ends its line.
    EXPECT_EQ(mappings[2].Path, "");
    EXPECT_EQ(mappings[3].Path, "/opt/my app/lib with spaces.so");
    // The top bit of this address is set, so it survives only if it is read as an unsigned 64-bit
    // number.
    EXPECT_EQ(mappings[4].End, 0xffffffffff601000u);
}

TEST(AddressWindows, StayInsideTheMappingThatHoldsTheAddressWhateverTheNumbers)
{
    const uint64_t top = 0xffffffffffffffffull;
    // End is the first address past a mapping. The last one ends at top, so the byte at top itself
    // belongs to none, and a window around it is empty.
    const std::vector<TMapping> mappings = {
        {0x1000, 0x3000, true, false, "code"},
        {0x5000, 0x6000, false, false, ""},
        {0x7000, 0x9000, true, true, "[stack]"},
        {top - 0x1fff, top, true, false, "the top"},
    };
    struct TCase {
        const char* What;
        uint64_t Address, Before, After;
        TAddressWindow Expected;
    };
    // The last two cases overflow if simply added up: top - 0x10 plus top wraps to top - 0x11, and
    // 0x1001 less top wraps to 0x1002. The window has to stop at the mapping's edge instead,
    // giving an end of top and a start of 0x1000.
    const TCase cases[] = {
        {"inside", 0x2000, 0x100, 0x100, {0x1f00, 0x2100}},
        {"clipped at the start", 0x1010, 0x100, 0x10, {0x1000, 0x1020}},
        {"clipped at the end", 0x2ff0, 0, 0x100, {0x2ff0, 0x3000}},
        {"address 0", 0, 0x100, 0x100, {}},
        {"the last byte of the address space", top, 0x100, 0x100, {}},
        {"unmapped", 0x4000, 0x100, 0x100, {}},
        {"not readable", 0x5800, 0x100, 0x100, {}},
        {"a window past the end of the address space", top - 0x10, 0x10, top, {top - 0x20, top}},
        {"a window before address 0", 0x1001, top, 1, {0x1000, 0x1002}},
    };
    for (const TCase& test : cases) {
        const TAddressWindow window = WindowAround(mappings, test.Address, test.Before, test.After);
        EXPECT_EQ(window.Start, test.Expected.Start) << test.What;
        EXPECT_EQ(window.End, test.Expected.End) << test.What;
    }

    // The stack dump: from the stack pointer, or after an overflow from
    // where the stack begins, when that is within reach.
    const struct {
        const char* What;
        uint64_t Sp;
        TAddressWindow Expected;
    } stacks[] = {
        {"in the stack", 0x8000, {0x8000, 0x8200}},
        {"near its top", 0x8f00, {0x8f00, 0x9000}},
        {"in the guard below", 0x6800, {0x7000, 0x7200}},
        {"too far below the stack", 0x3800, {}},
        {"at the top of the address space", top, {}},
    };
    for (const auto& test : stacks) {
        // Asks for 0x200 bytes with a reach of 0x1000. From 0x6800 the readable stack at 0x7000 is
        // 0x800 away, so the dump starts there. From 0x3800 it is 0x3800 away, too far. At 0x8f00
        // the end, 0x9100, is clipped to 0x9000.
        const TAddressWindow window = StackWindow(mappings, test.Sp, 0x200, 0x1000);
        EXPECT_EQ(window.Start, test.Expected.Start) << test.What;
        EXPECT_EQ(window.End, test.Expected.End) << test.What;
    }
}

// Kept out of line so that there is a function body at its address to disassemble.
__attribute__((noinline)) int Doubled(int value) { return value * 2 + 1; }

TEST(DisassembleAround, DecodesRealCodeAndNothingWhereThereIsNoCode)
{
    TTracedProcess self(getpid());
    // A page that was mapped and is no longer.
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    munmap(page, 4096);
    // Read only after munmap. An earlier list would still hold the page, and the case of the
    // unmapped page would test something else.
    self.ReadMappings();
    const uint64_t code = reinterpret_cast<uintptr_t>(&Doubled);
    // The start is known and the program counter lies one byte past it. The listing must begin at
    // the start, and exactly one instruction may be marked as the target.
    const auto real = DisassembleAround(self, code, 0, code + 1, 5);
    ASSERT_FALSE(real.empty()) << "the code of a function of this program";
    EXPECT_EQ(std::count_if(real.begin(), real.end(), [](const TInstruction& i) { return i.Target; }), 1);
    EXPECT_EQ(real.front().Address, code);

    // The addresses at the top are there for the arithmetic: the last page's start plus 4096 wraps
    // round to 0.
    const struct {
        const char* What;
        uint64_t Pc;
    } nowhere[] = {
        {"address 0", 0},
        {"the last page", 0xfffffffffffff000ull},
        {"the last byte", 0xffffffffffffffffull},
        {"an unmapped page", reinterpret_cast<uintptr_t>(page)},
    };
    for (const auto& test : nowhere) {
        // Each address is tried without a known start and then as its own start, so neither way
        // may come up with instructions.
        EXPECT_TRUE(DisassembleAround(self, 0, 0, test.Pc, 5).empty()) << test.What;
        EXPECT_TRUE(DisassembleAround(self, test.Pc, 64, test.Pc, 1000).empty()) << test.What << ", its start known";
    }
}

TEST(TracedProcess, SaysInOneSentenceWhyAProcessCannotBeTraced)
{
    // A child that this process traces already, stopped until it is let go.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Makes the parent this child's tracer. The stop that follows holds the child and lets the
        // parent's waitpid return.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        _exit(0);
    }
    int status = 0;
    // Waits for the stop, after which the tracing is certainly in place. Attaching earlier might
    // find a child not yet traced.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    std::string traced;
    {
        // The object lives in a block of its own, so it is gone before the child is let go.
        TTracedProcess process(child);
        EXPECT_FALSE(process.Attach(traced));
    }
    // Detaching with no signal drops the SIGSTOP, so the child runs on to its _exit.
    ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    // Reaps the child. Until then it would linger as a zombie, and its process number would still
    // exist.
    waitpid(child, &status, 0);
    EXPECT_EQ(traced, "process " + std::to_string(child) + " is already traced by process " + std::to_string(getpid()));

    // The child is gone now: there is no such process.
    std::string gone;
    TTracedProcess process(child);
    EXPECT_FALSE(process.Attach(gone));
    EXPECT_EQ(gone, "there is no process " + std::to_string(child));
}

// --- The list of processes ---------------------------------------------------------------------------

TEST(ListProcesses, NamesTheUsersAndTheSystemsProcessesAndNotAnotherPersons)
{
    // Another person's process: as root, a child that becomes someone else;
    // else this process, seen as by another person.
    const uid_t person = 54321;
    // These values serve when the test does not run as root: this process is the one looked for,
    // and the list is made for a user who does not own it.
    pid_t other = getpid();
    uid_t viewer = person;
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    if (geteuid() == 0) {
        viewer = 0;
        other = fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            char byte;
            // The group goes first: once the user is changed, the process has no right left to
            // change its group.
            if (setresgid(person, person, person) != 0 || setresuid(person, person, person) != 0) _exit(1);
            [[maybe_unused]] ssize_t ignored = write(ready[1], "u", 1);
            ignored = read(release[0], &byte, 1);
            _exit(0);
        }
        char byte = 0;
        // Waits until the child has changed its user. Before that it is still root's and would be
        // listed by name.
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
    } else {
        // The processes of system accounts are named to everyone, so under such an account nothing
        // would be hidden and the test would prove nothing.
        ASSERT_FALSE(IsSystemAccount(geteuid())) << "run as a system account: no person's process to look at";
    }
    const std::vector<TProcessInfo> processes = ListProcesses(viewer);
    // Let go only after the list is made, or the child might be gone from it.
    if (other != getpid()) {
        [[maybe_unused]] ssize_t ignored = write(release[1], "go", 1);
        waitpid(other, nullptr, 0);
    }
    const auto find = [&](pid_t pid) {
        return std::find_if(processes.begin(), processes.end(), [&](const TProcessInfo& p) { return p.Pid == pid; });
    };
    const auto hidden = find(other);
    // Another person's process stays in the list with its number. Only its name and user are
    // withheld.
    ASSERT_NE(hidden, processes.end());
    EXPECT_EQ(hidden->Name, "(not shown)");
    EXPECT_EQ(hidden->User, "(another user)");
    // Process 1 is the system's, and named.
    const auto init = find(1);
    // Process 1 is not visible everywhere, so its absence is no failure.
    if (init != processes.end()) {
        EXPECT_NE(init->Name, "(not shown)");
    }
}

// --- Where the program finds its helper --------------------------------------------------------

TEST(HelperPath, IsAlwaysAbsoluteAndBesideTheProgramNeverABareName)
{
    // The path from /proc wins, even over a different way of starting. Without it an absolute
    // start path is taken as it is, and a relative one is joined to the working folder: /opt/bp
    // and bin/benchpad31 give /opt/bp/bin/benchpad31. A slash at the folder's end is not doubled.
    // Where no absolute path can be made, the result is empty rather than a guess.
    const struct {
        const char* What;
        const char* ProcSelfExe;
        const char* StartedAs;
        const char* WorkingFolder;
        const char* Program;
        const char* Helper;
    } cases[] = {
        {"/proc readable", "/opt/bp/benchpad31", "./benchpad31", "/home/u", "/opt/bp/benchpad31", "/opt/bp/bpcrash"},
        {"/proc hidden, started by its path", "", "/opt/bp/benchpad31", "/home/u", "/opt/bp/benchpad31",
         "/opt/bp/bpcrash"},
        {"/proc hidden, started relative to the working folder", "", "bin/benchpad31", "/opt/bp", "/opt/bp/bin/benchpad31",
         "/opt/bp/bin/bpcrash"},
        {"/proc hidden, started by a bare name", "", "benchpad31", "/opt/bp/", "/opt/bp/benchpad31", "/opt/bp/bpcrash"},
        {"nothing known", "", "", "/home/u", "", ""},
        {"no working folder", "", "benchpad31", "", "", ""},
        {"a relative working folder", "", "benchpad31", "home/u", "", ""},
    };
    for (const auto& test : cases) {
        const std::string program = LocateProgramFile(test.ProcSelfExe, test.StartedAs, test.WorkingFolder);
        EXPECT_EQ(program, test.Program) << test.What;
        EXPECT_EQ(HelperPathFor(program), test.Helper) << test.What;
    }
    EXPECT_EQ(HelperPathFor("bpcrash"), "") << "a bare name names no folder";
    // The cut comes after the last slash, so a program in the root folder keeps the slash.
    EXPECT_EQ(HelperPathFor("/benchpad31"), "/bpcrash");
}

// --- The program seal -------------------------------------------------------------------------

TEST(Crc32c, IsTheCastagnoliChecksum)
{
    const std::string check = "123456789";
    // The published check value of CRC-32C for these nine digits. The common CRC-32 gives another
    // value for them, so a mix-up of the two shows here.
    EXPECT_EQ(Crc32c(0, reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xE3069283u);
    // In pieces, the same.
    const uint32_t first = Crc32c(0, reinterpret_cast<const uint8_t*>(check.data()), 4);
    // The finished checksum of the first four bytes goes in as the start for the other five, so a
    // caller can carry on from any result without adjusting it.
    EXPECT_EQ(Crc32c(first, reinterpret_cast<const uint8_t*>(check.data() + 4), 5), 0xE3069283u);
}

// This test program is sealed after linking, as the programs are.
class SealTest : public testing::Test {
protected:
    SealTest()
    {
        char path[4096];
        // readlink adds no terminating zero, so the string is built from the length. A failure
        // returns -1, which is raised to 0 and leaves the path empty.
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        self_ = std::string(path, size_t(std::max<ssize_t>(length, 0)));
        bytes_ = ReadFile(self_);
    }
    // A copy of this program with one byte changed.
    std::string CopyWith(size_t offset, bool flip)
    {
        std::string bytes = bytes_;
        // Turns over the lowest bit, which changes the byte whatever its value. Without flip the
        // offset plays no part and the copy is exact.
        if (flip) bytes[offset] = char(bytes[offset] ^ 0x01);
        // Every copy has the same name, so each replaces the last, and a path returned earlier
        // then leads to the newer contents. Check one before making the next.
        const fs::path copy = folder_.Path() / "copy";
        WriteFile(copy, bytes);
        return copy.string();
    }
    // Where a section lies in the file.
    std::pair<uint64_t, uint64_t> SectionRange(const char* wanted) const
    {
        const auto* file = reinterpret_cast<const uint8_t*>(bytes_.data());
        Elf64_Ehdr header;
        std::memcpy(&header, file, sizeof header);
        Elf64_Shdr names;
        // The section names are in a section of their own, whose header is number e_shstrndx in
        // the table. Headers are 64 bytes each, so number 30 lies 1920 bytes past e_shoff. memcpy
        // is used because the bytes in the string need not be aligned for the struct.
        std::memcpy(&names, file + header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr), sizeof names);
        for (int i = 0; i < header.e_shnum; ++i) {
            Elf64_Shdr section;
            std::memcpy(&section, file + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof section);
            // sh_name is not a name but an offset into the names section.
            if (std::strcmp(reinterpret_cast<const char*>(file + names.sh_offset + section.sh_name), wanted) == 0)
                return {section.sh_offset, section.sh_size};
        }
        // A section that is not there has size 0, which the caller must check before it changes a
        // byte at the offset.
        return {0, 0};
    }
    std::string self_, bytes_;
    TempFolder folder_;
};

TEST_F(SealTest, TheSealedProgramIsIntactAndAnyChangeToWhatIsLoadedIsNoticed)
{
    // The first check looks at the running program, the second at an exact copy of its file. As
    // the copy is intact, damage found below comes from the changed byte and not from copying.
    EXPECT_EQ(CheckProgramSeal(), TSealCheck::Intact);
    EXPECT_EQ(CheckProgramFileSeal(CopyWith(0, false)), TSealCheck::Intact);
    const auto text = SectionRange(".text"), rodata = SectionRange(".rodata"), comment = SectionRange(".comment");
    ASSERT_GT(text.second, 0u);
    ASSERT_GT(rodata.second, 0u);
    ASSERT_GT(comment.second, 0u);
    // One bit in the middle of the code and one at the start of the constants: both are loaded, so
    // both must count.
    EXPECT_EQ(CheckProgramFileSeal(CopyWith(text.first + text.second / 2, true)), TSealCheck::Damaged);
    EXPECT_EQ(CheckProgramFileSeal(CopyWith(rodata.first, true)), TSealCheck::Damaged);
    // What is not loaded does not count.
    EXPECT_EQ(CheckProgramFileSeal(CopyWith(comment.first, true)), TSealCheck::Intact);
    // Unsealed: the checksum's flag cleared.
    const auto layout = FindSealLayout(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size());
    ASSERT_TRUE(layout);
    // Flipping the lowest bit turns a flag of 1 into 0. The answer must then be that there is no
    // seal, not that the program is damaged.
    EXPECT_EQ(CheckProgramFileSeal(CopyWith(layout->SealOffset + offsetof(TProgramSeal, Sealed), true)),
              TSealCheck::NotSealed);
    // A file that cannot be read counts as damaged and not as unsealed.
    EXPECT_EQ(CheckProgramFileSeal((folder_.Path() / "missing").string()), TSealCheck::Damaged);
}

TEST_F(SealTest, AFileThatIsNoSealedProgramHasNoSealLayout)
{
    const auto* file = reinterpret_cast<const uint8_t*>(bytes_.data());
    EXPECT_TRUE(FindSealLayout(file, bytes_.size()));
    // A 64-bit ELF header has 64 bytes, so this is one byte short of a whole one.
    EXPECT_FALSE(FindSealLayout(file, 63)) << "cut inside the header";
    EXPECT_FALSE(FindSealLayout(file, bytes_.size() / 2)) << "cut before the section headers";
    std::string notElf = bytes_;
    // Byte 1 is the E of the ELF mark at the start of the file. All else stays as it was, so the
    // mark alone decides.
    notElf[1] = 'X';
    EXPECT_FALSE(FindSealLayout(reinterpret_cast<const uint8_t*>(notElf.data()), notElf.size()));
}

}  // namespace
