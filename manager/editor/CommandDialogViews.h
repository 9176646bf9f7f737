// The command dialogs as windows: each opens modally over its model and
// writes into the line only on OK.
#pragma once

#include "manager/editor/CommandEditor.h"

#include <memory>

class QWidget;

namespace corv {

class ManagerApp;

std::unique_ptr<CommandDialogs> makeCommandDialogs(ManagerApp &app, QWidget *parent);

} // namespace corv
