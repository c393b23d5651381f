/*
 * Tells what kind of media a file is and writes its size for display. mediaKindOf accepts either
 * the MIME type or the end of the name, while viewableKind goes by the extension alone and has a
 * shorter video list. So "a.mkv" is a video to the first and "" to the second.
 */
#include "picked_file.h"

#include <QRegularExpression>

namespace qz {

namespace {
const QRegularExpression& imageName() {
    static const QRegularExpression re(QStringLiteral("\\.(jpg|jpeg|png|gif|webp|heic|bmp)$"));
    return re;
}
const QRegularExpression& videoName() {
    static const QRegularExpression re(QStringLiteral("\\.(mp4|mov|m4v|webm|mkv|avi)$"));
    return re;
}
} // namespace

QString mediaKindOf(const PickedFile& file) {
    const QString type = file.type.toLower();
    const QString name = file.name.toLower();
    if (type.startsWith(QLatin1String("video/")) || videoName().match(name).hasMatch()) return QStringLiteral("video");
    if (type.startsWith(QLatin1String("image/")) || imageName().match(name).hasMatch()) return QStringLiteral("image");
    return QStringLiteral("file");
}

QString fileExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last dot counts: "a.tar.gz" gives "gz", and ".png" gives "png".
    if (dot < 0 || dot == name.size() - 1) return {};
    const QString ext = name.mid(dot + 1).toLower();
    return ext.size() > 5 ? QString() : ext;
}

QString viewableKind(const QString& name) {
    static const QStringList images{"jpg", "jpeg", "png", "gif", "webp", "heic", "bmp"};
    static const QStringList videos{"mp4", "mov", "m4v", "webm"};
    const QString ext = fileExtension(name);
    if (ext.isEmpty()) return {};
    if (images.contains(ext)) return QStringLiteral("image");
    if (videos.contains(ext)) return QStringLiteral("video");
    return {};
}

QString fileSizeLabel(qint64 n) {
    if (n < 1) return {};
    static const char* units[] = {"B", "KB", "MB", "GB"};
    double v = double(n);
    int unit = 0;
    // 1536 is divided once and reads "1.5 KB"; the bound of 3 keeps the index on the last unit, so
    // 2048 GB stays "2048 GB".
    while (v >= 1024 && unit < 3) {
        v /= 1024;
        ++unit;
    }
    if (unit == 0) return QString::number(n) + QStringLiteral(" B");
    const QString num = v < 100 ? QString::number(v, 'f', 1) : QString::number(v, 'f', 0);
    return num + u' ' + QLatin1String(units[unit]);
}

} // namespace qz
