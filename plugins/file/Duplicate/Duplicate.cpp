/*
 * Copies one file to a target path, with switches for overwriting and for creating the target's
 * folder. A missing source ends the run with a warning and an unwanted overwrite with a failure,
 * both before anything is created or written. The parameter numbers given to the form fields are
 * the ones the run reads, so the two must change together.
 */
#include "Duplicate.h"

#include "core/FileSystem.h"
#include "plugins/framework/FileServices.h"

namespace corvane::plugins::duplicate {

Identity DuplicateCommand::identity() const
{
    return Identity{QStringLiteral("Duplicate"), QStringLiteral("File")};
}

void DuplicateCommand::work(Work &w, const QStringList &)
{
    const QString source = w.param(1);
    const QString target = w.param(2);
    // Only reports; it does not leave work(), so a caller with steps still to come must return by
    // itself.
    auto couldNot = [&](const QString &description) {
        w.fail(QStringLiteral("ERROR_DUPLICATE: Could not copy file [%1] to [%2] [%3]")
                   .arg(source, target, description));
    };
    // Covers the checks and the folder creation as well as the copy, so a standard exception from
    // one of them becomes a failure message with its reason.
    try {
        if (!ordinaryFilePresent(source)) {
            w.warning(QStringLiteral("WARNING_DUPLICATE: Sourcefile [%1] not found!").arg(source));
            return;
        }
        // Both conditions are needed: with overwriting off, a target that is not there yet is
        // still copied to.
        if (w.isOff(3) && ordinaryFilePresent(target)) {
            w.fail(QStringLiteral("ERROR_DUPLICATE: File [%1] exists & OVERWRITE=OFF, file not copied!")
                       .arg(target));
            return;
        }
        // Comes after the refusals, so a refused copy leaves no new folders behind, and before the
        // copy, which needs the folder to exist.
        if (w.isOn(4))
            w.makeDirectoryPath(directoryPart(target), false);
        w.info(QStringLiteral("Copying file [%1] to [%2]...").arg(source, target));
        // Written under a temporary name and renamed into place: the target
        // never holds a half-written copy, and a failed copy leaves it as it was.
        if (!fs::copyFile(source, target, true))
            couldNot(QString());
    } catch (const std::exception &e) {
        couldNot(QString::fromUtf8(e.what()));
    }
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandDuplicate");
    spec.title = QStringLiteral("Edit Command: Duplicate");
    spec.frame = QStringLiteral("Command: Duplicate");
    // Equals the highest parameter number among the fields below.
    spec.paramCount = 4;
    spec.fields = {
        FormField::text(QStringLiteral("txtSourceFile"), QStringLiteral("Sourcefile to Copy (path+filename) :"), 1,
                        true, QStringLiteral("picShowPopup2"), QStringLiteral("cmdBrowseSource")),
        FormField::text(QStringLiteral("txtDestinationFile"),
         QStringLiteral("Destinationfile to Copy To (path+filename) :"), 2, true, QStringLiteral("Picture1"),
                        QStringLiteral("cmdBrowseDestination")),
        FormField::check(QStringLiteral("chkOverwrite"), QStringLiteral("Always Overwrite"), 3),
        FormField::check(QStringLiteral("chkCreateDir"), QStringLiteral("AutoCreate Directories"), 4),
    };
    return spec;
}

std::optional<QStringList> DuplicateCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::duplicate
