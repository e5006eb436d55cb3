/*
 * Walks the user through the configured pages, then passes the report to the desktop's mail client
 * by running xdg-email. SendBugReport drives it: PagesOf turns a setting into a page list,
 * ShowPage fills one TSendAnswers that lives across the pages, and StoreContact saves the contact
 * once they are through. The attachments are written to a fresh folder before RunMailClient
 * starts, since the client is given only their paths. TMailResult then decides the folder's fate:
 * removed at once when the mail was not handed over, otherwise left to a detached process that
 * waits first.
 */
#include "packs/crashreport/helper/SendAssistant.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "packs/crashreport/helper/CrashBoxes.h"
#include "packs/crashreport/report/BugReportFile.h"
#include "platform/IniFiles.h"

extern char** environ;

namespace {

// How long the mail client's start is waited for before the mail counts as
// handed over.
constexpr auto kMailClientWait = std::chrono::seconds(10);
// A mail client handed the mail may read the attachments when the user
// sends it, after xdg-email has ended: they are kept that long, and never
// longer than a day in all.
constexpr auto kAttachmentsKept = std::chrono::hours(1);
constexpr auto kMostMailClientWait = std::chrono::hours(24);
// The screenshot preview's longer side.
constexpr int64_t kPreviewSize = 360;

// SendBugReport turns pages on these two results and takes whatever else ShowModal returns as a
// cancel.
constexpr TModalResult kNext = 200;
constexpr TModalResult kBack = 201;

enum class TPage { Contact, Details, Screenshot };

// Splits the setting at '|': the first part is skipped, the second is the title and the rest name
// pages in the order shown. "x|Report|ContactForm|ScrShotForm" gives the title "Report" with the
// pages Contact and Screenshot. Unknown names are dropped.
std::vector<TPage> PagesOf(const std::string& assistant, std::string& title)
{
    std::vector<std::string> parts;
    std::stringstream in(assistant);
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    title = parts.size() > 1 ? parts[1] : "Send Assistant";
    std::vector<TPage> pages;
    for (size_t i = 2; i < parts.size(); ++i) {
        if (parts[i] == "ContactForm") pages.push_back(TPage::Contact);
        else if (parts[i] == "DetailsForm") pages.push_back(TPage::Details);
        else if (parts[i] == "ScrShotForm") pages.push_back(TPage::Screenshot);
    }
    return pages;
}

// One page of the assistant: what it asks, then back, next (or send on the
// last page) and cancel.
TModalResult ShowPage(const TCrashSettings& settings, const std::string& title, TPage page, bool first, bool last,
                      const TScreenImage* screenshot, TSendAnswers& answers)
{
    auto* form = new TCodeForm(Application);
    form->SetCaption(title);
    const int margin = 2 * form->Spacing(), gap = form->Spacing();
    constexpr int kFieldWidth = 360;
    int top = margin;
    TEdit* name = nullptr;
    TEdit* email = nullptr;
    TCheckBox* remember = nullptr;
    TMemo* situation = nullptr;
    TCheckBox* attach = nullptr;
    switch (page) {
    case TPage::Contact:
        top += form->AddLabel(settings.ContactNameLabel, margin, top)->Height() + gap / 2;
        name = form->AddEdit(margin, top, kFieldWidth);
        name->SetText(answers.Name);
        top += name->Height() + gap;
        top += form->AddLabel(settings.ContactEmailLabel, margin, top)->Height() + gap / 2;
        email = form->AddEdit(margin, top, kFieldWidth);
        email->SetText(answers.Email);
        top += email->Height() + gap;
        remember = form->AddCheckBox(settings.ContactRememberLabel, margin, top);
        remember->SetChecked(answers.Remember);
        top += remember->Height();
        break;
    case TPage::Details:
        top += form->AddLabel(settings.DetailsLabel, margin, top)->Height() + gap / 2;
        situation = form->AddMemo(margin, top, kFieldWidth, 120);
        situation->SetText(answers.Situation);
        top += situation->Height();
        break;
    case TPage::Screenshot:
        attach = form->AddCheckBox(settings.ScreenshotLabel, margin, top);
        attach->SetChecked(answers.AttachScreenshot && screenshot);
        top += attach->Height();
        // What would be sent, before the user says to send it.
        if (screenshot && screenshot->Width() > 0 && screenshot->Height() > 0) {
            top += gap;
            // The screen's shape, within a square of the preview's size.
            const int64_t width = screenshot->Width(), height = screenshot->Height();
            // The longer side becomes 360 and the other is scaled: 1920 by 1080 gives 360 by 202
            // (360 * 1080 / 1920, rounded down). A very thin image would round to 0, so the
            // shorter side is at least 1.
            const int shownWidth = int(width >= height ? kPreviewSize : std::max<int64_t>(1, kPreviewSize * width / height));
            const int shownHeight = int(width >= height ? std::max<int64_t>(1, kPreviewSize * height / width) : kPreviewSize);
            top += form->AddPreview(screenshot, margin, top, shownWidth, shownHeight)->Height();
        }
        break;
    }
    top += margin;
    std::vector<TButton*> buttons;
    if (!first) buttons.push_back(form->AddButton("back", kBack, 0, top));
    buttons.push_back(form->AddButton(last ? "send" : "next", kNext, 0, top));
    buttons.push_back(form->AddButton("cancel", mrCancel, 0, top));
    int width = kFieldWidth;
    for (const TControl* control : {static_cast<TControl*>(remember), static_cast<TControl*>(attach)})
        if (control) width = std::max(width, control->Width());
    int buttonsWidth = 0;
    for (TButton* button : buttons) buttonsWidth += button->Width() + gap;
    // The sum counted a gap after the last button too, which is taken off here: three buttons of
    // 80 with a gap of 8 need 264 - 8 = 256.
    width = std::max(width, buttonsWidth - gap);
    // The buttons were created at left 0, before the width was known. They are now placed from the
    // right edge inwards in reverse order, so cancel ends up rightmost.
    int left = margin + width;
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        left -= (*it)->Width();
        (*it)->SetLeft(left);
        left -= gap;
    }
    form->SetClientWidth(width + 2 * margin);
    form->SetClientHeight(top + buttons.front()->Height() + margin);
    form->Centre();
    form->HandleNeeded();
    if (name) name->SetFocus();
    if (situation) situation->SetFocus();
    const TModalResult result = form->ShowModal();
    // Answers are read before the form is deleted, and after back as well as next, so a user who
    // returns to a page finds the earlier input. Controls of other pages are null and leave their
    // answers alone.
    if (name) answers.Name = name->GetText();
    if (email) answers.Email = email->GetText();
    if (remember) answers.Remember = remember->Checked();
    if (situation) answers.Situation = situation->GetText();
    if (attach) answers.AttachScreenshot = attach->Checked();
    delete form;
    return result;
}

// A folder of the user's own for the attachments: they must outlive the
// helper until the mail client has read them.
std::string MakeAttachmentFolder()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat info;
    std::string base = runtime && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) ? runtime : "/tmp";
    std::string pattern = base + "/bpcrash-XXXXXX";
    // mkdtemp replaces the X's in place and creates the folder with mode 0700, so other users
    // cannot look into it even under /tmp. An empty result means there is no folder.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// Creates a new file that only the user can read and write. With O_EXCL an existing file or link
// of that name makes it fail instead of being overwritten. A failure can leave a partly written
// file, which the callers remove.
bool WriteFile(const std::string& path, const std::string& text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    // write may take fewer bytes than asked: of 10,000 bytes with 4,096 taken, the next round
    // offers the remaining 5,904. Empty text skips the loop and leaves an empty file.
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    return close(fd) == 0 && ok;
}

// The name of a file the user gave, reduced to a plain name in the folder.
std::string PlainName(const std::string& name, const char* fallback)
{
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept. "a/b.txt" becomes "b.txt";
    // "logs/" leaves nothing and takes the fallback, as do "." and "..", which name folders.
    const std::string base = name.substr(name.find_last_of('/') + 1);
    return base.empty() || base == "." || base == ".." ? fallback : base;
}

// Outcome of handing over the mail. Details explains a failure and stays empty when Handed is
// true; StillRunning is set only together with Handed.
struct TMailResult {
    bool Handed = false;
    std::string Details;
    // The mail client still at work with the mail, or -1.
    pid_t StillRunning = -1;
};

void ShowProgress(TLabel* label, const std::string& text)
{
    label->SetText(text);
    Application->ProcessMessages();
}

// Waits up to ten seconds for the client to end while still handling window messages. A client
// running past the deadline counts as handed over and is not reaped here, so its process id stays
// reserved until RemoveAttachmentsLater opens a handle on it.
TMailResult RunMailClient(const std::vector<std::string>& arguments, const std::string& folder)
{
    TMailResult result;
    const std::string errors = folder + "/xdg-email.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in order: standard output is opened on the log first, then
    // standard error becomes a copy of it, so both land in one file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // posix_spawnp returns the error number itself instead of setting errno, hence
    // strerror(spawned) below.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.Details = std::string(argv[0]) + " could not be started: " + std::strerror(spawned);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + kMailClientWait;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) {
        // Still busy with the mail client: the mail is in its hands.
        result.Handed = true;
        result.StillRunning = child;
        return result;
    }
    std::ifstream log(errors);
    std::stringstream output;
    output << log.rdbuf();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.Handed = true;
        return result;
    }
    result.Details = std::string(argv[0]) + (WIFEXITED(status) ? " ended with status " + std::to_string(WEXITSTATUS(status))
                                                               : std::string(" was ended by a signal"));
    if (!output.str().empty()) result.Details += ":\n" + output.str();
    return result;
}

std::string ConfigFolder()
{
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/benchpad";
    const char* home = getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.config/benchpad" : std::string();
}

// One line of an INI value: line breaks would start a new key.
std::string OneLine(const std::string& value)
{
    std::string line;
    for (char c : value) line += (c == '\n' || c == '\r') ? ' ' : c;
    return line;
}

// Removes the attachments once the mail client has had them: after
// `keep`, and after the mail client still running has ended. A process of
// its own does the waiting, so that the helper need not.
void RemoveAttachmentsLater(const std::string& folder, pid_t mailClient, std::chrono::seconds keep)
{
    // Opened before forking, while the client is still this process's child. With no client, or
    // when no handle can be had, -1 leaves only the fixed time to wait.
    const int watch = mailClient > 0 ? int(syscall(SYS_pidfd_open, mailClient, 0)) : -1;
    // Forks twice: the middle process exits at once and is reaped below, while the waiting one
    // lives on after the helper. The client is no child of that process, so it waits on the
    // handle, as waitpid would not work there.
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            // Nothing of the boxes' (their display connection above all)
            // but the handle on the mail client.
            const int kept = watch >= 0 ? dup2(watch, 3) : -1;
            close_range(kept >= 0 ? 4 : 3, ~0u, 0);
            if (kept >= 0) {
                pollfd ended{kept, POLLIN, 0};
                // The handle becomes readable when the client ends. A day is 86,400,000 ms, which
                // fits poll's int. However this wait ends, the keep time follows.
                poll(&ended, 1, int(std::chrono::milliseconds(kMostMailClientWait).count()));
            }
            std::this_thread::sleep_for(keep);
            RemoveAttachmentFolder(folder);
            // _exit skips the exit handlers and buffered output copied from the helper, which
            // belong to the helper alone.
            _exit(0);
        }
        _exit(0);
    }
    if (watch >= 0) close(watch);
    if (child > 0)
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
}

}  // namespace

void RemoveAttachmentFolder(const std::string& folder)
{
    // O_NOFOLLOW makes a link in the folder's place fail to open, so the files behind it are not
    // removed.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    if (DIR* dir = fdopendir(fd)) {
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
        // Names are gathered first because readdir's results are unspecified for entries removed
        // during the walk. unlinkat works on the opened folder even if its path changes, and flags
        // 0 removes files but not subfolders.
        for (const std::string& name : names) unlinkat(dirfd(dir), name.c_str(), 0);
        closedir(dir);
    } else {
        close(fd);
    }
    rmdir(folder.c_str());
}

// An empty answer leaves out its label too. Body "Hello", label "Name:" and name "Ann" give
// "Hello", an empty line and "Name: Ann".
std::string MailBody(const TCrashSettings& settings, const TSendAnswers& answers)
{
    std::string body = settings.MailBody + "\n";
    if (!answers.Name.empty()) body += "\n" + settings.ContactNameLabel + " " + answers.Name;
    if (!answers.Email.empty()) body += "\n" + settings.ContactEmailLabel + " " + answers.Email;
    if (!answers.Situation.empty()) body += "\n\n" + settings.DetailsLabel + "\n" + answers.Situation + "\n";
    return body;
}

std::string ContactFilePath()
{
    const std::string folder = ConfigFolder();
    return folder.empty() ? std::string() : folder + "/bugreport-contact.ini";
}

void LoadContact(TSendAnswers& answers)
{
    const std::string path = ContactFilePath();
    if (path.empty()) return;
    const auto ini = TMemIniFile::Load(path);
    if (!ini) return;
    answers.Name = ini->ReadString("Contact", "Name", "");
    answers.Email = ini->ReadString("Contact", "Email", "");
    answers.Remember = !answers.Name.empty() || !answers.Email.empty();
}

void StoreContact(const TSendAnswers& answers)
{
    const std::string path = ContactFilePath();
    if (path.empty()) return;
    if (!answers.Remember) {
        unlink(path.c_str());
        return;
    }
    const std::string folder = path.substr(0, path.find_last_of('/'));
    // Creates the path level by level: "/home/ann/.config/benchpad" means /home, /home/ann,
    // /home/ann/.config and finally the whole path, when no slash is left. Results are ignored
    // because mkdir fails on levels that already exist.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        mkdir(folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) break;
    }
    // Written beside the real file and renamed over it, so a failed write leaves the old contact
    // whole. A leftover temporary must go first, as WriteFile refuses an existing file.
    const std::string temporary = path + ".new";
    unlink(temporary.c_str());
    if (WriteFile(temporary, "[Contact]\nName=" + OneLine(answers.Name) + "\nEmail=" + OneLine(answers.Email) + "\n"))
        rename(temporary.c_str(), path.c_str());
    else unlink(temporary.c_str());
}

bool SendBugReport(const TCrashSettings& settings, const std::string& appName, const std::string& report,
                   const TScreenImage* screenshot)
{
    std::string title;
    const std::vector<TPage> pages = PagesOf(settings.SendAssistantPages, title);
    TSendAnswers answers;
    LoadContact(answers);
    // The first page has no back button, so page does not drop below 0. With no pages configured
    // the loop is skipped and the mail goes out without questions.
    for (size_t page = 0; page < pages.size();) {
        const TModalResult result =
            ShowPage(settings, title, pages[page], page == 0, page + 1 == pages.size(), screenshot, answers);
        if (result == kBack) --page;
        else if (result == kNext) ++page;
        else return false;  // cancelled
    }
    StoreContact(answers);

    auto* box = new TCodeForm(Application);
    box->SetCaption(settings.SendBoxTitle);
    const int margin = 2 * box->Spacing();
    TLabel* progress = box->AddLabel(settings.PreparingAttachmentsText, margin, margin);
    int width = 0;
    for (const std::string* text :
         {&settings.PreparingAttachmentsText, &settings.ConnectingText, &settings.SendingMailText})
        width = std::max(width, box->TextWidth(*text));
    box->SetClientWidth(std::max(width, 280) + 2 * margin);
    box->SetClientHeight(progress->Height() + 2 * margin);
    box->Centre();
    box->Show();
    ShowProgress(progress, settings.PreparingAttachmentsText);

    TMailResult result;
    const std::string folder = MakeAttachmentFolder();
    std::vector<std::string> arguments = {"xdg-email", "--utf8", "--subject", settings.MailSubject, "--body",
                                          MailBody(settings, answers)};
    // Stays true only while the steps so far have worked; once false, the remaining files are
    // skipped and no mail client is started.
    bool attached = !folder.empty();
    if (attached && settings.AttachBugReport) {
        const std::string path = folder + "/" + PlainName(settings.AttachedReportFile, "bugreport.txt");
        attached = WriteFile(path, report);
        arguments.insert(arguments.end(), {"--attach", path});
    }
    if (attached && answers.AttachScreenshot && screenshot) {
        const std::string path = folder + "/" + PlainName(settings.ScreenshotFile, "screenshot.png");
        attached = screenshot->SavePng(path, settings.ScreenshotDepth);
        arguments.insert(arguments.end(), {"--attach", path});
    }
    if (!attached) {
        result.Details = "the attachments could not be written" + (folder.empty() ? std::string() : " in " + folder);
    } else {
        // As a mailto address, so that no address reads as an option.
        if (!settings.MailAddress.empty()) arguments.push_back("mailto:" + settings.MailAddress);
        ShowProgress(progress, settings.ConnectingText);
        ShowProgress(progress, settings.SendingMailText);
        result = RunMailClient(arguments, folder);
    }
    delete box;
    if (!folder.empty()) {
        // A client that took the mail may still need the files, so their removal is put off. After
        // a failure they go now; the client's log is already copied into result.Details.
        if (result.Handed) RemoveAttachmentsLater(folder, result.StillRunning, kAttachmentsKept);
        else RemoveAttachmentFolder(folder);
    }
    if (!result.Handed)
        ShowMessageWithDetails(settings, BoxTitle(settings, appName), settings.SendFailedText, result.Details);
    return result.Handed;
}
