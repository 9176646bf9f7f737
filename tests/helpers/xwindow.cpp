// Test helper: xwindow TITLE
// Opens a top-level window named TITLE on $DISPLAY, prints "ready" once the
// server has it, and stays until killed (at most ten minutes).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    Display *dpy = nullptr;
    for (int attempt = 0; attempt < 200 && !dpy; ++attempt) { // a busy or starting server may turn us away for a while
        dpy = XOpenDisplay(nullptr);
        if (!dpy)
            usleep(50000);
    }
    if (!dpy)
        return 3;
    const int screen = DefaultScreen(dpy);
    Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 10, 10, 200, 100, 1, BlackPixel(dpy, screen),
                                   WhitePixel(dpy, screen));
    XStoreName(dpy, w, argv[1]);
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<unsigned char *>(argv[1]), int(std::strlen(argv[1])));
    XMapWindow(dpy, w);
    XSync(dpy, False);
    std::printf("ready\n");
    std::fflush(stdout);
    alarm(600);
    for (;;)
        pause();
}
