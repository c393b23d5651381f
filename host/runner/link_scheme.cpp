#include "link_scheme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include "host_utils.h"
#include "shell.h"

namespace qz {
namespace {

// Desktop entries quote an argument in double quotes, with \ " ` $ escaped by a backslash; the
// value as a whole then escapes each backslash once more, and a literal % is written %%.
QString execArgument(const QString& path) {
    QString quoted;
    for (QChar c : path) {
        if (c == u'\\' || c == u'"' || c == u'`' || c == u'$') quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted;
}

bool hasControl(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

// Replaces the file whole, and only when its content differs.
bool writeIfChanged(const QString& path, const QByteArray& content) {
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content) return true;
    current.close();
    if (!QDir().mkpath(DirOfPath(path))) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

QString DesktopEntryText(const QString& programPath, const QString& iconPath) {
    if (!QDir::isAbsolutePath(programPath) || hasControl(programPath) || hasControl(iconPath)) return {};
    QStringList lines{
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=Mivora"),
        QStringLiteral("Exec=%1 %u").arg(execArgument(programPath)),
        QStringLiteral("Terminal=false"),
        QStringLiteral("Categories=Network;InstantMessaging;"),
        QStringLiteral("MimeType=%1;").arg(QLatin1String(kLinkMimeType)),
        QStringLiteral("StartupWMClass=mivora"),
    };
    if (!iconPath.isEmpty()) lines.insert(4, QStringLiteral("Icon=") + QString(iconPath).replace(u'\\', QStringLiteral("\\\\")));
    return lines.join(u'\n') + u'\n';
}

QString WithMimeDefault(const QString& mimeapps, const QString& mime, const QString& desktopId) {
    const QString section = QStringLiteral("[Default Applications]");
    const QString entry = mime + u'=' + desktopId;
    QStringList lines = mimeapps.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == section) {
            start = i;
            break;
        }
    if (start < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << section << entry;
        return lines.join(u'\n') + u'\n';
    }
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].trimmed().startsWith(u'[')) ++end;
    for (qsizetype i = start + 1; i < end; ++i) {
        const QString key = lines[i].section(u'=', 0, 0).trimmed();
        if (key == mime) {
            lines[i] = entry;
            // Later duplicates of the key would be ambiguous: drop them.
            for (qsizetype j = end - 1; j > i; --j)
                if (lines[j].section(u'=', 0, 0).trimmed() == mime) lines.removeAt(j);
            return lines.join(u'\n') + u'\n';
        }
    }
    // After the section's last entry, before any blank lines that separate it from the next.
    qsizetype at = end;
    while (at > start + 1 && lines[at - 1].trimmed().isEmpty()) --at;
    lines.insert(at, entry);
    return lines.join(u'\n') + u'\n';
}

QString DesktopEntryPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/applications/") + QLatin1String(kDesktopFileId);
}

QString MimeAppsPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/mimeapps.list");
}

bool RegisterLinkScheme() {
    // The program itself, as the system knows it: never a path relative to the current folder.
    // Only the program registers; a test executable linking the same code must not take links.
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (program.isEmpty() || FileNameOf(program) != u"mivora") return false;
    return RegisterLinkSchemeFor(program);
}

bool RegisterLinkSchemeFor(const QString& program) {
    const QString entryPath = DesktopEntryPath(), mimePath = MimeAppsPath();
    if (entryPath.isEmpty() || mimePath.isEmpty() || program.isEmpty()) return false;

    const QString dataDir = LocalDataDir();
    QString iconPath = dataDir.isEmpty() ? QString() : dataDir + QStringLiteral("/mivora.png");
    // Drawing and encoding the icon is most of the cost of this, and it runs at every start: when
    // the entry on disk already names this program and an icon that is there, nothing is redrawn.
    const bool upToDate = !iconPath.isEmpty() && FileSize(iconPath) > 0 && [&] {
        QFile file(entryPath);
        return file.open(QIODevice::ReadOnly) && file.readAll() == DesktopEntryText(program, iconPath).toUtf8();
    }();
    if (!iconPath.isEmpty() && !upToDate) {
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            ProgramIcon().pixmap(256, 256).save(&buffer, "PNG");
        }
        if (png.isEmpty() || !writeIfChanged(iconPath, png)) iconPath.clear();
    }

    const QString entry = DesktopEntryText(program, iconPath);
    if (entry.isEmpty() || !writeIfChanged(entryPath, entry.toUtf8())) return false;

    QString mimeapps;
    QFile current(mimePath);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly)) return false; // never replace what we cannot read
        mimeapps = QString::fromUtf8(current.readAll());
    }
    const QString updated = WithMimeDefault(mimeapps, QLatin1String(kLinkMimeType), QLatin1String(kDesktopFileId));
    return writeIfChanged(mimePath, updated.toUtf8());
}

} // namespace qz
