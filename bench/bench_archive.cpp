// Driver for bench/archive/run.sh: packs or unpacks each file named on the
// command line in turn, in this one process, as the daemon's PackArchive
// and UnpackArchive commands do.
//   bench_archive pack-zip|pack-cab|unpack-zip|unpack-cab FILE...
#include "platform/archive/Archive.h"

#include <QString>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s pack-zip|pack-cab|unpack-zip|unpack-cab FILE...\n", argv[0]);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    try {
        for (int i = 2; i < argc; ++i) {
            const QString file = QString::fromLocal8Bit(argv[i]);
            const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
            const QString dir = file.left(std::max<qsizetype>(file.lastIndexOf(QLatin1Char('/')), 0));
            if (mode == QLatin1String("pack-zip"))
                corvane::archive::packZip(file, file + QStringLiteral(".zip"), name);
            else if (mode == QLatin1String("pack-cab"))
                corvane::archive::packCab(file, file + QStringLiteral(".cab"), name);
            else if (mode == QLatin1String("unpack-zip"))
                corvane::archive::unpackZip(file, dir, true);
            else if (mode == QLatin1String("unpack-cab"))
                corvane::archive::unpackCabFirst(file, dir, true);
            else
                return 2;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
