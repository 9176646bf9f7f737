/*
 * Keeps the list box, the editor fields and the stored records in step while the user edits.
 * Selecting an entry copies its record into the editor, derives which controls are enabled and
 * then tells the listeners; a setter goes the other way and writes one value into the editor and
 * into the current record. The list of names and the vector of records share one index, so
 * whatever adds, removes or reorders one must do the same to the other. Text checks run when a box
 * is left, not while typing, and they correct through the same setters so that the record follows.
 */
#include "manager/dirwatcher/DirwatcherList.h"

#include "core/ConfigFormat.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace corv {

QString stableTimerText(double v)
{
    // The editor shows the number as the configuration file holds it.
    return corvane::formatConfigNumber(v);
}

bool isValidDirwatcherName(const QString &name)
{
    // The text is judged as it stands, without trimming. "configuration" is refused because case
    // is ignored, while "CONFIGURATION2" passes because the whole name is compared.
    if (name.isEmpty() || name.compare(corvane::kGlobalSectionName, Qt::CaseInsensitive) == 0)
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('\n')
            || c == QLatin1Char('\r'))
            return false;
    return true;
}

QString normalizeFilterText(const QString &text)
{
    // " *.txt " becomes "*.txt", and "*.a ; *.b;" becomes "*.a;*.b;". Splitting keeps empty parts,
    // so joining gives back as many separators as there were.
    if (!text.contains(QLatin1Char(';')))
        return text.trimmed();
    QStringList parts = text.split(QLatin1Char(';'));
    for (QString &p : parts)
        p = p.trimmed();
    return parts.join(QLatin1Char(';'));
}

// Shared by adding, copying and renaming, so the same rule is explained in the same words.
void refuseDirwatcherName(MessageBoxes &boxes)
{
    boxes.show(QStringLiteral("Invalid Dirwatcher Name"),
               QStringLiteral("A Dirwatcher name must not be empty, must not contain \"[\", \"]\" or a line "
                              "break, and must not be \"CONFIGURATION\"."),
               BoxIcon::Warning, BoxButtons::Ok);
}

// Compares the two texts as wholes, not entry by entry: "*.TXT" equals "*.txt", but "a;b" differs
// from "b;a". Two empty texts count as equal, so a caller that allows empty filters must test for
// that first.
bool sameFilter(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool numericValue(const QString &text, double *value)
{
    bool ok = false;
    // The C locale keeps "1.5" readable whatever the system's own decimal sign is. Empty text
    // fails the conversion, and the finite test turns away "inf" and "nan", which the conversion
    // would accept. The output value is written on success only.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return false;
    if (value)
        *value = v;
    return true;
}

namespace {

// A stable timer the editor takes: the whole text a number above 0.
bool stableTimerValue(const QString &t, double *value)
{
    // Stricter than numericValue: "0" and "-3" are numbers but are not taken here, and the
    // caller's value is then left alone.
    double v = 0;
    if (!numericValue(t, &v) || !(v > 0))
        return false;
    *value = v;
    return true;
}

} // namespace

DirwatcherList::DirwatcherList(ManagerState &state, MessageBoxes &boxes) : st_(state), boxes_(boxes)
{
    // These captions carry the number alone, from "<LC1>" to "<LC15>"; the refresh functions later
    // append the constant's value. The list of names stays empty here until the records are loaded
    // into it.
    for (int k = 0; k < 15; ++k) {
        localCaptions[size_t(k)] = QStringLiteral("<LC%1>").arg(k + 1);
        globalCaptions[size_t(k)] = QStringLiteral("<GC%1>").arg(k + 1);
    }
}

void DirwatcherList::notify()
{
    changed.notify();
}

// Both indexes are tested because clearing the selection leaves currentDirwatcher at its old
// value. The pointer leads into the vector, so it must not be kept across adding, removing or
// reordering records.
DirwatcherRecord *DirwatcherList::current()
{
    if (selectedIndex < 0 || st_.currentDirwatcher < 0 || st_.currentDirwatcher >= st_.dirwatcherCount())
        return nullptr;
    return &st_.dirwatchers[size_t(st_.currentDirwatcher)];
}

void DirwatcherList::select(int index)
{
    // An index outside the list, such as the -1 of an empty combo box, drops the selection. From
    // then on current() gives null, and the setters change the editor without touching a record.
    if (index < 0 || index >= names.size()) {
        selectedIndex = -1;
        editor.chkEnabledEnabled = false;
        notify();
        return;
    }
    // Set before the record is shown, because showDirwatcher notifies at its end and listeners
    // read the selection then.
    selectedIndex = index;
    editor.chkEnabledEnabled = true;
    showDirwatcher(index);
}

// Returns true when the name must not be used; the user has then seen a message and the name box
// is empty. Names are compared without regard to case, so "Scan" is refused when "scan" exists.
bool DirwatcherList::duplicateOrInvalid(const QString &name)
{
    if (!isValidDirwatcherName(name)) {
        refuseDirwatcherName(boxes_);
    } else {
        const auto taken = std::find_if(st_.dirwatchers.begin(), st_.dirwatchers.end(), [&](const DirwatcherRecord &d) {
            return d.Name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (taken == st_.dirwatchers.end())
            return false;
        boxes_.show(QStringLiteral("Dirwatcher Exists"),
                    QStringLiteral("Dirwatcher <") + name + QStringLiteral("> already exists!"), BoxIcon::Warning,
                    BoxButtons::Ok);
    }
    nameBox.clear();
    notify();
    return true;
}

void DirwatcherList::appendAndSelect(DirwatcherRecord rec)
{
    // The record is moved away here, so the name has to be read back from the vector's last
    // element. Both lists grow by one before the new last entry is selected: with three entries
    // present, the fourth gets index 3.
    st_.dirwatchers.push_back(std::move(rec));
    names.append(st_.dirwatchers.back().Name);
    select(int(names.size()) - 1);
}

bool DirwatcherList::addDirwatcher()
{
    const QString name = nameBox;
    if (duplicateOrInvalid(name))
        return false;
    // What a new Dirwatcher gets beyond the record's own defaults.
    DirwatcherRecord d;
    d.Name = name;
    d.Description = name;
    d.Trigger = QStringLiteral("TIME");
    d.IncludeSubdir = 1;
    // The interval is text because the same field can also hold a time, a date or "*ON-STARTUP*".
    d.Interval = QStringLiteral("30");
    d.StableTimer = 20;
    d.InputFilter = QStringLiteral("*");
    d.RemoveRejected = true;
    d.InitialLocalsValue = QStringLiteral("0");
    d.Enabled = 1;
    appendAndSelect(std::move(d));
    return true;
}

bool DirwatcherList::copyDirwatcher()
{
    const QString name = nameBox;
    // Tested before the name, so that with no source to copy no message appears and the name box
    // keeps its text.
    if (st_.currentDirwatcher < 0 || st_.currentDirwatcher >= st_.dirwatcherCount())
        return false;
    if (duplicateOrInvalid(name))
        return false;
    // Everything the source holds, its script and constants included; the
    // copy's description is its own name.
    DirwatcherRecord d = st_.dirwatchers[size_t(st_.currentDirwatcher)];
    // The record was copied by value, so growing the vector in appendAndSelect cannot disturb it
    // even if the elements move in memory.
    d.Name = name;
    d.Description = name;
    appendAndSelect(std::move(d));
    return true;
}

// Derives the caption and the enabled flags from the editor's state, trigger and reject text. It
// must run after any of those three changes and before listeners are told.
void DirwatcherList::toggleSetup()
{
    static const char *captions[] = {"Disabled", "Enabled", "Standby"};
    // The clamp keeps the array index valid, since a loaded record's state arrives here unchecked:
    // -1 reads "Disabled".
    editor.enabledCaption = QLatin1String(captions[std::clamp(editor.enabled, 0, 2)]);
    editor.scannerOptionsEnabled = editor.enabled == 1 || editor.enabled == 2;
    const bool hot = editor.fileTrigger;
    editor.scanDirEnabled = editor.inputButtonEnabled = editor.filterEnabled = editor.rejectEnabled
        = editor.includeSubdirEnabled = editor.singleFilesEnabled = hot;
    // The reject options need both a hot folder and some reject text, which is why setReject calls
    // this function while the plain text setters don't.
    editor.fraRejectEnabled = hot && !editor.reject.isEmpty();
}

void DirwatcherList::showDirwatcher(int index)
{
    if (index < 0 || index >= st_.dirwatcherCount())
        return;
    // From here on the setters write into this record, provided an entry is selected. The copying
    // below goes straight into the editor fields, so showing a record changes nothing in it.
    st_.currentDirwatcher = index;
    const DirwatcherRecord &d = st_.dirwatchers[size_t(index)];
    editor.fileTrigger = d.Trigger == QLatin1String("FILE");
    editor.description = d.Description;
    editor.scanDirectory = d.ScanDirectory;
    editor.includeSubdir = d.IncludeSubdir;
    editor.filter = d.InputFilter;
    editor.reject = d.RejectFilter;
    // Of the three flags the last one set wins: a record with both Skip and Move set shows Move.
    if (d.SkipRejected)
        editor.rejectOption = RejectOption::Skip;
    if (d.RemoveRejected)
        editor.rejectOption = RejectOption::Remove;
    if (d.MoveRejected)
        editor.rejectOption = RejectOption::Move;
    editor.rejectMove = d.MoveRejectedDirectory;
    editor.interval = d.Interval;
    editor.stableTimer = stableTimerText(d.StableTimer);
    editor.singleFiles = d.SingleFileHandling;
    editor.enabled = d.Enabled;
    editor.initialLocals = d.InitialLocalsValue;
    // Comes after all fields are copied, because it reads the state, trigger and reject text.
    // Notifying last lets the views see one complete record.
    toggleSetup();
    notify();
}

void DirwatcherList::removeDirwatcher()
{
    if (selectedIndex < 0 || selectedIndex >= st_.dirwatcherCount()) {
        boxes_.show(QStringLiteral("No Dirwatcher Selected"),
                    QStringLiteral("No Dirwatcher selected in <Dirwatcher List>"), BoxIcon::Warning,
                    BoxButtons::Ok);
        return;
    }
    const QString name = names.at(selectedIndex);
    // Anything but an explicit Yes keeps the Dirwatcher.
    if (boxes_.show(QStringLiteral("Remove Dirwatcher"),
                    QStringLiteral("Are you sure you want to remove [") + name + QStringLiteral("]"),
                    BoxIcon::None, BoxButtons::YesNo, BoxAnswer::No)
        != BoxAnswer::Yes)
        return;
    // The same index is removed from both lists, or later entries would show another record's
    // name.
    st_.dirwatchers.erase(st_.dirwatchers.begin() + selectedIndex);
    names.removeAt(selectedIndex);
    if (!names.isEmpty()) {
        // The first entry is selected whichever one was removed. This also brings
        // currentDirwatcher back into range: after removing index 2 of three records it would
        // still be 2 with two records left.
        select(0);
    } else {
        // The selection goes first because clearing the fields already notifies. The second notify
        // below passes on the flag set after that.
        selectedIndex = -1;
        clearDirwatcherFields();
        editor.chkEnabledEnabled = false;
        notify();
    }
}

void DirwatcherList::clearDirwatcherFields()
{
    // The fields are cleared directly rather than through the setters, so no record is emptied
    // along with them.
    editor.description.clear();
    editor.scanDirectory.clear();
    editor.filter.clear();
    editor.reject.clear();
    editor.interval.clear();
    editor.stableTimer.clear();
    editor.rejectMove.clear();
    editor.rejectOption = RejectOption::Skip;
    editor.singleFiles = 0;
    editor.includeSubdir = 0;
    editor.enabled = 0;
    toggleSetup();
    notify();
}

// Does no checking of its own; renameFromDialog decides whether the name may be used. Record and
// list entry are changed together.
void DirwatcherList::renameDirwatcher(const QString &newName)
{
    DirwatcherRecord *d = current();
    if (!d)
        return;
    d->Name = newName;
    names[selectedIndex] = newName;
    notify();
}

bool DirwatcherList::renameFromDialog(const QString &newName)
{
    if (!isValidDirwatcherName(newName)) {
        refuseDirwatcherName(boxes_);
        return false;
    }
    for (int i = 0; i < st_.dirwatcherCount(); ++i) {
        // The current Dirwatcher is left out of the comparison, so changing only the case of its
        // own name, "scan" to "Scan", is allowed.
        if (i != st_.currentDirwatcher
            && st_.dirwatchers[size_t(i)].Name.compare(newName, Qt::CaseInsensitive) == 0) {
            boxes_.show(QStringLiteral("DIRWATCHER EXISTS"),
                        QStringLiteral("Dirwatcher [") + newName + QStringLiteral("] already exists!"),
                        BoxIcon::Warning, BoxButtons::Ok);
            return false;
        }
    }
    renameDirwatcher(newName);
    return true;
}

// Records number their constants from 1 to 15 while the buffer starts at 0, so constant 1 comes
// from buffer slot 0 and constant 15 from slot 14. With nothing selected only the menu captions
// are renewed.
void DirwatcherList::storeLocalConstants()
{
    if (DirwatcherRecord *d = current())
        for (int k = 1; k <= 15; ++k)
            d->Constants[size_t(k)] = st_.constantsBuffer[size_t(k - 1)];
    refreshLocalConstantMenu();
}

// Uses the same shift by one, but needs no selection because these constants belong to the whole
// state.
void DirwatcherList::storeGlobalConstants()
{
    for (int k = 1; k <= 15; ++k)
        st_.globalConstants[size_t(k)] = st_.constantsBuffer[size_t(k - 1)];
    refreshGlobalConstantMenu();
}

void DirwatcherList::refreshLocalConstantMenu()
{
    // With constant 3 set to "abc" the caption reads "<LC3> abc"; with no selection it ends after
    // the blank. The value is appended after the number is filled in, so a "%1" inside a value
    // stays as it is.
    const DirwatcherRecord *d = current();
    for (int k = 1; k <= 15; ++k)
        localCaptions[size_t(k - 1)]
            = QStringLiteral("<LC%1> ").arg(k) + (d ? d->Constants[size_t(k)] : QString());
    notify();
}

void DirwatcherList::refreshGlobalConstantMenu()
{
    for (int k = 1; k <= 15; ++k)
        globalCaptions[size_t(k - 1)] = QStringLiteral("<GC%1> ").arg(k) + st_.globalConstants[size_t(k)];
    notify();
}

void DirwatcherList::showRunDays()
{
    // A record whose text is not seven characters long leaves the boxes as they were. "1111100"
    // ticks Monday to Friday.
    const DirwatcherRecord *d = current();
    if (!d || d->RunDays.size() != 7)
        return;
    // Ticked exactly where the daemon runs: on a "1".
    for (int i = 0; i < 7; ++i)
        runDayBoxes[size_t(i)] = d->RunDays.at(i) == QLatin1Char('1');
}

void DirwatcherList::storeRunDays()
{
    DirwatcherRecord *d = current();
    if (!d)
        return;
    // Writes one character per box in the order showRunDays reads them, which gives the seven
    // characters it asks for.
    QString s;
    for (bool b : runDayBoxes)
        s += b ? QLatin1Char('1') : QLatin1Char('0');
    d->RunDays = s;
}

void DirwatcherList::fillOrganizeList()
{
    organizeList.clear();
    for (const DirwatcherRecord &d : st_.dirwatchers)
        organizeList.append(d.Name);
}

// Matches each wanted name to a record and takes over the result only when all of them were found.
// The size check and the failed search both leave the present order untouched.
void DirwatcherList::applyOrganizeOrder(const QStringList &orderedNames)
{
    if (orderedNames.size() != st_.dirwatcherCount())
        return;
    std::vector<DirwatcherRecord> reordered;
    // Marks records already used, so two records with the same name are each placed once, in their
    // present order.
    std::vector<bool> taken(st_.dirwatchers.size(), false);
    for (const QString &n : orderedNames) {
        bool found = false;
        for (size_t i = 0; i < st_.dirwatchers.size(); ++i) {
            if (!taken[i] && st_.dirwatchers[i].Name == n) {
                taken[i] = true;
                // Copied, not moved: a later name may still fail to match, and the original
                // records must then be whole.
                reordered.push_back(st_.dirwatchers[i]);
                found = true;
                break;
            }
        }
        if (!found)
            return; // not a permutation: keep the list as it is
    }
    st_.dirwatchers = std::move(reordered);
    // Rebuilds the names in the new order and selects the first entry.
    reloadFromState();
}

void DirwatcherList::reloadFromState()
{
    names.clear();
    // By reference, because the normalised filters are written back into the records. The names
    // must be complete before select(0), which checks its index against them.
    for (DirwatcherRecord &d : st_.dirwatchers) {
        // A loaded filter gets what typing it would give.
        d.InputFilter = normalizeFilterText(d.InputFilter);
        d.RejectFilter = normalizeFilterText(d.RejectFilter);
        names.append(d.Name);
    }
    if (names.isEmpty()) {
        selectedIndex = -1;
        clearDirwatcherFields();
        editor.chkEnabledEnabled = false;
        notify();
    } else {
        select(0);
    }
}

// ------------------------------------------------------------ change handlers

void DirwatcherList::setTrigger(bool fileTrigger)
{
    editor.fileTrigger = fileTrigger;
    if (DirwatcherRecord *d = current())
        d->Trigger = fileTrigger ? QStringLiteral("FILE") : QStringLiteral("TIME");
    toggleSetup();
    notify();
}

// Generates the setters for text that has no effect on which controls are enabled, so they skip
// toggleSetup. The text is stored as typed; filters are tidied when their box is left.
#define CORV_TEXT_HANDLER(setter, field, recordField)                                              \
    void DirwatcherList::setter(const QString &t)                                                \
    {                                                                                              \
        editor.field = t;                                                                          \
        if (DirwatcherRecord *d = current())                                                       \
            d->recordField = t;                                                                    \
        notify();                                                                                  \
    }

CORV_TEXT_HANDLER(setDescription, description, Description)
CORV_TEXT_HANDLER(setScanDirectory, scanDirectory, ScanDirectory)
CORV_TEXT_HANDLER(setFilter, filter, InputFilter)
CORV_TEXT_HANDLER(setRejectMove, rejectMove, MoveRejectedDirectory)
CORV_TEXT_HANDLER(setInterval, interval, Interval)
CORV_TEXT_HANDLER(setInitialLocals, initialLocals, InitialLocalsValue)
#undef CORV_TEXT_HANDLER

void DirwatcherList::setReject(const QString &t)
{
    editor.reject = t;
    if (DirwatcherRecord *d = current())
        d->RejectFilter = t;
    // Going from empty to "*.tmp", or back, switches the reject options on or off.
    toggleSetup();
    notify();
}

void DirwatcherList::setStableTimer(const QString &t)
{
    // The box text is kept exactly as typed. Reformatting it from the stored number would turn
    // "1.0" into "1" while the user is on the way to "1.05".
    editor.stableTimer = t;
    // A half-typed or non-positive value leaves the last good one stored.
    double v = 0;
    if (DirwatcherRecord *d = current(); d && stableTimerValue(t, &v))
        d->StableTimer = v;
    notify();
}

// Tests for empty text first, then for a clash with the reject filter, and tidies blanks last.
// Corrections go through the setters so that the record gets them too.
LeaveResult DirwatcherList::leaveFilter()
{
    if (editor.filter.isEmpty()) {
        boxes_.show(QStringLiteral("Empty Filter"), QStringLiteral("<Filter> value cannot be empty!"),
                    BoxIcon::Information);
        setFilter(QStringLiteral("*"));
        // "*" against a reject of "*" would reject every file: the reject
        // gives way, since an empty reject filter is valid.
        if (sameFilter(editor.filter, editor.reject))
            setReject(QString());
        return LeaveResult::MoveOn;
    }
    // The box being left is the one that gives way: here the filter is emptied, in leaveReject the
    // reject text.
    if (sameFilter(editor.filter, editor.reject)) {
        boxes_.show(QStringLiteral("ERROR"), QStringLiteral("<Filter> and <Reject> cannot have the same value!"),
                    BoxIcon::Warning);
        setFilter(QString());
        return LeaveResult::KeepFocus;
    }
    const QString n = normalizeFilterText(editor.filter);
    // Skipped when nothing would change, which spares the listeners a needless call.
    if (n != editor.filter)
        setFilter(n);
    return LeaveResult::MoveOn;
}

LeaveResult DirwatcherList::leaveReject()
{
    // An empty reject filter is valid, so it is exempt from the comparison.
    if (!editor.reject.isEmpty() && sameFilter(editor.reject, editor.filter)) {
        boxes_.show(QStringLiteral("ERROR"), QStringLiteral("<Reject> and <Filter> cannot have the same value!"),
                    BoxIcon::Warning);
        setReject(QString());
        return LeaveResult::KeepFocus;
    }
    const QString n = normalizeFilterText(editor.reject);
    if (n != editor.reject)
        setReject(n);
    return LeaveResult::MoveOn;
}

LeaveResult DirwatcherList::leaveInterval()
{
    // Only emptiness is corrected, as the text may be seconds, a time, a date or "*ON-STARTUP*".
    if (editor.interval.isEmpty()) {
        boxes_.show(QStringLiteral("Empty Interval"), QStringLiteral("<Interval> value cannot be empty!"),
                    BoxIcon::Information);
        setInterval(QStringLiteral("20"));
    }
    return LeaveResult::MoveOn;
}

LeaveResult DirwatcherList::leaveStableTimer()
{
    if (numericValue(editor.stableTimer))
        return LeaveResult::MoveOn;
    boxes_.show(QStringLiteral("Illegal Value"),
                QStringLiteral("Illegal <StableTimer> value, must be a numeric value!"), BoxIcon::Warning);
    // Going through the setter puts 20 into the record as well as into the box.
    setStableTimer(QStringLiteral("20"));
    return LeaveResult::KeepFocus;
}

QString DirwatcherList::intervalUnit() const
{
    // A ":" marks a time and a "-" a date, neither of which is counted in seconds: "300" gets
    // "sec.", "08:30" gets no unit.
    const QString &t = editor.interval;
    if (t.contains(QLatin1Char(':')) || t.contains(QLatin1Char('-')) || t == QLatin1String("*ON-STARTUP*"))
        return QString();
    return QStringLiteral("sec.");
}

void DirwatcherList::setIncludeSubdir(int v)
{
    editor.includeSubdir = v;
    if (DirwatcherRecord *d = current())
        d->IncludeSubdir = v;
    notify();
}

void DirwatcherList::setSingleFiles(int v)
{
    editor.singleFiles = v;
    if (DirwatcherRecord *d = current())
        d->SingleFileHandling = v;
    notify();
}

void DirwatcherList::setRejectOption(RejectOption o)
{
    editor.rejectOption = o;
    if (DirwatcherRecord *d = current()) {
        // One flag is set and the other two are cleared, so showDirwatcher reads the same choice
        // back.
        d->SkipRejected = o == RejectOption::Skip;
        d->RemoveRejected = o == RejectOption::Remove;
        d->MoveRejected = o == RejectOption::Move;
    }
    notify();
}

void DirwatcherList::setEnabled(int v)
{
    // The record receives the clamped value: 7 is stored as 2. The state also decides the caption
    // and whether the frame is usable, hence the toggleSetup below.
    editor.enabled = std::clamp(v, 0, 2);
    if (DirwatcherRecord *d = current())
        d->Enabled = editor.enabled;
    toggleSetup();
    notify();
}

} // namespace corv
