// Text files read line by line: LF, CR LF and CR each end a line and are
// not part of it; the last line needs no end, and a file that ends with a
// line end has no empty line after it. Lines are the file's bytes as they
// are, so text that is not UTF-8 passes through unchanged.
#pragma once

#include <QByteArray>
#include <QString>

namespace corvane::plugin {

class LineReader {
public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // Opens path for reading; throws RunError naming the file when it
    // cannot be opened.
    void open(const QString &path);
    // The next line, or false at the end of the file. Throws RunError when
    // a read fails.
    bool next(QByteArray *line);
    void close();

private:
    bool fill();
    int fd_ = -1;
    QString path_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    bool eof_ = false;
    bool skipLf_ = false; // a CR ended the last line: a LF right after it belongs to that end
};

// Bytes of a line as text: valid UTF-8 decoded, every other byte kept as a
// stand-in that lineBytes() turns back into that byte.
QString lineText(const QByteArray &bytes);
QByteArray lineBytes(const QString &text);

} // namespace corvane::plugin
