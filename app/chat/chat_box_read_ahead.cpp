// The chats box read ahead at start. Reading a large box is the largest step between start and
// the home page; the credential store and the sign-in round trips before it leave a worker time
// to do it meanwhile.

#include <QCoreApplication>
#include <QFuture>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "chat/chat_box.h"
#include "server/chat_box_store.h"

namespace qz::box {

namespace {

struct ReadAheadBox {
    QByteArray utf8;
    std::optional<QList<StoredChat>> chats;
};

struct ReadAheadSlot {
    QString uid;
    QFuture<ReadAheadBox> box;
    quint64 generation = 0;
};

ReadAheadSlot& readAheadSlot() {
    static ReadAheadSlot slot;
    return slot;
}

// A start that ends on another page (the sign-in failed, another account) never takes it: its
// chats are not held for the rest of the run.
constexpr int kReadAheadKeptMs = 60000;

} // namespace

void readAhead(const QString& uid) {
    if (uid.isEmpty()) return;
    ReadAheadSlot& slot = readAheadSlot();
    static quint64 started = 0;
    slot.uid = uid;
    slot.generation = ++started;
    slot.box = QtConcurrent::run([job = threadsUtf8Job(uid)] {
        ReadAheadBox out;
        if (std::optional<QByteArray> utf8 = job(); utf8 && !utf8->isEmpty()) {
            out.utf8 = std::move(*utf8);
            out.chats = read(std::string_view(out.utf8.constData(), std::size_t(out.utf8.size())));
        }
        return out;
    });
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QTimer::singleShot(kReadAheadKeptMs, app, [generation = slot.generation] {
            ReadAheadSlot& now = readAheadSlot();
            if (now.generation == generation) now = {};
        });
    }
}

std::optional<QList<StoredChat>> takeReadAhead(const QString& uid, const QByteArray& utf8) {
    ReadAheadSlot slot = std::exchange(readAheadSlot(), {});
    if (slot.uid != uid || !slot.box.isValid() || utf8.isEmpty()) return std::nullopt;
    ReadAheadBox box = slot.box.takeResult();
    // The box may have been written since: only a read of these very bytes stands for them.
    const bool same = (box.utf8.constData() == utf8.constData() && box.utf8.size() == utf8.size()) || box.utf8 == utf8;
    if (!same) return std::nullopt;
    return std::move(box.chats);
}

} // namespace qz::box
