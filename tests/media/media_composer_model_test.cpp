// The media composer's rules without a window: drafts, titles, what the crop, markup and trim
// steps change, the video options, and send with its processing, against a host that records
// what it was asked and answers as each case needs.

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include "base/l10n.h"
#include "bridge/video_source_io.h"
#include "media/media_composer_model.h"
#include "picture_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

class ComposerGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

struct TrimCall {
    QString path;
    int startMs = 0;
    int endMs = 0;
    bool mute = false;
    QString quality;
};

class ScriptedPlayer : public VideoController {
public:
    explicit ScriptedPlayer(double* volume) : volume_(volume) {}
    void initialize(std::function<void(bool)> done) override {
        QTimer::singleShot(0, [done] { done(true); });
    }
    void play() override { playing_ = true; }
    void pause() override { playing_ = false; }
    void seekTo(qint64) override {}
    void setVolume(double v) override { *volume_ = v; }
    void setLooping(bool) override {}
    bool playing() const override { return playing_; }
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 7300; }
    QSize size() const override { return {640, 360}; }
    QImage frame() const override { return {}; }
    void setFrameBound(QSize) override {}
    void setListener(std::function<void()>) override {}

private:
    double* volume_;
    bool playing_ = false;
};

class ScriptedHost : public ComposerHost {
public:
    std::optional<QByteArray> png;
    std::optional<TrimmedClip> pageClip;
    VideoTrimPageArgs pageArgs;
    // The host's trim: answers a clip of the call, or throws.
    std::function<std::optional<TrimmedClip>(const TrimCall&)> trim = [](const TrimCall& c) {
        return std::optional<TrimmedClip>(
            TrimmedClip{.bytes = QByteArray(500, 'c'), .seconds = 3, .path = c.path + QStringLiteral(".out.mp4"), .mute = c.mute, .quality = c.quality});
    };
    ComposerGate* gate = nullptr; // when set, each trim waits for it to open
    QList<TrimCall> trims;
    int tools = 0;
    QStringList toasts;
    int closes = 0;
    bool withPlayer = false;
    double volume = -1;

    QCoro::Task<std::optional<QByteArray>> frameCrop(QByteArray) override {
        ++tools;
        std::optional<QByteArray> out = png;
        co_return out;
    }
    QCoro::Task<std::optional<QByteArray>> markup(QByteArray) override {
        ++tools;
        std::optional<QByteArray> out = png;
        co_return out;
    }
    QCoro::Task<std::optional<TrimmedClip>> trimPage(VideoTrimPageArgs args) override {
        ++tools;
        pageArgs = args;
        std::optional<TrimmedClip> out = pageClip;
        co_return out;
    }
    QCoro::Task<std::optional<TrimmedClip>> trimClip(QString path, int startMs, int endMs, bool mute, QString quality) override {
        const TrimCall call{path, startMs, endMs, mute, quality};
        trims << call;
        if (gate) co_await qCoro(gate, &ComposerGate::opened);
        co_return trim(call);
    }
    std::unique_ptr<VideoController> player(const QString&) override {
        if (!withPlayer) return nullptr;
        return std::make_unique<ScriptedPlayer>(&volume);
    }
    void toast(const QString& text) override { toasts << text; }
    void close() override { ++closes; }
};

struct SentCall {
    QString caption;
    QList<PickedFile> files;
};

// A composer on the scripted host whose send callback records its calls and answers `answer`.
struct ComposerRig {
    ScriptedHost host;
    QList<SentCall> sent;
    std::optional<QString> answer;
    std::unique_ptr<ComposerModel> model;

    explicit ComposerRig(QList<PickedFile> files, bool measure = true) {
        model = std::make_unique<ComposerModel>(
            std::move(files), measure,
            [this](QString caption, QList<PickedFile> files) -> QCoro::Task<std::optional<QString>> {
                sent << SentCall{caption, files};
                co_return answer;
            },
            &host);
    }
    bool settled() const { return !model->sending(); }
};

PickedFile picture(const QString& name, QSize size = {40, 30}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    return PickedFile{.name = name, .type = QStringLiteral("image/png"), .bytes = encoded(img)};
}
PickedFile video(const QString& path, int seconds = 12) {
    return PickedFile{.name = QStringLiteral("walk.mp4"), .type = QStringLiteral("video/mp4"), .seconds = seconds, .path = path, .size = 900000};
}
PickedFile document(qint64 size) {
    return PickedFile{.name = QStringLiteral("report.pdf"), .type = QStringLiteral("application/pdf"), .size = size};
}

} // namespace

class MediaComposerModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { qzApplyLang(QzLang::zh); }

    void titles_data() {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("videos");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("title");
        QTest::newRow("one picture") << 1 << 0 << 0 << "1 张图片";
        QTest::newRow("pictures") << 3 << 0 << 0 << "3 张图片";
        QTest::newRow("one video") << 0 << 1 << 0 << "1 个视频";
        QTest::newRow("videos") << 0 << 2 << 0 << "2 个视频";
        QTest::newRow("both") << 2 << 1 << 0 << "2 张图片 · 1 个视频";
        QTest::newRow("one file") << 0 << 0 << 1 << "1 个文件";
        QTest::newRow("files") << 0 << 0 << 4 << "4 个文件";
        QTest::newRow("all three") << 1 << 1 << 2 << "1 张图片 · 1 个视频 · 2 个文件";
    }
    void titles() {
        QFETCH(int, pictures);
        QFETCH(int, videos);
        QFETCH(int, files);
        QFETCH(QString, title);
        QList<PickedFile> picked;
        for (int i = 0; i < pictures; ++i) picked << picture(QStringLiteral("p.png"));
        for (int i = 0; i < videos; ++i) picked << video(QStringLiteral("/nowhere/v.mp4"));
        for (int i = 0; i < files; ++i) picked << document(10);
        ComposerRig rig(picked, false);
        QCOMPARE(rig.model->title(), title);
    }

    // Every count of the title reads in its own number in English: "1 photo · 1 video", never
    // "1 photos · 1 videos".
    void titlesInEnglish_data() {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("videos");
        QTest::addColumn<QString>("title");
        QTest::newRow("one of each") << 1 << 1 << "1 photo · 1 video";
        QTest::newRow("photos and a video") << 2 << 1 << "2 photos · 1 video";
        QTest::newRow("a photo and videos") << 1 << 3 << "1 photo · 3 videos";
    }
    void titlesInEnglish() {
        QFETCH(int, pictures);
        QFETCH(int, videos);
        QFETCH(QString, title);
        qzApplyLang(QzLang::en);
        QList<PickedFile> picked;
        for (int i = 0; i < pictures; ++i) picked << picture(QStringLiteral("p.png"));
        for (int i = 0; i < videos; ++i) picked << video(QStringLiteral("/nowhere/v.mp4"));
        ComposerRig rig(picked, false);
        QCOMPARE(rig.model->title(), title);
    }

    // Ten files: nine drafts, the tenth neither shown nor sent; the counter follows the page; the
    // initial fields come from the files.
    void ninePagesOfTen() {
        QList<PickedFile> picked;
        for (int i = 0; i < 10; ++i) picked << picture(QStringLiteral("p%1.png").arg(i), QSize(40 + i, 30));
        picked[3].name.clear();
        ComposerRig rig(picked);
        QCOMPARE(rig.model->count(), 9);
        QCOMPARE(rig.model->counter(), QStringLiteral("1/9"));
        rig.model->setPage(1);
        QCOMPARE(rig.model->counter(), QStringLiteral("2/9"));
        QCOMPARE(rig.model->drafts()[3].name, QStringLiteral("media"));
        QCOMPARE(rig.model->drafts()[2].ratio, 42.0 / 30.0);
        QCOMPARE(rig.model->drafts()[2].size, qint64(picked[2].bytes.size()));
        rig.model->setPage(40);
        QCOMPARE(rig.model->page(), 8);
        rig.model->send();
        QVERIFY(waitUntil([&] { return rig.sent.size() == 1; }));
        QCOMPARE(rig.sent[0].files.size(), 9);
        QCOMPARE(rig.sent[0].files[8].name, QStringLiteral("p8.png"));
        QCOMPARE(ComposerRig({picture(QStringLiteral("a.png"))}).model->counter(), QString());
    }

    // A crop or a markup replaces the picture by the PNG; the picked file's path and size go with
    // it, so the sender never keeps the unedited original as the sent picture's copy.
    void editedPictureDropsItsFile() {
        QTemporaryDir dir;
        QImage photo(80, 40, QImage::Format_RGB32);
        photo.fill(Qt::red);
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(photo.save(path));
        PickedFile picked = picture(QStringLiteral("IMG_1.jpg"), QSize(80, 40));
        picked.path = path;
        picked.size = 123456;
        ComposerRig rig({picked});
        QImage cut(20, 40, QImage::Format_RGB32);
        cut.fill(Qt::blue);
        rig.host.png = encoded(cut);
        rig.model->crop();
        QVERIFY(waitUntil([&] { return rig.model->current().name == u"photo.png"; }));
        const Draft& d = rig.model->current();
        QCOMPARE(d.mime, QStringLiteral("image/png"));
        QCOMPARE(d.bytes, *rig.host.png);
        QVERIFY(d.path.isEmpty());
        QCOMPARE(d.size, qint64(rig.host.png->size()));
        QCOMPARE(d.ratio, 0.5); // measured again
        // Markup that drew nothing answers the same bytes: no edit.
        const int revision = d.revision;
        rig.model->markup();
        QVERIFY(waitUntil([&] { return rig.host.tools == 2; }));
        QCOMPARE(rig.model->current().revision, revision);
        // Leaving the page changes nothing.
        rig.host.png.reset();
        rig.model->crop();
        QVERIFY(waitUntil([&] { return rig.host.tools == 3; }));
        QCOMPARE(rig.model->current().revision, revision);
        rig.model->send();
        QVERIFY(waitUntil([&] { return rig.sent.size() == 1; }));
        const PickedFile out = rig.sent[0].files[0];
        QCOMPARE(out.name, QStringLiteral("photo.png"));
        QVERIFY(out.path.isEmpty());
        QCOMPARE(out.size, qint64(out.bytes.size()));
    }

    // A picture known only by its path (above 24 MiB): the crop says why not, the markup does
    // nothing, neither page opens; its proportions come from the file's header.
    void pictureByPathOnly() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.png"));
        QImage img(300, 100, QImage::Format_RGB32);
        img.fill(Qt::gray);
        QVERIFY(img.save(path));
        ComposerRig rig({PickedFile{.name = QStringLiteral("big.png"), .type = QStringLiteral("image/png"), .path = path, .size = 30000000}});
        QCOMPARE(rig.model->current().ratio, 3.0);
        rig.model->crop();
        QCOMPARE(rig.host.toasts, QStringList{QStringLiteral("这张图片还不能裁剪")});
        rig.model->markup();
        QCOMPARE(rig.host.toasts.size(), 1);
        QCOMPARE(rig.host.tools, 0);
        // A phone photo stored on its side measures upright.
        QImage wide(60, 20, QImage::Format_RGB32);
        wide.fill(Qt::white);
        QCOMPARE(ComposerModel::measurePicture(turnedJpeg(wide), {}), 20.0 / 60.0);
        QCOMPARE(ComposerModel::measurePicture(QByteArray("not a picture"), {}), 0.0);
        // A small picture dropped by path is read from its file when a tool needs it.
        ComposerRig dropped({PickedFile{.name = QStringLiteral("big.png"), .type = QStringLiteral("image/png"), .path = path}});
        dropped.host.png = encoded(QImage(10, 10, QImage::Format_RGB32));
        dropped.model->crop();
        QVERIFY(waitUntil([&] { return dropped.model->current().name == u"photo.png"; }));
        QVERIFY(dropped.model->current().path.isEmpty());
    }

    // The trim page opens on the video's file at its quality and size; its clip takes the draft's
    // place ready to send; a clip handed over by path alone weighs what its file weighs.
    void trimmedVideo() {
        QTemporaryDir dir;
        const QString bigClip = dir.filePath(QStringLiteral("clip.mp4"));
        {
            QFile f(bigClip);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(26 * 1024 * 1024));
        }
        ComposerRig rig({video(QStringLiteral("/tmp/walk.mp4"))});
        rig.model->setQuality(QStringLiteral("high"));
        rig.host.pageClip = TrimmedClip{.seconds = 5, .path = bigClip, .mute = true, .quality = QStringLiteral("low")};
        rig.model->crop();
        QVERIFY(waitUntil([&] { return rig.model->current().ready; }));
        QCOMPARE(rig.host.pageArgs.path, QStringLiteral("/tmp/walk.mp4"));
        QCOMPARE(rig.host.pageArgs.quality, QStringLiteral("high"));
        QCOMPARE(rig.host.pageArgs.size, qint64(900000));
        QCOMPARE(rig.host.pageArgs.maxMs, 0);
        const Draft& d = rig.model->current();
        QCOMPARE(d.path, bigClip);
        QCOMPARE(d.size, qint64(26 * 1024 * 1024));
        QCOMPARE(d.seconds, 5);
        QVERIFY(d.mute);
        QCOMPARE(d.quality, QStringLiteral("low"));
        QCOMPARE(d.name, QStringLiteral("clip.mp4"));
        // Ready: sent without another host call.
        rig.model->send();
        QVERIFY(waitUntil([&] { return rig.sent.size() == 1; }));
        QVERIFY(rig.host.trims.isEmpty());
        QCOMPARE(rig.sent[0].files[0].size, qint64(26 * 1024 * 1024));
    }

    // After a trim, a changed quality is processed again from the clip, up to its length.
    void changedAfterTrimIsProcessedAgain() {
        ComposerRig rig({video(QStringLiteral("/tmp/walk.mp4"))});
        rig.host.pageClip = TrimmedClip{.bytes = QByteArray(700, 'v'), .seconds = 4, .path = QStringLiteral("/tmp/cut.mp4"), .quality = QStringLiteral("original")};
        rig.model->crop();
        QVERIFY(waitUntil([&] { return rig.model->current().ready; }));
        rig.model->setQuality(QStringLiteral("medium"));
        QVERIFY(!rig.model->current().ready);
        rig.model->send();
        QVERIFY(waitUntil([&] { return rig.sent.size() == 1; }));
        QCOMPARE(rig.host.trims.size(), 1);
        QCOMPARE(rig.host.trims[0].path, QStringLiteral("/tmp/cut.mp4"));
        QCOMPARE(rig.host.trims[0].startMs, 0);
        QCOMPARE(rig.host.trims[0].endMs, 0); // the whole clip
        QCOMPARE(rig.host.trims[0].quality, QStringLiteral("medium"));
        const PickedFile out = rig.sent[0].files[0];
        QCOMPARE(out.name, QStringLiteral("clip.mp4"));
        QCOMPARE(out.type, QStringLiteral("video/mp4"));
        QCOMPARE(out.path, QStringLiteral("/tmp/cut.mp4.out.mp4"));
        QCOMPARE(out.size, qint64(500));
    }

    // A 7.3 s video given another quality or muted is processed to its very end: the player's
    // whole seconds would have cut 0.3 s off it.
    void processedVideoKeepsItsLastMilliseconds_data() {
        QTest::addColumn<bool>("mute");
        QTest::newRow("quality") << false;
        QTest::newRow("mute") << true;
    }
    void processedVideoKeepsItsLastMilliseconds() {
        QFETCH(bool, mute);
        ComposerRig rig({video(QStringLiteral("/tmp/walk.mp4"), 0)});
        rig.host.withPlayer = true;
        rig.model->start();
        QVERIFY(waitUntil([&] { return rig.model->player() != nullptr; }));
        QCOMPARE(rig.model->current().seconds, 7);
        if (mute) rig.model->toggleMute();
        else rig.model->setQuality(QStringLiteral("low"));
        rig.model->send();
        QVERIFY(waitUntil([&] { return rig.sent.size() == 1; }));
        QCOMPARE(rig.host.trims.size(), 1);
        const TrimCall& asked = rig.host.trims[0];
        QCOMPARE(asked.startMs, 0);
        QVERIFY2(asked.endMs == 0 || asked.endMs >= 7300, qPrintable(QString::number(asked.endMs)));
    }

    // Send: an untouched video goes as it is without the host; a muted one at "medium" is
    // processed with its length; the caption is trimmed; success closes.
    void sendProcessesOnlyChangedVideos() {
        ComposerRig rig({video(QStringLiteral("/tmp/a.mp4"), 12), video(QStringLiteral("/tmp/b.mp4"), 0), picture(QStringLiteral("p.png"))});
        rig.model->setPage(1);
        rig.model->setQuality(QStringLiteral("medium"));
        rig.model->toggleMute();
        rig.model->setCaption(QStringLiteral("  holiday \n"));
        rig.model->send();
        QVERIFY(waitUntil([&] { return rig.sent.size() == 1; }));
        QCOMPARE(rig.host.trims.size(), 1);
        QCOMPARE(rig.host.trims[0].path, QStringLiteral("/tmp/b.mp4"));
        QCOMPARE(rig.host.trims[0].endMs, 0); // unknown length: to the end
        QVERIFY(rig.host.trims[0].mute);
        QCOMPARE(rig.sent[0].caption, QStringLiteral("holiday"));
        const PickedFile first = rig.sent[0].files[0];
        QCOMPARE(first.path, QStringLiteral("/tmp/a.mp4"));
        QCOMPARE(first.name, QStringLiteral("walk.mp4"));
        QCOMPARE(first.size, qint64(900000));
        QVERIFY(waitUntil([&] { return rig.host.closes == 1; }));
        QVERIFY(rig.model->closed());
    }

    // The second of two videos fails: the toast, sending ends, the first stays processed and is
    // not processed again on the next Send.
    void secondVideoFails() {
        ComposerRig rig({video(QStringLiteral("/tmp/a.mp4")), video(QStringLiteral("/tmp/b.mp4"))});
        rig.model->setQuality(QStringLiteral("low"));
        rig.model->setPage(1);
        rig.model->setQuality(QStringLiteral("high"));
        rig.host.trim = [](const TrimCall& c) -> std::optional<TrimmedClip> {
            if (c.path == u"/tmp/b.mp4") throw std::runtime_error("encoder failed");
            return TrimmedClip{.bytes = QByteArray(10, 'x'), .seconds = 12, .path = QStringLiteral("/tmp/a-low.mp4")};
        };
        rig.model->send();
        QVERIFY(waitUntil([&] { return rig.settled(); }));
        QCOMPARE(rig.host.toasts, QStringList{QStringLiteral("视频处理失败，换一段再发")});
        QVERIFY(rig.sent.isEmpty());
        QVERIFY(rig.model->drafts()[0].ready);
        QCOMPARE(rig.model->drafts()[0].path, QStringLiteral("/tmp/a-low.mp4"));
        rig.host.trim = [](const TrimCall& c) { return std::optional<TrimmedClip>(TrimmedClip{.bytes = QByteArray(5, 'y'), .path = c.path + QStringLiteral(".h")}); };
        rig.model->send();
        QVERIFY(waitUntil([&] { return rig.sent.size() == 1; }));
        QCOMPARE(rig.host.trims.size(), 3);
        QCOMPARE(rig.host.trims[2].path, QStringLiteral("/tmp/b.mp4"));
        // A clip without a file is a failure too.
        ComposerRig none({video(QStringLiteral("/tmp/c.mp4"))});
        none.model->toggleMute();
        none.host.trim = [](const TrimCall&) { return std::optional<TrimmedClip>(); };
        none.model->send();
        QVERIFY(waitUntil([&] { return none.settled(); }));
        QCOMPARE(none.host.toasts.size(), 1);
    }

    // Closing while a video is processed: nothing is sent, nothing is shown.
    void closedWhileProcessing() {
        ComposerGate gate;
        ComposerRig rig({video(QStringLiteral("/tmp/a.mp4"))});
        rig.host.gate = &gate;
        rig.model->toggleMute();
        rig.model->send();
        QVERIFY(waitUntil([&] { return rig.host.trims.size() == 1; }));
        // Every control is off while sending.
        rig.model->toggleMute();
        QVERIFY(rig.model->current().mute);
        rig.model->close();
        Q_EMIT gate.opened();
        QTest::qWait(20);
        QVERIFY(rig.sent.isEmpty());
        QVERIFY(rig.host.toasts.isEmpty());
    }

    // An onSend text keeps the composer open with its toast; drafts and caption stay.
    void refusedSendStaysOpen() {
        ComposerRig rig({picture(QStringLiteral("p.png"))});
        rig.answer = QStringLiteral("正在发送别的内容");
        rig.model->setCaption(QStringLiteral("hi"));
        rig.model->send();
        QVERIFY(waitUntil([&] { return rig.settled(); }));
        QCOMPARE(rig.host.toasts, QStringList{QStringLiteral("正在发送别的内容")});
        QCOMPARE(rig.host.closes, 0);
        QCOMPARE(rig.model->caption(), QStringLiteral("hi"));
        QCOMPARE(rig.model->count(), 1);
    }

    // A video held only in memory: no trim, no quality or mute (nothing the user turned off could
    // be honoured), handed over unchanged.
    void videoInMemoryGoesAsItIs() {
        ComposerRig rig({PickedFile{.name = QStringLiteral("rec.mp4"), .type = QStringLiteral("video/mp4"), .bytes = QByteArray(300, 'r'), .seconds = 2}});
        QVERIFY(!ComposerModel::hasVideoOptions(rig.model->current()));
        rig.model->toggleMute();
        rig.model->setQuality(QStringLiteral("low"));
        QVERIFY(!rig.model->current().mute);
        QCOMPARE(rig.model->current().quality, QStringLiteral("original"));
        rig.model->crop();
        QCOMPARE(rig.host.toasts, QStringList{QStringLiteral("这个视频暂时不能剪辑")});
        QCOMPARE(rig.host.tools, 0);
        rig.model->send();
        QVERIFY(waitUntil([&] { return rig.sent.size() == 1; }));
        QVERIFY(rig.host.trims.isEmpty());
        QCOMPARE(rig.sent[0].files[0].bytes, QByteArray(300, 'r'));
    }

    // The current video plays: its length becomes the draft's seconds, mute silences it, and
    // turning to a picture lets it go.
    void previewPlayerFollowsThePage() {
        ComposerRig rig({video(QStringLiteral("/tmp/a.mp4"), 0), picture(QStringLiteral("p.png"))});
        rig.host.withPlayer = true;
        rig.model->start();
        QVERIFY(waitUntil([&] { return rig.model->player() != nullptr; }));
        QCOMPARE(rig.model->current().seconds, 7);
        QCOMPARE(rig.host.volume, 1.0);
        QCOMPARE(rig.model->playerRatio(), 640.0 / 360.0);
        rig.model->toggleMute();
        QCOMPARE(rig.host.volume, 0.0);
        QVERIFY(rig.model->qualitySize(rig.model->current(), QStringLiteral("low")).startsWith(QStringLiteral("约 ")));
        rig.model->setPage(1);
        QVERIFY(rig.model->player() == nullptr);
        // A page turned before the player opened: the late player is let go.
        rig.model->setPage(0);
        rig.model->setPage(1);
        QTest::qWait(20);
        QVERIFY(rig.model->player() == nullptr);
    }
};

QZ_TEST(MediaComposerModelTest)
#include "media_composer_model_test.moc"
