// Installing the crash reporter into a process: it takes the fatal signals
// with an alternate stack for every thread and the class library's
// unhandled exceptions, except where the sanitizers own the signals. This
// program has no helper beside it, as a reporter whose helper is missing:
// it says so, naming where it looked, and the signal still goes where it
// went before the reporter.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "base/SysUtils.h"
#include "packs/crashreport/CrashReport.h"
#include "packs/crashreport/StandAside.h"
#include "platform/StdCtrls.h"

namespace {

bool HasAlternateStack()
{
    stack_t stack{};
    return sigaltstack(nullptr, &stack) == 0 && !(stack.ss_flags & SS_DISABLE) && stack.ss_size >= 65536;
}

bool HandledByReporter(const std::exception& thrown)
{
    try {
        throw;
    } catch (...) {
        return ExceptionHandler()(TExceptionSite::MessageLoop);
    }
}

// Where this program's helper would be.
std::string MissingHelper()
{
    const std::string program = ProgramPath();
    return program.substr(0, program.find_last_of('/') + 1) + kCrashHelperName;
}

TEST(InstallCrashReporter, TakesFatalSignalsAndUnhandledExceptionsUnlessTheSanitizersOwnThem)
{
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    const bool installed = InstallCrashReporter(TCrashSettings{});
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
#if BP_CRASHREPORT_STANDS_ASIDE
    EXPECT_FALSE(installed);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    EXPECT_EQ(ExceptionHandler(), nullptr);
#else
    ASSERT_TRUE(installed);
    EXPECT_NE(after.sa_sigaction, before.sa_sigaction);
    EXPECT_TRUE((after.sa_flags & SA_SIGINFO) && (after.sa_flags & SA_ONSTACK));
    for (int signal : {SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction other {};
        sigaction(signal, nullptr, &other);
        EXPECT_EQ(other.sa_sigaction, after.sa_sigaction) << signal;
    }
    EXPECT_TRUE(HasAlternateStack());
    bool threadHasOne = false;
    std::thread([&] { threadHasOne = HasAlternateStack(); }).join();
    EXPECT_TRUE(threadHasOne) << "threads started after installation";

    ASSERT_NE(ExceptionHandler(), nullptr);
    try {
        throw EDBEditError("Invalid input value");
    } catch (const std::exception& e) {
        EXPECT_FALSE(HandledByReporter(e)) << "EDBEditError keeps the plain box";
    }
    // Without its helper the reporter says so in the box (here, with no
    // widget set, on standard error) and the program goes on.
    testing::internal::CaptureStderr();
    try {
        throw EConvertError("'x' is not a valid integer value");
    } catch (const std::exception& e) {
        EXPECT_TRUE(HandledByReporter(e));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("EConvertError: 'x' is not a valid integer value"), std::string::npos) << said;
    EXPECT_NE(said.find("No bug report could be made: the crash reporter's helper was not found at " + MissingHelper() +
                        "."),
              std::string::npos)
        << said;
    EXPECT_FALSE(InstallCrashReporter(TCrashSettings{})) << "once only";
#endif
}

#if !BP_CRASHREPORT_STANDS_ASIDE

void EndWith42(int) { _exit(42); }

__attribute__((noinline)) void WriteThroughNull()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// Each case in a process of its own: the reporter installed over what the
// signal did before, then the failure.
TEST(CrashReporterDeathTest, AFatalSignalGoesWhereItWentBeforeTheReporter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string missing = "the crash reporter's helper was not found at " + MissingHelper();
    EXPECT_EXIT(
        {
            signal(SIGSEGV, EndWith42);
            InstallCrashReporter(TCrashSettings{});
            WriteThroughNull();
        },
        testing::ExitedWithCode(42), missing)
        << "a handler installed before the reporter's";
    EXPECT_EXIT(
        {
            InstallCrashReporter(TCrashSettings{});
            WriteThroughNull();
        },
        testing::KilledBySignal(SIGSEGV), missing)
        << "a fault of the code, to the default action";
    EXPECT_EXIT(
        {
            InstallCrashReporter(TCrashSettings{});
            abort();
        },
        testing::KilledBySignal(SIGABRT), missing)
        << "an abort";
    EXPECT_EXIT(
        {
            InstallCrashReporter(TCrashSettings{});
            kill(getpid(), SIGBUS);
            pause();
        },
        testing::KilledBySignal(SIGBUS), missing)
        << "a signal that was sent";
    EXPECT_EXIT(
        {
            InstallCrashReporter(TCrashSettings{});
            std::terminate();
        },
        testing::KilledBySignal(SIGABRT), missing)
        << "std::terminate";
}

#endif

}  // namespace
