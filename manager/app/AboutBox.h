// The about box: name, version and build of the manager, a link to the
// maker's web site and one that starts a mail to support. Close only hides
// it; it lives until the program ends.
#pragma once

#include "manager/app/ManagerApp.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace corv {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(ManagerApp &app, QWidget *parent = nullptr);

    QLabel *lblTitle = nullptr, *lblVersion = nullptr, *lblBuild = nullptr;
    QLabel *lblWebSite = nullptr; // the web site
    QLabel *lblSupport = nullptr; // "Contact Velmora support"
    QPushButton *cmdOk = nullptr;
};

} // namespace corv
