// The peak memory of decoding pictures whose decoders hold far more than their files: a GIF whose
// canvas is far larger than its file (a few dozen bytes of 1x1 frames on a canvas of thousands of
// pixels a side): the still picture at a bubble's width, alone and four at once on the picture
// workers (5600 x 5600, and 3000 x 3000, which is within the decode budget), and the viewer opened
// on a 5000 x 5000 one at 1100 x 760 (its page settled, then zoomed in); a progressive JPEG of
// 10000 x 10000 at 600 px (its decoder keeps the coefficients of the whole picture; a baseline
// one of the same size beside it), four of 3500 x 3500 at once; an icon file whose directory
// says 256 x 256 but whose PNG is 5600 x 5600, at 600 px; and the chat's send sheet opened on a
// GIF with a 5000 x 5000 canvas until its preview is decoded. The send path's own decodes of a
// 10000 x 10000 JPEG, progressive and baseline: the host's compression before the upload
// ("compress-*"), and the crop and markup tools opened on it until they show it or refuse it
// (also at 5000 x 5000, which Qt's own allocation limit lets through whole).
//
//   bench_picture_memory [--case NAME]
//
// Each case runs in a process of its own (freed memory that the allocator keeps would count in the
// next case otherwise) and prints the growth of its peak resident set over the case, in MiB, with
// its wall time and whether a picture came.

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QKeyEvent>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "bench_probes.h"
#include "bridge/net_image.h"
#include "bridge/net_image_io.h"
#include "media/crop_page.h"
#include "media/markup_page.h"
#include "media/media_composer.h"
#include "media/media_composer_parts.h"
#include "media/media_view.h"
#include "native/media/picture.h"
#include "picture_bombs.h"

using namespace qz;

namespace {

// frames 1x1 frames (red, blue, ...) at the top left of a canvas of the given size.
QByteArray tinyGifOnCanvas(QSize canvas, int frames) {
    QByteArray g("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff", 19);
    qToLittleEndian<quint16>(quint16(canvas.width()), g.data() + 6);
    qToLittleEndian<quint16>(quint16(canvas.height()), g.data() + 8);
    if (frames > 1) g += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i) {
        g += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        g += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        g += QByteArray("\x02\x02", 2) + char(i % 2 ? 0x4c : 0x44) + QByteArray("\x01\x00", 2);
    }
    return g + ';';
}

// An icon file with one entry that says 256 x 256 and holds a PNG of side x side in one colour.
QByteArray iconHolding(int side) {
    QByteArray png;
    {
        QImage img(side, side, QImage::Format_ARGB32);
        img.fill(QColor(200, 40, 40));
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
    }
    QByteArray ico("\0\0\1\0\1\0", 6);
    QByteArray entry(16, '\0');
    entry[4] = 1;
    entry[6] = 32;
    qToLittleEndian<quint32>(quint32(png.size()), entry.data() + 8);
    qToLittleEndian<quint32>(22, entry.data() + 12);
    return ico + entry + png;
}

struct Result {
    double growthMiB = 0;
    double ms = 0;
    QString outcome;
};

Result stillCase(const QByteArray& gif, int together, int width) {
    QCoreApplication::processEvents();
    resetPeakResident();
    const qint64 before = peakResident();
    QElapsedTimer t;
    t.start();
    QList<QFuture<QImage>> runs;
    for (int i = 0; i < together; ++i)
        runs << QtConcurrent::run(pictureDecodePool(), [gif, width] {
            decodeWorkerGivesWay();
            return decodePicture(gif, width);
        });
    QStringList sizes;
    for (QFuture<QImage>& r : runs) {
        const QImage img = r.result();
        sizes << (img.isNull() ? QStringLiteral("none") : QStringLiteral("%1x%2").arg(img.width()).arg(img.height()));
    }
    return {double(peakResident() - before) / (1 << 20), double(t.nsecsElapsed()) / 1e6,
            QStringLiteral("%1 bytes, pictures: %2").arg(gif.size()).arg(sizes.join(u' '))};
}

Result viewerCase(bool zoom) {
    const QByteArray gif = tinyGifOnCanvas(QSize(5000, 5000), 3);
    MediaViewerArgs a;
    a.items << TextMessage({.clientMsgID = QStringLiteral("bench-gif"),
                            .sendID = QStringLiteral("alice"),
                            .sendTime = 1767225600000LL,
                            .mediaKind = QStringLiteral("image"),
                            .mediaName = QStringLiteral("big.gif"),
                            .mediaWidth = 5000,
                            .mediaHeight = 5000,
                            .localBytes = gif});
    a.origin = MediaOrigin{QRectF(120, 400, 240, 180), 14};
    a.timeOf = [](qint64) { return QStringLiteral("10:00"); };
    a.nameOf = [](const TextMessage&) { return QStringLiteral("Alice"); };
    QCoreApplication::processEvents();
    resetPeakResident();
    const qint64 before = peakResident();
    QElapsedTimer t;
    t.start();
    QImage target(1100, 760, QImage::Format_ARGB32_Premultiplied);
    auto* v = new MediaViewer(a);
    v->resize(1100, 760);
    v->show();
    // Settled: the page's decodes done (a picture, or its failure) and every worker idle, with the
    // page painted all along (a moving picture decodes its frames when painted).
    const auto settle = [&] {
        int quiet = 0;
        spinUntil([&] {
            v->render(&target);
            const PhotoPane* pane = v->currentPane();
            const bool done = pane && (pane->hasPicture() || pane->failed()) && pictureDecodePool()->activeThreadCount() == 0;
            quiet = done ? quiet + 1 : 0;
            return quiet >= 20;
        }, 30000);
    };
    spinUntil([&] { return v->opened(); }, 5000);
    settle();
    if (zoom) {
        for (int i = 0; i < 4; ++i) {
            QKeyEvent in(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
            QCoreApplication::sendEvent(v, &in);
        }
        settle();
    }
    const PhotoPane* pane = v->currentPane();
    QString outcome = QStringLiteral("%1 bytes, ").arg(gif.size());
    if (!pane) outcome += QStringLiteral("no page");
    else if (pane->hasPicture())
        outcome += QStringLiteral("picture %1x%2%3%4")
                       .arg(pane->image().width())
                       .arg(pane->image().height())
                       .arg(pane->zoomed() ? QStringLiteral(", zoomed") : QString())
                       .arg(pane->showedMovingFrame() ? QStringLiteral(", moving") : QString());
    else outcome += QStringLiteral("no picture (broken)");
    const Result r{double(peakResident() - before) / (1 << 20), double(t.nsecsElapsed()) / 1e6, outcome};
    delete v;
    return r;
}

Result sheetCase(const QByteArray& gif) {
    QWidget window;
    window.resize(1100, 760);
    window.show();
    QCoreApplication::processEvents();
    resetPeakResident();
    const qint64 before = peakResident();
    QElapsedTimer t;
    t.start();
    auto* sheet = MediaComposer::open(&window, {PickedFile{.name = QStringLiteral("big.gif"), .type = QStringLiteral("image/gif"), .bytes = gif}}, true,
                                      [](QString, QList<PickedFile>) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    // Painted until the preview is decoded (or found broken) and the workers are idle.
    QImage target(1100, 760, QImage::Format_ARGB32_Premultiplied);
    int quiet = 0;
    spinUntil([&] {
        window.render(&target);
        const bool done = sheet->pager()->previewReady(0) && QThreadPool::globalInstance()->activeThreadCount() == 0 &&
                          pictureDecodePool()->activeThreadCount() == 0;
        quiet = done ? quiet + 1 : 0;
        return quiet >= 20;
    }, 30000);
    const bool ready = sheet->pager()->previewReady(0);
    const Result r{double(peakResident() - before) / (1 << 20), double(t.nsecsElapsed()) / 1e6,
                   QStringLiteral("%1 bytes, %2").arg(gif.size()).arg(!ready ? QStringLiteral("no preview") : sheet->pager()->previewBroken(0) ? QStringLiteral("preview broken") : QStringLiteral("preview shown"))};
    delete sheet;
    return r;
}

// The host's "compressImage" job on bytes, as the send path asks for it (1600 px, quality 0.82).
Result compressCase(const QByteArray& bytes) {
    QCoreApplication::processEvents();
    resetPeakResident();
    const qint64 before = peakResident();
    QElapsedTimer t;
    t.start();
    const Value v = CompressImage(QString(), bytes, 1600, 0.82);
    QString outcome = QStringLiteral("%1 bytes, ").arg(bytes.size());
    if (!v.isBytes()) outcome += QStringLiteral("refused");
    else {
        const QImage out = QImage::fromData(v.toBytes());
        outcome += QStringLiteral("sent %1x%2").arg(out.width()).arg(out.height());
    }
    return {double(peakResident() - before) / (1 << 20), double(t.nsecsElapsed()) / 1e6, outcome};
}

// A picture tool opened on bytes until it shows the picture or refuses it, its workers idle.
template <typename Page>
Result toolCase(const QByteArray& bytes, const std::function<Page*()>& open) {
    QCoreApplication::processEvents();
    resetPeakResident();
    const qint64 before = peakResident();
    QElapsedTimer t;
    t.start();
    Page* page = open();
    page->resize(1100, 760);
    page->show();
    QImage target(1100, 760, QImage::Format_ARGB32_Premultiplied);
    int quiet = 0;
    spinUntil([&] {
        static_cast<QWidget*>(page)->render(&target);
        const bool done = (page->decoded() || page->error()) && QThreadPool::globalInstance()->activeThreadCount() == 0;
        quiet = done ? quiet + 1 : 0;
        return quiet >= 20;
    }, 60000);
    QString outcome = QStringLiteral("%1 bytes, ").arg(bytes.size());
    if (page->decoded()) outcome += QStringLiteral("shown at %1x%2").arg(page->pictureSize().width()).arg(page->pictureSize().height());
    else outcome += page->error() ? QStringLiteral("refused: ") + *page->error() : QStringLiteral("nothing yet");
    const Result r{double(peakResident() - before) / (1 << 20), double(t.nsecsElapsed()) / 1e6, outcome};
    delete page;
    return r;
}

Result cropCase(const QByteArray& bytes) {
    return toolCase<CropPage>(bytes, [&bytes] { return new CropPage(bytes, QStringLiteral("crop")); });
}
Result markupCase(const QByteArray& bytes) {
    return toolCase<MarkupPage>(bytes, [&bytes] { return new MarkupPage(bytes); });
}

Result runCase(const std::string& name) {
    const auto progressive = [] { return qz::test::jpegDeclaring(10000, qz::test::JpegScans::progressive); };
    const auto baseline = [] { return qz::test::jpegDeclaring(10000, qz::test::JpegScans::baseline); };
    if (name == "compress-progressive") return compressCase(progressive());
    if (name == "compress-baseline") return compressCase(baseline());
    if (name == "crop-progressive") return cropCase(progressive());
    if (name == "crop-baseline") return cropCase(baseline());
    if (name == "markup-progressive") return markupCase(progressive());
    if (name == "markup-baseline") return markupCase(baseline());
    // 5000 x 5000: small enough that Qt's own allocation limit (128 MB a picture) lets the
    // reader decode it whole.
    const auto progressive5000 = [] { return qz::test::jpegDeclaring(5000, qz::test::JpegScans::progressive); };
    const auto baseline5000 = [] { return qz::test::jpegDeclaring(5000, qz::test::JpegScans::baseline); };
    if (name == "crop-progressive-5000") return cropCase(progressive5000());
    if (name == "crop-baseline-5000") return cropCase(baseline5000());
    if (name == "markup-progressive-5000") return markupCase(progressive5000());
    if (name == "markup-baseline-5000") return markupCase(baseline5000());
    if (name == "still") return stillCase(tinyGifOnCanvas(QSize(5600, 5600), 2), 1, 300);
    if (name == "still-four") return stillCase(tinyGifOnCanvas(QSize(5600, 5600), 2), 4, 300);
    if (name == "still-3000-four") return stillCase(tinyGifOnCanvas(QSize(3000, 3000), 2), 4, 300);
    if (name == "jpeg-progressive") return stillCase(qz::test::jpegDeclaring(10000, qz::test::JpegScans::progressive), 1, 600);
    if (name == "jpeg-baseline") return stillCase(qz::test::jpegDeclaring(10000, qz::test::JpegScans::baseline), 1, 600);
    if (name == "jpeg-progressive-3500-four") return stillCase(qz::test::jpegDeclaring(3500, qz::test::JpegScans::progressive), 4, 600);
    if (name == "ico") return stillCase(iconHolding(5600), 1, 600);
    if (name == "sheet-gif") return sheetCase(tinyGifOnCanvas(QSize(5000, 5000), 2));
    if (name == "viewer") return viewerCase(false);
    if (name == "viewer-zoomed") return viewerCase(true);
    return {-1, 0, QStringLiteral("unknown case")};
}

} // namespace

int main(int argc, char** argv) {
    const char* cases[] = {"still", "still-four", "still-3000-four", "viewer", "viewer-zoomed", "jpeg-progressive", "jpeg-baseline",
                           "jpeg-progressive-3500-four", "ico", "sheet-gif", "compress-progressive", "compress-baseline",
                           "crop-progressive", "crop-baseline", "markup-progressive", "markup-baseline",
                           "crop-progressive-5000", "crop-baseline-5000", "markup-progressive-5000", "markup-baseline-5000"};
    if (argc == 3 && std::strcmp(argv[1], "--case") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const Result r = runCase(argv[2]);
        std::printf("%-26s peak growth %7.1f MiB  %8.1f ms  %s\n", argv[2], r.growthMiB, r.ms, qPrintable(r.outcome));
        std::fflush(stdout);
        return r.growthMiB < 0 ? 1 : 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--case NAME]\n", argv[0]);
        return 2;
    }
    int failed = 0;
    for (const char* name : cases) {
        const pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", argv[0], "--case", name, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%-26s failed\n", name);
            failed = 1;
        }
    }
    return failed;
}
