// Runs one FolderMirror command line as the daemon would, for the mirror
// benchmark: mirror_run <master> <slave> [crc]. Prints the messages the
// command kept; exits 1 when it reported an error.
#include "FolderMirror.h"

#include <cstdio>

using corvane::plugins::foldermirror::FolderMirrorCommand;

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s master slave [crc]\n", argv[0]);
        return 2;
    }
    using namespace corvane::plugin;
    FolderMirrorCommand command;
    ModuleState state; // no daemon: messages are kept
    ToolboxObject toolbox(state, command);
    toolbox.init();
    const QString crc = argc > 3 ? QStringLiteral("1") : QStringLiteral("0");
    // master, subdirectories, slave, delete surplus, force, keep newer, CRC
    toolbox.execute(QStringLiteral("FolderMirror"),
                    {QString(), QString::fromLocal8Bit(argv[1]), QStringLiteral("1"), QString::fromLocal8Bit(argv[2]),
                     QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), crc});
    for (int i = 0; i < toolbox.messageCount(); ++i)
        std::fprintf(stderr, "%s\n", qPrintable(toolbox.message(i).Message));
    return toolbox.error() ? 1 : 0;
}
