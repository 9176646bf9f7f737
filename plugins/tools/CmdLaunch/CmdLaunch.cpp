/*
 * Supplies the texts and settings with which the shared launch code runs a shell command and shows
 * its setup dialog. Running goes through runProgram() and editing through runLaunchSetup(), so the
 * behaviour common to launching programs lives there.
 */
#include "CmdLaunch.h"

namespace corvane::plugins::cmdlaunch {

Identity CmdLaunchCommand::identity() const
{
    Identity id{QStringLiteral("Shell"), QStringLiteral("Tools")};
    // Values put into the line keep their literal meaning for the shell.
    id.paramLanguages = {{1, ParamLanguage::Shell}};
    return id;
}

void CmdLaunchCommand::work(Work &w, const QStringList &)
{
    // %1 is the command in the second and third text as in the first, and the third puts the exit
    // code in %2, so a reworded text must keep its placeholders.
    runProgram(w, {true, QStringLiteral("Running shell-command [%1]"),
                   QStringLiteral("ERROR_SHELL: Running shell-command [%1] [%2]"),
                   QStringLiteral("WARNING_SHELL: Shell-command [%1] ended with exit code %2")});
}

FormSpec setupForm()
{
    return launchForm({QStringLiteral("frmCommandShell"), QStringLiteral("Edit Command: Shell"),
                       QStringLiteral("Command: Shell"), QStringLiteral("txtShell"),
                       QStringLiteral("Shell Command :"), QStringLiteral("Wait for Shell to terminate"),
                       QStringLiteral("Set Error on Timeout"), QStringLiteral("Terminate Shell on Timeout"),
                       QStringLiteral("chkTimeoutTerminate")});
}

std::optional<QStringList> CmdLaunchCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runLaunchSetup(setupForm(), context, data);
}

} // namespace corvane::plugins::cmdlaunch
