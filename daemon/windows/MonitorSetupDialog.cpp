/*
 * Turns the monitor's column choice into a string of 1s and 0s and back, one character per column
 * in field order. The caller loads the boxes with showSetup before running the dialog and reads
 * setupText once it is accepted.
 */
#include "daemon/windows/MonitorSetupDialog.h"

#include "daemon/windows/WindowParts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace corvd::windows {

using namespace corvane;

MonitorSetupDialog::MonitorSetupDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Setup Corvane Monitor"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Monitor Data Display Configuration"));
    auto *grid = new QVBoxLayout(frame);
    for (int k = 0; k < MonitorModel::FieldCount; ++k) {
        columnBoxes[size_t(k)] = new QCheckBox(QString::fromLatin1(MonitorModel::kCaptions[size_t(k)]));
        grid->addWidget(columnBoxes[size_t(k)]);
    }
    outer->addWidget(frame);
    addOkCancel(this, outer, [] { return true; });
}

QString MonitorSetupDialog::setupText() const
{
    QString s;
    for (const QCheckBox *b : columnBoxes)
        s += b->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

void MonitorSetupDialog::showSetup(const QString &setup)
{
    // Stops at the shorter of the two, so surplus characters are ignored. With "10", box 0 is
    // checked, box 1 is cleared and the rest stay as they were.
    for (int k = 0; k < MonitorModel::FieldCount && k < setup.size(); ++k)
        columnBoxes[size_t(k)]->setChecked(setup[k] == QLatin1Char('1'));
}

} // namespace corvd::windows
