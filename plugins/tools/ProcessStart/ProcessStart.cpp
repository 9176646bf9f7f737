/*
 * Runs an external program as a script command by lending its texts to the shared launch code:
 * runProgram gets the log messages, launchForm the dialog's names and captions, and runLaunchSetup
 * the finished form.
 */
#include "ProcessStart.h"

namespace corvane::plugins::processstart {

Identity ProcessStartCommand::identity() const
{
    Identity id{QStringLiteral("ProcessStart"), QStringLiteral("Tools")};
    // A value put into the line stays one argument, blanks and quotes included.
    id.paramLanguages = {{1, ParamLanguage::CommandLine}};
    return id;
}

void ProcessStartCommand::work(Work &w, const QStringList &)
{
    // The markers are still open here, so a reworded text must keep them: %1 is the program in all
    // three, and %2 is the exit code in the warning.
    runProgram(w, {false, QStringLiteral("Running external program [%1]"),
                   QStringLiteral("ERROR_PROCESS-START: Running external program [%1] [%2]"),
                   QStringLiteral("WARNING_PROCESS-START: External program [%1] ended with exit code %2")});
}

FormSpec setupForm()
{
    // The texts go in by position, so their order must not change.
    return launchForm({QStringLiteral("frmCommandProcessStart"), QStringLiteral("Edit Command: ProcessStart"),
                       QStringLiteral("Command: ProcessStart"), QStringLiteral("txtExternalCommandline"),
                       QStringLiteral("Commandline:"), QStringLiteral("Wait for Program to terminate"),
                       QStringLiteral("Set Error on Timeout"), QStringLiteral("Terminate Program on Timeout"),
                       QStringLiteral("chkTerminateTimeout")});
}

std::optional<QStringList> ProcessStartCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runLaunchSetup(setupForm(), context, data);
}

} // namespace corvane::plugins::processstart
