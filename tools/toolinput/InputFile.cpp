/*
 * Reads an input in steps, so that a caller can look at its head before paying for the rest, and
 * writes outputs in one go. Head and ReadAll share one buffer filled by ReadUpTo, which carries on
 * where the last read stopped; this lets standard input be examined without seeking. System errors
 * become EInputError with the file's name in front.
 */
#include "tools/toolinput/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace {

constexpr const char* kStandardInput = "-";
constexpr size_t kChunk = size_t(64) << 10;
// Shared by all objects, as the bytes of standard input can be consumed once per process.
bool standardInputTaken = false;

constexpr const char* kTooLarge = "larger than 1 GiB";
static_assert(kMaxInputSize == size_t(1) << 30, "kTooLarge names the limit");

}  // namespace

TInputFile::TInputFile(const std::string& path)
{
    if (path == kStandardInput) {
        name_ = "standard input";
        if (standardInputTaken) Fail("read once already");
        standardInputTaken = true;
        // Owned stays false, so the destructor leaves standard input open.
        fd_.Fd = STDIN_FILENO;
    } else {
        name_ = path;
        fd_.Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_.Fd < 0) Fail(std::strerror(errno));
        fd_.Owned = true;
    }
    struct stat status;
    if (::fstat(fd_.Fd, &status) != 0) Fail(std::strerror(errno));
    if (S_ISDIR(status.st_mode)) Fail(std::strerror(EISDIR));
    if (S_ISREG(status.st_mode)) {
        if (uint64_t(status.st_size) > kMaxInputSize)
            Fail(std::string(kTooLarge) + " (" + std::to_string(status.st_size) + " bytes)");
        knownSize_ = size_t(status.st_size);
    }
}

TInputFile::TDescriptor::~TDescriptor()
{
    if (Owned) ::close(Fd);
}

void TInputFile::Fail(std::string_view what) const { throw EInputError(name_ + ": " + std::string(what)); }

void TInputFile::ReadUpTo(size_t total)
{
    while (!atEnd_ && bytes_.Size() < total) {
        const size_t held = bytes_.Size();
        // While the size the file had when opened lasts, all of it at once;
        // past it (standard input, a file that grew) in a block that doubles.
        const size_t count = std::min(total - held, held < knownSize_ ? knownSize_ - held
                                                                      : std::max(kChunk, held - knownSize_));
        // Without a known size, and if reads fill their blocks, the steps are 64, 64, 128 and 256
        // KiB, each cut to what total still asks for.
        bytes_.Reserve(held + count);
        const ssize_t got = ::read(fd_.Fd, bytes_.Data() + held, count);
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail(std::strerror(errno));
        }
        if (got == 0) atEnd_ = true;
        bytes_.Resize(held + size_t(got));
        if (bytes_.Size() > kMaxInputSize) Fail(kTooLarge);
    }
}

std::span<const uint8_t> TInputFile::Head(size_t count)
{
    ReadUpTo(count);
    return {bytes_.Data(), std::min(count, bytes_.Size())};
}

TLargeBlock TInputFile::ReadAll()
{
    // One byte past the limit, so that an input of exactly 1 GiB passes and a longer one is
    // noticed.
    ReadUpTo(kMaxInputSize + 1);
    return std::move(bytes_);
}

void WriteOutputFile(const std::string& path, std::string_view bytes)
{
    const auto fail = [&](int error) { throw EInputError(path + ": " + std::strerror(error)); };
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(errno);
    for (size_t written = 0; written < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may change errno.
            const int error = errno;
            ::close(fd);
            fail(error);
        }
        written += size_t(put);
    }
    // Some file systems report a failed write only on closing.
    if (::close(fd) != 0) fail(errno);
}
