// The log window's buffer size: how many lines it keeps.
#pragma once

#include <QDialog>

class QLineEdit;

namespace corvd {
class EngineView;
}

namespace corvd::windows {

class LogListModel;

class BufferSizeDialog : public QDialog {
    Q_OBJECT
public:
    // Takes a new size into the engine (and its stored setting) and into
    // the log window's model.
    BufferSizeDialog(EngineView &engine, LogListModel &lines, QWidget *parent);
    QLineEdit *entry = nullptr;
    // "&Ok": takes a valid entry, else says so and keeps the dialog open.
    bool accept(bool quiet);

private:
    EngineView &engine_;
    LogListModel &lines_;
};

} // namespace corvd::windows
