/*
 * Implements a frameless strip that handles its own moving and resizing, since it has no title bar
 * or border to do it. The bar is the event filter for itself and its three children, so their
 * mouse presses, moves and releases meet in eventFilter(), where the watched widget decides
 * between ignoring, resizing and moving. Text, colour and error count arrive through setLine(),
 * and resizeEvent() keeps the counter and grip at the right-hand end.
 */
#include "daemon/windows/MessageBar.h"


#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

namespace corvd::windows {

using namespace corvane;

MessageBar::MessageBar() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool)
{
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("Corvane MessageBar")); // never shown: the bar has no title bar
    setAutoFillBackground(true);
    // Comes before the children are made, because the counter and grip take their height from
    // height().
    setFixedHeight(pixels(285) + 2);
    setMinimumWidth(pixels(2000));
    resize(pixels(2000), height());
    move(pixels(45), pixels(45));
    messageLabel_ = new QLabel(QStringLiteral("message"), this);
    messageLabel_->setObjectName(QStringLiteral("lblMessage"));
    messageLabel_->setAutoFillBackground(true);
    errorCounter_ = new QLabel(QStringLiteral("0"), this);
    errorCounter_->setObjectName(QStringLiteral("lblError"));
    errorCounter_->setAlignment(Qt::AlignCenter);
    errorCounter_->setToolTip(QStringLiteral("error counter"));
    errorCounter_->setAutoFillBackground(true);
    errorCounter_->resize(pixels(405), height());
    QPalette ep = errorCounter_->palette();
    ep.setColor(QPalette::Window, QColor(128, 0, 0));
    ep.setColor(QPalette::WindowText, Qt::white);
    errorCounter_->setPalette(ep);
    resizeGrip_ = new QWidget(this);
    resizeGrip_->setObjectName(QStringLiteral("picResize"));
    resizeGrip_->setCursor(Qt::SizeHorCursor);
    resizeGrip_->setToolTip(QStringLiteral("click & drag to resize"));
    resizeGrip_->setAutoFillBackground(true);
    QPalette gp = resizeGrip_->palette();
    gp.setColor(QPalette::Window, gp.color(QPalette::Dark));
    resizeGrip_->setPalette(gp);
    resizeGrip_->resize(pixels(90) + 1, height());
    for (QWidget *w : std::initializer_list<QWidget *>{this, messageLabel_, errorCounter_, resizeGrip_})
        w->installEventFilter(this);
    setBackground(QColor(0, 0, 128));
}

void MessageBar::setBackground(const QColor &background)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    messageLabel_->setPalette(p);
}

void MessageBar::setLine(const QString &text, const QColor &background, int errors)
{
    setBackground(background);
    messageLabel_->setText(text);
    // adjustSize() fits the height as well as the width to the text, so the next line restores the
    // bar's full height. Text longer than the bar runs under the counter and grip, which
    // resizeEvent() raises above it.
    messageLabel_->adjustSize();
    messageLabel_->resize(messageLabel_->width(), height());
    errorCounter_->setText(QString::number(errors));
}

QString MessageBar::text() const { return messageLabel_->text(); }
QColor MessageBar::background() const { return palette().color(QPalette::Window); }

void MessageBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Measured from the right edge. At a width of 2000 twips, leaving rounding aside, the grip
    // starts at 1905 and the 405-wide counter at 1500, so the two meet.
    resizeGrip_->move(width() - pixels(185) + pixels(90), 0);
    errorCounter_->move(resizeGrip_->x() - pixels(405), 0);
    errorCounter_->raise();
    resizeGrip_->raise();
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto *me = static_cast<QMouseEvent *>(event);
    // Global coordinates are needed because the bar moves and resizes under the pointer, which
    // would shift local ones.
    const QPoint g = me->globalPosition().toPoint();
    if (watched == errorCounter_)
        return true; // the error box neither drags the bar nor opens the menu
    if (watched == resizeGrip_) {
        if (type == QEvent::MouseButtonPress)
            gripOrigin_ = g.x();
        else if (type == QEvent::MouseMove && gripOrigin_ >= 0) {
            const int w = messageBarWidthAfterDrag(twips(width()), twips(g.x() - gripOrigin_));
            // The origin moves on only when the width really changes, so small steps that give no
            // new width add up until they do.
            if (w != twips(width())) {
                resize(pixels(w), height());
                gripOrigin_ = g.x();
            }
        } else if (type == QEvent::MouseButtonRelease)
            gripOrigin_ = -1;
        return true;
    }
    if (type == QEvent::MouseButtonPress)
        dragOrigin_ = g;
    else if (type == QEvent::MouseMove && dragOrigin_.x() >= 0) {
        // Moves by the step since the last event: from origin (100, 50) to (110, 50) the bar goes
        // 10 pixels right, and the origin follows so that the step is not counted twice.
        move(pos() + (g - dragOrigin_));
        dragOrigin_ = g;
    } else if (type == QEvent::MouseButtonRelease) {
        dragOrigin_ = {-1, -1};
        if (me->button() == Qt::RightButton)
            emit menuRequested(g);
    }
    return true;
}

} // namespace corvd::windows
