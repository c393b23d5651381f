#pragma once
// Sending pictures, videos, voice clips and files: the attach menu's rows, the checks and
// preparation of each file, the pending entry, an upload queue that runs two at a time, the
// upload and send with three attempts, and the voice recording that holds the composer's text
// aside. What the composer adds (its reply, a correction in flight) comes in PickedOptions; what
// went out is told by the signals below. The attach menu, the picks and the album are the
// composer's (front/composer_media.cpp). The session owns one (mediaSending()).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <coroutine>
#include <deque>
#include <functional>
#include <optional>
#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "chat/thread.h"

namespace qz {

class ChatCore;

class MediaSending : public QObject {
    Q_OBJECT
public:
    explicit MediaSending(ChatCore& session);

    // One row of the attach menu: its label (through L), its icon's name and the pick it starts:
    // "album", "camera", "camera-video" or "*/*".
    struct AttachRow {
        QString label;
        QString icon;
        QString kind;
    };
    static QList<AttachRow> attachRows();
    struct PickedOptions {
        int albumCount = 0;
        QString albumId;
        int albumIndex = 0;
        QString caption;
        bool enqueue = false;
        // What the composer adds: its reply, and a correction going out (nothing else may then,
        // unless enqueued).
        std::optional<TextMessage> replyTo;
        bool correcting = false;
    };
    // Up to nine files in one album; the text a busy composer answers.
    static constexpr int kAlbumMost = 9;
    static QString busyText();
    // Checks and prepares one file, shows it pending in the open chat and queues its upload;
    // answers before the upload starts: none, or why it was not sent.
    QCoro::Task<std::optional<QString>> sendPicked(QString kind, PickedFile file, PickedOptions options);
    // One upload and send: the chat's key, the pending message and what is uploaded.
    struct MediaJob {
        QString key;
        TextMessage message;
        QByteArray bytes;   // empty: read from path
        QString kind;
        QString name;
        QString path;
        qint64 size = 0;
        QString mime;
    };
    // Queues the job behind the running uploads (two at a time, the rest in order); ends when its
    // push ended.
    QCoro::Task<void> dispatchMedia(MediaJob job);
    // Uploads once, then sends with up to three attempts; the entry fails with a toast when all did.
    QCoro::Task<void> pushMedia(MediaJob job);
    // The upload of pushMedia (a channel's own store for a channel chat); the media URL. Throws
    // ChatApiException.
    QCoro::Task<QString> uploadMedia(MediaJob job);
    // The media branch of TextSending::resend: uploads the entry again from its bytes or its local file;
    // with neither (a restart took them) it stays failed, with a toast.
    QCoro::Task<void> resendMedia(QString key, TextMessage message);
    static QSize imageSize(const QByteArray& bytes);
    static QString pngName(const QString& name);
    static QString jpegName(const QString& name);
    static bool jpegMagic(const QByteArray& bytes);
    // The largest size of a kind, in bytes, and what a larger file is told.
    static qint64 mediaLimit(const QString& kind);
    static QString tooLargeText(const QString& kind);
    // The MIME type a media message is uploaded with again, from its kind and name.
    static QString resendType(const QString& kind, const QString& name);
    // A client message ID for a pending entry: "m", the time in microseconds, the index; unique
    // within the process even when the clock stands still.
    static QString pendingId(qsizetype index);
    // The open chat's waiting voice clip (none without an open chat); setting it sets the open chat's.
    std::optional<PickedFile> voiceClip() const;
    void setVoiceClip(std::optional<PickedFile> clip);
    // The microphone button: recording began in the open chat; it ended with a clip or an error.
    void recordStart();
    void recordEnd(std::optional<PickedFile> clip, std::optional<QString> error);
    // The voice draft bar: discard, or send the clip (a failure is toasted).
    void discardVoiceDraft();
    // composing: what the composer adds (Composer::sendVoiceDraft hands it).
    QCoro::Task<void> sendVoiceDraft(PickedOptions composing);
    int uploading() const { return uploading_; }
    int uploadsWaiting() const { return int(uploadWaiters_.size()); }
    // The session ends: the uploads still waiting for a slot end without uploading.
    void endUploadWaiters();
    // message ID -> local file of media sent from this device (memory only)
    const QHash<QString, QString>& localFiles() const { return localFiles_; }
    // The microphone is recording for the composer (between recordStart and recordEnd).
    bool recording() const { return recording_; }
    void setRecordingForTest(bool on) { recording_ = on; }

Q_SIGNALS:
    // Recording was refused the microphone: the screen offers the system's settings, saying why.
    void micRefused(const QString& reason);
    // A file went out from the chat with that key (its entry is pending now).
    void mediaQueued(const QString& key);
    // A recording takes the composer (its text is held aside), and gives it back.
    void voiceTookComposer();
    void voiceLeftComposer();

private:
    ChatCore& session_;
    // Running uploads, the ones waiting for a slot (oldest first), and the chat a running voice
    // recording belongs to.
    int uploading_ = 0;
    std::deque<std::coroutine_handle<>> uploadWaiters_;
    // Set when the session ends: the uploads still waiting for a slot end without uploading.
    bool uploadsEnded_ = false;
    struct UploadSlot;
    void releaseUpload();
    QString recordKey_;
    QHash<QString, QString> localFiles_;
    bool recording_ = false;
};

} // namespace qz
