// Mail servers on 127.0.0.1 for the mail tests, each on a free port.
#pragma once

#include "tests/support/LocalServer.h"

namespace corvtest {

// An aiosmtpd server writing every message it accepts to `folder` as N.eml
// (the bytes) and N.env (sender, then recipients, one a line). With a user
// ("name:password") it asks for a login; `slowSeconds` delays its answer
// to each recipient.
struct SmtpServer : LocalServer {
    bool start(const QString &folder, const QString &user = {}, double slowSeconds = 0);
};

} // namespace corvtest
