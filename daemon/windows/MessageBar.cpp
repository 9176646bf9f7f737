#include "daemon/windows/MessageBar.h"

#include "daemon/windows/WidgetUi.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

namespace corvd::windows {

MessageBar::MessageBar(WidgetUi &ui) : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool), ui_(ui)
{
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("Corvane MessageBar")); // never shown: the bar has no title bar
    setAutoFillBackground(true);
    setFixedHeight(pixels(285) + 2);
    setMinimumWidth(pixels(2000));
    resize(pixels(2000), height());
    move(pixels(45), pixels(45));
    message_ = new QLabel(QStringLiteral("message"), this);
    message_->setObjectName(QStringLiteral("lblMessage"));
    message_->setAutoFillBackground(true);
    error_ = new QLabel(QStringLiteral("0"), this);
    error_->setObjectName(QStringLiteral("lblError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setToolTip(QStringLiteral("error counter"));
    error_->setAutoFillBackground(true);
    error_->resize(pixels(405), height());
    QPalette ep = error_->palette();
    ep.setColor(QPalette::Window, QColor(128, 0, 0));
    ep.setColor(QPalette::WindowText, Qt::white);
    error_->setPalette(ep);
    grip_ = new QWidget(this);
    grip_->setObjectName(QStringLiteral("picResize"));
    grip_->setCursor(Qt::SizeHorCursor);
    grip_->setToolTip(QStringLiteral("click & drag to resize"));
    grip_->setAutoFillBackground(true);
    QPalette gp = grip_->palette();
    gp.setColor(QPalette::Window, gp.color(QPalette::Dark));
    grip_->setPalette(gp);
    grip_->resize(pixels(90) + 1, height());
    for (QWidget *w : std::initializer_list<QWidget *>{this, message_, error_, grip_})
        w->installEventFilter(this);
    setBackground(QColor(0, 0, 128));
}

void MessageBar::setBackground(const QColor &background)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    message_->setPalette(p);
}

void MessageBar::setLine(const QString &text, const QColor &background, int errors)
{
    setBackground(background);
    message_->setText(text);
    message_->adjustSize();
    message_->resize(message_->width(), height());
    error_->setText(QString::number(errors));
}

QString MessageBar::text() const { return message_->text(); }
QColor MessageBar::background() const { return palette().color(QPalette::Window); }

void MessageBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    grip_->move(width() - pixels(185) + pixels(90), 0);
    error_->move(grip_->x() - pixels(405), 0);
    error_->raise();
    grip_->raise();
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto *me = static_cast<QMouseEvent *>(event);
    const QPoint g = me->globalPosition().toPoint();
    if (watched == error_)
        return true; // the error box neither drags the bar nor opens the menu
    if (watched == grip_) {
        if (type == QEvent::MouseButtonPress)
            gripOrigin_ = g.x();
        else if (type == QEvent::MouseMove && gripOrigin_ >= 0) {
            const int w = messageBarWidthAfterDrag(twips(width()), twips(g.x() - gripOrigin_));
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
        move(pos() + (g - dragOrigin_));
        dragOrigin_ = g;
    } else if (type == QEvent::MouseButtonRelease) {
        dragOrigin_ = {-1, -1};
        if (me->button() == Qt::RightButton)
            ui_.barMenu()->popup(g);
    }
    return true;
}

} // namespace corvd::windows
