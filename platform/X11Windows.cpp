#include "platform/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <ctime>

namespace corvane::platform {

namespace {

// Windows may vanish while the tree is walked; their errors are ignored.
int ignoreXErrors(Display *, XErrorEvent *) { return 0; }

QString windowName(Display *dpy, Window w)
{
    // Atoms belong to the server; XInternAtom answers from Xlib's cache.
    const Atom netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, netWmName, 0, 4096, False, utf8, &type, &format, &count, &after, &data) == Success
        && data) {
        const QString name = (type == utf8 && format == 8) ? QString::fromUtf8(reinterpret_cast<char *>(data), int(count))
                                                          : QString();
        XFree(data);
        if (!name.isEmpty())
            return name;
    }
    XTextProperty prop{};
    if (XGetWMName(dpy, w, &prop) && prop.value) {
        QString name;
        if (prop.encoding == XA_STRING)
            name = QString::fromLatin1(reinterpret_cast<char *>(prop.value), int(prop.nitems));
        else
            name = QString::fromLocal8Bit(reinterpret_cast<char *>(prop.value), int(prop.nitems));
        XFree(prop.value);
        return name;
    }
    return {};
}

bool titleMatches(Display *dpy, Window w, const QString &title)
{
    return windowName(dpy, w).compare(title, Qt::CaseInsensitive) == 0;
}

} // namespace

Display *openDisplay(const QByteArray &displayName)
{
    // A busy server may turn a connection away for a moment: try again
    // before calling the display missing.
    Display *dpy = nullptr;
    const bool named = !displayName.isEmpty() || !qgetenv("DISPLAY").isEmpty();
    for (int attempt = 0; attempt < 3 && !dpy; ++attempt) {
        if (attempt > 0) {
            if (!named)
                break; // no display configured: nothing to retry
            const timespec pause{0, 50 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        dpy = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    }
    if (!dpy)
        throw NoDisplayError("Cannot open the X display (DISPLAY: \""
                             + (displayName.isEmpty() ? qgetenv("DISPLAY") : displayName).toStdString() + "\")");
    return dpy;
}

bool X11Windows::windowExists(const QString &title, const QByteArray &displayName)
{
    Display *dpy = openDisplay(displayName);
    auto *oldHandler = XSetErrorHandler(ignoreXErrors);
    bool found = false;
    for (int s = 0; s < ScreenCount(dpy) && !found; ++s) {
        Window root = RootWindow(dpy, s), parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, root, &root, &parent, &children, &n))
            continue;
        for (unsigned int i = 0; i < n && !found; ++i) {
            if (titleMatches(dpy, children[i], title)) {
                found = true;
                break;
            }
            // A window manager puts each client window into a frame of its own.
            Window r = 0, p = 0, *inner = nullptr;
            unsigned int m = 0;
            if (XQueryTree(dpy, children[i], &r, &p, &inner, &m)) {
                for (unsigned int j = 0; j < m && !found; ++j)
                    found = titleMatches(dpy, inner[j], title);
                if (inner)
                    XFree(inner);
            }
        }
        if (children)
            XFree(children);
    }
    XSync(dpy, False);
    XSetErrorHandler(oldHandler);
    XCloseDisplay(dpy);
    return found;
}

} // namespace corvane::platform
