// Remote management over UDP: the datagram frame, the record layout and the
// names of channels, requests and notices. The daemon and the configuration
// manager both speak through these functions, so the two ends cannot drift.
//
// A datagram is scrambleText(record + ">~<" + kind, key): one message, no
// length field, no terminator. A record is fields joined by "]~[": field 0
// the channel ("CONTROL", "CONFIG", "SCANNER<n>"), field 1 the request or
// key, fields 2.. the values.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane::proto {

inline const QString kFrameSeparator = QStringLiteral(">~<");
inline const QString kKindRequest = QStringLiteral("TE"); // asks for an acknowledgement
inline const QString kKindAck = QStringLiteral("TR");     // the acknowledgement
inline const QString kAckRecord = QStringLiteral("-]~[-");

inline const QString kChannelControl = QStringLiteral("CONTROL");
inline const QString kChannelConfig = QStringLiteral("CONFIG");
inline const QString kChannelScanner = QStringLiteral("SCANNER");

// CONTROL requests (manager to daemon)
inline const QString kStatus = QStringLiteral("STATUS");
inline const QString kStart = QStringLiteral("START");
inline const QString kStop = QStringLiteral("STOP");
inline const QString kLoad = QStringLiteral("LOAD");
inline const QString kDump = QStringLiteral("DUMP");
inline const QString kReload = QStringLiteral("RELOAD");
inline const QString kEnd = QStringLiteral("END");
inline const QString kDisconnect = QStringLiteral("DISCONNECT");
// CONTROL notices (daemon to manager); START, STOP and END as above
inline const QString kActive = QStringLiteral("ACTIVE");
inline const QString kIdle = QStringLiteral("IDLE");
// the last record of a configuration stream: "CONFIG]~[DONE"
inline const QString kDone = QStringLiteral("DONE");

constexpr quint16 kDefaultPort = 7766;
constexpr int kDefaultCommunicationTimeout = 5; // seconds
constexpr int kPacingMs = 100;                  // wait before every send

// Highest Dirwatcher, script-line or module index accepted from the network;
// a record beyond it is refused before anything is allocated for it.
constexpr int kMaxRecordIndex = 999;

// "CONTROL]~[" + request, "CONFIG]~[" + key + "]~[" + value, ...
QString controlRecord(const QString &request);
QString makeRecord(const QStringList &fields);
QString scannerChannel(int index); // "SCANNER" + index

// The datagram bytes of a record with its kind.
QByteArray encodeDatagram(const QString &record, const QString &kind, const QString &key);
inline QByteArray encodeRequest(const QString &record, const QString &key)
{
    return encodeDatagram(record, kKindRequest, key);
}
QByteArray encodeAck(const QString &key);

// One received message.
struct Frame {
    QString record;
    QString kind;
    QStringList fields; // the record split at "]~["
    bool isRequest() const { return kind == kKindRequest; }
    bool isAck() const { return kind == kKindAck; }
    QString field(int i) const { return i < fields.size() ? fields.at(i) : QString(); }
};

// Unscrambles and splits a datagram. Nothing when it does not unscramble
// into a record and a kind (odd length, no ">~<"). Text after a second
// ">~<" is not part of the kind.
std::optional<Frame> decodeDatagram(const QByteArray &datagram, const QString &key);

// The leading decimal number of text[from..] (0 when there is none), as the
// indexes in channel and key names are read ("SCANNER12" from 7 -> 12).
// Nothing when the number is negative, not whole or above kMaxRecordIndex.
std::optional<int> readIndex(const QString &text, int from);

// Field 0 names a Dirwatcher channel: contains "SCANNER" in any case.
bool isScannerChannel(const QString &field0);

} // namespace corvane::proto
