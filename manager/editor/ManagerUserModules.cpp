#include "manager/editor/ManagerUserModules.h"

#include "core/ValueReading.h"

#include <QApplication>

namespace corv {

namespace {
const QStringList kRunStates{QStringLiteral("Normal"), QStringLiteral("Hide"),
                             QStringLiteral("Maximize"), QStringLiteral("Minimize")};
}

// ------------------------------------------------------------ dialog

UserModuleDialog::UserModuleDialog(ManagerState &state, MessageBoxes &boxes, corvane::FileDialogs &dialogs)
    : st_(state), boxes_(boxes), dialogs_(dialogs)
{
}

void UserModuleDialog::setTimeout(const QString &text)
{
    const double v = val(text);
    timeout = QString::number(v < 0 ? 0 : qint64(v < 32767 ? v : 32767));
}

bool UserModuleDialog::ok()
{
    if (moduleName.isEmpty() || commandLine.isEmpty() || runState.isEmpty()) {
        ++beeps;
        QApplication::beep();
        return false;
    }
    UserDefinedModuleRecord rec;
    rec.Name = moduleName;
    rec.CommandLine = commandLine;
    rec.RunState = runState;
    rec.Timeout = valInt(timeout);
    rec.Wait = wait ? QStringLiteral("1") : QStringLiteral("0");
    rec.TrapError = trapError ? QStringLiteral("1") : QStringLiteral("0");
    rec.TerminateTimeout = terminateTimeout ? QStringLiteral("1") : QStringLiteral("0");
    const bool adding = caption == kAddCaption;
    if (!adding && (st_.editUserModuleIndex < 0 || st_.editUserModuleIndex >= st_.userModuleCount()))
        return false;
    // A script line finds its editor and its program by name alone, so a
    // module may not share a name with any other command (an edited module
    // may keep its own).
    bool taken = false;
    for (int row = 1; row < st_.moduleTableCount(); ++row)
        taken = taken || st_.moduleTable[size_t(row)].ModuleName.compare(moduleName, Qt::CaseInsensitive) == 0;
    for (int i = 0; i < st_.userModuleCount(); ++i)
        taken = taken || ((adding || i != st_.editUserModuleIndex)
                          && st_.userModules[size_t(i)].Name.compare(moduleName, Qt::CaseInsensitive) == 0);
    if (taken) {
        boxes_.show(QStringLiteral("Module Already Exists"),
                    QStringLiteral("Module [") + moduleName + QStringLiteral("] already exists!"),
                    BoxIcon::Warning, BoxButtons::Ok);
        return false;
    }
    if (adding)
        st_.userModules.push_back(rec);
    else
        st_.userModules[size_t(st_.editUserModuleIndex)] = rec;
    closed = true;
    return true;
}

void UserModuleDialog::browseCommand()
{
    // Program files on this system carry no fixed extension.
    auto browse = [this](const QString &current) {
        corvane::OpenDialogArgs a;
        a.title = QStringLiteral("Select Program File");
        a.filter = QStringLiteral("Program files (*)|*");
        a.initialDir = QCoreApplication::applicationDirPath();
        a.fileMustExist = true;
        a.hideReadOnly = true;
        a.owner = dialogOwner;
        return corvane::showOpenDialog(dialogs_, a) ? a.fileName : current;
    };
    commandLine = browse(commandLine);
}

// ------------------------------------------------------------ operations

ManagerUserModules::ManagerUserModules(ManagerState &state, MessageBoxes &boxes, corvane::FileDialogs &dialogs,
                                       ModuleCatalogue &catalogue, UserModuleDialogRunner &runner)
    : st_(state), boxes_(boxes), dialogs_(dialogs), catalogue_(catalogue), runner_(runner)
{
}

int ManagerUserModules::selectedModule() const
{
    const QString key = catalogue_.palette.selectedKey;
    static const QString marker = QStringLiteral("_userdefined");
    const int p = key.indexOf(QLatin1Char('_'));
    if (p < 0 || !key.mid(p).startsWith(marker, Qt::CaseInsensitive))
        return -1;
    bool ok = false;
    const int i = key.mid(p + marker.size()).toInt(&ok);
    if (!ok || i < 0 || i >= st_.userModuleCount())
        return -1;
    const QString name = st_.userModules[size_t(i)].Name;
    for (int q = 0; q < st_.userModuleCount(); ++q)
        if (st_.userModules[size_t(q)].Name == name)
            return q;
    return -1;
}

void ManagerUserModules::addUserDefinedModule()
{
    UserModuleDialog dlg(st_, boxes_, dialogs_);
    dlg.dialogOwner = dialogOwner;
    dlg.top = st_.userModuleDialogTop;
    dlg.left = st_.userModuleDialogLeft;
    dlg.caption = UserModuleDialog::kAddCaption;
    runner_.showModal(dlg);
    catalogue_.fillModulePalette();
}

void ManagerUserModules::editUserDefinedModule()
{
    const int q = selectedModule();
    if (q < 0)
        return;
    st_.editUserModuleIndex = q;
    UserDefinedModuleRecord &rec = st_.userModules[size_t(q)];
    UserModuleDialog dlg(st_, boxes_, dialogs_);
    dlg.dialogOwner = dialogOwner;
    dlg.top = st_.userModuleDialogTop;
    dlg.left = st_.userModuleDialogLeft;
    dlg.caption = QStringLiteral("Edit User-Defined Module");
    dlg.moduleName = rec.Name;
    dlg.commandLine = rec.CommandLine;
    dlg.timeout = QString::number(rec.Timeout);
    if (kRunStates.contains(rec.RunState)) {
        dlg.runState = rec.RunState;
    } else {
        dlg.runState = QStringLiteral("Normal");
        rec.Wait = QStringLiteral("1");
    }
    // A value other than "0" (from a file written by hand) ticks its box.
    if (!rec.Wait.isEmpty())
        dlg.wait = rec.Wait != QLatin1String("0");
    if (!rec.TrapError.isEmpty())
        dlg.trapError = rec.TrapError != QLatin1String("0");
    if (!rec.TerminateTimeout.isEmpty())
        dlg.terminateTimeout = rec.TerminateTimeout != QLatin1String("0");
    runner_.showModal(dlg);
    catalogue_.fillModulePalette();
}

void ManagerUserModules::removeUserDefinedModule()
{
    const int q = selectedModule();
    if (q < 0)
        return;
    const QString name = st_.userModules[size_t(q)].Name;
    if (boxes_.show(QStringLiteral("Remove Module"),
                    QStringLiteral("Are you sure you want to remove [") + name + QStringLiteral("]"),
                    BoxIcon::None, BoxButtons::YesNo, BoxAnswer::No)
        != BoxAnswer::Yes)
        return;
    st_.userModules.erase(st_.userModules.begin() + q);
    catalogue_.fillModulePalette();
}

} // namespace corv
