/*
 * Deletes a file once the calendar days since its last modification reach a minimum, and provides
 * the dialog that edits both settings. A run checks in order that the file is present, the minimum
 * is a number of at least 1, and the file's time can be read; a check that fails ends the run with
 * the file untouched. The dialog puts preloaded and typed day counts through the same rounding,
 * but the run checks the number again, since a substituted parameter never went through the
 * dialog.
 */
#include "AgeSweep.h"

#include "core/FileSystem.h"
#include "core/ValueReading.h"
#include "plugins/framework/FileServices.h"

#include <QDateTime>
#include <QLineEdit>

#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace corvane::plugins::agesweep {

Identity AgeSweepCommand::identity() const
{
    return Identity{QStringLiteral("AgeSweep"), QStringLiteral("File")};
}

void AgeSweepCommand::work(Work &w, const QStringList &)
{
    const QString daysText = w.param(1);
    const QString file = w.param(2);
    auto couldNot = [&](const QString &description) {
        w.fail(QStringLiteral("ERROR_AGESWEEP: Could not purge file [%1] [%2]").arg(file, description));
    };
    if (!ordinaryFilePresent(file)) {
        w.warning(QStringLiteral("WARNING_AGESWEEP: File [%1] not found!").arg(file));
        return;
    }
    // Read as numbers are read everywhere ("2.5", "3abc", "1e3"); but a
    // value that substituted to nothing or to text must never read as
    // "0 days", which would delete every file at once.
    const double days = corvane::val(daysText);
    // Written as a negation so that a NaN, which compares false with everything, would be refused
    // too. "0.5" is refused, "1" passes.
    if (!(days >= 1)) {
        couldNot(QStringLiteral("Number of days [%1] is not a number of at least 1").arg(daysText));
        return;
    }
    struct stat st {};
    // stat follows a symbolic link, so the age measured is that of the file it points to.
    if (::stat(fs::encodeName(file).constData(), &st) != 0) {
        couldNot(QStringLiteral("Cannot read the time of the file: %1").arg(fs::errorText(errno)));
        return;
    }
    // Written at 23:59 and checked two minutes later, a file is already one day old.
    const QDateTime written = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
    // Calendar days between the two dates: the times of day do not count.
    const qint64 age = written.date().daysTo(w.now().date());
    // A fraction counts in full: with 2.5 a file of age 2 stays and one of age 3 goes. A
    // modification date in the future gives a negative age, so the file stays.
    if (double(age) < days)
        return;
    w.info(QStringLiteral("Purging file [%1]").arg(file));
    QString error;
    if (!fs::removeFile(file, &error))
        couldNot(error);
}

QString purgeDaysText(const QString &typed)
{
    double v = corvane::val(typed);
    if (!(v >= 1))
        v = 1;
    // Format 'f' without decimals keeps large numbers free of an exponent, so "1e3" becomes
    // "1000".
    return QString::number(std::floor(v), 'f', 0);
}

FormSpec setupForm()
{
    FormSpec spec = commandForm(QStringLiteral("AgeSweep"), 2);
    spec.fields = {
        FormField::text(QStringLiteral("txtPurgeDays"), QStringLiteral("Purge Files Older Than (day(s)) :"), 1,
                        true),
        FormField::text(QStringLiteral("txtSourcefile"), QStringLiteral("File to be Purged (path+filename) :"), 2,
                        true, QStringLiteral("Picture1"), QStringLiteral("cmdBrowseSource")),
    };
    return spec;
}

std::optional<QStringList> AgeSweepCommand::setup(const SetupContext &context, const QStringList &data)
{
    FormModel model(setupForm());
    model.load(data);
    // A preloaded value follows the box's rule; an empty one stays empty
    // until the user types.
    const QString preloaded = model.text(QStringLiteral("txtPurgeDays"));
    if (!preloaded.isEmpty())
        model.setText(QStringLiteral("txtPurgeDays"), purgeDaysText(preloaded));
    SetupDialog dialog(model, context);
    if (QLineEdit *days = dialog.textBox(QStringLiteral("txtPurgeDays"))) {
        days->setAlignment(Qt::AlignRight);
        // textEdited fires for the user's edits but not for setText, so the correction below does
        // not call this handler again. Clearing the box puts "1" in it at once.
        QObject::connect(days, &QLineEdit::textEdited, days, [days](const QString &typed) {
            const QString kept = purgeDaysText(typed);
            if (kept != typed)
                days->setText(kept);
        });
    }
    dialog.exec();
    // Cancelling yields no value, which keeps it distinct from an accepted list.
    return dialog.result() == QDialog::Accepted ? dialog.saved() : std::nullopt;
}

} // namespace corvane::plugins::agesweep
