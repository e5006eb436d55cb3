/*
 * Gathers the process list and the hardware description, mainly from /proc. ListProcesses reads
 * the name and uid of each numbered entry and lets the uid decide how much is shown;
 * DescribeHardware picks single fields out of cpuinfo and meminfo. A field that cannot be found
 * comes back as empty text, or 0 for the memory sizes, rather than as an error.
 */
#include "packs/crashreport/report/SystemLists.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "packs/crashreport/report/ReportText.h"

namespace {

std::string UserName(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // A failed lookup, like a uid without an account, falls back to the number.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return Printable(found->pw_name);
    return std::to_string(uid);
}

// The value after "Key:" in a /proc file of such lines.
std::string FieldOf(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The colon is searched for separately because cpuinfo puts a tab between "model name" and
        // its colon. The first match answers for all processors.
        if (line.rfind(key, 0) != 0) continue;
        const size_t colon = line.find(':', key.size());
        if (colon == std::string::npos) continue;
        const size_t value = line.find_first_not_of(" \t", colon + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return {};
}

// Conversion stops at the blank before the unit: "16384 kB" gives 16384 * 1024 = 16777216 bytes,
// and empty text gives 0.
uint64_t KibibytesOf(const std::string& text)
{
    return uint64_t(std::strtoull(text.c_str(), nullptr, 10)) * 1024;
}

}  // namespace

bool IsSystemAccount(uid_t uid) { return uid < 1000 || uid == 65534; }

std::vector<TProcessInfo> ListProcesses(uid_t viewer)
{
    std::vector<TProcessInfo> processes;
    DIR* proc = opendir("/proc");
    if (!proc) return processes;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // The whole name has to be a number, which leaves out entries such as "self" and
        // "meminfo".
        if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
        const std::string base = "/proc/" + std::string(entry->d_name);
        std::ifstream comm(base + "/comm");
        std::string name;
        if (!std::getline(comm, name)) continue;  // gone meanwhile
        const std::string uidText = FieldOf(base + "/status", "Uid");
        TProcessInfo info;
        info.Pid = pid_t(pid);
        // This test must come before the conversion: empty text would convert to 0, root's uid,
        // and the name would be shown. The Uid line lists several ids, and the conversion takes
        // the first, the real one.
        if (uidText.empty()) {
            info.User = "?";
            info.Name = "(not known)";
        } else if (const uid_t uid = uid_t(std::strtoul(uidText.c_str(), nullptr, 10)); uid == viewer || IsSystemAccount(uid)) {
            info.User = UserName(uid);
            info.Name = Printable(name);
        } else {
            info.User = "(another user)";
            info.Name = "(not shown)";
        }
        processes.push_back(std::move(info));
    }
    closedir(proc);
    std::sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) { return a.Pid < b.Pid; });
    return processes;
}

THardwareInfo DescribeHardware(const std::string& detectedFeatures, std::vector<TScreenInfo> screens)
{
    THardwareInfo info;
    info.Processor = Printable(FieldOf("/proc/cpuinfo", "model name"));
    info.LogicalProcessors = int(sysconf(_SC_NPROCESSORS_ONLN));
    info.Features = Printable(detectedFeatures);
    info.MemoryTotal = KibibytesOf(FieldOf("/proc/meminfo", "MemTotal"));
    info.MemoryAvailable = KibibytesOf(FieldOf("/proc/meminfo", "MemAvailable"));
    info.Screens = std::move(screens);
    return info;
}
