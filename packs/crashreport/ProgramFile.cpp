/*
 * Works out absolute paths by string handling alone, without touching the file system; an empty
 * result means no absolute path could be formed.
 */
#include "packs/crashreport/ProgramFile.h"

std::string LocateProgramFile(std::string_view procSelfExe, std::string_view startedAs, std::string_view workingFolder)
{
    if (!procSelfExe.empty() && procSelfExe.front() == '/') return std::string(procSelfExe);
    if (startedAs.empty()) return {};
    if (startedAs.front() == '/') return std::string(startedAs);
    if (workingFolder.empty() || workingFolder.front() != '/') return {};
    std::string path(workingFolder);
    if (path.back() != '/') path += '/';
    return path.append(startedAs);
}

std::string HelperPathFor(std::string_view programFile)
{
    // The slash is kept: "/opt/app/prog" gives "/opt/app/bpcrash", and "/prog" gives "/bpcrash".
    const size_t slash = programFile.find_last_of('/');
    if (programFile.empty() || programFile.front() != '/' || slash == std::string_view::npos) return {};
    return std::string(programFile.substr(0, slash + 1)) + kCrashHelperName;
}
