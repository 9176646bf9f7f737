/*
 * Packs a single file into a ZIP or CAB archive beside it, named by adding the extension to the
 * full source name. The work method settles the format from two flags, refuses unsuitable sources
 * and targets, packs, and only then publishes the archive name and removes the source. That order
 * matters, since an exception while packing must leave the source in place. The dialog shows the
 * two flags as one choice, so toForm and fromForm translate between the stored parameters and the
 * form's values.
 */
#include "PackArchive.h"

#include "core/FileSystem.h"
#include "platform/archive/Archive.h"
#include "plugins/framework/FileServices.h"
#include "plugins/framework/VariableFields.h"

namespace corvane::plugins::packarchive {

Identity PackArchiveCommand::identity() const
{
    Identity id{QStringLiteral("PackArchive"), QStringLiteral("Tools")};
    id.tag = QStringLiteral("PACK-ARCHIVE");
    return id;
}

void PackArchiveCommand::work(Work &w, const QStringList &)
{
    const QString source = w.param(1);
    bool zip = false;
    // Exactly one flag must be "True" and the other "False", in this spelling. Two equal flags, or
    // an empty one, end the command with an error before the source is looked at.
    if (w.param(4) == QLatin1String("True") && w.param(5) == QLatin1String("False"))
        zip = true;
    else if (!(w.param(4) == QLatin1String("False") && w.param(5) == QLatin1String("True"))) {
        w.fail(QStringLiteral("ERROR_PACK-ARCHIVE: Unknown compression-method requested!"));
        return;
    }
    const QString kind = zip ? QStringLiteral("ZIP") : QStringLiteral("CAB");
    const QString ext = zip ? QStringLiteral(".zip") : QStringLiteral(".cab");
    try {
        if (!ordinaryFilePresent(source)) {
            // The text starts without its severity because the same message is a warning for ZIP
            // and a failure for CAB.
            const QString text = QStringLiteral("_PACK-ARCHIVE: Sourcefile [%1] not found!").arg(source);
            if (zip)
                w.warning(QStringLiteral("WARNING") + text);
            else
                w.fail(QStringLiteral("ERROR") + text);
            return;
        }
        // A link would pack whatever file it leads to, readable by anyone
        // who may write into the source's folder.
        if (isSymbolicLink(source)) {
            w.fail(QStringLiteral("ERROR_PACK-ARCHIVE: Sourcefile [%1] is a symbolic link, file not compressed!")
                       .arg(source));
            return;
        }
        // Only the extension of the chosen format counts: "a.ZIP" is refused for ZIP, while
        // packing it as CAB gives "a.ZIP.cab". Four characters are compared because both
        // extensions have that length.
        if (source.right(4).toUpper() == ext.toUpper()) {
            w.warning(QStringLiteral("WARNING_PACK-ARCHIVE: Sourcefile [%1] is already compressed!").arg(source));
            return;
        }
        // The old extension stays, so "report.txt" and "report.doc" get separate archives,
        // "report.txt.zip" and "report.doc.zip".
        const QString target = source + ext;
        if (w.isOff(2) && ordinaryFilePresent(target)) {
            w.fail(QStringLiteral("ERROR_PACK-ARCHIVE: File [%1] exists & OVERWRITE=OFF, file not compressed!")
                       .arg(target));
            return;
        }
        w.info(QStringLiteral("%1-compressing file [%2] to [%3]...").arg(kind, source, target));
        // Written under a temporary name and renamed when complete: the
        // target never holds a half-written archive.
        if (zip)
            archive::packZip(source, target, fileNamePart(source));
        else
            archive::packCab(source, target, fileNamePart(source));
        // Set only after packing has returned, so the variable does not name an archive that
        // failed. It receives the file name without its directory.
        if (w.isOn(6))
            w.setVariable(w.param(7), w.param(8), fileNamePart(source) + ext);
        // Removal comes last because the source is the only copy until the archive is complete. If
        // it fails, the archive and the variable set above remain, and the error goes through the
        // common catch.
        if (w.isOn(3)) {
            QString error;
            if (!fs::removeFile(source, &error))
                throw RunError(error);
            w.info(QStringLiteral("Removed sourcefile [%1]").arg(source));
        }
    } catch (const std::exception &e) {
        w.fail(QStringLiteral("ERROR_PACK-ARCHIVE: Could not %1-compress file [%2] [%3]")
                   .arg(kind, source, QString::fromUtf8(e.what())));
    }
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandCompress");
    spec.title = QStringLiteral("Edit Command: Pack Archive");
    spec.frame = QStringLiteral("Command: PackArchive");
    // Eight parameters are stored although no field here is tied to number 5: fromForm fills it
    // from the choice kept in 4.
    spec.paramCount = 8;
    spec.fields = {
        FormField::options(QStringLiteral("optMethod"), QStringLiteral("Compression Method"), 4,
                           {QStringLiteral("Zip"), QStringLiteral("Windows Cabinet")}),
        FormField::text(QStringLiteral("txtSourceFile"), QStringLiteral("Sourcefile to Compress (path+filename) :"), 1,
                        true, QStringLiteral("picShowPopup2"), QStringLiteral("cmdBrowseSource")),
        FormField::check(QStringLiteral("chkOverwrite"), QStringLiteral("Always Overwrite"), 2),
        FormField::check(QStringLiteral("chkRemoveSource"), QStringLiteral("Remove Sourcefile"), 3),
    };
    addVariableFields(spec,
                      {QStringLiteral("chkSaveFilename"), QStringLiteral("Put Filename in Variable :"),
                       QStringLiteral("cmbVarNum"), QStringLiteral("optScope"),
                       QStringLiteral("Save Compressed Filename")},
                      6, 7, 8);
    return spec;
}

// Here the index equals the parameter number, so data[4] is parameter 4. In fromForm every index
// is one lower.
QStringList toForm(QStringList data)
{
    // Short lists are padded to nine entries so that indexes up to 8 exist below.
    while (data.size() < 9)
        data << QString();
    // The choice is derived from the CAB flag alone: "True" in 5 selects the second option, "1",
    // and anything else selects ZIP, "0".
    data[4] = data[5].compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ? QStringLiteral("1")
                                                                               : QStringLiteral("0");
    data[8] = scopeToForm(data[8]);
    return data;
}

QStringList fromForm(QStringList params)
{
    // params holds 1..8 from index 0
    const bool cab = params[3] == QLatin1String("1");
    // Both flags are written from one choice, so they are always opposite, as work demands: "1"
    // gives "False" and "True", any other value "True" and "False".
    params[3] = cab ? QStringLiteral("False") : QStringLiteral("True");
    params[4] = cab ? QStringLiteral("True") : QStringLiteral("False");
    params[7] = scopeFromForm(params[7]);
    return params;
}

std::optional<QStringList> PackArchiveCommand::setup(const SetupContext &context, const QStringList &data)
{
    // Both translators must be passed together, or the dialog would read or store the format and
    // the scope in the wrong form.
    return runSetupForm(setupForm(), context, data, toForm, fromForm);
}

} // namespace corvane::plugins::packarchive
