// JournalNote: writes one line of the script author's text into the log.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::journalnote {

using namespace corvane::plugin;

// Parameter 1: the message text (placeholders substituted by the daemon).
class JournalNoteCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The setup dialog frmCommandJournalNote.
FormSpec setupForm();

} // namespace corvane::plugins::journalnote
