// The plug-in browser as a model: the plug-ins found at start-up with
// their versions, and for the one selected its information, author,
// commands and a command's large icon. A plug-in whose library was refused
// or failed is listed too, with the reason in place of its information.
#pragma once

#include "manager/app/ManagerState.h"
#include "manager/editor/ModuleCatalogue.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace corv {

struct PluginBrowserEntry {
    QString baseName; // the library's file name without ".so"
    QString text;     // "<base name> <version>", or "<base name> (not loaded)"
    QString failure;  // why it could not be used; "" when it loaded
};

class PluginBrowserModel {
public:
    PluginBrowserModel(ManagerState &state, ModuleCatalogue &catalogue);

    QString frameCaption;
    std::vector<PluginBrowserEntry> plugins; // sorted by text
    int selectedPlugin = -1;
    QStringList modules; // the selected plug-in's commands, sorted
    QString info, author;
    bool iconShown = false;
    QString iconFile; // the shown large icon; "" for the default icon

    // Rebuilds the list (each time the browser opens).
    void listPluginInformation();
    void selectPlugin(int index);
    void selectModule(const QString &name);

private:
    void showIcon(const QString &iconLarge);
    ManagerState &st_;
    ModuleCatalogue &catalogue_;
};

} // namespace corv
