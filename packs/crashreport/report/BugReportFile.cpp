#include "packs/crashreport/report/BugReportFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <numeric>
#include <thread>

#include "packs/crashreport/report/BugReport.h"

namespace {

// A file that grew beyond this by other hands is read from here on back.
constexpr size_t kMostRead = 16 * 1024 * 1024;

class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd()
    {
        if (fd_ >= 0) close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }
    bool Ok() const { return fd_ >= 0; }

private:
    int fd_;
};

std::string ErrorText(const std::string& what) { return what + ": " + std::strerror(errno); }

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

// How often a save looks whether another process has let go of a folder.
constexpr auto kLockPoll = std::chrono::milliseconds(20);

// Locks the folder for this save, waiting for another saver at most until
// the deadline; the lock goes with the descriptor. 0, or what went wrong
// (EWOULDBLOCK: the wait ran out).
int LockFolder(int folder, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (flock(folder, LOCK_EX | LOCK_NB) == 0) return 0;
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return error;
        std::this_thread::sleep_for(kLockPoll);
    }
}

// The existing file's text, or empty when there is none or it is a symbolic
// link of the user's (which the rename then replaces, its target
// untouched). False, with the reason, when something the report must not
// touch stands in the way: a file or link of another user's, or something
// that is not a regular file.
bool ReadExisting(int folder, const std::string& name, std::string& text, std::string& error)
{
    struct stat entry;
    if (fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        error = ErrorText("cannot look at " + name);
        return false;
    }
    if (entry.st_uid != geteuid()) {
        error = name + (S_ISLNK(entry.st_mode) ? " is a symbolic link that belongs to another user"
                                               : " belongs to another user");
        return false;
    }
    if (S_ISLNK(entry.st_mode)) return true;
    if (!S_ISREG(entry.st_mode)) {
        error = name + " is not a regular file";
        return false;
    }
    const TFd fd(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!fd.Ok() || fstat(fd.Get(), &info) != 0) {
        error = ErrorText("cannot read " + name);
        return false;
    }
    // The same file that was looked at, not one put in its place since.
    if (info.st_dev != entry.st_dev || info.st_ino != entry.st_ino || !S_ISREG(info.st_mode) ||
        info.st_uid != geteuid()) {
        error = name + " was replaced while it was read";
        return false;
    }
    const size_t size = size_t(info.st_size);
    const size_t skip = size > kMostRead ? size - kMostRead : 0;
    text.resize(size - skip);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = pread(fd.Get(), text.data() + done, text.size() - done, off_t(skip + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    text.resize(done);
    if (skip) {
        // Cut into the middle of something: from the next report on.
        const std::string start = "\n" + std::string(kReportStartLine) + "\n";
        const size_t next = text.find(start);
        text.erase(0, next == std::string::npos ? text.size() : next + 1);
    }
    return true;
}

std::string RandomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8];
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
    std::string suffix;
    for (unsigned char b : bytes) suffix += letters[b % (sizeof letters - 1)];
    return suffix;
}

std::string TemporaryPrefix(const std::string& name) { return "." + name + "."; }

// A temporary name of a save that was killed before it renamed its file:
// the saver held the folder's lock, which the caller now holds.
bool IsLeftTemporary(std::string_view entry, const std::string& prefix)
{
    if (!entry.starts_with(prefix) || entry.size() != prefix.size() + 8) return false;
    for (char c : entry.substr(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

void RemoveLeftTemporaries(int folder, const std::string& name)
{
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = fdopendir(listing);
    if (!dir) {
        close(listing);
        return;
    }
    const std::string prefix = TemporaryPrefix(name);
    std::vector<std::string> left;
    while (const dirent* entry = readdir(dir))
        if (IsLeftTemporary(entry->d_name, prefix)) left.emplace_back(entry->d_name);
    closedir(dir);
    for (const std::string& entry : left) {
        struct stat info;
        if (fstatat(folder, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == geteuid())
            unlinkat(folder, entry.c_str(), 0);
    }
}

// Writes the text to a new file of the folder's under a temporary name,
// readable by its owner only. The file is written while it has no name, so
// that a save killed meanwhile leaves nothing behind; where the file
// system or a hidden /proc does not allow that, under its name.
bool WriteTemporary(int folder, const std::string& name, std::string_view text, std::string& temporary)
{
    const int unnamed = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        const TFd file(unnamed);
        if (!WriteAll(unnamed, text) || fsync(unnamed) != 0) return false;
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
        for (int attempt = 0; attempt < 16; ++attempt) {
            temporary = TemporaryPrefix(name) + RandomSuffix();
            if (linkat(unnamed, "", folder, temporary.c_str(), AT_EMPTY_PATH) == 0 ||
                linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return true;
            if (errno != EEXIST) break;
        }
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = TemporaryPrefix(name) + RandomSuffix();
        const int fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const TFd file(fd);
        if (WriteAll(fd, text) && fsync(fd) == 0) return true;
        unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    return false;
}

bool MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

TSaveResult SaveInFolder(std::string_view report, const TSaveRequest& request, const std::string& folderPath,
                         std::chrono::milliseconds lockWait)
{
    TSaveResult result;
    result.Path = folderPath + "/" + request.FileName;
    const TFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Ok()) {
        result.Error = ErrorText("cannot open " + folderPath);
        return result;
    }
    // One saver at a time per folder; anyone who may read the folder can
    // lock it, so the wait is bounded.
    if (const int error = LockFolder(folder.Get(), std::chrono::steady_clock::now() + lockWait)) {
        result.Error = error == EWOULDBLOCK ? "another process holds the folder locked"
                                            : "cannot lock " + folderPath + ": " + std::strerror(error);
        return result;
    }
    std::string existing;
    if (!ReadExisting(folder.Get(), request.FileName, existing, result.Error)) return result;
    if (!request.Append) existing.clear();
    const std::string text = FitReports(SplitReports(existing), report, request.Limit);

    RemoveLeftTemporaries(folder.Get(), request.FileName);
    std::string temporary;
    if (!WriteTemporary(folder.Get(), request.FileName, text, temporary)) {
        result.Error = ErrorText("cannot write in " + folderPath);
        return result;
    }
    if (renameat(folder.Get(), temporary.c_str(), folder.Get(), request.FileName.c_str()) != 0) {
        result.Error = ErrorText("cannot save " + result.Path);
        unlinkat(folder.Get(), temporary.c_str(), 0);
        return result;
    }
    fsync(folder.Get());
    result.Saved = true;
    return result;
}

}  // namespace

std::vector<std::string_view> SplitReports(std::string_view text)
{
    const std::string start = std::string(kReportStartLine) + "\n";
    std::vector<size_t> starts;
    for (size_t at = text.find(start); at != std::string_view::npos; at = text.find(start, at + 1))
        if (at == 0 || text[at - 1] == '\n') starts.push_back(at);
    std::vector<std::string_view> pieces;
    const size_t first = starts.empty() ? text.size() : starts.front();
    if (first > 0) pieces.push_back(text.substr(0, first));
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        pieces.push_back(text.substr(starts[i], end - starts[i]));
    }
    return pieces;
}

std::string CutMarker(size_t limit)
{
    return "[the report is cut here: it is larger than the file's limit of " + std::to_string(limit) + " bytes]\n";
}

std::string FitReports(const std::vector<std::string_view>& existing, std::string_view report, size_t limit)
{
    if (limit == 0) {
        std::string all;
        for (std::string_view piece : existing) all += piece;
        return all.append(report);
    }
    if (report.size() > limit) {
        const std::string marker = CutMarker(limit);
        if (marker.size() >= limit) return marker.substr(0, limit);
        std::string_view kept = report.substr(0, limit - marker.size());
        // At a line break, and never inside a UTF-8 sequence.
        const size_t lineEnd = kept.rfind('\n');
        if (lineEnd != std::string_view::npos) kept = kept.substr(0, lineEnd + 1);
        else
            while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) kept.remove_suffix(1);
        std::string cut(kept);
        if (!cut.empty() && cut.back() != '\n') cut += '\n';
        return cut + marker;
    }
    size_t total = std::accumulate(existing.begin(), existing.end(), report.size(),
                                   [](size_t sum, std::string_view piece) { return sum + piece.size(); });
    size_t first = 0;
    while (total > limit && first < existing.size()) total -= existing[first++].size();
    std::string text;
    text.reserve(total);
    for (size_t i = first; i < existing.size(); ++i) text += existing[i];
    // A file that did not end its last line: the new report starts on a line
    // of its own.
    if (!text.empty() && text.back() != '\n') {
        if (total + 1 <= limit) text += '\n';
        else text.clear();
    }
    return text.append(report);
}

std::string DefaultStateFolder()
{
    const char* state = getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/benchpad";
    const char* home = getenv("HOME");
    std::string homePath = home && home[0] == '/' ? home : "";
    if (homePath.empty()) {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
            homePath = found->pw_dir;
    }
    return homePath.empty() ? std::string() : homePath + "/.local/state/benchpad";
}

TSaveResult SaveBugReport(std::string_view report, const TSaveRequest& request)
{
    TSaveResult result;
    if (request.Folder.empty()) result.Error = "the program's folder is not known";
    else result = SaveInFolder(report, request, request.Folder, request.BesideLockWait);
    if (result.Saved || request.StateFolder.empty()) return result;
    const std::string whyNotBeside = result.Error;
    if (!MakeFolders(request.StateFolder)) {
        result.Error = whyNotBeside + "; " + ErrorText("cannot make " + request.StateFolder);
        return result;
    }
    result = SaveInFolder(report, request, request.StateFolder, request.StateLockWait);
    result.InStateFolder = true;
    if (result.Saved) result.Error = whyNotBeside;
    else result.Error = whyNotBeside + "; " + result.Error;
    return result;
}
