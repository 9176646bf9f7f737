/*
 * Edits fifteen constants in ManagerState::constantsBuffer, which both scopes share, so each open
 * function fills it afresh before building the dialog. setConstant, browse and clearAll change
 * only this buffer, and ok has the list store the constants for the scope. The preset bypasses the
 * buffer and goes straight to the list or the settings. The dialog keeps plain pointers to the
 * objects passed in, so they must outlive it.
 */
#include "manager/dirwatcher/ConstantsDialog.h"

namespace corv {

std::optional<ConstantsDialog> ConstantsDialog::openLocal(DirwatcherList &list, ManagerState &state,
                                                          GlobalSettingsModel &settings,
                                                          corvane::FileDialogs &dialogs)
{
    const DirwatcherRecord *d = list.current();
    if (!d)
        return std::nullopt;
    // The source is counted from 1 and the buffer from 0: Constants[1] goes to constantsBuffer[0]
    // and Constants[15] to constantsBuffer[14]. Slot 0 of the source is not copied.
    for (int k = 1; k <= kCount; ++k)
        state.constantsBuffer[size_t(k - 1)] = d->Constants[size_t(k)];
    return ConstantsDialog(ConstantsScope::Local, list, state, settings, dialogs);
}

ConstantsDialog ConstantsDialog::openGlobal(DirwatcherList &list, ManagerState &state,
                                            GlobalSettingsModel &settings, corvane::FileDialogs &dialogs)
{
    for (int k = 1; k <= kCount; ++k)
        state.constantsBuffer[size_t(k - 1)] = state.globalConstants[size_t(k)];
    return ConstantsDialog(ConstantsScope::Global, list, state, settings, dialogs);
}

QString ConstantsDialog::caption() const
{
    return scope == ConstantsScope::Local ? QStringLiteral("Dirwatcher \u00b7 Local Constants")
                                          : QStringLiteral("Global Constants");
}

QString ConstantsDialog::frameCaption() const
{
    return scope == ConstantsScope::Local ? QStringLiteral("Define Local Constants")
                                          : QStringLiteral("Define Global Constants");
}

QString ConstantsDialog::presetLabel() const
{
    return scope == ConstantsScope::Local ? QStringLiteral("Preset Local Variables to :")
                                          : QStringLiteral("Preset Global Variables to :");
}

void ConstantsDialog::setConstant(int k, const QString &text)
{
    // An index outside 0 to 14 is ignored.
    if (k >= 0 && k < kCount)
        st_->constantsBuffer[size_t(k)] = text;
}

QString ConstantsDialog::preset() const
{
    return scope == ConstantsScope::Local ? list_->editor.initialLocals : settings_->initialGlobalValue;
}

void ConstantsDialog::setPreset(const QString &text)
{
    if (scope == ConstantsScope::Local)
        list_->setInitialLocals(text);
    else
        settings_->setInitialGlobalValue(text);
}

void ConstantsDialog::browse(int k, QWidget *owner)
{
    if (k < 0 || k >= kCount)
        return;
    // A cancelled browser hands back the text passed in, so the result can be stored without a
    // test.
    setConstant(k, corvane::browseFolderForBox(*dialogs_, owner, QStringLiteral("Select Directory:"),
                                               constants()[size_t(k)]));
}

void ConstantsDialog::clearAll()
{
    for (QString &c : st_->constantsBuffer)
        c.clear();
}

void ConstantsDialog::ok()
{
    if (scope == ConstantsScope::Local)
        list_->storeLocalConstants();
    else
        list_->storeGlobalConstants();
    closed = true;
}

} // namespace corv
