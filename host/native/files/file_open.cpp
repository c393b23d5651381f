// Saving bytes or a file where the user chooses and opening a file with the desktop's handler.
//
// Opening is the one place where a file that came from a peer can start a program, so it is held
// to the program's own folders and asks before it opens anything that can run: the desktop's
// handler may well execute a desktop entry or a script it is given.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>
#include <system_error>
#include <thread>

#include "clock.h"
#include "native/files/files.h"
#include "runner/channels.h"
#include "runner/host_utils.h"
#include "runner/ui_queue.h"

namespace qz {

QString SafeFileName(const QString& name, const QString& kind) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    qsizetype from = 0, to = name.size();
    while (from < to && blank(name.at(from))) ++from;
    while (to > from && blank(name.at(to - 1))) --to;
    QString out = name.mid(from, to - from);
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u < 32 || QStringView(u"\\/:*?\"<>|").contains(c)) c = u'_';
    }
    if (out.isEmpty()) out = QStringLiteral("Mivora_") + QString::number(Clock::now());
    if (ExtensionOf(out).isEmpty()) out += kind == QLatin1String("video") ? QStringLiteral(".mp4") : QStringLiteral(".jpg");
    return out;
}

void MarkDownloaded(const QString&) {}

namespace {
// The save dialog, offering the Downloads folder and a cleaned name: the chosen path, or the
// answer to give instead ("cancelled" or the message).
std::pair<QString, QString> AskSaveTarget(QWidget* owner, const QString& kind, const QString& name) {
    const QString fileName = SafeFileName(name, kind);
    const QString ext = ExtensionOf(fileName);
    const QString suffix = ext.size() > 1 ? ext.mid(1) : QString();
    // The desktop's download folder (where the user's XDG folder names put it), else the home
    // folder: without one the dialog would open in the program's working folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    const FileDesktop::SaveChoice choice = CurrentFileDesktop().askSavePath(owner, folder, fileName, suffix);
    if (choice.cancelled) return {QString(), QStringLiteral("cancelled")};
    if (choice.path.isEmpty()) return {QString(), QStringLiteral("保存失败")};
    return {choice.path, QString()};
}

// A whole copy, piece by piece through a save file: the target never holds half of it.
bool CopyWhole(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) return false;
    constexpr qint64 kPiece = qint64(1) << 20;
    while (!source.atEnd()) {
        const QByteArray piece = source.read(kPiece);
        if ((piece.isEmpty() && source.error() != QFileDevice::NoError) || target.write(piece) != piece.size()) {
            target.cancelWriting();
            return false;
        }
    }
    return target.commit();
}
} // namespace

QString SaveMedia(QWidget* owner, const QByteArray& bytes, const QString& kind, const QString& name) {
    if (bytes.isEmpty()) return QStringLiteral("下载失败");
    const auto [path, answer] = AskSaveTarget(owner, kind, name);
    if (path.isEmpty()) return answer;
    if (!WriteFileBytes(path, bytes)) return QStringLiteral("保存失败");
    MarkDownloaded(path);
    return {};
}

void SaveMediaFile(QWidget* owner, const QString& source, const QString& kind, const QString& name,
                   std::function<void(const QString&)> done) {
    if (source.isEmpty() || FileSize(source) < 1) return done(QStringLiteral("下载失败"));
    const auto [path, answer] = AskSaveTarget(owner, kind, name);
    if (path.isEmpty()) return done(answer);
    try {
        // A video may be a gigabyte: copied on a worker, answered on the UI thread.
        std::thread([source, target = path, done] {
            const bool copied = CopyWhole(source, target);
            PostToUi([copied, target, done] {
                if (copied) MarkDownloaded(target);
                done(copied ? QString() : QStringLiteral("保存失败"));
            });
        }).detach();
    } catch (const std::system_error&) {
        done(QStringLiteral("保存失败"));
    }
}

QStringList OpenableRoots() {
    QStringList roots;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!data.isEmpty()) roots << data + QStringLiteral("/Mivora/MivoraDownloads");
    if (!cache.isEmpty()) roots << cache + QStringLiteral("/Mivora/Cache");
    const QString inbox = InboxDir();
    if (!inbox.isEmpty()) roots << inbox;
    return roots;
}

QString OpenableFile(const QString& path) {
    if (path.isEmpty()) return {};
    // Links are resolved first, so neither "..", nor a link inside a root, leads out of it.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isFile()) return {};
    for (const QString& root : OpenableRoots()) {
        const QString realRoot = QFileInfo(root).canonicalFilePath();
        if (!realRoot.isEmpty() && real.startsWith(realRoot + u'/')) return real;
    }
    return {};
}

bool NeedsOpenConfirmation(const QString& path) {
    const QFileInfo info(path);
    const auto exec = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    if (info.permissions() & exec) return true;

    static const char16_t* const runnable[] = {
        u".desktop", u".sh",   u".bash", u".zsh",  u".ksh",   u".csh",  u".fish", u".command", u".run",
        u".bin",     u".appimage", u".py", u".pyw", u".pl",   u".rb",   u".php",  u".js",      u".mjs",
        u".jar",     u".exe",  u".msi",  u".bat",  u".cmd",   u".com",  u".ps1",  u".vbs",     u".scr",
        u".deb",     u".rpm",  u".flatpakref", u".flatpak", u".snap", u".elf", u".so", u".lnk"};
    const QString ext = ExtensionOf(path);
    for (const char16_t* e : runnable)
        if (ext == QStringView(e)) return true;

    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(4);
        if (head.startsWith("#!") || head == QByteArray("\x7f" "ELF", 4)) return true;
    }

    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path);
    static const char* const families[] = {"application/x-executable", "application/x-sharedlib",
                                           "application/x-shellscript", "application/x-desktop",
                                           "application/x-ms-dos-executable", "application/x-msdownload",
                                           "application/x-msi", "application/vnd.appimage",
                                           "application/java-archive", "application/javascript",
                                           "text/javascript", "application/x-perl", "text/x-python",
                                           "text/x-python3", "application/x-ruby"};
    for (const char* family : families)
        if (mime.inherits(QString::fromLatin1(family))) return true;
    const QString mimeName = mime.name();
    return mimeName.contains(QLatin1String("executable")) || mimeName.contains(QLatin1String("script"));
}

void OpenWith(const QString& path, std::function<void(const QString&)> done) {
    if (path.isEmpty() || FileSize(path) < 0) return done(QStringLiteral("文件没有下载好"));
    const QString real = OpenableFile(path);
    if (real.isEmpty()) return done(QStringLiteral("打不开这个文件"));
    FileDesktop& desktop = CurrentFileDesktop();
    if (NeedsOpenConfirmation(real) && !desktop.confirmOpen(ChannelMainWindow(), real))
        return done(QStringLiteral("打不开这个文件"));
    MarkDownloaded(real);
    if (desktop.open(real)) return done({});
    desktop.openWithChooser(ChannelMainWindow(), real, [done](bool chosen) {
        done(chosen ? QString() : QStringLiteral("没有可以打开这个文件的应用"));
    });
}

} // namespace qz
