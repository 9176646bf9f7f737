#include "Sleep.h"

#include "core/ValueReading.h"
#include "plugins/framework/NumberText.h"

#include <algorithm>
#include <cmath>

namespace corvane::plugins::sleep {

Identity SleepCommand::identity() const
{
    return Identity{QStringLiteral("Sleep"), QStringLiteral("Tools")};
}

void SleepCommand::work(Work &w, const QStringList &)
{
    const double units = val(w.param(1));
    const double unitMs = val(w.param(2));
    w.info(QStringLiteral("Sleeping for %1 ms.....").arg(numberText(units * unitMs)));
    if (!(units > 0))
        return;
    // A unit of no length (only a hand-edited line can hold one) would
    // never end the wait.
    if (!(std::nearbyint(unitMs) >= 1)) {
        w.fail(QStringLiteral("ERROR_SLEEP: Illegal unit size [%1]").arg(w.param(2)));
        return;
    }
    // The host serves its timers, remote requests and an End request while
    // it waits, without using the processor; an End ends the wait early.
    // One whole unit is waited for every unit begun (2.5 units wait 3).
    double left = std::ceil(units) * std::nearbyint(unitMs);
    constexpr double kSlice = 3600.0 * 1000;
    while (left > 0) {
        const double slice = std::min(left, kSlice);
        if (!w.wait(int(slice)))
            return;
        left -= slice;
    }
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandSleep");
    spec.title = QStringLiteral("Edit Command: Sleep");
    spec.frame = QStringLiteral("Command: Sleep");
    spec.paramCount = 2;
    FormField delay = FormField::text(QStringLiteral("txtDelay"), QStringLiteral("Sleep :"), 1, true,
                                      QStringLiteral("Picture2"));
    FormField units = FormField::choice(QStringLiteral("cmbUnits"), QStringLiteral("Unit Size :"), 2,
                                        {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"),
                                         QStringLiteral("1000"), QStringLiteral("10000"), QStringLiteral("100000")},
                                        FormField::Store::Text);
    spec.fields = {delay, units};
    return spec;
}

std::optional<QStringList> SleepCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::sleep
