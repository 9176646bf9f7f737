// The message bar: a title-less strip that shows the last log line and the
// error count; dragged to move, resized by its grip, right-click for its
// menu, which it asks for through its signal.
#pragma once

#include "daemon/windows/WindowModels.h"

#include <QWidget>

class QLabel;

namespace corvd::windows {

class MessageBar : public QWidget {
    Q_OBJECT
public:
    MessageBar();
    void setLine(const QString &text, const QColor &background, int errors);
    void setBackground(const QColor &background);
    QString text() const;
    QColor background() const;
    int widthTwips() const { return twips(width()); }

signals:
    void menuRequested(const QPoint &globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *messageLabel_ = nullptr;
    QLabel *errorCounter_ = nullptr;
    QWidget *resizeGrip_ = nullptr;
    QPoint dragOrigin_{-1, -1};
    int gripOrigin_ = -1;
};

} // namespace corvd::windows
