// Typing keys into the focused window of an X display through XTest.
#pragma once

#include <QString>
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

// Activates the window titled title (as X11Windows finds it) and types the
// strokes into it; false, with nothing typed, when there is no such window.
// displayName empty: DISPLAY. Throws NoDisplayError without a display.
bool typeIntoWindow(const QString &title, const std::vector<KeyStroke> &strokes, const QByteArray &displayName = {});

} // namespace corvane::platform
