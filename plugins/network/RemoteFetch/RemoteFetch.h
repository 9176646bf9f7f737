// RemoteFetch: downloads the first, every, or one named file of an FTP
// directory into a local folder.
#pragma once

#include "FtpSession.h"

namespace corvane::plugins::remotefetch {

using namespace corvane::plugin;
using namespace corvane::plugin::ftp;

// The working values: what the dialog and the runs share while the library
// stays loaded (parameters 1..23).
struct FetchValues : ConnectionInputs {
    int transferType = 0;
    QString localDir;
    bool deleteAfter = false, all = false, overwrite = false;
    bool saveName = false;
    QString scope;
    int varNumber = 0;
    bool named = false;
    QString namedFile;
    QString filter;
};

class RemoteFetchCommand : public NetworkCommand {
public:
    Identity identity() const override { return networkIdentity(QStringLiteral("RemoteFetch")); }
    FetchValues values;

protected:
    void run(Work &w, const QStringList &data) override;
    std::optional<QStringList> edit(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandRemoteFetch.
FormSpec setupForm();
// The parameters 1..23 the working values stand for.
QStringList toParams(const FetchValues &v);
// Setup's reading: only non-empty parameters replace working values.
void takeSetupParams(FetchValues &v, const QStringList &data);
// The dialog's saved parameters back into the working values.
void takeSaved(FetchValues &v, const QStringList &saved);

} // namespace corvane::plugins::remotefetch
