/*
 * Builds the key list as a flat table, turns it into nested menus and carries out the clicks.
 * keyListItems puts the rows in display order, each with the path of the submenu it belongs to.
 * keyListMenu makes the submenus as the paths call for them and binds each action to a copy of its
 * row. A click hands that row to applyKeyListItem, where the append flag decides between the end
 * of the box and the caret.
 */
#include "KeyList.h"

#include "common/PlaceholderPicker.h"
#include "core/PlaceholderNames.h"

#include <QLineEdit>
#include <QMenu>
#include <map>

namespace corvane::plugins::windowpilot {

namespace {

// Captions and codes are paired by index, so codes must be at least as long as captions.
void keys(std::vector<KeyListItem> &out, const QStringList &path, const QStringList &captions,
          const QStringList &codes)
{
    for (int i = 0; i < captions.size(); ++i)
        out.push_back({path, captions.at(i), codes.at(i), true});
}

// The empty caption alone marks the line; the append flag has no effect on it.
void separator(std::vector<KeyListItem> &out, const QStringList &path = {}) { out.push_back({path, {}, {}, true}); }

void placeholders(std::vector<KeyListItem> &out, const corvane::PlaceholderGroup &g)
{
    for (const corvane::PlaceholderToken &t : g.tokens) {
        const QString token = QString::fromLatin1(t.token);
        out.push_back({{QString::fromLatin1(g.caption)}, token, token, false});
    }
}

// Slots count from 1 and captions from 0. A caption that is missing or empty is replaced by the
// token, so a short list, or none, still gives a full submenu.
void slotItems(std::vector<KeyListItem> &out, const QString &menu, const QString &kind, const QStringList &captions,
           const QString &submenu)
{
    for (int n = 1; n <= corvane::kPlaceholderSlots; ++n) {
        const QString token = corvane::slotToken(kind, n);
        const QString caption = n - 1 < captions.size() && !captions.at(n - 1).isEmpty() ? captions.at(n - 1) : token;
        out.push_back({{menu, submenu}, caption, token, false});
    }
}

} // namespace

std::vector<KeyListItem> keyListItems(const QStringList &localConstantCaptions,
                                      const QStringList &globalConstantCaptions)
{
    std::vector<KeyListItem> out;
    // These codes have no braces, so they stay modifiers for the key added next: "+" and then
    // "{F5}" reads as Shift with F5. In braces they would be typed as characters.
    keys(out, {QStringLiteral("Control Keys")}, {"Shift", "Control", "Alt"}, {"+", "^", "%"});
    separator(out);
    keys(out, {QStringLiteral("Special Keys")}, {"Escape", "Break", "Scroll Lock", "Caps Lock", "Num Lock"},
         {"{ESC}", "{BREAK}", "{SCROLLLOCK}", "{CAPSLOCK}", "{NUMLOCK}"});
    separator(out);
    keys(out, {QStringLiteral("Arrow Keys")}, {"Up Arrow", "Down Arrow", "Left Arrow", "Right Arrow"},
         {"{UP}", "{DOWN}", "{LEFT}", "{RIGHT}"});
    separator(out);
    // The range matches the function keys parseKeySequence knows; a higher number here would be
    // rejected there as an unknown key.
    for (int i = 1; i <= 16; ++i)
        out.push_back({{QStringLiteral("Function Keys")}, QStringLiteral("F%1").arg(i), QStringLiteral("{F%1}").arg(i),
                       true});
    separator(out);
    // The empty path puts these keys in the menu itself, not in a submenu.
    keys(out, {},
         {"Enter", "Space", "Backspace", "Delete", "End", "Insert", "Home", "Page Up", "Page Down", "Tab", "Help"},
         {"{ENTER}", "{SPACE}", "{BACKSPACE}", "{DELETE}", "{END}", "{INSERT}", "{HOME}", "{PGUP}", "{PGDN}", "{TAB}",
          "{HELP}"});
    separator(out);
    const std::vector<corvane::PlaceholderGroup> &files = corvane::fileGroups();
    // The separator and the two names after it share a submenu with this group only while its
    // caption is "File", because submenus are found by caption. The list must not be empty, or at
    // throws.
    placeholders(out, files.at(0));
    // Two file names of this menu alone; the daemon gives them no value, so
    // they reach the window as written.
    separator(out, {QStringLiteral("File")});
    for (const char *token : {"<CompressedFileName>", "<DecompressedFileName>"})
        out.push_back({{QStringLiteral("File")}, QString::fromLatin1(token), QString::fromLatin1(token), false});
    for (size_t g = 1; g < files.size(); ++g)
        placeholders(out, files.at(g));
    separator(out);
    // Only the constants bring captions; the variables pass an empty list and show their tokens.
    slotItems(out, QStringLiteral("Locals"), QStringLiteral("LC"), localConstantCaptions, QStringLiteral("Constants"));
    slotItems(out, QStringLiteral("Locals"), QStringLiteral("LV"), {}, QStringLiteral("Variables"));
    slotItems(out, QStringLiteral("Globals"), QStringLiteral("GC"), globalConstantCaptions, QStringLiteral("Constants"));
    slotItems(out, QStringLiteral("Globals"), QStringLiteral("GV"), {}, QStringLiteral("Variables"));
    separator(out);
    for (const corvane::PlaceholderGroup &g : corvane::dateTimeGroups())
        placeholders(out, g);
    return out;
}

void applyKeyListItem(const KeyListItem &item, QLineEdit *box)
{
    if (!box || item.caption.isEmpty())
        return;
    // A key code ignores the caret, so keys clicked one after another stand in the order of the
    // clicks.
    if (item.append)
        box->setText(box->text() + item.text);
    else
        corvane::PlaceholderPicker::typeInto(box, item.text);
}

QMenu *keyListMenu(const std::vector<KeyListItem> &items, QLineEdit *box, QWidget *owner)
{
    auto *menu = new QMenu(QStringLiteral("KeyList"), owner);
    menu->setObjectName(QStringLiteral("mnuKeyList"));
    // The menu deletes itself on closing, so a caller must neither delete it then nor use the
    // pointer afterwards.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::map<QString, QMenu *> submenus; // by path joined with "/"
    // The whole path is the key, since "Constants" occurs under both "Locals" and "Globals":
    // "/Locals/Constants" and "/Globals/Constants" stay two menus. An empty path gives the top
    // menu.
    auto menuAt = [&](const QStringList &path) {
        QMenu *m = menu;
        QString key;
        for (const QString &part : path) {
            key += QLatin1Char('/') + part;
            // A reference into the map: a new entry starts as null, and the assignment below
            // stores the menu for later rows.
            QMenu *&sub = submenus[key];
            if (!sub) {
                sub = m->addMenu(part);
                sub->setObjectName(QStringLiteral("mnuKeyList") + key);
            }
            m = sub;
        }
        return m;
    };
    for (const KeyListItem &item : items) {
        QMenu *m = menuAt(item.path);
        if (item.caption.isEmpty()) {
            m->addSeparator();
            continue;
        }
        QAction *action = m->addAction(item.caption);
        // The row is copied because the menu may outlive the table, which can be a temporary. With
        // box as the context object, the connection ends when the box is destroyed.
        QObject::connect(action, &QAction::triggered, box, [item, box] { applyKeyListItem(item, box); });
    }
    return menu;
}

} // namespace corvane::plugins::windowpilot
