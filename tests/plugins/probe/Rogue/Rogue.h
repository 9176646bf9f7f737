// A plug-in for tests whose members throw where hosts must not be hurt.
#pragma once

#include "plugins/framework/Toolbox.h"

#include <QObject>

class RogueFactory : public QObject, public corvane::plugin::ToolboxFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_TOOLBOX_FACTORY_IID)
    Q_INTERFACES(corvane::plugin::ToolboxFactory)
public:
    void attachRegistry(corvane::plugin::ObjectRegistry *) override {}
    std::unique_ptr<corvane::plugin::Toolbox> createToolbox() override;
};
