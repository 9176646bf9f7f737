// LinkVisit: opens a web or mail address with the desktop's program for it.
#pragma once

#include "NetworkShell.h"

#include <QUrl>
#include <functional>

namespace corvane::plugins::linkvisit {

using namespace corvane::plugin;

// Parameter: 1 the address.
class LinkVisitCommand : public corvane::plugin::network::NetworkCommand {
public:
    Identity identity() const override;

protected:
    void run(Work &w, const QStringList &data) override;
    std::optional<QStringList> edit(const SetupContext &context, const QStringList &data) override;
};

// Only these schemes are handed on: a path or another scheme coming from a
// hot folder or a variable must not start whatever program the desktop
// associates with it.
bool isOpenableAddress(const QUrl &url);

// The desktop's side, replaceable by tests: whether a desktop session is
// there to open anything, and the request itself.
struct Desktop {
    std::function<bool()> available;
    std::function<bool(const QUrl &)> open;
};
Desktop &desktop();

// The setup dialog frmCommandLinkVisit and the parameters it starts from
// (an empty address reads as "http://").
FormSpec setupForm();
QStringList preload(QStringList data);

} // namespace corvane::plugins::linkvisit
