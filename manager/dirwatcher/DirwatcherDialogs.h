// The dialogs behind the Dirwatcher list's buttons as models: the name
// dialog of Add and Copy, the rename dialog and the organize dialog. Each is
// made for one opening; OK writes into the list, Cancel writes nothing.
#pragma once

#include "manager/dirwatcher/DirwatcherList.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace corv {

// The name dialog: adds a new Dirwatcher or copies the current one.
class NameDialog {
public:
    static inline const QString kAddCaption = QStringLiteral("Add Dirwatcher");
    static inline const QString kCopyCaption = QStringLiteral("Copy Dirwatcher");

    // The Add button: proposes "Dirwatcher" and the count plus one.
    static NameDialog forAdd(DirwatcherList &list, ManagerState &state);
    // The Copy button: proposes "Copy of " and the current name; nothing
    // while no Dirwatcher is selected.
    static std::optional<NameDialog> forCopy(DirwatcherList &list, ManagerState &state);

    QString caption;
    QString name; // the name box
    bool closed = false;

    // True when the Dirwatcher was added and the dialog closed. A refused
    // name leaves the dialog open with the box emptied.
    bool ok();
    void cancel();

private:
    NameDialog(DirwatcherList &list, ManagerState &state) : list_(&list), st_(&state) {}
    DirwatcherList *list_;
    ManagerState *st_;
};

class RenameDialog {
public:
    static inline const QString kCaption = QStringLiteral("Rename Dirwatcher");
    // Nothing while no Dirwatcher is selected.
    static std::optional<RenameDialog> open(DirwatcherList &list);

    QString name;
    bool closed = false;
    // True when renamed and closed; a refused name stays in the box.
    bool ok();
    void cancel() { closed = true; }

private:
    explicit RenameDialog(DirwatcherList &list) : list_(&list) {}
    DirwatcherList *list_;
};

// The organize dialog works on its own list of names; only OK reorders the
// Dirwatchers.
class OrganizeDialog {
public:
    static inline const QString kCaption = QStringLiteral("Organize Dirwatchers");
    // The toolbar's buttons by key, with their tooltips, in order.
    struct ToolButton {
        QString key, tooltip;
    };
    static const std::vector<ToolButton> &toolButtons();

    // Nothing while the list is empty.
    static std::optional<OrganizeDialog> open(DirwatcherList &list);

    QStringList lines;
    int selected = -1; // -1: no line selected

    void moveUp();
    void moveDown();
    void moveTop();
    void moveBottom();
    // Alphabetical without regard to case; afterwards no line is selected.
    void sortList();
    // A toolbar button by its key; an unknown key does nothing.
    void toolbarClick(const QString &key);

    bool closed = false;
    // Rebuilds the Dirwatcher list in the order of the lines and shows the
    // first Dirwatcher.
    void ok();
    void cancel() { closed = true; }

private:
    explicit OrganizeDialog(DirwatcherList &list) : list_(&list) {}
    void moveTo(int to);
    DirwatcherList *list_;
};

} // namespace corv
