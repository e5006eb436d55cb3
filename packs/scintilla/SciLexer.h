// The editor pack's lexer library. The editor pack's units load it by name
// while the program comes up, after the language file is read and before
// the style registries are created, and free it when the program ends; the
// syntax definitions the programs carry are written for its language
// manager. Nothing in the harness calls into it, and a program without it
// runs the same.
//
// On this platform it is the Scintilla editing component built for Qt 6, as
// Debian ships it: loaded by its shared-object name from the system's
// library directories only.
#pragma once

#include <string>

// The library's shared-object name.
inline constexpr const char* kLexerLibraryName = "libqscintilla2_qt6.so.15";

// The file the name stands for: the first of the dynamic linker's search
// directories that holds it, counting only directories given as absolute
// paths, so a relative entry in the library path (the current folder) never
// supplies it. Empty when no such directory has it.
std::string FindLexerLibrary();

// Whether the library was loaded at start-up.
bool LexerLibraryLoaded();

void SciLexerInitialization();
void SciLexerFinalization();
