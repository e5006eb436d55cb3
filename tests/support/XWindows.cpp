/*
 * Asks the X server for its window tree over a connection of its own and collects the names of
 * viewable windows. A window that is not viewable is skipped with everything below it, and a named
 * window ends its branch. Without a display the list is empty.
 */
#include "tests/support/XWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

std::vector<std::string> TopLevelTitles()
{
    std::vector<std::string> titles;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return titles;
    auto children = [display](Window window) {
        Window root, parent, *list = nullptr;
        unsigned count = 0;
        std::vector<Window> result;
        if (XQueryTree(display, window, &root, &parent, &list, &count)) result.assign(list, list + count);
        if (list) XFree(list);
        return result;
    };
    // A window manager's frame holds its client one or two levels down.
    std::function<void(Window, int)> visit = [&](Window window, int depth) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return;
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            titles.emplace_back(name);
            XFree(name);
            return;
        }
        if (depth > 0)
            for (const Window child : children(window)) visit(child, depth - 1);
    };
    // Depth 2 covers the root's children and two levels below them.
    for (const Window window : children(DefaultRootWindow(display))) visit(window, 2);
    XCloseDisplay(display);
    return titles;
}
