// The call screen: its texts, controls and colours per phase as tables, then the stage and the
// overlay driven by real clicks on the offscreen platform over a real call between alice and bob
// (loopback room, fake clock): tile, HUD, folding, dragging, snapping and ending from the small
// window, the permission bar, and "接听" answering only the call it was pressed for.

#include <QScopeGuard>
#include <QTest>

#include "room_world.h"
#include "base/l10n.h"
#include "calls/call_page.h"
#include "base/kx_palette.h"
#include "kit/kx_style_dialogs.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

CallLook lookOf(CallPhase phase, bool video = false) {
    CallLook l;
    l.phase = phase;
    l.video = video;
    l.title = QStringLiteral("Bob");
    return l;
}

QStringList labels(const QList<CallButton>& buttons) {
    QStringList out;
    for (const CallButton& b : buttons) out << b.label;
    return out;
}

QStringList hintTexts(const CallLook& l) {
    QStringList out;
    for (const MicHint& h : micHints(l)) out << h.text;
    return out;
}

// A call screen of alice's or bob's call in a window of the given size.
struct Screen {
    QWidget window;
    CallStage* stage = nullptr;
    Screen(CallSession& call, QSize size = {1100, 760}) {
        window.resize(size);
        stage = new CallStage(call, &window);
        stage->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    CallOverlay* overlay() const { return stage->overlay(); }
    void click(const QRectF& r) {
        QVERIFY2(!r.isEmpty(), "nothing to click there");
        QWidget* target = stage->childAt(r.center().toPoint());
        if (!target) target = stage;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(stage, r.center().toPoint()));
    }
    void clickOverlay(const QRectF& r) {
        QVERIFY2(!r.isEmpty(), "nothing to click there");
        QTest::mouseClick(overlay(), Qt::LeftButton, {}, r.center().toPoint());
    }
    // A press, moves in steps and a release, on the stage or the overlay.
    static void drag(QWidget* w, QPoint from, QPoint to) {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 6; ++i) QTest::mouseMove(w, from + (to - from) * i / 6);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    }
};

// The session's change arrives on the next turn; then the animation runs to its end.
void finishMotion(RoomWorld& c, qint64 ms = 400) {
    QCoreApplication::processEvents();
    c.w.clock->advance(ms);
    QCoreApplication::processEvents();
}

// A camera whose every frame is white: the brightest picture the call's lines may lie over.
struct WhiteCamera : LoopbackCameraTrack {
    using LoopbackCameraTrack::LoopbackCameraTrack;
    QImage frame() const override {
        QImage white(640, 360, QImage::Format_RGB32);
        white.fill(Qt::white);
        return white;
    }
};
struct WhiteCameraClient : LoopbackRoomClient {
    QCoro::Task<LocalCameraTrack*> createCameraTrack(CaptureOptions options) override {
        auto* track = new WhiteCamera(options);
        track->start();
        co_return track;
    }
};

int luma(QColor c) { return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000; }

// The pixels of the box's corner squares (radius wide) whose colour lies between the page's and
// the box's own on that row, apart from both: the blended edge of an antialiased corner. A mask
// of whole pixels leaves none.
int blendedCornerPixels(const QImage& shot, const QRectF& box, qreal radius, QColor page) {
    int blended = 0;
    const int r = int(radius);
    const QRect b = box.toRect();
    for (const QPoint corner : {b.topLeft(), QPoint(b.right() - r + 1, b.top()), QPoint(b.left(), b.bottom() - r + 1),
                                QPoint(b.right() - r + 1, b.bottom() - r + 1)}) {
        for (int y = corner.y(); y < corner.y() + r; ++y) {
            const QColor inner = shot.pixelColor(b.center().x(), y);
            for (int x = corner.x(); x < corner.x() + r; ++x) {
                const QColor c = shot.pixelColor(x, y);
                const auto between = [](int v, int a, int b) { return v >= std::min(a, b) - 2 && v <= std::max(a, b) + 2; };
                const auto apart = [](QColor a, QColor b) {
                    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 45;
                };
                if (between(c.red(), page.red(), inner.red()) && between(c.green(), page.green(), inner.green()) &&
                    between(c.blue(), page.blue(), inner.blue()) && apart(c, page) && apart(c, inner))
                    ++blended;
            }
        }
    }
    return blended;
}

void whitePage(QWidget& window) {
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, Qt::white);
    window.setPalette(pal);
    window.setAutoFillBackground(true);
}

// True when a text holds a Chinese character: an English screen left untranslated.
bool hasHan(const QString& s) {
    for (QChar ch : s)
        if (ch.unicode() >= 0x3400 && ch.unicode() <= 0x9FFF) return true;
    return false;
}

} // namespace

class CallPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void statusLine_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("flag");  // peerRinging for outgoing, started for away
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("chip");
        QTest::newRow("outgoing video") << int(CallPhase::outgoing) << true << false << qint64(0) << "视频呼叫 中…" << "视频呼叫中";
        QTest::newRow("outgoing ringing") << int(CallPhase::outgoing) << false << true << qint64(0) << "语音呼叫 对方响铃中" << "语音呼叫中";
        QTest::newRow("incoming video") << int(CallPhase::incoming) << true << false << qint64(0) << "邀请你视频通话" << "视频来电";
        QTest::newRow("incoming voice") << int(CallPhase::incoming) << false << false << qint64(0) << "邀请你语音通话" << "语音来电";
        QTest::newRow("connecting") << int(CallPhase::connecting) << true << false << qint64(0) << "正在接通视频…" << "视频呼叫中";
        QTest::newRow("live at 0") << int(CallPhase::live) << false << false << qint64(0) << "语音通话中" << "语音通话中";
        QTest::newRow("live, counting") << int(CallPhase::live) << true << false << qint64(75) << "1:15" << "1:15";
        QTest::newRow("away, not started") << int(CallPhase::away) << false << false << qint64(0) << "正在另一台设备呼叫…" << "另一台设备呼叫中";
        QTest::newRow("away, started at 0") << int(CallPhase::away) << false << true << qint64(0) << "正在另一台设备通话中" << "另一台设备通话中";
        QTest::newRow("away, counting") << int(CallPhase::away) << false << true << qint64(5) << "正在另一台设备通话中  0:05" << "另一台设备 0:05";
    }
    void statusLine() {
        QFETCH(int, phase);
        QFETCH(bool, video);
        QFETCH(bool, flag);
        QFETCH(qint64, elapsed);
        CallLook l = lookOf(CallPhase(phase), video);
        l.peerRinging = l.phase == CallPhase::outgoing && flag;
        l.started = l.phase == CallPhase::away && flag;
        l.elapsed = elapsed;
        QTEST(callStatus(l), "status");
        QTEST(voiceChipText(l), "chip");
    }

    // The small window's line reads as a phrase in English too.
    void chipInEnglish_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("chip");
        QTest::newRow("incoming voice") << int(CallPhase::incoming) << false << "Incoming voice call";
        QTest::newRow("incoming video") << int(CallPhase::incoming) << true << "Incoming video call";
        QTest::newRow("calling") << int(CallPhase::outgoing) << false << "Outgoing voice call";
        QTest::newRow("live at 0") << int(CallPhase::live) << true << "In video call";
    }
    void chipInEnglish() {
        QFETCH(int, phase);
        QFETCH(bool, video);
        qzApplyLang(QzLang::en);
        const QString chip = voiceChipText(lookOf(CallPhase(phase), video));
        qzApplyLang(QzLang::zh);
        QTEST(chip, "chip");
    }

    void controlsPerPhase_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("speaker");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("incoming") << int(CallPhase::incoming) << true << false << false << false << QStringList{"拒绝", "接听"};
        QTest::newRow("outgoing") << int(CallPhase::outgoing) << false << false << false << false << QStringList{"取消"};
        QTest::newRow("connecting") << int(CallPhase::connecting) << true << false << false << false << QStringList{"取消"};
        QTest::newRow("away") << int(CallPhase::away) << false << false << false << false << QStringList{"挂断"};
        QTest::newRow("live voice") << int(CallPhase::live) << false << false << false << false << QStringList{"静音", "听筒", "挂断"};
        QTest::newRow("live voice, muted, speaker")
            << int(CallPhase::live) << false << true << true << false << QStringList{"已静音", "扩音", "挂断"};
        QTest::newRow("live video, camera on")
            << int(CallPhase::live) << true << false << false << true << QStringList{"静音", "听筒", "关镜头", "翻转", "挂断"};
        QTest::newRow("live video, camera off")
            << int(CallPhase::live) << true << false << false << false << QStringList{"静音", "听筒", "开镜头", "翻转", "挂断"};
    }
    void controlsPerPhase() {
        QFETCH(int, phase);
        QFETCH(bool, video);
        QFETCH(bool, muted);
        QFETCH(bool, speaker);
        QFETCH(bool, camera);
        CallLook l = lookOf(CallPhase(phase), video);
        l.micOn = !muted;
        l.speakerOn = speaker;
        l.cameraOn = camera;
        const QList<CallButton> buttons = callControls(l);
        QTEST(labels(buttons), "labels");
        // Red ends and mutes, green answers, blue is the speaker.
        for (const CallButton& b : buttons) {
            if (b.action == CallAction::hangup || b.action == CallAction::reject) QCOMPARE(b.tone, CallTone::red);
            if (b.action == CallAction::accept) QCOMPARE(b.tone, CallTone::green);
            if (b.action == CallAction::mic) QCOMPARE(b.tone, muted ? CallTone::red : CallTone::plain);
            if (b.action == CallAction::speaker) QCOMPARE(b.tone, speaker ? CallTone::blue : CallTone::plain);
        }
    }

    void permissionBar_data() {
        QTest::addColumn<bool>("mic");
        QTest::addColumn<bool>("cam");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::newRow("none") << false << false << "" << "";
        QTest::newRow("both") << true << true << "麦克风和相机权限未开启，对方听不到你、也看不到你" << "";
        QTest::newRow("microphone") << true << false << "麦克风权限未开启，对方听不到你的声音" << "";
        QTest::newRow("camera: its own page") << false << true << "相机权限未开启，对方看不到你的画面" << "cam";
    }
    void permissionBar() {
        QFETCH(bool, mic);
        QFETCH(bool, cam);
        CallLook l = lookOf(CallPhase::live, true);
        l.micBlocked = mic;
        l.camBlocked = cam;
        QTEST(permissionText(l).value_or(QString()), "text");
        QTEST(permissionWhat(l), "what");
    }

    void micHintsInOrder_data() {
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<bool>("peerMicOn");
        QTest::addColumn<bool>("peerMicBlocked");
        QTest::addColumn<bool>("peerCamBlocked");
        QTest::addColumn<QStringList>("hints");
        QTest::newRow("all well") << true << true << false << false << QStringList{};
        QTest::newRow("muted here") << false << true << false << false << QStringList{"已静音"};
        QTest::newRow("peer muted") << true << false << false << false << QStringList{"对方关闭了麦克风"};
        QTest::newRow("peer blocked and muted: only blocked")
            << true << false << true << false << QStringList{"对方没有开启麦克风权限"};
        QTest::newRow("everything") << false << false << true << true
                                    << QStringList{"已静音", "对方没有开启麦克风权限", "对方没有开启相机权限"};
    }
    void micHintsInOrder() {
        QFETCH(bool, micOn);
        QFETCH(bool, peerMicOn);
        QFETCH(bool, peerMicBlocked);
        QFETCH(bool, peerCamBlocked);
        CallLook l = lookOf(CallPhase::live);
        l.micOn = micOn;
        l.peerMicOn = peerMicOn;
        l.peerMicBlocked = peerMicBlocked;
        l.peerCamBlocked = peerCamBlocked;
        QTEST(hintTexts(l), "hints");
        // Only a live call shows them.
        l.phase = CallPhase::connecting;
        QVERIFY(micHints(l).isEmpty());
    }

    void linkColours_data() {
        QTest::addColumn<int>("link");
        QTest::addColumn<QString>("colour");
        QTest::newRow("strong") << int(CallLink::strong) << "#3dcc85";
        QTest::newRow("weak") << int(CallLink::weak) << "#f5a623";
        QTest::newRow("worse") << int(CallLink::worse) << "#e53935";
        QTest::newRow("dead") << int(CallLink::dead) << "#90a4ae";
    }
    void linkColours() {
        QFETCH(int, link);
        QTEST(linkColour(CallLink(link)).name(), "colour");
    }

    // A live video call at alice: the tile flips the pictures on a tap and snaps to a side after
    // a drag; the controls hide 4 s after the last press and come back on a tap; mute reaches bob;
    // folding makes the 112 x 178 window at the top right, which snaps to x = 8 from the left
    // half and opens on a tap; bob ends from his small window's red button.
    void liveVideoCall() {
        RoomWorld c;
        QVERIFY(c.goLive(QStringLiteral("video")));
        CallSession& alice = RoomWorld::call(c.alice);
        CallSession& bob = RoomWorld::call(c.bob);
        QVERIFY(c.settle([&] { return alice.remoteVideo() && alice.localVideo(); }));
        Screen a(alice);
        CallOverlay* o = a.overlay();
        QVERIFY(o->tileShown());
        QCOMPARE(o->tileRect().topLeft(), QPointF(1100 - 120 - 16, 72));
        saveGrab(&a.window, QStringLiteral("call-live-video"));
        QCOMPARE(o->bigTrack(), alice.remoteVideo());
        a.clickOverlay(o->tileRect());
        QVERIFY(o->swapped());
        QCOMPARE(o->bigTrack(), alice.localVideo());
        QCOMPARE(o->tileTrack(), alice.remoteVideo());
        // A drag moves it instead and it snaps to the nearer side.
        Screen::drag(o, o->tileRect().center().toPoint(), QPoint(300, 300));
        QVERIFY(o->swapped());
        finishMotion(c);
        QCOMPARE(o->tileRect().left(), 12.0);
        Screen::drag(o, o->tileRect().center().toPoint(), QPoint(700, 300));
        finishMotion(c);
        QCOMPARE(o->tileRect().left(), 1100.0 - 132);

        // The HUD: hidden 4 s after the last press, back on a tap.
        QVERIFY(o->hudVisible());
        a.clickOverlay(o->buttonRect(CallAction::mic));
        QVERIFY(c.settle([&] { return !alice.micOn(); }));
        QVERIFY(c.settle([&] { return !bob.peerMicOn(); }));
        Screen b(bob);
        QVERIFY(b.overlay()->look().peerMicOn == false);
        QCOMPARE(hintTexts(b.overlay()->look()), QStringList{"对方关闭了麦克风"});
        c.w.clock->advance(3900);
        QCoreApplication::processEvents();
        QVERIFY(o->hudVisible());
        c.w.clock->advance(200);
        QCoreApplication::processEvents();
        QVERIFY(!o->hudVisible());
        // Hidden, a tap on the picture brings them back.
        a.clickOverlay(QRectF(500, 400, 2, 2));
        QVERIFY(o->hudVisible());

        // Fold into the video window.
        a.clickOverlay(o->foldButtonRect());
        QVERIFY(alice.minimized());
        finishMotion(c);
        QCOMPARE(a.stage->fold(), 1.0);
        QCOMPARE(a.stage->box(), QRectF(1100 - 112 - 8, 64, 112, 178));
        saveGrab(&a.window, QStringLiteral("call-video-window"));
        // The page under it takes the pointer outside the window.
        QVERIFY(a.stage->mask().contains(QPoint(1000, 100)));
        QVERIFY(!a.stage->mask().contains(QPoint(300, 300)));
        Screen::drag(a.stage, a.stage->box().center().toPoint(), QPoint(200, 400));
        finishMotion(c);
        QCOMPARE(a.stage->box().left(), 8.0);
        a.click(a.stage->box().adjusted(10, 40, -10, -60));
        QVERIFY(!alice.minimized());
        finishMotion(c);
        QCOMPARE(a.stage->fold(), 0.0);
        QCOMPARE(a.stage->box(), QRectF(0, 0, 1100, 760));

        // Bob folds and ends from the small window (his controls hid meanwhile: a tap first).
        QVERIFY(!b.overlay()->hudVisible());
        b.clickOverlay(QRectF(500, 400, 2, 2));
        b.clickOverlay(b.overlay()->foldButtonRect());
        finishMotion(c);
        QVERIFY(!b.stage->hangupRect().isEmpty());
        b.click(b.stage->hangupRect());
        QVERIFY(c.settle([&] { return bob.phase() == CallPhase::idle && alice.phase() == CallPhase::idle; }));
    }

    // A voice call folds into the 176 x 62 chip at the top right; dragged to the left half it
    // snaps to x = 8. The HUD never hides.
    void voiceCallFoldsIntoTheChip() {
        RoomWorld c;
        QVERIFY(c.goLive(QStringLiteral("voice")));
        CallSession& alice = RoomWorld::call(c.alice);
        Screen a(alice, QSize(420, 760));
        QVERIFY(!a.overlay()->tileShown());
        c.w.clock->advance(10000);
        QCoreApplication::processEvents();
        saveGrab(&a.window, QStringLiteral("call-live-voice-420"));
        QCoreApplication::processEvents();
        QVERIFY(a.overlay()->hudVisible());
        a.clickOverlay(a.overlay()->foldButtonRect());
        // Part way folded (eased well under 0.85), the moving window takes no drag or tap yet.
        QCoreApplication::processEvents();
        c.w.clock->advance(200);
        QCoreApplication::processEvents();
        QVERIFY(a.stage->fold() > 0.3 && a.stage->fold() < 0.9);
        const QPointF folding = a.stage->windowPos();
        Screen::drag(a.stage, a.stage->box().center().toPoint(), QPoint(60, 300));
        QCOMPARE(a.stage->windowPos(), folding);
        QTest::mouseClick(a.stage, Qt::LeftButton, {}, a.stage->box().center().toPoint());
        QVERIFY(alice.minimized());
        finishMotion(c);
        QCOMPARE(a.stage->box(), QRectF(420 - 184, 64, 176, 62));
        saveGrab(&a.window, QStringLiteral("call-chip-420"));
        QVERIFY(a.stage->chip()->isVisible());
        Screen::drag(a.stage, a.stage->box().center().toPoint(), QPoint(60, 300));
        finishMotion(c);
        QCOMPARE(a.stage->box().left(), 8.0);
        a.click(a.stage->box());
        QVERIFY(!alice.minimized());
    }

    // The floating windows' rounded corners are antialiased over the page: their edge pixels
    // blend the page's white with the window's colour.
    void foldedCornersAreSmooth_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("voice chip") << "voice";
        QTest::newRow("video window") << "video";
    }
    void foldedCornersAreSmooth() {
        QFETCH(QString, kind);
        RoomWorld c;
        QVERIFY(c.goLive(kind));
        CallSession& alice = RoomWorld::call(c.alice);
        if (kind == u"video") QVERIFY(c.settle([&] { return alice.remoteVideo() && !alice.remoteVideo()->frame().isNull(); }));
        Screen a(alice, QSize(420, 760));
        whitePage(a.window);
        alice.minimize();
        finishMotion(c);
        QCOMPARE(a.stage->fold(), 1.0);
        QCOMPARE(a.stage->videoWindow(), kind == u"video");
        const qreal radius = kind == u"video" ? 14 : 18;
        QCOMPARE(a.stage->corner(), radius);
        const QImage shot = a.window.grab().toImage();
        saveGrab(&a.window, QStringLiteral("call-folded-corners-") + kind);
        const QRectF box = a.stage->box();
        // Outside the rounding the page shows; inside, the window.
        QVERIFY(shot.pixelColor(box.topLeft().toPoint()) == QColor(Qt::white));
        QVERIFY(luma(shot.pixelColor((box.topLeft() + QPointF(radius, radius)).toPoint())) < 200);
        const int blended = blendedCornerPixels(shot, box, radius, Qt::white);
        QVERIFY2(blended >= 8, qPrintable(QString::number(blended)));
    }

    // In a live video call the status line (the call's clock) lies on a dark ground of its own,
    // so it reads over the brightest picture: here alice's own white camera, swapped big.
    void clockReadsOverABrightPicture() {
        RoomWorld c;
        setRoomClientMaker([] { return std::make_shared<WhiteCameraClient>(); });
        QVERIFY(c.goLive(QStringLiteral("video")));
        CallSession& alice = RoomWorld::call(c.alice);
        QVERIFY(c.settle([&] { return alice.localVideo() && alice.remoteVideo(); }));
        Screen a(alice);
        CallOverlay* o = a.overlay();
        a.clickOverlay(o->tileRect());
        QVERIFY(o->swapped());
        QCOMPARE(o->bigTrack(), alice.localVideo());
        c.w.clock->advance(2000);
        QVERIFY(c.settle([&] { return o->look().elapsed == 2; }));
        QVERIFY(o->hudVisible());
        QCoreApplication::processEvents();
        const QImage shot = o->grab().toImage();
        saveGrab(&a.window, QStringLiteral("call-clock-over-white"));
        // Away from the lines the picture is white.
        QCOMPARE(luma(shot.pixelColor(o->width() / 4, o->height() / 2)), 255);
        // Across the clock's line: its ground is dark, its figures light.
        int dark = 0, light = 0;
        const int mid = o->width() / 2;
        for (int y = 56; y <= 70; ++y)
            for (int x = mid - 24; x <= mid + 24; ++x) {
                const int l = luma(shot.pixelColor(x, y));
                dark += l < 130;
                light += l > 220;
            }
        QVERIFY2(dark > 200 && light > 20, qPrintable(QStringLiteral("dark %1 light %2").arg(dark).arg(light)));
    }

    // The controls of a live video call come back when the pointer moves, and a press on a
    // hidden button acts at once (it is not spent on bringing the controls back).
    void hiddenControlsAnswerThePointer() {
        RoomWorld c;
        QVERIFY(c.goLive(QStringLiteral("video")));
        CallSession& alice = RoomWorld::call(c.alice);
        Screen a(alice);
        CallOverlay* o = a.overlay();
        c.w.clock->advance(CallOverlay::kHudHideMs + 100);
        QCoreApplication::processEvents();
        QVERIFY(!o->hudVisible());
        QTest::mouseMove(o, QPoint(400, 300));
        QTest::mouseMove(o, QPoint(420, 310));
        QVERIFY(o->hudVisible());
        // Moving keeps them up; still, they hide 4 s after the last movement.
        c.w.clock->advance(CallOverlay::kHudHideMs - 500);
        QTest::mouseMove(o, QPoint(430, 320));
        c.w.clock->advance(1000);
        QCoreApplication::processEvents();
        QVERIFY(o->hudVisible());
        c.w.clock->advance(CallOverlay::kHudHideMs);
        QCoreApplication::processEvents();
        QVERIFY(!o->hudVisible());
        QVERIFY(alice.micOn());
        const QRectF mic = o->buttonRect(CallAction::mic);
        QTest::mouseClick(o, Qt::LeftButton, {}, mic.center().toPoint());
        QVERIFY(c.settle([&] { return !alice.micOn(); }));
        QVERIFY(o->hudVisible());
    }

    // While connecting, a video call folds into the voice chip, not the video window.
    void connectingVideoFoldsIntoTheChip() {
        RoomWorld c;
        QVERIFY(c.ringBob(QStringLiteral("video")));
        CallSession& alice = RoomWorld::call(c.alice);
        Screen a(alice);
        QCOMPARE(alice.phase(), CallPhase::outgoing);
        saveGrab(&a.window, QStringLiteral("call-outgoing"));
        alice.minimize();
        finishMotion(c);
        QCOMPARE(a.stage->box().size(), QSizeF(176, 62));
        QVERIFY(!a.stage->videoWindow());
    }

    // With a blocked microphone the bar reads its text and opens the microphone's page; with only
    // the camera blocked it opens the camera's.
    void permissionBarOpensSettings_data() {
        QTest::addColumn<QString>("mic");
        QTest::addColumn<QString>("cam");
        QTest::addColumn<QString>("what");
        QTest::newRow("microphone") << "denied" << "granted" << "";
        QTest::newRow("camera only") << "granted" << "denied" << "cam";
    }
    void permissionBarOpensSettings() {
        QFETCH(QString, mic);
        QFETCH(QString, cam);
        QFETCH(QString, what);
        RoomWorld c;
        c.grant(mic.toLatin1().constData(), cam.toLatin1().constData());
        QVERIFY(c.goLive(QStringLiteral("video")));
        CallSession& alice = RoomWorld::call(c.alice);
        Screen a(alice);
        QVERIFY(permissionText(a.overlay()->look()));
        saveGrab(&a.window, QStringLiteral("call-permission-") + (what.isEmpty() ? QStringLiteral("mic") : what));
        c.native.calls.clear();
        a.clickOverlay(a.overlay()->settingsButtonRect());
        QVERIFY(c.settle([&] { return c.native.methods().contains(QStringLiteral("openSettings")); }));
        QCOMPARE(c.native.calls.last().arguments["what"].toString(), what);
    }

    // "接听" waits for the camera question; the caller gives up meanwhile and calls again: the
    // new call keeps ringing, it is not answered by the old press.
    void answerOnlyThePressedCall() {
        RoomWorld c;
        c.grant("granted", "denied");
        QVERIFY(c.ringBob(QStringLiteral("video")));
        CallSession& bob = RoomWorld::call(c.bob);
        CallSession& alice = RoomWorld::call(c.alice);
        Screen b(bob);
        saveGrab(&b.window, QStringLiteral("call-incoming"));
        const QString first = bob.callID();
        b.clickOverlay(b.overlay()->buttonRect(CallAction::accept));
        QVERIFY(c.settle([&] { return b.window.findChild<KxDialog*>() != nullptr; }));
        await(alice.hangup());
        QVERIFY(c.settle([&] { return bob.phase() == CallPhase::idle; }));
        // A new call (its ID carries the time).
        c.w.clock->advance(2000);
        await(alice.invite(QStringLiteral("video"), {}, kBobID, QStringLiteral("Bob")));
        QVERIFY(c.settle([&] { return bob.phase() == CallPhase::incoming && bob.callID() != first; }));
        KxDialog* d = b.window.findChild<KxDialog*>();
        QVERIFY(d);
        KxChoiceRow* go = nullptr;
        for (KxChoiceRow* r : d->findChildren<KxChoiceRow*>())
            if (r->text() == QStringLiteral("继续视频通话")) go = r;
        QVERIFY(go);
        QTest::mouseClick(go, Qt::LeftButton);
        c.w.clock->advance(1000);
        QTest::qWait(50);
        QCOMPARE(bob.phase(), CallPhase::incoming);
    }

    // Every screen of a call in both themes and both languages, wide and narrow: saved under
    // KX_GRAB_DIR to be looked at; English screens carry no untranslated Chinese text.
    void everyScreenInThemesAndLanguages_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::addColumn<int>("width");
        for (bool dark : {false, true})
            for (QzLang lang : {QzLang::zh, QzLang::en})
                for (int width : {1100, 420})
                    QTest::addRow("%s-%s-%d", dark ? "dark" : "light", lang == QzLang::en ? "en" : "zh", width)
                        << dark << int(lang) << width;
    }
    void everyScreenInThemesAndLanguages() {
        QFETCH(bool, dark);
        QFETCH(int, lang);
        QFETCH(int, width);
        KxTheme::instance()->setDark(dark);
        qzApplyLang(QzLang(lang));
        const auto restore = qScopeGuard([] {
            KxTheme::instance()->setDark(false);
            qzApplyLang(QzLang::zh);
        });
        const QString tag = QStringLiteral("-%1-%2-%3")
                                .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                     QzLang(lang) == QzLang::en ? QStringLiteral("en") : QStringLiteral("zh"))
                                .arg(width);
        const QSize size(width, 760);
        const auto check = [&](Screen& s, const QString& name) {
            if (QzLang(lang) == QzLang::en) {
                const CallLook& l = s.overlay()->look();
                QVERIFY2(!hasHan(callStatus(l)), qPrintable(QString(name + QStringLiteral(": ") + callStatus(l))));
                if (l.minimized && !l.video) QVERIFY2(!hasHan(voiceChipText(l)), qPrintable(voiceChipText(l)));
                if (const auto bar = permissionText(l)) QVERIFY2(!hasHan(*bar), qPrintable(*bar));
            }
            saveGrab(&s.window, name + tag);
        };
        {
            RoomWorld c;
            QVERIFY(c.ringBob(QStringLiteral("video")));
            CallSession& alice = RoomWorld::call(c.alice);
            CallSession& bob = RoomWorld::call(c.bob);
            Screen a(alice, size);
            Screen b(bob, size);
            check(a, QStringLiteral("call-outgoing"));
            check(b, QStringLiteral("call-incoming"));
            await(bob.accept());
            QVERIFY(c.settle([&] { return alice.phase() == CallPhase::live && alice.remoteVideo() && alice.localVideo(); }));
            QVERIFY(c.settle([&] { return !alice.remoteVideo()->frame().isNull(); }));
            finishMotion(c);
            QVERIFY(a.overlay()->tileShown());
            check(a, QStringLiteral("call-live-video"));
            alice.minimize();
            finishMotion(c);
            QVERIFY(a.stage->videoWindow());
            check(a, QStringLiteral("call-video-window"));
        }
        {
            RoomWorld c;
            c.grant("denied", "granted");
            QVERIFY(c.goLive(QStringLiteral("voice")));
            CallSession& alice = RoomWorld::call(c.alice);
            Screen a(alice, size);
            c.w.clock->advance(10000);
            QCoreApplication::processEvents();
            QVERIFY(permissionText(a.overlay()->look()));
            check(a, QStringLiteral("call-live-voice-permission"));
            alice.minimize();
            finishMotion(c);
            QVERIFY(a.stage->chip()->isVisible());
            check(a, QStringLiteral("call-chip"));
        }
    }
};

QZ_TEST(CallPageTest)
#include "call_page_test.moc"
