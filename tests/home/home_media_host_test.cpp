// Media through the real host services, Alice to Bob: a picture the host compressed, a video cut
// by its trim service (its poster frame gives the size), a voice clip it encoded from a generated
// tone (held on the microphone button, sent from the voice draft bar), and a dropped file. Bob's
// messages carry URL, name, size and seconds, and the bytes behind each URL are Alice's.

#include <QAudioFormat>
#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <cmath>

#include "../native/media_fixtures.h"
#include "front/composer.h"
#include "chat/media_sending.h"
#include "media/media_composer.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_menu.h"
#include "media/media_composer_parts.h"
#include "media/video_trim_page.h"
#include "base/l10n.h"
#include "bridge/download_center.h"
#include "bridge/media_prep.h"
#include "bridge/visual_media_cache.h"
#include "bridgeviews/pick_views.h"
#include "bridge/platform_bridge.h"
#include "bridge/platform_bridge_io.h"
#include "home_apps.h"
#include "messenger.h"
#include "method_channel.h"
#include "native/audio/voice_recorder.h"
#include "runner/channels.h"
#include "runner/ui_queue.h"
#include "server/endpoints.h"

using namespace qz;
using namespace qz::test;

namespace {

// A capture device that delivers a second and a half of a 440 Hz tone at once.
class ToneCapture : public CaptureDevice {
public:
    // Must agree with the samples that start() writes: its sine divides by 16000 and appends two
    // bytes per sample on one channel. Changing the rate, channel count or sample type here alone
    // would alter the clip's pitch and length.
    QAudioFormat format() const override {
        QAudioFormat f;
        f.setSampleRate(16000);
        f.setChannelCount(1);
        f.setSampleFormat(QAudioFormat::Int16);
        return f;
    }
    // Everything is written inside this call, 24000 samples or 48000 bytes, so the sink must be
    // open before start() and gets nothing afterwards. How long the button is held does not change
    // the amount of sound.
    bool start(QIODevice* sink) override {
        QByteArray pcm;
        for (int i = 0; i < 24000; ++i) {
            // Half of full scale keeps the peak near 16383, well inside int16. At i = 9, close to
            // a quarter of the 36.4-sample period, the value is 16381.
            const auto v = std::int16_t(0.5 * 32767 * std::sin(2 * M_PI * 440 * i / 16000.0));
            pcm.append(reinterpret_cast<const char*>(&v), 2);
        }
        sink->write(pcm);
        return true;
    }
    // Nothing is left running once start() returns, so there is nothing to stop.
    void stop() override {}
};

// Blocks the test while events keep running. On a timeout it returns whatever has come in so far,
// so a caller has to compare the result with the bytes it expects.
QByteArray fetched(const QString& url) {
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(Endpoints::media(url))));
    waitUntil([&] { return reply->isFinished(); }, 20000);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// The file chooser is installed as a plain function that captures nothing, so the path reaches it
// through this static. Set it before the click that opens the chooser.
QString& chosenVideo() {
    static QString path;
    return path;
}
// Reads the path when the chooser is called, not when it is installed, and finishes without
// suspending. Both arguments are ignored.
QCoro::Task<QString> chooseVideo(QString, QString) {
    const QString path = chosenVideo();
    co_return path;
}

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The real host's media channel on the app's messenger, and the apps of Alice and Bob.
struct HostApps : TwoApps {
    // Declared before the channel because the channel is built on pair.host(); members are
    // destroyed in reverse, so the channel also goes first. The apps sit in the base class and
    // outlive both.
    MessengerPair pair;
    MethodChannel media{pair.host(), kMediaChannel};
    QObject waker;
    // Holds the generated videos, the pictures and the received copies. It is removed with the
    // fixture, so paths in it are good only while the fixture lives.
    QTemporaryDir dir;

    // The channel gets its handler before the app's end is bound, so no request can arrive without
    // one. Consent always reads as given, and each recording gets a tone device of its own. All of
    // it is in place before a test calls start().
    HostApps() {
        SetUiWindow(&waker);
        media.setMethodCallHandler(&HandleMedia);
        bindHostMessenger(pair.app());
        SetConsentReader([](const QString&) { return true; });
        SetCaptureFactory([] { return std::make_unique<ToneCapture>(); });
    }
    // Runs before the members are destroyed, while the bound messenger and the waker still exist.
    // Without these resets the host's globals would keep pointers into a dead fixture when the
    // next test builds its own.
    ~HostApps() {
        bindHostMessenger(nullptr);
        SetCaptureFactory(nullptr);
        SetConsentReader(nullptr);
        SetUiWindow(nullptr);
    }
    // Alice's newest entry of that kind once it has its URL.
    std::optional<TextMessage> sentOf(const QString& kind) const {
        const Thread* t = alice->homeSession()->model().thread(bobKey);
        // Walks back from the newest entry; without a thread it starts at -1 and the loop never
        // runs. Entries with no URL yet are passed over, so the lookup relies on a test sending
        // just one entry of the kind it asks for.
        for (qsizetype i = t ? t->messages().size() - 1 : -1; i >= 0; --i)
            if (t->messages()[i].mediaKind() == kind && !t->messages()[i].mediaURL().isEmpty()) return t->messages()[i];
        return std::nullopt;
    }
    // Both sides know a message by the same client id, so Alice's id finds Bob's copy. No thread
    // yet and no such message both give nullopt, which lets callers poll it.
    std::optional<TextMessage> atBob(const QString& id) const {
        if (const Thread* t = bob->homeSession()->model().thread(aliceKey))
            for (const TextMessage& m : t->messages())
                if (m.clientMsgID() == id) return m;
        return std::nullopt;
    }
    // Waits for Bob's copy of Alice's newest entry of that kind; checks the bytes behind its URL.
    std::optional<TextMessage> arrived(const QString& kind, const QByteArray& bytes) {
        // Every failure comes back as nullopt: no URL on Alice's side within 30 s, no copy at Bob
        // within 20 s, a different URL, or different bytes. The download is made only when the two
        // URLs match.
        if (!waitUntil([&] { return sentOf(kind).has_value(); }, 30000)) return std::nullopt;
        const TextMessage mine = *sentOf(kind);
        if (!waitUntil([&] { return atBob(mine.clientMsgID()).has_value(); }, 20000)) return std::nullopt;
        const TextMessage got = *atBob(mine.clientMsgID());
        if (got.mediaURL() != mine.mediaURL() || fetched(got.mediaURL()) != bytes) return std::nullopt;
        return got;
    }
};

} // namespace

// Each test builds its own HostApps, so one test's host bindings are taken down before the next
// puts up its own.
class HomeMediaHostTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. The language matters to them: menu rows are found by their
    // Chinese labels, and the composer's title is compared as Chinese text.
    void initTestCase() {
        qzApplyLang(QzLang::zh);
        qputenv("MIVORA_VIDEO_MODULE", MIVORA_VIDEO_MODULE_PATH);
        installVideoTrimPage();
    }

    // A video cut on the trim page opened from the composer, without sound and at "低": Bob's
    // clip lasts the chosen span to within a frame and carries no sound.
    void clipTrimmedFromTheComposer() {
        HostApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        QzNavigator nav;
        // A base page lies under whatever is pushed later. Until the trim page is on top, the cast
        // of nav.top() below gives null and the wait goes on.
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.resize(1100, 760);
        nav.QWidget::show();
        // The rail keeps the address of this local navigator, so it is cleared at the end of the
        // test before the navigator goes out of scope.
        QzRail::setNavigator(&nav);
        chosenVideo() = MakeVideo(w.dir.path(), QStringLiteral("walk.mp4"), {.seconds = 12, .size = QStringLiteral("320x180"), .fps = 25});
        QVERIFY(!chosenVideo().isEmpty());
        setFileChooserForTesting(&chooseVideo);
        QWidget* attach = w.chat()->view()->findPart(QStringLiteral("AttachButton"));
        QTest::mouseClick(attach, Qt::LeftButton);
        // Searches afresh on every call, because the rows exist only once the menu is up. Null
        // means not shown yet; the wait polls for that, and the click then looks the row up again.
        const auto fileRow = [&]() -> KxMenuRow* {
            for (KxMenuRow* r : w.alice->window()->findChildren<KxMenuRow*>())
                if (r->action().label == L(QStringLiteral("文件")) && r->isVisible()) return r;
            return nullptr;
        };
        QVERIFY(waitUntil([&] { return fileRow() != nullptr; }));
        QTest::mouseClick(fileRow(), Qt::LeftButton);
        MediaComposer* c = nullptr;
        // A composer on its way out may still be among the window's children, so closing ones are
        // skipped.
        QVERIFY(waitUntil([&] {
            for (MediaComposer* d : w.alice->window()->findChildren<MediaComposer*>())
                if (!d->closing()) c = d;
            return c != nullptr;
        }));
        // The card's more menu holds the video's trim tool.
        QTest::mouseClick(c->moreButton(), Qt::LeftButton);
        const auto trimRow = [&]() -> KxMenuRow* {
            for (KxMenuRow* r : w.alice->window()->findChildren<KxMenuRow*>())
                if (r->action().label == L(QStringLiteral("剪辑")) && r->isVisible()) return r;
            return nullptr;
        };
        QVERIFY(waitUntil([&] { return trimRow() != nullptr; }));
        QTest::mouseClick(trimRow(), Qt::LeftButton);
        VideoTrimPage* page = nullptr;
        // Stops on an open error as well as on success, so a failed open shows at once in the
        // isOpen() check instead of after 30 s.
        QVERIFY(waitUntil([&] {
            page = qobject_cast<VideoTrimPage*>(nav.top());
            return page && (page->isOpen() || page->openError());
        }, 30000));
        QVERIFY(page->isOpen());
        QTest::mouseClick(page->muteButton(), Qt::LeftButton);
        QTest::mouseClick(page->chip(QStringLiteral("low")), Qt::LeftButton);
        // The end handle dragged from the end to about 7 s, the start to about 2 s.
        QWidget* strip = page->strip();
        // Linear from time to strip position: on a strip 600 wide with 12000 ms in all, 7000 ms
        // lies at x = 350.
        const auto xAt = [&](int ms) { return double(ms) / page->totalMs() * strip->width(); };
        // Presses, moves in eight equal steps and releases at the target. From 600 to 350 each
        // step is 31.25, so the moves run from 568.75 to 350.
        const auto drag = [&](double from, double to) {
            const double y = strip->height() / 2.0;
            QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(int(from), int(y)));
            for (int i = 1; i <= 8; ++i) {
                const QPointF at(from + (to - from) * i / 8, y);
                // Built by hand so that it carries the left button as held and a fractional
                // position. sendEvent delivers it directly, so the strip has handled one step
                // before the next is made.
                QMouseEvent move(QEvent::MouseMove, at, strip->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(strip, &move);
            }
            QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(int(to), int(y)));
        };
        // The end moves first, while the start is still at the beginning, so the handles never
        // have to cross. Each drag begins at the handle's place as the page reports it at that
        // moment.
        drag(xAt(page->endMs()), xAt(7000));
        drag(xAt(page->startMs()), xAt(2000));
        // Whole-pixel mouse positions keep the cut from being exactly 5000 ms, hence the loose
        // range. The real span is read back after both drags, and the received clip is measured
        // against it.
        const int span = page->endMs() - page->startMs();
        QVERIFY2(span > 4000 && span < 6000, qPrintable(QString::number(span)));
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        // The path differs from the chosen file only once the cut clip has replaced the source in
        // the draft; the composer being visible again is not enough.
        QVERIFY(waitUntil([&] { return c->isVisible() && c->model()->drafts().first().path != chosenVideo(); }, 60000));
        // Copied before sending, as its path is needed afterwards for the byte comparison.
        const Draft clip = c->model()->drafts().first();
        QCOMPARE(clip.mime, QStringLiteral("video/mp4"));
        QVERIFY(clip.ready);
        QTest::mouseClick(c->sendButton(), Qt::LeftButton);
        const auto got = w.arrived(QStringLiteral("video"), fileBytes(clip.path));
        QVERIFY(got);
        const QString received = w.dir.filePath(QStringLiteral("received.mp4"));
        {
            // The inner scope closes the file, so all of it is on disk before Probe reads it.
            QFile f(received);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fetched(got->mediaURL()));
        }
        const MediaInfo info = Probe(received);
        QVERIFY(info.ok);
        QVERIFY(info.audioCodec.isEmpty());
        // One frame at 25 fps is 40 ms, and the extra 1 allows for rounding: a span of 5000 ms
        // accepts from 4.959 to 5.041 s.
        QVERIFY2(std::abs(info.videoSeconds * 1000 - span) <= 40 + 1, qPrintable(QString::number(info.videoSeconds)));
        QVERIFY(std::max(info.width, info.height) <= 480);
        setFileChooserForTesting({});
        QzRail::setNavigator(nullptr);
    }

    // Two videos composed: the first left at "原图" with its sound reaches Bob byte for byte; the
    // second set to "中" and muted in the composer reaches him re-encoded without sound.
    void originalAndMutedVideos() {
        HostApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        const QString first = MakeVideo(w.dir.path(), QStringLiteral("first.mp4"), {.seconds = 3, .size = QStringLiteral("320x180"), .fps = 25});
        const QString second = MakeVideo(w.dir.path(), QStringLiteral("second.mp4"), {.seconds = 3, .size = QStringLiteral("320x180"), .fps = 25});
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        // The seconds are fixed at 3 to match what MakeVideo is asked for; name, bytes and size
        // come from the file itself.
        const auto picked = [](const QString& path) {
            return PickedFile{.name = QFileInfo(path).fileName(), .type = QStringLiteral("video/mp4"), .bytes = fileBytes(path), .seconds = 3, .path = path,
                              .size = QFileInfo(path).size()};
        };
        w.alice->homeSession()->composer().openComposer({picked(first), picked(second)});
        MediaComposer* c = nullptr;
        QVERIFY(waitUntil([&] {
            for (MediaComposer* d : w.alice->window()->findChildren<MediaComposer*>())
                if (!d->closing()) c = d;
            return c != nullptr;
        }));
        QCOMPARE(c->titleText(), QStringLiteral("2 个视频"));
        // Pages count from 0, so this is the second clip. The quality chip and the mute button act
        // on the current page, so the page has to change before they are clicked.
        c->model()->setPage(1);
        QTest::mouseClick(c->chip(QStringLiteral("medium")), Qt::LeftButton);
        QTest::mouseClick(c->muteButton(), Qt::LeftButton);
        QVERIFY(c->model()->current().mute);
        QTest::mouseClick(c->sendButton(), Qt::LeftButton);
        const Thread* mine = nullptr;
        QList<TextMessage> sent;
        // The list is rebuilt on every poll, so an entry is never counted twice. A missing thread
        // gives an empty list, and an entry counts only once it has its URL.
        QVERIFY(waitUntil([&] {
            sent.clear();
            mine = w.alice->homeSession()->model().thread(w.bobKey);
            for (const TextMessage& m : mine ? mine->messages() : QList<TextMessage>())
                if (m.mediaKind() == u"video" && !m.mediaURL().isEmpty()) sent << m;
            return sent.size() == 2;
        }, 60000));
        QVERIFY(waitUntil([&] { return w.atBob(sent[0].clientMsgID()) && w.atBob(sent[1].clientMsgID()); }, 20000));
        // The processed clip goes out under the clip's name.
        if (sent[0].mediaName() != u"first.mp4") std::swap(sent[0], sent[1]);
        QCOMPARE(sent[0].mediaName(), QStringLiteral("first.mp4"));
        QCOMPARE(fetched(sent[0].mediaURL()), fileBytes(first));
        const QString received = w.dir.filePath(QStringLiteral("received.mp4"));
        {
            QFile f(received);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fetched(sent[1].mediaURL()));
        }
        const MediaInfo silent = Probe(received);
        QVERIFY(silent.ok);
        QVERIFY(silent.audioCodec.isEmpty());
        // Shows that the generated clips do have sound, without which the silence checked above
        // would prove nothing about muting.
        QVERIFY(!Probe(first).audioCodec.isEmpty());
    }

    void picturesVideosVoiceAndFiles() {
        HostApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        HomeSession* a = w.alice->homeSession();

        // A picture of 3000 x 1500: the host's JPEG of 1600 x 800 under a ".jpg" name.
        QImage img(3000, 1500, QImage::Format_RGB32);
        img.fill(QColor(200, 120, 40));
        const QString photo = w.dir.filePath(QStringLiteral("field.png"));
        QVERIFY(img.save(photo));
        PickedFile picture{QStringLiteral("field.png"), QStringLiteral("image/png"), fileBytes(photo), 0, photo, QFileInfo(photo).size()};
        QCOMPARE(await(a->composer().sendAlbum({picture}, QString())), std::nullopt);
        QVERIFY(waitUntil([&] { return w.sentOf(QStringLiteral("image")).has_value(); }, 30000));
        const TextMessage sentPicture = *w.sentOf(QStringLiteral("image"));
        QCOMPARE(sentPicture.mediaName(), QStringLiteral("field.jpg"));
        QVERIFY(MediaSending::jpegMagic(*sentPicture.localBytes()));
        // Compared with the bytes Alice's entry holds, not with the PNG on disk, since the host
        // has re-encoded the picture.
        const auto gotPicture = w.arrived(QStringLiteral("image"), *sentPicture.localBytes());
        QVERIFY(gotPicture);
        // The longer side goes from 3000 to 1600, and the shorter follows in proportion: 1500 *
        // 1600 / 3000 = 800.
        QCOMPARE(QSize(int(gotPicture->mediaWidth()), int(gotPicture->mediaHeight())), QSize(1600, 800));

        // A video cut by the host's trim service from a longer one; its poster frame's size.
        const QString source = MakeVideo(w.dir.path(), QStringLiteral("long.mp4"), {.seconds = 3, .size = QStringLiteral("320x180"), .fps = 10});
        QVERIFY(!source.isEmpty());
        const std::optional<Value> clip =
            await(askHost(QStringLiteral("trim"), Value::map({{"path", source}, {"startMs", 500}, {"endMs", 2500}, {"quality", "low"}})), 60000);
        // Checked before any field is read, since the request may give no value at all. The span
        // asked for, 500 to 2500 ms, is the 2 seconds expected of Bob's copy.
        QVERIFY(clip && clip->isMap());
        const QString cut = (*clip)["path"].toString();
        PickedFile video{(*clip)["name"].toString(), (*clip)["mime"].toString(), fileBytes(cut), (*clip)["seconds"].toInt(), cut,
                         QFileInfo(cut).size()};
        QCOMPARE(await(a->composer().sendAlbum({video}, QStringLiteral("the trail"))), std::nullopt);
        const auto gotVideo = w.arrived(QStringLiteral("video"), fileBytes(cut));
        QVERIFY(gotVideo);
        QCOMPARE(gotVideo->mediaSeconds(), 2);
        QCOMPARE(gotVideo->mediaSize(), QFileInfo(cut).size());
        QVERIFY(gotVideo->mediaWidth() > 0 && gotVideo->mediaHeight() > 0);
        QCOMPARE(gotVideo->text(), QStringLiteral("the trail"));

        // A voice clip: held on the microphone button, then sent from the voice draft bar.
        QTest::keyClicks(w.composer(), QStringLiteral("almost typed"));
        auto* mic = qobject_cast<MicTapButton*>(w.chat()->view()->findPart(QStringLiteral("MicButton")));
        QVERIFY(mic);
        // Press and release are separate events because recording runs while the button is held;
        // the release comes only after recording is seen to have begun.
        QTest::mousePress(mic, Qt::LeftButton, {}, QPoint(28, 28));
        QVERIFY(waitUntil([&] { return a->mediaSending().recording(); }, 5000));
        QTest::qWait(1200);
        QTest::mouseRelease(mic, Qt::LeftButton, {}, QPoint(28, 28));
        QVERIFY(waitUntil([&] { return a->mediaSending().voiceClip().has_value(); }, 10000));
        // Copied now, because sending clears the draft while its bytes and seconds are still
        // needed to check what Bob gets.
        const PickedFile recorded = *a->mediaSending().voiceClip();
        QVERIFY(recorded.bytes.size() >= 600);
        // The view takes the draft on the session's next coalesced repaint.
        QVERIFY(waitUntil([&] { return w.chat()->view()->inputRowKind() == u"voiceDraft"; }));
        QCOMPARE(w.composer()->toPlainText(), QString());
        saveGrab(w.alice.get(), QStringLiteral("media_voice_draft"));
        QWidget* bar = w.chat()->view()->findPart(QStringLiteral("voiceDraftBar"));
        QVERIFY(bar);
        // Aims 20 pixels in from the bar's right edge, where a click sends the clip; a change to
        // the bar's layout can move that spot.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 20, 23));
        QVERIFY(waitUntil([&] { return !a->mediaSending().voiceClip(); }));
        QCOMPARE(w.composer()->toPlainText(), QStringLiteral("almost typed"));
        const auto gotVoice = w.arrived(QStringLiteral("voice"), recorded.bytes);
        QVERIFY(gotVoice);
        // Compared with the recorded clip's own seconds and not a literal, as the button was held
        // for about 1.2 s while the tone lasts 1.5 s.
        QCOMPARE(gotVoice->mediaSeconds(), recorded.seconds);

        // A file: its name travels too.
        const QString notes = w.dir.filePath(QStringLiteral("notes.txt"));
        {
            // Closed by the inner scope before fileBytes and QFileInfo look at it; otherwise
            // buffered text could be missing from the bytes and the size sent.
            QFile f(notes);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("route: north ridge\n");
        }
        PickedFile file{QStringLiteral("notes.txt"), QStringLiteral("text/plain"), fileBytes(notes), 0, notes, QFileInfo(notes).size()};
        QCOMPARE(await(a->composer().sendAlbum({file}, QString())), std::nullopt);
        const auto gotFile = w.arrived(QStringLiteral("file"), fileBytes(notes));
        QVERIFY(gotFile);
        QCOMPARE(gotFile->mediaName(), QStringLiteral("notes.txt"));
        QCOMPARE(gotFile->mediaSize(), QFileInfo(notes).size());
    }
};

QZ_TEST(HomeMediaHostTest)
#include "home_media_host_test.moc"
