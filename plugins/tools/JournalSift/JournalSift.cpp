#include "JournalSift.h"

#include "core/FileSystem.h"
#include "plugins/framework/FileServices.h"
#include "plugins/framework/TextLines.h"


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#define CORVANE_SIFT_AVX2 1
#include <immintrin.h>
#endif

namespace corvane::plugins::journalsift {

namespace {

// The log is read in blocks that stay in the processor's cache while they
// are searched; waiting events are served after every kPumpEvery bytes.
constexpr qsizetype kBlock = qsizetype(256) << 10;
constexpr qsizetype kPumpEvery = qsizetype(16) << 20;
// A line is held whole while it is searched: one longer than this is no log
// line, and the file is not sifted rather than held in memory whole.
constexpr qsizetype kLongestLine = qsizetype(64) << 20;
// Appended hits are copied back from their temporary file in such pieces.
constexpr qsizetype kCopyBlock = qsizetype(16) << 20;

struct Entry {
    QByteArray lowered; // ASCII letters lowered
    QString text;
    bool ascii = true;
};

void lowerAscii(const char *from, char *to, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(from[i]);
        to[i] = char(unsigned(c - 'A') < 26u ? c + 32 : c);
    }
}

const char *findIn(const char *hay, qsizetype n, const QByteArray &needle)
{
    return static_cast<const char *>(::memmem(hay, size_t(n), needle.constData(), size_t(needle.size())));
}

#if defined(__SSE2__)
// The first and last byte of a search entry (lower case), for the test of
// many positions at once; a letter is compared with the case bit set, so
// that it matches in either case.
struct Probe {
    char first, last;
    char firstCase, lastCase; // 0x20 for a letter, else 0
    qsizetype length;
};

// Calls candidate(j, at) for every position at where entry j's first and
// last byte (either case) stand at its ends, looking at sixteen positions at
// a time from `from` on until past `last`; returns the first position not
// looked at.
template <class Candidate>
qsizetype candidatesSse2(const char *b, qsizetype from, qsizetype last, const std::vector<Probe> &probes,
                         Candidate &candidate)
{
    const size_t count = probes.size();
    struct Wide {
        __m128i first, firstCase, last, lastCase;
        qsizetype tailAt;
    };
    std::vector<Wide> w;
    for (const Probe &p : probes)
        w.push_back({_mm_set1_epi8(p.first), _mm_set1_epi8(p.firstCase), _mm_set1_epi8(p.last),
                     _mm_set1_epi8(p.lastCase), p.length - 1});
    qsizetype i = from;
    for (; i <= last; i += 16) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        for (size_t j = 0; j < count; ++j) {
            const Wide &p = w[j];
            const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i + p.tailAt));
            const __m128i f = _mm_cmpeq_epi8(_mm_or_si128(head, p.firstCase), p.first);
            const __m128i l = _mm_cmpeq_epi8(_mm_or_si128(tail, p.lastCase), p.last);
            for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(f, l))); mask; mask &= mask - 1)
                candidate(j, i + __builtin_ctz(mask));
        }
    }
    return i;
}
#endif

#if defined(CORVANE_SIFT_AVX2)
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The entries the wide test holds at once.
constexpr size_t kWideEntries = 8;

// candidatesSse2, thirty-two positions at a time, where the processor can,
// for up to kWideEntries entries (more are left to candidatesSse2: it
// returns 0).
template <class Candidate>
__attribute__((target("avx2"))) qsizetype candidatesAvx2(const char *b, qsizetype last, const std::vector<Probe> &probes,
                                                         Candidate &candidate)
{
    const size_t count = probes.size();
    if (count > kWideEntries)
        return 0;
    struct Wide {
        __m256i first, firstCase, last, lastCase;
        qsizetype tailAt;
    };
    Wide w[kWideEntries];
    for (size_t j = 0; j < count; ++j) {
        const Probe &p = probes[j];
        w[j] = {_mm256_set1_epi8(p.first), _mm256_set1_epi8(p.firstCase), _mm256_set1_epi8(p.last),
                _mm256_set1_epi8(p.lastCase), p.length - 1};
    }
    qsizetype i = 0;
    for (; i <= last; i += 32) {
        const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
        for (size_t j = 0; j < count; ++j) {
            const Wide &p = w[j];
            const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i + p.tailAt));
            const __m256i f = _mm256_cmpeq_epi8(_mm256_or_si256(head, p.firstCase), p.first);
            const __m256i l = _mm256_cmpeq_epi8(_mm256_or_si256(tail, p.lastCase), p.last);
            for (unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(f, l))); mask; mask &= mask - 1)
                candidate(j, i + __builtin_ctz(mask));
        }
    }
    return i;
}
#endif

// The search over one block of whole lines.
class Sifter {
public:
    Sifter(const QStringList &entries, const std::function<void(const char *, qsizetype, int)> &hit)
        : hit_(hit)
    {
        for (const QString &s : entries) {
            Entry en;
            en.text = s;
            const QByteArray bytes = lineBytes(s);
            en.lowered.resize(bytes.size());
            lowerAscii(bytes.constData(), en.lowered.data(), bytes.size());
            for (char c : bytes)
                if (static_cast<unsigned char>(c) >= 0x80)
                    en.ascii = false;
            if (s.isEmpty()) {
                ++emptyEntries_;
                continue;
            }
            // An entry holding a line end can never lie inside a line.
            if (bytes.contains('\r') || bytes.contains('\n'))
                continue;
            if (!en.ascii)
                byLine_ = true;
            entries_.push_back(en);
        }
        if (emptyEntries_ > 0)
            byLine_ = true;
#if defined(__SSE2__)
        for (const Entry &en : entries_) {
            const auto caseBit = [](char c) { return char(c >= 'a' && c <= 'z' ? 0x20 : 0); };
            const char first = en.lowered.front(), last = en.lowered.back();
            probes_.push_back(Probe{first, last, caseBit(first), caseBit(last), en.lowered.size()});
        }
#endif
    }

    void block(const char *b, qsizetype n, bool skipLeadingLf)
    {
        if (skipLeadingLf && n > 0 && *b == '\n') {
            ++b;
            --n;
        }
        if (n == 0 || (entries_.empty() && emptyEntries_ == 0))
            return;
        if (byLine_) {
            lower_.resize(n);
            lowerAscii(b, lower_.data(), n);
            lineByLine(b, n);
        } else {
            wholeBlock(b, n);
        }
    }

private:
    // Every entry is searched through the whole block in one pass: sixteen
    // positions at a time are tested for the entry's first and last byte
    // (either case), and only those candidates are compared in full. Only
    // the lines around matches are looked at.
    void wholeBlock(const char *b, qsizetype n)
    {
        const size_t count = entries_.size();
        starts_.assign(count, {});
        auto found = [&](size_t j, qsizetype at) {
            const qsizetype start = lineStart(b, at);
            if (starts_[j].empty() || starts_[j].back() != start)
                starts_[j].push_back(start);
        };
        auto candidate = [&](size_t j, qsizetype at) {
            if (matchesAt(b, at, entries_[j].lowered))
                found(j, at);
        };
        qsizetype i = 0;
#if defined(__SSE2__)
        qsizetype longest = 0;
        for (const Entry &en : entries_)
            longest = std::max(longest, en.lowered.size());
#if defined(CORVANE_SIFT_AVX2)
        if (hasAvx2() && n >= longest + 32)
            i = candidatesAvx2(b, n - longest - 32, probes_, candidate);
#endif
        if (n >= i + longest + 16)
            i = candidatesSse2(b, i, n - longest - 16, probes_, candidate);
#endif
        for (size_t j = 0; j < count; ++j) // the last positions one by one
            for (qsizetype at = i; at + entries_[j].lowered.size() <= n; ++at)
                if (matchesAt(b, at, entries_[j].lowered))
                    found(j, at);
        // Merge the sorted lists: a line is written once per entry it holds.
        std::vector<size_t> idx(count, 0);
        for (;;) {
            qsizetype next = -1;
            for (size_t j = 0; j < count; ++j)
                if (idx[j] < starts_[j].size() && (next < 0 || starts_[j][idx[j]] < next))
                    next = starts_[j][idx[j]];
            if (next < 0)
                break;
            int copies = 0;
            for (size_t j = 0; j < count; ++j)
                if (idx[j] < starts_[j].size() && starts_[j][idx[j]] == next) {
                    ++copies;
                    ++idx[j];
                }
            hit_(b + next, lineEnd(b, next, n) - next, copies);
        }
    }

    // The entry (lowered) at position at of b, ignoring the case of letters.
    static bool matchesAt(const char *b, qsizetype at, const QByteArray &lowered)
    {
        const char *p = b + at;
        for (qsizetype k = 0; k < lowered.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(p[k]);
            if (char(unsigned(c - 'A') < 26u ? c + 32 : c) != lowered.at(k))
                return false;
        }
        return true;
    }

    // Empty or non-ASCII entries: each line is tested on its own.
    void lineByLine(const char *b, qsizetype n)
    {
        const char *lo = lower_.constData();
        qsizetype p = 0;
        while (p < n) {
            const qsizetype end = lineEnd(lo, p, n);
            const qsizetype len = end - p;
            int copies = 0;
            if (len > 0) {
                copies = emptyEntries_;
                QString text;
                for (const Entry &en : entries_) {
                    if (en.ascii) {
                        if (findIn(lo + p, len, en.lowered))
                            ++copies;
                    } else {
                        if (text.isNull())
                            text = lineText(QByteArray::fromRawData(b + p, len));
                        if (text.contains(en.text, Qt::CaseInsensitive))
                            ++copies;
                    }
                }
            }
            if (copies > 0)
                hit_(b + p, len, copies);
            p = end + 1;
            if (end < n && b[end] == '\r' && p < n && b[p] == '\n')
                ++p;
        }
    }

    // The end of the line holding position at: its first CR or LF, or n.
    static qsizetype lineEnd(const char *lo, qsizetype at, qsizetype n)
    {
        const char *lf = static_cast<const char *>(std::memchr(lo + at, '\n', size_t(n - at)));
        const qsizetype lfAt = lf ? lf - lo : n;
        const char *cr = static_cast<const char *>(std::memchr(lo + at, '\r', size_t(lfAt - at)));
        return cr ? cr - lo : lfAt;
    }
    // The start of the line holding position at.
    static qsizetype lineStart(const char *lo, qsizetype at)
    {
        const char *lf = static_cast<const char *>(::memrchr(lo, '\n', size_t(at)));
        const qsizetype from = lf ? lf - lo + 1 : 0;
        const char *cr = static_cast<const char *>(::memrchr(lo + from, '\r', size_t(at - from)));
        return cr ? cr - lo + 1 : from;
    }

    const std::function<void(const char *, qsizetype, int)> &hit_;
    std::vector<Entry> entries_;
    int emptyEntries_ = 0;
    bool byLine_ = false;
    QByteArray lower_;
    std::vector<std::vector<qsizetype>> starts_;
#if defined(__SSE2__)
    std::vector<Probe> probes_;
#endif
};

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The new hits of one run. A result written whole (a replaced one, or one
// that is not there yet) goes to a file that takes the result's name only
// when the run succeeds, so no one ever sees it cut short; hits appended to
// an existing result are gathered apart and added to its end at the end, so
// a failed read adds nothing.
class ResultWriter {
public:
    ResultWriter(const QString &path, bool whole) : path_(path), whole_(whole) {}

    void add(const char *line, qsizetype length, int copies)
    {
        for (int i = 0; i < copies; ++i) {
            out_.append(line, length);
            out_.append("\r\n", 2);
        }
        any_ = true;
        // Written in pieces of about a megabyte: the disk takes each while
        // the search goes on, and the sync at the end waits for little.
        if (out_.size() >= (qsizetype(1) << 20))
            flush();
    }
    bool any() const { return any_; }

    void commit()
    {
        flush();
        if (whole_) {
            staged_->commit();
            return;
        }
        Fd target{openForAppending(path_)};
        if (gathered_.fd >= 0) {
            if (::lseek(gathered_.fd, 0, SEEK_SET) != 0)
                throw RunError(QStringLiteral("Cannot read a temporary file: %1").arg(fs::errorText(errno)));
            QByteArray chunk(kCopyBlock, Qt::Uninitialized);
            for (;;) {
                const ssize_t n = ::read(gathered_.fd, chunk.data(), size_t(chunk.size()));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    throw RunError(QStringLiteral("Cannot read a temporary file: %1").arg(fs::errorText(errno)));
                if (n == 0)
                    break;
                writeAll(target.fd, chunk.constData(), n, path_);
            }
        }
        writeAll(target.fd, out_.constData(), out_.size(), path_);
    }

private:
    void flush()
    {
        if (out_.isEmpty())
            return;
        if (whole_) {
            if (!staged_)
                staged_ = std::make_unique<WholeFile>(path_, 0666);
            staged_->write(out_);
        } else {
            // Small runs stay in memory; big ones are gathered in a
            // temporary file until the end.
            if (gathered_.fd < 0)
                gathered_.fd = scratchFile();
            writeAll(gathered_.fd, out_.constData(), out_.size(), QStringLiteral("a temporary file"));
        }
        out_.resize(0); // keeps its room for the next piece
    }

    QString path_;
    bool whole_;
    bool any_ = false;
    QByteArray out_;
    std::unique_ptr<WholeFile> staged_;
    Fd gathered_;
};

} // namespace

void siftFile(const QString &logPath, const QStringList &entries,
              const std::function<void(const char *line, qsizetype length, int copies)> &hit,
              const std::function<void()> &between)
{
    const int fd = ::open(fs::encodeName(logPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw RunError(QStringLiteral("Cannot open file [%1]: %2").arg(logPath, fs::errorText(errno)));
    std::unique_ptr<int, void (*)(int *)> closer(new int(fd), [](int *f) {
        ::close(*f);
        delete f;
    });
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sifter sifter(entries, hit);
    QByteArray buf(kBlock, Qt::Uninitialized);
    qsizetype have = 0, sincePump = 0;
    bool skipLf = false, eof = false;
    while (!eof) {
        if (have == buf.size()) {
            // One line longer than a block.
            if (buf.size() >= kLongestLine)
                throw RunError(QStringLiteral("Cannot read file [%1]: a line runs past %2 MiB without a line end")
                                   .arg(logPath)
                                   .arg(kLongestLine >> 20));
            buf.resize(std::min(buf.size() * 2, kLongestLine));
        }
        const ssize_t n = ::read(fd, buf.data() + have, size_t(buf.size() - have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw RunError(QStringLiteral("Cannot read file [%1]: %2").arg(logPath, fs::errorText(errno)));
        }
        eof = (n == 0);
        have += n;
        // Whole lines go to the search; a last partial line waits for more.
        qsizetype cut = have;
        if (!eof) {
            const char *lf = static_cast<const char *>(::memrchr(buf.constData(), '\n', size_t(have)));
            const char *cr = static_cast<const char *>(::memrchr(buf.constData(), '\r', size_t(have)));
            const char *last = std::max(lf, cr);
            if (!last)
                continue;
            cut = last - buf.constData() + 1;
        }
        sifter.block(buf.constData(), cut, skipLf);
        skipLf = cut > 0 && buf.at(cut - 1) == '\r';
        std::memmove(buf.data(), buf.constData() + cut, size_t(have - cut));
        have -= cut;
        sincePump += cut;
        if (between && (sincePump >= kPumpEvery || eof)) {
            sincePump = 0;
            between();
        }
    }
}

Identity JournalSiftCommand::identity() const
{
    Identity id{QStringLiteral("JournalSift"), QStringLiteral("Tools")};
    id.tag = QStringLiteral("JOURNAL-SIFT");
    return id;
}

void JournalSiftCommand::work(Work &w, const QStringList &)
{
    const QString log = w.param(1);
    const QString result = w.param(3);
    // Only a present result (hidden and system files do not count) is
    // replaced; any other one is appended to, and one that is not there yet
    // is written whole, as a replaced one is.
    const bool replace = w.isOff(4) && ordinaryFilePresent(result);
    try {
        if (replace && fs::isReadOnly(result))
            throw RunError(QStringLiteral("Cannot replace read-only file [%1]").arg(result));
        ResultWriter writer(result, replace || !fs::pathExists(result));
        siftFile(log, w.param(2).split(QLatin1Char(';')),
                 [&](const char *line, qsizetype length, int copies) { writer.add(line, length, copies); },
                 [&] { w.wait(0); });
        if (writer.any()) {
            writer.commit();
        } else if (replace) {
            // no hits: a replaced result is gone
            QString error;
            if (!fs::removeFile(result, &error))
                throw RunError(error);
        }
    } catch (const std::exception &e) {
        w.fail(QStringLiteral("ERROR_JOURNAL-SIFT: Error during JournalSift module [%1]")
                   .arg(QString::fromUtf8(e.what())));
    }
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandJournalSift");
    spec.title = QStringLiteral("Edit Command: Journal Sift");
    spec.frame = QStringLiteral("Command: JournalSift");
    spec.paramCount = 4;
    spec.fields = {
        FormField::text(QStringLiteral("txtLogfile"), QStringLiteral("Logfile to Proces :"), 1, true,
                        QStringLiteral("picShowPopup2"), QStringLiteral("cmdBrowseSource")),
        FormField::text(QStringLiteral("txtSearchString"),
                        QStringLiteral("Strings to Look For in Logfile (; separated) :"), 2, true,
                        QStringLiteral("Picture1")),
        FormField::text(QStringLiteral("txtResult"), QStringLiteral("File to Save Result to :"), 3, true,
                        QStringLiteral("Picture3"), QStringLiteral("cmdBrowseForFile"), QStringLiteral("SAVE")),
        FormField::check(QStringLiteral("chkAppend"), QStringLiteral("Append to Existing File"), 4),
    };
    return spec;
}

std::optional<QStringList> JournalSiftCommand::setup(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, data);
}

} // namespace corvane::plugins::journalsift
