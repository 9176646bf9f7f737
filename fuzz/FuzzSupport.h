// Shared by the fuzz targets: cutting the fuzzer's bytes into the pieces a
// target needs, and the check that turns a broken promise into a finding.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace corvfuzz {

// Ends the run as a finding (libFuzzer keeps the input) when cond is false.
#define FUZZ_CHECK(cond, what)                                                                    \
    do {                                                                                          \
        if (!(cond)) {                                                                            \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, __FILE__, __LINE__);    \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

// The fuzzer's bytes, taken from the front.
class Input {
public:
    Input(const uint8_t *data, size_t size) : p_(reinterpret_cast<const char *>(data)), n_(size) {}

    bool empty() const { return n_ == 0; }
    // One byte, 0 when none is left.
    unsigned byte()
    {
        if (!n_)
            return 0;
        --n_;
        return static_cast<unsigned char>(*p_++);
    }
    // The bytes up to the next `sep` (taken off too), or all that is left.
    QByteArray until(char sep)
    {
        size_t i = 0;
        while (i < n_ && p_[i] != sep)
            ++i;
        QByteArray out(p_, qsizetype(i));
        const size_t used = i < n_ ? i + 1 : i;
        p_ += used;
        n_ -= used;
        return out;
    }
    QByteArray rest()
    {
        QByteArray out(p_, qsizetype(n_));
        p_ += n_;
        n_ = 0;
        return out;
    }

private:
    const char *p_;
    size_t n_;
};

inline QString utf8(const QByteArray &b) { return QString::fromUtf8(b); }

} // namespace corvfuzz
