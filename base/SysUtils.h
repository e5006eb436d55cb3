// Run-time support shared by every layer: the exception hierarchy and the
// text/number conversions the class library and the in-house units rely on.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// Root of every exception the class library raises. The message is what the
// application object shows when an exception reaches the message loop.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    // Class name as the user sees it in the default exception box.
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

#define BP_EXCEPTION_CLASS(Name, Base)                                   \
    class Name : public Base {                                           \
    public:                                                              \
        using Base::Base;                                                \
        const char* ClassName() const noexcept override { return #Name; } \
    }

BP_EXCEPTION_CLASS(EConvertError, Exception);
BP_EXCEPTION_CLASS(EAssertionFailed, Exception);

// "'%s' is not a valid integer value" with the text in place of %s.
std::string InvalidIntegerMessage(std::string_view text);

// Decimal (optionally signed) or '$'/'0x' hexadecimal, surrounding blanks
// allowed; anything else, or a value outside 32 bits, raises EConvertError.
int32_t StrToInt(std::string_view text);
// The same, but answers false instead of raising.
bool TryStrToInt(std::string_view text, int32_t& value);

// ASCII-only case folding: the class library compares identifiers this way.
std::string UpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

// The path with its file name's extension replaced (".lng"), or added when
// the name has none.
std::string ChangeFileExt(const std::string& path, const std::string& extension);
bool FileExists(const std::string& path);

// Full path of the running program's executable.
std::string ProgramPath();

// Where an exception that nobody handled ended up: the message loop, a
// unit's initialisation, the program body outside the loop, or the exit
// procedures and units' finalisation.
enum class TExceptionSite { MessageLoop, Initialization, Body, Finalization };
// The process's handler of such exceptions, called inside the catch block
// (std::current_exception() is the exception). True when it dealt with the
// exception; false leaves it to the class library, which shows the message
// in a plain box (message loop) or on stderr (elsewhere).
// None is installed unless a crash reporter installs one.
using TExceptionHandler = bool (*)(TExceptionSite site);
void SetExceptionHandler(TExceptionHandler handler);
TExceptionHandler ExceptionHandler();

// Raises EAssertionFailed with "Assertion failure (FILE, line N)".
[[noreturn]] void AssertionFailed(const char* file, int line);

// Assertion checks exist only in builds compiled with them (BP_ASSERTIONS);
// elsewhere the condition is not even evaluated.
#if defined(BP_ASSERTIONS) && BP_ASSERTIONS
#define BP_ASSERT(cond)                                    \
    do {                                                   \
        if (!(cond)) ::AssertionFailed(__FILE__, __LINE__); \
    } while (0)
#else
#define BP_ASSERT(cond) \
    do {                \
    } while (0)
#endif
