// The chats box of the signed-in account: read once at start-up, written whole after changes.

#include "chat/home_store.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "chat/alert_center.h"
#include "chat/channels.h"
#include "chat/chat_box.h"
#include "chat/chat_core.h"
#include "chat/model_edit.h"
#include "clock.h"
#include "server/chat_box_store.h"
#include "server/local_store.h"
#include "server/prefs_store.h"

namespace qz {

namespace {
constexpr int kDraftSaveMs = 1000;
// After a write the next one waits this long: a burst of changes, one per turn, is encoded and
// written a few times instead of once per change, and a change alone is still written in its turn.
constexpr qint64 kBoxBurstMs = 500;

bool sameParts(const QByteArrayList& a, const QByteArrayList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].constData() != b[i].constData() && a[i] != b[i]) return false;
    return true;
}
} // namespace

HomeStore::HomeStore(ChatCore& session) : session_(session) {}

QString HomeStore::lastBoxText() const { return QString::fromUtf8(PrefsStore::joinedParts(boxParts_)); }

void HomeStore::remember() {
    writeNow_ = true;
    rememberSoon();
}

void HomeStore::rememberSoon() {
    saveWanted_ = true;
    session_.setState();
}

void HomeStore::endTurn() {
    // Leaving a chat writes its typed draft at once.
    const bool left = draftChat_ && session_.model().activeKey() != draftChat_;
    if (left) settleDraft();
    const bool now = left || draftDue_ || writeNow_;
    // While the chats' first encoding runs, the write waits for it (its end flushes again).
    if (boxSeed_ || !saveWanted_) return;
    // A write soon after the last one waits for the burst timer, which starts another turn for
    // it; the session's end writes what still waits. Real time: a burst costs real processor time
    // whatever clock the session runs on.
    if (!now && lastWrite_.isValid() && lastWrite_.elapsed() < kBoxBurstMs) {
        if (!burstTimer_) {
            burstTimer_ = new QTimer(this);
            burstTimer_->setSingleShot(true);
            connect(burstTimer_, &QTimer::timeout, this, [this] {
                if (saveWanted_) session_.setState();
            });
        }
        if (!burstTimer_->isActive()) burstTimer_->start(int(kBoxBurstMs - lastWrite_.elapsed()));
        return;
    }
    draftDue_ = writeNow_ = false;
    if (writePendingBox()) lastWrite_.start();
}

void HomeStore::settleDraft() {
    if (!draftChat_) return;
    draftChat_.reset();
    if (draftTimer_) draftTimer_->stop();
    saveWanted_ = true;
}

bool HomeStore::writePendingBox() {
    // Before the box was read, writing would replace what the account had with an empty box.
    if (!saveWanted_ || !restored_ || session_.closed()) return false;
    saveWanted_ = false;
    settleBoxSeed();
    // A typed draft waiting for its timer goes with this write.
    if (draftChat_) {
        draftChat_.reset();
        if (draftTimer_) draftTimer_->stop();
    }
    // Only the chats that changed since the last write are encoded again; the joining and the
    // disk are the store writer's.
    QByteArrayList parts = session_.model().boxParts();
    session_.channels().saveChannels();
    session_.alertCenter().syncPushPrefs();
    if (sameParts(parts, boxParts_)) return false;
    saveThreadsParts(session_.session().userID, parts);
    boxParts_ = std::move(parts);
    return true;
}

void HomeStore::settleBoxSeed() {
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
    ModelEdit::model(session_).takeBoxSeed(std::move(seed));
    // The store holds exactly these bytes: until a chat changes there is nothing to write, and
    // the store keeps the packed pieces for its reads instead of the bytes it read.
    if (same && boxParts_.isEmpty()) {
        holdThreadsParts(session_.session().userID, parts);
        boxParts_ = std::move(parts);
    }
}

void HomeStore::rememberDraft() {
    // Another chat's draft waiting for the timer is written now, with this one.
    const ChatModel& model = session_.model();
    if (draftChat_ && draftChat_ != model.activeKey()) settleDraft();
    if (!model.activeKey()) {
        remember();
        return;
    }
    if (!draftTimer_) {
        draftTimer_ = new Timer(this);
        draftTimer_->setSingleShot(true);
        connect(draftTimer_, &Timer::timeout, this, [this] {
            if (!draftChat_) return;
            // Typing is already held to once a second; a burst of messages does not hold it longer.
            draftDue_ = true;
            remember();
        });
    }
    if (!draftChat_) draftTimer_->start(kDraftSaveMs);
    draftChat_ = *model.activeKey();
}

void HomeStore::flushStore() {
    settleDraft();
    writePendingBox();
    PrefsStore* store = PrefsStore::openInstance();
    if (store && !store->flush())
        qWarning("mivora: the store did not finish its writes in time: %s", qUtf8Printable(store->lastError()));
}

QCoro::Task<void> HomeStore::restoreLocal() {
    const QString uid = session_.session().userID;
    // The channels first: the box keeps the chats of joined channels only.
    session_.channels().restoreChannels();
    const QByteArray stored = readThreadsUtf8(uid);
    if (!session_.mounted()) co_return;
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
    session_.setState([&] { ModelEdit::model(session_).restore(chats); });
    restored_ = true;
    if (!chats.isEmpty()) {
        // Every chat is encoded once off this thread, and a write waits for it; a box that encodes
        // to exactly what was read is not written again.
        boxSeed_ = new QFutureWatcher<ChatModel::BoxSeed>(this);
        connect(boxSeed_, &QFutureWatcherBase::finished, this, [this] {
            settleBoxSeed();
            if (saveWanted_) session_.setState();
        });
        // Started a turn later: at start that is once the home page has painted, which it would
        // otherwise share the processor and the memory faults with.
        boxSeedJob_ = session_.model().boxSeedJob(readText);
        QTimer::singleShot(0, boxSeed_, [this, watcher = boxSeed_] {
            if (std::function<ChatModel::BoxSeed()> job = std::exchange(boxSeedJob_, {})) watcher->setFuture(QtConcurrent::run(std::move(job)));
        });
    }
    // Changes made before the box was read are written now, together with it.
    if (saveWanted_) session_.setState();
}

void HomeStore::dropLeftThreads() {
    if (!session_.mounted()) return;
    QStringList gone;
    session_.setState([&] {
        ChatModel& model = ModelEdit::model(session_);
        if (const Thread* open = session_.active(); open && open->isGroup() && model.leftGroups().contains(open->id()))
            Q_EMIT chatGone(open->key(), ChatGone::left);
        gone = model.dropLeftThreads();
    });
    if (!gone.isEmpty()) remember();
}

} // namespace qz
