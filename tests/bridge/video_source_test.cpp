// The player of local videos: its module (and with it Qt Multimedia) loads only when the first
// player is made; it plays a real file and refuses what is no video.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bridge/video_source_io.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

bool multimediaMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

std::optional<bool> initialized(VideoController& c) {
    std::optional<bool> out;
    c.initialize([&out](bool ok) { out = ok; });
    waitUntil([&] { return out.has_value(); }, 20000);
    return out;
}

} // namespace

class VideoSourceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsOnFirstUseAndPlays() {
        qputenv("MIVORA_VIDEO_MODULE", MIVORA_VIDEO_MODULE_PATH);
        QVERIFY(!videoModuleLoaded());
        QVERIFY(!multimediaMapped());
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) QSKIP("ffmpeg is not installed");
        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
        QProcess ff;
        ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                            QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=10"), QStringLiteral("-t"),
                                            QStringLiteral("1"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
        QVERIFY(ff.waitForFinished(30000) && ff.exitCode() == 0);
        std::unique_ptr<VideoController> player = controllerForPath(clip);
        QVERIFY(videoModuleLoaded());
        QVERIFY(multimediaMapped());
        QVERIFY(!player->playing()); // not before it is initialised
        QCOMPARE(initialized(*player), std::optional<bool>(true));
        QVERIFY(waitUntil([&] { return player->duration() > 0; }));
        QVERIFY(qAbs(player->duration() - 1000) <= 100);
        QCOMPARE(player->size(), QSize(64, 48));
        // Frames reach the view as images, scaled down to the bound it asked for, and each new
        // one is told.
        QVERIFY(player->frame().isNull());
        int told = 0;
        player->setListener([&told] { ++told; });
        player->setFrameBound(QSize(32, 32));
        player->setVolume(0);
        player->play();
        QVERIFY(waitUntil([&] { return player->playing(); }));
        QVERIFY(waitUntil([&] { return !player->frame().isNull(); }));
        QCOMPARE(player->frame().size(), QSize(32, 24));
        QVERIFY(told > 0);
        player.reset();

        const QString text = dir.filePath(QStringLiteral("notes.mp4"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a video at all");
        f.close();
        std::unique_ptr<VideoController> broken = controllerForPath(text);
        QCOMPARE(initialized(*broken), std::optional<bool>(false));
    }
};

QZ_TEST(VideoSourceTest)
#include "video_source_test.moc"
