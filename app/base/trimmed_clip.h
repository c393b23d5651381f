#pragma once
// The result of cutting a video: the produced file with what was asked of it. The one who receives
// it owns the file.

#include <QByteArray>
#include <QString>

namespace qz {

struct TrimmedClip {
    // The whole file when it is at most PickedFile::kMaxInMemory; empty above that, when the file
    // is read from path instead.
    QByteArray bytes;
    QString mime = QStringLiteral("video/mp4");
    QString name = QStringLiteral("clip.mp4");
    int seconds = 0; // whole seconds
    QString path;    // the produced file, in the system's temporary folder
    bool mute = false;
    QString quality;

    bool operator==(const TrimmedClip&) const = default;
};

} // namespace qz
