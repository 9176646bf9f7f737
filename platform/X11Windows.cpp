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

namespace {

// The top-level window named title, or the client window inside a window
// manager's frame; 0 when there is none.
Window findByTitle(Display *dpy, const QString &title)
{
    Window found = 0;
    for (int s = 0; s < ScreenCount(dpy) && !found; ++s) {
        Window root = RootWindow(dpy, s), parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, root, &root, &parent, &children, &n))
            continue;
        for (unsigned int i = 0; i < n && !found; ++i) {
            if (titleMatches(dpy, children[i], title)) {
                found = children[i];
                break;
            }
            // A window manager puts each client window into a frame of its own.
            Window r = 0, p = 0, *inner = nullptr;
            unsigned int m = 0;
            if (XQueryTree(dpy, children[i], &r, &p, &inner, &m)) {
                for (unsigned int j = 0; j < m && !found; ++j)
                    if (titleMatches(dpy, inner[j], title))
                        found = inner[j];
                if (inner)
                    XFree(inner);
            }
        }
        if (children)
            XFree(children);
    }
    return found;
}

} // namespace

bool X11Windows::windowExists(const QString &title, const QByteArray &displayName)
{
    Display *dpy = openDisplay(displayName);
    auto *oldHandler = XSetErrorHandler(ignoreXErrors);
    const bool found = findByTitle(dpy, title) != 0;
    XSync(dpy, False);
    XSetErrorHandler(oldHandler);
    XCloseDisplay(dpy);
    return found;
}

unsigned long X11Windows::find(Display *dpy, const QString &title)
{
    auto *oldHandler = XSetErrorHandler(ignoreXErrors);
    const Window w = findByTitle(dpy, title);
    XSync(dpy, False);
    XSetErrorHandler(oldHandler);
    return w;
}

void X11Windows::requestActivation(Display *dpy, unsigned long window)
{
    auto *oldHandler = XSetErrorHandler(ignoreXErrors);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // from a pager-like tool: honoured at once
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XRaiseWindow(dpy, window);
    // Fails (and is ignored) for a window that is not viewable: the focus
    // then stays where it was, which notReadyForKeys sees.
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    XSync(dpy, False);
    XSetErrorHandler(oldHandler);
}

namespace {

// Whether `inner` is `outer` or lies inside it.
bool isWithin(Display *dpy, Window inner, Window outer)
{
    for (int depth = 0; inner && depth < 64; ++depth) {
        if (inner == outer)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, inner, &root, &parent, &children, &n))
            return false;
        if (children)
            XFree(children);
        if (parent == root)
            return false;
        inner = parent;
    }
    return false;
}

// The window the window manager names active; 0 when none does.
Window activeWindow(Display *dpy)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    Window active = 0;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data)
            == Success
        && data) {
        if (type == XA_WINDOW && format == 32 && count == 1)
            active = *reinterpret_cast<Window *>(data);
        XFree(data);
    }
    return active;
}

} // namespace

QString X11Windows::notReadyForKeys(Display *dpy, unsigned long window)
{
    auto *oldHandler = XSetErrorHandler(ignoreXErrors);
    QString why;
    XWindowAttributes attrs{};
    Window focus = 0;
    int revert = 0;
    if (!XGetWindowAttributes(dpy, window, &attrs)) {
        why = QStringLiteral("the window is gone");
    } else if (attrs.map_state != IsViewable) {
        why = QStringLiteral("the window is not shown (not mapped)");
    } else if (const Window active = activeWindow(dpy); active && active != window && !isWithin(dpy, active, window)
               && !isWithin(dpy, window, active)) {
        why = QStringLiteral("another window is the active one");
    } else if (XGetInputFocus(dpy, &focus, &revert); focus == None || focus == PointerRoot
               || !isWithin(dpy, focus, window)) {
        why = QStringLiteral("the input focus is in another window");
    }
    XSync(dpy, False);
    XSetErrorHandler(oldHandler);
    return why;
}

} // namespace corvane::platform
