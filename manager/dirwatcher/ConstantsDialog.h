// The constants dialogs as one model: the fifteen local constants of the
// current Dirwatcher with its preset of local variables, or the fifteen
// global constants with the preset of global variables. The constants are
// edited in a working copy that only OK stores; the preset takes effect
// while it is typed, as the setting it is, and Cancel does not undo it.
#pragma once

#include "common/FileDialogs.h"
#include "manager/dirwatcher/DirwatcherList.h"
#include "manager/settings/GlobalSettings.h"

#include <QString>
#include <array>
#include <optional>

class QWidget;

namespace corv {

enum class ConstantsScope { Local, Global };

class ConstantsDialog {
public:
    static constexpr int kCount = 15;

    // The Local Constants button: nothing while no Dirwatcher is selected.
    static std::optional<ConstantsDialog> openLocal(DirwatcherList &list, ManagerState &state,
                                                    GlobalSettingsModel &settings,
                                                    corvane::FileDialogs &dialogs);
    // The Global Constants button.
    static ConstantsDialog openGlobal(DirwatcherList &list, ManagerState &state,
                                      GlobalSettingsModel &settings, corvane::FileDialogs &dialogs);

    const ConstantsScope scope;
    QString caption() const;
    QString frameCaption() const;
    QString presetLabel() const;

    // Box k (0-based) shows constant k + 1.
    const std::array<QString, kCount> &constants() const { return st_->constantsBuffer; }
    void setConstant(int k, const QString &text);
    QString preset() const;
    void setPreset(const QString &text);

    // The browse button of box k: a folder for the box; a cancelled browser
    // leaves it as it was.
    void browse(int k, QWidget *owner);
    // Empties the fifteen boxes; the preset stays.
    void clearAll();

    bool closed = false;
    // Stores the fifteen constants and updates the picker's captions.
    void ok();
    void cancel() { closed = true; }

private:
    ConstantsDialog(ConstantsScope scope, DirwatcherList &list, ManagerState &state, GlobalSettingsModel &settings,
                    corvane::FileDialogs &dialogs)
        : scope(scope), list_(&list), st_(&state), settings_(&settings), dialogs_(&dialogs)
    {
    }
    DirwatcherList *list_;
    ManagerState *st_;
    GlobalSettingsModel *settings_;
    corvane::FileDialogs *dialogs_;
};

} // namespace corv
