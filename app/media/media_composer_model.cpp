/*
 * Turns picked files into drafts and carries them through editing to the send. The tool steps and
 * the send run as coroutines that hold the model by QPointer and a draft by its id, so that after
 * a wait they can see whether both are still there. The page decides which video plays: changing
 * it drops the old player and opens another, held in pending_ until it is initialised and only
 * then moved to player_. sending_ locks the tools, the options and a second send, closed_ makes
 * late results count for nothing, and changed() tells the view to read the state again.
 */
#include "media_composer_model.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "bridge/video_source_io.h"
#include "media/video_size.h"

namespace qz {

namespace {

// Counts up from 1 over all composers of the process, so 0 stays free for a Draft not made from a
// file. The counter is a plain static: drafts must be made on one thread.
quint64 nextComposerDraftId() {
    static quint64 last = 0;
    return ++last;
}

// Fills the gaps a picked file may have: an empty name becomes "media", a size below 1 becomes the
// byte count. Seconds are cut, not rounded, so 12.9 is kept as 12.
Draft composerDraftOf(const PickedFile& file) {
    Draft d;
    d.bytes = file.bytes;
    d.kind = mediaKindOf(file);
    d.name = file.name.isEmpty() ? QStringLiteral("media") : file.name;
    d.mime = file.type;
    d.seconds = int(file.seconds);
    d.path = file.path;
    d.size = file.size >= 1 ? file.size : file.bytes.size();
    d.id = nextComposerDraftId();
    return d;
}

// A picture handed over by path alone (a drop, a paste) is read when a tool needs it, as long as
// it is small enough to be held in memory at all.
bool composerEditableFromFile(const Draft& d) { return !d.path.isEmpty() && d.length() <= PickedFile::kMaxInMemory; }

// Runs on a worker thread, so it takes the path by value and touches no draft. The size is checked
// again on the open file, which may have grown since the draft was made. An empty answer stands
// for a failed read, a file too large and an empty file alike.
QByteArray readComposerPicture(QString path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > PickedFile::kMaxInMemory) return {};
    return f.readAll();
}

// A clip the host wrote: its byte count, or its file's size when it came by path alone.
qint64 composerClipSize(const TrimmedClip& clip) {
    if (!clip.bytes.isEmpty()) return clip.bytes.size();
    return clip.path.isEmpty() ? 0 : QFileInfo(clip.path).size();
}

} // namespace

ComposerModel::ComposerModel(QList<PickedFile> files, bool measurePictures, Send onSend, ComposerHost* host, QObject* parent)
    : QObject(parent), host_(host), onSend_(std::move(onSend)), measure_(measurePictures) {
    // Files past the ninth are left out: of 12 picked, the first 9 become drafts. No player is
    // opened here; that waits for start().
    for (const PickedFile& f : files.mid(0, kMostDrafts)) items_ << composerDraftOf(f);
    if (measure_)
        for (Draft& d : items_) measure(d);
}

// closed_ goes first: the QPointers held by callbacks are cleared only in the QObject destructor,
// so until then this flag is what tells them to stop.
ComposerModel::~ComposerModel() {
    closed_ = true;
    dropPlayer();
}

void ComposerModel::start() { openVideo(); }

// Without drafts it answers a shared empty one, whose kind is neither picture nor video, so
// tools() and openVideo() need no check of their own. The reference points into items_ and must
// not be kept across a wait.
const Draft& ComposerModel::current() const {
    static const Draft none;
    if (items_.isEmpty()) return none;
    return items_[std::clamp(page_, 0, int(items_.size()) - 1)];
}

int ComposerModel::indexOf(quint64 id) const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].id == id) return i;
    return -1;
}

void ComposerModel::setPage(int page) {
    page = std::clamp(page, 0, std::max(0, count() - 1));
    if (page == page_) return;
    page_ = page;
    Q_EMIT changed();
    openVideo();
}

double ComposerModel::playerRatio() const {
    if (!player_) return 0;
    const QSize s = player_->size();
    return s.width() > 0 && s.height() > 0 ? double(s.width()) / s.height() : 1.0;
}

QStringList ComposerModel::tools() const {
    const QString& kind = current().kind;
    if (kind == u"image") return {QStringLiteral("markup"), QStringLiteral("crop")};
    if (kind == u"video") return {QStringLiteral("trim")};
    return {};
}

// ---- measuring

double ComposerModel::measurePicture(const QByteArray& bytes, const QString& path) {
    QBuffer buffer;
    QImageReader reader;
    if (!bytes.isEmpty()) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else if (const std::optional<QString> file = bridgeFileImage(path)) {
        reader.setFileName(*file);
    } else {
        return 0;
    }
    // Judged by what it holds, whatever its name says.
    reader.setDecideFormatFromContent(true);
    // The header alone: a 12-megapixel photo is never decoded to learn its shape.
    QSize size = reader.size();
    if (size.width() <= 0 || size.height() <= 0) return 0;
    // The rotate-by-90 bit is also set in the 270-degree and the mirrored quarter turns, so one
    // test covers all four. A header of 4000 by 3000 with such a turn counts as 3000 by 4000,
    // ratio 0.75.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    return double(size.width()) / size.height();
}

void ComposerModel::measure(Draft& d) {
    if (d.kind != u"image") return;
    const double r = measurePicture(d.bytes, d.path);
    if (r > 0) d.ratio = r;
}

// ---- the preview player

void ComposerModel::dropPlayer() {
    // Both players lose their listeners before they are destroyed, so a late tick cannot reach the
    // model. No signal is sent from here; the caller decides whether the view has to know.
    for (auto* p : {pending_.get(), player_.get()})
        if (p) p->setListener({});
    player_.reset();
    pending_.reset();
    pendingFor_ = 0;
}

// Drops what plays and starts over for the current page. Before the new player is ready, changed()
// goes out only when the view has something new to see: a player it showed is gone, or none could
// be made.
void ComposerModel::openVideo() {
    const bool had = player_ != nullptr;
    dropPlayer();
    if (closed_) return;
    const Draft& d = current();
    if (d.kind != u"video" || d.path.isEmpty()) {
        if (had) Q_EMIT changed();
        return;
    }
    pending_ = host_->player(d.path);
    if (!pending_) {
        Q_EMIT changed();
        return;
    }
    pendingFor_ = d.id;
    const quint64 forId = d.id;
    QPointer<ComposerModel> self(this);
    // The raw pointer serves as an identity: the callback compares it with pending_ before it uses
    // it, so a player dropped meanwhile is not touched.
    VideoController* made = pending_.get();
    if (had) Q_EMIT changed();
    made->initialize([self, made, forId](bool ok) {
        // A page changed meanwhile, or the composer closed, took the player away already.
        if (!self || self->pending_.get() != made) return;
        const int at = self->indexOf(forId);
        if (!ok || self->closed_ || at != self->page_) {
            self->pending_->setListener({});
            self->pending_.reset();
            self->pendingFor_ = 0;
            if (!ok) Q_EMIT self->changed();
            return;
        }
        made->setLooping(true);
        made->play();
        Draft& d = self->items_[at];
        made->setVolume(d.mute ? 0 : 1);
        // The file's own duration replaces the picked file's value, in whole seconds: 12700 ms
        // becomes 12. Under one second the old value stays.
        const int whole = int(made->duration() / 1000);
        self->player_ = std::move(self->pending_);
        self->pendingFor_ = 0;
        if (whole > 0) d.seconds = whole;
        self->player_->setListener([self] {
            if (self) Q_EMIT self->playerTick();
        });
        Q_EMIT self->changed();
    });
}

// ---- tools

void ComposerModel::crop() {
    if (sending_ || closed_ || items_.isEmpty()) return;
    const Draft& d = current();
    if (d.kind == u"video") {
        if (d.path.isEmpty()) {
            host_->toast(L(QStringLiteral("这个视频暂时不能剪辑")));
            return;
        }
        // The task object is dropped at once while the coroutine runs on, which is why it gets a
        // QPointer and the id instead of the draft.
        auto run = trimVideo(this, d.id);
        Q_UNUSED(run);
        return;
    }
    if (d.kind != u"image") return;
    if (d.bytes.isEmpty() && !composerEditableFromFile(d)) {
        host_->toast(L(QStringLiteral("这张图片还不能裁剪")));
        return;
    }
    auto run = cropPicture(this, d.id);
    Q_UNUSED(run);
}

void ComposerModel::markup() {
    if (sending_ || closed_ || items_.isEmpty()) return;
    const Draft& d = current();
    if (d.kind != u"image" || (d.bytes.isEmpty() && !composerEditableFromFile(d))) return;
    auto run = markupPicture(this, d.id);
    Q_UNUSED(run);
}

// The id must belong to a draft: the lookup is not checked. The path is copied before the wait
// because the reference d may not outlive it, and self is not touched afterwards.
QCoro::Task<QByteArray> ComposerModel::pictureBytes(QPointer<ComposerModel> self, quint64 id) {
    const Draft& d = self->items_[self->indexOf(id)];
    if (!d.bytes.isEmpty()) co_return d.bytes;
    const QString path = d.path;
    QFuture<QByteArray> reading = QtConcurrent::run(&readComposerPicture, path);
    QByteArray bytes = co_await reading;
    co_return bytes;
}

QCoro::Task<void> ComposerModel::cropPicture(QPointer<ComposerModel> self, quint64 id) {
    ComposerHost* host = self->host_;
    const QByteArray bytes = co_await pictureBytes(self, id);
    if (!self || self->closed_) co_return;
    if (bytes.isEmpty()) {
        host->toast(L(QStringLiteral("这张图片还不能裁剪")));
        co_return;
    }
    const std::optional<QByteArray> png = co_await host->frameCrop(bytes);
    if (!self || self->closed_ || !png) co_return;
    self->takePicture(id, *png, bytes);
}

QCoro::Task<void> ComposerModel::markupPicture(QPointer<ComposerModel> self, quint64 id) {
    ComposerHost* host = self->host_;
    const QByteArray bytes = co_await pictureBytes(self, id);
    if (!self || self->closed_ || bytes.isEmpty()) co_return;
    const std::optional<QByteArray> png = co_await host->markup(bytes);
    if (!self || self->closed_ || !png) co_return;
    self->takePicture(id, *png, bytes);
}

void ComposerModel::takePicture(quint64 id, const QByteArray& png, const QByteArray& before) {
    const int at = indexOf(id);
    // Markup left untouched answers the same bytes: the picture is not edited.
    if (at < 0 || png.isEmpty() || png == before) return;
    Draft& d = items_[at];
    d.ratio = 0;
    d.bytes = png;
    d.mime = QStringLiteral("image/png");
    d.name = QStringLiteral("photo.png");
    // The picked file is no longer what is sent: were its path kept, the sender would keep the
    // unedited original as the sent picture's local copy, and the own chat would show it.
    d.path.clear();
    // length() prefers size over the byte count, so a size left from the original would be shown
    // and sent.
    d.size = png.size();
    // The new revision makes the pager's cached preview count as outdated.
    ++d.revision;
    if (measure_) measure(d);
    Q_EMIT changed();
}

QCoro::Task<void> ComposerModel::trimVideo(QPointer<ComposerModel> self, quint64 id) {
    ComposerHost* host = self->host_;
    if (self->player_) self->player_->pause();
    const Draft& d = self->items_[self->indexOf(id)];
    VideoTrimPageArgs args{d.path, d.quality, d.length(), 0};
    const std::optional<TrimmedClip> clip = co_await host->trimPage(args);
    if (!self || self->closed_) {
        // Nobody sends this clip any more.
        if (clip && !clip->path.isEmpty()) QFile::remove(clip->path);
        co_return;
    }
    const int at = self->indexOf(id);
    if (!clip || at < 0) {
        if (self->player_) self->player_->play();
        co_return;
    }
    // The player still has the untrimmed file open. It goes before the draft changes, and
    // openVideo() below starts a new one on the draft's path.
    self->dropPlayer();
    Draft& t = self->items_[at];
    t.bytes = clip->bytes;
    t.mime = clip->mime;
    t.name = clip->name;
    t.seconds = clip->seconds;
    t.quality = clip->quality.isEmpty() ? t.quality : clip->quality;
    t.mute = clip->mute;
    t.kind = QStringLiteral("video");
    // The clip comes back finished, so the send does not process it again unless setQuality() or
    // toggleMute() clears this.
    t.ready = true;
    t.size = composerClipSize(*clip);
    if (!clip->path.isEmpty()) t.path = clip->path;
    ++t.revision;
    Q_EMIT self->changed();
    self->openVideo();
}

// ---- options

void ComposerModel::setQuality(const QString& quality) {
    if (sending_ || closed_ || items_.isEmpty()) return;
    Draft& d = items_[std::clamp(page_, 0, count() - 1)];
    if (!hasVideoOptions(d) || d.quality == quality) return;
    d.quality = quality;
    // A finished clip no longer fits the new choice, so the send has to look at it again.
    d.ready = false;
    Q_EMIT changed();
}

void ComposerModel::toggleMute() {
    if (sending_ || closed_ || items_.isEmpty()) return;
    Draft& d = items_[std::clamp(page_, 0, count() - 1)];
    if (!hasVideoOptions(d)) return;
    d.mute = !d.mute;
    d.ready = false;
    if (player_) player_->setVolume(d.mute ? 0 : 1);
    Q_EMIT changed();
}

// ---- send and close

void ComposerModel::send() {
    if (sending_ || closed_ || items_.isEmpty()) return;
    sending_ = true;
    Q_EMIT changed();
    auto run = sendAll(this);
    Q_UNUSED(run);
}

QCoro::Task<void> ComposerModel::sendAll(QPointer<ComposerModel> self) {
    ComposerHost* host = self->host_;
    for (int i = 0; i < self->count(); ++i) {
        const Draft& d = self->items_[i];
        if (d.kind != u"video" || d.path.isEmpty() || d.ready) continue;
        if (d.quality == u"original" && !d.mute) {
            self->items_[i].ready = true;
            continue;
        }
        const quint64 id = d.id;
        const QString path = d.path;
        // The whole file, to its last frame: an end of 0 is the video's own end. The draft's whole
        // seconds would cut up to 0.999 s off it.
        const int endMs = 0;
        const bool mute = d.mute;
        const QString quality = d.quality;
        std::optional<TrimmedClip> clip;
        try {
            // An exception ends in the same branch as no clip: the send stops, the lock is lifted
            // and a toast says so. Videos encoded before it stay ready, so the next try goes on
            // from the failed one.
            clip = co_await host->trimClip(path, 0, endMs, mute, quality);
        } catch (...) {
            clip.reset();
        }
        if (!self || self->closed_) co_return;
        const int at = self->indexOf(id);
        if (!clip || at < 0) {
            self->sending_ = false;
            Q_EMIT self->changed();
            host->toast(L(QStringLiteral("视频处理失败，换一段再发")));
            co_return;
        }
        Draft& t = self->items_[at];
        t.bytes = clip->bytes;
        t.mime = QStringLiteral("video/mp4");
        t.name = QStringLiteral("clip.mp4");
        t.seconds = clip->seconds;
        t.path = clip->path;
        if (const qint64 n = composerClipSize(*clip); n > 0) t.size = n;
        t.ready = true;
        ++t.revision;
    }
    if (!self || self->closed_) co_return;
    const QString caption = self->caption_.trimmed();
    QList<PickedFile> files;
    for (const Draft& d : self->items_)
        files << PickedFile{.name = d.name, .type = d.mime, .bytes = d.bytes, .seconds = d.seconds, .path = d.path, .size = d.length()};
    // A copy that lives in this coroutine: the callback may itself be a coroutine whose captures
    // must last through the wait, even if the model is destroyed during it.
    const Send onSend = self->onSend_;
    std::optional<QString> answer;
    if (onSend) answer = co_await onSend(caption, files);
    if (!self || self->closed_) co_return;
    if (!answer) {
        self->close();
        co_return;
    }
    self->sending_ = false;
    Q_EMIT self->changed();
    host->toast(*answer);
}

void ComposerModel::close() {
    if (closed_) return;
    // The flag is set first, so a call back into close() returns at once. The host comes last,
    // since it may take the model down with its surface.
    closed_ = true;
    dropPlayer();
    host_->close();
}

// ---- texts

QString ComposerModel::title() const {
    int p = 0, v = 0, f = 0;
    for (const Draft& d : items_) {
        if (d.kind == u"video") ++v;
        else if (d.kind == u"image") ++p;
        else ++f;
    }
    // Files have a count of their own: a document is not called a picture. Each count reads in
    // its own number ("1 photo · 2 videos"), which one text with two numbers cannot.
    QStringList parts;
    if (p > 0) parts << countL(p, QStringLiteral("1 张图片"), QStringLiteral("%s 张图片"));
    if (v > 0) parts << countL(v, QStringLiteral("1 个视频"), QStringLiteral("%s 个视频"));
    if (f > 0) parts << countL(f, QStringLiteral("1 个文件"), QStringLiteral("%s 个文件"));
    return parts.join(QStringLiteral(" · "));
}

QString ComposerModel::counter() const {
    if (count() < 2) return {};
    return QString::number(page_ + 1) + u'/' + QString::number(count());
}

QString ComposerModel::qualitySize(const Draft& d, const QString& quality) const {
    // Only the current draft has a player to ask. 12700 ms count as 12.7 s rather than the draft's
    // 12; with neither known, 1 second keeps the estimate from resting on zero.
    const qint64 durationMs = player_ && d.id == current().id ? player_->duration() : 0;
    // The player's milliseconds when it has them: the host encodes the whole video, not its whole
    // seconds.
    const double seconds = durationMs >= 1 ? durationMs / 1000.0 : d.seconds >= 1 ? d.seconds : 1.0;
    return estimateVideoSize(d.length(), quality, seconds);
}

} // namespace qz
