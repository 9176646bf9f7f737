/*
 * Connects a share of a server to a drive letter and supplies the setup dialog for it. A run works
 * straight from its five parameters and leaves the reporting of the result to a helper that calls
 * back with the drive letter to try. The server name is kept without leading backslashes, which
 * the dialog path strips both before showing and after saving.
 */
#include "ShareMount.h"

#include "NetUse.h"

namespace corvane::plugins::sharemount {

using namespace netuse;

Identity ShareMountCommand::identity() const
{
    return corvane::plugin::network::networkIdentity(QStringLiteral("ShareMount"));
}

void ShareMountCommand::run(Work &w, const QStringList &)
{
    const QString server = w.param(1), share = w.param(2), drive = w.param(3);
    w.info(QStringLiteral("Mapping network-drive [%1] to [\\\\%2\\%3].....").arg(drive, server, share));
    // The callback holds references to the local server and share, so it may be used only while
    // this call lasts.
    reportAttempt(w, drive, QStringLiteral("ERROR_SHAREMOUNT: "), QString(), [&](QChar letter) {
        return addDriveConnection(w, server, share, letter, w.param(4), w.param(5));
    });
}

QString withoutLeadingBackslashes(QString server)
{
    // Only one leading pair is removed: "\\srv" becomes "srv", while a single backslash stays.
    if (server.startsWith(QLatin1String("\\\\")))
        server.remove(0, 2);
    return server;
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandShareMount");
    spec.title = QStringLiteral("Edit Command: Connect Network Drive");
    spec.frame = QStringLiteral("Command: ConnectNetworkDrive");
    spec.paramCount = 5;
    // The fields stand in display order, not parameter order: the drive is shown second but is
    // parameter 3, and the share is 2.
    spec.fields = {
        FormField::text(QStringLiteral("txtServer"), QStringLiteral("Server to Connect Share From :"), 1, true,
                        QStringLiteral("picShowPopup1")),
        FormField::choice(QStringLiteral("cmbDrive"), QStringLiteral("Drive :"), 3, driveChoices(), FormField::Store::Text),
        FormField::text(QStringLiteral("txtShare"), QStringLiteral("Share to Connect :"), 2, true,
                        QStringLiteral("picShowPopup2")),
        FormField::text(QStringLiteral("txtUsername"), QStringLiteral("Username :"), 4, false,
                        QStringLiteral("picShowPopup3")),
        FormField::password(QStringLiteral("txtPassword"), QStringLiteral("Password :"), 5),
    };
    return spec;
}

std::optional<QStringList> ShareMountCommand::edit(const SetupContext &context, const QStringList &data)
{
    QStringList preload = data;
    // The server is at index 1 in the incoming list but at index 0 in the saved one. Both size
    // checks keep a short list from being indexed past its end.
    if (preload.size() > 1)
        preload[1] = withoutLeadingBackslashes(preload[1]);
    std::optional<QStringList> saved = runSetupForm(setupForm(), context, preload);
    if (saved && !saved->isEmpty())
        (*saved)[0] = withoutLeadingBackslashes((*saved)[0]);
    return saved;
}

} // namespace corvane::plugins::sharemount
