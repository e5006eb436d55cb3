// Installing the crash reporter into a process: it takes the fatal signals
// with an alternate stack for every thread and the class library's
// unhandled exceptions, except where the sanitizers own the signals. This
// program has no helper beside it, as a reporter whose helper is missing.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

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
    try {
        throw EConvertError("'x' is not a valid integer value");
    } catch (const std::exception& e) {
        EXPECT_FALSE(HandledByReporter(e)) << "without its helper the reporter leaves it to the class library";
    }
    EXPECT_FALSE(InstallCrashReporter(TCrashSettings{})) << "once only";
#endif
}

}  // namespace
