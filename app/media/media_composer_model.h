#pragma once
// The media composer apart from its widgets: the drafts made from the picked files, the current
// page, the crop, markup and trim steps, the video options and the send with its video
// processing. Everything the composer asks of the world (tool pages, the host's trim, a player,
// toasts, closing) goes through ComposerHost, so the rules run without a window.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "base/trimmed_clip.h"
#include "kit/media_pages.h"

namespace qz {

class VideoController;

// One page of the composer, made from one picked file.
struct Draft {
    QByteArray bytes;
    QString kind; // "image", "video" or "file"
    QString name;
    QString mime;
    int seconds = 0;
    QString path;
    qint64 size = 0;
    QString quality = QStringLiteral("original");
    bool mute = false;
    // The video's content is final: nothing is processed at send time.
    bool ready = false;
    // A picture's width over its height; 0 until measured.
    double ratio = 0;
    // Which draft this is, and which content it holds: previews are cached under both.
    quint64 id = 0;
    int revision = 0;

    qint64 length() const { return size >= 1 ? size : bytes.size(); }
};

// What the composer asks of the world.
class ComposerHost {
public:
    virtual ~ComposerHost() = default;
    virtual QCoro::Task<std::optional<QByteArray>> frameCrop(QByteArray bytes) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> markup(QByteArray bytes) = 0;
    virtual QCoro::Task<std::optional<TrimmedClip>> trimPage(VideoTrimPageArgs args) = 0;
    // The host's re-encoding; may throw.
    virtual QCoro::Task<std::optional<TrimmedClip>> trimClip(QString path, int startMs, int endMs, bool mute, QString quality) = 0;
    // A player of the local file, not initialised; null where none can be made.
    virtual std::unique_ptr<VideoController> player(const QString& path) = 0;
    virtual void toast(const QString& text) = 0;
    // The composer is done: its surface goes away.
    virtual void close() = 0;
};

class ComposerModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostDrafts = 9;
    using Send = std::function<QCoro::Task<std::optional<QString>>(QString caption, QList<PickedFile> files)>;

    // Drafts for the first nine files. measure: pictures learn their proportions from their
    // headers (the card layout sizes its box by them).
    ComposerModel(QList<PickedFile> files, bool measure, Send onSend, ComposerHost* host, QObject* parent = nullptr);
    ~ComposerModel() override;

    // Opens the current video's player; the view calls it once it is shown.
    void start();

    const QList<Draft>& drafts() const { return items_; }
    int count() const { return int(items_.size()); }
    int page() const { return page_; }
    const Draft& current() const;
    void setPage(int page);

    bool sending() const { return sending_; }
    bool closed() const { return closed_; }
    const QString& caption() const { return caption_; }
    void setCaption(const QString& text) { caption_ = text; }

    // The playing preview of the current video, or null.
    VideoController* player() const { return player_.get(); }
    // The player's width over height (1 when it reports none), 0 without a player.
    double playerRatio() const;

    // The current draft's tools: "markup" and "crop" for a picture, "trim" for a video.
    QStringList tools() const;
    // Quality and mute apply to a video the host can process: one with a file.
    static bool hasVideoOptions(const Draft& d) { return d.kind == u"video" && !d.path.isEmpty(); }

    void crop();   // the picture crop, or the trim of a video
    void markup(); // the picture markup
    void setQuality(const QString& quality);
    void toggleMute();
    void send();
    // The close button: nothing is sent, pending steps stop.
    void close();

    // The header's title by the drafts' kinds.
    QString title() const;
    // "2/5", "" with one draft.
    QString counter() const;
    // The size text under a quality chip of the draft.
    QString qualitySize(const Draft& d, const QString& quality) const;
    // A picture's width over height from its header (turned as its orientation says); 0 when it
    // cannot be read.
    static double measurePicture(const QByteArray& bytes, const QString& path);

Q_SIGNALS:
    // Drafts, page, options or sending changed.
    void changed();
    // The player changed state or shows a new frame.
    void playerTick();

private:
    // The picture's bytes, read from its file when it came by path alone.
    static QCoro::Task<QByteArray> pictureBytes(QPointer<ComposerModel> self, quint64 id);
    static QCoro::Task<void> cropPicture(QPointer<ComposerModel> self, quint64 id);
    static QCoro::Task<void> markupPicture(QPointer<ComposerModel> self, quint64 id);
    static QCoro::Task<void> trimVideo(QPointer<ComposerModel> self, quint64 id);
    static QCoro::Task<void> sendAll(QPointer<ComposerModel> self);
    bool alive() const { return !closed_; }
    int indexOf(quint64 id) const;
    void takePicture(quint64 id, const QByteArray& png, const QByteArray& before);
    void measure(Draft& d);
    void openVideo();
    void dropPlayer();

    ComposerHost* host_;
    Send onSend_;
    QList<Draft> items_;
    int page_ = 0;
    bool measure_ = false;
    bool sending_ = false;
    bool closed_ = false;
    QString caption_;
    std::unique_ptr<VideoController> player_;
    std::unique_ptr<VideoController> pending_;
    quint64 pendingFor_ = 0;
};

} // namespace qz
