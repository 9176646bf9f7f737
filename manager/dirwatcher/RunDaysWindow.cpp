/*
 * Shows the model's seven day flags as check boxes and copies them back on OK. Index i means the
 * same day in dayNames(), in the boxes and in the model.
 */
#include "manager/dirwatcher/RunDaysWindow.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace corv {

RunDaysWindow::RunDaysWindow(RunDaysDialog &model, QWidget *parent) : ModelDialog(model, parent, false)
{
    setWindowTitle(RunDaysDialog::kCaption);
    auto *top = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Setup Valid RunDays"), this);
    auto *inner = new QVBoxLayout(frame);
    for (int i = 0; i < 7; ++i) {
        const QString name = RunDaysDialog::dayNames().at(i);
        days[size_t(i)] = new QCheckBox(name, frame);
        days[size_t(i)]->setObjectName(QStringLiteral("chk") + name);
        days[size_t(i)]->setChecked(model.days[size_t(i)]);
        inner->addWidget(days[size_t(i)]);
    }
    top->addWidget(frame);
    buttons = addOkCancel(this, top, QStringLiteral("cmdSave"), QStringLiteral("save"), QStringLiteral("cancel"));
    setFixedWidth(twipsToPixels(2655) + 30);
}

void RunDaysWindow::okAction()
{
    // Ticks live only in the check boxes until this point, so closing the dialog without OK leaves
    // the model's days as they were.
    for (int i = 0; i < 7; ++i)
        model().days[size_t(i)] = days[size_t(i)]->isChecked();
    model().ok();
}

} // namespace corv
