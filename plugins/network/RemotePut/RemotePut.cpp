/*
 * Uploads one local file to a folder of an FTP server and supplies the matching setup dialog. A
 * run converts its parameters, makes sure the source exists before any connection is opened, then
 * sets transfer type and store mode on the session and sends the file. The store mode is counted
 * from 1 in the parameters but from 0 in the session and in the dialog's options, so it is shifted
 * at each crossing.
 */
#include "RemotePut.h"

#include "ProxySetup.h"

#include "plugins/framework/FileServices.h"

#include <QDateTime>
#include <limits>

namespace corvane::plugins::remoteput {

namespace {
const QString kTag = QStringLiteral("ERROR_REMOTEPUT");
// Ten values come before the proxy values, which start at 11; the closing 5 is the transfer type.
// The numbers must agree with the order in toParams.
constexpr ConnectionParams kConnection{1, 2, 3, 4, 6, 7, 8, 11, 5};
} // namespace

void RemotePutCommand::run(Work &w, const QStringList &data)
{
    FtpRun session(w, kTag);
    PutValues &v = values;
    try {
        static_cast<ConnectionInputs &>(v) = readConnection(data, kConnection);
        v.transferType = toNumber(data.value(5), QStringLiteral("<TransferType>"), 0, 2);
        v.storeMode = toInt16(data.value(10), QStringLiteral("<StoreMode>"));
    } catch (const RunError &e) {
        session.errorPath(QString::fromUtf8(e.what()));
        return;
    }
    v.sourceFile = data.value(9);

    // A missing source is a failure of the command, so that the script's
    // error action runs.
    if (!ordinaryFilePresent(v.sourceFile)) {
        w.fail(QStringLiteral("REMOTEPUT: Sourcefile [%1] not found, aborting RemotePut!").arg(v.sourceFile));
        return;
    }
    // The size is taken before the upload and serves only the rate in the final message.
    const qint64 length = fileSize(v.sourceFile);
    if (!session.open(v, false))
        return;
    // The remote name is what follows the last slash: "/data/a.txt" has it at index 5, so the name
    // starts at 6. Without a slash the index is -1 and the whole text is used.
    const QString name = v.sourceFile.mid(v.sourceFile.lastIndexOf(QLatin1Char('/')) + 1);
    session.ftp.transferType = v.transferType;
    // Parameters 1, 2 and 3 become 0, 1 and 2. Any other number leaves the session's own store
    // mode in place.
    if (v.storeMode >= 1 && v.storeMode <= 3)
        session.ftp.storeMode = v.storeMode - 1;
    w.info(QStringLiteral("Uploading [%1] to [%2:%3] ...").arg(v.sourceFile, v.host, v.remoteDir));
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    try {
        session.ftp.put(name, v.sourceFile);
    } catch (const FtpFailure &f) {
        w.fail(QStringLiteral("%1: Could not upload file! [%2]").arg(kTag, f.description()));
        session.errorPath(f.description());
        return;
    }
    w.info(QStringLiteral("Uploaded [%1] %2 kBps")
               .arg(v.sourceFile, rateText(length, QDateTime::currentSecsSinceEpoch() - start)));
    session.close();
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandRemotePut");
    spec.title = QStringLiteral("Edit Command: RemotePut");
    spec.frame = QStringLiteral("Command: RemotePut");
    spec.paramCount = 15;
    spec.fields = connectionFields(kConnection, QStringLiteral("Remote-directory on FTP-Server :"));
    const std::vector<FormField> own{
        FormField::text(QStringLiteral("txtSourcefile"), QStringLiteral("Sourcefile to Copy to Remote Host :"), 9,
                        true, QStringLiteral("Picture1"), QStringLiteral("cmdBrowseSource")),
        FormField::options(QStringLiteral("optCopyType"), QStringLiteral("Copy Type"), 10,
                           {QStringLiteral("Replace"), QStringLiteral("Unique"), QStringLiteral("Append")}),
    };
    spec.fields.insert(spec.fields.end(), own.begin(), own.end());
    finishFtpForm(spec);
    return spec;
}

QStringList toParams(const PutValues &v)
{
    QStringList p{v.host,
                  v.user,
                  v.password,
                  QString::number(v.port),
                  QString::number(v.transferType),
                  QString::number(v.timeout),
                  v.passive ? QStringLiteral("1") : QStringLiteral("0"),
                  v.remoteDir,
                  v.sourceFile,
                  QString::number(v.storeMode)};
    return p + proxyParams(v.proxy);
}

void takeSetupParams(PutValues &v, const QStringList &d)
{
    const SetupReader r(d);
    // Set before reading, so an empty parameter 10 means replace and not the mode of an earlier
    // run or dialog.
    v.storeMode = 1;
    takeConnectionSetup(d, kConnection, v);
    if (d.value(5).isEmpty())
        v.transferType = 1;
    else
        r.number(5, v.transferType, QStringLiteral("<TransferType>"), 0, 2);
    r.text(9, v.sourceFile);
    r.number(10, v.storeMode, QStringLiteral("<StoreMode>"), -32768, 32767);
}

std::optional<QStringList> RemotePutCommand::edit(const SetupContext &context, const QStringList &data)
{
    PutValues &v = values;
    takeSetupParams(v, data);
    showDefaults(v);
    // The blank at index 0 lets the list be addressed by parameter number, as the next step does.
    QStringList shown = QStringList{QString()} + toParams(v);
    // The options hold Replace, Unique, Append; another mode shows Replace.
    shown[10] = QString::number(v.storeMode >= 1 && v.storeMode <= 3 ? v.storeMode - 1 : 0);
    std::optional<QStringList> saved = runFtpSetupForm(setupForm(), context, shown, v.proxy);
    if (!saved)
        return std::nullopt;
    QStringList d = QStringList{QString()} + *saved;
    // Turns the option index back into a parameter: Append is saved as 2 and becomes 3. Text that
    // is no number converts to 0 and so ends as 1, replace.
    d[10] = QString::number(d[10].toInt() + 1);
    PutValues next = v;
    takeSetupParams(next, d);
    next.remoteDir = trimRemoteDir(d.value(8));
    v = next;
    return toParams(v);
}

} // namespace corvane::plugins::remoteput
