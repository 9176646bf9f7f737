// Remote-management datagrams as the daemon and the manager read them. The
// first byte picks the form of the rest:
//   even: one datagram as it comes off the socket;
//   odd: lines of plain messages ("record>~<kind"), each scrambled as a peer
//        sends it and read back, so the fuzzer works on records directly.
// Every request goes into one configuration receiver. A stream that arrived
// complete is built again from what was received; that stream, received
// anew, must build the very same records.
#include "FuzzSupport.h"

#include "core/Protocol.h"
#include "core/RemoteConfig.h"
#include "core/Scramble.h"
#include "core/SettingsStore.h"

using namespace corvane;

namespace {

void take(proto::ConfigReceiver &receiver, const proto::Frame &f)
{
    if (!f.isRequest())
        return;
    QString error;
    receiver.receive(f.fields, &error);
    if (proto::isScannerChannel(f.field(0)))
        proto::readIndex(f.field(0), 7);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString key = kDefaultScrambleKey;
    corvfuzz::Input in(data, size);
    proto::ConfigReceiver receiver;
    if (in.byte() % 2 == 0) {
        if (const auto f = proto::decodeDatagram(in.rest(), key))
            take(receiver, *f);
    } else {
        while (!in.empty()) {
            const QString message = corvfuzz::utf8(in.until('\n'));
            const auto f = proto::decodeDatagram(scrambleBytes(message.toUtf8(), key.toUtf8()), key);
            const qsizetype sep = message.indexOf(proto::kFrameSeparator);
            FUZZ_CHECK(f.has_value() == (sep >= 0), "a message with a frame separator decodes");
            if (!f)
                continue;
            FUZZ_CHECK(f->record == message.left(sep), "the record is the text before the separator");
            take(receiver, *f);
        }
    }
    receiver.isComplete();
    if (!receiver.doneReceived() || !receiver.isComplete())
        return 0;

    const QStringList stream = proto::buildConfigStream(receiver.config(), receiver.dirwatchers());
    proto::ConfigReceiver again;
    for (const QString &record : stream)
        again.receive(record.split(QStringLiteral("]~[")));
    QString missing;
    FUZZ_CHECK(again.isComplete(&missing), "a built stream is complete");
    FUZZ_CHECK(proto::buildConfigStream(again.config(), again.dirwatchers()) == stream,
               "a built stream is received as it was sent");
    return 0;
}
