// The crash reporter's parts that need no failing program: the bug report
// file, the settings and the note as they travel to the helper, the
// program seal, the report's text escaping and the processor features.
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "packs/crashreport/CrashNote.h"
#include "packs/crashreport/CrashSettings.h"
#include "packs/crashreport/ProgramSeal.h"
#include "packs/crashreport/report/BugReport.h"
#include "packs/crashreport/report/BugReportFile.h"
#include "packs/crashreport/report/ReportText.h"

namespace fs = std::filesystem;

namespace {

const std::string kStart = std::string(kReportStartLine) + "\n";

std::string Report(const std::string& name, size_t size)
{
    std::string text = kStart + name + "\n";
    while (text.size() + 1 < size) text += std::string(std::min<size_t>(size - text.size() - 1, 59), 'x') + "\n";
    return text;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class TempFolder {
public:
    TempFolder()
    {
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
        const std::vector<std::string_view> existing(test.Existing.begin(), test.Existing.end());
        EXPECT_EQ(FitReports(existing, next, test.Limit), test.Expected) << test.What;
    }

    // Larger than the limit by itself: cut at a line break, with the marker.
    const std::string large = Report("large", 5000);
    const std::string cut = FitReports({a}, large, 1000);
    EXPECT_LE(cut.size(), 1000u);
    EXPECT_GT(cut.size(), 900u);
    ASSERT_TRUE(cut.ends_with(CutMarker(1000)));
    const std::string kept = cut.substr(0, cut.size() - CutMarker(1000).size());
    EXPECT_TRUE(large.starts_with(kept));
    EXPECT_TRUE(kept.ends_with("\n"));
}

TEST(SplitReports, SplitsOnlyAtLinesThatAreTheStartLine)
{
    const std::string first = kStart + "message: " + kReportStartLine + "\n";
    const std::string second = kStart + "x\n";
    const std::string text = "before\n" + first + second;
    const auto pieces = SplitReports(text);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], "before\n");
    EXPECT_EQ(pieces[1], first);
    EXPECT_EQ(pieces[2], second);
    EXPECT_TRUE(SplitReports("").empty());
}

// --- Saving ------------------------------------------------------------------------------------

class SaveTest : public testing::Test {
protected:
    TSaveRequest Request(size_t limit = 100000) const
    {
        TSaveRequest request;
        request.Folder = folder_.Path().string();
        request.FileName = "bugreport.txt";
        request.Limit = limit;
        request.StateFolder = (state_.Path() / "benchpad").string();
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
    EXPECT_EQ(ReadFile(File()), a + b);
    EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Nothing is left behind but the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Path()), fs::directory_iterator()), 1);

    // Replacing instead of appending.
    TSaveRequest replace = Request();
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
    EXPECT_NE(saved.Error.find("not a regular file"), std::string::npos) << saved.Error;
    EXPECT_EQ(ReadFile(saved.Path), a);
    EXPECT_EQ(fs::status(state_.Path() / "benchpad").permissions() & fs::perms::all, fs::perms::owner_all);

    // A program folder that is gone.
    TSaveRequest gone = Request();
    gone.Folder = (folder_.Path() / "gone").string();
    const TSaveResult second = SaveBugReport(a, gone);
    EXPECT_TRUE(second.Saved && second.InStateFolder);
    EXPECT_EQ(ReadFile(second.Path), a + a);
}

TEST_F(SaveTest, ProcessesSavingAtOnceLoseNoReportAndMixNone)
{
    constexpr int kProcesses = 4, kReportsEach = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            for (int r = 0; r < kReportsEach; ++r)
                ok = SaveBugReport(Report(std::to_string(p) + "-" + std::to_string(r), 2000), Request(1 << 20)).Saved && ok;
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = ReadFile(File());
    std::set<std::string> names;
    for (std::string_view piece : SplitReports(text)) {
        const std::string name(piece.substr(kStart.size(), piece.find('\n', kStart.size()) - kStart.size()));
        EXPECT_EQ(piece, Report(name, 2000)) << "report " << name << " is whole";
        names.insert(name);
    }
    EXPECT_EQ(names.size(), size_t(kProcesses * kReportsEach));
}

// --- Settings and the note ---------------------------------------------------------------------

TEST(CrashSettings, TravelToTheHelperUnchangedAndMalformedLinesAreSkipped)
{
    TCrashSettings changed;
    changed.ExceptMsg = "two\nlines with a \\ backslash";
    changed.BugRepFileSize = 5000;
    changed.ShowDisAsm = false;
    changed.Version = "3.1";
    const TCrashSettings back = DecodeCrashSettings(EncodeCrashSettings(changed));
    EXPECT_EQ(back.ExceptMsg, changed.ExceptMsg);
    EXPECT_EQ(back.BugRepFileSize, 5000);
    EXPECT_FALSE(back.ShowDisAsm);
    EXPECT_EQ(back.Version, "3.1");
    EXPECT_EQ(back.TitleBar, "%appname%");

    const TCrashSettings odd = DecodeCrashSettings(
        "no equals sign\nLimitDisAsm=99999\nBugRepFileSize=-5\nShowDisAsm=maybe\nUnknown=1\nFocusedBtn=2x\nMailAddr=a@b\n");
    EXPECT_EQ(odd.LimitDisAsm, 1000) << "clamped";
    EXPECT_EQ(odd.BugRepFileSize, 0) << "clamped";
    EXPECT_TRUE(odd.ShowDisAsm) << "not a boolean: the default stays";
    EXPECT_EQ(odd.FocusedBtn, 0) << "not a number: the default stays";
    EXPECT_EQ(odd.MailAddr, "a@b");
}

TEST(CrashSettings, PlainBoxClassesAreMatchedByWholeName)
{
    TCrashSettings settings;
    settings.F1Classes = "EDBEditError|EOther";
    EXPECT_TRUE(IsPlainBoxClass(settings, "EDBEditError"));
    EXPECT_TRUE(IsPlainBoxClass(settings, "EOther"));
    EXPECT_FALSE(IsPlainBoxClass(settings, "EDBEdit"));
    EXPECT_FALSE(IsPlainBoxClass(settings, "EConvertError"));
    EXPECT_FALSE(IsPlainBoxClass(settings, ""));
}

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
    std::memset(note.ExceptionMessage, 'x', sizeof note.ExceptionMessage);
    const auto taken = ValidateNote(&note, sizeof note);
    ASSERT_TRUE(taken);
    EXPECT_EQ(strlen(taken->ExceptionMessage), sizeof note.ExceptionMessage - 1);

    struct TCase {
        const char* What;
        void (*Spoil)(TCrashNote&);
    };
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
    EXPECT_FALSE(ValidateNote(&note, sizeof note - 1));
}

TEST(FailureSummary, NamesTheSignalAndTheAddressOrTheExceptionsClassAndMessage)
{
    TCrashNote note = ValidNote();
    note.Signal = SIGSEGV;
    note.SignalCode = SEGV_MAPERR;
    note.FaultAddress = 0x10;
    note.HaveRegisters = 1;
    note.Registers[15] = 0x7fff0000;  // stack pointer
    note.Registers[19] = 2;            // a write
    EXPECT_EQ(FailureSummary(note), "SIGSEGV (segmentation fault) writing address 0x0000000000000010");
    note.FaultAddress = 0x7fff0000 - 8;
    EXPECT_EQ(FailureSummary(note), "SIGSEGV (segmentation fault) writing address 0x000000007ffefff8: stack overflow");
    note.SignalCode = SI_USER;
    note.SenderPid = 42;
    EXPECT_EQ(FailureSummary(note), "SIGSEGV (segmentation fault), sent by process 42");

    TCrashNote exception = ValidNote();
    exception.Kind = TFailureKind::Exception;
    CopyNoteText(exception.ExceptionClass, std::string("EConvertError"));
    CopyNoteText(exception.ExceptionMessage, std::string("line one\nline two"));
    EXPECT_EQ(FailureSummary(exception), "EConvertError: line one\\nline two");
}

// --- Report text ---------------------------------------------------------------------------------

TEST(Printable, LeavesTextAndValidUtf8AloneAndEscapesWhatCouldBreakALine)
{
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

// --- The program seal -------------------------------------------------------------------------

TEST(Crc32c, IsTheCastagnoliChecksum)
{
    const std::string check = "123456789";
    EXPECT_EQ(Crc32c(0, reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xE3069283u);
    // In pieces, the same.
    const uint32_t first = Crc32c(0, reinterpret_cast<const uint8_t*>(check.data()), 4);
    EXPECT_EQ(Crc32c(first, reinterpret_cast<const uint8_t*>(check.data() + 4), 5), 0xE3069283u);
}

// This test program is sealed after linking, as the programs are.
class SealTest : public testing::Test {
protected:
    SealTest()
    {
        char path[4096];
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        self_ = std::string(path, size_t(std::max<ssize_t>(length, 0)));
        bytes_ = ReadFile(self_);
    }
    // A copy of this program with one byte changed.
    std::string CopyWith(size_t offset, bool flip)
    {
        std::string bytes = bytes_;
        if (flip) bytes[offset] = char(bytes[offset] ^ 0x01);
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
        std::memcpy(&names, file + header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr), sizeof names);
        for (int i = 0; i < header.e_shnum; ++i) {
            Elf64_Shdr section;
            std::memcpy(&section, file + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof section);
            if (std::strcmp(reinterpret_cast<const char*>(file + names.sh_offset + section.sh_name), wanted) == 0)
                return {section.sh_offset, section.sh_size};
        }
        return {0, 0};
    }
    std::string self_, bytes_;
    TempFolder folder_;
};

TEST_F(SealTest, TheSealedProgramIsIntactAndAnyChangeToWhatIsLoadedIsNoticed)
{
    EXPECT_EQ(CheckProgramSeal(), TSealCheck::Intact);
    EXPECT_EQ(CheckProgramFileSeal(CopyWith(0, false)), TSealCheck::Intact);
    const auto text = SectionRange(".text"), rodata = SectionRange(".rodata"), comment = SectionRange(".comment");
    ASSERT_GT(text.second, 0u);
    ASSERT_GT(rodata.second, 0u);
    ASSERT_GT(comment.second, 0u);
    EXPECT_EQ(CheckProgramFileSeal(CopyWith(text.first + text.second / 2, true)), TSealCheck::Damaged);
    EXPECT_EQ(CheckProgramFileSeal(CopyWith(rodata.first, true)), TSealCheck::Damaged);
    // What is not loaded does not count.
    EXPECT_EQ(CheckProgramFileSeal(CopyWith(comment.first, true)), TSealCheck::Intact);
    // Unsealed: the checksum's flag cleared.
    const auto layout = FindSealLayout(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size());
    ASSERT_TRUE(layout);
    EXPECT_EQ(CheckProgramFileSeal(CopyWith(layout->SealOffset + offsetof(TProgramSeal, Sealed), true)),
              TSealCheck::NotSealed);
    EXPECT_EQ(CheckProgramFileSeal((folder_.Path() / "missing").string()), TSealCheck::Damaged);
}

TEST_F(SealTest, AFileThatIsNoSealedProgramHasNoSealLayout)
{
    const auto* file = reinterpret_cast<const uint8_t*>(bytes_.data());
    EXPECT_TRUE(FindSealLayout(file, bytes_.size()));
    EXPECT_FALSE(FindSealLayout(file, 63)) << "cut inside the header";
    EXPECT_FALSE(FindSealLayout(file, bytes_.size() / 2)) << "cut before the section headers";
    std::string notElf = bytes_;
    notElf[1] = 'X';
    EXPECT_FALSE(FindSealLayout(reinterpret_cast<const uint8_t*>(notElf.data()), notElf.size()));
}

}  // namespace
