/*
 * Asks a time server for the time over SNTP, logs it in this computer's zone and, as the
 * parameters ask, sets the system clock and stores formatted date and time in script variables.
 * The run does this in that order and stops at the first failure, so a clock that cannot be set
 * also leaves the variables unwritten. The clock is set through a replaceable function object
 * shared by the whole process. A small formatter turns the stored patterns into text, and the
 * setup form offers patterns written for it.
 */
#include "ClockFetch.h"

#include "Sntp.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace corvane::plugins::clockfetch {

using network::ServerName;

Identity ClockFetchCommand::identity() const
{
    return corvane::plugin::network::networkIdentity(QStringLiteral("ClockFetch"));
}

// Splits the milliseconds since the epoch into whole seconds and a nanosecond rest: 1500 ms become
// tv_sec 1 and tv_nsec 500000000. The epoch count does not depend on the zone of `when`, so UTC
// and local values of one instant set the same time.
bool setSystemClock(const QDateTime &when, QString *error)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    timespec ts{};
    ts.tv_sec = time_t(ms / 1000);
    ts.tv_nsec = long(ms % 1000) * 1000000L;
    if (clock_settime(CLOCK_REALTIME, &ts) == 0)
        return true;
    // errno is copied at once, since the string calls below may change it. EPERM means that the
    // process lacks the privilege to set the clock.
    const int err = errno;
    if (error)
        *error = err == EPERM ? QStringLiteral("no right to set the system clock")
                              : QString::fromLocal8Bit(strerror(err));
    return false;
}

// Hands out a reference to one static object, which starts as setSystemClock. An assignment
// through it holds for later runs too, until something else is assigned.
ClockSetter &clockSetter()
{
    static ClockSetter setter = setSystemClock;
    return setter;
}

// Walks the pattern in runs of one letter, upper and lower case alike, and turns each token run
// into a value whose form depends on the run's length. For 14:05 on 9 March, "dd-mm hh:mm" gives
// "09-03 14:05". An empty pattern gives an empty text.
QString formatDateTime(const QString &pattern, const QDateTime &when, const QLocale &locale)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // Keeps the last two digits and pads with a zero: 5 gives "05" and 2024 gives "24", so it
    // serves the short year as well.
    auto two = [](int v) { return QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0')); };
    QString out;
    bool afterHour = false; // "mm" right after an hour token means minutes
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i].toLower();
        qsizetype n = 1;
        while (i + n < pattern.size() && pattern[i + n].toLower() == c)
            ++n;
        const bool token = QStringLiteral("dmyhns").contains(c);
        // Other characters are copied in their own case and leave afterHour as it was. That is how
        // the colon in "hh:mm" lets the "mm" behind it still mean minutes.
        if (!token) {
            out += pattern.mid(i, n);
            i += n;
            continue;
        }
        i += n;
        switch (c.unicode()) {
        case 'd':
            out += n == 1 ? QString::number(d.day())
                 : n == 2 ? two(d.day())
                 : n == 3 ? locale.dayName(d.dayOfWeek(), QLocale::ShortFormat)
                          : locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
            break;
        case 'm':
            // Three or more letters name the month even after an hour. An "n" run gives minutes
            // wherever it stands.
            if (afterHour && n <= 2)
                out += n == 1 ? QString::number(t.minute()) : two(t.minute());
            else
                out += n == 1 ? QString::number(d.month())
                     : n == 2 ? two(d.month())
                     : n == 3 ? locale.monthName(d.month(), QLocale::ShortFormat)
                              : locale.monthName(d.month(), QLocale::LongFormat);
            break;
        case 'y':
            out += n <= 2 ? two(d.year()) : QString::number(d.year());
            break;
        case 'h':
            out += n == 1 ? QString::number(t.hour()) : two(t.hour());
            break;
        case 'n':
            out += n == 1 ? QString::number(t.minute()) : two(t.minute());
            break;
        case 's':
            out += n == 1 ? QString::number(t.second()) : two(t.second());
            break;
        }
        // Reached by token runs only, so another token in between ends the hour's effect: in
        // "hh:ss mm" the "mm" is the month.
        afterHour = c == QLatin1Char('h');
    }
    return out;
}

void ClockFetchCommand::run(Work &w, const QStringList &)
{
    const QString server = w.param(1);
    const bool setClock = w.isOn(2);
    // The failing paths below share this message. The reason comes from `why`, which the called
    // functions fill, or from a caught exception.
    auto failed = [&](const QString &description) {
        w.fail(QStringLiteral("ERROR_CLOCKFETCH: Could not request/set date/time from server [%1] [%2]")
                   .arg(server, description));
    };
    w.info(setClock ? QStringLiteral("Synchronizing time with [%1]").arg(server)
                    : QStringLiteral("Requesting time from [%1]").arg(server));
    try {
        QString why;
        const std::optional<ServerName> name = network::parseServerName(server, network::kSntpPort, &why);
        if (!name) {
            failed(why);
            return;
        }
        // Each wait of the fetch goes through this lambda to the Work object; when it returns
        // false, the fetch gives up with the reason "stopped".
        const std::optional<QDateTime> utc =
            network::fetchSntpTime(
                *name, [&w](int ms, const std::function<bool()> &done) { return w.waitUntil(ms, done); },
                kAnswerTimeoutMs, &why);
        if (!utc) {
            failed(why);
            return;
        }
        // The server speaks UTC; scripts and the log see this computer's zone.
        const QDateTime local = utc->toLocalTime();
        const QLocale locale = QLocale::system();
        w.info(QStringLiteral("Time on [%1] is %2 %3")
                   .arg(server, locale.toString(local.date(), QLocale::ShortFormat),
                        local.time().toString(QStringLiteral("HH:mm:ss"))));
        // The setter gets the UTC value, which names the same instant as `local`. It must succeed
        // before any variable is written.
        if (setClock) {
            if (!clockSetter()(*utc, &why)) {
                failed(why);
                return;
            }
            w.info(QStringLiteral("Local date/time synchronized with server [%1]").arg(server));
        }
        // Date and time are both formatted from the one reply, so the two variables describe the
        // same instant. Either pattern may hold any token; only the position, 9 or 10, tells them
        // apart.
        if (w.isOn(3))
            w.setVariable(w.param(4), w.param(5), formatDateTime(w.param(9), local));
        if (w.isOn(6))
            w.setVariable(w.param(7), w.param(8), formatDateTime(w.param(10), local));
    } catch (const std::exception &e) {
        failed(QString::fromUtf8(e.what()));
    }
}

FormSpec setupForm()
{
    const QStringList scopes{QStringLiteral("LOCAL"), QStringLiteral("GLOBAL")};
    using S = FormField::Store;
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandClockFetch");
    spec.title = QStringLiteral("Edit Command: ClockFetch");
    spec.frame = QStringLiteral("Command: ClockFetch");
    spec.paramCount = 10;
    // The numbers are the parameter positions that run reads, so both must change together: 3, 4,
    // 5 and 9 belong to the date, 6, 7, 8 and 10 to the time. Patterns added here must use tokens
    // that formatDateTime knows.
    spec.fields = {
        FormField::text(QStringLiteral("txtTimeServer"), QStringLiteral("NT-TimeServer :"), 1, true,
                        QStringLiteral("picShowPopup2")),
        FormField::check(QStringLiteral("chkSetTime"), QStringLiteral("Sync Client-time with Server-time"), 2),
        FormField::check(QStringLiteral("chkSaveDate"), QStringLiteral("Put Date in Variable :"), 3),
        FormField::variableNumber(QStringLiteral("cmbVarNum"), QStringLiteral("Date variable :"), 4),
        FormField::options(QStringLiteral("optDateScope"), QStringLiteral("Save Date"), 5, scopes, S::Text),
        FormField::check(QStringLiteral("chkSaveTime"), QStringLiteral("Put Time in Variable :"), 6),
        FormField::variableNumber(QStringLiteral("cmbVarNumTime"), QStringLiteral("Time variable :"), 7),
        FormField::options(QStringLiteral("optTimeScope"), QStringLiteral("Save Time"), 8, scopes, S::Text),
        FormField::choice(QStringLiteral("cmbFormatDate"), QStringLiteral("Format :"), 9,
                          {"dd", "ddd", "dddd", "mm", "mmm", "mmmm", "yy", "yyyy", "dd-mm-yy", "dd-mm-yyyy",
                           "dd-mmm-yy", "dd-mmm-yyyy"},
                          S::Text),
        FormField::choice(QStringLiteral("cmbFormatTime"), QStringLiteral("Format :"), 10,
                          {"hh", "ss", "hh:mm", "hh:mm:ss"}, S::Text),
    };
    // Each frame's list, options and format wait for its box; a ticked box
    // needs its variable and format.
    for (const auto &[box, number, scope, format] :
         {std::array<QString, 4>{QStringLiteral("chkSaveDate"), QStringLiteral("cmbVarNum"), QStringLiteral("optDateScope"),
                                 QStringLiteral("cmbFormatDate")},
          std::array<QString, 4>{QStringLiteral("chkSaveTime"), QStringLiteral("cmbVarNumTime"),
                                 QStringLiteral("optTimeScope"), QStringLiteral("cmbFormatTime")}}) {
        spec.rules.push_back(FormRule::enableWhen({number, scope, format}, box));
        spec.rules.push_back(FormRule::requireWhen({number, format}, box));
    }
    // Finds the two pattern lists by their common prefix; a new field whose name starts the same
    // way would get this setting too.
    for (FormField &f : spec.fields)
        if (f.name.startsWith(QLatin1String("cmbFormat")))
            f.noneAllowed = true;
    return spec;
}

std::optional<QStringList> ClockFetchCommand::edit(const SetupContext &context, const QStringList &data)
{
    // This dialog's picker offers the bare constant names, not their values.
    SetupContext bare = context;
    bare.localConstantCaptions.clear();
    bare.globalConstantCaptions.clear();
    return runSetupForm(setupForm(), bare, data);
}

} // namespace corvane::plugins::clockfetch
