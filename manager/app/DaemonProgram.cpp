/*
 * Locates and runs the daemon program in a given folder. start launches it detached and returns at
 * once, while runSwitch keeps the process as a child, serves events until it ends or the time
 * limit passes, and gathers its result in a DaemonRun.
 */
#include "manager/app/DaemonProgram.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace corv {

bool DaemonRun::succeeded() const
{
    return started && finished && exitCode == 0 && !output.contains(QLatin1String("ERROR-SERVICE"));
}

DaemonProgram::DaemonProgram(QString programFolder) : folder_(std::move(programFolder)) {}

QString DaemonProgram::path() const { return QDir(folder_).absoluteFilePath(QStringLiteral("corvd")); }

bool DaemonProgram::exists() const
{
    const QFileInfo f(path());
    return f.isFile() && f.isExecutable();
}

bool DaemonProgram::start(QString *error) const
{
    if (!exists()) {
        if (error)
            *error = QStringLiteral("The daemon program [") + path() + QStringLiteral("] was not found.");
        return false;
    }
    QProcess p;
    p.setProgram(path());
    p.setWorkingDirectory(folder_);
    p.setStandardInputFile(QProcess::nullDevice());
    // A detached process is no child of this QProcess, so it goes on when p is destroyed at the
    // end of this function.
    if (!p.startDetached()) {
        if (error)
            *error = QStringLiteral("The daemon program [") + path() + QStringLiteral("] could not be started: ")
                + p.errorString();
        return false;
    }
    return true;
}

DaemonRun DaemonProgram::runSwitch(const QString &switchText) const
{
    DaemonRun run;
    // The event loop below lets the user click again during a run, so a second call can arrive
    // before the first has returned. Every way out after running_ is set has to clear it.
    if (running_) {
        run.error = QStringLiteral("The daemon program is already running a service action.");
        return run;
    }
    if (!exists()) {
        run.error = QStringLiteral("The daemon program [") + path() + QStringLiteral("] was not found.");
        return run;
    }
    running_ = true;
    QProcess p;
    p.setProgram(path());
    p.setArguments({switchText});
    p.setWorkingDirectory(folder_);
    p.setStandardInputFile(QProcess::nullDevice());
    // Both output streams are merged because succeeded() searches one text for the error mark.
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);

    p.start();
    if (!p.waitForStarted(10000)) {
        run.error = QStringLiteral("The daemon program [") + path() + QStringLiteral("] could not be started: ")
            + p.errorString();
        running_ = false;
        return run;
    }
    run.started = true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(kRunLimitMs);
    // A process that has already ended would send no further finished signal, and the loop would
    // then wait for the whole limit.
    if (p.state() != QProcess::NotRunning)
        loop.exec();

    // Still running after the loop means the limit of 120000 ms passed, shown as 120 seconds in
    // the message. finished stays false and exitCode -1.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        run.error = QStringLiteral("The daemon program did not end within %1 seconds and was stopped.")
                        .arg(kRunLimitMs / 1000);
    } else {
        // A crash also leaves finished false, and its exit code is replaced by -1 because it means
        // nothing then.
        run.finished = p.exitStatus() == QProcess::NormalExit;
        run.exitCode = run.finished ? p.exitCode() : -1;
        if (!run.finished)
            run.error = QStringLiteral("The daemon program ended abnormally.");
    }
    run.output = QString::fromLocal8Bit(p.readAll()).trimmed();
    running_ = false;
    return run;
}

} // namespace corv
