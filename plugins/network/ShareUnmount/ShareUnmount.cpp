/*
 * Handles the command that releases a drive letter. run() reads the drive from parameter 1 and
 * leaves the outcome to reportAttempt(), which is handed cancelDriveConnection() as the attempt to
 * make. edit() shows the form that setupForm() describes.
 */
#include "ShareUnmount.h"

#include "NetUse.h"

namespace corvane::plugins::shareunmount {

using namespace netuse;

Identity ShareUnmountCommand::identity() const
{
    return corvane::plugin::network::networkIdentity(QStringLiteral("ShareUnmount"));
}

void ShareUnmountCommand::run(Work &w, const QStringList &)
{
    const QString drive = w.param(1);
    w.info(QStringLiteral("Disconnecting network-drive [%1].....").arg(drive));
    reportAttempt(w, drive, QStringLiteral("ERROR_SHAREUNMOUNT: "), QStringLiteral(" "),
                  [&](QChar letter) { return cancelDriveConnection(w, letter); });
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandShareUnmount");
    spec.title = QStringLiteral("Edit Command: ShareUnmount");
    spec.frame = QStringLiteral("Command: ShareUnmount");
    spec.paramCount = 1;
    // The 1 ties this choice to the parameter that run() reads with param(1), so the two must
    // change together, along with paramCount.
    spec.fields = {
        FormField::choice(QStringLiteral("cmbDrive"), QStringLiteral("Network-drive to Disconnect :"), 1, driveChoices(),
                          FormField::Store::Text),
    };
    return spec;
}

std::optional<QStringList> ShareUnmountCommand::edit(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::shareunmount
