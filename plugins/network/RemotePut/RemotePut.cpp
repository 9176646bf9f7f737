#include "RemotePut.h"

#include "ProxySetup.h"

#include "plugins/framework/FileServices.h"

#include <QDateTime>
#include <QFileInfo>
#include <limits>

namespace corvane::plugins::remoteput {

namespace {
const QString kTag = QStringLiteral("ERROR_REMOTEPUT");
constexpr ConnectionParams kConnection{1, 2, 3, 4, 6, 7, 8, 11};
} // namespace

void RemotePutCommand::run(Work &w, const QStringList &data)
{
    FtpRun session(w, kTag);
    PutValues &v = values;
    ConnectionInputs in;
    try {
        in = readConnection(data, kConnection);
        v.transferType = toNumber(data.value(5), QStringLiteral("<TransferType>"), 0, 2);
        v.storeMode = toInt16(data.value(10), QStringLiteral("<StoreMode>"));
    } catch (const RunError &e) {
        session.errorPath(QString::fromUtf8(e.what()));
        return;
    }
    v.host = in.host;
    v.user = in.user;
    v.password = in.password;
    v.port = in.port;
    v.timeout = in.timeout;
    v.passive = in.passive;
    v.remoteDir = in.remoteDir;
    v.sourceFile = data.value(9);
    v.proxy = in.proxy;

    // A missing source is a failure of the command, so that the script's
    // error action runs.
    if (!ordinaryFilePresent(v.sourceFile)) {
        w.fail(QStringLiteral("REMOTEPUT: Sourcefile [%1] not found, aborting RemotePut!").arg(v.sourceFile));
        return;
    }
    const qint64 length = QFileInfo(v.sourceFile).size();
    if (!session.open(in, false))
        return;
    const QString name = v.sourceFile.mid(v.sourceFile.lastIndexOf(QLatin1Char('/')) + 1);
    session.ftp.transferType = v.transferType;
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
    spec.fields = {
        FormField::text(QStringLiteral("txtHost"), QStringLiteral("Remote Host :"), 1, true, QStringLiteral("Picture2")),
        FormField::text(QStringLiteral("txtUsername"), QStringLiteral("Username :"), 2, true,
                        QStringLiteral("Picture3")),
        FormField::password(QStringLiteral("txtPassword"), QStringLiteral("Password :"), 3, true),
        FormField::number(QStringLiteral("txtPort"), QStringLiteral("Port :"), 4, 1, 65535),
        FormField::choice(QStringLiteral("cmbMode"), QStringLiteral("Transfer Type :"), 5,
                          {QStringLiteral("ASCII"), QStringLiteral("IMAGE"), QStringLiteral("EBCDIC")}),
        FormField::number(QStringLiteral("txtTimeout"), QStringLiteral("Timeout : (sec.)"), 6, 1, 999),
        FormField::check(QStringLiteral("chkPASV"), QStringLiteral("PASV Mode"), 7),
        FormField::text(QStringLiteral("txtRemoteDir"), QStringLiteral("Remote-directory on FTP-Server :"), 8, true,
                        QStringLiteral("picShowPopup2")),
        FormField::text(QStringLiteral("txtSourcefile"), QStringLiteral("Sourcefile to Copy to Remote Host :"), 9,
                        true, QStringLiteral("Picture1"), QStringLiteral("cmdBrowseSource")),
        FormField::options(QStringLiteral("optCopyType"), QStringLiteral("Copy Type"), 10,
                           {QStringLiteral("Replace"), QStringLiteral("Unique"), QStringLiteral("Append")}),
    };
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
    v.storeMode = 1;
    r.text(1, v.host);
    r.text(2, v.user);
    r.text(3, v.password);
    r.number(4, v.port, QStringLiteral("<Port>"), 1, 65535);
    if (d.value(5).isEmpty())
        v.transferType = 1;
    else
        r.number(5, v.transferType, QStringLiteral("<TransferType>"), 0, 2);
    r.number(6, v.timeout, QStringLiteral("<Timeout>"), std::numeric_limits<qint32>::min(),
             std::numeric_limits<qint32>::max());
    r.flag(7, v.passive);
    r.text(8, v.remoteDir);
    r.text(9, v.sourceFile);
    r.number(10, v.storeMode, QStringLiteral("<StoreMode>"), -32768, 32767);
    v.proxy = readProxy(d, 11, true, v.proxy);
}

std::optional<QStringList> RemotePutCommand::edit(const SetupContext &context, const QStringList &data)
{
    PutValues &v = values;
    takeSetupParams(v, data);
    if (v.port <= 0)
        v.port = 21;
    if (v.timeout <= 0)
        v.timeout = 30;
    QStringList shown = QStringList{QString()} + toParams(v);
    // The options hold Replace, Unique, Append; another mode shows Replace.
    shown[10] = QString::number(v.storeMode >= 1 && v.storeMode <= 3 ? v.storeMode - 1 : 0);
    std::optional<QStringList> saved = runFtpSetupForm(setupForm(), context, shown, v.proxy);
    if (!saved)
        return std::nullopt;
    QStringList d = QStringList{QString()} + *saved;
    d[10] = QString::number(d[10].toInt() + 1);
    PutValues next = v;
    takeSetupParams(next, d);
    next.remoteDir = trimRemoteDir(d.value(8));
    v = next;
    return toParams(v);
}

} // namespace corvane::plugins::remoteput
