/*
 * Carries one plug-in command between the host's calls and the command's own code. init() prepares
 * the module state, setup() and execute() check the module name, pad the parameters and run the
 * command, and the getters read the results back from that same state. During execute() the
 * command acts through a Work object, which records messages, variables and the error flag and
 * asks the host to wait or whether to stop. The state is held by reference, so what one object
 * writes is still there for the next.
 */
#include "plugins/framework/ToolboxModule.h"

#include "common/WidgetMessageBoxes.h"
#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/ValueReading.h"
#include "plugins/framework/DirectoryPath.h"
#include "plugins/framework/HostEvents.h"
#include "plugins/framework/Messages.h"
#include "plugins/framework/ObjectRegistry.h"

#include <QElapsedTimer>
#include <QWidget>
#include <cmath>

namespace corvane::plugin {

// An icon left empty gets a name built from the lower-case module or category: module "Copy" in
// category "File" gives il_copy.ico and icl_file.ico.
ModType Identity::modType() const
{
    const QString mod = moduleName.toLower();
    const QString cat = category.toLower();
    return ModType{moduleName,
                   iconLarge.isEmpty() ? QStringLiteral("il_%1.ico").arg(mod) : iconLarge,
                   iconSmall.isEmpty() ? QStringLiteral("is_%1.ico").arg(mod) : iconSmall,
                   category,
                   catIconLarge.isEmpty() ? QStringLiteral("icl_%1.ico").arg(cat) : catIconLarge,
                   catIconSmall.isEmpty() ? QStringLiteral("ics_%1.ico").arg(cat) : catIconSmall,
                   paramLanguages};
}

QString VersionNumbers::text() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision);
}

QString authorLine() { return QStringLiteral("Corvane project"); }

// ---------------------------------------------------------------- Work

void Work::addMessage(const QString &text, int level) { plugin::addMessage(s_, text, level); }

void Work::info(const QString &text)
{
    if (s_.autoLog)
        addMessage(text, 0);
}

// Unlike info(), this does not depend on autoLog: the error flag is set and the message added in
// either case.
void Work::fail(const QString &text)
{
    s_.error = true;
    addMessage(text, 2);
}

void Work::setVariable(const QString &number, const QString &scope, const QString &value, bool upperScope)
{
    // A slot number takes whole numbers only: halves go to the even one.
    const double slot = std::nearbyint(corvane::val(number) - 1);
    // Variable 1 is slot 0 and 16 is slot 15. A number read as 2.5 gives 1.5 and so slot 2, the
    // same as 3. The test is written as a negation so that NaN is refused too.
    if (!(slot >= 0 && slot <= 15))
        throw RunError(QStringLiteral("Subscript out of range (variable number [%1])").arg(number));
    // Only the exact text GLOBAL selects the global table; any other scope, including "global"
    // when upperScope is false, writes a local variable.
    const QString s = upperScope ? scope.toUpper() : scope;
    auto &table = (s == QLatin1String("GLOBAL")) ? s_.globalVars : s_.localVars;
    table[size_t(slot)] = VarType{true, value};
}

void Work::setLocalVariable(int number, const QString &value)
{
    setVariable(QString::number(number), QStringLiteral("LOCAL"), value);
}

void Work::setGlobalVariable(int number, const QString &value)
{
    setVariable(QString::number(number), QStringLiteral("GLOBAL"), value);
}

// The host's wait object, found by name: the plug-in's copy of the class is
// not the host's, so its members are called through the meta-object.
static std::unique_ptr<QObject> hostEvents(const ModuleState &s)
{
    // The caller owns the object and lets it go at the end of its call. Null means that the caller
    // has to manage without a host.
    return s.registry ? s.registry->create(kHostEventsProgId) : nullptr;
}

bool Work::wait(int ms)
{
    if (std::unique_ptr<QObject> host = hostEvents(s_)) {
        bool waited = false;
        // If the host object has no such member the call fails, and the wait is done here instead,
        // which then answers true.
        if (QMetaObject::invokeMethod(host.get(), "Wait", Qt::DirectConnection, Q_RETURN_ARG(bool, waited),
                                      Q_ARG(int, ms)))
            return waited;
    }
    corvane::SystemClock clock;
    clock.pumpPending();
    clock.pumpFor(ms);
    return true;
}

// The return value tells whether the wait ran without the host breaking it off, not whether done
// was met: a wait that simply times out here also answers true, so the caller has to check its own
// condition.
bool Work::waitUntil(int ms, const std::function<bool()> &done, qint64 *waitedMs)
{
    if (std::unique_ptr<QObject> host = hostEvents(s_)) {
        WaitCondition condition(done);
        int waited = 0;
        // The direct call finishes before it returns, so handing over the address of the local
        // condition is sound. A negative answer becomes false, with 0 as the time waited.
        if (QMetaObject::invokeMethod(host.get(), "WaitUntil", Qt::DirectConnection, Q_RETURN_ARG(int, waited),
                                      Q_ARG(int, ms), Q_ARG(QObject *, &condition))) {
            if (waitedMs)
                *waitedMs = std::max(waited, 0);
            return waited >= 0;
        }
    }
    QElapsedTimer took;
    took.start();
    corvane::SystemClock clock;
    clock.pumpPending();
    clock.pumpFor(ms, done);
    if (waitedMs)
        *waitedMs = std::min<qint64>(took.elapsed(), std::max(ms, 0));
    return true;
}

bool Work::stopRequested() const
{
    // Stays false when there is no host object or the call fails, so work then goes on.
    bool stop = false;
    if (std::unique_ptr<QObject> host = hostEvents(s_))
        QMetaObject::invokeMethod(host.get(), "StopRequested", Qt::DirectConnection, Q_RETURN_ARG(bool, stop));
    return stop;
}

void Work::makeDirectoryPath(const QString &path, bool quiet)
{
    const bool ok = makeDirectoryLevels(path, [&](const QString &dir) {
        if (s_.autoLog && !quiet)
            addMessage(QStringLiteral("Created directory [%1]").arg(dir), 0);
    });
    // A failure here sets only the error flag; makeDirectoryPathReported() also adds a message
    // with the reason. In both, quiet silences the lines about created directories, not the
    // failure.
    if (!ok)
        s_.error = true;
}

bool Work::makeDirectoryPathReported(const QString &path, bool quiet)
{
    QString error;
    const bool ok = makeDirectoryLevels(
        path,
        [&](const QString &dir) {
            if (s_.autoLog && !quiet)
                addMessage(QStringLiteral("Created directory [%1]").arg(dir), 0);
        },
        &error);
    if (!ok)
        fail(QStringLiteral("ERROR_FOLDER-MAKE: Could not create directory: [%1] [%2]").arg(path, error));
    return ok;
}

QDateTime Work::now() const { return s_.now ? s_.now() : QDateTime::currentDateTime(); }

bool Work::serveEventsSometimes()
{
    // Often enough for a responsive window, rarely enough to cost nothing.
    constexpr int kEntriesPerServe = 256;
    // The first 255 calls answer true at once; the 256th serves events and passes on the answer of
    // wait(0), so a caller in a loop must look at each result.
    if (++entriesSinceServe_ < kEntriesPerServe)
        return true;
    entriesSinceServe_ = 0;
    return wait(0);
}

// ---------------------------------------------------------- SetupContext

void SetupContext::place(QWidget *dialog) const
{
    // There are 15 twips to a pixel at 96 dpi: 1500 twips become 100.
    if (dialog)
        dialog->move(leftTwips / 15, topTwips / 15);
}

void SetupContext::showBox(const BoxRequest &box) const { plugin::showBox(boxes, box); }

void showBox(MessageBoxes *boxes, const BoxRequest &box)
{
    // A box handler that was supplied wins even when a display exists; without one, the display
    // decides between a window and the headless form.
    if (boxes)
        boxes->show(box);
    else if (hasDisplay())
        WidgetMessageBoxes().show(box);
    else
        HeadlessMessageBoxes().show(box);
}

// --------------------------------------------------------- ToolboxObject

ToolboxObject::ToolboxObject(ModuleState &state, Command &command)
    : s_(state), cmd_(command), id_(command.identity())
{
}

void ToolboxObject::init()
{
    s_.gInfo = id_.infoPrefix + id_.moduleName;
    s_.gAuthor = authorLine();
    s_.messages.clear();
    // Entry 0 is filler, so that the one module sits at index 1, where moduleInfo() begins.
    s_.modules.assign(2, ModType{});
    s_.modules[1] = id_.modType();
    for (int i = 0; i < 15; ++i) {
        s_.localVars[size_t(i)] = VarType{};
        s_.globalVars[size_t(i)] = VarType{};
    }
    s_.error = false;
}

void ToolboxObject::setLeft(int twips)
{
    // The check comes before the assignment, so a refused value leaves the earlier position in
    // place.
    if (twips < -32768 || twips > 32767)
        throw ToolboxError("Overflow: dialog position out of range");
    s_.left = twips;
}

void ToolboxObject::setTop(int twips)
{
    if (twips < -32768 || twips > 32767)
        throw ToolboxError("Overflow: dialog position out of range");
    s_.top = twips;
}

MessageType ToolboxObject::message(int index) const
{
    if (index < 0 || index >= int(s_.messages.size()))
        throw ToolboxError("Subscript out of range: Message");
    return s_.messages[size_t(index)];
}

ModType ToolboxObject::moduleInfo(int index) const
{
    if (index < 1 || index >= int(s_.modules.size()))
        throw ToolboxError("Subscript out of range: ModuleInfo");
    return s_.modules[size_t(index)];
}

QString ToolboxObject::data(int index) const
{
    // dataCount is checked as well as the list, because setup() resets only the count at its start
    // and the values of an earlier dialog may still be in the list.
    if (index < 1 || index > s_.dataCount || index >= s_.data.size())
        throw ToolboxError("Subscript out of range: Data");
    return s_.data.at(index);
}

VarType ToolboxObject::localVar(int index) const
{
    if (index < 0 || index > 15)
        throw ToolboxError("Subscript out of range: LocalVar");
    return s_.localVars[size_t(index)];
}

VarType ToolboxObject::globalVar(int index) const
{
    if (index < 0 || index > 15)
        throw ToolboxError("Subscript out of range: GlobalVar");
    return s_.globalVars[size_t(index)];
}

static QStringList captions(const QString &kind, const QStringList &value)
{
    QStringList out;
    // Index 0 of value is skipped and a short list gives empty names: "Path" at index 1 becomes
    // "<LC1> Path". The name is filled in last, so a %1 inside it stays as typed.
    for (int i = 1; i <= 15; ++i)
        out << QStringLiteral("<%1%2> %3").arg(kind).arg(i).arg(i < value.size() ? value.at(i) : QString());
    return out;
}

void ToolboxObject::setLocalConstants(const QStringList &value)
{
    s_.localConstantCaptions = captions(QStringLiteral("LC"), value);
}

void ToolboxObject::setGlobalConstants(const QStringList &value)
{
    s_.globalConstantCaptions = captions(QStringLiteral("GC"), value);
}

void ToolboxObject::setup(const QString &module, const QStringList &data)
{
    // Cleared before anything else, so that an unknown module or a cancelled dialog leaves the
    // host with no data to read.
    s_.dataCount = 0;
    if (module.toUpper() != id_.moduleName.toUpper()) {
        const BoxRequest box{QStringLiteral("Unknown Module"),
                             QStringLiteral("Module [%1] is unknown!").arg(module.toUpper()),
                             BoxIcon::Warning};
        showBox(s_.boxes, box);
        return;
    }
    SetupContext context{s_.left.value_or(0), s_.top, s_.localConstantCaptions, s_.globalConstantCaptions,
                         s_.boxes};
    // If the host set no constants, the dialog still gets fifteen captions, "<LC1> " to "<LC15> ",
    // with nothing after the token.
    if (context.localConstantCaptions.isEmpty())
        context.localConstantCaptions = captions(QStringLiteral("LC"), {});
    if (context.globalConstantCaptions.isEmpty())
        context.globalConstantCaptions = captions(QStringLiteral("GC"), {});
    QStringList params = data;
    // Filled up to index 30, so the command can read each parameter index without checking the
    // size.
    while (params.size() < 31)
        params.append(QString());
    std::optional<QStringList> saved = cmd_.setup(context, params);
    if (!saved)
        return;
    // The command's list starts at 0 while data() starts at 1, so an empty entry goes in front:
    // three saved values make a list of four and a count of 3.
    s_.data = QStringList{QString()} + *saved;
    s_.dataCount = int(saved->size());
}

void ToolboxObject::execute(const QString &module, const QStringList &data)
{
    QStringList params = data;
    while (params.size() < 31)
        params.append(QString());
    Work w(s_, id_, &params);
    if (module.toUpper() != id_.moduleName.toUpper()) {
        w.warning(QStringLiteral("WARNING: Module [%1] is unknown!").arg(module.toUpper()));
        return;
    }
    // Nothing a worker raises reaches the host.
    try {
        cmd_.work(w, params);
    } catch (const std::exception &e) {
        // The exception text becomes an error message under the command's tag. Both values go into
        // one arg() call, so a %2 within the tag is not replaced.
        w.fail(QStringLiteral("ERROR_%1: %2").arg(id_.effectiveTag(), QString::fromUtf8(e.what())));
    } catch (...) {
        w.fail(QStringLiteral("ERROR_%1: Unexpected error").arg(id_.effectiveTag()));
    }
}

} // namespace corvane::plugin
