// Looks for top-level windows by title on the X display.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

typedef struct _XDisplay Display;

namespace corvane::platform {

struct NoDisplayError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A connection to displayName (empty: DISPLAY of the environment); throws
// NoDisplayError when none can be opened. The caller closes it.
Display *openDisplay(const QByteArray &displayName);

class X11Windows {
public:
    // True when a top-level window (or the client window inside a window
    // manager's frame) has `title` as its name, letter case ignored.
    // `displayName` empty = the DISPLAY of the environment. Throws
    // NoDisplayError when no display can be opened.
    static bool windowExists(const QString &title, const QByteArray &displayName = {});
    // The window that windowExists finds (its X id), 0 when there is none.
    static unsigned long find(Display *dpy, const QString &title);
    // A window of process `pid` (as it names itself in _NET_WM_PID) that a
    // user could bring to the front: a top-level window, or the client
    // window in a window manager's frame, that is shown or iconified. A main
    // window comes before a dialog; 0 when there is none on the display.
    static unsigned long findOfProcess(Display *dpy, qint64 pid);
    // Asks for that window to become the active one; false when the process
    // has none on the display. Throws NoDisplayError as windowExists does.
    static bool bringProcessToFront(qint64 pid, const QByteArray &displayName = {});
    // Asks for `window` to become the active window with the input focus:
    // of the window manager where one runs, directly otherwise. Nothing
    // tells yet whether that happened (notReadyForKeys does).
    static void requestActivation(Display *dpy, unsigned long window);
    // The window the window manager names active; 0 when none does.
    static unsigned long activeWindow(Display *dpy);
    // Why keys sent now would not reach `window`, read back from the X
    // server: it is not mapped (withdrawn, iconified, hidden), the window
    // manager names another window active, or the input focus is outside
    // it. Empty when all three hold.
    static QString notReadyForKeys(Display *dpy, unsigned long window);
};

} // namespace corvane::platform
