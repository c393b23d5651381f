/*
 * Gives the host its folders, files and small text conversions. Failures come back as an empty
 * string, false or -1 rather than as an exception, so callers have to test the answer. Temporary
 * files pass through one chain: the per-user folder is made or checked first, then a new file is
 * created in it under a random name and filled, and a file that could not be filled is removed
 * again. The path helpers work on the text alone and never look at the disk.
 */
#include "host_utils.h"

#include <QLocale>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

QString ProductKeyPath() { return QStringLiteral("Mivora"); }

// The same name serves as organisation and application, which gives both the folder and the file
// name. The caller owns the object; changes still unsaved are written when it is destroyed.
std::unique_ptr<QSettings> ProductSettings() {
    // Native format, per user: $XDG_CONFIG_HOME/Mivora/Mivora.conf.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, ProductKeyPath(),
                                       ProductKeyPath());
}

QString LocalDataDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return {};
    const QString dir = base + QStringLiteral("/Mivora");
    QDir().mkpath(dir); // a fresh account may lack the base folder too; failures show up at use
    return dir;
}

// Only the base folder is created. The suffix is appended as it stands, so it has to bring its own
// slash, and any folder named in it is left to the caller.
QString KnownFolderUtf8(QStandardPaths::StandardLocation location, const QString& suffix) {
    const QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty()) return {};
    QDir().mkpath(base);
    return base + suffix;
}

// "/usr/bin/x" gives "/usr/bin" and "/x" gives an empty text. Without a separator the whole text
// comes back, not an empty one.
QString DirOfPath(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.left(cut);
}

QString ExeDir() {
    // The error_code form reports a failed read through ec instead of throwing.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return DirOfPath(QString::fromStdString(exe.string()));
}

// Only makes up a name of 20 hexadecimal digits between prefix and suffix; nothing is created or
// reserved on disk.
QString TempName(const QString& prefix, const QString& suffix) {
    const QUuid id = QUuid::createUuid();
    const QString digits = QStringLiteral("%1%2%3%4%5")
                               .arg(id.data1, 8, 16, QLatin1Char('0'))
                               .arg(id.data2, 4, 16, QLatin1Char('0'))
                               .arg(id.data3, 4, 16, QLatin1Char('0'))
                               .arg(uint(id.data4[0]), 2, 16, QLatin1Char('0'))
                               .arg(uint(id.data4[1]), 2, 16, QLatin1Char('0'))
                               .toUpper();
    return QDir::tempPath() + u'/' + prefix + digits + suffix;
}

// Answers the path only when it is a real folder, owned by this user and closed to everyone else;
// otherwise the answer is empty.
QString PrivateDir(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return {};
    QDir().mkpath(DirOfPath(path));
    const QByteArray native = QFile::encodeName(path);
    // A folder that already exists is fine here, as the checks below decide whether it can be
    // used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link fails the folder test even when it
    // points to a folder.
    if (::lstat(native.constData(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    // An existing folder with mode 0755 is narrowed to 0700. The mask also covers the set-id and
    // sticky bits.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) return {};
    return path;
}

QString PrivateTempDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) return {};
    return PrivateDir(base + QStringLiteral("/Mivora-temp"));
}

// The folder must already exist. The callback may be empty, which leaves an empty file, and it
// must not close fd: the close below would then fail and the file would be removed.
QString CreateExclusiveFile(const QString& dir, const QString& prefix, const QString& suffix,
                            const std::function<bool(int fd)>& write) {
    if (dir.isEmpty()) return {};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString target = dir + u'/' + FileNameOf(TempName(prefix, suffix));
        const QByteArray native = QFile::encodeName(target);
        // O_EXCL makes open fail with EEXIST when the name is taken, even by a dangling link, so
        // an existing file is never opened. Only that error is worth another name.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        const bool written = !write || write(fd);
        // Closed even after a failed write. Its result counts too, since some file systems report
        // a write error only at this point.
        const bool closed = ::close(fd) == 0;
        if (written && closed) return target;
        ::unlink(native.constData());
        return {};
    }
    return {};
}

bool WriteAll(int fd, const char* data, qint64 length) {
    while (length > 0) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped. One
        // call offers at most 1 MiB.
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(length, 1 << 20)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

// Without a private folder the empty path goes through, and CreateExclusiveFile answers it with an
// empty string.
QString PrivateTempFile(const QString& prefix, const QString& suffix, const QByteArray& bytes) {
    return CreateExclusiveFile(PrivateTempDir(), prefix, suffix,
                               [&bytes](int fd) { return WriteAll(fd, bytes.constData(), bytes.size()); });
}

// Removes files of any age, so it must run only while no recording or clip there is still needed.
// Subfolders stay.
void ClearPrivateTemp() {
    const QString dir = PrivateTempDir();
    if (dir.isEmpty()) return;
    // System also lists sockets, pipes and broken links, which would otherwise be left behind.
    const QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QByteArray native = QFile::encodeName(dir + u'/' + name);
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(native.constData());
    }
}

bool OpenPath(const QString& pathOrUri) {
    if (pathOrUri.isEmpty()) return false;
    // An absolute path is a local file even when it contains a colon; anything else must carry
    // a scheme of its own.
    const QUrl url = QDir::isAbsolutePath(pathOrUri) ? QUrl::fromLocalFile(pathOrUri) : QUrl(pathOrUri);
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    // "notes.txt" has no scheme and was refused above, while "/tmp/a:b.txt" arrives here as a file
    // URL.
    return QDesktopServices::openUrl(url);
}

QByteArray ToUtf8(const QString& text) {
    QStringEncoder enc(QStringEncoder::Utf8);
    return enc(text);
}

QString FromUtf8(const QByteArray& utf8) { return QString::fromUtf8(utf8); }

QString FileNameOf(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

// The folder part is cut off first, so "a.d/file" has no extension. "X.TAR.GZ" gives ".gz", and
// ".profile" counts as an extension whole.
QString ExtensionOf(const QString& path) {
    const QString name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// Goes by the name alone; the content is not read. New rows need a lower-case extension with its
// dot, as ExtensionOf returns it.
QString MimeForPath(const QString& path) {
    static const struct {
        const char16_t* ext;
        const char16_t* mime;
    } table[] = {
        {u".png", u"image/png"},         {u".jpg", u"image/jpeg"},       {u".jpeg", u"image/jpeg"},
        {u".gif", u"image/gif"},         {u".webp", u"image/webp"},      {u".bmp", u"image/bmp"},
        {u".heic", u"image/heic"},       {u".tif", u"image/tiff"},       {u".tiff", u"image/tiff"},
        {u".mp4", u"video/mp4"},         {u".m4v", u"video/mp4"},        {u".mov", u"video/quicktime"},
        {u".webm", u"video/webm"},       {u".avi", u"video/x-msvideo"},  {u".wmv", u"video/x-ms-wmv"},
        {u".mkv", u"video/x-matroska"},  {u".mp3", u"audio/mpeg"},       {u".m4a", u"audio/mp4"},
        {u".aac", u"audio/aac"},         {u".wav", u"audio/wav"},        {u".pdf", u"application/pdf"},
        {u".zip", u"application/zip"},   {u".txt", u"text/plain"},
    };
    const QString ext = ExtensionOf(path);
    if (ext.isEmpty()) return {};
    for (const auto& row : table)
        if (ext == QStringView(row.ext)) return QString::fromUtf16(row.mime);
    return {};
}

// An empty file gives 0; a missing path or a folder gives -1.
qint64 FileSize(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return -1;
    return info.size();
}

// Files of 2 GiB or more are refused. `out` changes only on success.
bool ReadFileBytes(const QString& path, QByteArray& out) {
    constexpr qint64 kLimit = qint64(1) << 31;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    if (size < 0 || size >= kLimit) return false;
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        // No data before the expected size, as when the file shrank meanwhile, is a failure, so
        // the uninitialised rest of the buffer never gets out.
        if (n <= 0) return false;
        got += n;
    }
    out = std::move(bytes);
    return true;
}

bool WriteFileBytes(const QString& path, const char* data, qint64 length) {
    constexpr qint64 kChunk = qint64(1) << 30;
    // Null data is accepted with length 0 and writes an empty file.
    if (length < 0 || (length > 0 && !data)) return false;
    // Written beside the target and renamed over it only when every byte is down, so a failure
    // leaves neither a partial file nor a damaged old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    for (qint64 done = 0; done < length;) {
        const qint64 n = file.write(data + done, std::min(kChunk, length - done));
        if (n <= 0) {
            file.cancelWriting();
            return false;
        }
        done += n;
    }
    return file.commit();
}

// Each row needs four texts in column order. "zh_TW" takes column 2, "zh_CN" column 1, "ja_JP"
// column 3 and "fr_FR" column 0; an unknown key gives an empty text.
QString HostText(std::initializer_list<HostTextRow> table, const QString& which, const QString& localeName) {
    const QLocale locale(localeName);
    int column = 0;
    if (locale.language() == QLocale::Chinese) {
        const auto t = locale.territory();
        column = (t == QLocale::Taiwan || t == QLocale::HongKong || t == QLocale::Macao) ? 2 : 1;
    } else if (locale.language() == QLocale::Japanese) {
        column = 3;
    }
    for (const HostTextRow& row : table)
        if (which == QLatin1String(row.key)) return QString::fromUtf8(row.texts[column]);
    return {};
}

} // namespace qz
