#pragma once
// The host bridge's files, folders, downloads, picking, recording and media helpers. The rules of
// the bridge hold: no channel failure reaches a caller, and operations the user must hear about
// answer an optional text (none = done, "" = cancelled, any other text = a message for a toast).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "value.h"

namespace qz {

// --- one host call with its outcome told apart (what askHost folds into "no value")
struct HostReply {
    enum Kind { ok, error, missing, broken };
    Kind kind = broken;
    Value value;
    QString code;
    QString message;
};
QCoro::Task<HostReply> callHost(QString method, Value arguments);

// --- folders
QString bridgeCacheDir();      // the media cache, created if missing
QString bridgeDownloadsDir();  // the downloads folder, created if missing
// The private per-user folder that holds the file of the last copy to the clipboard.
QString bridgeCopyDir();

// Bytes of the files below an absolute folder (0 for an empty or relative path).
QCoro::Task<qint64> bridgeDirSize(QString path);
// Empties one of the app's own folders (the cache, the downloads, the copy folder, or a folder
// inside them); any other path, empty or relative ones included, is left alone.
QCoro::Task<void> bridgeClearDir(QString path);
QCoro::Task<void> bridgeDeleteFile(QString path);
bool bridgeFileExists(const QString& path);
// A file's size and last modification time (ms since the epoch); none when the path names no file.
struct FileStamp {
    qint64 size = 0;
    qint64 modified = 0;
};
std::optional<FileStamp> bridgeFileStamp(const QString& path);
// The path of a readable picture file, or none when the path is empty or the file is missing.
std::optional<QString> bridgeFileImage(const QString& path);
QCoro::Task<QString> bridgeWriteCache(QString name, QByteArray bytes);
QCoro::Task<QString> bridgeKeepFile(QString path, QString name);

// --- names
QString mediaFileName(const QString& url, const QString& kind, const QString& name);

// --- save, copy, open, download
QCoro::Task<std::optional<QString>> saveMedia(QString url, QString kind, QString name);
QCoro::Task<std::optional<QString>> bridgeSaveMedia(QString url, QString kind, QString name);
// The same for bytes in hand with no address yet (a picture still uploading, a draft's).
QCoro::Task<std::optional<QString>> saveMediaBytes(QByteArray bytes, QString kind, QString name);
QCoro::Task<bool> bridgeDownload(QString url);
bool bridgeCanCopyMedia(const QString& kind);
QCoro::Task<std::optional<QString>> copyMedia(QString url, QString kind, QString name);
QCoro::Task<std::optional<QString>> bridgeCopyMedia(QString url, QString kind, QString name);
QCoro::Task<std::optional<QString>> copyMediaBytes(QByteArray bytes, QString kind, QString name);
QCoro::Task<std::optional<QString>> bridgeOpenPath(QString path);

using DownloadProgress = std::function<void(qint64 received, qint64 total)>;
using DownloadDone = std::function<void(bool ok, const QString& path)>;
QCoro::Task<void> runDownload(QString url, QString name, DownloadProgress onProgress, DownloadDone onDone, QString folder = {});
QCoro::Task<void> bridgeRunDownload(QString url, QString name, DownloadProgress onProgress, DownloadDone onDone,
                                    QString folder = {});

// --- picking
// The file chooser behind every pick: answers the chosen path, "" when the user cancelled.
using FileChooser = std::function<QCoro::Task<QString>(QString kind, QString filter)>;
// Tests replace the system dialog; an empty function restores it.
void setFileChooserForTesting(FileChooser chooser);
// The chooser of a pick of several files: the chosen paths, none when the user cancelled. Without
// one set for tests, a test's single chooser stands in before the system dialog.
using FilesChooser = std::function<QCoro::Task<QStringList>(QString kind, QString filter)>;
void setFilesChooserForTesting(FilesChooser chooser);
// The system's file dialogs, which the view side installs at start-up (bridgeviews/bridge_views.h).
// Without them, and without a chooser set for tests, a pick answers as if the user cancelled.
void setSystemFileChoosers(FileChooser one, FilesChooser many);

// A pick's system dialog takes the user out of the app. The app lock marks that span through this
// hook (so the auto-lock does not start): it is called as the pick starts and answers what ends
// the span. The lock, a layer above, installs it.
using OutsideMark = std::function<std::function<void()>()>;
void setOutsideMark(OutsideMark mark);

QCoro::Task<std::optional<PickedFile>> pickLocalFile(QString kind);
QCoro::Task<std::optional<PickedFile>> bridgePick(QString kind);
// Several files in one dialog, each as pickLocalFile makes it, in the dialog's order and at most max
// of them; empty when the user cancels. The span outside the app is marked as for one pick.
QCoro::Task<QList<PickedFile>> pickLocalFiles(QString kind, int max);
QString mimeOf(const QString& name);

// --- media helpers and recording
struct VideoFrame {
    QByteArray bytes;
    int width = 0;
    int height = 0;
};
QCoro::Task<std::optional<VideoFrame>> grabVideoFrame(QString url = {}, QByteArray bytes = {});
QCoro::Task<std::optional<VideoFrame>> bridgeVideoFrame(QString url, QByteArray bytes);
QCoro::Task<std::optional<QByteArray>> bridgeCompressPhoto(QByteArray bytes, QString path);
QCoro::Task<std::optional<QString>> bridgeRecordStart();
QCoro::Task<std::optional<PickedFile>> bridgeRecordStop();

// Internal helpers, reachable for tests.
namespace bridge_detail {
inline constexpr qint64 kMaxPick = 1073741824; // 1 GiB
// The file system's limit of a name, in bytes of UTF-8.
inline constexpr int kMaxNameBytes = 255;
// A download follows at most this many redirects.
inline constexpr int kMaxRedirects = 5;
// A name from outside made fit for a file: no separator or control character, no more than
// kMaxNameBytes (cut between characters, the extension kept).
QString safeName(const QString& name);
// The first name for name in folder that nothing (file, folder or link) takes: name, then
// "base (1).ext" and on.
QString freeFile(const QString& folder, const QString& name);
// The first free name of freeFile, taken by creating it empty and exclusively: a name reserved here
// is never handed out twice, also not to a writer on another thread at the same moment. "" when no
// file can be made in the folder.
QString reserveFile(const QString& folder, const QString& name);
// Writes bytes, or a copy of the file at from, whole under a newly reserved name in folder: the
// path, or "" on a failure (nothing is left behind then). Any thread.
QString writeNewFile(const QString& folder, const QString& name, const QByteArray& bytes);
QString copyNewFile(const QString& from, const QString& folder, const QString& name);
// Streams url into target's folder (written under a temporary name, and when whole given target's
// name, or the first free one after it, reserved as reserveFile does). Answers the final path, ""
// for a URL off the product's hosts (Endpoints::productUrl), a redirect that leaves them or goes
// from https to http, or a reply without a 2xx status (nothing written; a 4xx or 5xx is logged with
// its status); throws std::runtime_error on a transport or file failure, on a body cut short (short
// of its length, its last chunk missing, ended by a reset) and on a transfer slower than the floor
// of file_fetch.h. No limit on the whole transfer's time: a large file on a slow line takes what it
// takes.
QCoro::Task<QString> fetchTo(QString url, QString target, DownloadProgress onProgress);
// Tests: told the running byte count after every chunk written, reported or not.
void setChunkObserverForTesting(std::function<void(qint64 received)> observer);
} // namespace bridge_detail

} // namespace qz
