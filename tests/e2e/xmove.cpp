// Moves a top-level window so that its outer frame's top-left corner lands
// at X,Y, the way a user or a pager moves it: through the window manager
// (_NET_MOVERESIZE_WINDOW, north-west gravity, from a pager) when one runs,
// else the window itself.
//   xmove WINDOW-ID X Y
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool WindowManagerRuns(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &remaining, &data);
    const bool found = status == Success && count == 1;
    if (data) XFree(data);
    return found;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: xmove WINDOW-ID X Y\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xmove: cannot open display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    if (WindowManagerRuns(display)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_MOVERESIZE_WINDOW", False);
        event.xclient.format = 32;
        // Gravity north-west (1), x and y given (bits 8 and 9), from a pager (bit 13).
        event.xclient.data.l[0] = 1 | (1 << 8) | (1 << 9) | (2 << 12);
        event.xclient.data.l[1] = x;
        event.xclient.data.l[2] = y;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        XMoveWindow(display, window, x, y);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
