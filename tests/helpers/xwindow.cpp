// Test helper: xwindow TITLE
// Opens a top-level window named TITLE on $DISPLAY, prints "ready" once the
// server has it, and stays until killed (at most ten minutes).
#include <X11/Xatom.h>
#include "XHelperWindow.h"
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
    Display *dpy = corvhelper::openDisplayPatiently();
    if (!dpy)
        return 3;
    const Window w = corvhelper::createTitledWindow(dpy, argv[1], 200, 100);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    std::printf("ready\n");
    std::fflush(stdout);
    alarm(600);
    for (;;)
        pause();
}
