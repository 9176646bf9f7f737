// Plug-in objects made by the shared plug-in loader from the program's
// Plugins folder.
#pragma once

#include "manager/editor/ModuleCatalogue.h"
#include "plugins/framework/PluginLoader.h"

namespace corv {

class LoaderToolboxProvider : public ToolboxProvider {
public:
    // stateFolder: where the loader keeps which libraries loaded cleanly and
    // which one was being loaded (the system folder); empty keeps nothing.
    explicit LoaderToolboxProvider(const QString &programFolder, const QString &stateFolder = {});
    std::unique_ptr<corvane::plugin::Toolbox> create(const QString &progId, QString *error) override;
    QString failure(const QString &baseName) const override { return loader_.failure(baseName); }

private:
    corvane::plugin::PluginLoader loader_;
};

} // namespace corv
