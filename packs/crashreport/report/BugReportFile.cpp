#include "packs/crashreport/report/BugReportFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <numeric>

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

// The existing file's text, or empty when there is none or it is a
// symbolic link (which the rename then replaces, its target untouched).
// False when something that is not a regular file stands in the way.
bool ReadExisting(int folder, const std::string& name, std::string& text, mode_t& mode, std::string& error)
{
    const TFd fd(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Ok()) {
        if (errno == ENOENT || errno == ELOOP) return true;
        error = ErrorText("cannot read " + name);
        return false;
    }
    struct stat info;
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = name + " is not a regular file";
        return false;
    }
    mode = info.st_mode & 07777;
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

bool MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

TSaveResult SaveInFolder(std::string_view report, const TSaveRequest& request, const std::string& folderPath)
{
    TSaveResult result;
    result.Path = folderPath + "/" + request.FileName;
    const TFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Ok()) {
        result.Error = ErrorText("cannot open " + folderPath);
        return result;
    }
    // One saver at a time per folder; the lock goes with the descriptor.
    while (flock(folder.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            result.Error = ErrorText("cannot lock " + folderPath);
            return result;
        }
    }
    std::string existing;
    mode_t mode = 0600;
    if (request.Append && !ReadExisting(folder.Get(), request.FileName, existing, mode, result.Error)) return result;
    const std::string text =
        FitReports(request.Append ? SplitReports(existing) : std::vector<std::string_view>{}, report, request.Limit);

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = "." + request.FileName + "." + RandomSuffix();
        fd = openat(folder.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        result.Error = ErrorText("cannot write in " + folderPath);
        return result;
    }
    const TFd file(fd);
    const bool written = WriteAll(fd, text) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (!written || renameat(folder.Get(), temporary.c_str(), folder.Get(), request.FileName.c_str()) != 0) {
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
    TSaveResult result = SaveInFolder(report, request, request.Folder);
    if (result.Saved || request.StateFolder.empty()) return result;
    const std::string whyNotBeside = result.Error;
    if (!MakeFolders(request.StateFolder)) {
        result.Error = whyNotBeside + "; " + ErrorText("cannot make " + request.StateFolder);
        return result;
    }
    result = SaveInFolder(report, request, request.StateFolder);
    result.InStateFolder = true;
    if (result.Saved) result.Error = whyNotBeside;
    else result.Error = whyNotBeside + "; " + result.Error;
    return result;
}
