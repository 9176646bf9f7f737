#include "FolderPrune.h"

#include "core/FileSystem.h"
#include "plugins/framework/FileServices.h"

#include <QFile>
#include <QHash>

#include <queue>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::plugins::folderprune {

namespace fs = corvane::fs;

Identity FolderPruneCommand::identity() const
{
    Identity id{QStringLiteral("FolderPrune"), QStringLiteral("File")};
    id.tag = QStringLiteral("FOLDER-PRUNE");
    return id;
}

void FolderPruneCommand::work(Work &w, const QStringList &)
{
    const QString root = withoutTrailingSlash(w.param(1));
    struct stat st {};
    // Nothing to prune below a directory that is not there; a link is not
    // followed to somewhere else.
    if (root.isEmpty() || ::lstat(fs::encodeName(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;

    const QStringList dirs = visibleSubdirectories(
        root,
        [&](const QString &dir, const QString &description) {
            w.fail(QStringLiteral("ERROR_READ-DIR: Error reading contents of directory [%1] [%2]")
                       .arg(dir, description));
        },
        [&] { w.serveEventsSometimes(); });

    const int n = int(dirs.size());
    std::vector<int> parent(size_t(n), -1), pendingChildren(size_t(n), 0);
    {
        QHash<QString, int> index;
        for (int i = 0; i < n; ++i)
            index.insert(dirs[i], i);
        for (int i = 0; i < n; ++i) {
            const int p = index.value(directoryPart(dirs[i]), -1);
            parent[size_t(i)] = p;
            if (p >= 0)
                ++pendingChildren[size_t(p)];
        }
    }

    // Always remove the earliest listed directory that can go: the same
    // order as passes over the list that start again after every removal,
    // without their quadratic cost. rmdir removes only empty directories,
    // so a directory that still holds anything (or gained something since
    // the walk) stays, and its parents with it.
    std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
    for (int i = 0; i < n; ++i) {
        if (pendingChildren[size_t(i)] == 0)
            ready.push(i);
    }
    while (!ready.empty()) {
        const int i = ready.top();
        ready.pop();
        w.serveEventsSometimes();
        if (::rmdir(fs::encodeName(dirs[i]).constData()) != 0)
            continue;
        w.info(QStringLiteral("Removed directory [%1]").arg(dirs[i]));
        const int p = parent[size_t(i)];
        if (p >= 0 && --pendingChildren[size_t(p)] == 0)
            ready.push(p);
    }
}

FormSpec setupForm() { return directoryForm(QStringLiteral("FolderPrune")); }

std::optional<QStringList> FolderPruneCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::folderprune
