// The files a hot-folder scan found, as the script sees each of them: a
// ScannedFile record of texts.
//
// A scan keeps of each file only its folder, its name and two numbers; the
// record's eight texts are made when the file is first asked for. A folder
// of 100,000 files is thereby handed to its first script without making
// 800,000 texts first, and the list holds a small part of the memory that
// the records would take. Asked for, a record is kept and may be changed
// like any value.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvd {

// One file found by a scan; every field is text.
struct ScannedFile {
    QString ScanPathFileName;
    QString ScanPath;
    QString FileName;
    QString FileNameNoExt;
    QString FileNameExt;
    QString FileTimestamp; // "dd-MMM-yyyy hh:mm:ss"
    QString SubDir;        // "." for files of the top directory
    QString FileSize;
    bool operator==(const ScannedFile &) const = default;
};

// A last-write time as "dd-mmm-yyyy hh:nn:ss" in local time, with the month
// names of the system's language.
class FileTimeText {
public:
    FileTimeText();
    QString operator()(qint64 secondsSinceEpoch);

private:
    // quarter hour -> seconds east of UTC: the zone is looked up once per
    // quarter hour of file times (zone changes fall on such bounds), not
    // once per file
    std::unordered_map<qint64, long> utcOffsets_;
    QByteArray months_[12]; // abbreviated month names, January first
    bool monthsAscii_ = true;
};

class ScannedFiles {
public:
    // count empty records
    explicit ScannedFiles(size_t count = 0) : size_(count) {}

    size_t size() const { return size_; }
    // The record of file i (i < size()), made when first asked for.
    ScannedFile &operator[](size_t i) { return record(i); }
    const ScannedFile &operator[](size_t i) const { return record(i); }
    // count copies of `record` (empty ones by default), nothing else.
    void assign(size_t count, const ScannedFile &record = {});
    // Keeps the first count records; records added are empty.
    void resize(size_t count);

    // What a scan adds, in listing order. A folder is named once, before
    // its files; each file is appended after the records found so far and
    // the list keeps one empty record after it.
    void addFolder(const QString &path, const QString &prefix, const QString &subDir);
    void addFile(std::string_view nativeName, qint64 size, qint64 modified);
    // What renders a file's time when its record is made; without it the
    // time is left empty.
    void setTimeText(std::shared_ptr<FileTimeText> timeText) { timeText_ = std::move(timeText); }

private:
    struct Folder {
        QString path, prefix, subDir;
    };
    struct Found {
        uint32_t folder;
        uint32_t nameSize;
        size_t nameAt;
        qint64 size;
        qint64 modified;
    };
    ScannedFile &record(size_t i) const;
    ScannedFile made(const Found &f) const;

    size_t size_;
    std::vector<Folder> folders_;
    std::vector<Found> found_; // the first found_.size() records
    std::string names_;        // the names of found_, one after the other
    std::shared_ptr<FileTimeText> timeText_;
    // records made so far, by index
    mutable std::unordered_map<size_t, ScannedFile> records_;
};

} // namespace corvd
