#include "platform/X11Keys.h"

#include "platform/X11Windows.h"

#include <QList>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <ctime>
#include <map>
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

    // Binds every character of the sequence that the map lacks before the
    // first key goes out. An Xlib client reads the keyboard map only when
    // its first key arrives and asks to hear of changes only after that
    // read: a binding made while it is busy with that is never seen, and
    // the key arrives with no symbol. A map read after the first key of
    // the sequence already holds all its bindings; a client that read the
    // map earlier is told of each change before the keys that follow it.
    // (A client still busy with the first key it ever got, sent by an
    // earlier sequence, misses a new binding: nothing here can see when it
    // is done.) Too few spare codes fail the sequence before anything is
    // typed.
    void prepare(const std::vector<KeyStroke> &strokes)
    {
        std::vector<KeySym> missing;
        for (const KeyStroke &k : strokes) {
            const KeySym sym = keysymOf(k);
            if (!codeOf(sym, k.named, nullptr) && std::find(missing.begin(), missing.end(), sym) == missing.end())
                missing.push_back(sym);
        }
        if (missing.empty())
            return;
        const std::vector<KeyCode> spare = spareCodes(missing.size());
        for (size_t i = 0; i < missing.size(); ++i) {
            // Both levels, so that a held Shift still types the character.
            KeySym syms[2] = {missing[i], missing[i]};
            XChangeKeyboardMapping(dpy_, spare[i], 2, syms, 1);
            borrowed_.emplace(missing[i], spare[i]);
        }
        XSync(dpy_, False);
    }

    void type(const KeyStroke &k)
    {
        bool shifted = false;
        const KeyCode code = codeOf(keysymOf(k), k.named, &shifted);
        if (!code) // prepare() binds every character first
            throw std::logic_error("Key typed without a key code");
        const int modifiers = k.modifiers | (shifted ? ModShift : 0);
        holdModifiers(modifiers, true);
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
        holdModifiers(modifiers, false);
        XSync(dpy_, False);
    }

private:
    // The key that types sym, 0 when there is none. A character reached only
    // through another group or a third level (AltGr) counts as missing: it is
    // pressed alone, and would type the key's first symbol. *shifted tells
    // whether the character sits on the shifted level (Shift is then part of
    // it); a named key is pressed as it is.
    KeyCode codeOf(KeySym sym, bool named, bool *shifted) const
    {
        if (const auto it = borrowed_.find(sym); it != borrowed_.end())
            return it->second;
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        if (!code || named || XkbKeycodeToKeysym(dpy_, code, 0, 0) == sym)
            return code;
        if (XkbKeycodeToKeysym(dpy_, code, 0, 1) != sym)
            return 0;
        if (shifted)
            *shifted = true;
        return code;
    }

    void holdModifiers(int modifiers, bool down)
    {
        static const std::pair<int, KeySym> keys[] = {
            {ModShift, XK_Shift_L}, {ModCtrl, XK_Control_L}, {ModAlt, XK_Alt_L}};
        for (const auto &[bit, sym] : keys)
            if (modifiers & bit)
                XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), down, CurrentTime);
    }

    // `count` key codes with no symbols, from the top. The bindings stay: a
    // client may look a key up long after it was sent, and taking the code
    // back would let it arrive as nothing. Later sequences find the
    // character on its code and reuse it, so codes do not pile up.
    std::vector<KeyCode> spareCodes(size_t count) const
    {
        int perCode = 0;
        KeySym *map = XGetKeyboardMapping(dpy_, KeyCode(minCode_), maxCode_ - minCode_ + 1, &perCode);
        std::vector<KeyCode> spare;
        for (int c = maxCode_; c >= minCode_ && map && spare.size() < count; --c) {
            const KeySym *syms = map + (c - minCode_) * perCode;
            if (std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; }))
                spare.push_back(KeyCode(c));
        }
        if (map)
            XFree(map);
        if (spare.size() < count)
            throw std::runtime_error("No free key code to type a character the keyboard lacks");
        return spare;
    }

    Display *dpy_;
    int minCode_ = 8, maxCode_ = 255;
    // Our own connection learns of the bindings only when it reads their
    // notices, so the codes are remembered here.
    std::map<KeySym, KeyCode> borrowed_;
};

} // namespace

void typeKeys(Display *dpy, const std::vector<KeyStroke> &strokes)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor))
        throw std::runtime_error("The X display offers no XTest extension to type keys");
    Typist typist(dpy);
    typist.prepare(strokes);
    for (const KeyStroke &k : strokes)
        typist.type(k);
}

TypeResult typeIntoWindow(const QString &title, const std::vector<KeyStroke> &strokes, const FocusWait &wait,
                          const QByteArray &displayName)
{
    Display *dpy = openDisplay(displayName);
    struct Closer {
        Display *d;
        ~Closer() { XCloseDisplay(d); }
    } closer{dpy};
    const unsigned long window = X11Windows::find(dpy, title);
    if (!window)
        return TypeResult::NoWindow;
    qint64 waitedMs = 0;
    for (;;) {
        X11Windows::requestActivation(dpy, window);
        const QString why = X11Windows::notReadyForKeys(dpy, window);
        if (why.isEmpty())
            break;
        if (waitedMs >= wait.limitMs)
            throw std::runtime_error(QStringLiteral("The window did not become the active one with the input focus "
                                                    "within %1 s: %2")
                                         .arg(double(wait.limitMs) / 1000)
                                         .arg(why)
                                         .toStdString());
        constexpr int kStepMs = 100;
        if (!wait.pause(kStepMs))
            return TypeResult::Stopped;
        waitedMs += kStepMs;
    }
    typeKeys(dpy, strokes);
    return TypeResult::Typed;
}

bool typeIntoWindow(const QString &title, const std::vector<KeyStroke> &strokes, const QByteArray &displayName)
{
    const FocusWait realTime{2000, [](int ms) {
                                 const timespec pause{0, long(ms) * 1000 * 1000};
                                 nanosleep(&pause, nullptr);
                                 return true;
                             }};
    return typeIntoWindow(title, strokes, realTime, displayName) == TypeResult::Typed;
}

} // namespace corvane::platform
