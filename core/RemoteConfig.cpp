/*
 * Flattens a configuration into an ordered list of records and rebuilds one from records as they
 * arrive. The stream carries the general settings, constants and modules first, then each
 * Dirwatcher on its own channel, and ends with DONE. On the receiving side receive() routes each
 * record by its channel, the two handlers store the value and mark what has come, and isComplete()
 * compares those marks with the key tables. Both handlers draw on one entry count, and a refused
 * transfer stays refused until clear().
 */
#include "core/RemoteConfig.h"

#include "core/ConfigFormat.h"
#include "core/Protocol.h"
#include "core/ValueReading.h"

#include <cmath>

namespace corvane::proto {

namespace {

const QString kConfig = QStringLiteral("CONFIG");
// A Dirwatcher's name travels as a record of its own (the file holds it as
// the section header): as sent, and upper-cased as the collector compares keys.
const QString kName = QStringLiteral("Name");
const QString kNameKey = QStringLiteral("NAME");

// The slot number of a "GlobalConstant"/"Constant" key; 0 when it names no
// slot 1..15 (checked on the double, so any number from the network is safe).
int constantSlot(const QString &rest)
{
    // Fractions are cut: "15.9" gives slot 15, while "0.5", "16" and a text without a number give
    // 0.
    const double v = val(rest);
    return v >= 1 && v < kConstantSlots + 1 ? int(v) : 0;
}

// What a Dirwatcher adds to the entries when the list grows: its Commands
// as a new record holds them.
qint64 newDirwatcherEntries()
{
    // The count is 1 now, for the unused Commands[0]; taking it from a real record keeps it right
    // if that default changes.
    static const qint64 n = qint64(DirwatcherRecord().Commands.size());
    return n;
}

void fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
}

} // namespace

QStringList buildConfigStream(const ReceivedConfiguration &c, const std::vector<DirwatcherRecord> &dws)
{
    QStringList out;
    // Runs once on each side of the modules, picking the settings by their afterModules flag. An
    // unset value travels as an empty text unless its key may be left out.
    auto settings = [&](bool afterModules) {
        for (const SettingKey &k : settingKeys()) {
            const std::optional<QString> &v = c.*(k.field);
            if (k.afterModules == afterModules && !(k.mayBeLeftOut && v.value_or(QString()).isEmpty()))
                out << makeRecord({kConfig, k.name, v.value_or(QString())});
        }
    };
    settings(false);
    // Every slot is sent, empty or not, because isComplete() asks for all fifteen. Slot k lies at
    // index k - 1 here, but at index k in a Dirwatcher's Constants.
    for (int k = 1; k <= kConstantSlots; ++k)
        out << makeRecord({kConfig, QStringLiteral("GlobalConstant") + QString::number(k),
                           k <= int(c.globalConstants.size()) ? c.globalConstants[size_t(k - 1)] : QString()});
    for (size_t i = 0; i < c.userModules.size(); ++i) {
        const UserDefinedModuleRecord &m = c.userModules[i];
        // The order of these fields is the one receiveConfig() reads back as fields 2 to 8.
        out << makeRecord({kConfig, QStringLiteral("UserDefinedModule") + QString::number(i), m.Name,
                           m.CommandLine, m.RunState, QString::number(m.Timeout), m.Wait, m.TrapError,
                           m.TerminateTimeout});
    }
    settings(true);

    for (size_t i = 0; i < dws.size(); ++i) {
        const DirwatcherRecord &d = dws[i];
        const QString ch = scannerChannel(int(i));
        auto rec = [&](const QString &key, const QString &value) { out << makeRecord({ch, key, value}); };
        auto fields = [&](bool afterScript) {
            for (const DirwatcherKey &k : dirwatcherKeys())
                if (k.afterScript == afterScript)
                    rec(QString(k.name), dirwatcherValueText(d, k));
        };
        rec(kName, d.Name);
        fields(false);
        for (int j = 1; j <= d.CommandCount && j < int(d.Commands.size()); ++j) {
            const ScriptCommandRecord &line = d.Commands[size_t(j)];
            const QString name = trimBlanks(line.ModuleName);
            if (name.isEmpty())
                continue;
            QStringList f{ch, QStringLiteral("Command") + QString::number(j), name};
            // All thirty parameters are sent, so that parameter p is always field p + 2.
            for (int p = 1; p <= kMaxParams; ++p)
                f << line.Params[size_t(p)];
            out << makeRecord(f);
        }
        for (int k = 1; k <= kConstantSlots; ++k)
            rec(QStringLiteral("Constant") + QString::number(k), d.Constants[size_t(k)]);
        fields(true);
    }
    out << makeRecord({kConfig, kDone});
    return out;
}

// Assigning a fresh receiver also resets the refusal and the counts, so the next transfer starts
// with the full limits.
void ConfigReceiver::clear()
{
    *this = ConfigReceiver();
}

// The limits are checked before the buffer grows: the text of a record
// before it is taken, and every Dirwatcher, script line or module a record
// would add before the list is resized (takeEntries). So the buffer never
// holds more than kMaxEntries, and one record can ask for no more than
// kMaxRecordIndex + 1 Dirwatchers and as many script lines (readIndex caps
// the indexes), which is counted before anything is made of it.
ConfigReceiver::Outcome ConfigReceiver::receive(const QStringList &fields, QString *error)
{
    // Once refused, later records are turned away with the first reason and nothing more is
    // stored.
    if (!refusal_.isEmpty()) {
        fail(error, refusal_);
        return Outcome::TooLarge;
    }
    // Records that are ignored later count too. CONFIG with DONE adds 6 + 3 + 4 + 3 = 16.
    for (const QString &f : fields)
        chars_ += f.size() + 3; // the field and its separator, as it travels
    if (chars_ > kMaxChars)
        return refuse(QStringLiteral("more than %1 characters of records").arg(kMaxChars), error);
    const QString ch = fields.value(0);
    if (ch == kConfig)
        return receiveConfig(fields, error);
    if (isScannerChannel(ch)) {
        // 7 is the length of "SCANNER"; a channel with no number after it reads as index 0.
        const auto n = readIndex(ch, 7);
        if (!n) {
            fail(error, QStringLiteral("Dirwatcher index out of range [%1]").arg(ch));
            return Outcome::Failed;
        }
        return receiveScanner(*n, fields, error);
    }
    return Outcome::Ignored;
}

ConfigReceiver::Outcome ConfigReceiver::receiveConfig(const QStringList &fields, QString *error)
{
    const QString key = fields.value(1).toUpper();
    const QString value = fields.value(2);
    if (key == kDone) {
        done_ = true;
        return Outcome::Done;
    }
    // Exact setting names are tried before the looser "contains" tests, so a setting is found
    // first even if its name holds one of those words.
    if (const SettingKey *s = findSettingKey(key)) {
        config_.*(s->field) = value;
        configKeys_.insert(key);
    } else if (key.contains(QLatin1String("GLOBALCONSTANT"))) {
        const int k = constantSlot(key.mid(14));
        if (k < 1)
            return Outcome::Ignored;
        // The first constant makes room for all fifteen; later calls change no size and keep the
        // values already stored.
        config_.globalConstants.resize(size_t(kConstantSlots));
        config_.globalConstants[size_t(k - 1)] = value;
        globalConstants_.set(size_t(k));
    } else if (key.contains(QLatin1String("USERDEFINEDMODULE"))) {
        const auto i = readIndex(key, 17);
        if (!i) {
            fail(error, QStringLiteral("module index out of range [%1]").arg(fields.value(1)));
            return Outcome::Failed;
        }
        // The last module index received is the highest: the modules after
        // it are dropped, as a stream that ends there has none.
        if (!takeEntries(qint64(*i) + 1 - qint64(config_.userModules.size()), error))
            return Outcome::TooLarge;
        // Both lists are resized together. With 5 modules held, index 2 shrinks them to 3, while
        // index 7 grows them to 8 and leaves 5 and 6 unseen, which isComplete() reports unless
        // they follow.
        config_.userModules.resize(size_t(*i) + 1);
        modulesSeen_.resize(size_t(*i) + 1, false);
        config_.userModules[size_t(*i)] = {fields.value(2), fields.value(3), fields.value(4),
                                           valInt(fields.value(5)), fields.value(6), fields.value(7),
                                           fields.value(8)};
        modulesSeen_[size_t(*i)] = true;
    } else {
        return Outcome::Ignored;
    }
    return Outcome::Stored;
}

ConfigReceiver::Outcome ConfigReceiver::receiveScanner(int n, const QStringList &fields, QString *error)
{
    if (int(dirwatchers_.size()) <= n) {
        if (!takeEntries((qint64(n) + 1 - qint64(dirwatchers_.size())) * newDirwatcherEntries(), error))
            return Outcome::TooLarge;
        // Skipped indexes get default Dirwatchers with no keys marked, so isComplete() fails until
        // their own records arrive.
        dirwatchers_.resize(size_t(n) + 1);
        progress_.resize(size_t(n) + 1);
    }
    // Taken only after the resize, which may move the elements.
    DirwatcherRecord &d = dirwatchers_[size_t(n)];
    Progress &p = progress_[size_t(n)];
    const QString key = fields.value(1).toUpper();
    const QString value = fields.value(2);

    if (const DirwatcherKey *k = findDirwatcherKey(key)) {
        switch (setDirwatcherValue(d, *k, value)) {
        case FieldValueError::None: break;
        case FieldValueError::NotInteger:
            fail(error, QStringLiteral("%1 is not a number [%2]").arg(fields.value(1), value));
            return Outcome::Failed;
        case FieldValueError::NotTruth:
            fail(error, QStringLiteral("%1 is not a truth value [%2]").arg(fields.value(1), value));
            return Outcome::Failed;
        }
    } else if (key == kNameKey) {
        d.Name = value;
    } else if (key.contains(QLatin1String("COMMAND"))) {
        const auto j = readIndex(key, 7);
        if (!j) {
            fail(error, QStringLiteral("script line index out of range [%1]").arg(fields.value(1)));
            return Outcome::Failed;
        }
        if (*j < 1)
            return Outcome::Ignored;
        if (int(d.Commands.size()) <= *j) {
            if (!takeEntries(qint64(*j) + 1 - qint64(d.Commands.size()), error))
                return Outcome::TooLarge;
            d.Commands.resize(size_t(*j) + 1);
        }
        ScriptCommandRecord &line = d.Commands[size_t(*j)];
        line.ModuleName = value;
        // Fields missing at the end read as empty, so a line sent again keeps no parameter of its
        // earlier form.
        for (int k = 1; k <= kMaxParams; ++k)
            line.Params[size_t(k)] = fields.value(k + 2);
        // The last line received sets the count, not the highest: Command3 after Command5 leaves
        // 3.
        d.CommandCount = *j;
        return Outcome::Stored;
    } else if (key.contains(QLatin1String("CONSTANT"))) {
        const int k = constantSlot(key.mid(8));
        if (k < 1)
            return Outcome::Ignored;
        d.Constants[size_t(k)] = value;
        p.constants.set(size_t(k));
        return Outcome::Stored;
    } else {
        return Outcome::Ignored;
    }
    // Reached only by table keys whose value was accepted and by the name. Constants have marks of
    // their own, and script lines need none.
    p.keys.insert(key);
    return Outcome::Stored;
}

// Counts `added` entries (fewer when negative) unless the buffer would then
// hold more than kMaxEntries; then the transfer is refused.
bool ConfigReceiver::takeEntries(qint64 added, QString *error)
{
    // Reaching exactly kMaxEntries is still allowed. A refusal changes no count, and the caller
    // returns before resizing its list.
    if (entries_ + added > kMaxEntries) {
        refuse(QStringLiteral("more than %1 Dirwatchers, script lines and user-defined modules").arg(kMaxEntries),
               error);
        return false;
    }
    entries_ += added;
    return true;
}

ConfigReceiver::Outcome ConfigReceiver::refuse(const QString &why, QString *error)
{
    // Kept in the receiver as well, since the caller may pass no error text and receive() needs
    // the reason for later records.
    refusal_ = why;
    fail(error, why);
    return Outcome::TooLarge;
}

// Stops at the first gap and names it. Script lines are not checked, because their number varies
// and blank ones are never sent.
bool ConfigReceiver::isComplete(QString *missing) const
{
    auto report = [&](const QString &what) {
        if (missing)
            *missing = what;
        return false;
    };
    if (!done_)
        return report(QStringLiteral("no CONFIG DONE"));
    // Keys that may be left out are passed over, as the sender omits them when they are empty.
    for (const SettingKey &k : settingKeys())
        if (!k.mayBeLeftOut && !configKeys_.contains(QString(k.name).toUpper()))
            return report(QStringLiteral("CONFIG ") + k.name);
    for (int k = 1; k <= kConstantSlots; ++k)
        if (!globalConstants_.test(size_t(k)))
            return report(QStringLiteral("CONFIG GlobalConstant") + QString::number(k));
    for (size_t i = 0; i < modulesSeen_.size(); ++i)
        if (!modulesSeen_[i])
            return report(QStringLiteral("CONFIG UserDefinedModule") + QString::number(i));
    // If only SCANNER2 records came, the answer is "SCANNER0 NAME", since the two Dirwatchers
    // before it exist but have received nothing.
    for (size_t n = 0; n < progress_.size(); ++n) {
        const Progress &p = progress_[n];
        if (!p.keys.contains(kNameKey))
            return report(scannerChannel(int(n)) + QLatin1Char(' ') + kNameKey);
        for (const DirwatcherKey &k : dirwatcherKeys()) {
            const QString upper = QString(k.name).toUpper();
            if (!p.keys.contains(upper))
                return report(scannerChannel(int(n)) + QLatin1Char(' ') + upper);
        }
        for (int k = 1; k <= kConstantSlots; ++k)
            if (!p.constants.test(size_t(k)))
                return report(scannerChannel(int(n)) + QStringLiteral(" Constant") + QString::number(k));
    }
    return true;
}

} // namespace corvane::proto
