// Pictures decoded off the UI thread, moving and still: the size comes from the file's own header
// (the decoder may report a frame's, or an icon's declared size), the frames come at the shown
// size, a picture whose decoder must hold more than the decode budget is refused in every path,
// and the memory decodes take while they run, alone or beside others, stays within that budget,
// each charged with what its decoder holds (a progressive JPEG its coefficients).
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "media_fixture.h"
#include "picture_bombs.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

qint64 statusField(const char* name) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name)) return line.mid(int(qstrlen(name))).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// How far the resident memory of this process rose above where it stood while work ran; none
// where the kernel cannot reset its high-water mark.
std::optional<qint64> peakGrowthOf(const std::function<void()>& work) {
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) return std::nullopt;
    reset.close();
    const qint64 before = statusField("VmRSS:");
    work();
    const qint64 peak = statusField("VmHWM:");
    if (before < 0 || peak < 0) return std::nullopt;
    return peak - before;
}

// A PNG of one colour whose rows are stored interlaced (its seven passes), built by hand: Qt writes
// none.
QByteArray interlacedPngOf(QSize size) {
    const auto crc = [](const QByteArray& data) {
        quint32 c = 0xffffffffu;
        for (const char ch : data) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    const auto chunk = [&crc](const QByteArray& type, const QByteArray& data) {
        char n[4];
        QByteArray out;
        qToBigEndian<quint32>(quint32(data.size()), n);
        out.append(n, 4);
        out += type + data;
        qToBigEndian<quint32>(crc(type + data), n);
        return out.append(n, 4);
    };
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray raw;
    for (const auto& p : passes) {
        const int w = (size.width() - p[0] + p[2] - 1) / p[2], h = (size.height() - p[1] + p[3] - 1) / p[3];
        if (w <= 0 || h <= 0) continue;
        QByteArray row(1 + 3 * w, '\0');
        for (int x = 0; x < w; ++x) row[1 + 3 * x] = char(0xff); // red
        raw += row.repeated(h);
    }
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = 8;  // bits per sample
    header[9] = 2;  // RGB
    header[12] = 1; // Adam7
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(raw, 9).mid(4)) + chunk("IEND", {});
}

} // namespace

class AnimatedDecodeTest : public QObject {
    Q_OBJECT
private slots:
    // The canvas from the header: a GIF's logical screen, whatever its frames are.
    void canvasFromHeader_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("canvas");
        QTest::newRow("GIF89a") << gifOnCanvas(QSize(3000, 2000), 2, false) << QSize(3000, 2000);
        QByteArray old = gifOnCanvas(QSize(513, 7), 2, false);
        old.replace(0, 6, "GIF87a");
        QTest::newRow("GIF87a") << old << QSize(513, 7);
        QTest::newRow("cut in the header") << gifOnCanvas(QSize(40, 40), 2, false).left(9) << QSize();
        QTest::newRow("PNG") << png(QSize(4, 4), Qt::red) << QSize();
        QTest::newRow("GIF90a") << QByteArray("GIF90a\x10\x00\x10\x00", 10) << QSize();
    }
    void canvasFromHeader() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, canvas);
        QCOMPARE(gifCanvasSize(bytes).value_or(QSize()), canvas);
    }

    // What a decoder holds, from the file's own headers: a GIF's canvas; the largest picture an
    // icon file holds, by its PNG's header or its bitmap's where the directory leaves a side at 0;
    // the coefficients of a JPEG that comes in several scans, every component's blocks in whole
    // units of its sampling.
    void decoderHoldFromHeaders_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size"); // none: as the decoder reports
        QTest::addColumn<bool>("whole");
        QTest::addColumn<qint64>("keeps");
        QTest::newRow("progressive JPEG, 10000 x 10000") << jpegDeclaring(10000, JpegScans::progressive) << QSize() << false << qint64(300'000'000);
        QTest::newRow("progressive JPEG, 4001 x 3001") << jpegDeclaring(QSize(4001, 3001), JpegScans::progressive) << QSize() << false
                                                       << qint64(502 * 376 + 2 * 251 * 188) * 128;
        QTest::newRow("JPEG whose first scan has one component") << jpegDeclaring(10000, JpegScans::oneComponentFirst) << QSize() << false
                                                                 << qint64(300'000'000);
        QTest::newRow("baseline JPEG, 10000 x 10000") << jpegDeclaring(10000, JpegScans::baseline) << QSize() << false << qint64(0);
        QTest::newRow("progressive JPEG cut before its first scan") << jpegDeclaring(10000, JpegScans::progressive).left(200) << QSize() << false
                                                                    << qint64(0);
        QTest::newRow("icon saying 256 x 256, holding a 5600 x 5600 PNG") << iconHoldingPng(QSize(5600, 5600)) << QSize(5600, 5600) << true << qint64(0);
        QByteArray icon;
        {
            QBuffer b(&icon);
            b.open(QIODevice::WriteOnly);
            QImage small(48, 40, QImage::Format_ARGB32);
            small.fill(Qt::red);
            QVERIFY(QImageWriter(&b, "ico").write(small));
        }
        QTest::newRow("icon with a 48 x 40 bitmap") << icon << QSize(48, 40) << true << qint64(0);
        // The directory's sides at 0 send the decoder to the bitmap's header (its height doubled
        // for the mask).
        QByteArray bigBitmap = icon;
        bigBitmap[6] = bigBitmap[7] = 0;
        qToLittleEndian<qint32>(6000, bigBitmap.data() + 22 + 4);
        qToLittleEndian<qint32>(12000, bigBitmap.data() + 22 + 8);
        QTest::newRow("icon whose bitmap says 6000 x 6000") << bigBitmap << QSize(6000, 6000) << true << qint64(0);
        QTest::newRow("icon cut in its directory") << icon.left(21) << QSize() << false << qint64(0);
        QTest::newRow("GIF") << gifOnCanvas(QSize(3000, 2000), 2, false) << QSize(3000, 2000) << true << qint64(0);
        QTest::newRow("interlaced PNG") << interlacedPngOf(QSize(40, 30)) << QSize() << true << qint64(0);
        QTest::newRow("PNG") << png(QSize(40, 30), Qt::red) << QSize() << false << qint64(0);
    }
    void decoderHoldFromHeaders() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(bool, whole);
        QFETCH(qint64, keeps);
        const DecoderHold hold = decoderHoldOf(bytes);
        QCOMPARE(hold.size.value_or(QSize()), size);
        QCOMPARE(hold.whole, whole);
        QCOMPARE(hold.keeps, keeps);
        // A file cut anywhere reads no further than its end and never claims more.
        for (qsizetype n = 0; n < std::min<qsizetype>(bytes.size(), 4096); ++n) {
            const DecoderHold cut = decoderHoldOf(bytes.left(n));
            QVERIFY(cut.keeps <= keeps);
        }
    }

    // The still picture judged by what its decoder holds, not by the size it declares: a JPEG
    // whose decoder would keep more than four budgets of coefficients is refused, a smaller one
    // waits for its turn and decodes; an icon file by the picture it really holds.
    void picturesJudgedByWhatTheirDecodersHold_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<QSize>("decoded"); // empty: refused
        QTest::newRow("progressive JPEG, 10000 x 10000") << jpegDeclaring(10000, JpegScans::progressive) << 600 << QSize();
        QTest::newRow("JPEG whose first scan has one component, 10000 x 10000")
            << jpegDeclaring(10000, JpegScans::oneComponentFirst) << 600 << QSize();
        QTest::newRow("baseline JPEG, 10000 x 10000") << jpegDeclaring(10000, JpegScans::baseline) << 600 << QSize(600, 600);
        QTest::newRow("progressive JPEG past the budget, alone") << jpegDeclaring(QSize(6000, 4000), JpegScans::progressive) << 600 << QSize(600, 400);
        QTest::newRow("icon holding a 5600 x 5600 PNG") << iconHoldingPng(QSize(5600, 5600)) << 600 << QSize();
        QTest::newRow("icon holding a 5600 x 5600 PNG, full size") << iconHoldingPng(QSize(5600, 5600)) << 0 << QSize();
        QTest::newRow("icon holding a 200 x 100 PNG") << iconHoldingPng(QSize(200, 100)) << 600 << QSize(200, 100);
        QTest::newRow("icon holding a 2000 x 1000 PNG") << iconHoldingPng(QSize(2000, 1000)) << 600 << QSize(600, 300);
    }
    void picturesJudgedByWhatTheirDecodersHold() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(QSize, decoded);
        const QImage got = decodePicture(bytes, width);
        QCOMPARE(got.isNull() ? QSize() : got.size(), decoded);
    }

    // A canvas far larger than its first frame (which the decoder reports as the picture's size)
    // moves, its frames at the shown size and of the canvas's shape; one past the pixel limit
    // never moves.
    void largeCanvasMoves_data() {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QSize>("frame");
        QTest::newRow("3000 x 3000") << QSize(3000, 3000) << false << QSize(300, 300);
        QTest::newRow("3000 x 3000 with transparency") << QSize(3000, 3000) << true << QSize(300, 300);
        QTest::newRow("4000 x 2100") << QSize(4000, 2100) << false << QSize(300, 157);
        QTest::newRow("past the pixel limit") << QSize(12000, 12000) << false << QSize();
    }
    void largeCanvasMoves() {
        QFETCH(QSize, canvas);
        QFETCH(bool, transparent);
        QFETCH(QSize, frame);
        const AnimatedFrames f = decodeAnimation(gifOnCanvas(canvas, 3, transparent), QSize(300, 300), AnimatedPictures::kOneBytes);
        if (frame.isEmpty()) {
            QVERIFY(f.frames.isEmpty());
            return;
        }
        QCOMPARE(f.frames.size(), 3);
        for (const QImage& i : f.frames) QCOMPARE(i.size(), frame);
        QCOMPARE(f.cycleMs, 300);
        // The decoder drew the 1x1 frames at the top left of the canvas; at this scale they vanish.
        QCOMPARE(qAlpha(f.frames.first().pixel(frame.width() / 2, frame.height() / 2)), transparent ? 0 : 255);
    }

    // The still picture: a decoder that reads the whole picture whatever size is asked (a GIF its
    // whole canvas, an interlaced PNG) is refused at any width when that passes the decode budget,
    // from a file of a few dozen bytes; within the budget it is scaled to the asked width. Photos
    // decode at the shown size, and at full size even past the budget (they wait for all of it).
    void stillDecodeBounded_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<QSize>("decoded"); // empty: refused
        const QByteArray huge = gifOnCanvas(QSize(5600, 5600), 2, false);
        QTest::newRow("GIF canvas past the budget, a bubble's width") << huge << 300 << QSize();
        QTest::newRow("GIF canvas past the budget, full size") << huge << 0 << QSize();
        QTest::newRow("GIF with one frame, canvas past the budget") << gifOnCanvas(QSize(4000, 4000), 1, true) << 660 << QSize();
        QTest::newRow("GIF canvas within the budget") << gifOnCanvas(QSize(3000, 1500), 2, false) << 300 << QSize(300, 150);
        QTest::newRow("GIF canvas within the budget, full size") << gifOnCanvas(QSize(3000, 1500), 2, false) << 0 << QSize(3000, 1500);
        QTest::newRow("interlaced PNG past the budget") << interlacedPngOf(QSize(4000, 4000)) << 300 << QSize();
        QTest::newRow("interlaced PNG within the budget") << interlacedPngOf(QSize(600, 400)) << 300 << QSize(300, 200);
        QTest::newRow("PNG decoded at the shown size") << png(QSize(6000, 6000), Qt::red) << 300 << QSize(300, 300);
        QTest::newRow("PNG at full size past the budget") << png(QSize(4200, 4200), Qt::red) << 0 << QSize(4200, 4200);
    }
    void stillDecodeBounded() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(QSize, decoded);
        const QImage got = decodePicture(bytes, width);
        QCOMPARE(got.isNull() ? QSize() : got.size(), decoded);
        if (!got.isNull()) QCOMPARE(got.pixelColor(got.width() / 2, got.height() / 2), QColor(Qt::red));
    }

    // The memory decodes take while they run, measured, moving and still alike: a canvas whose
    // decoding alone would take more than the decode budget is refused from its header, before
    // anything is decoded; decodes that together would pass it take their turns, a progressive
    // JPEG charged with the coefficients its decoder keeps.
    void decodePeakMemory_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("together");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("moving, 5000 x 5000") << gifOnCanvas(QSize(5000, 5000), 3, true) << 3 << 1 << false;
        QTest::newRow("moving, 3000 x 3000") << gifOnCanvas(QSize(3000, 3000), 3, true) << 3 << 1 << true;
        QTest::newRow("moving, 3000 x 3000, four at once") << gifOnCanvas(QSize(3000, 3000), 3, true) << 3 << 4 << true;
        QTest::newRow("still, 5600 x 5600") << gifOnCanvas(QSize(5600, 5600), 1, true) << 1 << 1 << false;
        QTest::newRow("still, 5600 x 5600, four at once") << gifOnCanvas(QSize(5600, 5600), 1, true) << 1 << 4 << false;
        QTest::newRow("still, 3000 x 3000, four at once") << gifOnCanvas(QSize(3000, 3000), 1, true) << 1 << 4 << true;
        QTest::newRow("progressive JPEG, 10000 x 10000") << jpegDeclaring(10000, JpegScans::progressive) << 1 << 1 << false;
        QTest::newRow("progressive JPEG, 3000 x 3000, four at once") << jpegDeclaring(3000, JpegScans::progressive) << 1 << 4 << true;
        QTest::newRow("icon holding a 5600 x 5600 PNG") << iconHoldingPng(QSize(5600, 5600)) << 1 << 1 << false;
    }
    void decodePeakMemory() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, frames);
        QFETCH(int, together);
        QFETCH(bool, decodes);
        QThreadPool pool;
        pool.setMaxThreadCount(together);
        int decoded = 0;
        const std::optional<qint64> growth = peakGrowthOf([&] {
            QList<QFuture<bool>> runs;
            for (int i = 0; i < together; ++i)
                runs << QtConcurrent::run(&pool, [&bytes, frames] {
                    if (frames > 1) return !decodeAnimation(bytes, QSize(200, 200), AnimatedPictures::kOneBytes).frames.isEmpty();
                    return decodePicture(bytes, 200).size() == QSize(200, 200);
                });
            for (QFuture<bool>& r : runs) decoded += r.result() ? 1 : 0;
        });
        if (!growth) QSKIP("this kernel keeps no resettable high-water mark");
        QCOMPARE(decoded, decodes ? together : 0);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer holds freed blocks back from reuse, so one decode's frees count again in the next.
        QSKIP("AddressSanitizer's quarantine keeps freed memory resident: the peak says nothing here");
#endif
        QVERIFY2(*growth <= kDecodeBudgetBytes, qPrintable(QStringLiteral("peak growth %1 MiB").arg(double(*growth) / (1 << 20), 0, 'f', 1)));
    }
};

QZ_TEST(AnimatedDecodeTest)
#include "animated_decode_test.moc"
