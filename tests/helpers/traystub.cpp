// A notification area of the simplest kind for an X server without a
// desktop: owns the tray selection of the screen, takes every icon that asks
// to dock into a strip at the top right of the screen and prints "docked"
// for each. Runs until it is killed.
#include <X11/Xlib.h>
#include <cstdio>
#include <string>

int main()
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "traystub: no display\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    const Atom selection = XInternAtom(dpy, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    const Atom opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    const int size = 24;
    const int x = DisplayWidth(dpy, screen) - 4 * size;
    const Window strip = XCreateSimpleWindow(dpy, root, x, 0, 4 * size, size, 0, 0, 0xc0c0c0);
    // A panel of the desktop's own: a window manager leaves it where it is,
    // so the icons are where "docked" says.
    XSetWindowAttributes panel{};
    panel.override_redirect = True;
    XChangeWindowAttributes(dpy, strip, CWOverrideRedirect, &panel);
    XSetSelectionOwner(dpy, selection, strip, CurrentTime);
    if (XGetSelectionOwner(dpy, selection) != strip) {
        std::fprintf(stderr, "traystub: another notification area runs\n");
        return 1;
    }
    XMapWindow(dpy, strip);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = root;
    ev.xclient.message_type = XInternAtom(dpy, "MANAGER", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = long(selection);
    ev.xclient.data.l[2] = long(strip);
    XSendEvent(dpy, root, False, StructureNotifyMask, &ev);
    XFlush(dpy);
    std::printf("ready\n");
    std::fflush(stdout);

    int icons = 0;
    for (;;) {
        XNextEvent(dpy, &ev);
        // SYSTEM_TRAY_REQUEST_DOCK: data.l[2] is the icon's window.
        if (ev.type != ClientMessage || ev.xclient.message_type != opcode || ev.xclient.data.l[1] != 0)
            continue;
        const Window icon = Window(ev.xclient.data.l[2]);
        XReparentWindow(dpy, icon, strip, icons * size, 0);
        XResizeWindow(dpy, icon, size, size);
        XMapWindow(dpy, icon);
        XFlush(dpy);
        std::printf("docked %d %d\n", x + icons * size + size / 2, size / 2);
        std::fflush(stdout);
        ++icons;
    }
}
