// The trim page on a real player over clips made at test time, with a host that answers "trim"
// and "videoThumbs" from the test: the opening span with a limit, handle drags on the strip,
// mute and quality, an error then a retry, and a close while the host works.

#include <QAbstractButton>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "../bridge/bridge_fixture.h"
#include "base/l10n.h"
#include "kit/media_pages.h"
#include "bridge/video_source_io.h"
#include "media/video_size.h"
#include "media/video_trim_model.h"
#include "media/video_trim_page.h"
#include "picture_fixture.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

// A silent test picture of that many seconds, small and at few frames a second.
QString makeClip(const QTemporaryDir& dir, const QString& name, double seconds, const QString& source = QStringLiteral("testsrc=size=64x36:rate=5")) {
    const QString path = dir.filePath(name);
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", source, "-t",
                                        QString::number(seconds, 'f', 3), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
    if (!ff.waitForFinished(60000) || ff.exitCode() != 0) return {};
    return path;
}

Value trimThumbFrames() {
    Value out = Value::List{};
    for (int i = 0; i < 14; ++i) {
        QImage img(96, 54, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 25, 200, 220));
        out.append(Value(encoded(img, "JPEG")));
    }
    return out;
}

VideoTrimPage* trimOf(Pushed& w) { return qobject_cast<VideoTrimPage*>(w.page); }

bool openedOrFailed(VideoTrimPage* page) { return waitUntil([&] { return page->isOpen() || page->openError(); }, 30000); }

// Drags on the strip from one time to another, as the mouse would.
void dragStrip(VideoTrimPage* page, int fromMs, int toMs) {
    QWidget* strip = page->strip();
    const double w = strip->width();
    const double y = strip->height() / 2.0;
    dragOn(strip, QPointF(trim_model::xOf(fromMs, w, page->totalMs()), y), QPointF(trim_model::xOf(toMs, w, page->totalMs()), y), 8);
}

} // namespace

class VideoTrimPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        qputenv("MIVORA_VIDEO_MODULE", MIVORA_VIDEO_MODULE_PATH);
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) QSKIP("ffmpeg is not installed");
        installVideoTrimPage();
        long95_ = makeClip(dir_, QStringLiteral("long.mp4"), 95);
        short_ = makeClip(dir_, QStringLiteral("short.mp4"), 0.3);
        blue_ = makeClip(dir_, QStringLiteral("blue.mp4"), 4, QStringLiteral("color=c=0x2060C0:size=160x90:rate=10"));
        QVERIFY(!long95_.isEmpty() && !short_.isEmpty() && !blue_.isEmpty());
    }
    void init() {
        qzLangResetForTests();
        qzApplyLang(QzLang::zh);
    }
    void cleanup() { qzLangResetForTests(); }

    // 95 s with a 30 s limit, as moments trim: 0:00-0:30 at first; the end dragged to 50 s pulls
    // the start to 20 s; the start dragged back to 5 s pushes the end to 35 s.
    void limitFollowsTheHandles() {
        FakeHost host;
        host.answer("videoThumbs", trimThumbFrames());
        Pushed w(routes::kVideoTrim, std::any(VideoTrimPageArgs{long95_, QStringLiteral("original"), 9500000, 30000}));
        VideoTrimPage* page = trimOf(w);
        QVERIFY(page);
        QVERIFY(openedOrFailed(page));
        QVERIFY(page->isOpen());
        QVERIFY(std::abs(page->totalMs() - 95000) < 300);
        QCOMPARE(page->startMs(), 0);
        QCOMPARE(page->endMs(), 30000);
        QCOMPARE(page->timeLine(), QStringLiteral("0:00 – 0:30   0:30"));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("TrimLimit"))->text(), QStringLiteral("最长 30 秒"));
        QVERIFY(waitUntil([&] { return page->thumbs().size() == 14; }));
        // The original's share of the known size: 30 of 95 seconds.
        QCOMPARE(page->chipEstimate(QStringLiteral("original")), formatMediaSize(3000000));
        QCOMPARE(page->chipEstimate(QStringLiteral("low")), estimateVideoSize(3000000, QStringLiteral("low"), 30));

        dragStrip(page, 30000, 50000);
        QVERIFY2(std::abs(page->endMs() - 50000) <= 150, qPrintable(QString::number(page->endMs())));
        QCOMPARE(page->endMs() - page->startMs(), 30000);
        QVERIFY(page->drag().isEmpty());
        dragStrip(page, page->startMs(), 5000);
        QVERIFY2(std::abs(page->startMs() - 5000) <= 150, qPrintable(QString::number(page->startMs())));
        QCOMPARE(page->endMs() - page->startMs(), 30000);
        // Far from both handles the drag moves the playback mark, not the span.
        const int start = page->startMs(), end = page->endMs();
        dragStrip(page, 80000, 90000);
        QCOMPARE(page->startMs(), start);
        QCOMPARE(page->endMs(), end);
        saveGrab(&w.nav, QStringLiteral("video_trim_zh"));
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        QVERIFY(w.closedWith().isNull());
    }

    // The picture is painted by the page itself, so the play symbol and the muted badge drawn over
    // it are in the same grab as the frame (a native picture window would hide them on screen).
    void marksPaintedOverThePicture() {
        FakeHost host;
        Pushed w(routes::kVideoTrim, std::any(VideoTrimPageArgs{blue_, QStringLiteral("original"), 0, 0}));
        VideoTrimPage* page = trimOf(w);
        QVERIFY(openedOrFailed(page));
        QVERIFY(page->isOpen());
        QVERIFY(waitUntil([&] { return !page->player()->frame().isNull(); }));
        QVERIFY(std::abs(double(page->videoRect().width()) / page->videoRect().height() - 16.0 / 9) < 0.03);
        QVERIFY(page->playMarkRect().isEmpty());
        QVERIFY(page->muteBadgeRect().isEmpty());

        QWidget* box = page->videoBox();
        QTest::mouseClick(box, Qt::LeftButton, {}, page->videoRect().center());
        QVERIFY(waitUntil([&] { return !page->player()->playing(); }));
        QTest::mouseClick(page->muteButton(), Qt::LeftButton);
        const QRect play = page->playMarkRect(), badge = page->muteBadgeRect();
        QVERIFY(!play.isEmpty() && !badge.isEmpty());
        QVERIFY(page->videoRect().contains(play) && page->videoRect().contains(badge));

        saveGrab(&w.nav, QStringLiteral("video_trim_marks"));
        const QImage shot = box->grab().toImage();
        const auto near = [](QRgb px, QColor want, int tolerance) {
            return std::abs(qRed(px) - want.red()) <= tolerance && std::abs(qGreen(px) - want.green()) <= tolerance &&
                   std::abs(qBlue(px) - want.blue()) <= tolerance;
        };
        const auto whiteIn = [&](const QRect& r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) n += near(shot.pixel(x, y), Qt::white, 24);
            return n;
        };
        const QColor blue(0x20, 0x60, 0xC0);
        const QRect video = page->videoRect();
        // The frame, away from the marks.
        QVERIFY(near(shot.pixel(video.left() + 12, video.bottom() - 12), blue, 28));
        QVERIFY(near(shot.pixel(video.center().x(), video.bottom() - 12), blue, 28));
        // The play symbol: its white triangle at the middle, its disc darkening the frame around it.
        QVERIFY(near(shot.pixel(play.center() + QPoint(2, 0)), Qt::white, 24));
        const QRgb disc = shot.pixel(play.left() + 12, play.center().y());
        QVERIFY(qBlue(disc) < blue.blue() - 40 && qBlue(disc) > 20);
        // The muted badge's crossed loudspeaker, and nothing white where the picture is bare.
        QVERIFY(whiteIn(badge) > 20);
        QCOMPARE(whiteIn(QRect(video.left() + 8, video.top() + 8, 30, 30)), 0);

        // Playing again takes the play symbol away; unmuting, the badge.
        QTest::mouseClick(box, Qt::LeftButton, {}, video.center() + QPoint(0, video.height() / 3));
        QVERIFY(waitUntil([&] { return page->player()->playing(); }));
        QTest::mouseClick(page->muteButton(), Qt::LeftButton);
        QVERIFY(page->playMarkRect().isEmpty() && page->muteBadgeRect().isEmpty());
        const QImage bare = box->grab().toImage();
        QVERIFY(near(bare.pixel(play.center() + QPoint(2, 0)), blue, 28));
        QVERIFY(near(bare.pixel(badge.center()), blue, 28));
    }

    // The host fails: the error line shows and the page stays; done again retries and closes with
    // the clip of what was chosen.
    void hostErrorThenRetry() {
        FakeHost host;
        host.fail("trim", "export", "no");
        Pushed w(routes::kVideoTrim, std::any(VideoTrimPageArgs{long95_, QStringLiteral("high"), 0, 0}));
        VideoTrimPage* page = trimOf(w);
        QVERIFY(openedOrFailed(page));
        QVERIFY(page->isOpen());
        QCOMPARE(page->endMs(), page->totalMs());
        QVERIFY(!page->findChild<QLabel*>(QStringLiteral("TrimLimit")));
        QTest::mouseClick(page->muteButton(), Qt::LeftButton);
        QTest::mouseClick(page->chip(QStringLiteral("low")), Qt::LeftButton);
        QVERIFY(page->mute());
        QCOMPARE(page->quality(), QStringLiteral("low"));
        dragStrip(page, page->endMs(), 12000);
        const int endMs = page->endMs();
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(page->busy());
        QVERIFY(!page->doneButton()->isEnabled());
        QVERIFY(!page->closeButton()->isEnabled());
        QVERIFY(waitUntil([&] { return !page->busy(); }));
        QCOMPARE(page->error(), std::optional<QString>(QStringLiteral("这段视频处理失败")));
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("TrimError"))->isVisible());
        QVERIFY(w.open());
        // Still as chosen, and the retry goes through.
        QVERIFY(page->mute());
        QCOMPARE(page->endMs(), endMs);
        QTemporaryDir out;
        QFile made(out.filePath(QStringLiteral("made.mp4")));
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.write("clip bytes");
        made.close();
        host.answer("trim", Value::map({{"path", made.fileName()}, {"seconds", "12"}}));
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        const std::optional<TrimmedClip> clip = clipOfValue(w.closedWith());
        QVERIFY(clip);
        QCOMPARE(clip->path, made.fileName());
        QCOMPARE(clip->bytes, QByteArray("clip bytes"));
        QCOMPARE(clip->seconds, 12);
        QVERIFY(clip->mute);
        QCOMPARE(clip->quality, QStringLiteral("low"));
        QZ_COMPARE_VALUE(host.calls.last().arguments, Value::map({{"path", long95_}, {"startMs", 0}, {"endMs", endMs}, {"mute", true}, {"quality", "low"}}));
    }

    // Closed while the host works: the answer changes nothing and its file is deleted.
    void closedWhileHostWorks() {
        FakeHost host;
        std::optional<MethodResult> held;
        host.answers["trim"] = [&held](const MethodCall&, const MethodResult& r) { held = r; };
        QTemporaryDir out;
        const QString made = out.filePath(QStringLiteral("late.mp4"));
        {
            QFile f(made);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("late");
        }
        Pushed w(routes::kVideoTrim, std::any(VideoTrimPageArgs{long95_, QStringLiteral("original"), 0, 30000}));
        VideoTrimPage* page = trimOf(w);
        QVERIFY(openedOrFailed(page));
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return held.has_value(); }));
        w.nav.pop();
        QVERIFY(w.closedWith().isNull());
        held->success(Value::map({{"path", made}}));
        QVERIFY(waitUntil([&] { return !QFile::exists(made); }));
    }

    // Shorter than 400 ms: the span is 0 .. 400 and neither handle shortens it.
    void shortClip() {
        FakeHost host;
        Pushed w(routes::kVideoTrim, std::any(VideoTrimPageArgs{short_, QStringLiteral("medium"), 0, 0}));
        VideoTrimPage* page = trimOf(w);
        QVERIFY(openedOrFailed(page));
        QVERIFY(page->isOpen());
        QCOMPARE(page->totalMs(), 400);
        QCOMPARE(page->startMs(), 0);
        QCOMPARE(page->endMs(), 400);
        dragStrip(page, 400, 100);
        dragStrip(page, 0, 300);
        QCOMPARE(page->startMs(), 0);
        QCOMPARE(page->endMs(), 400);
    }

    void unopenableVideo() {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("notes.mp4"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a video");
        f.close();
        Pushed w(routes::kVideoTrim, std::any(VideoTrimPageArgs{path, QStringLiteral("high"), 0, 0}));
        VideoTrimPage* page = trimOf(w);
        QVERIFY(openedOrFailed(page));
        QCOMPARE(page->openError(), std::optional<QString>(QStringLiteral("这段视频打不开")));
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("TrimOpenError"))->isVisible());
        QVERIFY(!page->doneButton()->isVisible());
        w.nav.pop();
        QVERIFY(w.closedWith().isNull());
    }

    void inEnglish() {
        qzApplyLang(QzLang::en);
        FakeHost host;
        host.answer("videoThumbs", trimThumbFrames());
        Pushed w(routes::kVideoTrim, std::any(VideoTrimPageArgs{long95_, QStringLiteral("high"), 9500000, 30000}));
        VideoTrimPage* page = trimOf(w);
        QVERIFY(openedOrFailed(page));
        QCOMPARE(page->doneButton()->text(), QStringLiteral("Done"));
        QVERIFY(waitUntil([&] { return page->thumbs().size() == 14; }));
        QTest::mouseClick(page->muteButton(), Qt::LeftButton);
        saveGrab(&w.nav, QStringLiteral("video_trim_en"));
    }

private:
    QTemporaryDir dir_;
    QString long95_;
    QString short_;
    QString blue_;
};

QZ_TEST(VideoTrimPageTest)
#include "video_trim_page_test.moc"
