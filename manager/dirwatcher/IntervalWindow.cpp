/*
 * Builds the interval dialog around an IntervalDialog model. Typed text goes into the model at
 * each edit, and leaving the box runs the model's check, whose corrected text is then written back
 * into the box.
 */
#include "manager/dirwatcher/IntervalWindow.h"

#include "manager/app/BoxChecks.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corv {

IntervalWindow::IntervalWindow(IntervalDialog &model, QWidget *parent) : OneBoxDialog(model, parent, false)
{
    setWindowTitle(IntervalDialog::kCaption);
    auto *top = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Trigger Interval"), this);
    auto *row = new QHBoxLayout(frame);
    row->addWidget(new QLabel(QStringLiteral("Trigger Interval :"), frame));
    // One line edit is held under two names: box_ for the base class, txtInterval for this class.
    txtInterval = box_ = new QLineEdit(model.text, frame);
    txtInterval->setObjectName(QStringLiteral("txtInterval"));
    txtInterval->setAlignment(Qt::AlignRight);
    row->addWidget(txtInterval, 1);
    row->addWidget(new QLabel(QStringLiteral("sec."), frame));
    top->addWidget(frame);
    buttons = addOkCancel(this, top, QStringLiteral("cmdSave"), QStringLiteral("save"), QStringLiteral("cancel"));
    // textEdited fires for typing but not for setText(), so the write-back below does not come
    // round again.
    connect(txtInterval, &QLineEdit::textEdited, this, [this](const QString &t) { this->model().text = t; });
    // Leaving the box, also for one of the buttons, checks it, so OK
    // always meets a checked number.
    (new BoxChecks(this))->add(txtInterval, [this] {
        const bool back = this->model().leave() == LeaveResult::KeepFocus;
        // The check may have changed the text: "7.9" comes back as "7", "abc" as "20" with the
        // focus kept.
        txtInterval->setText(this->model().text);
        return back;
    });
    setFixedWidth(twipsToPixels(3375) + 60);
    txtInterval->setFocus();
}

} // namespace corv
