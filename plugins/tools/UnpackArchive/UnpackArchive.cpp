/*
 * Unpacks an archive into its own folder, choosing the ZIP or the cabinet path by the last four
 * characters of its name. The unpacker hands back lists of what it left out, and work turns each
 * entry into a message. Entries refused or of another kind are reported without ending the run,
 * while a read-only target ends it. Storing the name and removing the source come last, so that an
 * early return leaves both undone. The setup functions pass the same six parameters through the
 * dialog, converting only the scope.
 */
#include "UnpackArchive.h"

#include "core/FileSystem.h"
#include "platform/archive/Archive.h"
#include "plugins/framework/FileServices.h"
#include "plugins/framework/VariableFields.h"

namespace corvane::plugins::unpackarchive {

Identity UnpackArchiveCommand::identity() const
{
    Identity id{QStringLiteral("UnpackArchive"), QStringLiteral("Tools")};
    // Same spelling as the part after ERROR_ and WARNING_ in the messages below.
    id.tag = QStringLiteral("UNPACK-ARCHIVE");
    return id;
}

namespace {

// Used for a read-only target and for a caught exception, so both failures read alike. Both values
// go into one arg call: a "%2" inside the archive's name is then left as it is.
QString couldNot(const QString &archive, const QString &why)
{
    return QStringLiteral("ERROR_UNPACK-ARCHIVE: Could not decompress file [%1] [%2]").arg(archive, why);
}

} // namespace

void UnpackArchiveCommand::work(Work &w, const QStringList &)
{
    const QString source = w.param(1);
    try {
        if (!ordinaryFilePresent(source)) {
            w.fail(QStringLiteral("ERROR_UNPACK-ARCHIVE: Sourcefile [%1] not found!").arg(source));
            return;
        }
        // The case of the extension does not matter: "data.Zip" gives ".ZIP". A name shorter than
        // four characters comes back whole and matches neither kind, which is a warning and not an
        // error.
        const QString ext = source.right(4).toUpper();
        const bool zip = ext == QLatin1String(".ZIP");
        if (!zip && ext != QLatin1String(".CAB")) {
            w.warning(QStringLiteral("WARNING_UNPACK-ARCHIVE: File [%1] is not compressed!").arg(source));
            return;
        }
        const QString dir = directoryPart(source);
        // The slash is added only to a real folder; with an empty one, "a.txt" would otherwise
        // become "/a.txt" in the messages and in the cabinet's test for an existing file.
        const QString shownDir = dir.isEmpty() ? dir : dir + QLatin1Char('/');
        archive::UnpackResult result;
        if (zip) {
            w.info(QStringLiteral("ZIP-decompressing file [%1]...").arg(source));
            result = archive::unpackZip(source, dir, w.isOn(2), freeSpace);
            // An existing file is only a warning and the run goes on; the same list keeps the
            // source from being removed further down.
            for (const QString &name : result.skippedExisting)
                w.warning(QStringLiteral("WARNING_UNPACK-ARCHIVE: File [%1%2] exists & OVERWRITE=OFF, file not "
                                         "decompressed!")
                              .arg(shownDir, name));
        } else {
            // The name is read before unpacking, so that an existing target stops the run before
            // anything is written. The test asks for off and not for on: a value that is neither
            // lets a cabinet overwrite, whereas the ZIP path passes isOn.
            const QString first = archive::firstCabFile(source);
            if (w.isOff(2) && ordinaryFilePresent(shownDir + first)) {
                w.fail(QStringLiteral("ERROR_UNPACK-ARCHIVE: File [%1%2] exists & OVERWRITE=OFF, file not "
                                      "decompressed!")
                           .arg(shownDir, first));
                return;
            }
            w.info(QStringLiteral("CAB-decompressing file [%1]...").arg(source));
            result = archive::unpackCabFirst(source, dir, !w.isOff(2), freeSpace);
        }
        // An entry that would land outside the folder is never written.
        for (const QString &name : result.refused)
            w.fail(QStringLiteral("ERROR_UNPACK-ARCHIVE: Entry [%1] of [%2] leads outside [%3], not decompressed!")
                       .arg(name, source, dir.isEmpty() ? QStringLiteral(".") : dir));
        // Nor is a device, a FIFO or a socket made.
        for (const QString &name : result.otherKinds)
            w.fail(QStringLiteral("ERROR_UNPACK-ARCHIVE: Entry [%1] of [%2] is not a file or folder, not "
                                  "decompressed!")
                       .arg(name, source));
        // A read-only file is never overwritten: the unpacking failed.
        if (!result.readOnly.isEmpty()) {
            // Each file gets its own message before the return, which leaves the variable unset
            // and the source in place.
            for (const QString &name : result.readOnly)
                w.fail(couldNot(source, QStringLiteral("Cannot replace read-only file [%1%2]").arg(shownDir, name)));
            return;
        }
        // The variable gets the archive's name without its extension, not the name of an unpacked
        // entry: "/in/report.txt.zip" gives "report.txt". It is set even when some entries were
        // skipped or refused.
        if (w.isOn(4)) {
            w.setVariable(w.param(5), w.param(6), fileNamePart(source.left(source.size() - 4)));
        }
        if (w.isOn(3)) {
            if (!result.skippedExisting.isEmpty() || !result.refused.isEmpty() || !result.otherKinds.isEmpty()) {
                // What it still holds would be lost with it.
                w.warning(QStringLiteral("WARNING_UNPACK-ARCHIVE: Sourcefile [%1] kept: not every file was "
                                         "decompressed")
                              .arg(source));
                return;
            }
            QString error;
            // A failed removal is thrown to the catch below and so reported in the wording of
            // couldNot.
            if (!fs::removeFile(source, &error))
                throw RunError(error);
            w.info(QStringLiteral("Removed sourcefile [%1]").arg(source));
        }
    } catch (const std::exception &e) {
        w.fail(couldNot(source, QString::fromUtf8(e.what())));
    }
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandDecompress");
    spec.title = QStringLiteral("Edit Command: Unpack Archive");
    spec.frame = QStringLiteral("Command: UnpackArchive");
    spec.paramCount = 6;
    spec.fields = {
        FormField::text(QStringLiteral("txtSourceFile"), QStringLiteral("Sourcefile to Decompress (path+filename) :"),
                        1, true, QStringLiteral("picShowPopup2"), QStringLiteral("cmdBrowseSource")),
        FormField::check(QStringLiteral("chkOverwrite"), QStringLiteral("Always Overwrite"), 2),
        FormField::check(QStringLiteral("chkRemoveSource"), QStringLiteral("Remove Sourcefile"), 3),
    };
    // The numbers 4, 5 and 6 must stay those that work reads for the switch, the variable and its
    // scope.
    addVariableFields(spec,
                      {QStringLiteral("chkSaveFilename"), QStringLiteral("Put Filename in Variable :"),
                       QStringLiteral("cmbVarNum"), QStringLiteral("optScope"),
                       QStringLiteral("Save Decompressed Filename")},
                      4, 5, 6);
    return spec;
}

QStringList toForm(QStringList data)
{
    // In the stored line parameter n stands at index n, so the scope, parameter 6, needs a list of
    // seven. Short lines are filled up with empty texts first.
    while (data.size() < 7)
        data << QString();
    data[6] = scopeToForm(data[6]);
    return data;
}

QStringList fromForm(QStringList params)
{
    // The list from the form starts at index 0 with parameter 1, so the scope is at 5 here and at
    // 6 in toForm. There is no filling up: six entries must be present.
    params[5] = scopeFromForm(params[5]);
    return params;
}

std::optional<QStringList> UnpackArchiveCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data, toForm, fromForm);
}

} // namespace corvane::plugins::unpackarchive
