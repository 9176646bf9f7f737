#include "platform/X11Keys.h"

#include "platform/X11Windows.h"

#include <QList>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>

namespace corvane::platform {

namespace {

KeySym keysymOf(const KeyStroke &k)
{
    if (k.named) {
        const KeySym sym = XStringToKeysym(k.text.toLatin1().constData());
        if (sym == NoSymbol)
            throw std::runtime_error("Unknown key [" + k.text.toStdString() + "]");
        return sym;
    }
    const char32_t c = k.text.toUcs4().value(0);
    if (c == U'\n' || c == U'\r')
        return XK_Return;
    if (c == U'\t')
        return XK_Tab;
    // Latin-1 characters are their own keysyms; the others follow Unicode.
    return (c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff) ? KeySym(c) : KeySym(0x01000000 + c);
}

class Typist {
public:
    explicit Typist(Display *dpy) : dpy_(dpy)
    {
        XDisplayKeycodes(dpy_, &minCode_, &maxCode_);
    }

    void type(const KeyStroke &k)
    {
        const KeySym sym = keysymOf(k);
        KeyCode code = XKeysymToKeycode(dpy_, sym);
        int modifiers = k.modifiers;
        if (code) {
            // The shifted level of its key: Shift is part of the character.
            if (!k.named && XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym
                && XkbKeycodeToKeysym(dpy_, code, 0, 1) == sym)
                modifiers |= ModShift;
        } else {
            code = borrow(sym);
        }
        holdModifiers(modifiers, true);
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
        holdModifiers(modifiers, false);
        XSync(dpy_, False);
    }

private:
    void holdModifiers(int modifiers, bool down)
    {
        static const std::pair<int, KeySym> keys[] = {
            {ModShift, XK_Shift_L}, {ModCtrl, XK_Control_L}, {ModAlt, XK_Alt_L}};
        for (const auto &[bit, sym] : keys)
            if (modifiers & bit)
                XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), down, CurrentTime);
    }

    // A key code with no symbols, bound to sym. The binding stays: a client
    // reads the new map only when the key event reaches it, so taking it
    // back at once would let the key arrive as nothing. Later sequences find
    // and reuse it.
    KeyCode borrow(KeySym sym)
    {
        int perCode = 0;
        KeySym *map = XGetKeyboardMapping(dpy_, KeyCode(minCode_), maxCode_ - minCode_ + 1, &perCode);
        KeyCode spare = 0;
        for (int c = maxCode_; c >= minCode_ && !spare; --c) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map[(c - minCode_) * perCode + i] == NoSymbol;
            if (empty)
                spare = KeyCode(c);
        }
        XFree(map);
        if (!spare)
            throw std::runtime_error("No free key code to type a character the keyboard lacks");
        KeySym syms[2] = {sym, sym};
        XChangeKeyboardMapping(dpy_, spare, 2, syms, 1);
        XSync(dpy_, False);
        return spare;
    }

    Display *dpy_;
    int minCode_ = 8, maxCode_ = 255;
};

} // namespace

void typeKeys(Display *dpy, const std::vector<KeyStroke> &strokes)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor))
        throw std::runtime_error("The X display offers no XTest extension to type keys");
    Typist typist(dpy);
    for (const KeyStroke &k : strokes)
        typist.type(k);
}

bool typeIntoWindow(const QString &title, const std::vector<KeyStroke> &strokes, const QByteArray &displayName)
{
    Display *dpy = openDisplay(displayName);
    struct Closer {
        Display *d;
        ~Closer() { XCloseDisplay(d); }
    } closer{dpy};
    if (!X11Windows::activate(dpy, title))
        return false;
    typeKeys(dpy, strokes);
    return true;
}

} // namespace corvane::platform
