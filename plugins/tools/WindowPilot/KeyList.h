// The key-list menu of the key box ("KeyList"): key names that add their
// key syntax to the end of the box, and the placeholders, typed at the
// caret. The menu is a table; the widget only shows it.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QLineEdit;
class QMenu;
class QWidget;

namespace corvane::plugins::windowpilot {

struct KeyListItem {
    QStringList path; // submenus from the top, e.g. {"Locals", "Constants"}
    QString caption;  // empty: a separator line
    QString text;     // what a click adds
    bool append = true; // a key code goes to the end; a placeholder is typed at the caret
};

// The menu in order; the constant items are captioned from the 15 captions
// given ("<LC1> value"), and still add the bare token.
std::vector<KeyListItem> keyListItems(const QStringList &localConstantCaptions,
                                      const QStringList &globalConstantCaptions);

// What a click on item does to the key box.
void applyKeyListItem(const KeyListItem &item, QLineEdit *box);

// The menu "mnuKeyList" over the items, made as a child of owner (deleted
// when it closes); its actions apply to box.
QMenu *keyListMenu(const std::vector<KeyListItem> &items, QLineEdit *box, QWidget *owner);

} // namespace corvane::plugins::windowpilot
