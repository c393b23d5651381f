// The clipboard: pasting pictures and videos into the inbox, and copying a file out.

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <system_error>
#include <thread>

#include "native/files/files.h"
#include "native/media/picture.h"
#include "runner/host_utils.h"
#include "runner/ui_queue.h"

namespace qz {
namespace {

// What a paste found on the clipboard; the worker turns it into file maps.
struct PasteJob {
    QStringList paths;
    QByteArray png;
    QImage image;
    std::function<void(const Value::List&)> answer;
};

Value::List RunPaste(const PasteJob& job) {
    if (!job.paths.isEmpty()) return InboxFiles(job.paths);
    QByteArray png = job.png;
    if (png.isEmpty() && !job.image.isNull() && job.image.width() > 0 && job.image.height() > 0) {
        const Bitmap bitmap = Bitmap::fromImage(job.image);
        if (!bitmap.empty() && !EncodePng(bitmap, png)) png.clear();
    }
    const QString stored = WritePasteFile(png);
    if (stored.isEmpty()) return {};
    return {FileMap(stored, stored)};
}

QClipboard* Clipboard() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }

} // namespace

void PasteFiles(std::function<void(const Value::List& files)> answer) {
    PasteJob job;
    job.answer = std::move(answer);
    const QClipboard* clipboard = Clipboard();
    if (const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr) {
        for (const QString& path : FilesOf(data))
            if (IsPasteExtension(ExtensionOf(path))) job.paths << path;
        if (job.paths.isEmpty()) {
            job.png = data->data(QStringLiteral("image/png"));
            if (job.png.isEmpty() && data->hasImage()) job.image = qvariant_cast<QImage>(data->imageData());
        }
    }
    auto work = [job = std::move(job)]() {
        Value::List files = RunPaste(job);
        PostToUi([answer = job.answer, files = std::move(files)] {
            if (answer) answer(files);
        });
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        work(); // no worker to be had: do it here, the answer still goes through the queue
    }
}

bool CopyToClipboard(QWidget* owner, const QString& path, const QString& kind) {
    Q_UNUSED(owner); // the program owns the clipboard, not a window
    QClipboard* clipboard = Clipboard();
    if (!clipboard || path.isEmpty() || FileSize(path) < 0) return false;

    auto* data = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(path);
    data->setUrls({url});
    // File managers read this one to tell a copy from a cut.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    if (kind == QLatin1String("image")) {
        Bitmap bitmap;
        if (DecodeFile(path, 0, bitmap) && !bitmap.empty()) {
            QByteArray png;
            if (ExtensionOf(path) == QLatin1String(".png")) ReadFileBytes(path, png);
            else EncodePng(bitmap, png);
            if (!png.isEmpty()) data->setData(QStringLiteral("image/png"), png);
            data->setImageData(bitmap.toImage());
        }
    }
    clipboard->setMimeData(data);
    const QMimeData* placed = clipboard->mimeData();
    return placed && placed->hasUrls() && placed->urls().value(0) == url;
}

} // namespace qz
