// Shared by the window helpers: the display connection and a named,
// unmapped top-level window.
#pragma once

#include <X11/Xlib.h>
#include <cstring>
#include <unistd.h>

namespace corvhelper {

// A busy or starting server may turn us away for a while: try for ten
// seconds before giving up (null).
inline Display *openDisplayPatiently()
{
    Display *dpy = nullptr;
    for (int attempt = 0; attempt < 200 && !dpy; ++attempt) {
        dpy = XOpenDisplay(nullptr);
        if (!dpy)
            usleep(50000);
    }
    return dpy;
}

// A top-level window of the given size whose title (both the old and the
// UTF-8 property) is `title`.
inline Window createTitledWindow(Display *dpy, const char *title, unsigned width, unsigned height)
{
    const int screen = DefaultScreen(dpy);
    Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 10, 10, width, height, 1,
                                   BlackPixel(dpy, screen), WhitePixel(dpy, screen));
    XStoreName(dpy, w, title);
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(title), int(std::strlen(title)));
    return w;
}

} // namespace corvhelper
