// Animated pictures decoded off the UI thread: the size comes from the file's own header (the
// decoder may report a frame's), the frames come at the shown size, and the memory a decode takes
// while it runs, alone or beside others, stays within what the frame store may hold.
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "media_fixture.h"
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

    // The still picture of such a GIF (its first frame) is scaled to the asked width as well.
    void stillOfLargeCanvas() {
        QCOMPARE(decodePicture(gifOnCanvas(QSize(3000, 1500), 2, false), 300).size(), QSize(300, 150));
    }

    // The memory a decode takes while it runs, measured: a canvas whose decoding alone would take
    // more than the frame store's bound is refused from its header, before anything is decoded;
    // decodes that together would pass it take their turns.
    void decodePeakMemory_data() {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<int>("together");
        QTest::addColumn<bool>("moves");
        QTest::newRow("5000 x 5000") << QSize(5000, 5000) << 1 << false;
        QTest::newRow("3000 x 3000") << QSize(3000, 3000) << 1 << true;
        QTest::newRow("3000 x 3000, four at once") << QSize(3000, 3000) << 4 << true;
    }
    void decodePeakMemory() {
        QFETCH(QSize, canvas);
        QFETCH(int, together);
        QFETCH(bool, moves);
        const QByteArray gif = gifOnCanvas(canvas, 3, true);
        QThreadPool pool;
        pool.setMaxThreadCount(together);
        int moved = 0;
        const std::optional<qint64> growth = peakGrowthOf([&] {
            QList<QFuture<int>> runs;
            for (int i = 0; i < together; ++i)
                runs << QtConcurrent::run(&pool, [&gif] { return int(decodeAnimation(gif, QSize(200, 200), AnimatedPictures::kOneBytes).frames.size()); });
            for (QFuture<int>& r : runs) moved += r.result() > 0 ? 1 : 0;
        });
        if (!growth) QSKIP("this kernel keeps no resettable high-water mark");
        QCOMPARE(moved, moves ? together : 0);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer holds freed blocks back from reuse, so one decode's frees count again in the next.
        QSKIP("AddressSanitizer's quarantine keeps freed memory resident: the peak says nothing here");
#endif
        QVERIFY2(*growth <= AnimatedPictures::kBytes, qPrintable(QStringLiteral("peak growth %1 MiB").arg(double(*growth) / (1 << 20), 0, 'f', 1)));
    }
};

QZ_TEST(AnimatedDecodeTest)
#include "animated_decode_test.moc"
