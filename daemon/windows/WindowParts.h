// Pieces the daemon's windows share: the list view they all use, the font
// their lists take, where their dialogs open and the dialogs' buttons.
#pragma once

#include <QFont>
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
// A font like `f` without the bold that a bold frame hands down to its children.
QFont plainFont(QFont f);
// The daemon's dialogs open in the middle of the screen its log window is
// on, wherever that window stands.
void centreOnScreen(QWidget *dialog, const QWidget *window);
// "&Ok" closes the dialog when `ok` agrees; "&Cancel" always does.
void addOkCancel(QDialog *dialog, QVBoxLayout *layout, std::function<bool()> ok);

} // namespace corvd::windows
