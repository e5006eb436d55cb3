// The report's lists of the machine: running processes and hardware.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct TProcessInfo {
    pid_t Pid = 0;
    std::string Name;  // escaped
    std::string User;  // escaped; the uid when it has no name
};

// Every process /proc shows, by pid. Processes of `viewer` and of system
// accounts are named with their user; of another person's processes only
// the number is given: what others run is none of the report's business.
std::vector<TProcessInfo> ListProcesses(uid_t viewer);

// Whether a user id is a system account's (below the first id Debian gives
// people, or nobody's).
bool IsSystemAccount(uid_t uid);

struct TScreenInfo {
    std::string Name;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int PixelsPerInch = 0;
    int BitsPerPixel = 0;
    bool Primary = false;
};

struct THardwareInfo {
    std::string Processor;      // the model name
    int LogicalProcessors = 0;
    std::string Features;       // as detected when the program started
    uint64_t MemoryTotal = 0;   // bytes; 0 unknown
    uint64_t MemoryAvailable = 0;
    std::vector<TScreenInfo> Screens;
};

THardwareInfo DescribeHardware(const std::string& detectedFeatures, std::vector<TScreenInfo> screens);
