/*
 * Sets a file's attributes from a group of switches and reports the chosen names joined by plus
 * signs. A table links each switch's parameter number to its name and effect; the run merges the
 * entries that are on into one read-only state and one set of letters, then applies them in an
 * order that copes with a file already read-only. The form repeats the table's parameter numbers,
 * so a change to one needs the same change in the other.
 */
#include "FlagStamp.h"

#include "core/FileSystem.h"
#include "plugins/framework/FileServices.h"

namespace corvane::plugins::flagstamp {

namespace {

// The choices in the order their names are listed; Normal sets nothing.
struct Choice {
    int param;
    const char *name;
    // Kept apart from the letters because it is applied by a separate call, after they are
    // written.
    bool readOnly;
    int letters; // fs::Attribute flags
};
// The order shows in the messages: with parameters 3 and 6 on, the text is "ReadOnly+Archive".
constexpr Choice kChoices[] = {
    {2, "Normal", false, 0},
    {3, "ReadOnly", true, 0},
    {4, "Hidden", false, fs::Hidden},
    {5, "System", false, fs::System},
    {6, "Archive", false, fs::Archive},
};

} // namespace

Identity FlagStampCommand::identity() const
{
    Identity id{QStringLiteral("FlagStamp"), QStringLiteral("File")};
    id.tag = QStringLiteral("FLAG-STAMP");
    return id;
}

void FlagStampCommand::work(Work &w, const QStringList &)
{
    const QString file = w.param(1);
    if (!ordinaryFilePresent(file)) {
        w.warning(QStringLiteral("WARNING_FLAG-STAMP: File [%1] does not exist.").arg(file));
        return;
    }
    bool readOnly = false;
    int letters = 0;
    QStringList names;
    for (const Choice &c : kChoices) {
        if (!w.isOn(c.param))
            continue;
        // Choices add up and none cancels another: Normal with Hidden has the effect of Hidden
        // alone, though both names are reported. With no switch on, the effect is that of Normal
        // and the list of names is empty.
        readOnly = readOnly || c.readOnly;
        letters |= c.letters;
        names << QLatin1String(c.name);
    }
    const QString joined = names.join(QLatin1Char('+'));

    // The letters can be written only while the owner may write the file:
    // a read-only file is opened up for that and closed again after,
    // also when writing the letters fails.
    const bool wasReadOnly = fs::isReadOnly(file);
    QString error;
    // A writable file skips the call. If opening up a read-only file fails, nothing further is
    // tried and the error is reported below.
    bool ok = !wasReadOnly || fs::setReadOnly(file, false, &error);
    if (ok) {
        ok = fs::writeAttributes(file, letters, &error);
        // After a success the requested state counts, so a read-only file given only Hidden ends
        // up writable. After a failure the earlier state is restored.
        const bool finalReadOnly = ok ? readOnly : wasReadOnly;
        if (finalReadOnly) {
            QString roError;
            // The call stands first in the condition so that it runs even after the letters
            // failed; in that case the earlier error is the one kept for the message.
            if (!fs::setReadOnly(file, true, &roError) && ok) {
                ok = false;
                error = roError;
            }
        }
    }
    if (!ok) {
        w.fail(QStringLiteral("ERROR_FLAG-STAMP: Could not set attribute of file [%1] to [%2] [%3]")
                   .arg(file, joined, error));
        return;
    }
    w.info(QStringLiteral("Attribute of file [%1] set to [%2]").arg(file, joined));
}

FormSpec setupForm()
{
    FormSpec spec = commandForm(QStringLiteral("FlagStamp"), 6);
    spec.needsACheck = true;
    // Listed in a different order from the table; the number at the end of each check ties it to
    // its choice.
    spec.fields = {
        FormField::text(QStringLiteral("txtSourcefile"),
                        QStringLiteral("Sourcefile to Which Attributes Must be Set (path+filename) :"), 1, true,
                        QStringLiteral("picShowPopup2"), QStringLiteral("cmdBrowseSource")),
        FormField::check(QStringLiteral("chkNormal"), QStringLiteral("Normal"), 2),
        FormField::check(QStringLiteral("chkHidden"), QStringLiteral("Hidden"), 4),
        FormField::check(QStringLiteral("chkArchive"), QStringLiteral("Archive"), 6),
        FormField::check(QStringLiteral("chkReadOnly"), QStringLiteral("ReadOnly"), 3),
        FormField::check(QStringLiteral("chkSystem"), QStringLiteral("System"), 5),
    };
    return spec;
}

std::optional<QStringList> FlagStampCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::flagstamp
