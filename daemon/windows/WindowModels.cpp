/*
 * Works out what the log window, the activity monitor and the message bar show: sizes, colours,
 * drawn icons and the rows of two table models. Log lines wait in a queue after add() and become
 * rows in flush(), which makes room for them first. The monitor takes its columns from
 * setColumns() and its rows from build(), each a full reset, and update() then changes one row in
 * place. Views count shown columns, so the monitor's data() and headerData() translate a column
 * into a field through fieldAt().
 */
#include "daemon/windows/WindowModels.h"

#include "common/DrawnIcon.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace corvd::windows {

using namespace corvane;

LogWindowLayout layoutLogWindow(int width, int height)
{
    LogWindowLayout l;
    l.width = std::max(width, 8070);
    // A window made too low springs back to a usable height, not to the floor.
    l.height = height < 2175 ? 2745 : height;
    // The parts are measured from the corrected size, so none can go negative: the smallest height
    // that is kept, 2175, leaves a frame of 540 and a list of 180 twips.
    l.frameWidth = l.width - 255;
    l.frameHeight = l.height - 1635;
    l.listWidth = l.width - 495;
    l.listHeight = l.height - 1995;
    l.checkLeft = l.width - 1305;
    return l;
}

MonitorLayout layoutMonitor(int width, int height)
{
    MonitorLayout l;
    l.width = std::max(width, 1000);
    l.height = std::max(height, 1300);
    // At the minimum of 1000 by 1300 the frame is still 655 by 370 and the list 415 by 10 twips.
    l.frameWidth = l.width - 345;
    l.frameHeight = l.height - 930;
    l.listWidth = l.width - 585;
    l.listHeight = l.height - 1290;
    return l;
}

int messageBarWidthAfterDrag(int width, int dx)
{
    // A drag that goes too far is ignored as a whole, not cut at the limit: from 2500, a dx of
    // -400 gives 2100, but -600 would give 1900 and so leaves 2500.
    const int w = width + dx;
    return w >= 2000 ? w : width;
}

QString trayTooltip(const QString &text) { return text.left(63); }

QColor logLevelColour(int level)
{
    switch (level) {
    case 2: return QColor(128, 0, 0);
    case 1: return QColor(128, 128, 0);
    default: return QColor(0, 128, 0);
    }
}

// Icon numbers do not follow the levels: level 1 has icon 3. An unknown level, negative ones
// included, gives 1, so the result stays within 1 to 3 and logLevelPicture() can use it as an
// index.
int logLevelIcon(int level)
{
    switch (level) {
    case 2: return 2;
    case 1: return 3;
    default: return 1;
    }
}

QColor messageBarColour(int level) { return logLevelColour(level); }

namespace {

QIcon levelPicture(int icon)
{
    return corvane::drawnIcon([icon](QPainter &p) {
        p.setPen(Qt::NoPen);
        // logLevelColour() takes a level, so the icon number is turned back into one first: icon 3
        // becomes level 1.
        p.setBrush(logLevelColour(icon == 2 ? 2 : icon == 3 ? 1 : 0));
        if (icon == 3) { // warning: a triangle with "!"
            p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15.5, 14.5), QPointF(0.5, 14.5)}));
            // The pen was off for the filled shape and comes on for the white mark. Its round cap
            // makes drawPoint() a round dot.
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
            p.drawPoint(QPointF(8, 12.3));
            return;
        }
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        if (icon == 2) { // error: a cross
            p.drawLine(QPointF(5, 5), QPointF(11, 11));
            p.drawLine(QPointF(11, 5), QPointF(5, 11));
        } else { // information: "i"
            p.drawPoint(QPointF(8, 4.6));
            p.drawLine(QPointF(8, 7.5), QPointF(8, 11.5));
        }
    });
}

QIcon statePicture(MonitorState state)
{
    return corvane::drawnIcon([state](QPainter &p) {
        // The same colour as the row's text, so picture and text agree.
        const QColor c = MonitorModel::stateColour(state);
        if (state == MonitorState::Active) { // running
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPolygon(QPolygonF({QPointF(3, 2), QPointF(14, 8), QPointF(3, 14)}));
        } else if (state == MonitorState::Branch) { // run by another Dirwatcher
            // The stem is an open curve: it is stroked without a brush, then the arrowhead is
            // filled without a pen.
            p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            QPainterPath branch;
            branch.moveTo(3, 14);
            branch.lineTo(3, 9);
            branch.cubicTo(3, 5, 8, 5, 11, 5);
            p.drawPath(branch);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPolygon(QPolygonF({QPointF(10, 1.5), QPointF(15, 5), QPointF(10, 8.5)}));
        } else { // idle: paused
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRect(QRectF(3.5, 3, 3, 10));
            p.drawRect(QRectF(9.5, 3, 3, 10));
        }
    });
}

} // namespace

QIcon logLevelPicture(int level)
{
    // Drawn once, on first use, because data() asks for a picture each time a row is painted. Icon
    // n sits at index n - 1: level 1 gives icon 3 and so pictures[2], the triangle.
    static const QIcon pictures[] = {levelPicture(1), levelPicture(2), levelPicture(3)};
    return pictures[logLevelIcon(level) - 1];
}

QIcon monitorStatePicture(MonitorState state)
{
    static const QIcon pictures[] = {statePicture(MonitorState::Idle), statePicture(MonitorState::Active),
                                     statePicture(MonitorState::Branch)};
    switch (state) {
    case MonitorState::Idle: return pictures[0];
    case MonitorState::Active: return pictures[1];
    case MonitorState::Branch: return pictures[2];
    case MonitorState::Keep: break;
    }
    return {};
}
QColor messageBarIdleColour() { return QColor(0, 100, 100); }

QStringList logSelectorEntries(const std::vector<corvd::Dirwatcher> &dirwatchers)
{
    QStringList entries{QStringLiteral("All")};
    // Disabled Dirwatchers are listed too, so the one at index i is always entry i + 1, the number
    // in its label. The name is filled in last, so a "%1" inside it stays as it is.
    for (size_t i = 0; i < dirwatchers.size(); ++i)
        entries << QStringLiteral("[DW%1] %2").arg(i + 1).arg(dirwatchers[i].Name);
    return entries;
}

// ------------------------------------------------------------ log list

LogListModel::LogListModel(QObject *parent) : QAbstractTableModel(parent) {}

void LogListModel::setCapacity(int rows)
{
    // Waiting lines go in under the old capacity. If 60 stayed queued while the capacity fell to
    // 10, the next flush would insert all 60 and exceed it.
    flush();
    // Zero or a negative number still keeps one row.
    capacity_ = std::max(1, rows);
    const int excess = int(rows_.size()) - capacity_;
    if (excess > 0) {
        beginRemoveRows({}, 0, excess - 1);
        rows_.erase(rows_.begin(), rows_.begin() + excess);
        endRemoveRows();
    }
}

void LogListModel::add(const QString &timestamp, const QString &text, int level)
{
    // Read before the queue is trimmed: with a capacity of 1 the trim empties it, and a later test
    // would announce the same batch twice.
    const bool first = pending_.empty();
    // Lines that would be pushed out before anyone sees them are dropped now.
    if (int(pending_.size()) >= capacity_)
        pending_.pop_front();
    pending_.push_back({timestamp, text, level});
    if (first)
        emit linesQueued();
}

void LogListModel::flush()
{
    if (pending_.empty())
        return;
    const int incoming = int(pending_.size());
    // Old rows leave before new ones enter, so the list does not exceed its capacity even in
    // between. With 70 rows, 10 incoming and a capacity of 75, 5 are removed and 65 + 10 fill it.
    // Zero or less means there is room already.
    const int remove = std::min(int(rows_.size()), int(rows_.size()) + incoming - capacity_);
    if (remove > 0) {
        beginRemoveRows({}, 0, remove - 1);
        rows_.erase(rows_.begin(), rows_.begin() + remove);
        endRemoveRows();
    }
    // Counted after the removal, because the views need the final positions: 65 to 74 in that
    // example.
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + incoming - 1);
    for (auto &r : pending_)
        rows_.push_back(std::move(r));
    pending_.clear();
    endInsertRows();
    emit flushed();
}

void LogListModel::clear()
{
    // Queued lines go too, or the next flush would bring them back. The next add() then finds an
    // empty queue and signals again.
    pending_.clear();
    if (rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// Rows have no children. A tree view asks for the rows below each row, and any answer but 0 would
// nest the list in itself.
int LogListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int LogListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 2; }

QVariant LogListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row &r = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return index.column() == 0 ? r.timestamp : r.text;
    case Qt::ForegroundRole: return logLevelColour(r.level);
    case Qt::DecorationRole: return index.column() == 0 ? QVariant(logLevelPicture(r.level)) : QVariant();
    case Qt::UserRole: return logLevelIcon(r.level);
    default: return {};
    }
}

QVariant LogListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Timestamp") : QStringLiteral("Message");
}

// ------------------------------------------------------------ monitor

const std::array<const char *, MonitorModel::FieldCount> MonitorModel::kCaptions = {
    "Timestamp", "Dirwatcher", "Status", "Queue", "Processed", "Last Command", "Parent Scanner", "Message"};

MonitorModel::MonitorModel(QObject *parent) : QAbstractTableModel(parent) {}

void MonitorModel::setColumns(const QString &setup)
{
    beginResetModel();
    int position = 0;
    // A text shorter than the fields hides the rest. "10100000" puts Timestamp in column 0 and
    // Status in column 1, sets the others to -1 and leaves shown_ at 2.
    for (int k = 0; k < FieldCount; ++k)
        columnOf_[size_t(k)] = (k < setup.size() && setup[k] == QLatin1Char('1')) ? position++ : -1;
    shown_ = position;
    endResetModel();
}

void MonitorModel::build(const std::vector<corvd::Dirwatcher> &dirwatchers)
{
    beginResetModel();
    rows_.clear();
    // Indexed by position in the whole list, while rows_ holds just the shown ones: Enabled values
    // 1, 0, 2 give 0, -1, 1.
    rowOfDw_.assign(dirwatchers.size(), -1);
    for (size_t i = 0; i < dirwatchers.size(); ++i) {
        const auto &d = dirwatchers[i];
        if (d.Enabled != 1 && d.Enabled != 2)
            continue;
        Row r;
        r.dw = int(i);
        r.fields[Timestamp] = kNoTime;
        r.fields[Dirwatcher] = d.Name;
        r.fields[Status] = d.Enabled == 1 ? QStringLiteral("Enabled") : QStringLiteral("Standby");
        r.fields[Queue] = QStringLiteral("0");
        r.fields[Processed] = QStringLiteral("0");
        // Taken before the push, when the size equals the index the new row will get.
        rowOfDw_[i] = int(rows_.size());
        rows_.push_back(std::move(r));
    }
    endResetModel();
}

int MonitorModel::rowOf(int dw) const
{
    // A number outside the last build() reads like a Dirwatcher without a row, so update() ignores
    // it.
    return (dw >= 0 && size_t(dw) < rowOfDw_.size()) ? rowOfDw_[size_t(dw)] : -1;
}

void MonitorModel::update(int dw, MonitorState state, const QString &status, const QString &queue,
                          const QString &lastCommand, const QString &parent, const QString &message,
                          const QString &now, const QString &name, int runCount)
{
    const int row = rowOf(dw);
    if (row < 0)
        return;
    Row &r = rows_[size_t(row)];
    if (state != MonitorState::Keep)
        r.state = state;
    auto set = [](QString &field, const QString &value) {
        if (value.isEmpty())
            return;
        field = value == QLatin1String(" ") ? QString() : value;
    };
    // These three are written at each update, even when empty; the fields below go through set().
    r.fields[Timestamp] = now;
    r.fields[Dirwatcher] = name;
    r.fields[Processed] = QString::number(runCount);
    set(r.fields[Status], status);
    set(r.fields[Queue], queue);
    set(r.fields[LastCommand], lastCommand);
    set(r.fields[ParentScanner], parent);
    set(r.fields[Message], message);
    // The whole row is announced, since a new state recolours all its columns.
    emit dataChanged(index(row, 0), index(row, std::max(0, shown_ - 1)));
}

// Expects a column of 0 or more: hidden fields hold -1, so asking for -1 would find the first
// hidden one.
int MonitorModel::fieldAt(int column) const
{
    for (int k = 0; k < FieldCount; ++k)
        if (columnOf_[size_t(k)] == column)
            return k;
    return -1;
}

QColor MonitorModel::stateColour(MonitorState state)
{
    switch (state) {
    case MonitorState::Idle: return QColor(0, 0, 0);
    case MonitorState::Active: return QColor(0, 128, 0);
    case MonitorState::Branch: return QColor(0, 0, 128);
    case MonitorState::Keep: break;
    }
    return QColor(150, 150, 150);
}

int MonitorModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int MonitorModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : shown_; }

QVariant MonitorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row &r = rows_[size_t(index.row())];
    const int f = fieldAt(index.column());
    switch (role) {
    case Qt::DisplayRole: return f >= 0 ? r.fields[size_t(f)] : QVariant();
    case Qt::ForegroundRole: return stateColour(r.state);
    case Qt::DecorationRole:
        // A row without a state yet has no picture, only the grey text colour.
        return index.column() == 0 && r.state != MonitorState::Keep ? QVariant(monitorStatePicture(r.state))
                                                                    : QVariant();
    case Qt::TextAlignmentRole:
        return (f == Status || f == Queue || f == Processed) ? QVariant(int(Qt::AlignCenter)) : QVariant();
    default: return {};
    }
}

QVariant MonitorModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const int f = fieldAt(section);
    return f >= 0 ? QString::fromLatin1(kCaptions[size_t(f)]) : QVariant();
}

} // namespace corvd::windows
