// The script editor: hidden until asked for; closing only hides it until the
// program ends. Its palette follows the module catalogue.
#pragma once

#include "manager/ManagerApp.h"

#include <QTreeWidget>
#include <QWidget>

namespace corv {

class ScriptEditorWindow : public QWidget {
    Q_OBJECT
public:
    explicit ScriptEditorWindow(ManagerApp &app);
    void refresh();
    QTreeWidget *tvCommandList = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ManagerApp &app_;
};

} // namespace corv
