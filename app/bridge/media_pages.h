#pragma once
// What the senders, the profile pages and the composers hand the picture and video tools, and
// what those tools answer. The tools themselves live higher up (app/media); the shell registers
// each under its route name, so the layers below open them by name.

#include <QByteArray>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

namespace qz {

namespace routes {
inline const QString kCrop = QStringLiteral("/media/crop");
inline const QString kFrameCrop = QStringLiteral("/media/frame-crop");
} // namespace routes

// A square cut out of a picture, closed with a 512 x 512 PNG.
struct CropPageArgs {
    QByteArray bytes;
    QString title; // shown through L
};

// A free rectangle cut out of a picture at its own resolution, closed with a PNG.
struct FrameCropPageArgs {
    QByteArray bytes;
};

// Pushes the page on the app's navigator and waits for it: the PNG bytes, or none when the user
// left it (or no navigator or page is there).
QCoro::Task<std::optional<QByteArray>> openCropPage(CropPageArgs args);
QCoro::Task<std::optional<QByteArray>> openFrameCropPage(FrameCropPageArgs args);

} // namespace qz
