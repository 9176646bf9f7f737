/*
 * Holds the state of the name, rename and organize dialogs apart from their windows. Each is
 * opened from the list's present state, edited in its own fields, and written back by ok, which
 * sets closed to let the window go; a name the list refuses leaves closed false. OrganizeDialog
 * works on a copy of the lines, so moves and sorting reach the list only through ok.
 */
#include "manager/dirwatcher/DirwatcherDialogs.h"

#include <algorithm>

namespace corv {

NameDialog NameDialog::forAdd(DirwatcherList &list, ManagerState &state)
{
    // ok picks between adding and copying by this flag in the shared state, so it must be set for
    // each new dialog.
    state.copyMode = false;
    NameDialog d(list, state);
    d.caption = kAddCaption;
    // With three Dirwatchers the suggestion is Dirwatcher4.
    d.name = QStringLiteral("Dirwatcher%1").arg(state.dirwatcherCount() + 1);
    return d;
}

std::optional<NameDialog> NameDialog::forCopy(DirwatcherList &list, ManagerState &state)
{
    if (!list.current())
        return std::nullopt;
    state.copyMode = true;
    NameDialog d(list, state);
    d.caption = kCopyCaption;
    d.name = QStringLiteral("Copy of ") + list.current()->Name;
    return d;
}

bool NameDialog::ok()
{
    // The name travels through the list's nameBox. After a refusal it is read back from there, so
    // the dialog shows whatever text the list left in it.
    list_->nameBox = name;
    const bool done = st_->copyMode ? list_->copyDirwatcher() : list_->addDirwatcher();
    name = done ? QString() : list_->nameBox;
    closed = done;
    return done;
}

void NameDialog::cancel()
{
    name.clear();
    closed = true;
}

std::optional<RenameDialog> RenameDialog::open(DirwatcherList &list)
{
    if (!list.current())
        return std::nullopt;
    RenameDialog d(list);
    d.name = list.current()->Name;
    return d;
}

bool RenameDialog::ok()
{
    closed = list_->renameFromDialog(name);
    return closed;
}

const std::vector<OrganizeDialog::ToolButton> &OrganizeDialog::toolButtons()
{
    static const std::vector<ToolButton> buttons{
        {QStringLiteral("up"), QStringLiteral("move up")},
        {QStringLiteral("down"), QStringLiteral("move down")},
        {QStringLiteral("top"), QStringLiteral("move to top")},
        {QStringLiteral("bottom"), QStringLiteral("move to bottom")},
        {QStringLiteral("sort"), QStringLiteral("sort list")},
    };
    return buttons;
}

std::optional<OrganizeDialog> OrganizeDialog::open(DirwatcherList &list)
{
    if (list.names.isEmpty())
        return std::nullopt;
    OrganizeDialog d(list);
    // This has to come first, as it fills the organizeList that is copied next.
    list.fillOrganizeList();
    d.lines = list.organizeList;
    return d;
}

void OrganizeDialog::moveTo(int to)
{
    // One test covers both ends of the list and a missing selection: moveUp on the first line asks
    // for -1, and nothing happens.
    if (selected < 0 || selected >= lines.size() || to < 0 || to >= lines.size() || to == selected)
        return;
    // Moving B from 1 to 3 in A, B, C, D gives A, C, D, B, and selected follows it to 3.
    lines.move(selected, to);
    selected = to;
}

void OrganizeDialog::moveUp() { moveTo(selected - 1); }
void OrganizeDialog::moveDown() { moveTo(selected < 0 ? -1 : selected + 1); }
void OrganizeDialog::moveTop() { moveTo(0); }
void OrganizeDialog::moveBottom() { moveTo(int(lines.size()) - 1); }

void OrganizeDialog::sortList()
{
    // Names differing only in case cannot both exist; the second key only
    // makes the order total.
    std::stable_sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    // After sorting, the old index could point at another line.
    selected = -1;
}

void OrganizeDialog::toolbarClick(const QString &key)
{
    if (key == QLatin1String("up"))
        moveUp();
    else if (key == QLatin1String("down"))
        moveDown();
    else if (key == QLatin1String("top"))
        moveTop();
    else if (key == QLatin1String("bottom"))
        moveBottom();
    else if (key == QLatin1String("sort"))
        sortList();
}

void OrganizeDialog::ok()
{
    list_->applyOrganizeOrder(lines);
    closed = true;
}

} // namespace corv
