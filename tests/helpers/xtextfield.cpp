// Test helper: xtextfield TITLE OUTFILE
// Opens a top-level window named TITLE on $DISPLAY that acts as a text
// field: every key pressed while it has the focus is appended as the text
// it types (control keys as their control characters, Return as "\n",
// BackSpace removes the last character), and the whole text is written to
// OUTFILE after each key (written to OUTFILE.part, then renamed). Prints
// "ready" once mapped; stays until killed (at most ten minutes).
#include "XHelperWindow.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    Display *dpy = corvhelper::openDisplayPatiently();
    if (!dpy)
        return 3;
    const Window w = corvhelper::createTitledWindow(dpy, argv[1], 300, 60);
    XSelectInput(dpy, w, KeyPressMask | StructureNotifyMask);
    XMapWindow(dpy, w);
    for (;;) { // until the server shows it
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MapNotify)
            break;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    alarm(600);
    const std::string out = argv[2], part = out + ".part";
    std::string text;
    for (;;) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MappingNotify) { // keys bound for the moment, as typing tools do
            XRefreshKeyboardMapping(&e.xmapping);
            continue;
        }
        if (e.type != KeyPress)
            continue;
        char buf[32];
        KeySym sym = 0;
        const int n = XLookupString(&e.xkey, buf, sizeof buf, &sym, nullptr);
        if (sym == XK_BackSpace) {
            if (!text.empty())
                text.pop_back();
        } else if (sym == XK_Return) {
            text += '\n';
        } else if (sym == XK_F4) {
            text += (e.xkey.state & Mod1Mask) ? "<Alt+F4>" : "<F4>";
        } else if ((sym >= 0xa0 && sym <= 0xff) || (sym > 0x01000000 && sym <= 0x0110ffff)) {
            // Latin-1 and Unicode keysyms, written as UTF-8.
            const unsigned long c = sym >= 0x01000000 ? sym - 0x01000000 : sym;
            if (c < 0x800) {
                text += char(0xc0 | (c >> 6));
            } else {
                if (c < 0x10000) {
                    text += char(0xe0 | (c >> 12));
                } else {
                    text += char(0xf0 | (c >> 18));
                    text += char(0x80 | ((c >> 12) & 0x3f));
                }
                text += char(0x80 | ((c >> 6) & 0x3f));
            }
            text += char(0x80 | (c & 0x3f));
        } else if (n > 0) {
            text.append(buf, size_t(n));
        }
        if (FILE *f = std::fopen(part.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            std::rename(part.c_str(), out.c_str());
        }
    }
}
