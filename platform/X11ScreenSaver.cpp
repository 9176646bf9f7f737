/*
 * Reads and sets the time-out of the X server's screen saver over a connection held for the
 * object's lifetime. The server's own value is read afresh on each call and decides whether the
 * saver is on. A property on the root window holds the time-out while the saver is off, so another
 * process on the same display can switch it back on with the same value.
 */
#include "platform/X11ScreenSaver.h"

#include "platform/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdexcept>

namespace corvane::platform {

namespace {
constexpr char kKeptTimeout[] = "_CORVANE_SCREENSAVER_TIMEOUT";
}

X11ScreenSaver::X11ScreenSaver(const QByteArray &displayName)
{
    dpy_ = openDisplay(displayName);
}

X11ScreenSaver::~X11ScreenSaver()
{
    if (dpy_)
        XCloseDisplay(dpy_);
}

bool X11ScreenSaver::enabled()
{
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(dpy_, &timeout, &interval, &blanking, &exposures);
    return timeout > 0;
}

int X11ScreenSaver::timeoutSeconds()
{
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(dpy_, &timeout, &interval, &blanking, &exposures);
    return timeout > 0 ? timeout : keptTimeout();
}

void X11ScreenSaver::setEnabled(bool on)
{
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(dpy_, &timeout, &interval, &blanking, &exposures);
    // Without this return a second switch-off would store 0 over the kept time-out. With 600
    // seconds set, the first call keeps 600 and applies 0, and the next changes nothing.
    if (on == (timeout > 0))
        return;
    if (!on) {
        keepTimeout(timeout);
        apply(0);
        return;
    }
    const int kept = keptTimeout();
    apply(kept > 0 ? kept : -1); // -1: the server's default
}

void X11ScreenSaver::setTimeoutSeconds(int seconds)
{
    if (seconds < 0 || seconds > 32767)
        throw std::out_of_range("Overflow: a time-out is 0 to 32767 seconds");
    if (enabled() || seconds == 0)
        apply(seconds);
    else
        keepTimeout(seconds); // stays off; switching on brings it
}

void X11ScreenSaver::apply(int timeout)
{
    int old = 0, interval = 0, blanking = 0, exposures = 0;
    // X sets all four values at once, so the other three are read and handed back unchanged.
    XGetScreenSaver(dpy_, &old, &interval, &blanking, &exposures);
    XSetScreenSaver(dpy_, timeout, interval, blanking, exposures);
    XSync(dpy_, False);
}

int X11ScreenSaver::keptTimeout()
{
    const Atom atom = XInternAtom(dpy_, kKeptTimeout, True);
    if (atom == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    int kept = 0;
    if (XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success
        && data) {
        // Xlib hands out 32-bit property items as long, whatever the width of long.
        if (type == XA_CARDINAL && format == 32 && count == 1)
            kept = int(*reinterpret_cast<long *>(data));
        XFree(data);
    }
    // Any client can write the property, so a value out of range counts as none.
    return kept > 0 && kept <= 32767 ? kept : 0;
}

void X11ScreenSaver::keepTimeout(int seconds)
{
    const Atom atom = XInternAtom(dpy_, kKeptTimeout, False);
    long value = seconds;
    XChangeProperty(dpy_, DefaultRootWindow(dpy_), atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&value), 1);
    XSync(dpy_, False);
}

} // namespace corvane::platform
