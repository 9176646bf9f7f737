/*
 * Asks for a new log buffer size and applies it. The constructor fills the entry from the engine's
 * current size and routes "&Ok" to accept(), which checks the text, stores it, and then gives the
 * number to the engine and the list model. A refused entry returns false, so the dialog stays
 * open.
 */
#include "daemon/windows/BufferSizeDialog.h"

#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "daemon/WindowSettings.h"
#include "daemon/EngineView.h"
#include "daemon/windows/WindowModels.h"
#include "daemon/windows/WindowParts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace corvd::windows {

using namespace corvane;

BufferSizeDialog::BufferSizeDialog(EngineView &engine, LogListModel &lines, QWidget *parent)
    : QDialog(parent), engine_(engine), lines_(lines)
{
    setWindowTitle(QStringLiteral("Buffersize Setup"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("LogWindow Buffersize Configuration"));
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    auto *row = new QHBoxLayout(frame);
    row->addWidget(new QLabel(QStringLiteral("Logwindow Buffersize :")));
    entry = new QLineEdit(QString::number(engine_.logBufferSize()));
    entry->selectAll();
    row->addWidget(entry);
    row->addWidget(new QLabel(QStringLiteral("lines")));
    outer->addWidget(frame);
    addOkCancel(this, outer, [this] { return accept(false); });
}

// With `quiet` set, a refused entry shows no message box; focus and selection still return to the
// entry.
bool BufferSizeDialog::accept(bool quiet)
{
    const QString text = entry->text();
    const auto lines = bufferSizeEntry(text);
    EngineView &e = engine_;
    if (!lines) {
        if (!quiet)
            e.boxes().show(QStringLiteral("Invalid Value"), QStringLiteral("Value must be numerical (1-500)!"),
                           corvane::BoxIcon::Information);
        entry->setFocus();
        entry->selectAll();
        return false;
    }
    QString error;
    // A failed store is only logged: the new size still takes effect in the running daemon.
    if (!e.registry().setValue(kGroup, QStringLiteral("BufferSize"), text, &error))
        e.logSystemLine(QStringLiteral("WARNING: the log-buffer size could not be stored [%1]").arg(error), 1);
    // Engine and list model take the same number, so both keep equally many lines; the logs are
    // cleared once both have it.
    e.setLogBufferSize(*lines);
    lines_.setCapacity(*lines);
    e.clearLogs();
    return true;
}

} // namespace corvd::windows
