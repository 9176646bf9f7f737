// The log window's buffer size: how many lines it keeps.
#pragma once

#include <QDialog>

class QLineEdit;

namespace corvd::windows {

class WidgetUi;

class BufferSizeDialog : public QDialog {
    Q_OBJECT
public:
    BufferSizeDialog(WidgetUi &ui, QWidget *parent);
    QLineEdit *entry = nullptr;
    // "&Ok": takes a valid entry, else says so and keeps the dialog open.
    bool accept(bool quiet);

private:
    WidgetUi &ui_;
};

} // namespace corvd::windows
