// The start-up window: the product name, the build and a status line that
// the catalogue and the configuration reader write their progress into.
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QWidget>

namespace corv {

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    SplashWindow();
    // Centred on the screen, painted at once: the work that follows blocks.
    void showCentred(const QString &buildText);
    void showStatus(const QString &text);

    QLabel *lblBuild = nullptr;
    QStatusBar *statusBar = nullptr;
};

} // namespace corv
