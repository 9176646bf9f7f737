// PackArchive: packs one file into a ZIP archive or a cabinet beside it,
// named after the whole source name with ".zip" or ".cab" appended.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::packarchive {

using namespace corvane::plugin;

// Parameters: 1 source file, 2 overwrite an existing archive ("0" protects
// it), 3 remove the source, 4 ZIP "True"/"False", 5 cabinet "True"/"False",
// 6 put the archive's name into a variable, 7 its number, 8 its scope.
class PackArchiveCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandCompress; toForm/fromForm turn the stored
// parameters into its values (method and scope as button indexes) and back.
FormSpec setupForm();
QStringList toForm(QStringList data);
QStringList fromForm(QStringList params);

} // namespace corvane::plugins::packarchive
