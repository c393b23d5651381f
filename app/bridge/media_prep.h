#pragma once
// What the senders need of the media code: picking pictures and videos, shrinking a picture
// before upload, a video's poster frame, keeping a sent file for its URL, and the one voice
// player. Each is the least the senders need; the media pages build on the same calls.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "bridge/platform_bridge_io.h"

namespace qz {

class TextMessage;
class Timer;

// Pictures and videos from the user's files; empty when cancelled (or the pick failed).
QCoro::Task<QList<PickedFile>> pickFromAlbum();

// The longest side a sent picture keeps.
inline constexpr int kShrinkEdge = 1600;

// The host's compression (longest side 1600, quality 0.82) when it answers with bytes; else
// shrinkLocally of the bytes (or of the file at path when no bytes are held and it is at most
// 24 MiB), decoded off the UI thread.
QCoro::Task<QByteArray> shrinkImage(QByteArray bytes, QString path);
// Empty for empty or unreadable input; the input itself when its longest side is at most 1600
// pixels; else the picture scaled to a longest side of 1600, as PNG.
QByteArray shrinkLocally(const QByteArray& bytes);

// A picture's size from its header (no decode of the pixels); 0 x 0 when it cannot be read.
QSize pictureSize(const QByteArray& bytes);

// A video message's poster frame, from its local bytes, the given local file or its media URL;
// looked up once per media key (the client message ID). With waitMs above 0, gives up waiting
// (not looking) after that long and answers none.
QCoro::Task<std::optional<VideoFrame>> videoFrameOf(TextMessage message, QString path = {}, qint64 waitMs = 0);
// Starts the lookup of videoFrameOf without waiting for it.
void lookUpVideoFrame(const TextMessage& message, const QString& path = {});
// Tests: forgets every lookup.
void forgetVideoFramesForTesting();

// The process-wide list of downloads. Sent files are kept in it as finished, unlisted downloads,
// so the sender opens its own picture or file without fetching it back.
class DownloadCenter : public QObject {
    Q_OBJECT
public:
    static DownloadCenter& instance();
    // Keeps the sent file in the media cache for that URL: copied from path when the file exists,
    // else written from bytes; named "media" when the name is empty. Failures keep nothing.
    QCoro::Task<void> keepLocal(QString url, QByteArray bytes, QString name, QString path, qint64 size);
    // The local copy kept for a URL, "" when none.
    QString localFor(const QString& url) const { return kept_.value(url); }
    void resetForTesting() {
        kept_.clear();
        visible_.clear();
    }

    // One download of the download list.
    struct Item {
        enum class State { running, done, failed };
        QString url;
        QString name;
        State state = State::running;
    };
    // The items the download list shows, in the order they were listed.
    const QList<Item>& visible() const { return visible_; }
    int runningCount() const;
    // Lists a download, or updates the listed one of the same URL.
    void list(const Item& item);

Q_SIGNALS:
    void changed();

private:
    QHash<QString, QString> kept_;
    QList<Item> visible_;
};

// The one voice player of the process, over the host's voice methods. Its state is what the
// conversation shows: the clip loaded ("voice-draft" for an unsent recording, else its URL), and
// whether it plays.
class VoicePlayback : public QObject {
    Q_OBJECT
public:
    static VoicePlayback& instance();
    // Stops and forgets the current clip.
    void clear();
    // Plays, pauses or resumes the unsent recording.
    void toggleBytes(const QByteArray& bytes, const QString& mimeType);
    const QString& current() const { return current_; }
    bool playing() const { return playing_; }
    double progress() const { return progress_; }

Q_SIGNALS:
    void changed();

private:
    VoicePlayback();
    void set(const QString& current, bool playing, double progress);
    static QCoro::Task<void> watch();
    QString current_;
    bool playing_ = false;
    double progress_ = 0;
    Timer* poll_ = nullptr;
};

} // namespace qz
