/*
 * Turns records into scrambled datagrams and back. Sending joins the fields, appends the frame
 * separator and the kind, and scrambles the UTF-8 bytes; receiving undoes these steps in reverse.
 * Both ends need the same key, and no state is kept between calls.
 */
#include "core/Protocol.h"

#include "core/Records.h"
#include "core/Scramble.h"
#include "core/ValueReading.h"

#include <cmath>

namespace corvane::proto {

QString controlRecord(const QString &request) { return kChannelControl + kFieldSeparator + request; }

QString makeRecord(const QStringList &fields) { return fields.join(kFieldSeparator); }

QString scannerChannel(int index) { return kChannelScanner + QString::number(index); }

QByteArray encodeDatagram(const QString &record, const QString &kind, const QString &key)
{
    return scrambleBytes((record + kFrameSeparator + kind).toUtf8(), key.toUtf8());
}

QByteArray encodeAck(const QString &key) { return encodeDatagram(kAckRecord, kKindAck, key); }

std::optional<Frame> decodeDatagram(const QByteArray &datagram, const QString &key)
{
    if (datagram.isEmpty() || datagram.size() % 2 != 0)
        return std::nullopt;
    const QString text = QString::fromUtf8(unscrambleBytes(datagram, key.toUtf8()));
    const qsizetype sep = text.indexOf(kFrameSeparator);
    if (sep < 0)
        return std::nullopt;
    Frame f;
    f.record = text.left(sep);
    f.kind = text.mid(sep + kFrameSeparator.size());
    // "TE>~<x" is cut to "TE" here, so isRequest() still matches.
    const qsizetype next = f.kind.indexOf(kFrameSeparator);
    if (next >= 0)
        f.kind.truncate(next);
    f.fields = f.record.split(kFieldSeparator);
    return f;
}

std::optional<int> readIndex(const QString &text, int from)
{
    // The range is checked on the double, since converting one that does not fit an int is
    // undefined. "SCANNER1000" read from 7 gives 1000, above 999, and so nothing.
    const double v = val(text.mid(from));
    if (!std::isfinite(v) || v < 0 || v > kMaxRecordIndex || v != std::floor(v))
        return std::nullopt;
    return int(v);
}

bool isScannerChannel(const QString &field0)
{
    return field0.contains(kChannelScanner, Qt::CaseInsensitive);
}

} // namespace corvane::proto
