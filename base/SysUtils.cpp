#include "base/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <limits>

std::string InvalidIntegerMessage(std::string_view text)
{
    std::string message = "'";
    message.append(text).append("' is not a valid integer value");
    return message;
}

bool TryStrToInt(std::string_view text, int32_t& value)
{
    size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n) return false;
    // Hexadecimal may spell the full 32-bit pattern ($FFFFFFFF is -1), decimal
    // must fit the signed range.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull
                                      : uint64_t(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && std::isxdigit(c)) digit = std::tolower(c) - 'a' + 10;
        else return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit) return false;
    }
    const int64_t signedValue =
        base == 16 ? int64_t(int32_t(uint32_t(magnitude))) : int64_t(magnitude);
    value = int32_t(negative ? -signedValue : signedValue);
    return true;
}

int32_t StrToInt(std::string_view text)
{
    int32_t value = 0;
    if (!TryStrToInt(text, value)) throw EConvertError(InvalidIntegerMessage(text));
    return value;
}

std::string UpperCase(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return result;
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

void AssertionFailed(const char* file, int line)
{
    // The unit's file name, not the build machine's path to it.
    const std::string_view path(file);
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    throw EAssertionFailed("Assertion failure (" + std::string(name) + ", line " + std::to_string(line) + ")");
}

std::string ProgramPath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

namespace {
TExceptionHandler exceptionHandler = nullptr;
}

void SetExceptionHandler(TExceptionHandler handler) { exceptionHandler = handler; }
TExceptionHandler ExceptionHandler() { return exceptionHandler; }

std::string ChangeFileExt(const std::string& path, const std::string& extension)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
