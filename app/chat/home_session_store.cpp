// The chats box of the signed-in account: read once at start-up, written whole after changes.

#include "home_session.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "chat/chat_box.h"
#include "clock.h"
#include "server/local_store.h"
#include "server/chat_box_store.h"
#include "server/prefs_store.h"

namespace qz {

namespace {
constexpr int kDraftSaveMs = 1000;

bool sameParts(const QByteArrayList& a, const QByteArrayList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].constData() != b[i].constData() && a[i] != b[i]) return false;
    return true;
}
} // namespace

QString HomeSession::lastBoxText() const { return QString::fromUtf8(PrefsStore::joinedParts(boxParts_)); }

void HomeSession::remember() {
    saveWanted_ = true;
    scheduleFlush();
}

void HomeSession::settleDraft() {
    if (!draftChat_) return;
    draftChat_.reset();
    if (draftTimer_) draftTimer_->stop();
    saveWanted_ = true;
}

bool HomeSession::writePendingBox() {
    // Before the box was read, writing would replace what the account had with an empty box.
    if (!saveWanted_ || !restored_ || closed_) return false;
    saveWanted_ = false;
    settleBoxSeed();
    // A typed draft waiting for its timer goes with this write.
    if (draftChat_) {
        draftChat_.reset();
        if (draftTimer_) draftTimer_->stop();
    }
    // Only the chats that changed since the last write are encoded again; the joining and the
    // disk are the store writer's.
    QByteArrayList parts = model_.boxParts();
    saveChannels();
    syncPushPrefs();
    if (sameParts(parts, boxParts_)) return false;
    saveThreadsParts(session_.userID, parts);
    boxParts_ = std::move(parts);
    return true;
}

void HomeSession::settleBoxSeed() {
    QFutureWatcher<ChatModel::BoxSeed>* watcher = std::exchange(boxSeed_, nullptr);
    if (!watcher) return;
    watcher->disconnect(this);
    QFuture<ChatModel::BoxSeed> future = watcher->future();
    watcher->deleteLater();
    ChatModel::BoxSeed seed;
    if (std::function<ChatModel::BoxSeed()> job = std::exchange(boxSeedJob_, {})) {
        // Wanted before its worker started: done here.
        seed = job();
    } else {
        future.waitForFinished();
        if (future.resultCount() == 0) return;
        seed = future.takeResult();
    }
    const bool same = seed.sameAsStored;
    QByteArrayList parts = std::move(seed.parts);
    model_.takeBoxSeed(std::move(seed));
    // The store holds exactly these bytes: until a chat changes there is nothing to write, and
    // the store keeps the packed pieces for its reads instead of the bytes it read.
    if (same && boxParts_.isEmpty()) {
        holdThreadsParts(session_.userID, parts);
        boxParts_ = std::move(parts);
    }
}

void HomeSession::rememberDraft() {
    // Another chat's draft waiting for the timer is written now, with this one.
    if (draftChat_ && draftChat_ != model_.activeKey) settleDraft();
    if (!model_.activeKey) {
        remember();
        return;
    }
    if (!draftTimer_) {
        draftTimer_ = new Timer(this);
        draftTimer_->setSingleShot(true);
        connect(draftTimer_, &Timer::timeout, this, [this] {
            if (draftChat_) remember();
        });
    }
    if (!draftChat_) draftTimer_->start(kDraftSaveMs);
    draftChat_ = *model_.activeKey;
}

void HomeSession::flushStore() {
    settleDraft();
    writePendingBox();
    PrefsStore* store = PrefsStore::openInstance();
    if (store && !store->flush())
        qWarning("mivora: the store did not finish its writes in time: %s", qUtf8Printable(store->lastError()));
}

QCoro::Task<void> HomeSession::restoreLocal() {
    const QString uid = session_.userID;
    // The channels first: the box keeps the chats of joined channels only.
    restoreChannels();
    const QByteArray stored = readThreadsUtf8(uid);
    if (!mounted()) co_return;
    QList<box::StoredChat> chats;
    QByteArray readText = stored;
    if (!stored.isEmpty()) {
        const auto readBox = [](const QByteArray& utf8) {
            return box::read(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        };
        // Read ahead at start on a worker, for the account that was remembered.
        auto read = box::takeReadAhead(uid, stored);
        if (!read) read = readBox(stored);
        // Bytes that are no UTF-8 read as the text a string read makes of them (each bad
        // sequence one replacement character), as the box was always read.
        QString raw;
        if (!read) {
            raw = QString::fromUtf8(stored);
            readText = raw.toUtf8();
            read = readBox(readText);
        }
        if (read) {
            chats = std::move(*read);
        } else {
            // Keep what no longer reads before the next write replaces it.
            try {
                keepBadThreads(uid, raw);
            } catch (const std::exception&) {
            }
        }
    }
    setState([&] { model_.restore(chats); });
    restored_ = true;
    if (!chats.isEmpty()) {
        // Every chat is encoded once off this thread, and a write waits for it; a box that encodes
        // to exactly what was read is not written again.
        boxSeed_ = new QFutureWatcher<ChatModel::BoxSeed>(this);
        connect(boxSeed_, &QFutureWatcherBase::finished, this, [this] {
            settleBoxSeed();
            if (saveWanted_) scheduleFlush();
        });
        // Started a turn later: at start that is once the home page has painted, which it would
        // otherwise share the processor and the memory faults with.
        boxSeedJob_ = model_.boxSeedJob(readText);
        QTimer::singleShot(0, boxSeed_, [this, watcher = boxSeed_] {
            if (std::function<ChatModel::BoxSeed()> job = std::exchange(boxSeedJob_, {})) watcher->setFuture(QtConcurrent::run(std::move(job)));
        });
    }
    // Changes made before the box was read are written now, together with it.
    if (saveWanted_) scheduleFlush();
}

void HomeSession::dropLeftThreads() {
    if (!mounted()) return;
    QStringList gone;
    setState([&] {
        const bool hadActive = model_.activeKey.has_value();
        gone = model_.dropLeftThreads();
        if (hadActive && !model_.activeKey) chatShown = false;
    });
    if (!gone.isEmpty()) remember();
}

} // namespace qz
