// The crash reporter. Installed early, it takes every failure the process
// does not handle itself:
//   - a C++ exception that reaches the message loop (in place of the class
//     library's plain box), or escapes a unit's initialisation, the program
//     body, an exit procedure or a unit's finalisation;
//   - std::terminate;
//   - the fatal signals SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, stack
//     overflow included: every thread runs its handler on an alternate
//     signal stack of its own.
// In the failing process only the failure is noted, into memory set aside at
// installation; inside a signal handler nothing else happens there. The
// helper program `bpcrash`, found beside the program and opened when the
// reporter is installed, attaches to the process (ptrace; the process allows
// it with PR_SET_PTRACER), reads every thread, lets them go, writes the bug
// report beside the program, shows the box and tells the process what the
// user chose: go on, or end. The process waits for it a bounded time. A
// fatal signal then goes where it went before the reporter (a handler
// installed earlier, or the default action: the signal's exit status and a
// core for the system).
//
// Under the sanitizers (AddressSanitizer) the reporter stands aside: they own
// the signals there.
#pragma once

#include "packs/crashreport/CrashSettings.h"
#include "packs/crashreport/ProgramFile.h"

// Installs the reporter once, then checks the program file against the
// checksum stored in it at build time; a damaged program says so in a box
// and ends. False when the reporter stands aside (settings.Enabled false, a
// sanitizer build) or was installed already.
bool InstallCrashReporter(const TCrashSettings& settings);
bool CrashReporterInstalled();

// The start-up unit of the build carrying the reporter: installs it with the
// build's settings (the defaults) and the program's version, right after the
// allocator and the processor detection, ahead of the class library.
void CrashReportInitialization();


extern "C" {
// Appends a report of all threads to the bug report file, without a box and
// without stopping the program for longer than it takes to read its threads.
// Meant to be called from a debugger attached to the program: the report is
// taken once the debugger has let go of the process.
void madTraceProcess();
}
