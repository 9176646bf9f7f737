/*
 * Splits a file into lines over a raw descriptor. next() scans the buffer from pos_ and calls
 * fill() when it finds no line end; fill() drops the consumed bytes and appends up to 64 KiB, so a
 * line may span several reads. open() comes first, and may be called again for another file
 * because it closes the old one.
 */
#include "plugins/framework/TextLines.h"

#include "core/FileSystem.h"
#include "plugins/framework/ToolboxModule.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace corvane::plugin {

namespace {
constexpr qsizetype kChunk = 1 << 16;
}

LineReader::~LineReader() { close(); }

void LineReader::open(const QString &path)
{
    close();
    path_ = path;
    fd_ = ::open(fs::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw RunError(QStringLiteral("Cannot open file [%1]: %2").arg(path, fs::errorText(errno)));
    buf_.clear();
    pos_ = 0;
    eof_ = false;
    skipLf_ = false;
}

void LineReader::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool LineReader::fill()
{
    if (eof_ || fd_ < 0)
        return false;
    buf_.remove(0, pos_);
    pos_ = 0;
    const qsizetype had = buf_.size();
    buf_.resize(had + kChunk);
    ssize_t n;
    do
        n = ::read(fd_, buf_.data() + had, size_t(kChunk));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        // Saved first, because the resize below may change errno.
        const int err = errno;
        buf_.resize(had);
        throw RunError(QStringLiteral("Cannot read file [%1]: %2").arg(path_, fs::errorText(err)));
    }
    buf_.resize(had + qsizetype(n));
    if (n == 0)
        eof_ = true;
    return n > 0;
}

bool LineReader::next(QByteArray *line)
{
    qsizetype scanFrom = pos_;
    for (;;) {
        // The LF of a CR LF pair can be the first byte of the next chunk, so the skip waits until
        // a byte is there.
        if (skipLf_ && pos_ < buf_.size()) {
            if (buf_.at(pos_) == '\n')
                ++pos_;
            skipLf_ = false;
            scanFrom = pos_;
        }
        const char *b = buf_.constData();
        for (qsizetype i = scanFrom; i < buf_.size(); ++i) {
            const char c = b[i];
            if (c == '\n' || c == '\r') {
                *line = buf_.mid(pos_, i - pos_);
                pos_ = i + 1;
                skipLf_ = (c == '\r');
                return true;
            }
        }
        // With pos_ at 90 and 10 bytes unread, fill() moves those 10 to the front and the scan
        // resumes at 10, so they are not searched twice.
        scanFrom = buf_.size() - pos_; // relative to the compacted buffer
        if (!fill()) {
            if (skipLf_)
                skipLf_ = false;
            if (pos_ >= buf_.size())
                return false;
            *line = buf_.mid(pos_);
            pos_ = buf_.size();
            return true;
        }
    }
}

QString lineText(const QByteArray &bytes) { return fs::decodeName(bytes); }

QByteArray lineBytes(const QString &text) { return fs::encodeName(text); }

} // namespace corvane::plugin
