// Runs one plug-in command the way the daemon does, for the FTP benchmark:
//
//   bench_ftp_command <Plugins folder> <Module> [--each <folder>] <param 1> ...
//
// With --each, the command runs once per file of the folder (sorted), "{file}"
// in the parameters standing for its path, as a hot-folder script would.
// Messages go to standard error; standard output gets the seconds the runs
// took (the library is loaded before, as in a running daemon); the exit
// code is 1 when a run failed.
#include "plugins/framework/PluginLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_ftp_command <Plugins folder> <Module> [--each <folder>] params...\n");
        return 2;
    }
    corvane::plugin::PluginLoader loader(args.takeFirst());
    const QString module = args.takeFirst();
    QStringList files{QString()};
    if (args.value(0) == QLatin1String("--each")) {
        args.removeFirst();
        const QDir dir(args.takeFirst());
        files.clear();
        for (const QString &f : dir.entryList(QDir::Files, QDir::Name))
            files << dir.filePath(f);
    }
    bool failed = false;
    // Load the library before timing.
    loader.create(module + QStringLiteral(".Toolbox"))->init();
    QElapsedTimer timer;
    timer.start();
    for (const QString &file : files) {
        QStringList data{QString()};
        for (QString a : args)
            data << a.replace(QStringLiteral("{file}"), file);
        std::unique_ptr<corvane::plugin::Toolbox> tb = loader.create(module + QStringLiteral(".Toolbox"));
        tb->init();
        tb->execute(module, data);
        for (int i = 0; i < tb->messageCount(); ++i)
            std::fprintf(stderr, "%s\n", qPrintable(tb->message(i).Message));
        failed |= tb->error();
    }
    std::printf("%.3f\n", double(timer.nsecsElapsed()) / 1e9);
    return failed ? 1 : 0;
}
