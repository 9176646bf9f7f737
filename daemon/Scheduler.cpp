#include "daemon/Scheduler.h"

#include "core/FileSystem.h"
#include "core/ValueReading.h"
#include "daemon/DaemonUi.h"
#include "daemon/Logger.h"
#include "daemon/Processing.h"
#include "daemon/Scanner.h"
#include "daemon/ScriptRun.h"
#include "daemon/ScriptRunner.h"
#include "daemon/State.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace corvd {

using namespace corvane;

namespace {
constexpr LogKind kSystem = LogKind::System;
const QString kMomentFormat = QStringLiteral("dd-MMM-yyyy hh:mm:ss");
const QString kDateFormat = QStringLiteral("dd-MMM-yyyy");
constexpr int kMinuteMs = 60 * 1000;

// Schedules compare wall-clock times as written, so a change of daylight
// saving time neither skips nor repeats a firing: every moment is held as
// a plain date and time without zone shifts.
QDateTime wallTime(const QDate &d, const QTime &t)
{
    return QDateTime(d, QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
}
} // namespace

Scheduler::Scheduler(DaemonState &st, corvane::Clock &clock, DaemonUi &ui, Logger &log, Scanner &scanner,
                     ScriptRunner &runner, std::function<Processing &()> processing)
    : st_(st), clock_(clock), ui_(ui), log_(log), scanner_(scanner), runner_(runner), processing_(std::move(processing))
{
    polling_ = clock_.makeTimer([this] { pollingTick(); });
    idle_ = clock_.makeTimer([this] { idleTick(); });
    wakeUp_ = clock_.makeTimer([this] { wakeUpTick(); });
}

Scheduler::~Scheduler() = default;

// ------------------------------------------------------------ timers

void Scheduler::startPollingTimer(int periodMs) { polling_->start(periodMs); }
void Scheduler::stopPollingTimer() { polling_->stop(); }
bool Scheduler::pollingTimerActive() const { return polling_->isActive(); }
int Scheduler::pollingTimerPeriod() const { return polling_->interval(); }
void Scheduler::startIdleTimer() { idle_->start(kMinuteMs); }
void Scheduler::stopIdleTimer() { idle_->stop(); }
bool Scheduler::idleTimerActive() const { return idle_->isActive(); }
bool Scheduler::wakeUpTimerActive() const { return wakeUp_->isActive(); }

void Scheduler::switchOnWakeUpTimer()
{
    if (!wakeUp_->isActive())
        wakeUp_->start(kMinuteMs);
}

// ------------------------------------------------------------ time texts

QString Scheduler::momentText(const QDateTime &t)
{
    return QLocale::system().toString(t, kMomentFormat);
}

QString Scheduler::dateText(const QDate &d)
{
    return QLocale::system().toString(d, kDateFormat);
}

std::optional<QTime> Scheduler::parseTimeOfDay(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<QDateTime> Scheduler::parseMoment(const QString &text)
{
    const QString s = text.trimmed();
    for (const QLocale &loc : {QLocale::system(), QLocale::c()}) {
        const QDateTime t = loc.toDateTime(s, kMomentFormat);
        if (t.isValid())
            return wallTime(t.date(), t.time());
    }
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{1,2})-(\\d{1,2})-(\\d{4})(?:\\s+(\\d{1,2}:\\d{1,2}(?::\\d{1,2})?))?$"));
    const auto m = re.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return std::nullopt;
    QTime t(0, 0, 0);
    if (!m.captured(4).isEmpty()) {
        const auto tod = parseTimeOfDay(m.captured(4));
        if (!tod)
            return std::nullopt;
        t = *tod;
    }
    return wallTime(d, t);
}

bool Scheduler::hasDailyShape(const QString &interval)
{
    return (interval.size() == 5 && interval.at(2) == QLatin1Char(':'))
        || (interval.size() == 4 && interval.at(1) == QLatin1Char(':'));
}

QDateTime Scheduler::now() const
{
    const QDateTime n = clock_.now();
    return wallTime(n.date(), n.time());
}

QString Scheduler::todayText()
{
    const QDate d = clock_.now().date();
    if (d != todayDate_) {
        todayDate_ = d;
        todayText_ = dateText(d);
    }
    return todayText_;
}

std::optional<QDateTime> Scheduler::nextRunOf(int i)
{
    if (nextRunCache_.size() < st_.dirwatchers.size())
        nextRunCache_.resize(st_.dirwatchers.size());
    ParsedMoment &c = nextRunCache_[size_t(i)];
    const QString &text = st_.dirwatchers[size_t(i)].NextRun;
    if (c.text != text || (text.isEmpty() && c.value)) {
        c.text = text;
        c.value = parseMoment(text);
    }
    return c.value;
}

// ------------------------------------------------------------ schedules

void Scheduler::initEventTimers()
{
    DaemonState &st = st_;
    log_.writeLog(kSystem, QStringLiteral("Initializing Event Timers"), 0);
    const QDateTime n = now();
    const QString nowText = momentText(n);
    for (auto &dw : st.dirwatchers) {
        const QString &iv = dw.Interval;
        const bool colon = iv.contains(QLatin1Char(':'));
        const bool dash = iv.contains(QLatin1Char('-'));
        bool readable = true;
        if (iv == QLatin1String("*ON-STARTUP*")) {
            dw.ScheduleType = QStringLiteral("STARTUP");
            dw.NextRun = nowText;
        } else if (!colon && !dash) {
            dw.ScheduleType = QStringLiteral("NORMAL");
            dw.NextRun = nowText;
        } else if (colon && !dash) {
            dw.ScheduleType = QStringLiteral("TIME");
            dw.LastRun.clear();
            if (const auto t = parseTimeOfDay(iv)) {
                QDateTime next = wallTime(n.date(), *t);
                if (n.secsTo(next) < 0)
                    next = next.addDays(1);
                dw.NextRun = momentText(next);
            } else {
                dw.NextRun.clear();
                readable = false;
            }
        } else if (dash && !colon) {
            dw.ScheduleType = QStringLiteral("DATE");
            dw.LastRun.clear();
            dw.NextRun = iv + QLatin1Char(' ') + n.time().toString(QStringLiteral("hh:mm:ss"));
            const auto next = parseMoment(dw.NextRun);
            if (!next)
                readable = false;
            else if (n.secsTo(*next) < 0)
                dw.ScheduleArmed = false;
        } else {
            dw.ScheduleType = QStringLiteral("DATETIME");
            dw.LastRun.clear();
            dw.NextRun = iv;
            const auto next = parseMoment(iv);
            if (!next)
                readable = false;
            else if (n.secsTo(*next) < 0)
                dw.ScheduleArmed = false;
        }
        if (!readable) {
            // A schedule that cannot be read never fires; the others run on.
            dw.ScheduleArmed = false;
            if (dw.Enabled == 1)
                log_.writeLog(kSystem, QStringLiteral("WARNING-EVENT_TIMERS: Interval [%1] of Dirwatcher [%2] cannot be read; it will not fire")
                                         .arg(iv, dw.Name), 1);
        }
    }
}

bool Scheduler::isDue(int i, const QDateTime &n)
{
    const Dirwatcher &dw = st_.dirwatchers[size_t(i)];
    if (hasDailyShape(dw.Interval) && dw.LastRun == todayText())
        return false;
    const auto next = nextRunOf(i);
    if (!next)
        return false;
    const qint64 left = n.secsTo(*next);
    if (left <= 0)
        return true;
    // An interval counts real time: when the clock has been set back (the
    // end of daylight saving time, a corrected system clock) the next firing
    // lies further ahead than one interval, and it is due now instead of
    // only after the clock has caught up again.
    if (dw.ScheduleType == QLatin1String("NORMAL"))
        return double(left) > std::max(0.0, std::round(corvane::val(dw.Interval)));
    return false;
}

void Scheduler::logHalted()
{
    // A script that ended the program has logged "Program Stopped." as the
    // last line already; a halt line after it would read as if the daemon
    // were still there.
    if (!processing_().ending())
        log_.writeLog(kSystem, QStringLiteral("DAEMON HALTED!"), 0);
}

void Scheduler::pollingTick()
{
    DaemonState &st = st_;
    if (st.pollingBusy) {
        // Entered through the message pump of a tick that is still working.
        log_.writeLog(kSystem, QStringLiteral("Busy!!!"), 0);
        processing_().controlProcessing(Processing::Control::Stop);
        processing_().waitSeconds(60);
        processing_().controlProcessing(Processing::Control::Start);
        return;
    }

    Processing::RunningCode running(processing_());
    const int count = st.dirwatcherCount();
    for (int i = 0; i < count && i < st.dirwatcherCount(); ++i) {
        st.pollingBusy = true;
        lastFired_ = i;
        lastFiredGeneration_ = st.dirwatcherGeneration;
        st.dirwatchers[size_t(i)].ErrorActionActive = false;
        try {
            if (fireDirwatcher(i))
                return; // halted under a file; stays busy until the next start
        } catch (const std::exception &ex) {
            // This Dirwatcher is skipped for this tick; the others go on.
            log_.writeLog(kSystem, QStringLiteral("ERROR-MAIN_EVENT_LOOP: Error during Main-Event-Loop [%1]")
                                     .arg(QString::fromLocal8Bit(ex.what())), 2);
        } catch (...) {
            log_.writeLog(kSystem, QStringLiteral("ERROR-MAIN_EVENT_LOOP: Error during Main-Event-Loop [unknown error]"), 2);
        }
        clock_.pumpPending();
        if (!st.processing) {
            // Stopped meanwhile: the Dirwatchers after this one neither run
            // nor lose their schedules.
            logHalted();
            return;
        }
    }
    try {
        ui_.setTrayPicture(6);
    } catch (...) {
    }
    st.pollingBusy = false;
}

bool Scheduler::fireDirwatcher(int i)
{
    DaemonState &st = st_;
    auto dw = [&st, i]() -> Dirwatcher & { return st.dirwatchers[size_t(i)]; };
    if (dw().Enabled != 1 || !dw().ScheduleArmed)
        return false;
    if (!isDue(i, now()) || !isRunDay(i))
        return false;

    const bool autoLog = st.settings.AutoLogInternalCommands == 1;
    dw().LastRun = todayText();
    const bool scheduled = dw().Trigger == QLatin1String("TIME");
    if (!scheduled) {
        scanner_.splitInputFilter(i);
        scanner_.splitRejectFilter(i);
        scanner_.collectScannerFiles(i);
        log_.updateMonitor(i, MonitorState::Keep, {}, QString::number(dw().FileCount));
    }

    if (scheduled || dw().FileCount > 0) {
        ScriptRun run(st, i);
        run.withoutFile = scheduled;
        log_.updateMonitor(i, MonitorState::Active, QStringLiteral("Active"));
        if (dw().SingleFileHandling == 1) {
            // Only one file per firing: the first that may be processed at
            // all, so a hidden or read-only file cannot block the folder.
            if (scheduled)
                dw().FileCount = 1;
            else
                scanner_.keepFirstProcessableFile(i);
        }
        if (!scheduled) {
            for (int cur = 0; cur < dw().FileCount && cur < int(dw().Files.size()); ++cur) {
                dw().CurrentFile = cur;
                log_.updateMonitor(i, MonitorState::Keep, {}, QString::number(dw().FileCount - cur));
                const QString path = dw().Files[size_t(cur)].ScanPathFileName;
                // One look at the file serves the existence and the state test.
                Scanner::FileLook look = scanner_.lookAt(path);
                if (look.present()) {
                    if (autoLog)
                        log_.writeLog(run.log(), QStringLiteral("Found file: [%1]").arg(path), 0);
                    if (scanner_.getFileState(i, look) == FileState::Free) {
                        st.commandFailed = false;
                        runner_.executeCommandScript(run);
                        if (autoLog && !processing_().ending()) // a script that ended the program is not done
                            log_.writeLog(run.log(), QStringLiteral("Done."), 0);
                        dw().RunCount += 1;
                    }
                }
                clock_.pumpPending();
                if (!st.processing) {
                    logHalted();
                    return true;
                }
            }
        } else {
            if (autoLog)
                log_.writeLog(run.log(), QStringLiteral("Executing commands of Dirwatcher [%1]").arg(dw().Name), 0);
            st.commandFailed = false;
            runner_.executeCommandScript(run);
            if (autoLog && !processing_().ending()) // a script that ended the program is not done
                log_.writeLog(run.log(), QStringLiteral("Done."), 0);
        }
        // While the scripts ran, a capped log file may have gone over its
        // limit by up to a quarter; it rests within it from here on.
        log_.finishTrims();
        log_.updateMonitor(i, MonitorState::Idle, QStringLiteral("Idle"), QStringLiteral("0"), QStringLiteral(" "));
    }

    // The next firing, counted from the end of this one.
    const QString &type = dw().ScheduleType;
    if (type == QLatin1String("NORMAL")) {
        const qint64 secs = qint64(std::llround(corvane::val(dw().Interval)));
        dw().NextRun = momentText(now().addSecs(secs));
    } else if (type == QLatin1String("TIME")) {
        const auto t = parseTimeOfDay(dw().Interval);
        if (t)
            dw().NextRun = momentText(wallTime(clock_.now().date().addDays(1), *t));
        else
            dw().ScheduleArmed = false;
    } else {
        dw().ScheduleArmed = false; // STARTUP, DATE, DATETIME fire once
    }
    return false;
}

// ------------------------------------------------------------ small timers

void Scheduler::wakeUpTick()
{
    const DaemonState &st = st_;
    if (st.settings.AutoRestart.isEmpty() || st.processing)
        return;
    // An AutoRestart that is no time of day never wakes the daemon.
    const auto t = parseTimeOfDay(st.settings.AutoRestart);
    if (!t)
        return;
    const QTime n = clock_.now().time();
    const int d = QTime(n.hour(), n.minute(), n.second()).secsTo(*t); // no wrap at midnight
    if (d >= -89 && d <= 89) {
        log_.writeLog(kSystem, QStringLiteral("Waking up daemon....."), 0);
        processing_().controlProcessing(Processing::Control::Start);
    }
}

void Scheduler::idleTick()
{
    DaemonState &st = st_;
    st.idleMinutes += 1;
    if (st.idleMinutes >= st.settings.IdleTimestampValue) {
        log_.writeLog(kSystem, QStringLiteral("Idle"), 0);
        st.idleMinutes = 0;
    }
}

// ------------------------------------------------------------ days

int Scheduler::lastFired() const
{
    return lastFiredGeneration_ == st_.dirwatcherGeneration ? lastFired_ : 0;
}

bool Scheduler::isRunDay(int i)
{
    const int w = dayOfWeekToday().toInt();
    const QString &days = st_.dirwatchers.at(size_t(i)).RunDays;
    return w >= 1 && days.size() >= w && days.at(w - 1) == QLatin1Char('1');
}

QString Scheduler::dayOfWeekToday() { return corvane::dayOfWeekOf(clock_.now().date()); }

QString Scheduler::weekNumberToday() { return corvane::weekNumberOf(clock_.now().date()); }

} // namespace corvd
