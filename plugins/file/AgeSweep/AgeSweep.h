// AgeSweep: deletes one file once it is a given number of days old.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::agesweep {

using namespace corvane::plugin;

// Parameters: 1 the minimum age in days (a whole number, at least 1),
// 2 the file.
class AgeSweepCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandAgeSweep.
FormSpec setupForm();

// What the days box turns a typed text into: the whole part of its number,
// at least 1 ("2.9" gives "2", "12x" "12", "" and "0" give "1").
QString purgeDaysText(const QString &typed);

} // namespace corvane::plugins::agesweep
