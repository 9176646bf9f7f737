// Pieces the daemon's windows share: the list view they all use, the font
// their lists take, where their dialogs open and the dialogs' buttons.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <functional>

class QDialog;
class QTreeView;
class QVBoxLayout;
class QWidget;

namespace corvd::windows {

// The settings group that holds the windows' placement.
inline const QString kGroup = QStringLiteral("Daemon");

QTreeView *makeList(QWidget *parent);
// A window's placement as it is stored: the position of its frame (where
// move() puts it back) and the size of its inside (what resize() sets).
// Under a window manager the inside lies below and right of the frame, so
// storing the inside's position would move the window at every restore.
QRect storedPlacement(const QWidget &window);
// A font like `f` without the bold that a bold frame hands down to its children.
QFont plainFont(QFont f);
// The daemon's dialogs open in the middle of the screen its log window is
// on, wherever that window stands.
void centreOnScreen(QWidget *dialog, const QWidget *window);
// "&Ok" closes the dialog when `ok` agrees; "&Cancel" always does.
void addOkCancel(QDialog *dialog, QVBoxLayout *layout, std::function<bool()> ok);

} // namespace corvd::windows
