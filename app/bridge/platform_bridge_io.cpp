/*
 * Does the bridge's file work: it names files, fetches media to disk, saves, copies, opens and
 * picks files, and asks the host for video and recording services. A transfer runs through
 * fetchTo, which fills a temporary file beside the target and then renames it over a name claimed
 * by reserveFile. Host requests use callHost, which keeps the kind of failure, or askHost, which
 * only tells whether an answer came. Folder walks and the reading of picked files run on workers.
 * The installed choosers and the outside mark are shared state that lives in function-local
 * statics.
 */
#include "platform_bridge_io.h"

#include <QCoroSignal>
#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <stdexcept>
#include <cstdio>
#include <unistd.h>

#include "clock.h"
#include "file_fetch.h"
#include "base/l10n.h"
#include "bridge/download_center.h"
#include "method_channel.h"
#include "platform_bridge.h"
#include "server/endpoints.h"
#include "server/friendly_error.h"

namespace qz {

using namespace bridge_detail;

namespace {

QString envOr(const char* name, const QString& fallback) {
    // A variable set to nothing counts as unset; otherwise a folder built from it would start at
    // the root of the file system.
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

QString homeDir() {
    const QString home = envOr("HOME", qEnvironmentVariable("USERPROFILE"));
    return home.isEmpty() ? QDir::tempPath() : home;
}

// (cache folder, documents folder); creates nothing.
std::pair<QString, QString> appDirs() {
    // The inner call is only the fallback, so the Windows variables win over the XDG ones, and
    // those over the defaults. With just HOME=/home/u set, the cache is
    // /home/u/.cache/Mivora/Cache and the documents folder /home/u/.local/share/Mivora.
    const QString roaming = envOr("APPDATA", envOr("XDG_DATA_HOME", homeDir() + QStringLiteral("/.local/share")));
    const QString local = envOr("LOCALAPPDATA", envOr("XDG_CACHE_HOME", homeDir() + QStringLiteral("/.cache")));
    return {local + QStringLiteral("/Mivora/Cache"), roaming + QStringLiteral("/Mivora")};
}

// Being a function-local static, the chooser is built at its first use, so the order in which
// files initialise their globals does not matter. An empty one means "not overridden".
FileChooser& chooserOverride() {
    static FileChooser chooser;
    return chooser;
}

FilesChooser& filesChooserOverride() {
    static FilesChooser chooser;
    return chooser;
}

FileChooser& systemChooserSet() {
    static FileChooser chooser;
    return chooser;
}

FilesChooser& systemFilesChooserSet() {
    static FilesChooser chooser;
    return chooser;
}

QCoro::Task<QString> systemChooser(QString kind, QString filter) {
    // A copy: the chooser stays alive while its dialog runs, whatever is installed meanwhile.
    const FileChooser chooser = systemChooserSet();
    // No installed chooser looks the same to callers as a cancelled dialog: an empty path.
    if (!chooser) co_return QString();
    co_return co_await chooser(std::move(kind), std::move(filter));
}

QCoro::Task<QStringList> systemFilesChooser(QString kind, QString filter) {
    const FilesChooser chooser = systemFilesChooserSet();
    if (!chooser) co_return QStringList();
    co_return co_await chooser(std::move(kind), std::move(filter));
}

} // namespace

// --- host calls

QCoro::Task<HostReply> callHost(QString method, Value arguments) {
    HostReply out;
    QPointer<MethodChannel> channel = mediaChannel();
    if (!channel) co_return out;
    try {
        out.value = co_await channel->invokeMethod(method, arguments);
        out.kind = HostReply::ok;
    } catch (const PlatformException& e) {
        // Code and message are kept because callers act on them: "cancelled" and "mic_asking"
        // become an empty text, others go through friendlyError. The std::exception clause has to
        // stay last, since clauses are tried in order and it would hide the more precise ones.
        out.kind = HostReply::error;
        out.code = e.code;
        out.message = e.message;
    } catch (const MissingPluginException&) {
        out.kind = HostReply::missing;
    } catch (const std::exception&) {
        out.kind = HostReply::broken;
    }
    co_return out;
}

// --- names

namespace bridge_detail {

namespace {
// The longest front of text within bytes of UTF-8, never ending inside a character.
QString utf8Front(const QString& text, qsizetype bytes) {
    // Two counters run side by side: used counts UTF-8 bytes, at counts UTF-16 units. A surrogate
    // pair adds 4 to the first and 2 to the second.
    qsizetype used = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text.at(at);
        const bool pair = c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
        const char16_t u = c.unicode();
        // A lone surrogate is written as the three bytes of U+FFFD.
        const int size = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        // With 5 bytes allowed, "a中😀" gives "a中": 1 + 3 bytes fit, and the pair's 4 more would
        // make 8. A negative allowance stops at the first character and gives an empty text.
        if (used + size > bytes) break;
        used += size;
        at += pair ? 2 : 1;
    }
    return text.left(at);
}

// base cut to leave room for tail within the limit of a name.
QString nameWithin(const QString& base, const QString& tail) {
    // Only base shrinks; the tail is kept whole. For the tail " (2).jpg", which is 8 bytes, base
    // may fill kMaxNameBytes - 8.
    return utf8Front(base, kMaxNameBytes - tail.toUtf8().size()) + tail;
}

// The n-th name tried for a file: the safe name itself, then "base (n).ext".
QString nthName(const QString& safe, int n) {
    if (n == 0) return safe;
    // Only the last dot splits the name, and one at the very front does not: "photo.jpg" becomes
    // "photo (2).jpg" for n = 2, "a.tar.gz" becomes "a.tar (2).gz", and ".profile" becomes
    // ".profile (2)".
    const qsizetype dot = safe.lastIndexOf(u'.');
    const QString base = dot > 0 ? safe.left(dot) : safe;
    const QString ext = dot > 0 ? safe.mid(dot) : QString();
    return nameWithin(base, QStringLiteral(" (") + QString::number(n) + u')' + ext);
}
} // namespace

// Turns any text into a single path component, so that folder + "/" + result names something
// directly inside folder. " a/b:c " becomes "a_b_c", while an empty name, "." and ".." become
// "file".
QString safeName(const QString& name) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString out = name.trimmed();
    for (QChar& c : out) {
        // Control characters would let a name from a message play tricks on terminals and lists.
        if (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f) c = u'_';
    }
    out = out.trimmed();
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) return QStringLiteral("file");
    if (out.toUtf8().size() > kMaxNameBytes) {
        // The file system counts bytes: 100 Chinese characters are 300 of them. A short extension
        // stays.
        const qsizetype dot = out.lastIndexOf(u'.');
        // The limit of 16 includes the dot and counts UTF-16 units. A longer ending is treated as
        // part of the base and may be cut with it.
        const QString ext = (dot > 0 && out.size() - dot <= 16) ? out.mid(dot) : QString();
        out = nameWithin(out.left(out.size() - ext.size()), ext);
    }
    return out;
}

// Only looks for a name and creates nothing, so another writer can still take it before the caller
// does. reserveFile is the one that claims a name.
QString freeFile(const QString& folder, const QString& name) {
    const QString safe = safeName(name);
    // A folder or a link (even a dangling one) takes a name as a file does.
    const auto taken = [](const QString& p) { return QFileInfo(p).exists() || QFileInfo(p).isSymLink(); };
    QString candidate = folder + u'/' + safe;
    for (int n = 1; taken(candidate); ++n) candidate = folder + u'/' + nthName(safe, n);
    return candidate;
}

QString reserveFile(const QString& folder, const QString& name) {
    const QString safe = safeName(name);
    // On success the file already exists, empty, and the caller must fill it or remove it. An
    // empty result means that no name could be claimed.
    for (int n = 0; n <= 100000; ++n) {
        const QString candidate = folder + u'/' + nthName(safe, n);
        QFile file(candidate);
        // NewOnly creates with O_EXCL: of two writers asking at once, only one gets the name.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return candidate;
        // A taken name leads to the next number. Any other cause, such as a missing folder or a
        // lack of permission, would meet the next numbers too, so the search ends here instead of
        // running through all of them.
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink()) return {}; // not taken, yet not creatable
    }
    return {};
}

namespace {
// Fills a reserved file through a save file, so the name never shows a half-written body; a
// failure removes the reservation.
QString fillReserved(const QString& path, const std::function<bool(QSaveFile&)>& write) {
    if (path.isEmpty()) return {};
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && write(file) && file.commit()) return path;
    // Both steps are needed: the first makes the save file discard its temporary body, the second
    // frees the empty reservation, which would otherwise push the next file of that name to "(1)".
    file.cancelWriting();
    QFile::remove(path);
    return {};
}
} // namespace

QString writeNewFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    return fillReserved(reserveFile(folder, name), [&bytes](QSaveFile& f) { return f.write(bytes) == bytes.size(); });
}

QString copyNewFile(const QString& from, const QString& folder, const QString& name) {
    QFile source(from);
    // The source is opened before a name is reserved, so an unreadable source leaves no empty file
    // behind.
    if (!source.open(QIODevice::ReadOnly)) return {};
    return fillReserved(reserveFile(folder, name), [&source](QSaveFile& f) {
        // In pieces: a sent file may be a gigabyte.
        constexpr qint64 kPiece = qint64(1) << 20;
        while (!source.atEnd()) {
            const QByteArray piece = source.read(kPiece);
            // read gives an empty array both at the end and on a failure; the error state tells
            // the two apart.
            if (piece.isEmpty() && source.error() != QFileDevice::NoError) return false;
            if (f.write(piece) != piece.size()) return false;
        }
        return true;
    });
}

namespace {
std::function<void(qint64)>& chunkObserver() {
    static std::function<void(qint64)> observer;
    return observer;
}
} // namespace

void setChunkObserverForTesting(std::function<void(qint64 received)> observer) { chunkObserver() = std::move(observer); }

// Returns the path really written, which can differ from target when that name was taken. An empty
// result means the transfer was refused: a foreign host, a redirect not followed or a status
// outside 2xx. A broken transfer or a failing disk throws instead, so callers have to handle both.
QCoro::Task<QString> fetchTo(QString url, QString target, DownloadProgress onProgress) {
    // Only the product's own http(s) hosts: a link in a message must not copy a local file (file:,
    // qrc:, data:) or reach another host.
    std::optional<QUrl> source = Endpoints::productUrl(url);
    if (!source) co_return QString();
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    // The body lands under a temporary name beside the target: a cut transfer never sits under
    // the final name, and a failed one leaves nothing.
    const auto part = std::make_shared<QTemporaryFile>(folder + QStringLiteral("/.mivora-XXXXXX.part"));
    if (!part->open()) throw std::runtime_error("cannot write the file");
    qint64 lastReport = 0;
    // The lambda holds references to onProgress and lastReport; both live in this coroutine's
    // frame, which lasts through every awaited fetch.
    const FetchChunk onChunk = [&onProgress, &lastReport](qint64 received, qint64 length) {
        if (chunkObserver()) chunkObserver()(received);
        const qint64 now = Clock::now();
        if (now - lastReport > 150) {
            // A negative length is reported as 0. Reports are spaced by more than 150 on the
            // clock, so a fast transfer does not flood the listener.
            if (onProgress) onProgress(received, std::max<qint64>(length, 0));
            lastReport = now;
        }
    };
    const std::shared_ptr<QFile> sink = part;
    FetchOutcome end;
    // hops counts the redirects already followed, so at most kMaxRedirects + 1 requests are sent.
    for (int hops = 0;; ++hops) {
        const QUrl from = *source;
        end = co_await fetchOnce(from, sink, onChunk);
        if (end.writeFailed) throw std::runtime_error("cannot write the file");
        // 304 lies in the redirect range but means "not modified", so it names no new place to go.
        // It leaves the loop, as does a redirect without a location, and the status check below
        // turns both into an empty result.
        const bool redirect = end.status >= 300 && end.status < 400 && end.status != 304 && !end.location.isEmpty();
        if (!redirect || !end.whole) break;
        // Each hop only to the product's own hosts, never from https down to http.
        source = hops < kMaxRedirects ? Endpoints::redirectUrl(from, end.location) : std::nullopt;
        if (!source) {
            qWarning("mivora: a download's redirect was not followed");
            co_return QString();
        }
    }
    // The status is judged before completeness: a refused request gives an empty path even when
    // its error page was cut off. A status of 0 passes this check and is decided by end.whole
    // alone.
    if (end.status != 0 && (end.status < 200 || end.status > 299)) {
        if (end.status >= 400) qWarning("mivora: download refused: HTTP status %d", end.status);
        co_return QString();
    }
    if (!end.whole) {
        qWarning("mivora: download failed: %s", qPrintable(end.error));
        throw std::runtime_error("download failed: " + end.error.toStdString());
    }
    // Bytes still in the buffer are written now, so a full disk shows up while the body has only
    // its temporary name.
    if (!part->flush()) throw std::runtime_error("cannot write the file");
    // This last report ignores the spacing, so the listener sees the final count. When the length
    // was not known, the received size serves as the total too.
    if (onProgress) onProgress(end.received, end.length > 0 ? end.length : end.received);
    // The final name is reserved first (never one that is taken, also not by a download ending at
    // the same moment), then the whole body replaces the empty reservation in one step.
    const QString final = reserveFile(folder, targetInfo.fileName());
    if (final.isEmpty()) throw std::runtime_error("cannot name the file");
    // The C function is used because QFile::rename refuses a target that exists, and the
    // reservation does exist.
    if (::rename(QFile::encodeName(part->fileName()).constData(), QFile::encodeName(final).constData()) != 0) {
        QFile::remove(final);
        throw std::runtime_error("cannot name the file");
    }
    // Until this point auto-remove deletes the temporary file on each early return or exception.
    // After the rename the body belongs to the caller and must outlive this object.
    part->setAutoRemove(false);
    co_return final;
}

} // namespace bridge_detail

// A name with a dot is returned as given, only trimmed. One without a dot is replaced by a
// generated name, whose ending comes from the URL: for a path ending in "/clip.MOV" that is "mov".
QString mediaFileName(const QString& url, const QString& kind, const QString& name) {
    const QString wanted = name.trimmed();
    if (wanted.contains(u'.')) return wanted;
    QString ext;
    const QUrl u(url);
    const QString segment = u.isValid() ? u.path().section(u'/', -1) : QString();
    const qsizetype dot = segment.lastIndexOf(u'.');
    // The 6 includes the dot, so an ending of up to 5 characters counts; ".jpeg" makes 5 and
    // passes. Something longer is taken for part of the name.
    if (dot >= 0 && segment.size() - dot <= 6) ext = segment.mid(dot + 1).toLower();
    // Every kind other than "video" falls back to jpg, an empty one too.
    if (ext.isEmpty()) ext = kind == QLatin1String("video") ? QStringLiteral("mp4") : QStringLiteral("jpg");
    return QStringLiteral("Mivora_") + QString::number(Clock::now()) + u'.' + ext;
}

// --- folders

QString bridgeCacheDir() {
    // The folder is created on each call, so it comes back if it was deleted while the program
    // runs.
    const QString dir = appDirs().first + QStringLiteral("/MivoraMedia");
    QDir().mkpath(dir);
    return dir;
}

QString bridgeDownloadsDir() {
    const QString dir = appDirs().second + QStringLiteral("/MivoraDownloads");
    QDir().mkpath(dir);
    return dir;
}

QString bridgeCopyDir() {
    // One folder per user, readable by that user only, in place of a shared one in the
    // temporary folder.
    return QDir::tempPath() + QStringLiteral("/mivora-copy-") + QString::number(::getuid());
}

namespace {

// An empty or relative path would name the working folder: never counted or cleared.
bool absoluteFolder(const QString& path) { return !path.isEmpty() && QDir::isAbsolutePath(path); }

// The app's own folders, where clearing may happen: the cache folder, the downloads folder and the
// copy folder, each with what lies inside (after links are resolved).
bool appOwnedFolder(const QString& path) {
    if (!absoluteFolder(path)) return false;
    // The canonical path has links and ".." resolved, and it is empty when nothing exists there,
    // so a missing folder is never counted as owned.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) return false;
    const auto dirs = appDirs();
    for (const QString& root : {dirs.first, dirs.second + QStringLiteral("/MivoraDownloads"), bridgeCopyDir()}) {
        const QString owned = QFileInfo(root).canonicalFilePath();
        // The added slash keeps siblings out: for an owned ".../Mivora/Cache", the folder
        // ".../Mivora/Cache/images" matches and ".../Mivora/Cache2" does not. The test for an
        // empty root matters as well, because "" + "/" would match every absolute path.
        if (!owned.isEmpty() && (real == owned || real.startsWith(owned + u'/'))) return true;
    }
    return false;
}

} // namespace

namespace {
qint64 sizeBelowFolder(const QString& path) {
    qint64 total = 0;
    // The iterator is not told to follow links, so a ring of linked folders cannot trap it, and
    // files that are reached only through a link do not add to the total.
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isFile() && !info.isSymLink()) total += info.size();
    }
    return total;
}

void emptyFolder(const QString& path) {
    QDir dir(path);
    if (!dir.exists()) return;
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        // A link to a folder is removed as a link. Treating it as a folder would delete the
        // contents of the place it points to. The folder at path itself stays.
        if (e.isDir() && !e.isSymLink()) QDir(e.absoluteFilePath()).removeRecursively();
        else QFile::remove(e.absoluteFilePath());
    }
}
} // namespace

// Both walk folders of tens of thousands of files: on a worker, never on the UI thread.
QCoro::Task<qint64> bridgeDirSize(QString path) {
    // Measuring changes nothing, so any absolute folder will do here, while bridgeClearDir accepts
    // only the app's own.
    if (!absoluteFolder(path)) co_return 0;
    auto work = QtConcurrent::run(&sizeBelowFolder, path);
    co_return co_await work;
}

QCoro::Task<void> bridgeClearDir(QString path) {
    if (!appOwnedFolder(path)) {
        qWarning("mivora: not clearing %s: not one of the app's own folders", qPrintable(path));
        co_return;
    }
    auto work = QtConcurrent::run(&emptyFolder, path);
    co_await work;
}

QCoro::Task<void> bridgeDeleteFile(QString path) {
    // Folders are left alone, and neither a missing file nor a failed removal is reported.
    if (!path.isEmpty() && QFileInfo(path).isFile()) QFile::remove(path);
    co_return;
}

bool bridgeFileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

std::optional<FileStamp> bridgeFileStamp(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    return FileStamp{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

std::optional<QString> bridgeFileImage(const QString& path) {
    if (!bridgeFileExists(path)) return std::nullopt;
    return path;
}

QCoro::Task<QString> bridgeWriteCache(QString name, QByteArray bytes) {
    // Nothing to write gives an empty path, whereas a failed write throws, so the caller can tell
    // the two apart.
    if (bytes.isEmpty()) co_return QString();
    const QString target = writeNewFile(bridgeCacheDir(), name, bytes);
    if (target.isEmpty()) throw std::runtime_error("cannot write the cache file");
    co_return target;
}

QCoro::Task<QString> bridgeKeepFile(QString path, QString name) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) co_return QString();
    const QString cache = bridgeCacheDir();
    // A file lying directly in the cache folder is returned as it is, not duplicated. One in a
    // subfolder of the cache is still copied.
    if (QFileInfo(path).absolutePath() == QFileInfo(cache).absoluteFilePath()) co_return path;
    const QString target = copyNewFile(path, cache, name);
    if (target.isEmpty()) throw std::runtime_error("cannot copy into the cache");
    co_return target;
}

// --- save, copy, open

namespace {
// The host's save dialog for bytes in hand, or for the file at path when the bytes are empty; url
// is what a browser fetches instead where there is no host (none for bytes that have no address).
QCoro::Task<std::optional<QString>> hostSaveBytes(QByteArray bytes, QString kind, QString name, QString url,
                                                  QString path = {});
} // namespace

QCoro::Task<std::optional<QString>> saveMedia(QString url, QString kind, QString name) {
    const QString fileName = mediaFileName(url, kind, name);
    // source is the resolved address, for the transfer or the browser. The lookup of a kept copy
    // below uses url as the caller gave it, so the two are not interchangeable.
    const QString source = Endpoints::media(url);
    // A copy already on this machine is saved from its file: no second transfer, nothing in memory.
    if (const std::optional<QString> kept = DownloadCenter::instance().cachedPath(url)) {
        const QByteArray none;
        co_return co_await hostSaveBytes(none, kind, fileName, source, *kept);
    }
    co_return co_await bridgeSaveMedia(source, kind, fileName);
}

QCoro::Task<std::optional<QString>> bridgeSaveMedia(QString url, QString kind, QString name) {
    // Streamed to a private file and handed over by path: a 500 MiB video never sits in memory.
    const QTemporaryDir holder(QDir::tempPath() + QStringLiteral("/mivora-save-XXXXXX"));
    if (!holder.isValid()) co_return L(QStringLiteral("下载失败"));
    QString path;
    try {
        const DownloadProgress unwatched;
        const QString target = holder.filePath(safeName(name));
        path = co_await fetchTo(url, target, unwatched);
    } catch (const std::exception&) {
        path.clear();
    }
    // An empty body counts as a failed download, so the host is not asked to save a file of zero
    // bytes.
    if (path.isEmpty() || QFileInfo(path).size() < 1) co_return L(QStringLiteral("下载失败"));
    const QByteArray none;
    // holder deletes its folder when this coroutine ends, so the file is there only until the host
    // has replied. Awaiting the reply here is what keeps it alive that long.
    co_return co_await hostSaveBytes(none, kind, name, url, path);
}

QCoro::Task<std::optional<QString>> saveMediaBytes(QByteArray bytes, QString kind, QString name) {
    if (bytes.isEmpty()) co_return L(QStringLiteral("保存失败"));
    const QString fileName = mediaFileName(QString(), kind, name);
    const QString noAddress;
    co_return co_await hostSaveBytes(bytes, kind, fileName, noAddress);
}

namespace {
QCoro::Task<std::optional<QString>> hostSaveBytes(QByteArray bytes, QString kind, QString name, QString url, QString path) {
    // Bytes win when both are given; the path is sent only when there are none.
    const Value args = bytes.isEmpty() && !path.isEmpty() ? Value::map({{"path", path}, {"kind", kind}, {"name", name}})
                                                          : Value::map({{"bytes", bytes}, {"kind", kind}, {"name", name}});
    const QString method = QStringLiteral("saveMedia");
    const HostReply r = co_await callHost(method, args);
    // Only a missing or broken host leads to the browser. An error reply shows that a host is
    // there and has dealt with the request, so starting a second download would be wrong.
    switch (r.kind) {
    case HostReply::ok: co_return std::nullopt;
    case HostReply::error: {
        // The empty text tells the caller that the user cancelled, which is neither success nor
        // something to show.
        if (r.code == QLatin1String("cancelled")) co_return QString();
        const QString text = friendlyError(r.message);
        co_return text.isEmpty() ? L(QStringLiteral("保存失败")) : text;
    }
    case HostReply::missing:
    case HostReply::broken: {
        // No host to show the dialog: the browser downloads it.
        const bool handed = !url.isEmpty() && co_await bridgeDownload(url);
        co_return handed ? std::nullopt : std::optional<QString>(L(QStringLiteral("保存失败")));
    }
    }
    // Reached only for a kind that none of the cases names.
    co_return L(QStringLiteral("保存失败"));
}
} // namespace

QCoro::Task<bool> bridgeDownload(QString url) {
    if (!isOpenableLink(url)) co_return false;
    co_return QDesktopServices::openUrl(QUrl(url.trimmed(), QUrl::StrictMode));
}

bool bridgeCanCopyMedia(const QString& kind) { return kind == QLatin1String("image") || kind == QLatin1String("video"); }

QCoro::Task<std::optional<QString>> copyMedia(QString url, QString kind, QString name) {
    const QString fileName = mediaFileName(url, kind, name);
    const QString source = Endpoints::media(url);
    co_return co_await bridgeCopyMedia(source, kind, fileName);
}

namespace {
QCoro::Task<std::optional<QString>> hostCopyFile(QString path, QString kind) {
    const Value args = Value::map({{"path", path}, {"kind", kind}});
    const QString method = QStringLiteral("copyFile");
    const HostReply r = co_await callHost(method, args);
    if (r.kind == HostReply::ok) co_return std::nullopt;
    co_return L(QStringLiteral("复制失败"));
}

// Empties and re-creates the private copy folder; false when it is not ours.
bool freshCopyDir(const QString& dir) {
    const QFileInfo info(dir);
    if (info.exists() || info.isSymLink()) {
        // The temporary folder is shared between users, so something of this name may belong to
        // someone else. A link, a plain file or another user's folder is refused before anything
        // is removed.
        if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid()) return false;
        if (!QDir(dir).removeRecursively()) return false;
    }
    // The permissions are given at creation, so there is no moment in which other users could read
    // the folder. mkdir also fails if the name has been taken again since the removal.
    if (!QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) return false;
    // A new QFileInfo is needed because the earlier one may still hold what it read before the
    // folder was replaced.
    const QFileInfo made(dir);
    return made.isDir() && !made.isSymLink() && made.ownerId() == ::getuid();
}
} // namespace

QCoro::Task<std::optional<QString>> bridgeCopyMedia(QString url, QString kind, QString name) {
    if (!bridgeCanCopyMedia(kind)) co_return L(QStringLiteral("这台设备还不能复制图片和视频"));
    const QString dir = bridgeCopyDir();
    // Each copy starts by emptying the folder, so it holds one item at a time and the path given
    // to the host for an earlier copy is gone.
    if (!freshCopyDir(dir)) co_return L(QStringLiteral("复制失败"));
    const QString target = dir + u'/' + safeName(name);
    QString path;
    try {
        const DownloadProgress unwatched;
        path = co_await fetchTo(url, target, unwatched);
    } catch (const std::exception&) {
        co_return L(QStringLiteral("复制失败"));
    }
    if (path.isEmpty()) co_return L(QStringLiteral("下载失败"));
    co_return co_await hostCopyFile(path, kind);
}

QCoro::Task<std::optional<QString>> copyMediaBytes(QByteArray bytes, QString kind, QString name) {
    if (!bridgeCanCopyMedia(kind)) co_return L(QStringLiteral("这台设备还不能复制图片和视频"));
    if (bytes.isEmpty()) co_return L(QStringLiteral("复制失败"));
    // The clipboard takes a file: the bytes go to the private copy folder first, whole.
    const QString dir = bridgeCopyDir();
    if (!freshCopyDir(dir)) co_return L(QStringLiteral("复制失败"));
    const QString path = dir + u'/' + safeName(mediaFileName(QString(), kind, name));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        co_return L(QStringLiteral("复制失败"));
    co_return co_await hostCopyFile(path, kind);
}

QCoro::Task<std::optional<QString>> bridgeOpenPath(QString path) {
    const Value args = Value::map({{"path", path}});
    const QString method = QStringLiteral("openWith");
    const HostReply r = co_await callHost(method, args);
    if (r.kind == HostReply::ok) co_return std::nullopt;
    if (r.kind == HostReply::error) {
        const QString text = friendlyError(r.message);
        co_return text.isEmpty() ? L(QStringLiteral("没有可以打开这个文件的应用")) : text;
    }
    co_return L(QStringLiteral("打不开这个文件"));
}

// --- downloads

QCoro::Task<void> runDownload(QString url, QString name, DownloadProgress onProgress, DownloadDone onDone, QString folder) {
    const QString source = Endpoints::media(url);
    co_await bridgeRunDownload(source, name, std::move(onProgress), std::move(onDone), folder);
}

QCoro::Task<void> bridgeRunDownload(QString url, QString name, DownloadProgress onProgress, DownloadDone onDone, QString folder) {
    QString path;
    bool failed = false;
    try {
        const QString dir = folder.isEmpty() ? bridgeDownloadsDir() : folder;
        // A folder named by the caller may not exist yet, and fetchTo needs it for its temporary
        // file.
        if (!QDir().mkpath(dir)) throw std::runtime_error("cannot make the folder");
        const QString target = dir + u'/' + safeName(name);
        path = co_await fetchTo(url, target, onProgress);
    } catch (const std::exception&) {
        failed = true;
    }
    // onDone runs outside the try block, so an exception thrown by the callback is not mistaken
    // for a failed download. It is called once, with the path really written, or with an empty one
    // after a failure or a refusal.
    if (!onDone) co_return;
    if (failed || path.isEmpty()) onDone(false, QString());
    else onDone(true, path);
}

// --- picking

void setFileChooserForTesting(FileChooser chooser) { chooserOverride() = std::move(chooser); }
void setFilesChooserForTesting(FilesChooser chooser) { filesChooserOverride() = std::move(chooser); }

// These are used only while no test chooser is set. Replacing them does not disturb an open
// dialog, which runs on its own copy.
void setSystemFileChoosers(FileChooser one, FilesChooser many) {
    systemChooserSet() = std::move(one);
    systemFilesChooserSet() = std::move(many);
}

// Judges by the ending alone, in any case, and never opens the file. Some endings share a type:
// "clip.MOV" gives video/mp4 and "a.heic" image/jpeg. One that is not in the table gives
// application/octet-stream.
QString mimeOf(const QString& name) {
    static const QList<std::pair<QString, QString>> table{
        {".png", "image/png"},  {".gif", "image/gif"}, {".webp", "image/webp"}, {".mp4", "video/mp4"},
        {".mov", "video/mp4"},  {".m4v", "video/mp4"}, {".m4a", "audio/mp4"},   {".aac", "audio/mp4"},
        {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".heic", "image/jpeg"}};
    const QString lower = name.toLower();
    for (const auto& [ending, type] : table)
        if (lower.endsWith(ending)) return type;
    return QStringLiteral("application/octet-stream");
}

namespace {
// Either the type or the ending is enough to make it a video. Other files return 0 without asking
// the host, and 0 also stands for a length the host did not give.
QCoro::Task<qint64> videoSeconds(QString path, QString type, QString name) {
    const QString lower = name.toLower();
    const bool video = type.startsWith(QLatin1String("video")) || lower.endsWith(QLatin1String(".mp4")) ||
                       lower.endsWith(QLatin1String(".mov")) || lower.endsWith(QLatin1String(".m4v"));
    if (!video) co_return 0;
    const Value args = Value::map({{"path", path}});
    const QString method = QStringLiteral("videoSeconds");
    const auto v = co_await askHost(method, args);
    co_return (v && v->isInt()) ? v->toInt() : 0;
}

// An unreadable file and an empty one both give an empty array.
QByteArray readAllOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

namespace {
OutsideMark& outsideMark() {
    static OutsideMark mark;
    return mark;
}
} // namespace

void setOutsideMark(OutsideMark mark) { outsideMark() = std::move(mark); }

namespace {
// The span of a pick's dialog outside the app; it ends however the pick ends, also by an exception.
struct OutsideSpan {
    // The first pair of parentheses fetches the stored mark, the second calls it; what it returns
    // is run when the span ends. Without a mark, leave stays empty and the destructor does
    // nothing.
    std::function<void()> leave = outsideMark() ? outsideMark()() : std::function<void()>();
    OutsideSpan() = default;
    // A copy would run leave a second time for the same span.
    OutsideSpan(const OutsideSpan&) = delete;
    OutsideSpan& operator=(const OutsideSpan&) = delete;
    ~OutsideSpan() {
        if (leave) leave();
    }
};
} // namespace

QCoro::Task<std::optional<PickedFile>> pickLocalFile(QString kind) {
    // The span lives in the coroutine's frame, so it covers the dialog and also the reading of the
    // chosen file.
    const OutsideSpan span;
    co_return co_await bridgePick(kind);
}

namespace {
bool galleryKind(const QString& kind) {
    const bool camera = kind == QLatin1String("camera") || kind == QLatin1String("camera-video");
    return camera || (kind.contains(QLatin1String("image")) && kind.contains(QLatin1String("video"))) ||
           kind.startsWith(QLatin1String("image"));
}

// The chooser shows the filter's name to the user: in the app's language, before the patterns.
QString pickFilter(const QString& kind) {
    const bool gallery = galleryKind(kind);
    const auto named = [](const QString& name, const char* patterns) { return name + QStringLiteral(" (") + QLatin1String(patterns) + u')'; };
    // This test must come before the next one: "camera-video" is a gallery kind that contains
    // "video", so it would otherwise be offered pictures as well.
    if (kind == QLatin1String("camera-video")) return named(L(QStringLiteral("视频")), "*.mp4 *.mov *.m4v *.webm");
    if (gallery && kind.contains(QLatin1String("video")))
        return named(L(QStringLiteral("图片和视频")), "*.jpg *.jpeg *.png *.gif *.webp *.heic *.bmp *.mp4 *.mov *.m4v *.webm");
    if (gallery) return named(L(QStringLiteral("图片")), "*.jpg *.jpeg *.png *.gif *.webp *.heic *.bmp");
    return {};
}

QCoro::Task<PickedFile> pickedFileAt(QString chosen, bool gallery);
} // namespace

QCoro::Task<std::optional<PickedFile>> bridgePick(QString kind) {
    const bool gallery = galleryKind(kind);
    const QString filter = pickFilter(kind);
    // The desktop has no camera picker: the camera kinds open the chooser on pictures or videos.
    FileChooser chooser = chooserOverride();
    QString chosen;
    if (chooser) chosen = co_await chooser(kind, filter);
    else chosen = co_await systemChooser(kind, filter);
    if (chosen.isEmpty()) co_return std::nullopt;
    co_return co_await pickedFileAt(chosen, gallery);
}

QCoro::Task<QList<PickedFile>> pickLocalFiles(QString kind, int max) {
    QList<PickedFile> out;
    // Returns before the span begins, so no dialog opens and nothing is marked as outside the app.
    if (max < 1) co_return out;
    const OutsideSpan span;
    const QString filter = pickFilter(kind);
    QStringList chosen;
    // A test chooser for many files goes first, then one for a single file, which yields at most
    // one path, and the system's dialog last.
    if (FilesChooser many = filesChooserOverride()) {
        chosen = co_await many(kind, filter);
    } else if (FileChooser one = chooserOverride()) {
        const QString path = co_await one(kind, filter);
        if (!path.isEmpty()) chosen << path;
    } else {
        chosen = co_await systemFilesChooser(kind, filter);
    }
    const bool gallery = galleryKind(kind);
    for (const QString& path : chosen) {
        if (path.isEmpty()) continue;
        // Paths beyond max are dropped without a word, and empty ones do not count towards it. A
        // file over the size limit throws from pickedFileAt, which ends the whole pick, including
        // the files already read.
        if (out.size() >= max) break;
        out << co_await pickedFileAt(path, gallery);
    }
    co_return out;
}

namespace {
QCoro::Task<PickedFile> pickedFileAt(QString chosen, bool gallery) {
    const QFileInfo info(chosen);
    PickedFile file;
    file.path = chosen;
    if (gallery) {
        file.name = info.fileName().isEmpty() ? QStringLiteral("media") : info.fileName();
        file.type = mimeOf(file.name);
        file.size = info.size();
        file.seconds = co_await videoSeconds(file.path, file.type, file.name);
    } else {
        // The size is checked before anything is read. The limit is applied to plain files only,
        // not to gallery picks.
        if (info.size() > kMaxPick) throw PickException(L(QStringLiteral("文件不能超过 1 GB")));
        file.name = chosen.endsWith(u'/') || info.fileName().isEmpty() ? QStringLiteral("file") : info.fileName();
        file.type = mimeOf(file.name);
        file.size = info.size();
    }
    // A larger file keeps bytes empty and is known by its path and size alone, so users of
    // PickedFile must be ready for both forms.
    if (file.size <= PickedFile::kMaxInMemory) {
        // Up to 24 MiB: read on a worker, the UI thread keeps drawing meanwhile.
        auto read = QtConcurrent::run(&readAllOf, file.path);
        file.bytes = co_await read;
        // The size is taken again from what was read, so size and bytes agree even if the file
        // changed meanwhile; for an unreadable one it becomes 0.
        file.size = file.bytes.size();
    }
    co_return file;
}
} // namespace

// --- media helpers and recording

QCoro::Task<std::optional<VideoFrame>> grabVideoFrame(QString url, QByteArray bytes) {
    co_return co_await bridgeVideoFrame(url, bytes);
}

QCoro::Task<std::optional<VideoFrame>> bridgeVideoFrame(QString url, QByteArray bytes) {
    Value args = Value::map({{"url", url}});
    if (!bytes.isEmpty()) args.insert(QStringLiteral("bytes"), bytes);
    const QString method = QStringLiteral("videoFrame");
    const auto v = co_await askHost(method, args);
    if (!v || !v->isMap()) co_return std::nullopt;
    const Value b = (*v)["bytes"], w = (*v)["width"], h = (*v)["height"];
    // A frame counts only when it is complete. One with no bytes, or with a side of 0 or less, is
    // treated like no answer, so callers may divide by width and height.
    if (!b.isBytes() || b.toBytes().isEmpty() || !w.isInt() || !h.isInt() || w.toInt() <= 0 || h.toInt() <= 0)
        co_return std::nullopt;
    co_return VideoFrame{b.toBytes(), int(w.toInt()), int(h.toInt())};
}

QCoro::Task<std::optional<QByteArray>> bridgeCompressPhoto(QByteArray bytes, QString path) {
    const Value args = Value::map({{"path", path}, {"bytes", bytes}, {"maxEdge", 1600}, {"quality", 0.82}});
    const QString method = QStringLiteral("compressImage");
    const auto v = co_await askHost(method, args);
    // An empty result counts as no answer, so a caller never replaces a photo with nothing.
    if (!v || !v->isBytes() || v->toBytes().isEmpty()) co_return std::nullopt;
    co_return v->toBytes();
}

QCoro::Task<std::optional<QString>> bridgeRecordStart() {
    const Value noArgs;
    const QString method = QStringLiteral("recordStart");
    const HostReply r = co_await callHost(method, noArgs);
    if (r.kind == HostReply::ok) co_return std::nullopt;
    if (r.kind == HostReply::error) {
        if (r.code == QLatin1String("mic_asking")) co_return QString();
        // The bare code is returned here, not a translated text, so the caller has to compare
        // against it before showing anything. An empty text means that the question about the
        // microphone is still open.
        if (r.code == QLatin1String("mic_denied")) co_return r.code;
        const QString text = friendlyError(r.message);
        co_return text.isEmpty() ? L(QStringLiteral("麦克风没有打开")) : text;
    }
    co_return L(QStringLiteral("麦克风没有打开"));
}

QCoro::Task<std::optional<PickedFile>> bridgeRecordStop() {
    const QString method = QStringLiteral("recordStop");
    const Value none;
    const auto v = co_await askHost(method, none);
    if (!v || !v->isMap()) co_return std::nullopt;
    const QString path = (*v)["path"].toString();
    const QFileInfo info(path);
    // A file under 600 bytes is treated as no recording at all.
    if (path.isEmpty() || !info.isFile() || info.size() < 600) co_return std::nullopt;
    const Value s = (*v)["seconds"];
    // The host may give the length as a number or as text: "7" is read as 7, while "7.4" is not a
    // whole number and leaves the 1 set here.
    qint64 seconds = 1;
    if (s.isInt()) seconds = s.toInt();
    else {
        bool ok = false;
        const qint64 parsed = s.toString().trimmed().toLongLong(&ok);
        if (ok) seconds = parsed;
    }
    PickedFile file;
    file.name = QStringLiteral("voice.m4a");
    file.type = QStringLiteral("audio/mp4");
    file.bytes = readAllOf(path);
    // At least one second is reported, so a recording the host rounds down to 0 still has a
    // length.
    file.seconds = qMax<qint64>(1, seconds);
    file.path = path;
    // Unlike picked files, a recording carries its bytes with a size of 0, so its length in bytes
    // has to come from bytes.
    file.size = 0;
    co_return file;
}

} // namespace qz
