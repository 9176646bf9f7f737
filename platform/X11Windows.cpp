/*
 * Finds windows by title or process id, asks for them to be activated and checks whether they can
 * take keys. Both searches share one walk over the window tree and differ in the test they pass to
 * it. Activation is only a request, so a caller repeats requestActivation and notReadyForKeys
 * until the latter returns an empty text. The error handler is one per program, not per
 * connection: the public calls that touch windows which may vanish swap in the ignoring one, and
 * put the old one back after an XSync.
 */
#include "platform/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <ctime>
#include <functional>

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
    // The length counts 32-bit units, so up to 16384 bytes of the name are read. A missing or
    // empty name falls through to the older WM_NAME below.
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
    // A window without a name reads as empty, so an empty title matches the first such window.
    return windowName(dpy, w).compare(title, Qt::CaseInsensitive) == 0;
}

} // namespace

Display *openDisplay(const QByteArray &displayName)
{
    // A busy server may turn a connection away for a moment: try again
    // before calling the display missing.
    Display *dpy = nullptr;
    const bool named = !displayName.isEmpty() || !qgetenv("DISPLAY").isEmpty();
    // Up to three attempts with 50 ms before the second and third, so a named display that stays
    // away costs about 100 ms of pauses.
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

// Calls `visit` for each top-level window and each window directly inside
// one (a window manager puts each client window into a frame of its own),
// until it answers true.
void forEachTopLevel(Display *dpy, const std::function<bool(Window)> &visit)
{
    for (int s = 0; s < ScreenCount(dpy); ++s) {
        Window root = RootWindow(dpy, s), parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, root, &root, &parent, &children, &n))
            continue;
        bool done = false;
        for (unsigned int i = 0; i < n && !done; ++i) {
            // A frame is visited before the windows inside it, so if both carry the title the
            // frame is the one found.
            done = visit(children[i]);
            Window r = 0, p = 0, *inner = nullptr;
            unsigned int m = 0;
            if (!done && XQueryTree(dpy, children[i], &r, &p, &inner, &m))
                for (unsigned int j = 0; j < m && !done; ++j)
                    done = visit(inner[j]);
            if (inner)
                XFree(inner);
        }
        if (children)
            XFree(children);
        if (done)
            return;
    }
}

// The top-level window named title, or the client window inside a window
// manager's frame; 0 when there is none.
Window findByTitle(Display *dpy, const QString &title)
{
    Window found = 0;
    forEachTopLevel(dpy, [&](Window w) {
        if (titleMatches(dpy, w, title))
            found = w;
        return found != 0;
    });
    return found;
}

// The first 32-bit value of a window property, -1 when it has none.
long cardinal(Display *dpy, Window w, const char *property, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long value = -1;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, property, False), 0, 1, False, type, &actual, &format, &count,
                           &after, &data)
            == Success
        && data) {
        // Format 32 data arrives as an array of long, so it must be read as long even where that
        // is 64 bits wide.
        if (actual == type && format == 32 && count == 1)
            value = *reinterpret_cast<long *>(data);
        XFree(data);
    }
    return value;
}

// 2: a shown or iconified main window of `pid`; 1: such a dialog; 0: not one.
int processWindowRank(Display *dpy, Window w, qint64 pid)
{
    // A window that does not name its process gives -1 here and so fails to match a real pid.
    if (cardinal(dpy, w, "_NET_WM_PID", XA_CARDINAL) != pid)
        return 0;
    XWindowAttributes attrs{};
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    const bool shown = XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable;
    // An iconified window is unmapped, just like a withdrawn one; WM_STATE tells the two apart.
    // Windows a program created but never showed are left out this way.
    if (!shown && cardinal(dpy, w, "WM_STATE", wmState) != IconicState)
        return 0;
    Window owner = 0;
    // The transient hint names the window a dialog belongs to, so having one ranks it below a main
    // window.
    return XGetTransientForHint(dpy, w, &owner) ? 1 : 2;
}

} // namespace

unsigned long X11Windows::findOfProcess(Display *dpy, qint64 pid)
{
    auto *oldHandler = XSetErrorHandler(ignoreXErrors);
    Window best = 0;
    int bestRank = 0;
    forEachTopLevel(dpy, [&](Window w) {
        const int rank = processWindowRank(dpy, w, pid);
        // Strictly greater keeps the first window of equal rank. A dialog is only remembered while
        // the walk goes on; a main window ends it.
        if (rank > bestRank) {
            best = w;
            bestRank = rank;
        }
        return bestRank == 2;
    });
    // Errors of requests without a reply arrive later. The sync collects them while they are still
    // ignored; after the restore they would reach the old handler, which by default ends the
    // program.
    XSync(dpy, False);
    XSetErrorHandler(oldHandler);
    return best;
}

bool X11Windows::bringProcessToFront(qint64 pid, const QByteArray &displayName)
{
    Display *dpy = openDisplay(displayName);
    const Window window = findOfProcess(dpy, pid);
    if (window)
        requestActivation(dpy, window);
    XCloseDisplay(dpy);
    return window != 0;
}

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
    // The message goes to the root window with the two substructure masks, because that is where a
    // window manager listens for such requests. Without a manager it has no effect, and the raise
    // and focus calls below do the work.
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
    // Climbs from the inner window towards the root. The depth limit ends the climb even if
    // windows are moved between parents meanwhile, and a window that vanishes on the way counts as
    // not inside.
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

} // namespace

unsigned long X11Windows::activeWindow(Display *dpy)
{
    const long active = cardinal(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // A missing property reads as -1 and an empty one as 0; both mean that no active window is
    // named.
    return active > 0 ? Window(active) : 0;
}

QString X11Windows::notReadyForKeys(Display *dpy, unsigned long window)
{
    // The tests run from the most basic to the most specific, and the first that fails gives the
    // reason. With no active window named, that test is passed over and the focus alone decides.
    // The active window may be the frame or the client inside it, so nesting is accepted both
    // ways, while the focus has to be in the window itself or below it. None and PointerRoot are
    // not real windows and are ruled out before the tree is queried.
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
