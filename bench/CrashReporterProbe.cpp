// Linked into a benchmark variant of a program: installs the crash reporter
// before the program's own start-up, as a build carrying it does ahead of
// the class library. The program's own code is unchanged.
#include "packs/crashreport/CrashReport.h"

namespace {
__attribute__((constructor)) void InstallReporterFirst() { InstallCrashReporter(TCrashSettings{}); }
}  // namespace
