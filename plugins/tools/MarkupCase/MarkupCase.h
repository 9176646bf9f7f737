// MarkupCase: copies a markup file line by line and, in every line holding
// a tag text, changes the case of the first quoted value after it.
#pragma once

#include "plugins/framework/SetupForm.h"

#include <QByteArray>

namespace corvane::plugins::markupcase {

using namespace corvane::plugin;

// Parameters: 1 source file, 2 destination file, 3 tag text, 4 conversion
// "UpperCase"/"LowerCase" (any case), 5 overwrite "1"/"0", 6 create the
// destination's directories "1"/"0".
class MarkupCaseCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandMarkupCase.
FormSpec setupForm();

enum class Conversion { None, Upper, Lower };
Conversion conversionOf(const QString &parameter);

// One line (without its end) with the first quoted value after the first
// occurrence of tag (ignoring case) converted; anything else unchanged.
QByteArray convertLine(const QByteArray &line, const QString &tag, Conversion conversion);

} // namespace corvane::plugins::markupcase
