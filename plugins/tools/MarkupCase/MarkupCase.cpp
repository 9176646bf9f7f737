/*
 * Copies a text file line by line, changing the case of one quoted value in the lines that contain
 * a given tag text. The work method checks both paths first, then reads a line, passes it through
 * convertLine and gathers the results into blocks for a temporary output. That output replaces the
 * destination only at the commit, so reading and writing must both have finished by then. Failures
 * inside the try block end up as one reported error. The dialog stores its answers under the same
 * parameter numbers that work reads.
 */
#include "MarkupCase.h"

#include "core/FileSystem.h"
#include "plugins/framework/FileServices.h"
#include "plugins/framework/TextLines.h"


namespace corvane::plugins::markupcase {

Identity MarkupCaseCommand::identity() const
{
    Identity id{QStringLiteral("MarkupCase"), QStringLiteral("Tools")};
    id.tag = QStringLiteral("MARKUP-CASE");
    return id;
}

// The comparison is made in upper case, so "UpperCase" from the dialog and "uppercase" typed by
// hand both give Upper. Any other text gives None, with which convertLine returns every line as it
// came.
Conversion conversionOf(const QString &parameter)
{
    const QString p = parameter.toUpper();
    if (p == QLatin1String("UPPERCASE"))
        return Conversion::Upper;
    if (p == QLatin1String("LOWERCASE"))
        return Conversion::Lower;
    return Conversion::None;
}

// Example: tag "href" with Lower on <a HREF="Ab.htm"> finds the tag at 3 and the quotes at 8 and
// 15, so the six characters from 9 become "ab.htm".
QByteArray convertLine(const QByteArray &line, const QString &tag, Conversion conversion)
{
    if (conversion == Conversion::None || line.isEmpty())
        return line;
    const QString text = lineText(line);
    const qsizetype at = text.indexOf(tag, 0, Qt::CaseInsensitive);
    if (at < 0)
        return line;
    // The search starts at the tag's first character, not behind it, so a quote inside the tag
    // text itself can open the value. A value whose closing quote is on a later line is left
    // alone.
    const qsizetype open = text.indexOf(QLatin1Char('"'), at);
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0)
        return line;
    const QString value = text.mid(open + 1, close - open - 1);
    // Bytes that are not UTF-8 stay as they are: their stand-ins have no case.
    const QString changed = conversion == Conversion::Upper ? value.toUpper() : value.toLower();
    if (changed == value)
        return line;
    // The left part keeps the opening quote and the right part starts at the closing one. Joining
    // pieces allows the value to change length, as "ß" does when it becomes "SS".
    return lineBytes(text.left(open + 1) + changed + text.mid(close));
}

void MarkupCaseCommand::work(Work &w, const QStringList &)
{
    const QString source = w.param(1);
    const QString target = w.param(2);
    if (!ordinaryFilePresent(source)) {
        w.warning(QStringLiteral("WARNING_MARKUP-CASE: Sourcefile [%1] not found!").arg(source));
        return;
    }
    if (w.isOff(5) && ordinaryFilePresent(target)) {
        w.fail(QStringLiteral("ERROR_MARKUP-CASE: File [%1] exists & OVERWRITE=OFF, file not copied!").arg(target));
        return;
    }
    if (w.isOn(6))
        w.makeDirectoryPath(directoryPart(target), false);
    w.info(QStringLiteral("Converting HTML-tag-data of file [%1]...").arg(source));
    try {
        // Checked explicitly because a replacement by renaming may succeed even where writing into
        // the read-only file would not. The throw lands in the catch below.
        if (fs::isReadOnly(target))
            throw RunError(QStringLiteral("Cannot replace read-only file [%1]").arg(target));
        const QString tag = w.param(3);
        const Conversion conversion = conversionOf(w.param(4));
        LineReader in;
        in.open(source);
        // The result takes the destination's place once complete: a
        // destination that is the source itself (by any path) is read to its
        // end before it is replaced, and a failed run leaves an existing
        // destination as it was. It keeps an existing destination's
        // permissions, as a file emptied and rewritten would.
        WholeFile out(target, permissionsOf(target));
        QByteArray line, block;
        // Each line is given CR LF whatever ended it in the source, including a last line that had
        // no end.
        while (in.next(&line)) {
            block += convertLine(line, tag, conversion);
            block += "\r\n";
            // Writes once at least 65536 bytes are gathered, so memory use depends on the longest
            // line and not on the file size.
            if (block.size() >= (1 << 16)) {
                out.write(block);
                block.clear();
                w.wait(0);
            }
        }
        // Source and destination may be the same file, and Windows can refuse to replace one that
        // is still open, so the reader is closed before the commit.
        in.close();
        out.write(block);
        out.commit();
    } catch (const std::exception &e) {
        w.fail(QStringLiteral("ERROR_MARKUP-CASE: Error during module execution [%1]")
                   .arg(QString::fromUtf8(e.what())));
    }
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandMarkupCase");
    spec.title = QStringLiteral("Edit Command: MarkupCase");
    spec.frame = QStringLiteral("Command: MarkupCase");
    spec.paramCount = 6;
    FormField tag = FormField::text(QStringLiteral("txtSearchString"), QStringLiteral("HTML-tag to Find :"), 3, false,
                                    QStringLiteral("Picture3"));
    // Stored as text because conversionOf compares words, not the position in the list.
    FormField action = FormField::choice(QStringLiteral("cmbAction"),
                                         QStringLiteral("Action to Perform on Tag-data :"), 4,
                                         {QStringLiteral("UpperCase"), QStringLiteral("LowerCase")},
                                         FormField::Store::Text);
    // The number in each field selects its parameter; the order here does not. The destination is
    // listed fourth but is parameter 2.
    spec.fields = {
        FormField::text(QStringLiteral("txtSourceFile"), QStringLiteral("Sourcefile to Proces (path+filename) :"), 1,
                        true, QStringLiteral("picShowPopup2"), QStringLiteral("cmdBrowseSource")),
        tag,
        action,
        FormField::text(QStringLiteral("txtDestinationFile"),
                        QStringLiteral("Destinationfile to Save Result To (path+filename) :"), 2, true,
                        QStringLiteral("Picture1"), QStringLiteral("cmdBrowseDestination")),
        FormField::check(QStringLiteral("chkOverwrite"), QStringLiteral("Always Overwrite"), 5),
        FormField::check(QStringLiteral("chkCreateDir"), QStringLiteral("AutoCreate Directories"), 6),
    };
    return spec;
}

std::optional<QStringList> MarkupCaseCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::markupcase
