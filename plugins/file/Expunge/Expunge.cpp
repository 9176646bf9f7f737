/*
 * Deletes one file, either whatever its length or only when it is empty. The run looks for the
 * file, reads its length, lets the switch decide and only then removes it; a missing file is a
 * warning, while an unreadable length or a failed removal is a failure. The dialog comes entirely
 * from the form description.
 */
#include "Expunge.h"

#include "core/FileSystem.h"
#include "plugins/framework/FileServices.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace corvane::plugins::expunge {

Identity ExpungeCommand::identity() const
{
    return Identity{QStringLiteral("Expunge"), QStringLiteral("File")};
}

void ExpungeCommand::work(Work &w, const QStringList &)
{
    const QString file = w.param(1);
    auto couldNot = [&](const QString &description) {
        w.fail(QStringLiteral("ERROR_EXPUNGE: Could not delete file [%1] [%2]").arg(file, description));
    };
    if (!ordinaryFilePresent(file)) {
        w.warning(QStringLiteral("WARNING_EXPUNGE: Sourcefile [%1] not found!").arg(file));
        return;
    }
    // The length is read in every case: a name that only matched as a
    // pattern has none, and nothing is deleted.
    struct stat st {};
    // stat follows a symbolic link, so the length is that of the file it points to, and a link
    // whose target is gone fails here.
    if (::stat(fs::encodeName(file).constData(), &st) != 0) {
        couldNot(fs::errorText(errno));
        return;
    }
    // With the switch on, a file of 0 bytes is deleted, while one of 12 bytes reaches the last
    // branch and stays, without any message. With it off, the length does not matter.
    if (w.isOn(2) && st.st_size == 0)
        w.info(QStringLiteral("Deleting empty file [%1]").arg(file));
    else if (w.isOff(2))
        w.info(QStringLiteral("Deleting file [%1]").arg(file));
    else
        return;
    // A read-only file is refused; a symbolic link goes as a link.
    QString error;
    if (!fs::removeFile(file, &error))
        couldNot(error);
}

FormSpec setupForm()
{
    FormSpec spec = commandForm(QStringLiteral("Expunge"), 2);
    spec.fields = {
        FormField::text(QStringLiteral("txtSourcefile"), QStringLiteral("File to Delete (path+filename) :"), 1,
                        true, QStringLiteral("picShowPopup2"), QStringLiteral("cmdBrowseFile")),
        FormField::check(QStringLiteral("chkEmptyOnly"), QStringLiteral("Empty Files Only"), 2),
    };
    return spec;
}

std::optional<QStringList> ExpungeCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::expunge
