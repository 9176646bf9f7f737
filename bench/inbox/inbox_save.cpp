// ClientInbox's own share of a fetch, for bench/inbox/run.sh: reads every
// message file of a folder into memory first, then times parsing and
// writing them (message file and attachments) as a run does.
//
//   inbox_save <folder of messages> <target folder>
//
// Standard output gets the seconds; the exit code is 1 when a save failed.
#include "ClientInbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <stdexcept>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: inbox_save <folder of messages> <target folder>\n");
        return 2;
    }
    const QDir in(args[0]);
    QList<QByteArray> messages;
    for (const QString &name : in.entryList(QDir::Files, QDir::Name)) {
        QFile f(in.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        messages << f.readAll();
    }
    const QStringList params{QString(), args[1], "0", "0", "1", "Message.txt", "0", "1"};
    corvane::plugin::ModuleState state;
    const corvane::plugin::Identity identity(QStringLiteral("ClientInbox"), QStringLiteral("Network"));
    corvane::plugin::Work w(state, identity, &params);
    QDir().mkpath(args[1]);
    QElapsedTimer timer;
    timer.start();
    corvane::fs::StagedFiles batch;
    try {
        for (qsizetype i = 0; i < messages.size(); ++i) {
            std::string refusal;
            const auto mail = corvane::plugins::mail::parseMail(messages[i].constData(), size_t(messages[i].size()),
                                                                &refusal);
            if (!mail)
                throw std::runtime_error(refusal);
            if (!corvane::plugins::clientinbox::saveMessage(w, QString::number(i + 1), *mail, args[1], batch))
                return 1;
        }
        corvane::plugins::clientinbox::placeSaved(batch);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%.3f\n", double(timer.nsecsElapsed()) / 1e9);
    return 0;
}
