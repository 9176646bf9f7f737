// UnpackArchive: unpacks a ZIP archive (whole) or a cabinet (its first
// file) into the folder the archive lies in.
#pragma once

#include "platform/archive/Archive.h"
#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::unpackarchive {

using namespace corvane::plugin;

// Parameters: 1 archive, 2 overwrite existing files, 3 remove the archive,
// 4 put the archive's base name into a variable, 5 its number, 6 its scope.
class UnpackArchiveCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;

    // Reads the free space of the folder unpacked into.
    archive::FreeSpaceReader freeSpace = archive::diskFreeSpace;
};

// The setup dialog frmCommandDecompress; the scope is a button index in
// the form (toForm/fromForm).
FormSpec setupForm();
QStringList toForm(QStringList data);
QStringList fromForm(QStringList params);

} // namespace corvane::plugins::unpackarchive
