// The inbox folder: where dropped and pasted files are copied before the app sees them. It is
// private to the user and every file in it is created new, so nothing another local user placed
// there (a link, a planted file) is ever written through or handed to the app.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "native/files/files.h"
#include "runner/host_utils.h"

namespace qz {
namespace {

constexpr qint64 kOneDayMs = 24LL * 60 * 60 * 1000;

// Cuts `text` to at most `units` UTF-16 units and `bytes` UTF-8 bytes, never inside a pair.
QString CutName(const QString& text, qsizetype units, qsizetype bytes) {
    QString out;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype step = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString piece = text.mid(i, step);
        const qsizetype cost = piece.toUtf8().size();
        if (out.size() + step > units || used + cost > bytes) break;
        out += piece;
        used += cost;
        i += step;
    }
    return out;
}

} // namespace

QString InboxDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) return {};
    return PrivateDir(base + QStringLiteral("/Mivora-inbox"));
}

void CleanInbox(qint64 nowMs) { CleanInboxAt(InboxDir(), nowMs); }

void CleanInboxAt(const QString& dir, qint64 nowMs) {
    if (dir.isEmpty()) return;
    const QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QByteArray native = QFile::encodeName(dir + u'/' + name);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        const qint64 madeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (nowMs - madeMs > kOneDayMs) ::unlink(native.constData());
    }
}

QString InboxSafeName(const QString& name) {
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        clean += (u < 32 || u == 0x7f || u == u'/' || u == u'\\') ? QChar(u'_') : c;
    }
    if (clean == u"." || clean == u"..") clean.clear();
    // The inbox name adds 28 characters; the whole must stay well inside 255 bytes.
    const qsizetype dot = clean.lastIndexOf(u'.');
    const QString ext = (dot > 0 && clean.size() - dot <= 16) ? clean.mid(dot) : QString();
    const QString stem = ext.isEmpty() ? clean : clean.left(dot);
    if (clean.size() > 120 || clean.toUtf8().size() > 200)
        clean = CutName(stem, 120 - ext.size(), 200 - ext.toUtf8().size()) + ext;
    return clean.isEmpty() ? QStringLiteral("file") : clean;
}

QString CopyIntoInbox(const QString& path) {
    // Regular files only: a folder, a device or a pipe is never read here.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return path;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return path;
    QString name = FileNameOf(path);
    if (name.isEmpty()) name = QStringLiteral("file");
    const QString stored = CreateExclusiveFile(InboxDir(), QStringLiteral("mivora-"), u'-' + InboxSafeName(name), [&in](int fd) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(buffer.data(), buffer.size());
            if (n < 0) return false;
            if (n == 0) return true;
            if (!WriteAll(fd, buffer.constData(), n)) return false;
        }
    });
    return stored.isEmpty() ? path : stored;
}

QString WritePasteFile(const QByteArray& png) {
    if (png.isEmpty()) return {};
    return CreateExclusiveFile(InboxDir(), QStringLiteral("mivora-paste-"), QStringLiteral(".png"),
                           [&png](int fd) { return WriteAll(fd, png.constData(), png.size()); });
}

Value FileMap(const QString& source, const QString& stored) {
    const qint64 size = FileSize(stored);
    return Value::map({{"name", FileNameOf(source)},
                       {"path", stored},
                       {"type", MimeForPath(source)},
                       {"size", Value::int64(size < 0 ? 0 : size)}});
}

Value::List InboxFiles(const QStringList& paths) {
    Value::List list;
    list.reserve(size_t(paths.size()));
    for (const QString& path : paths) list.push_back(FileMap(path, CopyIntoInbox(path)));
    return list;
}

QStringList FilesOf(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty()) continue;
        const QFileInfo info(path);
        // A path that cannot be examined stays; the copy then fails and the map names it.
        if (info.exists() && !info.isFile()) continue;
        paths << path;
    }
    return paths;
}

bool OffersFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

bool IsPasteExtension(const QString& extension) {
    static const char16_t* const table[] = {u".png", u".jpg", u".jpeg", u".gif", u".webp", u".heic", u".bmp",
                                            u".tif", u".tiff", u".mp4", u".mov", u".m4v", u".webm"};
    const QString ext = extension.toLower();
    for (const char16_t* e : table)
        if (ext == QStringView(e)) return true;
    return false;
}

} // namespace qz
