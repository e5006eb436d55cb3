// Prints a top-level window's outer rectangle on the screen: the window
// manager's frame around it, or the window itself without one, borders
// included, as "X Y WIDTH HEIGHT".
//   xframe WINDOW-ID
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xframe WINDOW-ID\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    Window window = std::strtoul(argv[1], &end, 0);
    if (errno || *end || window == 0) {
        std::fprintf(stderr, "xframe: %s is not a window id\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xframe: cannot open display\n");
        return 1;
    }
    // Up to the root's child: the frame a window manager reparented the
    // window into, or the window itself.
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
            std::fprintf(stderr, "xframe: no window %s\n", argv[1]);
            return 1;
        }
        if (children) XFree(children);
        if (parent == root || parent == 0) break;
        window = parent;
    }
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth)) {
        std::fprintf(stderr, "xframe: no geometry for window %s\n", argv[1]);
        return 1;
    }
    // A child of the root: its position is on the screen, at the border's
    // outer corner.
    std::printf("%d %d %u %u\n", x, y, width + 2 * border, height + 2 * border);
    XCloseDisplay(display);
    return 0;
}
