// Watches the X display from outside for a top-level window of the given
// name being mapped, and prints the wall-clock time of its MapNotify, so a
// program's "window shown" is timed without touching the program. With
// --focus it then gives the window the keyboard focus, as a window manager
// does with a new window (the bench's display has none).
//   bench_window_watch [--focus] <window name> [timeout seconds]
// Prints "READY" once it listens, then "MAPPED <seconds since the epoch>
// <width>x<height>", or "TIMEOUT".
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

double WallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string WindowName(Display *pDisplay, Window window)
{
    XTextProperty text{};
    std::string sName;
    if (XGetWMName(pDisplay, window, &text) && text.value != nullptr)
        sName.assign(reinterpret_cast<const char *>(text.value), text.nitems);
    if (text.value != nullptr)
        XFree(text.value);
    return sName;
}

// Errors about windows that vanished between the event and the question.
int IgnoreError(Display *, XErrorEvent *) { return 0; }

}  // namespace

int main(int argc, char **argv)
{
    const bool bFocus = argc > 1 && std::strcmp(argv[1], "--focus") == 0;
    if (bFocus) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_window_watch [--focus] <window name> [timeout seconds]\n");
        return 2;
    }
    const std::string sWanted = argv[1];
    const double dDeadline = WallSeconds() + (argc > 2 ? std::atof(argv[2]) : 30.0);
    Display *pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreError);
    XSelectInput(pDisplay, DefaultRootWindow(pDisplay), SubstructureNotifyMask);
    XSync(pDisplay, False);
    std::printf("READY\n");
    std::fflush(stdout);
    pollfd watched{ConnectionNumber(pDisplay), POLLIN, 0};
    while (WallSeconds() < dDeadline) {
        while (XPending(pDisplay) > 0) {
            XEvent event{};
            XNextEvent(pDisplay, &event);
            if (event.type != MapNotify || event.xmap.override_redirect)
                continue;
            const double dAt = WallSeconds();
            if (WindowName(pDisplay, event.xmap.window) != sWanted)
                continue;
            XWindowAttributes shape{};
            XGetWindowAttributes(pDisplay, event.xmap.window, &shape);
            if (bFocus) {
                XSetInputFocus(pDisplay, event.xmap.window, RevertToPointerRoot, CurrentTime);
                XSync(pDisplay, False);
            }
            std::printf("MAPPED %.6f %dx%d\n", dAt, shape.width, shape.height);
            std::fflush(stdout);
            XCloseDisplay(pDisplay);
            return 0;
        }
        poll(&watched, 1, 100);
    }
    std::printf("TIMEOUT\n");
    XCloseDisplay(pDisplay);
    return 1;
}
