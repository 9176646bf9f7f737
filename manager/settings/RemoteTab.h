// The remote tab of the main window: a thin view over RemoteSession (the
// connection, the transfers, the host history and the access list) and the
// remote settings of the global settings model.
#pragma once

#include <QWidget>
#include <array>

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace corv {

class ManagerApp;

class RemoteTab : public QWidget {
public:
    explicit RemoteTab(ManagerApp &app, QWidget *parent = nullptr);
    ~RemoteTab() override;
    void refresh();

    QComboBox *cmbRemote = nullptr;
    QAction *connectButton = nullptr, *endButton = nullptr, *stopButton = nullptr, *startButton = nullptr,
            *dloadButton = nullptr, *dsaveButton = nullptr, *dreloadButton = nullptr;
    QLineEdit *txtRemotePort = nullptr, *txtHistory = nullptr, *txtCOMtimeout = nullptr;
    QPushButton *cmdClearHistory = nullptr;
    QRadioButton *optDeny = nullptr, *optGrant = nullptr;
    QListWidget *lstAccessList = nullptr;
    std::array<QLineEdit *, 4> octetBoxes{};
    QPushButton *cmdAdd = nullptr, *cmdRemove = nullptr, *cmdClearAll = nullptr;

private:
    ManagerApp &app_;
    bool busyPointer_ = false; // the busy pointer is ours to take back
};

} // namespace corv
