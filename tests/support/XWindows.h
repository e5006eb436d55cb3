// What the X server shows, asked of it directly (Xlib's names stay out of
// the files that include the class library).
#pragma once

#include <string>
#include <vector>

// The titles of the top-level windows that are mapped: children of the root
// window, or the clients inside a window manager's frames.
std::vector<std::string> TopLevelTitles();
