// What the reporter hooks into the C++ run-time and the thread library:
// where each exception was thrown, and an alternate signal stack for every
// thread. Part of the reporter's own implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "packs/crashreport/CrashNote.h"

// Where an exception was thrown: the calling frames, innermost (the throw
// site) first, as return addresses.
struct TThrowRecord {
    const void* Object;
    const std::type_info* Type;
    uint32_t Depth;
    uint64_t Frames[kThrowStackDepth];
};

// Records throws (on by default) and gives threads created from now on an
// alternate signal stack; gives the calling thread one too.
void StartThreadHooks();

// The calling thread's latest throw of this exception object, or, when the
// object is not known, of this type. Null when none was recorded.
const TThrowRecord* FindThrow(const void* object, const std::type_info* type);

// Gives the calling thread an alternate signal stack if it has none; false
// when no memory could be had.
bool EnsureAlternateSignalStack();
