/*
 * Passes parameter 1 to the Work object, which makes the directory, and ignores the list handed to
 * work; setup builds a fresh directory form on each call and runs it over the given data.
 */
#include "FolderMake.h"

namespace corvane::plugins::foldermake {

Identity FolderMakeCommand::identity() const
{
    Identity id{QStringLiteral("FolderMake"), QStringLiteral("File")};
    id.tag = QStringLiteral("FOLDER-MAKE");
    return id;
}

void FolderMakeCommand::work(Work &w, const QStringList &)
{
    w.makeDirectoryPathReported(w.param(1), false);
}

FormSpec setupForm() { return directoryForm(QStringLiteral("FolderMake")); }

std::optional<QStringList> FolderMakeCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::foldermake
