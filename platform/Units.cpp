#include "platform/Units.h"

#include <unistd.h>

#include <cstdio>
#include <exception>

#include "base/SysUtils.h"
#include "base/WidgetSet.h"

namespace {
std::vector<void (*)()>& ExitProcs()
{
    static std::vector<void (*)()> procs;
    return procs;
}

// Each procedure leaves the list before it runs: a shutdown taken up again
// after an exit from inside one does not run it twice.
void RunExitProcs()
{
    auto& procs = ExitProcs();
    while (!procs.empty()) {
        auto proc = procs.back();
        procs.pop_back();
        proc();
    }
}

// Called inside the catch block: whether the process's exception handler (a
// crash reporter) took the exception.
bool Handled(TExceptionSite site)
{
    const TExceptionHandler handler = ExceptionHandler();
    return handler && handler(site);
}

void Report(const char* stage, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", stage, what);
}

// One call of RunProgram, as far as it has come.
struct TProgramRun {
    const std::vector<TUnit>& Units;
    // Units initialised and not yet finalised: the first Initialised ones.
    size_t Initialised = 0;
    int Status = 0;
    // The run this one was started from, if any.
    TProgramRun* Outer = nullptr;
};

// The exit procedures, then the initialised units in reverse. A unit counts
// as finalised once its finalisation starts, so that a shutdown taken up
// again goes on with the next one.
void ShutDown(TProgramRun& run)
{
    try {
        RunExitProcs();
    } catch (const std::exception& e) {
        if (!Handled(TExceptionSite::Finalization)) Report("Error during exit", e.what());
        run.Status = 1;
    }
    while (run.Initialised > 0) {
        const TUnit& unit = run.Units[--run.Initialised];
        if (!unit.Finalization) continue;
        try {
            unit.Finalization();
        } catch (const std::exception& e) {
            if (!Handled(TExceptionSite::Finalization)) Report("Error during finalisation", e.what());
            run.Status = 1;
        }
    }
}

// std::exit destroys the calling thread's thread_local objects before any
// object of static storage and before any atexit function. When the process
// is ended from inside a run (Qt's X11 plugin calls exit(1) from its event
// loop when the connection to the display breaks), this guard's destructor
// finishes the run's shutdown while everything it calls on is still alive.
// Without it, objects would meet their end among static destructors after
// the libraries they use had already torn themselves down.
class TRunGuard {
public:
    TProgramRun* Current = nullptr;

    ~TRunGuard()
    {
        if (!Current) return;
        const bool displayLost = WidgetSet() && WidgetSet()->DisplayLost();
        for (TProgramRun* run = Current; run; run = run->Outer) ShutDown(*run);
        Current = nullptr;
        if (displayLost) {
            // The status std::exit was given cannot be changed: end here.
            // What static destructors would still do (free memory, take
            // Qt's globals down) the end of the process does as well; only
            // buffered output needs writing.
            std::fflush(nullptr);
            _exit(kExitDisplayLost);
        }
    }
};

TRunGuard& RunGuard()
{
    thread_local TRunGuard guard;
    return guard;
}
}  // namespace

void (*ExceptProc)(const std::exception& e) = nullptr;

void AddExitProc(void (*proc)()) { ExitProcs().push_back(proc); }

int RunProgram(const std::vector<TUnit>& units, void (*body)())
{
    TProgramRun run{units};
    // The guard knows this run for as long as it lasts, however it is left.
    struct TCurrentRun {
        TRunGuard& Guard;
        TProgramRun& Run;
        TCurrentRun(TRunGuard& guard, TProgramRun& run) : Guard(guard), Run(run)
        {
            Run.Outer = Guard.Current;
            Guard.Current = &Run;
        }
        ~TCurrentRun() { Guard.Current = Run.Outer; }
    } current(RunGuard(), run);
    try {
        for (const TUnit& unit : units) {
            if (unit.Initialization) unit.Initialization();
            ++run.Initialised;
        }
        body();
    } catch (const std::exception& e) {
        const bool initialising = run.Initialised < units.size();
        if (!Handled(initialising ? TExceptionSite::Initialization : TExceptionSite::Body)) {
            Report(initialising ? "Error during initialisation" : "Error", e.what());
            if (ExceptProc) {
                try {
                    ExceptProc(e);
                } catch (...) {
                    // Showing failed as well; the report above stands.
                }
            }
        }
        run.Status = 1;
    }
    // The message loop does not run without a display: a body may come back
    // because its display went away.
    if (WidgetSet() && WidgetSet()->DisplayLost()) run.Status = kExitDisplayLost;
    ShutDown(run);
    return run.Status;
}
