#include "core/RemoteConfig.h"

#include "core/ConfigFormat.h"
#include "core/Protocol.h"
#include "core/ValueReading.h"

#include <cmath>

namespace corvane::proto {

namespace {

const QString kConfig = QStringLiteral("CONFIG");

QString flag(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Integer fields and truth values are read as the configuration file reads them.
bool readInteger(const QString &text, int *out)
{
    return corvane::readInteger(text, kIntegerMin, kIntegerMax, out);
}

bool readTruth(const QString &text, bool *out) { return readTruthValue(text, out); }

// The slot number of a "GlobalConstant"/"Constant" key; 0 when it names no
// slot 1..15 (checked on the double, so any number from the network is safe).
int constantSlot(const QString &rest)
{
    const double v = val(rest);
    return v >= 1 && v < kConstantSlots + 1 ? int(v) : 0;
}

void fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
}

const QStringList &requiredScannerKeys()
{
    static const QStringList k{QStringLiteral("NAME"),          QStringLiteral("TRIGGER"),
                               QStringLiteral("RUNDAYS"),       QStringLiteral("DESCRIPTION"),
                               QStringLiteral("SCANDIRECTORY"), QStringLiteral("INCLUDESUBDIR"),
                               QStringLiteral("INPUTFILTER"),   QStringLiteral("REJECTFILTER"),
                               QStringLiteral("SKIPREJECTED"),  QStringLiteral("REMOVEREJECTED"),
                               QStringLiteral("MOVEREJECTED"),  QStringLiteral("MOVEREJECTEDDIRECTORY"),
                               QStringLiteral("INTERVAL"),      QStringLiteral("STABLETIMER"),
                               QStringLiteral("SINGLEFILEHANDLING"), QStringLiteral("INITIALLOCALSVALUE"),
                               QStringLiteral("ENABLED")};
    return k;
}

} // namespace

QStringList buildConfigStream(const ReceivedConfiguration &c, const std::vector<DirwatcherRecord> &dws)
{
    QStringList out;
    auto settings = [&](bool afterModules) {
        for (const SettingKey &k : settingKeys()) {
            const std::optional<QString> &v = c.*(k.field);
            if (k.afterModules == afterModules && !(k.mayBeLeftOut && v.value_or(QString()).isEmpty()))
                out << makeRecord({kConfig, k.name, v.value_or(QString())});
        }
    };
    settings(false);
    for (int k = 1; k <= kConstantSlots; ++k)
        out << makeRecord({kConfig, QStringLiteral("GlobalConstant") + QString::number(k),
                           k <= int(c.globalConstants.size()) ? c.globalConstants[size_t(k - 1)] : QString()});
    for (size_t i = 0; i < c.userModules.size(); ++i) {
        const UserDefinedModuleRecord &m = c.userModules[i];
        out << makeRecord({kConfig, QStringLiteral("UserDefinedModule") + QString::number(i), m.Name,
                           m.CommandLine, m.RunState, QString::number(m.Timeout), m.Wait, m.TrapError,
                           m.TerminateTimeout});
    }
    settings(true);

    for (size_t i = 0; i < dws.size(); ++i) {
        const DirwatcherRecord &d = dws[i];
        const QString ch = scannerChannel(int(i));
        auto rec = [&](const QString &key, const QString &value) { out << makeRecord({ch, key, value}); };
        rec(QStringLiteral("Name"), d.Name);
        rec(QStringLiteral("Trigger"), trimBlanks(d.Trigger));
        rec(QStringLiteral("RunDays"), trimBlanks(d.RunDays));
        rec(QStringLiteral("Description"), trimBlanks(d.Description));
        rec(QStringLiteral("ScanDirectory"), trimBlanks(d.ScanDirectory));
        rec(QStringLiteral("IncludeSubdir"), QString::number(d.IncludeSubdir));
        rec(QStringLiteral("InputFilter"), trimBlanks(d.InputFilter));
        rec(QStringLiteral("RejectFilter"), trimBlanks(d.RejectFilter));
        rec(QStringLiteral("SkipRejected"), flag(d.SkipRejected));
        rec(QStringLiteral("RemoveRejected"), flag(d.RemoveRejected));
        rec(QStringLiteral("MoveRejected"), flag(d.MoveRejected));
        rec(QStringLiteral("MoveRejectedDirectory"), d.MoveRejectedDirectory);
        rec(QStringLiteral("Interval"), trimBlanks(d.Interval));
        rec(QStringLiteral("StableTimer"), formatConfigNumber(d.StableTimer));
        rec(QStringLiteral("SingleFileHandling"), QString::number(d.SingleFileHandling));
        rec(QStringLiteral("InitialLocalsValue"), trimBlanks(d.InitialLocalsValue));
        for (int j = 1; j <= d.CommandCount && j < int(d.Commands.size()); ++j) {
            const ScriptCommandRecord &line = d.Commands[size_t(j)];
            const QString name = trimBlanks(line.ModuleName);
            if (name.isEmpty())
                continue;
            QStringList f{ch, QStringLiteral("Command") + QString::number(j), name};
            for (int p = 1; p <= kMaxParams; ++p)
                f << line.Params[size_t(p)];
            out << makeRecord(f);
        }
        for (int k = 1; k <= kConstantSlots; ++k)
            rec(QStringLiteral("Constant") + QString::number(k), d.Constants[size_t(k)]);
        rec(QStringLiteral("Enabled"), QString::number(d.Enabled));
    }
    out << makeRecord({kConfig, kDone});
    return out;
}

void ConfigReceiver::clear()
{
    *this = ConfigReceiver();
}

ConfigReceiver::Outcome ConfigReceiver::receive(const QStringList &fields, QString *error)
{
    const QString ch = fields.value(0);
    if (ch == kConfig)
        return receiveConfig(fields, error);
    if (isScannerChannel(ch)) {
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
    if (const SettingKey *s = findSettingKey(key)) {
        config_.*(s->field) = value;
        configKeys_.insert(key);
    } else if (key.contains(QLatin1String("GLOBALCONSTANT"))) {
        const int k = constantSlot(key.mid(14));
        if (k < 1)
            return Outcome::Ignored;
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
        config_.userModules.resize(size_t(*i) + 1);
        modulesSeen_.resize(size_t(*i) + 1, false);
        config_.userModules[size_t(*i)] = {fields.value(2), fields.value(3), fields.value(4),
                                           valInt(fields.value(5)), fields.value(6), fields.value(7),
                                           fields.value(8)};
        modulesSeen_[size_t(*i)] = true;
    } else {
        return Outcome::Ignored;
    }
    ++records_;
    return Outcome::Stored;
}

ConfigReceiver::Outcome ConfigReceiver::receiveScanner(int n, const QStringList &fields, QString *error)
{
    if (int(dirwatchers_.size()) <= n) {
        dirwatchers_.resize(size_t(n) + 1);
        progress_.resize(size_t(n) + 1);
    }
    DirwatcherRecord &d = dirwatchers_[size_t(n)];
    Progress &p = progress_[size_t(n)];
    const QString key = fields.value(1).toUpper();
    const QString value = fields.value(2);

    auto text = [&](QString &field) { field = value; };
    auto integer = [&](int &field) {
        if (!readInteger(value, &field)) {
            fail(error, QStringLiteral("%1 is not a number [%2]").arg(fields.value(1), value));
            return false;
        }
        return true;
    };
    auto truth = [&](bool &field) {
        if (!readTruth(value, &field)) {
            fail(error, QStringLiteral("%1 is not a truth value [%2]").arg(fields.value(1), value));
            return false;
        }
        return true;
    };

    bool ok = true;
    if (key == QLatin1String("NAME"))
        text(d.Name);
    else if (key == QLatin1String("TRIGGER"))
        text(d.Trigger);
    else if (key == QLatin1String("RUNDAYS"))
        text(d.RunDays);
    else if (key == QLatin1String("DESCRIPTION"))
        text(d.Description);
    else if (key == QLatin1String("SCANDIRECTORY"))
        text(d.ScanDirectory);
    else if (key == QLatin1String("INPUTFILTER"))
        text(d.InputFilter);
    else if (key == QLatin1String("REJECTFILTER"))
        text(d.RejectFilter);
    else if (key == QLatin1String("MOVEREJECTEDDIRECTORY"))
        text(d.MoveRejectedDirectory);
    else if (key == QLatin1String("INTERVAL"))
        text(d.Interval);
    else if (key == QLatin1String("INITIALLOCALSVALUE"))
        text(d.InitialLocalsValue);
    else if (key == QLatin1String("INCLUDESUBDIR"))
        ok = integer(d.IncludeSubdir);
    else if (key == QLatin1String("SINGLEFILEHANDLING"))
        ok = integer(d.SingleFileHandling);
    else if (key == QLatin1String("ENABLED"))
        ok = integer(d.Enabled);
    else if (key == QLatin1String("STABLETIMER"))
        d.StableTimer = val(value);
    else if (key == QLatin1String("SKIPREJECTED"))
        ok = truth(d.SkipRejected);
    else if (key == QLatin1String("REMOVEREJECTED"))
        ok = truth(d.RemoveRejected);
    else if (key == QLatin1String("MOVEREJECTED"))
        ok = truth(d.MoveRejected);
    else if (key.contains(QLatin1String("COMMAND"))) {
        const auto j = readIndex(key, 7);
        if (!j) {
            fail(error, QStringLiteral("script line index out of range [%1]").arg(fields.value(1)));
            return Outcome::Failed;
        }
        if (*j < 1)
            return Outcome::Ignored;
        if (int(d.Commands.size()) <= *j)
            d.Commands.resize(size_t(*j) + 1);
        ScriptCommandRecord &line = d.Commands[size_t(*j)];
        line.ModuleName = value;
        for (int k = 1; k <= kMaxParams; ++k)
            line.Params[size_t(k)] = fields.value(k + 2);
        d.CommandCount = *j;
        ++records_;
        return Outcome::Stored;
    } else if (key.contains(QLatin1String("CONSTANT"))) {
        const int k = constantSlot(key.mid(8));
        if (k < 1)
            return Outcome::Ignored;
        d.Constants[size_t(k)] = value;
        p.constants.set(size_t(k));
        ++records_;
        return Outcome::Stored;
    } else {
        return Outcome::Ignored;
    }
    if (!ok)
        return Outcome::Failed;
    p.keys.insert(key);
    ++records_;
    return Outcome::Stored;
}

bool ConfigReceiver::isComplete(QString *missing) const
{
    auto report = [&](const QString &what) {
        if (missing)
            *missing = what;
        return false;
    };
    if (!done_)
        return report(QStringLiteral("no CONFIG DONE"));
    for (const SettingKey &k : settingKeys())
        if (!k.mayBeLeftOut && !configKeys_.contains(QString(k.name).toUpper()))
            return report(QStringLiteral("CONFIG ") + k.name);
    for (int k = 1; k <= kConstantSlots; ++k)
        if (!globalConstants_.test(size_t(k)))
            return report(QStringLiteral("CONFIG GlobalConstant") + QString::number(k));
    for (size_t i = 0; i < modulesSeen_.size(); ++i)
        if (!modulesSeen_[i])
            return report(QStringLiteral("CONFIG UserDefinedModule") + QString::number(i));
    for (size_t n = 0; n < progress_.size(); ++n) {
        const Progress &p = progress_[n];
        for (const QString &k : requiredScannerKeys())
            if (!p.keys.contains(k))
                return report(scannerChannel(int(n)) + QLatin1Char(' ') + k);
        for (int k = 1; k <= kConstantSlots; ++k)
            if (!p.constants.test(size_t(k)))
                return report(scannerChannel(int(n)) + QStringLiteral(" Constant") + QString::number(k));
    }
    return true;
}

} // namespace corvane::proto
