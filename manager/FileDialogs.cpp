#include "manager/FileDialogs.h"

#include <QFileDialog>

namespace corv {

QStringList QtFileDialogs::nameFilters(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        const int paren = desc.indexOf(QLatin1Char('('));
        if (paren > 0)
            desc = desc.left(paren).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << desc + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out;
}

QString QtFileDialogs::run(const FileDialogRequest &r)
{
    QFileDialog dlg(owner_, r.title, r.initialFolder);
    dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(r.save ? QFileDialog::AnyFile
                           : (r.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    const QStringList filters = nameFilters(r.filter);
    dlg.setNameFilters(filters);
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
        dlg.selectNameFilter(filters.at(r.filterIndex - 1));
    if (!r.defaultExtension.isEmpty() && !r.defaultExtension.contains(QLatin1Char(';'))
        && r.defaultExtension != QLatin1String("*"))
        dlg.setDefaultSuffix(r.defaultExtension);
    if (!r.overwritePrompt)
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!r.fileName.isEmpty())
        dlg.selectFile(r.fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}

QString ScriptedFileDialogs::run(const FileDialogRequest &request)
{
    requests.push_back(request);
    return answers.isEmpty() ? QString() : answers.takeFirst();
}

} // namespace corv
