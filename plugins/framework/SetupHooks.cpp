/*
 * Forwards each browse or picker request to the handler held in one shared set of hooks, which is
 * built on first use and can be changed later through the returned reference.
 */
#include "plugins/framework/SetupHooks.h"

#include "plugins/framework/FileChooser.h"

namespace corvane::plugin {

SetupHooks &setupHooks()
{
    // The choosers are added to h itself, since a call to setupHooks() in here would re-enter the
    // unfinished static.
    static SetupHooks hooks = [] {
        SetupHooks h;
        addDefaultChoosers(h);
        return h;
    }();
    return hooks;
}

QString browseForFile(const QString &kind, const QString &current, QWidget *owner)
{
    const auto &h = setupHooks().browseForFile;
    return h ? h(kind, current, owner) : current;
}

QString browseForFolder(const QString &title, const QString &current, QWidget *owner)
{
    const auto &h = setupHooks().browseForFolder;
    return h ? h(title, current, owner) : current;
}

void popupPicker(QLineEdit *target, const QStringList &localConstantCaptions,
                 const QStringList &globalConstantCaptions, QWidget *owner)
{
    const auto &h = setupHooks().popupPicker;
    if (h)
        h(target, localConstantCaptions, globalConstantCaptions, owner);
}

} // namespace corvane::plugin
