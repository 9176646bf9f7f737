// RemoteCatalog: looks into one folder of an FTP server, counts its files
// (links count as files) or its subfolders, and can put the first entry's
// name, size and permission value and the count into script variables.
#pragma once

#include "FtpSession.h"

namespace corvane::plugins::remotecatalog {

using namespace corvane::plugin;
using namespace corvane::plugin::ftp;

// One "save into a variable" group of the dialog.
struct SaveGroup {
    bool on = false;
    QString scope = QStringLiteral("LOCAL");
    int number = 0;
};

// The working values (parameters 1..25), kept while the library is loaded.
struct CatalogValues : ConnectionInputs {
    int listKind = 0; // 0 files, other directories
    SaveGroup name, count, size, perm;
};

class RemoteCatalogCommand : public NetworkCommand {
public:
    Identity identity() const override { return networkIdentity(QStringLiteral("RemoteCatalog")); }
    CatalogValues values;

protected:
    void run(Work &w, const QStringList &data) override;
    std::optional<QStringList> edit(const SetupContext &context, const QStringList &data) override;
};

FormSpec setupForm();
QStringList toParams(const CatalogValues &v);
void takeSetupParams(CatalogValues &v, const QStringList &data);

} // namespace corvane::plugins::remotecatalog
