/*
 * Holds the service values between the dialog, the settings store and the daemon program. Loading
 * merges stored values into the fields, saving writes all five together, and installing saves
 * first and then starts the daemon with a switch. Both service actions need a start mode and
 * refuse to run without one.
 */
#include "manager/settings/ServiceSetup.h"

#include "manager/settings/Autostart.h"

namespace corv {

ServiceSetupModel::ServiceSetupModel(corvane::SettingsStore &registry, MessageBoxes &boxes,
                                     const DaemonProgram &daemon)
    : registry_(registry), boxes_(boxes), daemon_(daemon)
{
}

const QStringList &ServiceSetupModel::startupModes()
{
    static const QStringList modes = {QStringLiteral("Manual"), QStringLiteral("Automatic"),
                                      QStringLiteral("Disabled")};
    return modes;
}

void ServiceSetupModel::setDependOnService(const QString &text)
{
    dependOnService = text.isEmpty() ? kDefaultDependOnService : text;
}

void ServiceSetupModel::setStartupMode(const QString &mode)
{
    startupMode = startupModes().contains(mode) ? mode : QString();
}

void ServiceSetupModel::loadServiceSettings()
{
    auto take = [this](const char *name, QString &field) {
        const QString v = corvane::getRegistryValue(registry_, corvane::kDaemonServiceKey, QLatin1String(name));
        if (!v.isEmpty())
            field = v;
    };
    take("ServiceName", serviceName);
    take("DisplayName", displayName);
    take("DependOnService", dependOnService);
    take("DependOnGroup", dependOnGroup);
    const QString mode =
        corvane::getRegistryValue(registry_, corvane::kDaemonServiceKey, QStringLiteral("StartupMode"));
    // Tested against the list, not just for emptiness: a stored word outside it keeps the present
    // mode, whereas setStartupMode() would clear it.
    if (startupModes().contains(mode))
        startupMode = mode;
}

bool ServiceSetupModel::saveServiceSettings()
{
    corvane::ServiceSettings s;
    s.ServiceName = serviceName;
    s.DisplayName = displayName;
    s.DependOnService = dependOnService;
    s.DependOnGroup = dependOnGroup;
    s.StartupMode = startupMode;
    QString error;
    if (corvane::saveServiceSettings(registry_, s, &error))
        return true;
    boxes_.show(QStringLiteral("Setup Corvane Service"),
                QStringLiteral("The service settings could not be stored: ") + error, BoxIcon::Critical);
    return false;
}

bool ServiceSetupModel::install()
{
    if (startupMode.isEmpty()) {
        // A refusal and a failed run both return false; the raised counter is what lets a caller
        // tell them apart.
        ++beeps;
        return false;
    }
    // The daemon reads what it installs from the stored values.
    if (!saveServiceSettings())
        return false;
    return AutostartActions::runServiceSwitch(daemon_, boxes_, QStringLiteral("-install"));
}

bool ServiceSetupModel::uninstall()
{
    if (startupMode.isEmpty()) {
        ++beeps;
        return false;
    }
    // Unlike install(), this stores nothing first, so values edited since the last save stay
    // unsaved.
    return AutostartActions::runServiceSwitch(daemon_, boxes_, QStringLiteral("-uninstall"));
}

} // namespace corv
