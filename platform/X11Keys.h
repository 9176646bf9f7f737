// Typing keys into the focused window of an X display through XTest.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

typedef struct _XDisplay Display;

namespace corvane::platform {

enum KeyModifier { ModShift = 1, ModCtrl = 2, ModAlt = 4 };

// One key press: a character (typed as that character, whatever the layout)
// or a named key ("Return", "F4": an X keysym name), with the modifiers held.
struct KeyStroke {
    QString text;      // one character, or a keysym name when `named`
    bool named = false;
    int modifiers = 0; // KeyModifier bits
    bool operator==(const KeyStroke &) const = default;
};

// Presses and releases each stroke in turn. A character the keyboard map
// lacks (or has only behind another group or AltGr) is typed through a spare
// key code bound to it before the first key is pressed, and left bound.
// Throws std::runtime_error, with nothing typed, for an unknown key name or
// when too few spare key codes are left.
void typeKeys(Display *dpy, const std::vector<KeyStroke> &strokes);

// How typeIntoWindow waits for the window to take the focus: at most
// `limitMs`, in steps of `pause(ms)`, which lets that time pass (serving the
// caller's events) and answers false when the caller is ending.
struct FocusWait {
    qint64 limitMs = 0;
    std::function<bool(int ms)> pause;
};

enum class TypeResult { Typed, NoWindow, Stopped };

// Activates the window titled title (as X11Windows finds it) and, once the
// X server reports it mapped, active and holding the input focus, types the
// strokes into it: keys go to whatever window has the focus, so none is
// sent before that. NoWindow or Stopped: nothing typed. Throws
// std::runtime_error, with nothing typed, when the window has not taken the
// focus within the wait (the reason says why) and as typeKeys does.
// displayName empty: DISPLAY. Throws NoDisplayError without a display.
TypeResult typeIntoWindow(const QString &title, const std::vector<KeyStroke> &strokes, const FocusWait &wait,
                          const QByteArray &displayName = {});
// The same with a wait of up to two seconds of real time.
bool typeIntoWindow(const QString &title, const std::vector<KeyStroke> &strokes, const QByteArray &displayName = {});

} // namespace corvane::platform
