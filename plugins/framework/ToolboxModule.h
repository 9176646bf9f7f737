// What every plug-in shares: its module data, the Toolbox object that
// hosts create over it, and the context its worker and setup dialog get.
//
// A plug-in implements one Command (identity, worker, setup dialog); the
// framework supplies the rest. See corvane_add_plugin() in CMakeLists.txt.
#pragma once

#include "plugins/framework/Toolbox.h"

#include <QDateTime>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class QWidget;

namespace corvane {
class MessageBoxes;
struct BoxRequest;
}

namespace corvane::plugin {

using corvane::ParamLanguage;
using corvane::ParamLanguages;

// The name, category and icons of a plug-in's one command.
struct Identity {
    Identity() = default;
    Identity(QString module, QString cat) : moduleName(std::move(module)), category(std::move(cat)) {}

    QString moduleName;  // as scripts spell it, e.g. "Duplicate"
    QString category;    // "File", "Tools", "Windows" or "Network"
    QString tag;         // upper-case tag of its messages; empty: moduleName upper-cased
    QString infoPrefix = QStringLiteral("Corvane Plugin: ");
    // Icon file names; empty ones follow the rule il_/is_<module>.ico and
    // icl_/ics_<category>.ico in lower case.
    QString iconLarge, iconSmall, catIconLarge, catIconSmall;
    // Parameters that are a shell line, a command line or a key sequence.
    ParamLanguages paramLanguages;

    QString effectiveTag() const { return tag.isEmpty() ? moduleName.toUpper() : tag; }
    ModType modType() const;
};

// Version numbers of a plug-in library (major, minor, revision).
struct VersionNumbers {
    int major = 0, minor = 0, revision = 0;
    QString text() const; // "4.0.39"
};

// The module data: one copy per loaded plug-in library, shared by every
// Toolbox object made over it.
struct ModuleState {
    QString gInfo;
    QString gAuthor;
    std::vector<MessageType> messages;   // kept messages, from index 0
    std::vector<ModType> modules;        // index 1 used
    QStringList data;                    // index 0 unused, 1..dataCount
    int dataCount = 0;
    std::array<VarType, 16> localVars;
    std::array<VarType, 16> globalVars;
    std::optional<int> left;             // twips; unset reads as 0
    int top = 0;                         // twips
    bool autoLog = false;
    bool error = false;
    // captions of the picker's constant items, index 0..14 for 1..15
    QStringList localConstantCaptions;
    QStringList globalConstantCaptions;

    VersionNumbers version;
    ObjectRegistry *registry = nullptr;          // where "corvd.IPCdaemon" is looked up
    corvane::MessageBoxes *boxes = nullptr;      // null: real boxes where a display exists
    std::function<QDateTime()> now;              // null: the system clock
};

// A failure inside a worker, with the description that goes into its error
// message. Workers may throw it (or any std::exception); the framework
// turns what escapes into "ERROR_<TAG>: description" at level 2.
class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit RunError(const QString &description) : std::runtime_error(description.toStdString()) {}
};

// What a worker uses while Execute runs.
class Work {
public:
    Work(ModuleState &state, const Identity &identity, const QStringList *params = nullptr)
        : s_(state), id_(identity), params_(params)
    {
    }

    // Parameter k (1..30) as the script gave it, after substitution; empty
    // when absent.
    QString param(int k) const { return params_ ? params_->value(k) : QString(); }
    // A check-box parameter: isOn means exactly "1", isOff exactly "0"; an
    // empty or other text is neither.
    bool isOn(int k) const { return param(k) == QLatin1String("1"); }
    bool isOff(int k) const { return param(k) == QLatin1String("0"); }

    bool autoLog() const { return s_.autoLog; }
    QString tag() const { return id_.effectiveTag(); }
    // Hands a message to the running daemon or keeps it (no filtering).
    void addMessage(const QString &text, int level);
    // Level 0, sent only while AutoLog is on.
    void info(const QString &text);
    void warning(const QString &text) { addMessage(text, 1); }
    // Level 2 and the error flag.
    void fail(const QString &text);
    void setError() { s_.error = true; }

    // Writes a result: the slot is Val(number) - 1 rounded; scope "GLOBAL"
    // (exact; upper-cased first when upperScope) selects the global table.
    // A slot outside 0..15 throws RunError.
    void setVariable(const QString &number, const QString &scope, const QString &value,
                     bool upperScope = false);

    // Writes script variable number 1..16 (local or global table); another
    // number throws RunError.
    void setLocalVariable(int number, const QString &value);
    void setGlobalVariable(int number, const QString &value);

    // Lets the host serve its events (timers, remote requests, an End
    // request) for ms milliseconds without spinning. Answers false, at
    // once, when the host asked the command to stop; a command then ends
    // its work. Where the host offers no wait, events are served here.
    bool wait(int ms);
    // The same, ending as soon as done() answers true: it is asked after
    // every batch of events, so whatever wakes the thread's event loop when
    // it happens (a notifier on a program's end, a socket's data) ends the
    // wait at once. `waitedMs` (optional) gets how long the wait took on
    // the host's clock.
    bool waitUntil(int ms, const std::function<bool()> &done, qint64 *waitedMs = nullptr);
    // True once the host asked the running command to stop (never where
    // the host offers no such check).
    bool stopRequested() const;

    // Creates every missing level of path (base form: no error message;
    // failure sets the error flag). Reports each created directory at
    // level 0 when AutoLog is on and quiet is false.
    void makeDirectoryPath(const QString &path, bool quiet);
    // The same, for the commands whose failure is reported where it happens:
    // also sends "ERROR_FOLDER-MAKE: Could not create directory: [path]
    // [description]" at level 2. Returns false on failure.
    bool makeDirectoryPathReported(const QString &path, bool quiet);

    // "Now" on the module's clock.
    QDateTime now() const;
    // Called once per entry of a long walk: lets the host serve its waiting
    // events every so often, so its windows and timers keep working.
    // Answers false once the host asked the command to stop.
    bool serveEventsSometimes();

    ModuleState &state() { return s_; }

private:
    ModuleState &s_;
    const Identity &id_;
    const QStringList *params_;
    int entriesSinceServe_ = 0;
};

// Where the host wants the setup dialog and what its picker offers.
struct SetupContext {
    int leftTwips = 0;
    int topTwips = 0;
    QStringList localConstantCaptions;  // 15 captions "<LCn> value"
    QStringList globalConstantCaptions; // 15 captions "<GCn> value"
    corvane::MessageBoxes *boxes = nullptr; // null: real boxes where a display exists
    // moves a dialog to the position above (twips at 15 per pixel)
    void place(QWidget *dialog) const;
    // shows a box of the dialog (through `boxes` when set)
    void showBox(const corvane::BoxRequest &box) const;
};

// Shows a box through `boxes`, or as a real box where a display exists, or
// on standard error.
void showBox(corvane::MessageBoxes *boxes, const corvane::BoxRequest &box);

// A plug-in's own part.
class Command {
public:
    virtual ~Command() = default;
    virtual Identity identity() const = 0;
    // The worker: data holds index 0 (unused) to 30.
    virtual void work(Work &w, const QStringList &data) = 0;
    // Shows the setup dialog modally, preloaded from data (index 0 unused).
    // Returns the parameters 1..n on save, nothing on cancel.
    virtual std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) = 0;
};

// The Toolbox object of a plug-in: lives for one host call.
class ToolboxObject : public Toolbox {
public:
    ToolboxObject(ModuleState &state, Command &command);

    QString gInfo() const override { return s_.gInfo; }
    void setGInfo(const QString &value) override { s_.gInfo = value; }
    QString gAuthor() const override { return s_.gAuthor; }
    void setGAuthor(const QString &value) override { s_.gAuthor = value; }
    void init() override;
    void setLeft(int twips) override;
    void setTop(int twips) override;
    void setAutoLog(bool on) override { s_.autoLog = on; }
    QString info() const override { return s_.gInfo; }
    QString author() const override { return s_.gAuthor; }
    bool error() const override { return s_.error; }
    QString version() const override { return s_.version.text(); }
    int messageCount() const override { return int(s_.messages.size()); }
    MessageType message(int index) const override;
    int moduleCount() const override { return s_.modules.empty() ? 0 : int(s_.modules.size()) - 1; }
    ModType moduleInfo(int index) const override;
    int dataCount() const override { return s_.dataCount; }
    QString data(int index) const override;
    VarType localVar(int index) const override;
    VarType globalVar(int index) const override;
    void setLocalConstants(const QStringList &value) override;
    void setGlobalConstants(const QStringList &value) override;
    void setup(const QString &module, const QStringList &data) override;
    void execute(const QString &module, const QStringList &data) override;

private:
    ModuleState &s_;
    Command &cmd_;
    Identity id_;
};

// The credit line that Init puts into gAuthor.
QString authorLine();

} // namespace corvane::plugin
