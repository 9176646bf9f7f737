// The screen saver of an X display: on or off, and its time-out.
//
// X knows only the time-out, 0 meaning off. Switching off keeps the time-out
// on the display (a property of the root window), so that switching on
// again, and reading the time-out meanwhile, give the one the user had; the
// setting lasts as long as the X session.
#pragma once

#include <QByteArray>

typedef struct _XDisplay Display;

namespace corvane::platform {

class X11ScreenSaver {
public:
    // displayName empty: the DISPLAY of the environment. Throws
    // NoDisplayError (X11Windows.h) when no display can be opened.
    explicit X11ScreenSaver(const QByteArray &displayName = {});
    ~X11ScreenSaver();
    X11ScreenSaver(const X11ScreenSaver &) = delete;
    X11ScreenSaver &operator=(const X11ScreenSaver &) = delete;

    bool enabled();
    void setEnabled(bool on);
    // Seconds; while off, the time-out that switching on brings back.
    int timeoutSeconds();
    // 1..32767 seconds (0 switches the saver off, as X reads it).
    void setTimeoutSeconds(int seconds);

private:
    int keptTimeout();
    void keepTimeout(int seconds);
    void apply(int timeout);

    Display *dpy_ = nullptr;
};

} // namespace corvane::platform
