#include "platform/Units.h"

#include <cstdio>
#include <exception>

#include "platform/rtl/SysUtils.h"

namespace {
std::vector<void (*)()>& ExitProcs()
{
    static std::vector<void (*)()> procs;
    return procs;
}

void RunExitProcs()
{
    auto& procs = ExitProcs();
    while (!procs.empty()) {
        auto proc = procs.back();
        procs.pop_back();
        proc();
    }
}

// Called inside the catch block: the installed exception handler first.
void Report(TExceptionSite site, const char* stage, const char* what)
{
    if (const TExceptionHandler handler = ExceptionHandler(); handler && handler(site)) return;
    std::fprintf(stderr, "%s: %s\n", stage, what);
}
}  // namespace

void AddExitProc(void (*proc)()) { ExitProcs().push_back(proc); }

int RunProgram(std::initializer_list<TUnit> units, void (*body)())
{
    int status = 0;
    size_t initialised = 0;
    try {
        for (const TUnit& unit : units) {
            if (unit.Initialization) unit.Initialization();
            ++initialised;
        }
        body();
    } catch (const std::exception& e) {
        if (initialised < units.size()) Report(TExceptionSite::Initialization, "Error during initialisation", e.what());
        else Report(TExceptionSite::Body, "Error", e.what());
        status = 1;
    }
    try {
        RunExitProcs();
    } catch (const std::exception& e) {
        Report(TExceptionSite::Finalization, "Error during exit", e.what());
        status = 1;
    }
    for (size_t i = initialised; i-- > 0;) {
        const TUnit& unit = units.begin()[i];
        if (!unit.Finalization) continue;
        try {
            unit.Finalization();
        } catch (const std::exception& e) {
            Report(TExceptionSite::Finalization, "Error during finalisation", e.what());
            status = 1;
        }
    }
    return status;
}
