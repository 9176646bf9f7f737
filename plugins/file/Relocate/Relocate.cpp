#include "Relocate.h"

#include "core/FileSystem.h"
#include "plugins/framework/FileServices.h"

#include <cerrno>

namespace corvane::plugins::relocate {

Identity RelocateCommand::identity() const
{
    return Identity{QStringLiteral("Relocate"), QStringLiteral("File")};
}

void RelocateCommand::work(Work &w, const QStringList &)
{
    const QString source = w.param(1);
    const QString target = w.param(2);
    auto couldNot = [&](const QString &description) {
        w.fail(QStringLiteral("ERROR_RELOCATE: Could not move file [%1] to [%2] [%3]")
                   .arg(source, target, description));
    };
    try {
        if (!ordinaryFilePresent(source)) {
            w.warning(QStringLiteral("WARNING_RELOCATE: Sourcefile [%1] not found!").arg(source));
            return;
        }
        // The usual case, nothing at the target yet, needs no look at it:
        // the rename refuses any target that is there, and then the steps
        // below decide as for every other case.
        if (fs::renameIfAbsent(source, target)) {
            w.info(QStringLiteral("Moving file [%1] to [%2]...").arg(source, target));
            return;
        }
        const bool targetPresent = ordinaryFilePresent(target);
        const bool replace = w.isOn(3);
        if (w.isOff(3) && targetPresent) {
            w.fail(QStringLiteral("ERROR_RELOCATE: File [%1] exists & OVERWRITE=OFF, file not copied!")
                       .arg(target));
            return;
        }
        // A read-only target is never replaced.
        if (replace && targetPresent && fs::isReadOnly(target)) {
            couldNot(fs::errorText(EACCES));
            return;
        }
        if (w.isOn(4))
            w.makeDirectoryPath(directoryPart(target), false);
        w.info(QStringLiteral("Moving file [%1] to [%2]...").arg(source, target));
        // The target is replaced only by the finished move itself (rename over
        // it, or a complete copy renamed into place across file systems), so
        // a failed move leaves both files as they were.
        // Only a present destination is replaced: a hidden file, a
        // directory or anything else the presence test passes over stays,
        // and the move then fails.
        if (!fs::moveFile(source, target, replace && targetPresent))
            couldNot(QString());
    } catch (const std::exception &e) {
        couldNot(QString::fromUtf8(e.what()));
    }
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandRelocate");
    spec.title = QStringLiteral("Edit Command: Relocate");
    spec.frame = QStringLiteral("Command: Relocate");
    spec.paramCount = 4;
    spec.fields = {
        FormField::text(QStringLiteral("txtSourceFile"), QStringLiteral("Sourcefile to Move (path+filename) :"), 1,
                        true, QStringLiteral("picShowPopup2"), QStringLiteral("cmdBrowseSource")),
        FormField::text(QStringLiteral("txtDestinationFile"),
         QStringLiteral("Destinationfile to Move To (path+filename) :"), 2, true, QStringLiteral("Picture1"),
                        QStringLiteral("cmdBrowseDestination")),
        FormField::check(QStringLiteral("chkOverwrite"), QStringLiteral("Always Overwrite"), 3),
        FormField::check(QStringLiteral("chkCreateDir"), QStringLiteral("AutoCreate Directories"), 4),
    };
    return spec;
}

std::optional<QStringList> RelocateCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::relocate
