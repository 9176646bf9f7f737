#include "JournalNote.h"

namespace corvane::plugins::journalnote {

Identity JournalNoteCommand::identity() const
{
    Identity id{QStringLiteral("JournalNote"), QStringLiteral("Tools")};
    // the only plug-in whose icon names keep its mixed case
    id.iconLarge = QStringLiteral("il_JournalNote.ico");
    id.iconSmall = QStringLiteral("is_JournalNote.ico");
    return id;
}

void JournalNoteCommand::work(Work &w, const QStringList &)
{
    // Logging the text is the command's whole purpose, so it is sent
    // whether AutoLog is on or not, and it never fails the script.
    w.addMessage(w.param(1), 0);
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandJournalNote");
    spec.title = QStringLiteral("Edit Command: JournalNote");
    spec.frame = QStringLiteral("Command: JournalNote");
    spec.paramCount = 1;
    spec.fields = {FormField::text(QStringLiteral("txtMessage"), QStringLiteral("Message to be Send to Logwindow :"),
                                   1, true, QStringLiteral("picShowPopup2"))};
    return spec;
}

std::optional<QStringList> JournalNoteCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::journalnote
