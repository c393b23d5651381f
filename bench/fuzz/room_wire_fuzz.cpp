// Feeds arbitrary bytes to the room client as a room server would send them: the media frame
// reader, and the client itself fed a run of control messages and frames (the input split at NUL
// bytes; a part starting with "B" is a binary frame, any other a text message). Nothing may throw
// or crash, and the frame reader agrees with its track-only reader.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "calls/loopback_room_client.h"
#include "calls/loopback_wire.h"

namespace qz {

// No device module here: received audio is only counted.
MediaDevices* mediaDevices() { return nullptr; }

struct LoopbackRoomProbe {
    static void text(LoopbackRoom& room, const QString& text) { room.onText(text); }
    static void frame(LoopbackRoom& room, const QByteArray& frame) { room.onBinary(frame); }
};

} // namespace qz

using namespace qz;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<loopwire::MediaFrame> frame = loopwire::decode(bytes);
    const std::optional<QString> track = loopwire::trackOf(bytes);
    if (frame.has_value() != track.has_value() || (frame && frame->track != *track)) std::abort();
    if (frame) {
        // Written again, it reads back as itself.
        const std::optional<loopwire::MediaFrame> again =
            loopwire::decode(loopwire::encode(frame->track, frame->seq, frame->capturedAt, frame->payload));
        if (!again || again->seq != frame->seq || again->capturedAt != frame->capturedAt || again->payload != frame->payload)
            std::abort();
    }
    {
        LoopbackRoom room;
        for (const QByteArray& part : bytes.split('\0')) {
            if (part.startsWith('B')) LoopbackRoomProbe::frame(room, part.mid(1));
            else LoopbackRoomProbe::text(room, QString::fromUtf8(part));
        }
        (void)room.remoteParticipants();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
