// What the daemon's windows show, without the widgets: layout arithmetic,
// colours, the log list and the activity monitor's rows. The windows are
// thin views over these; tests drive them without a display.
#pragma once

#include "daemon/DaemonUi.h"
#include "daemon/Dirwatcher.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <vector>

namespace corvd::windows {

// Sizes are kept in twips; the screen works in pixels (96 dots per inch).
constexpr int kTwipsPerPixel = 15;
inline int pixels(int twips) { return twips / kTwipsPerPixel; }
inline int twips(int pixels) { return pixels * kTwipsPerPixel; }

// Log window: the size it takes and where its parts go (all twips).
struct LogWindowLayout {
    int width = 0, height = 0;
    int frameWidth = 0, frameHeight = 0;
    int listWidth = 0, listHeight = 0;
    int checkLeft = 0;
};
LogWindowLayout layoutLogWindow(int width, int height);

// Activity monitor: its size and the sizes of its frame and list (twips).
struct MonitorLayout {
    int width = 0, height = 0;
    int frameWidth = 0, frameHeight = 0;
    int listWidth = 0, listHeight = 0;
};
MonitorLayout layoutMonitor(int width, int height);

// The message bar's width after dragging its grip by dx twips: a width below
// 2000 twips is not taken.
int messageBarWidthAfterDrag(int width, int dx);

// The notification area takes at most 63 characters of a tooltip.
QString trayTooltip(const QString &text);

// Colour and icon of a log row by level; background of the message bar.
QColor logLevelColour(int level);
int logLevelIcon(int level); // 1 information, 2 error, 3 warning
QColor messageBarColour(int level);
// The small pictures of log rows (by level) and monitor rows (by state 0
// idle, 1 active, 2 run by a fork or a loop; none for a row never updated).
QIcon logLevelPicture(int level);
QIcon monitorStatePicture(MonitorState state);
QColor messageBarIdleColour(); // after each polling tick

// Entries of the log selector: "All", then "[DWn] Name" per Dirwatcher.
QStringList logSelectorEntries(const std::vector<corvd::Dirwatcher> &dirwatchers);

// The rows of the log list: never more than `capacity`, oldest removed first.
// Lines arrive through add(), which only queues them; flush() hands them to
// the views in one step, so a busy log costs the views one update per batch
// instead of one per line.
class LogListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QString timestamp, text;
        int level = 0;
    };
    explicit LogListModel(QObject *parent = nullptr);

    void setCapacity(int rows);
    int capacity() const { return capacity_; }
    void add(const QString &timestamp, const QString &text, int level);
    void flush();
    void clear();
    bool hasPending() const { return !pending_.empty(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

signals:
    void linesQueued(); // the first line after a flush: a flush is due
    void flushed();

private:
    std::deque<Row> rows_;
    std::deque<Row> pending_;
    int capacity_ = 75;
};

// The activity monitor's rows: one per enabled or standby Dirwatcher, with
// the eight fields of which "MonitorSetup" chooses the shown columns.
class MonitorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Field { Timestamp, Dirwatcher, Status, Queue, Processed, LastCommand, ParentScanner, Message, FieldCount };
    static const std::array<const char *, FieldCount> kCaptions;
    static inline const QString kNoTime = QStringLiteral("00-00-0000 00:00.00");

    explicit MonitorModel(QObject *parent = nullptr);

    // Columns from a "MonitorSetup" text ("1" at position k shows field k).
    void setColumns(const QString &setup);
    int shownColumns() const { return shown_; }

    // New rows for the Dirwatchers whose Enabled is 1 or 2.
    void build(const std::vector<corvd::Dirwatcher> &dirwatchers);
    // One update of Dirwatcher `dw`'s row (no row: nothing happens). An empty
    // text keeps its field, a blank empties it; Keep keeps the colour.
    void update(int dw, MonitorState state, const QString &status, const QString &queue, const QString &lastCommand,
                const QString &parent, const QString &message, const QString &now, const QString &name,
                int runCount);
    // The list row of Dirwatcher `dw`, -1 when it has none.
    int rowOf(int dw) const;
    QString field(int row, Field f) const { return rows_.at(size_t(row)).fields[f]; }
    MonitorState state(int row) const { return rows_.at(size_t(row)).state; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    static QColor stateColour(MonitorState state); // Keep: a row never updated

private:
    struct Row {
        int dw = -1;
        MonitorState state = MonitorState::Keep; // until the first update with a state
        std::array<QString, FieldCount> fields;
    };
    int fieldAt(int column) const;

    std::array<int, FieldCount> columnOf_{-1, -1, -1, -1, -1, -1, -1, -1};
    int shown_ = 0;
    std::vector<Row> rows_;
    std::vector<int> rowOfDw_;
};

} // namespace corvd::windows
