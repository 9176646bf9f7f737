/*
 * Keeps the files found by a scan in compact form and builds their full records on demand. File
 * names lie end to end in one string, and each found entry holds its offset, its length and the
 * index of its folder. The record method turns an entry into a ScannedFile at the first request
 * and keeps it in records_, with FileTimeText supplying the local time text. A folder must be
 * added before its files.
 */
#include "daemon/ScannedFiles.h"

#include "core/FileSystem.h"

#include <QByteArray>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace corvd {

FileTimeText::FileTimeText()
{
    const QLocale loc = QLocale::system();
    for (int m = 1; m <= 12; ++m) {
        months_[m - 1] = loc.monthName(m, QLocale::ShortFormat).toUtf8();
        // One non-ASCII byte in a month name rules out the Latin-1 conversion at the end of
        // operator().
        for (char c : months_[m - 1])
            if (uchar(c) >= 0x80)
                monthsAscii_ = false;
    }
}

QString FileTimeText::operator()(qint64 secs)
{
    // One UTC offset, taken at the start of the quarter hour, serves all times in it. Division
    // rounds down: -1 gives bucket -1, not 0.
    const qint64 bucket = secs >= 0 ? secs / 900 : -((-secs + 899) / 900);
    auto it = utcOffsets_.find(bucket);
    if (it == utcOffsets_.end()) {
        if (utcOffsets_.size() > 4096)
            utcOffsets_.clear();
        struct tm tmv;
        const time_t t = time_t(bucket * 900);
        // A time that localtime_r cannot convert is shown in UTC.
        const long off = ::localtime_r(&t, &tmv) ? tmv.tm_gmtoff : 0;
        it = utcOffsets_.emplace(bucket, off).first;
    }
    const qint64 local = secs + it->second;
    // Rounded down as well, so rest stays within 0 to 86399: local -1 is day -1 with rest 86399,
    // or 23:59:59.
    qint64 days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    const qint64 rest = local - days * 86400;
    // civil date from a day number (proleptic Gregorian calendar)
    days += 719468;
    // Years are counted from March, which puts the leap day last. Day 0 becomes 719468: era 4, doe
    // 135080, yoe 369, doy 306 and mp 10, hence 1 January, and the year 369 + 1600 + 1 = 1970.
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const QByteArray &mon = months_[month - 1];
    // The digit writer below handles only four-digit years, and the length limit keeps the text
    // within its 64 bytes.
    if (year < 0 || year > 9999 || mon.size() > 32) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02d-%s-%04lld %02d:%02d:%02d", day, months_[month - 1].constData(),
                      static_cast<long long>(year), int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
        return QString::fromUtf8(buf);
    }
    // The common case, written digit by digit.
    char buf[64];
    char *p = buf;
    auto two = [&p](int v) {
        *p++ = char('0' + v / 10);
        *p++ = char('0' + v % 10);
    };
    two(day);
    *p++ = '-';
    std::memcpy(p, mon.constData(), size_t(mon.size()));
    p += mon.size();
    *p++ = '-';
    two(int(year / 100));
    two(int(year % 100));
    *p++ = ' ';
    two(int(rest / 3600));
    *p++ = ':';
    two(int(rest / 60 % 60));
    *p++ = ':';
    two(int(rest % 60));
    return monthsAscii_ ? QString::fromLatin1(buf, p - buf) : QString::fromUtf8(buf, p - buf);
}


void ScannedFiles::assign(size_t count, const ScannedFile &record)
{
    folders_.clear();
    found_.clear();
    names_.clear();
    records_.clear();
    size_ = count;
    // Empty records are not stored, since record() makes them when asked.
    if (record != ScannedFile{})
        for (size_t i = 0; i < count; ++i)
            records_.emplace(i, record);
}

void ScannedFiles::resize(size_t count)
{
    if (count < found_.size()) {
        // Names are appended in file order, so cutting at the first dropped file's offset removes
        // exactly the dropped names.
        names_.resize(found_[count].nameAt);
        found_.resize(count);
    }
    // Otherwise growing again would bring old records back.
    if (count < size_)
        std::erase_if(records_, [count](const auto &r) { return r.first >= count; });
    size_ = count;
}

void ScannedFiles::addFolder(const QString &path, const QString &prefix, const QString &subDir)
{
    folders_.push_back({path, prefix, subDir});
}

void ScannedFiles::addFile(std::string_view nativeName, qint64 size, qint64 modified)
{
    // A record that stood at this place goes: the file found takes it.
    Q_ASSERT(!folders_.empty());
    if (found_.size() < size_)
        records_.erase(found_.size());
    // Stored before the name is appended, while names_.size() is still the offset where it will
    // start.
    found_.push_back({uint32_t(folders_.size() - 1), uint32_t(nativeName.size()), names_.size(), size, modified});
    names_.append(nativeName);
    size_ = std::max(size_, found_.size() + 1);
}

// The reference leads into records_, so a caller's changes to the record are kept. A place without
// a found file yields an empty record.
ScannedFile &ScannedFiles::record(size_t i) const
{
    Q_ASSERT(i < size_);
    auto it = records_.find(i);
    if (it == records_.end())
        it = records_.emplace(i, i < found_.size() ? made(found_[i]) : ScannedFile{}).first;
    return it->second;
}

ScannedFile ScannedFiles::made(const Found &f) const
{
    const Folder &folder = folders_[f.folder];
    // The raw view does not copy the bytes; it is used only for this decoding.
    const QString name = corvane::fs::decodeName(QByteArray::fromRawData(names_.data() + f.nameAt, qsizetype(f.nameSize)));
    ScannedFile r;
    r.ScanPathFileName.reserve(folder.prefix.size() + name.size());
    r.ScanPathFileName.append(folder.prefix).append(name);
    r.ScanPath = folder.path;
    r.FileName = name;
    // The extension follows the last dot; a name whose only dot is its
    // first character has none.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" splits into "a.tar" and "gz"; ".profile" and "README" keep their whole name and
    // get no extension.
    if (dot <= 0) {
        r.FileNameNoExt = name;
    } else {
        r.FileNameNoExt = name.left(dot);
        r.FileNameExt = name.mid(dot + 1);
    }
    r.FileTimestamp = timeText_ ? (*timeText_)(f.modified) : QString();
    r.SubDir = folder.subDir;
    r.FileSize = QString::number(f.size);
    return r;
}

} // namespace corvd
