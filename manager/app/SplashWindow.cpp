/*
 * Lays out the frameless start-up window and paints it directly, since start-up work keeps the
 * event loop from doing so.
 */
#include "manager/app/SplashWindow.h"

#include "manager/app/ManagerState.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace corv {

SplashWindow::SplashWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    // 4650 by 1590 twips come to 310 by 106 pixels.
    setFixedSize(twipsToPixels(4650), twipsToPixels(1590));
    auto *layout = new QVBoxLayout(this);
    auto *picture = new QLabel(QStringLiteral("Corvane"), this);
    picture->setAlignment(Qt::AlignCenter);
    QFont f = picture->font();
    f.setPointSize(f.pointSize() * 2);
    picture->setFont(f);
    lblBuild = new QLabel(this);
    lblBuild->setAlignment(Qt::AlignCenter);
    statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    layout->addWidget(picture);
    layout->addWidget(lblBuild);
    layout->addWidget(statusBar);
}

void SplashWindow::showCentred(const QString &buildText)
{
    lblBuild->setText(buildText);
    // Subtracting the window's own centre turns the screen's centre into a top-left position;
    // without a screen the window is not moved.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    show();
    repaint();
}

void SplashWindow::showStatus(const QString &text)
{
    statusBar->showMessage(text);
    // A normal update would wait for the event loop, so the text is painted now.
    statusBar->repaint();
}

} // namespace corv
