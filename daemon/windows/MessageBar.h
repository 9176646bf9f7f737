// The message bar: a title-less strip that shows the last log line and the
// error count; dragged to move, resized by its grip, right-click for its menu.
#pragma once

#include "daemon/windows/WindowModels.h"

#include <QWidget>

class QLabel;

namespace corvd::windows {

class WidgetUi;

class MessageBar : public QWidget {
    Q_OBJECT
public:
    explicit MessageBar(WidgetUi &ui);
    void setLine(const QString &text, const QColor &background, int errors);
    void setBackground(const QColor &background);
    QString text() const;
    QColor background() const;
    int widthTwips() const { return twips(width()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WidgetUi &ui_;
    QLabel *messageLabel_ = nullptr;
    QLabel *errorCounter_ = nullptr;
    QWidget *resizeGrip_ = nullptr;
    QPoint dragOrigin_{-1, -1};
    int gripOrigin_ = -1;
};

} // namespace corvd::windows
