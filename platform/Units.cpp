#include "platform/Units.h"

#include <cstdio>
#include <exception>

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

void Report(const char* stage, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", stage, what);
}
}  // namespace

void (*ExceptProc)(const std::exception& e) = nullptr;

void AddExitProc(void (*proc)()) { ExitProcs().push_back(proc); }

int RunProgram(const std::vector<TUnit>& units, void (*body)())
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
        Report(initialised < units.size() ? "Error during initialisation" : "Error", e.what());
        if (ExceptProc) {
            try {
                ExceptProc(e);
            } catch (...) {
                // Showing failed as well; the report above stands.
            }
        }
        status = 1;
    }
    try {
        RunExitProcs();
    } catch (const std::exception& e) {
        Report("Error during exit", e.what());
        status = 1;
    }
    for (size_t i = initialised; i-- > 0;) {
        const TUnit& unit = units[i];
        if (!unit.Finalization) continue;
        try {
            unit.Finalization();
        } catch (const std::exception& e) {
            Report("Error during finalisation", e.what());
            status = 1;
        }
    }
    return status;
}
