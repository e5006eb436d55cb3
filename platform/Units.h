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

// Runs `body` between the units' initialisation and their finalisation and
// returns the process exit status. Exit procedures (AddExitProc) run after
// the body, newest first, before any unit is finalised. An exception that
// escapes initialisation or the body is shown by ExceptProc when a unit has
// set one, and reported on stderr; the program then ends with status 1,
// after finalising the units initialised so far.
int RunProgram(const std::vector<TUnit>& units, void (*body)());

void AddExitProc(void (*proc)());

// Shows an exception that ends the program to the user; null when no unit
// can show anything. The class library's forms unit sets it to the
// application's exception box.
extern void (*ExceptProc)(const std::exception& e);
