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
    // Makes the window that windowExists finds the active one, with the
    // input focus; false when there is no such window.
    static bool activate(Display *dpy, const QString &title);
};

} // namespace corvane::platform
