// Saving bug reports to the bug report file: appended to the file beside
// the program, the oldest whole reports dropped to keep it within its size
// limit, written to an unnamed file and renamed over the old one, never
// through a symbolic link, under a lock so that two processes saving at once
// never mix their reports. The file is the user's own and readable by the
// user only: a file of that name that belongs to someone else, or is not a
// regular file, is left alone. When the program's folder cannot take the
// file, or another process holds its lock too long, the report goes to the
// user's state folder.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

struct TSaveRequest {
    std::string Folder;       // the program's folder; empty when not known
    std::string FileName;     // "bugreport.txt"
    size_t Limit = 0;         // bytes; 0 no limit
    bool Append = true;       // false: the report replaces the file
    std::string StateFolder;  // where to go when Folder cannot take it
    // How long the save waits for another process's lock on each folder.
    std::chrono::milliseconds BesideLockWait{2000};
    std::chrono::milliseconds StateLockWait{2000};
};

struct TSaveResult {
    bool Saved = false;
    std::string Path;         // where it was saved
    bool InStateFolder = false;
    std::string Error;        // why not, or why not in Folder
};

TSaveResult SaveBugReport(std::string_view report, const TSaveRequest& request);

// The whole reports in a file's text, oldest first, each from its start
// line to the next; text before the first report is a piece of its own.
std::vector<std::string_view> SplitReports(std::string_view text);

// The new file's text: the existing reports and the new one, the oldest
// whole reports dropped until it fits the limit; a report larger than the
// limit by itself is cut at the end, at a line break, with a marker line.
std::string FitReports(const std::vector<std::string_view>& existing, std::string_view report, size_t limit);

// The line that ends a cut report.
std::string CutMarker(size_t limit);

// $XDG_STATE_HOME/benchpad, or ~/.local/state/benchpad.
std::string DefaultStateFolder();
