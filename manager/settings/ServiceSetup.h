// The service setup dialog as a model: the five values the daemon reads
// when "corvd -install" makes it a system service, kept while the manager
// runs, stored in the "Daemon/Service" settings, and the Install and
// Uninstall buttons, which run the daemon program and report its outcome.
#pragma once

#include "common/Registry.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "manager/app/DaemonProgram.h"

#include <QString>
#include <QStringList>

namespace corv {

using corvane::BoxAnswer;
using corvane::BoxButtons;
using corvane::BoxIcon;
using corvane::MessageBoxes;

class ServiceSetupModel {
public:
    ServiceSetupModel(corvane::SettingsStore &registry, MessageBoxes &boxes, const DaemonProgram &daemon);

    static inline const QString kDefaultDependOnService = QStringLiteral("RPCSS");
    static const QStringList &startupModes(); // "Manual", "Automatic", "Disabled"

    QString serviceName = QStringLiteral("Corvane");
    QString displayName = QStringLiteral("Corvane");
    QString dependOnService = kDefaultDependOnService;
    QString dependOnGroup;
    QString startupMode; // one of startupModes(), or "" while none is chosen
    int beeps = 0;       // a button refused for want of a start mode

    // Emptying the box puts the default back at once.
    void setDependOnService(const QString &text);
    // Selects the entry of that text; any other text selects none.
    void setStartupMode(const QString &mode);

    // Takes every stored value that is not empty; the rest stay as shown.
    void loadServiceSettings();
    // False (after a box saying why) when the settings could not be stored.
    bool saveServiceSettings();

    // "Install Service" and "Uninstall Service": a beep while no start mode
    // is chosen; otherwise the daemon runs with "-install" (after the values
    // are stored) or "-uninstall", and its outcome is shown. True when the
    // daemon reported success.
    bool install();
    bool uninstall();

private:
    corvane::SettingsStore &registry_;
    MessageBoxes &boxes_;
    const DaemonProgram &daemon_;
};

} // namespace corv
