/*
 * Shows a CalendarDialog as a month calendar and two drop-down lists. The widgets are filled and
 * enabled from the model once, in the constructor, and nothing goes back until okAction copies the
 * choices and lets the model decide whether the dialog closes.
 */
#include "manager/dirwatcher/CalendarWindow.h"

#include <QFormLayout>
#include <QVBoxLayout>

namespace corv {

CalendarWindow::CalendarWindow(CalendarDialog &model, QWidget *parent) : ModelDialog(model, parent, false)
{
    setWindowTitle(CalendarDialog::kCaption);
    auto *top = new QVBoxLayout(this);
    fraCalendar = new QGroupBox(QStringLiteral("Scheduler Setup"), this);
    auto *form = new QFormLayout(fraCalendar);
    calendar = new QCalendarWidget(fraCalendar);
    calendar->setObjectName(QStringLiteral("Calendar"));
    calendar->setSelectedDate(model.date);
    form->addRow(calendar);
    auto list = [this](const char *name, const QStringList &items) {
        auto *c = new QComboBox(fraCalendar);
        c->setObjectName(QLatin1String(name));
        // Adding to an empty combo box selects its first entry, so the index is reset only after
        // this.
        c->addItems(items);
        c->setCurrentIndex(-1); // nothing chosen until the user picks
        return c;
    };
    cmbHour = list("cmbHour", CalendarDialog::hours());
    cmbMinutes = list("cmbMinutes", CalendarDialog::minutes());
    form->addRow(QStringLiteral("Select Hour :"), cmbHour);
    form->addRow(QStringLiteral("Select Minutes :"), cmbMinutes);
    calendar->setEnabled(model.calendarEnabled());
    cmbHour->setEnabled(model.timeEnabled());
    cmbMinutes->setEnabled(model.timeEnabled());
    top->addWidget(fraCalendar);
    buttons = addOkCancel(this, top, QStringLiteral("cmdOk"), QString(), QString());
    setFixedWidth(calendar->sizeHint().width() + twipsToPixels(840));
}

void CalendarWindow::okAction()
{
    // All three values are copied, also from disabled widgets. A list left at index -1 gives an
    // empty string, so the model can tell that no hour or minute was picked.
    model().date = calendar->selectedDate();
    model().hour = cmbHour->currentText();
    model().minute = cmbMinutes->currentText();
    model().ok();
}

} // namespace corv
