// RemotePut: uploads one local file into a folder of an FTP server,
// replacing a file of its name, under a name not yet taken, or appended.
#pragma once

#include "FtpSession.h"

namespace corvane::plugins::remoteput {

using namespace corvane::plugin;
using namespace corvane::plugin::ftp;

// The working values (parameters 1..15), kept while the library is loaded.
struct PutValues : ConnectionInputs {
    int transferType = 0;
    QString sourceFile;
    int storeMode = 0; // 1 replace, 2 unique, 3 append
};

class RemotePutCommand : public NetworkCommand {
public:
    Identity identity() const override { return networkIdentity(QStringLiteral("RemotePut")); }
    PutValues values;

protected:
    void run(Work &w, const QStringList &data) override;
    std::optional<QStringList> edit(const SetupContext &context, const QStringList &data) override;
};

FormSpec setupForm();
QStringList toParams(const PutValues &v);
void takeSetupParams(PutValues &v, const QStringList &data);

} // namespace corvane::plugins::remoteput
