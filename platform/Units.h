// Unit initialisation and finalisation. Each program lists its units in
// order; they are initialised in that order before the program body and
// finalised in reverse after it, never by the order in which C++ happens to
// initialise files.
#pragma once

#include <exception>
#include <vector>

struct TUnit {
    const char* Name;
    void (*Initialization)();  // may be null
    void (*Finalization)();    // may be null
};

// The exit status of a program whose display went away under it (the
// connection to the window system broke: logout, the X server ended, a
// forwarded connection dropped). sysexits' EX_UNAVAILABLE: neither 0, nor
// the 1 of a program's own failure, nor the 128 + signal a shell shows for
// a crash.
inline constexpr int kExitDisplayLost = 69;

// Runs `body` between the units' initialisation and their finalisation and
// returns the process exit status. Exit procedures (AddExitProc) run after
// the body, newest first, before any unit is finalised. An exception that
// escapes initialisation or the body goes to the process's exception handler
// (SetExceptionHandler) when one is installed; when it does not take it, it is
// shown by ExceptProc when a unit has set one, and reported on stderr; the
// program then ends with status 1, after finalising the units initialised so
// far.
//
// A library may end the process from inside (std::exit on the thread that
// called RunProgram, as Qt does when the display goes away): what is left of
// the shutdown then still runs, in the same order, before any object of
// static storage is destroyed: the exit procedures not yet run, then the
// units initialised and not yet finalised (not the one the exit came from).
// When the widget set reports the display lost, the process then ends with
// kExitDisplayLost; otherwise with the status given to std::exit. A body that
// comes back with the display lost returns kExitDisplayLost as well.
int RunProgram(const std::vector<TUnit>& units, void (*body)());

void AddExitProc(void (*proc)());

// Shows an exception that ends the program to the user; null when no unit
// can show anything. The class library's forms unit sets it to the
// application's exception box.
extern void (*ExceptProc)(const std::exception& e);
