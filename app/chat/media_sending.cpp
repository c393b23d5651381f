// Sending pictures, videos, voice clips and files: the attach menu's rows, the checks and
// preparation of each file, the pending entry, an upload queue that runs two at a time,
// and the upload and send with three attempts. A voice recording holds the composer's text aside.

#include "chat/media_sending.h"

#include <QPointer>
#include <QScopeGuard>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/album_sheet.h"
#include "bridge/download_center.h"
#include "bridge/media_prep.h"
#include "bridge/platform_bridge_io.h"
#include "bridge/visual_media_cache.h"
#include "chat/channels.h"
#include "chat/home_account.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/model_edit.h"
#include "chat/text_sending.h"
#include "chat/voice_playback.h"
#include "clock.h"
#include "server/friendly_error.h"
#include "server/social_api.h"

namespace qz {

namespace {

constexpr int kMaxUploads = 2;
constexpr qint64 kVoiceLeast = 600;


bool endsWithCi(const QString& name, const char* ending) { return name.toLower().endsWith(QLatin1String(ending)); }

// The name with its extension replaced (or the fallback when nothing precedes the last dot).
QString withExtension(const QString& name, const QString& extension, const QString& fallback) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) return fallback;
    return name.left(dot) + extension;
}


} // namespace

MediaSending::MediaSending(ChatCore& session) : session_(session) {}

QString MediaSending::busyText() { return L(QStringLiteral("正在发送别的内容")); }

// ---- names, sizes and limits

QString MediaSending::pendingId(qsizetype index) {
    static qint64 last = 0;
    last = std::max(Clock::now() * 1000, last + 1);
    return QStringLiteral("m") + QString::number(last) + QString::number(index);
}

QSize MediaSending::imageSize(const QByteArray& bytes) {
    const QSize size = pictureSize(bytes);
    return size.isValid() ? size : QSize(0, 0);
}

QString MediaSending::pngName(const QString& name) {
    if (endsWithCi(name, ".png")) return name;
    return withExtension(name, QStringLiteral(".png"), QStringLiteral("photo.png"));
}

QString MediaSending::jpegName(const QString& name) {
    if (endsWithCi(name, ".jpg") || endsWithCi(name, ".jpeg")) return name;
    return withExtension(name, QStringLiteral(".jpg"), QStringLiteral("photo.jpg"));
}

bool MediaSending::jpegMagic(const QByteArray& bytes) {
    return bytes.size() >= 3 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8 && quint8(bytes[2]) == 0xFF;
}

qint64 MediaSending::mediaLimit(const QString& kind) {
    if (kind == u"file") return 1073741824;
    if (kind == u"video") return 536870912;
    return 12582912;
}

QString MediaSending::tooLargeText(const QString& kind) {
    if (kind == u"file") return L(QStringLiteral("文件不能超过 1 GB"));
    if (kind == u"image") return L(QStringLiteral("图片太大，压完还超过 12 MB"));
    return L(QStringLiteral("文件太大，先压小一点"));
}

QString MediaSending::resendType(const QString& kind, const QString& name) {
    if (kind == u"video") return QStringLiteral("video/mp4");
    if (kind == u"voice") return QStringLiteral("audio/mp4");
    // The type the first send had: what the picker named it by its extension (a GIF stays a GIF).
    return mimeOf(name);
}

// ---- the attach menu and the composer

QList<MediaSending::AttachRow> MediaSending::attachRows() {
    return {{L(QStringLiteral("图片和视频")), QStringLiteral("photo_library"), QStringLiteral("album")},
            {L(QStringLiteral("拍照")), QStringLiteral("camera"), QStringLiteral("camera")},
            {L(QStringLiteral("拍小视频")), QStringLiteral("videocam"), QStringLiteral("camera-video")},
            {L(QStringLiteral("文件")), QStringLiteral("folder_open"), QStringLiteral("*/*")}};
}





// ---- one file

QCoro::Task<std::optional<QString>> MediaSending::sendPicked(QString kind, PickedFile file, PickedOptions options) {
    QPointer<ChatCore> self(&session_);
    const Thread* open = session_.active();
    if (!open || (options.correcting && !options.enqueue)) co_return busyText();
    if (const auto note = session_.sending().blockNote(*open)) co_return *note;
    const QString key = open->key();
    if (session_.isChannelThread(*open)) {
        if (!session_.channels().ownsChannel(open->id())) co_return L(QStringLiteral("只有博主可以发内容"));
    } else if (!open->isGroup() && !session_.isSavedThread(*open) && !session_.isFriend(open->id())) {
        co_return L(QStringLiteral("先成为好友才能发消息"));
    }

    QString name = file.name.isEmpty() ? kind : file.name;
    QString mime = file.type.isEmpty() ? QStringLiteral("application/octet-stream") : file.type;
    QByteArray bytes = file.bytes;
    qint64 size = file.size >= 1 ? file.size : bytes.size();

    if (kind == u"image" && !mime.contains(QLatin1String("gif")) && !endsWithCi(name, ".gif")) {
        // A picture held as a path only is compared with its file.
        const qint64 before = bytes.isEmpty() ? size : bytes.size();
        ShrunkPicture made;
        try {
            made = co_await shrinkPicture(bytes, file.path);
        } catch (...) {
            made = {};
        }
        if (!self) co_return std::nullopt;
        const QByteArray shrunk = made.bytes;
        if (shrunk.isEmpty()) co_return made.tooLarge ? pictureTooLargeText() : L(QStringLiteral("图片打不开"));
        if (jpegMagic(shrunk)) {
            name = jpegName(name);
            mime = QStringLiteral("image/jpeg");
        } else if (shrunk.size() != before) {
            name = pngName(name);
            mime = QStringLiteral("image/png");
        }
        bytes = shrunk;
    }
    if (kind == u"video") {
        if (!endsWithCi(name, ".mp4")) {
            const qsizetype dot = name.lastIndexOf(u'.');
            name = dot > 0 ? name.left(dot) + QStringLiteral(".mp4") : name + QStringLiteral(".mp4");
        }
        mime = QStringLiteral("video/mp4");
    }
    if (!bytes.isEmpty()) size = bytes.size();
    if (size > mediaLimit(kind)) co_return tooLargeText(kind);
    const QSize picture = kind == u"image" && !bytes.isEmpty() ? imageSize(bytes) : QSize(0, 0);

    if (!self || !session_.mounted()) co_return std::nullopt;
    Thread* chat = ModelEdit::model(session_).thread(key);
    if (!chat) co_return std::nullopt;
    TextMessageFields f;
    f.clientMsgID = pendingId(options.albumIndex);
    f.sendID = session_.session().userID;
    f.recvID = chat->isGroup() ? QString() : chat->id();
    f.text = options.caption;
    f.sendTime = session_.model().afterWipe(chat, 0);
    f.groupID = chat->isGroup() ? chat->id() : QString();
    if (const std::optional<TextMessage>& reply = options.replyTo) {
        f.quoteName = session_.publicName(reply->sendID(), reply->senderName());
        f.quoteText = session_.sending().quoteLabel(*reply);
        f.quoteMsgID = reply->clientMsgID();
    }
    f.mediaKind = kind;
    f.mediaName = name;
    f.mediaSize = size;
    f.mediaSeconds = file.seconds;
    f.mediaWidth = picture.width();
    f.mediaHeight = picture.height();
    f.mediaAlbumID = options.albumId;
    f.mediaAlbumIndex = options.albumIndex;
    f.mediaAlbumCount = options.albumCount;
    f.senderName = session_.account().myName();
    f.localStatus = QStringLiteral("pending");
    if (!bytes.isEmpty()) f.localBytes = bytes;
    // Kept with the entry (and in the box) until it is settled: a failed send is uploaded again
    // from it, also after a restart, unless the file changed since.
    f.localPath = file.path;
    if (const std::optional<FileStamp> stamp = bridgeFileStamp(file.path)) {
        f.localFileSize = stamp->size;
        f.localFileTime = stamp->modified;
    }
    f.copyFromSeq = TextSending::nextSeqOf(*chat);
    const TextMessage pending(std::move(f));
    session_.setState([&] {
        ChatModel::insertByTime(*chat, pending);
        Q_EMIT mediaQueued(key);
    });
    session_.remember();
    if (!file.path.isEmpty()) localFiles_.insert(pending.clientMsgID(), file.path);
    detachTask(dispatchMedia(MediaJob{key, pending, bytes, kind, name, file.path, size, mime}));
    co_return std::nullopt;
}

// ---- the upload queue

struct MediaSending::UploadSlot {
    MediaSending* sender;
    bool await_ready() {
        if (sender->uploading_ >= kMaxUploads) return false;
        ++sender->uploading_;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) { sender->uploadWaiters_.push_back(waiter); }
    // False when the session ended while this upload waited: it then holds no slot.
    bool await_resume() const { return !sender->uploadsEnded_; }
};

void MediaSending::endUploadWaiters() {
    uploadsEnded_ = true;
    // Each waiter holds its file's bytes: resumed now, it ends and lets them go.
    const std::deque<std::coroutine_handle<>> waiters = std::exchange(uploadWaiters_, {});
    for (const std::coroutine_handle<> h : waiters) h.resume();
}

void MediaSending::releaseUpload() {
    if (uploadWaiters_.empty()) {
        --uploading_;
        return;
    }
    // The slot passes to the oldest waiter as it is; it resumes in a later turn, never on the
    // stack of the upload that just ended.
    const std::coroutine_handle<> next = uploadWaiters_.front();
    uploadWaiters_.pop_front();
    QMetaObject::invokeMethod(this, [next] { next.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> MediaSending::dispatchMedia(MediaJob job) {
    QPointer<ChatCore> self(&session_);
    if (uploadsEnded_) co_return;
    UploadSlot slot{this};
    // Held from the queue on: a restart's settling leaves this entry to it.
    const QString id = job.message.clientMsgID();
    session_.sending().holdSend(id);
    const auto release = qScopeGuard([self, id] {
        if (self) self->sending().releaseSend(id);
    });
    const bool granted = co_await slot;
    if (!granted) co_return;
    std::exception_ptr failure;
    try {
        co_await pushMedia(job);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) releaseUpload();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<QString> MediaSending::uploadMedia(MediaJob job) {
    // Held by this call: a sign-out during the upload must not free the API under it.
    const std::shared_ptr<SocialApi> social = session_.socialApi();
    UploadOptions o;
    o.path = job.bytes.isEmpty() ? job.path : QString();
    o.size = job.size >= 1 ? job.size : job.bytes.size();
    o.timeoutMs = job.kind == u"file" ? 1200000 : job.kind == u"video" ? 180000 : 60000;
    const Thread* chat = session_.model().thread(job.key);
    if (chat && session_.isChannelThread(*chat)) {
        const QString channelID = chat->id();
        const QString safe = uploadSafeName(job.name);
        const QString url = co_await social->uploadChannelBytes(channelID, job.bytes, job.mime, safe, o);
        co_return url;
    }
    const QString url = co_await social->uploadBytes(job.bytes, job.mime, job.name, o);
    co_return url;
}

QCoro::Task<void> MediaSending::pushMedia(MediaJob job) {
    QPointer<ChatCore> self(&session_);
    const QString id = job.message.clientMsgID();
    // The frame is grabbed while the upload runs; the send below waits for it.
    if (job.kind == u"video") {
        auto early = videoFrameOf(job.message, job.path);
        Q_UNUSED(early);
    }
    QString url;
    QString failure;
    bool restricted = false;
    // A gateway send got no answer: the server may hold the message.
    bool mayBeThere = false;
    bool looked = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        failure.clear();
        if (mayBeThere) {
            // The next attempt would store a second copy if the last one reached the server.
            const TextSending::ServerCopy copy = co_await session_.sending().findServerCopy(job.key, id);
            if (!self || !session_.mounted() || copy == TextSending::ServerCopy::settled) co_return;
            // Not known: sending again could make a second copy. It stays failed; a resend looks again.
            if (copy == TextSending::ServerCopy::unknown) {
                looked = true;
                break;
            }
            mayBeThere = false;
        }
        bool viaGateway = false;
        try {
            // An upload that went through is not repeated by the later attempts.
            if (url.isEmpty()) url = co_await uploadMedia(job);
            if (!self || !session_.mounted()) co_return;
            qint64 width = job.message.mediaWidth();
            qint64 height = job.message.mediaHeight();
            if (job.kind == u"video") {
                const std::optional<VideoFrame> frame = co_await videoFrameOf(job.message, job.path, 5000);
                if (!self || !session_.mounted()) co_return;
                width = frame ? frame->width : 0;
                height = frame ? frame->height : 0;
            }
            const Thread* chat = session_.model().thread(job.key);
            if (!chat) co_return;
            if (session_.isChannelThread(*chat)) {
                co_await session_.channels().postChannelMedia(job, url, width, height);
                co_return;
            }
            SendMediaArgs a;
            a.caption = job.message.text();
            a.groupID = chat->isGroup() ? chat->id() : QString();
            a.recvUserID = chat->isGroup() ? QString() : chat->id();
            a.mediaKind = job.kind;
            a.url = url;
            a.fileName = job.name;
            a.size = job.size >= 1 ? job.size : job.bytes.size();
            a.seconds = job.message.mediaSeconds();
            a.width = width;
            a.height = height;
            a.quoteMsgID = job.message.quoteMsgID();
            a.quoteName = job.message.quoteName();
            a.quoteText = job.message.quoteText();
            a.albumId = job.message.mediaAlbumID();
            a.albumIndex = job.message.mediaAlbumIndex();
            a.albumCount = job.message.mediaAlbumCount();
            a.clientMsgID = id;
            viaGateway = true;
            const TextMessage sent = co_await session_.gateway().sendMedia(a);
            if (!self || !session_.mounted()) co_return;
            session_.setState([&] {
                Thread* c = ModelEdit::model(session_).thread(job.key);
                const int at = c ? ChatModel::indexOfId(*c, id) : -1;
                // The server's copy may have come first: it already holds everything.
                if (at < 0 || c->messages()[at].seq() >= 1) return;
                // The URL and media fields of the gateway's copy, the bytes of the entry; it stays
                // pending until the server's copy with its seq arrives.
                const TextMessage merged = ChatModel::mergeKept(c->messages()[at], sent);
                c->mutableMessages().removeAt(at);
                ChatModel::insertByTime(*c, merged);
            });
            detachTask(DownloadCenter::instance().keepLocal(url, job.bytes, job.name, job.path, job.size));
            session_.remember();
            // The server pushes the message to my other connections, not to this one: without a
            // pull its copy with the sequence number came only with the regular pull, seconds
            // later, and the entry showed pending all that time.
            detachTask(session_.history().pullHistory(true));
            co_return;
        } catch (const GatewayException& e) {
            failure = e.message();
            if (viaGateway && e.unanswered()) mayBeThere = true;
        } catch (const ChatApiException& e) {
            failure = e.message();
        } catch (const std::exception&) {
            if (viaGateway) mayBeThere = true;
        }
        if (!self || !session_.mounted()) co_return;
        if (isRestrictionText(failure)) {
            restricted = true;
            break;
        }
        if (attempt < 2) {
            co_await Clock::sleep(attempt == 0 ? 400 : 800);
            if (!self || !session_.mounted()) co_return;
        }
    }
    if (mayBeThere && !looked) {
        // The last attempt got no answer either: its copy, if the server has one, settles it.
        const TextSending::ServerCopy copy = co_await session_.sending().findServerCopy(job.key, id);
        if (!self || !session_.mounted() || copy == TextSending::ServerCopy::settled) co_return;
    }
    session_.setState([&] {
        Thread* c = ModelEdit::model(session_).thread(job.key);
        const int at = c ? ChatModel::indexOfId(*c, id) : -1;
        if (at >= 0 && c->messages()[at].seq() < 1)
            c->mutableMessages()[at] = c->messages()[at].copyWith({.localStatus = QStringLiteral("failed"), .sendRefused = !mayBeThere});
    });
    if (restricted) {
        session_.toast(failure);
        detachTask(session_.account().checkStanding(true));
    } else {
        session_.toast(L(QStringLiteral("发送失败，点红色感叹号重试")));
    }
    session_.remember();
}

QCoro::Task<void> MediaSending::resendMedia(QString key, TextMessage message) {
    QPointer<ChatCore> self(&session_);
    const QString id = message.clientMsgID();
    QByteArray bytes = message.localBytes().value_or(QByteArray());
    // The entry keeps its picked file across restarts; the memory of this run knows it too.
    const QString path = message.localPath().isEmpty() ? localFiles_.value(id) : message.localPath();
    const QString kind = message.mediaKind();
    const QString name = message.mediaName().isEmpty() ? kind : message.mediaName();
    qint64 size = message.mediaSize();
    const auto stayFailed = [&](const QString& why) {
        session_.toast(why);
        session_.setState([&] {
            Thread* c = ModelEdit::model(session_).thread(key);
            const int at = c ? ChatModel::indexOfId(*c, id) : -1;
            if (at >= 0) c->mutableMessages()[at] = c->messages()[at].copyWith({.localStatus = QStringLiteral("failed")});
        });
        session_.remember();
    };
    if (bytes.isEmpty()) {
        const std::optional<FileStamp> now = bridgeFileStamp(path);
        if (!now) {
            stayFailed(L(QStringLiteral("文件已经不在这台设备上，不能重发")));
            co_return;
        }
        // Only what was picked goes out: a file changed since is not what the entry shows. An
        // entry stored without the file's stamp has its size to go by, unless a picture was
        // made smaller from it.
        const bool stamped = message.localFileSize() > 0 || message.localFileTime() > 0;
        const bool changed = stamped ? now->size != message.localFileSize() || now->modified != message.localFileTime()
                                     : kind != u"image" && size > 0 && now->size != size;
        if (changed) {
            stayFailed(L(QStringLiteral("文件选好之后又改动过，不能重发。请重新选择这个文件发送")));
            co_return;
        }
        if (kind == u"image" && !endsWithCi(name, ".gif")) {
            // The first send sent the picture made smaller, which a restart took: made again.
            ShrunkPicture made;
            const QByteArray none;
            try {
                made = co_await shrinkPicture(none, path);
            } catch (...) {
                made = {};
            }
            if (!self || !session_.mounted()) co_return;
            if (made.bytes.isEmpty()) {
                stayFailed(made.tooLarge ? pictureTooLargeText() : L(QStringLiteral("图片打不开")));
                co_return;
            }
            bytes = made.bytes;
        } else {
            size = now->size;
        }
    }
    if (!bytes.isEmpty()) size = bytes.size();
    if (size > mediaLimit(kind)) {
        stayFailed(tooLargeText(kind));
        co_return;
    }
    MediaJob job{key, message, bytes, kind, name, bytes.isEmpty() ? path : QString(), size, resendType(kind, name)};
    co_await dispatchMedia(job);
}

// ---- voice clips

std::optional<PickedFile> MediaSending::voiceClip() const {
    const ChatModel& model = session_.model();
    const Thread* chat = model.activeKey() ? model.thread(*model.activeKey()) : nullptr;
    return chat ? chat->voiceDraft() : std::nullopt;
}

void MediaSending::setVoiceClip(std::optional<PickedFile> clip) {
    Thread* chat = ModelEdit::active(session_);
    if (!chat) return;
    session_.setState([&] { chat->setVoiceDraft(std::move(clip)); });
}

void MediaSending::recordStart() {
    // The clip belongs to the chat where the recording began, whatever is open when it ends.
    recordKey_ = session_.model().activeKey().value_or(QString());
    session_.setState([&] {
        recording_ = true;
        Q_EMIT voiceTookComposer();
    });
}

void MediaSending::recordEnd(std::optional<PickedFile> clip, std::optional<QString> error) {
    const QString key = std::exchange(recordKey_, QString());
    session_.setState([&] { recording_ = false; });
    if (clip && clip->length() >= kVoiceLeast) {
        Thread* chat = key.isEmpty() ? nullptr : ModelEdit::model(session_).thread(key);
        if (chat) {
            session_.setState([&] { chat->setVoiceDraft(*clip); });
            session_.remember();
        }
        return;
    }
    session_.setState([&] { Q_EMIT voiceLeftComposer(); });
    session_.remember();
    if (clip) return;
    const QString why = error.value_or(QString());
    if (why == u"mic_denied") {
        if (session_.mounted()) Q_EMIT micRefused(L(QStringLiteral("录语音要用麦克风。请在系统设置里允许 Mivora 使用麦克风。")));
    } else if (!why.isEmpty()) {
        session_.toast(why);
    }
}

void MediaSending::discardVoiceDraft() {
    session_.voicePlayback().clear();
    session_.setState([&] {
        if (Thread* chat = ModelEdit::active(session_)) chat->setVoiceDraft(std::nullopt);
        Q_EMIT voiceLeftComposer();
    });
    session_.remember();
}

QCoro::Task<void> MediaSending::sendVoiceDraft(PickedOptions composing) {
    QPointer<ChatCore> self(&session_);
    const std::optional<PickedFile> clip = voiceClip();
    if (!clip) co_return;
    session_.voicePlayback().clear();
    session_.setState([&] {
        if (Thread* chat = ModelEdit::active(session_)) chat->setVoiceDraft(std::nullopt);
        Q_EMIT voiceLeftComposer();
    });
    session_.remember();
    const QString kind = QStringLiteral("voice");
    const PickedFile file = *clip;
    const std::optional<QString> answer = co_await sendPicked(kind, file, composing);
    if (self && answer) session_.toast(*answer);
}

} // namespace qz
