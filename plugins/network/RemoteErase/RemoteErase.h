// RemoteErase: deletes the first file, every file or one named file of a
// folder on an FTP server.
#pragma once

#include "FtpSession.h"

namespace corvane::plugins::remoteerase {

using namespace corvane::plugin;
using namespace corvane::plugin::ftp;

// The working values (parameters 1..15), kept while the library is loaded.
struct EraseValues : ConnectionInputs {
    int mode = 0; // 0 first file, 1 all files, 2 one named file
    QString namedFile;
    bool caseSensitive = false;
};

class RemoteEraseCommand : public NetworkCommand {
public:
    Identity identity() const override { return networkIdentity(QStringLiteral("RemoteErase")); }
    EraseValues values;

protected:
    void run(Work &w, const QStringList &data) override;
    std::optional<QStringList> edit(const SetupContext &context, const QStringList &data) override;
};

FormSpec setupForm();
QStringList toParams(const EraseValues &v);
void takeSetupParams(EraseValues &v, const QStringList &data);

} // namespace corvane::plugins::remoteerase
