// Where a program carrying the crash reporter is, and where its helper is:
// beside it, found by an absolute path only.
#pragma once

#include <string>
#include <string_view>

// The name of the helper program, looked for beside the program.
inline constexpr const char* kCrashHelperName = "bpcrash";

// Where the program's own file is: what /proc/self/exe names, else the path
// the kernel was given to start it, made absolute against the working
// folder; empty when neither is known. Nothing is looked up by a bare name.
std::string LocateProgramFile(std::string_view procSelfExe, std::string_view startedAs, std::string_view workingFolder);
// The helper beside that file; empty for a path that is not absolute.
std::string HelperPathFor(std::string_view programFile);
