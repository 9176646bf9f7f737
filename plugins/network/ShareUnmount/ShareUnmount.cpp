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
    int code = Ok;
    QString description;
    try {
        w.info(QStringLiteral("Disconnecting network-drive [%1].....").arg(drive));
        const std::optional<QChar> letter = driveLetter(drive);
        const NetResult r = letter ? cancelDriveConnection(w, *letter) : NetResult{BadDevice, {}};
        code = r.code;
        description = r.description;
    } catch (const std::exception &e) {
        code = code == Ok ? int(BadProvider) : code;
        description = QString::fromUtf8(e.what());
    }
    if (code != Ok)
        w.fail(QStringLiteral("ERROR_SHAREUNMOUNT: %1 [%2]").arg(netErrorText(code), description));
}

FormSpec setupForm()
{
    QStringList drives;
    for (char c = 'C'; c <= 'Z'; ++c)
        drives << QStringLiteral("%1:").arg(QLatin1Char(c));
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandShareUnmount");
    spec.title = QStringLiteral("Edit Command: ShareUnmount");
    spec.frame = QStringLiteral("Command: ShareUnmount");
    spec.paramCount = 1;
    spec.fields = {
        FormField::choice(QStringLiteral("cmbDrive"), QStringLiteral("Network-drive to Disconnect :"), 1, drives,
                          FormField::Store::Text),
    };
    return spec;
}

std::optional<QStringList> ShareUnmountCommand::edit(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::shareunmount
