// The media viewer driven as a user drives it: keys, drags, taps, pinches and the wheel on the
// real widget in a navigator of its own, the flights on the fake clock, save and copy through a
// fake host, and the video page against players the test controls.

#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "../bridge/media_fixture.h"
#include "base/l10n.h"
#include "bridge/animated_pictures.h"
#include "bridge/download_center.h"
#include "kit/media_pages.h"
#include "bridge/platform_bridge.h"
#include "bridge/video_source_io.h"
#include "clock.h"
#include "kit/kx_style.h"
#include "kit/media_origin.h"
#include "media/media_view.h"
#include "messenger.h"
#include "method_channel.h"
#include "picture_fixture.h"
#include "server/endpoints.h"

using namespace qz;
using namespace qz::test;

namespace {

// Fills one flat colour, so the encoded bytes stay small and pictures made with different colours
// can be told apart in a grab.
QByteArray viewPng(QSize size, QColor colour) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return encoded(img);
}

// Pictures with their bytes and no address (as a draft's or one still uploading), and videos.
TextMessage viewPicture(int i, QString text = {}) {
    // The ID "p1" is also the key a Thumb must carry to be found for message 1. The 4:3 size
    // matters to the flight test, which works out the settled rectangle from it. Hues step by 40
    // degrees, so they repeat after nine pictures: 9 gives 360 % 360 = 0 again.
    return TextMessage({.clientMsgID = QStringLiteral("p%1").arg(i),
                        .sendID = QStringLiteral("alice"),
                        .text = text,
                        .sendTime = 1767225600000LL + i,
                        .mediaKind = QStringLiteral("image"),
                        .mediaName = QStringLiteral("p%1.png").arg(i),
                        .mediaWidth = 400,
                        .mediaHeight = 300,
                        .localBytes = viewPng(QSize(400, 300), QColor::fromHsv(i * 40 % 360, 200, 200))});
}

// Without a url the address is built by Endpoints::objectUrl from the message's own number, so
// each video has a distinct source. A test passes its own url to try an address on another host.
// There are no local bytes, so playing one has to go through a player.
TextMessage viewVideo(int i, QString url = {}) {
    return TextMessage({.clientMsgID = QStringLiteral("v%1").arg(i),
                        .sendID = QStringLiteral("alice"),
                        .sendTime = 1767225600000LL + i,
                        .mediaKind = QStringLiteral("video"),
                        .mediaURL = url.isEmpty() ? Endpoints::objectUrl(QStringLiteral("v%1.mp4").arg(i)) : url,
                        .mediaName = QStringLiteral("v%1.mp4").arg(i),
                        .mediaWidth = 640,
                        .mediaHeight = 360});
}

// A player the test drives: it initialises when told, and remembers every seek.
struct ViewerPlayerScript : VideoController {
    QString source;
    bool local = false;
    // Empty until the viewer calls initialize. Tests wait for it to be set, then call it with true
    // or false to decide when and how the start ends.
    std::function<void(bool)> done;
    std::function<void()> listener;
    bool isPlaying = false;
    // Tests write this directly to put playback somewhere without leaving a trace in seeks.
    qint64 pos = 0;
    // One minute, which the expected seeks are worked out from: 30000 plus 5 s is 35000, and 58000
    // plus 5 s stops at 60000.
    qint64 dur = 60000;
    QList<qint64> seeks;
    // Points at a test's flag, which must outlive the player. It shows the disposal without
    // reading an object that is already freed.
    bool* gone = nullptr;
    ~ViewerPlayerScript() override {
        if (gone) *gone = true;
    }
    // Only keeps the callback. The player stays in its loading state until the test calls done,
    // which lets a test page away or fail the start in between.
    void initialize(std::function<void(bool)> d) override { done = std::move(d); }
    void play() override { isPlaying = true; }
    void pause() override { isPlaying = false; }
    // The position moves at once, with no delay as in a real player, so a test may compare it
    // right after the key.
    void seekTo(qint64 ms) override {
        seeks << ms;
        pos = ms;
    }
    void setVolume(double) override {}
    void setLooping(bool) override {}
    bool playing() const override { return isPlaying; }
    qint64 position() const override { return pos; }
    qint64 duration() const override { return dur; }
    QSize size() const override { return {640, 360}; }
    QImage frame() const override { return {}; }
    void setFrameBound(QSize) override {}
    void setListener(std::function<void()> l) override { listener = std::move(l); }
};

// Replaces the viewer's way of making players for as long as it lives. The maker captures this, so
// the object must stay where it is, and it has to be declared before the Viewer so that it is
// destroyed after it.
struct ScriptedPlayers {
    // Not owned: the viewer holds the players and may dispose of them while their pointers stay in
    // this list. Dereference only an entry known to be alive, usually the last one.
    QList<ViewerPlayerScript*> made;
    QList<QPair<QString, bool>> asked;
    ScriptedPlayers() {
        MediaViewer::setPlayerMakerForTesting([this](const QString& source, bool local) -> std::unique_ptr<VideoController> {
            asked << qMakePair(source, local);
            auto p = std::make_unique<ViewerPlayerScript>();
            p->source = source;
            p->local = local;
            // The pointer is noted before the unique_ptr goes to the viewer, which owns the player
            // from then on.
            made << p.get();
            return p;
        });
    }
    // An empty maker takes the scripted one out, so no later viewer calls into this destroyed
    // object.
    ~ScriptedPlayers() { MediaViewer::setPlayerMakerForTesting({}); }
};

// The host's media channel: answers saveMedia and copyFile as the test says, and counts them.
struct ViewHost {
    // The two ends of one connection: the app's end is bound as the host messenger, and the host's
    // end is what the channel below answers on.
    MessengerPair pair;
    // Must stay declared after pair, because members are built in declaration order and this one
    // is built from pair.host().
    MethodChannel media{pair.host(), QStringLiteral("mivora/media")};
    int saves = 0;
    int copies = 0;
    QByteArray savedBytes;
    QByteArray copiedBytes;
    QString answer;  // "" ok, "cancelled", or an error message
    ViewHost() {
        bindHostMessenger(pair.app());
        media.setMethodCallHandler([this](const MethodCall& c, const MethodResult& r) {
            if (c.method == u"saveMedia") {
                ++saves;
                savedBytes = c.arguments["bytes"].toBytes();
            } else if (c.method == u"copyFile") {
                ++copies;
                // Read while the call is being answered, so the test keeps the bytes whatever
                // happens to the file afterwards.
                QFile f(c.arguments["path"].toString());
                if (f.open(QIODevice::ReadOnly)) copiedBytes = f.readAll();
            } else {
                // Other methods are not counted, and the early return keeps the shared reply below
                // from answering the same call twice.
                r.notImplemented();
                return;
            }
            // One answer serves both methods. Empty succeeds, "cancelled" becomes an error with
            // that code, and other text travels as the message of a "failed" error.
            if (answer.isEmpty()) r.success();
            else if (answer == u"cancelled") r.error(QStringLiteral("cancelled"), QStringLiteral("cancelled"));
            else r.error(QStringLiteral("failed"), answer);
        });
    }
    // The body of a destructor runs before the members go, so the binding is dropped while pair
    // still exists.
    ~ViewHost() { bindHostMessenger(nullptr); }
};

// A viewer pushed on a navigator of its own, opened on the fake clock.
struct Viewer {
    // Declared first so that it exists before the page is pushed and is destroyed after it; the
    // viewer's flights and slides run on it.
    FakeClock clock;
    // Optional because the push has to wait until the constructor has filled in the missing
    // callbacks.
    std::optional<Pushed> pushed;
    MediaViewer* v = nullptr;
    explicit Viewer(MediaViewerArgs args, bool open = true) {
        // Fixed answers make the bar's text predictable: the expected "10:00  3/7" and "Alice"
        // come from these two defaults, whatever the message's own time and sender are.
        if (!args.timeOf) args.timeOf = [](qint64) { return QStringLiteral("10:00"); };
        if (!args.nameOf) args.nameOf = [](const TextMessage&) { return QStringLiteral("Alice"); };
        pushed.emplace(routes::kMediaViewer, std::any(args));
        // Null when the pushed page is not a MediaViewer, and then settle is skipped as well.
        v = qobject_cast<MediaViewer*>(pushed->page);
        if (v && open) settle();
    }
    // Passes 600 ms of fake time in twelve steps of 50. Events are handled before each step, so
    // work queued by one step runs before the clock moves again.
    void settle() {
        for (int i = 0; i < 12; ++i) {
            QCoreApplication::processEvents();
            clock.advance(50);
        }
    }
    // The navigator keeps the page it started with, so a depth of 1 means the viewer has been
    // popped and v must no longer be used.
    bool gone() const { return pushed->nav.depth() == 1; }
    // A key as the keyboard sends it; whether the viewer consumed it.
    bool key(int k, Qt::KeyboardModifiers mods = {}, bool repeat = false, bool release = false) {
        // sendEvent returns after delivery, so the accepted flag read next is the answer. The
        // event carries no text, which leaves the key code, the modifiers and the repeat flag to
        // decide on.
        QKeyEvent e(release ? QEvent::KeyRelease : QEvent::KeyPress, k, mods, QString(), repeat);
        QCoreApplication::sendEvent(v, &e);
        return e.isAccepted();
    }
    void click(QPointF at) {
        QTest::mouseClick(v, Qt::LeftButton, {}, at.toPoint());
        QCoreApplication::processEvents();
    }
    // A press, moves of equal steps msPerStep apart on the clock, and a release.
    void drag(QPointF from, QPointF to, int steps, qint64 msPerStep) {
        QTest::mousePress(v, Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= steps; ++i) {
            // The clock moves before each step and not before the release, so the drag's speed is
            // its length over steps times msPerStep: 200 px in 8 steps of 40 ms is 625 px/s.
            clock.advance(msPerStep);
            const QPointF at = from + (to - from) * (double(i) / steps);
            // A move has no button of its own; the held left button stands in the buttons
            // argument, which is what marks the move as part of a drag.
            QMouseEvent e(QEvent::MouseMove, at, v->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(v, &e);
        }
        QTest::mouseRelease(v, Qt::LeftButton, {}, to.toPoint());
    }
    // Sends one zoom step at the middle of the viewer. The delta is added as a share of the scale,
    // so 0.2 at scale 1 gives 1.2. With end set, the closing event follows, and only then are tiny
    // zooms settled.
    void pinch(double delta, bool end) {
        const QPointF c = v->rect().center();
        QNativeGestureEvent step(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, c, c, v->mapToGlobal(c), delta, QPointF());
        QCoreApplication::sendEvent(v, &step);
        if (!end) return;
        QNativeGestureEvent done(Qt::EndNativeGesture, QPointingDevice::primaryPointingDevice(), 2, c, c, v->mapToGlobal(c), 0, QPointF());
        QCoreApplication::sendEvent(v, &done);
    }
    // The cast holds only while ScriptedPlayers is installed, since the viewer then gets no other
    // kind of player. It gives null until a start has succeeded.
    ViewerPlayerScript* player() const { return static_cast<ViewerPlayerScript*>(v->video()); }
};

// The index goes in as given, even beyond the list or negative, so the clamping is left to the
// viewer.
MediaViewerArgs pictures(int n, int index = 0) {
    MediaViewerArgs a;
    for (int i = 0; i < n; ++i) a.items << viewPicture(i);
    a.index = index;
    return a;
}

// Message numbers equal list places, so the source of a player tells which page asked for it.
MediaViewerArgs videos(int n, int index = 0) {
    MediaViewerArgs a;
    for (int i = 0; i < n; ++i) a.items << viewVideo(i);
    a.index = index;
    return a;
}

// Compares the corner and the size, each within three quarters of a pixel, because places pass
// through whole-pixel window coordinates on their way.
bool near(QRectF a, QRectF b, double eps = 0.75) {
    return std::abs(a.left() - b.left()) < eps && std::abs(a.top() - b.top()) < eps && std::abs(a.width() - b.width()) < eps &&
           std::abs(a.height() - b.height()) < eps;
}

// A thumbnail registered at a global rectangle for as long as it lives.
struct Thumb {
    // Must stay declared before anchor, whose callback reads it through this. For the same reason
    // a Thumb must not be copied or moved while registered.
    QRectF global;
    MediaOriginAnchor anchor;
    Thumb(const QString& key, QRectF r, qreal radius) : global(r), anchor(key, radius, [this] { return std::optional<QRectF>(global); }) {}
};

} // namespace

// Each test pushes a viewer with its own fake clock, sends it real Qt events and reads back what
// it exposes: index, scale, drag offset, flight rectangle, toast. Helpers that replace shared
// hooks, ViewHost and ScriptedPlayers, are declared before the Viewer so that they outlive it.
// Real waiting is kept for work the fake clock does not drive, such as decoding, player starts and
// host calls.
class MediaViewTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests. The viewer has to be installed before one can be pushed by its
    // route, and the expected toasts and tips are written in Chinese.
    void initTestCase() {
        installMediaViewer();
        qzApplyLang(QzLang::zh);
    }

    void opensAtAClampedPlaceAndNamesIt_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("time");
        // The text is the time, two spaces and the place counted from 1, so index 2 of 7 reads
        // 3/7. Index 9 of 3 is held at the last place and -4 at the first.
        QTest::newRow("third of seven") << 7 << 2 << 2 << QStringLiteral("10:00  3/7");
        QTest::newRow("beyond the end") << 3 << 9 << 2 << QStringLiteral("10:00  3/3");
        QTest::newRow("negative") << 3 << -4 << 0 << QStringLiteral("10:00  1/3");
        QTest::newRow("one, no position") << 1 << 0 << 0 << QStringLiteral("10:00");
    }
    void opensAtAClampedPlaceAndNamesIt() {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(int, shown);
        QFETCH(QString, time);
        Viewer w(pictures(count, index));
        QVERIFY(w.v);
        // The Viewer helper has already passed 600 ms, so the opening flight is over here.
        QVERIFY(w.v->opened());
        QCOMPARE(w.v->index(), shown);
        QCOMPARE(w.v->nameText(), QStringLiteral("Alice"));
        QCOMPARE(w.v->timeText(), time);
        // One message: no page buttons and no edge strip.
        QCOMPARE(w.v->partRect(MediaViewer::Part::edge).isEmpty(), count == 1);
        // The last page has no next button either: index 9 of 3 ends up on page 3 and has none,
        // while -4 ends up on page 1 and has one.
        QCOMPARE(w.v->partRect(MediaViewer::Part::next).isEmpty(), count == 1 || shown == count - 1);
    }

    // Opening flies from the thumbnail; closing flies back to the thumbnail of the message shown
    // then, else the first one, else it shrinks in place.
    void flightsStartAndEndAtTheThumbnails() {
        MediaViewerArgs a = pictures(3, 0);
        const QRectF firstPlace(100, 500, 120, 90);
        a.origin = MediaOrigin{firstPlace, 6};
        // Not settled on construction, because the first moment of the flight is what the next
        // checks look at.
        Viewer w(a, false);
        w.pushed->nav.move(0, 0);
        // Thumbnails are given in global coordinates and the viewer reports its own, so this
        // corner is subtracted from one or added to the other throughout the test.
        const QPointF corner(w.v->mapToGlobal(QPoint(0, 0)));
        // Events run but the clock stands still, so the flight is prepared and still at its very
        // start: at the thumbnail, with its radius, and with no veil.
        QCoreApplication::processEvents();
        QVERIFY(!w.v->opened());
        QVERIFY(near(w.v->flightRect(), firstPlace.translated(-corner)));
        QCOMPARE(w.v->flightRadius(), 6.0);
        QCOMPARE(w.v->veil(), 0.0);
        w.settle();
        QVERIFY(w.v->opened());
        QCOMPARE(w.v->veil(), 1.0);
        // Settled between the bars: a 4:3 picture as high as the window less 52 and 48.
        const QRectF fit = w.v->flightRect();
        // That is 660 high and 880 wide: in this window the height, not the width, limits a 4:3
        // picture.
        QCOMPARE(fit.height(), 760.0 - 52 - 48);
        QCOMPARE(fit.width(), (760.0 - 52 - 48) * 4 / 3);

        // Paged to a message whose thumbnail shows: back to that thumbnail.
        const Thumb second(QStringLiteral("p1"), QRectF(corner + QPointF(300, 200), QSizeF(80, 60)), 14);
        // Message 1 has the ID "p1", the key the thumbnail above was registered under, so the
        // closing flight can find it.
        QVERIFY(w.key(Qt::Key_Right));
        QCOMPARE(w.v->index(), 1);
        w.v->commitClose();
        QVERIFY(w.v->closeTo());
        QVERIFY(near(*w.v->closeTo(), QRectF(300, 200, 80, 60)));
        // 140 ms is partway through the closing flight, so the veil is between its ends; 340 ms in
        // total is enough for the viewer to be popped.
        w.clock.advance(140);
        QVERIFY(w.v->veil() > 0 && w.v->veil() < 1);
        w.clock.advance(200);
        QVERIFY(w.gone());
    }

    void closingFallsBackToTheFirstPlaceOrShrinks_data() {
        QTest::addColumn<bool>("withOrigin");
        QTest::addColumn<QRectF>("origin");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("the tile first tapped") << true << QRectF(100, 500, 120, 90) << false;
        // This tile runs from -400 to -310, wholly above the screen, so it is no place to fly to
        // and the picture shrinks where it is.
        QTest::newRow("first tile off screen") << true << QRectF(100, -400, 120, 90) << true;
        QTest::newRow("no origin") << false << QRectF() << true;
    }
    void closingFallsBackToTheFirstPlaceOrShrinks() {
        QFETCH(bool, withOrigin);
        QFETCH(QRectF, origin);
        QFETCH(bool, inPlace);
        MediaViewerArgs a = pictures(3, 0);
        if (withOrigin) a.origin = MediaOrigin{origin, 6};
        Viewer w(a);
        const QPointF corner(w.v->mapToGlobal(QPoint(0, 0)));
        // Paged to a picture with no thumbnail on screen.
        QVERIFY(w.key(Qt::Key_Right));
        // Lets the page slide finish, so the rectangle taken next is the picture at rest and the
        // expected target can be worked out from it.
        w.clock.advance(300);
        const QRectF from = w.v->flightRect();
        w.v->commitClose();
        QVERIFY(w.v->closeTo());
        if (inPlace) {
            // The target keeps the centre and takes 0.52 of each side, hence half of that, 0.26,
            // from the centre to the corner. A picture of 880 x 660 shrinks to 457.6 x 343.2.
            QVERIFY(near(*w.v->closeTo(), QRectF(from.center() - QPointF(from.width() * 0.26, from.height() * 0.26), from.size() * 0.52)));
        } else {
            // No thumbnail is registered for the page shown, so the place first tapped serves,
            // even though it belongs to another message.
            QVERIFY(near(*w.v->closeTo(), origin.translated(-corner)));
        }
        // Escape twice: the second arrives while closing and is ignored.
        QVERIFY(!w.key(Qt::Key_Escape));
        w.clock.advance(300);
        QVERIFY(w.gone());
    }

    // One key event per row, with all its visible effects. "Consumed" is separate from having an
    // effect: several rows expect a key to be swallowed although nothing happens.
    void keys_data() {
        QTest::addColumn<QString>("setup");   // "pics", "video" (one), "videos", "protect"
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("release");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<int>("index");       // from 1 of 3
        QTest::addColumn<bool>("closing");
        QTest::addColumn<int>("saves");
        QTest::addColumn<int>("copies");
        QTest::addColumn<qint64>("seek");     // -1: none; from 30 s of 60
        QTest::addColumn<double>("scale");    // -1: not a picture
        const int C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier, K = Qt::KeypadModifier;
        QTest::newRow("release ignored") << "pics" << int(Qt::Key_Escape) << 0 << false << true << false << 1 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("ctrl+s saves") << "pics" << int(Qt::Key_S) << C << false << false << true << 1 << false << 1 << 0 << -1LL << 1.0;
        // A held Ctrl+S or Ctrl+C is consumed without acting again, so holding the keys down does
        // not start a row of saves or copies.
        QTest::newRow("ctrl+s repeat") << "pics" << int(Qt::Key_S) << C << true << false << true << 1 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("ctrl+s protect") << "protect" << int(Qt::Key_S) << C << false << false << true << 1 << false << 0 << 0 << -1LL << 1.0;
        // The shortcut wants exactly Ctrl: with Shift added the key is left unconsumed for others.
        QTest::newRow("ctrl+shift+s") << "pics" << int(Qt::Key_S) << (C | S) << false << false << false << 1 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("ctrl+c copies") << "pics" << int(Qt::Key_C) << C << false << false << true << 1 << false << 0 << 1 << -1LL << 1.0;
        QTest::newRow("ctrl+c repeat") << "pics" << int(Qt::Key_C) << C << true << false << true << 1 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("ctrl+c protect") << "protect" << int(Qt::Key_C) << C << false << false << true << 1 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("ctrl+right") << "pics" << int(Qt::Key_Right) << C << false << false << false << 1 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("alt+right") << "pics" << int(Qt::Key_Right) << A << false << false << false << 1 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("right") << "pics" << int(Qt::Key_Right) << 0 << false << false << true << 2 << false << 0 << 0 << -1LL << 1.0;
        // Paging accepts auto-repeat, unlike save, zoom and Escape, so a held arrow runs through
        // the pages.
        QTest::newRow("left repeat") << "pics" << int(Qt::Key_Left) << 0 << true << false << true << 0 << false << 0 << 0 << -1LL << 1.0;
        // With a single video there is nowhere to page, so the plain arrow seeks 5 s: from 30000
        // to 35000.
        QTest::newRow("right on one video") << "video" << int(Qt::Key_Right) << 0 << false << false << true << 0 << false << 0 << 0 << 35000LL << -1.0;
        // Among several videos the plain arrow pages, and Shift is what turns it into a seek:
        // 30000 less 5 s is 25000.
        QTest::newRow("shift+left on videos") << "videos" << int(Qt::Key_Left) << S << false << false << true << 1 << false << 0 << 0 << 25000LL << -1.0;
        QTest::newRow("right on videos") << "videos" << int(Qt::Key_Right) << 0 << false << false << true << 2 << false << 0 << 0 << -1LL << -1.0;
        QTest::newRow("page down") << "pics" << int(Qt::Key_PageDown) << 0 << false << false << true << 2 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("page up repeat") << "pics" << int(Qt::Key_PageUp) << 0 << true << false << true << 0 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("home") << "pics" << int(Qt::Key_Home) << 0 << false << false << true << 0 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("end repeat") << "pics" << int(Qt::Key_End) << 0 << true << false << true << 2 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("escape") << "pics" << int(Qt::Key_Escape) << 0 << false << false << true << 1 << true << 0 << 0 << -1LL << 1.0;
        // A held Escape neither closes the viewer nor is consumed; only a fresh press closes.
        QTest::newRow("escape held") << "pics" << int(Qt::Key_Escape) << 0 << true << false << false << 1 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("space on a picture") << "pics" << int(Qt::Key_Space) << 0 << false << false << true << 1 << false << 0 << 0 << -1LL << 1.0;
        // Zooming is for pictures: on a video the key is left unconsumed.
        QTest::newRow("plus on a video") << "videos" << int(Qt::Key_Plus) << 0 << false << false << false << 1 << false << 0 << 0 << -1LL << -1.0;
        QTest::newRow("equals") << "pics" << int(Qt::Key_Equal) << 0 << false << false << true << 1 << false << 0 << 0 << -1LL << 1.25;
        QTest::newRow("keypad plus") << "pics" << int(Qt::Key_Plus) << K << false << false << true << 1 << false << 0 << 0 << -1LL << 1.25;
        QTest::newRow("plus held") << "pics" << int(Qt::Key_Plus) << 0 << true << false << false << 1 << false << 0 << 0 << -1LL << 1.0;
        // Consumed though the scale is already at its lowest: 0.8 of 1 is held at 1.
        QTest::newRow("minus at 1") << "pics" << int(Qt::Key_Minus) << 0 << false << false << true << 1 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("zero") << "pics" << int(Qt::Key_0) << 0 << false << false << true << 1 << false << 0 << 0 << -1LL << 1.0;
        QTest::newRow("other key") << "pics" << int(Qt::Key_Z) << 0 << false << false << false << 1 << false << 0 << 0 << -1LL << 1.0;
    }
    void keys() {
        QFETCH(QString, setup);
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, repeat);
        QFETCH(bool, release);
        QFETCH(bool, consumed);
        QFETCH(int, index);
        QFETCH(bool, closing);
        QFETCH(int, saves);
        QFETCH(int, copies);
        QFETCH(qint64, seek);
        QFETCH(double, scale);
        ViewHost host;
        ScriptedPlayers players;
        // "protect" falls through to three pictures like "pics"; the next line sets the flag that
        // tells them apart.
        MediaViewerArgs a = setup == u"video" ? videos(1) : setup == u"videos" ? videos(3, 1) : pictures(3, 1);
        a.protect = setup == u"protect";
        Viewer w(a);
        // A video takes keys for seeking only once its player has started, so the start is
        // completed here and the position put halfway, leaving room for 5 s either way.
        if (a.items[0].mediaKind() == u"video") {
            QVERIFY(waitUntil([&] { return !players.made.isEmpty() && players.made.last()->done; }));
            players.made.last()->done(true);
            QVERIFY(w.player());
            w.player()->pos = 30000;
        }
        QCOMPARE(w.key(key, Qt::KeyboardModifiers(mods), repeat, release), consumed);
        QCOMPARE(w.v->index(), index);
        QCOMPARE(w.v->closing(), closing);
        // Save and copy reach the host later than the key, so a row that expects one waits for it.
        // The few rounds of events after this give an unexpected call the chance to show up in the
        // counts.
        if (saves || copies) QVERIFY(waitUntil([&] { return host.saves == saves && host.copies == copies; }));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCOMPARE(host.saves, saves);
        QCOMPARE(host.copies, copies);
        // The whole list is compared, so a second seek from the same key would fail too. A row
        // with -1 makes no statement about seeks.
        if (seek >= 0) {
            QVERIFY(w.player());
            QCOMPARE(w.player()->seeks, QList<qint64>{seek});
        }
        if (scale > 0) {
            QVERIFY(w.v->currentPane());
            QCOMPARE(w.v->currentPane()->scale(), scale);
        }
    }

    // The zoom steps: 1.25 up to 5, 0.8 back to exactly 1, pinches that end at 1.03 and 1.01, reset.
    void zoomSteps_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("zoomed");
        QTest::newRow("1.25") << "+" << 1.25 << true;
        QTest::newRow("1.5625") << "++" << 1.5625 << true;
        QTest::newRow("3.0517578125") << "+++++" << 3.0517578125 << true;
        QTest::newRow("4.76837158203125") << "+++++++" << 4.76837158203125 << true;
        // Eight steps of 1.25 would make about 5.96, which is held at 5; seven make about 4.77 and
        // are still free.
        QTest::newRow("then 5") << "++++++++" << 5.0 << true;
        QTest::newRow("stays 5") << "++++++++++" << 5.0 << true;
        QTest::newRow("0.8 from 1.25 is 1") << "+-" << 1.0 << false;
        // The pinch gives 1.2, and 0.8 of that is 0.96, which is raised to exactly 1.
        QTest::newRow("0.8 from 1.2 is 1") << "p-" << 1.0 << false;
        // A scale of 1.03 is kept as it is but does not count as zoomed, so the viewer still pages
        // and closes by drag. The 1.01 of the next row is set back to exactly 1 when the pinch
        // ends.
        QTest::newRow("pinch ends at 1.03") << "s" << 1.03 << false;
        QTest::newRow("pinch ends at 1.01") << "t" << 1.0 << false;
        QTest::newRow("reset at 3") << "+++++0" << 1.0 << false;
    }
    void zoomSteps() {
        QFETCH(QString, steps);
        QFETCH(double, scale);
        QFETCH(bool, zoomed);
        Viewer w(pictures(3, 1));
        // Each letter is one action: + - 0 are keys, and p, s and t are finished pinches of 0.2,
        // 0.03 and 0.01.
        for (QChar c : steps) {
            if (c == u'+') w.key(Qt::Key_Equal);
            else if (c == u'-') w.key(Qt::Key_Minus);
            else if (c == u'0') w.key(Qt::Key_0);
            else if (c == u'p') w.pinch(0.2, true);
            else if (c == u's') w.pinch(0.03, true);
            else if (c == u't') w.pinch(0.01, true);
        }
        PhotoPane* pane = w.v->currentPane();
        QVERIFY(pane);
        QCOMPARE(pane->scale(), scale);
        QCOMPARE(pane->zoomed(), zoomed);
        QCOMPARE(w.v->zoomed(), zoomed);
        // A scale of 1 alone could hide a leftover shift; the identity shows that the pan was
        // cleared as well.
        if (scale == 1.0) QVERIFY(pane->transform().isIdentity());
        // Not zoomed: the viewer pages; zoomed, it does not, and a drag pans instead of closing.
        const QPointF c = w.v->rect().center();
        // 200 px is far beyond the closing distance, so a viewer that is not zoomed must close,
        // and a zoomed one must have used the drag for panning.
        w.drag(c, c + QPointF(0, 200), 8, 40);
        QCOMPARE(w.v->closing(), !zoomed);
        if (zoomed) {
            // Keys still page; leaving the page unzooms it.
            QVERIFY(w.key(Qt::Key_Right));
            QCOMPARE(w.v->index(), 2);
            QVERIFY(!w.v->zoomed());
            // pane is still the page that was left. It is alive to be asked because a neighbour of
            // the current page keeps its picture.
            QCOMPARE(pane->scale(), 1.0);
        }
    }

    void wheelZoomsThePicture() {
        Viewer w(pictures(2, 0));
        const QPoint c = w.v->rect().center();
        // An angle of 120 is one notch of an ordinary wheel and makes one zoom step, the same 1.25
        // as the plus key; the notch back multiplies by 0.8 and lands on 1.
        QWheelEvent up(c, w.v->mapToGlobal(c), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w.v, &up);
        QCOMPARE(w.v->currentPane()->scale(), 1.25);
        QVERIFY(w.v->zoomed());
        QWheelEvent down(c, w.v->mapToGlobal(c), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w.v, &down);
        QCOMPARE(w.v->currentPane()->scale(), 1.0);
        QVERIFY(!w.v->zoomed());
    }

    // Drags: 80 px snaps back, 89 px and a 760/s flick close, upwards is damped, sideways closes
    // only a single picture (several page instead).
    void drags_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QPointF>("move");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("msPerStep");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("index");
        QTest::newRow("80 down snaps back") << 3 << QPointF(0, 80) << 8 << 50 << false << 1;
        QTest::newRow("89 down closes") << 3 << QPointF(0, 89) << 8 << 50 << true << 1;
        // 40 px in 40 ms is 1000 px/s, so speed closes it though the distance alone would not. The
        // next row covers the same 40 px in 400 ms, only 100 px/s, and snaps back.
        QTest::newRow("a quick flick down") << 3 << QPointF(0, 40) << 2 << 20 << true << 1;
        QTest::newRow("slow 40 down") << 3 << QPointF(0, 40) << 4 << 100 << false << 1;
        QTest::newRow("far upwards") << 3 << QPointF(0, -400) << 8 << 50 << false << 1;
        // With one picture there is nothing to page to, so sideways counts as closing: here by
        // distance, 100 px at 250 px/s, and in the next row by speed, 50 px in 40 ms.
        QTest::newRow("sideways, one picture") << 1 << QPointF(-100, 0) << 8 << 50 << true << 0;
        QTest::newRow("sideways flick, one picture") << 1 << QPointF(50, 0) << 2 << 20 << true << 0;
        // The same direction with several pages turns to the next one, from index 1 to 2, and
        // leaves the viewer open.
        QTest::newRow("sideways, several pages") << 3 << QPointF(-400, 0) << 8 << 50 << false << 2;
    }
    void drags() {
        QFETCH(int, count);
        QFETCH(QPointF, move);
        QFETCH(int, steps);
        QFETCH(int, msPerStep);
        QFETCH(bool, closes);
        QFETCH(int, index);
        // Starting in the middle leaves a neighbour on both sides, so a page that failed to turn
        // cannot be blamed on the end of the list.
        Viewer w(pictures(count, count > 1 ? 1 : 0));
        const QPointF c = w.v->rect().center();
        // The steps of Viewer::drag are written out here because the offset has to be read before
        // the release, which starts the snap back or the closing.
        QTest::mousePress(w.v, Qt::LeftButton, {}, c.toPoint());
        for (int i = 1; i <= steps; ++i) {
            w.clock.advance(msPerStep);
            const QPointF at = c + move * (double(i) / steps);
            QMouseEvent e(QEvent::MouseMove, at, w.v->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w.v, &e);
        }
        if (move.y() < 0) {
            // Damped: the picture moved only a little, never near the closing distance.
            QVERIFY(w.v->drag().y() < 0);
            // 400 px of pointer movement upwards moves the picture by less than 20, under a
            // twentieth of it.
            QVERIFY(w.v->drag().y() > -20);
        }
        QTest::mouseRelease(w.v, Qt::LeftButton, {}, (c + move).toPoint());
        QCOMPARE(w.v->closing(), closes);
        QCOMPARE(w.v->index(), index);
        // Long enough for either ending: the closing flight pops the viewer, or the snap back
        // brings the offset to exactly zero.
        w.clock.advance(400);
        QCOMPARE(w.gone(), closes);
        if (!closes) QCOMPARE(w.v->drag(), QPointF());
    }

    void tapsDuringTheSnapBack() {
        Viewer w(pictures(3, 1));
        QVERIFY(w.v->chrome());
        const QPointF c = w.v->rect().center();
        w.drag(c, c + QPointF(0, 80), 8, 50);
        // The drag itself hid the bars, and they stay hidden after it snaps back.
        QVERIFY(!w.v->chrome());
        w.clock.advance(40);
        // Still more than 8 px from its place, so the click that follows falls within the snap
        // back. It must not toggle the bars, which is why they are expected to be hidden still.
        QVERIFY(w.v->drag().y() > 8);
        w.click(c);
        QVERIFY(!w.v->chrome());
        w.clock.advance(300);
        // At rest again: from here each tap toggles the bars, first on, then off.
        QCOMPARE(w.v->drag(), QPointF());
        w.click(c);
        QVERIFY(w.v->chrome());
        w.click(c);
        QVERIFY(!w.v->chrome());
    }

    // The page buttons page; the close button flies home.
    void buttonsPageAndClose() {
        Viewer w(pictures(3, 0));
        QVERIFY(w.v->partRect(MediaViewer::Part::previous).isEmpty());
        w.click(w.v->partRect(MediaViewer::Part::next).center());
        QCOMPARE(w.v->index(), 1);
        // Lets the first slide end before the second click.
        w.clock.advance(300);
        w.click(w.v->partRect(MediaViewer::Part::next).center());
        QCOMPARE(w.v->index(), 2);
        QVERIFY(w.v->partRect(MediaViewer::Part::next).isEmpty());
        // No time has passed since the last click, so this one comes while the slide to the last
        // page is still at its start, and it must page back all the same.
        w.click(w.v->partRect(MediaViewer::Part::previous).center());
        QCOMPARE(w.v->index(), 1);
        QCOMPARE(w.v->partTip(MediaViewer::Part::previous), QStringLiteral("上一个"));
        // Only the current page and its neighbours hold a picture.
        QVERIFY(w.v->livePanes() <= 3);
        w.click(w.v->partRect(MediaViewer::Part::close).center());
        QVERIFY(w.v->closing());
        w.clock.advance(300);
        QVERIFY(w.gone());
    }

    void protectLeavesNoCopyAndNoSave() {
        ViewHost host;
        MediaViewerArgs a = pictures(2, 0);
        a.protect = true;
        Viewer w(a);
        QVERIFY(!w.v->hasCopy());
        QVERIFY(w.v->partRect(MediaViewer::Part::copy).isEmpty());
        QVERIFY(!w.v->saveEnabled());
        w.click(w.v->partRect(MediaViewer::Part::save).center());
        // Both shortcuts are consumed although they do nothing, so a protected picture does not
        // pass them on to another handler.
        QVERIFY(w.key(Qt::Key_S, Qt::ControlModifier));
        QVERIFY(w.key(Qt::Key_C, Qt::ControlModifier));
        // A call to the host would arrive with the queued events; without these rounds the zero
        // below could be read too early.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QVERIFY(!w.v->saving());
        QCOMPARE(host.saves + host.copies, 0);
    }

    // Save through the host: saved, cancelled, or its error as the toast; the picture not uploaded
    // yet saves its own bytes. Copy goes through a private file holding them.
    void saveAndCopy_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("saveToast");
        QTest::addColumn<QString>("copyToast");
        QTest::newRow("saved") << QString() << QStringLiteral("已保存") << QStringLiteral("图片已复制，可以粘贴到任何会话");
        // Cancelling is silent for a save, but a copy reports its general failure. The next row
        // shows the same split: the host's own message appears for a save, and the fixed text for
        // a copy.
        QTest::newRow("cancelled") << QStringLiteral("cancelled") << QString() << QStringLiteral("复制失败");
        QTest::newRow("an error") << QStringLiteral("保存失败") << QStringLiteral("保存失败") << QStringLiteral("复制失败");
    }
    void saveAndCopy() {
        QFETCH(QString, answer);
        QFETCH(QString, saveToast);
        QFETCH(QString, copyToast);
        ViewHost host;
        host.answer = answer;
        Viewer w(pictures(2, 0));
        // Taken from the message itself, so the comparisons below prove that the host gets the
        // original bytes and not a picture encoded again.
        const QByteArray bytes = *w.v->item().localBytes();
        w.clock.advance(2000); // no earlier toast is up
        QCOMPARE(centerToastText(), QString());
        w.click(w.v->partRect(MediaViewer::Part::save).center());
        QVERIFY(w.v->saving());
        // Created after the click without missing the signal: the line above has just shown that
        // the save is still under way.
        QSignalSpy done(w.v, &MediaViewer::actionDone);
        QVERIFY(done.wait(5000));
        QVERIFY(!w.v->saving());
        QCOMPARE(host.saves, 1);
        QCOMPARE(host.savedBytes, bytes);
        QCOMPARE(centerToastText(), saveToast);
        // Clears the save's toast, so the text read after the copy can only be the copy's.
        w.clock.advance(2000);
        QVERIFY(w.v->hasCopy());
        w.click(w.v->partRect(MediaViewer::Part::copy).center());
        QVERIFY(w.v->copying());
        // The same spy serves again, because wait returns on the next signal after it is called.
        QVERIFY(done.wait(5000));
        QCOMPARE(host.copies, 1);
        QCOMPARE(host.copiedBytes, bytes);
        QCOMPARE(centerToastText(), copyToast);
        QVERIFY(!w.gone());
    }

    void replyAndForwardLeaveFirst() {
        QList<QString> acted;
        MediaViewerArgs a = pictures(3, 1);
        // The callbacks are written before a viewer exists, so they reach it through this pointer,
        // set right after each one is built. They check that the viewer had left the navigator by
        // the time they ran.
        Viewer* seen = nullptr;
        a.onReply = [&](const TextMessage& m) {
            QVERIFY(seen->gone());
            acted << QStringLiteral("reply ") + m.clientMsgID();
        };
        a.onForward = [&](const TextMessage& m) {
            QVERIFY(seen->gone());
            acted << QStringLiteral("forward ") + m.clientMsgID();
        };
        {
            Viewer w(a);
            seen = &w;
            w.click(w.v->partRect(MediaViewer::Part::reply).center());
            // Checked with no clock step in between: reply and forward leave at once and do not
            // wait for a closing flight.
            QCOMPARE(acted, QList<QString>{QStringLiteral("reply p1")});
        }
        {
            Viewer w(a);
            seen = &w;
            // Moves from the second picture to the third, so the expected "p2" shows that the
            // message on screen is forwarded and not the one opened first.
            w.key(Qt::Key_End);
            w.click(w.v->partRect(MediaViewer::Part::forward).center());
            QCOMPARE(acted.last(), QStringLiteral("forward p2"));
        }
        // Without callbacks both are off: a tap does nothing.
        Viewer w(pictures(2, 0));
        w.click(w.v->partRect(MediaViewer::Part::reply).center());
        w.click(w.v->partRect(MediaViewer::Part::forward).center());
        QVERIFY(!w.gone());
    }

    // The video page: play, ±5 s at both ends, a restart at the end, the slider pausing and
    // resuming with at most one seek per 120 ms.
    void videoControls() {
        ScriptedPlayers players;
        Viewer w(videos(1));
        QVERIFY(waitUntil([&] { return !players.made.isEmpty() && players.made.last()->done; }));
        ViewerPlayerScript* p = players.made.last();
        // Streamed the first time: nothing was in the cache.
        QVERIFY(!p->local);
        QCOMPARE(p->source, w.v->item().mediaURL());
        // A player still starting is not offered as the video; it becomes that once done(true) is
        // called, and then it plays by itself.
        QVERIFY(!w.v->video());
        p->done(true);
        QCOMPARE(w.player(), p);
        QVERIFY(p->isPlaying);
        // A started player does not count as painted at once; it does after 100 ms on the clock.
        QVERIFY(!w.v->painted());
        w.clock.advance(100);
        QVERIFY(w.v->painted());
        QCOMPARE(MediaViewer::clock(65000), QStringLiteral("01:05"));
        // Minutes run on past 59 with no hours: 3725000 ms is 62 minutes and 5 seconds.
        QCOMPARE(MediaViewer::clock(3725000), QStringLiteral("62:05"));

        // 5 s back from 3 s would be negative and is held at 0; 5 s on from 58 s is held at the
        // length of 60 s.
        p->pos = 3000;
        w.key(Qt::Key_Left);
        QCOMPARE(p->pos, 0);
        p->pos = 58000;
        w.key(Qt::Key_Right);
        QCOMPARE(p->pos, 60000);
        // Play near the end starts again.
        w.key(Qt::Key_Space);
        QVERIFY(!p->isPlaying);
        // Only 200 ms before the end, so playing again goes to 0 first and does not stop after a
        // moment. K works as a second play key beside Space.
        p->pos = 59800;
        p->seeks.clear();
        w.key(Qt::Key_K);
        QCOMPARE(p->seeks, QList<qint64>{0});
        QVERIFY(p->isPlaying);

        // The slider while playing: pauses, follows, seeks at most every 120 ms, resumes.
        const QRectF track = w.v->partRect(MediaViewer::Part::slider);
        QVERIFY(!track.isEmpty());
        p->seeks.clear();
        // A tenth and nine tenths of the track keep the pointer clear of both ends, so no value in
        // the loop is changed by clamping.
        const QPointF from(track.left() + track.width() * 0.1, track.center().y());
        const QPointF to(track.left() + track.width() * 0.9, track.center().y());
        QTest::mousePress(w.v, Qt::LeftButton, {}, from.toPoint());
        // The press alone pauses and starts scrubbing, before any move.
        QVERIFY(!p->isPlaying);
        QVERIFY(w.v->scrub());
        for (int i = 1; i <= 10; ++i) {
            w.clock.advance(40);
            const QPointF at = from + (to - from) * (i / 10.0);
            QMouseEvent e(QEvent::MouseMove, at, w.v->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w.v, &e);
            // The place shown follows every move, even between seeks: x as a share of the track
            // times 60000 ms, so the middle reads 30000. Both sides are rounded to whole
            // milliseconds.
            QCOMPARE(std::llround(*w.v->scrub()), std::llround((at.x() - track.left()) / track.width() * 60000));
        }
        // Ten moves 40 ms apart take 400 ms, which holds at most four seeks 120 ms apart, for
        // example at 40, 160, 280 and 400.
        QVERIFY(p->seeks.size() >= 3 && p->seeks.size() <= 4);
        QTest::mouseRelease(w.v, Qt::LeftButton, {}, to.toPoint());
        QVERIFY(!w.v->scrub());
        QVERIFY(p->isPlaying);
        // Paused before the drag: stays paused.
        w.key(Qt::Key_Space);
        dragOn(w.v, from, to, 3);
        // The release resumes only what the press paused: the video was already paused before this
        // drag.
        QVERIFY(!p->isPlaying);
    }

    void videoFromTheCacheAndFailures() {
        {
            // A video whose address is off the product's hosts never reaches a player.
            MediaViewerArgs a;
            // The address is refused before a player is asked for, so this block runs without
            // scripted players, and the failure shows with none pending.
            a.items << viewVideo(0, QStringLiteral("https://elsewhere.example/v.mp4"));
            Viewer w(a);
            QVERIFY(waitUntil([&] { return w.v->videoFailed(); }));
            QVERIFY(!w.v->video());
            QCOMPARE(w.v->pendingPlayers(), 0);
        }
        ScriptedPlayers again;
        {
            // Kept in the media cache: the file plays; when it cannot, the network quietly does.
            const TextMessage kept = viewVideo(7);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("v7.mp4"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not really a video");
            f.close();
            // The file must be written and closed before it is handed over; 18 is the number of
            // bytes in the text above.
            QZ_AWAIT(DownloadCenter::instance().keepLocal(kept.mediaURL(), QByteArray(), QStringLiteral("v7.mp4"), path, 18));
            QVERIFY(DownloadCenter::instance().cachedPath(kept.mediaURL()));
            MediaViewerArgs a;
            a.items << kept;
            Viewer w(a);
            QVERIFY(waitUntil([&] { return !again.made.isEmpty() && again.made.last()->done; }));
            QVERIFY(again.made.last()->local);
            // The local file fails to start. The viewer is expected to ask for a second player for
            // the network, and to show no failure in between.
            again.made.last()->done(false);
            QVERIFY(waitUntil([&] { return again.made.size() == 2 && again.made.last()->done; }));
            QVERIFY(!again.made.last()->local);
            QVERIFY(!w.v->videoFailed());
            again.made.last()->done(true);
            QVERIFY(w.v->video());
            // The players belong to the viewer that goes at the end of this block. With the list
            // emptied, the wait below cannot look into a freed one.
            again.made.clear();
        }
        // A player that cannot start shows the failure; the viewer stays usable.
        Viewer w(videos(2, 0));
        QVERIFY(waitUntil([&] { return !again.made.isEmpty() && again.made.last()->done; }));
        // This video is not in the cache, so the failed start was already the network's and there
        // is nothing left to fall back on.
        again.made.last()->done(false);
        QVERIFY(w.v->videoFailed());
        QVERIFY(!w.v->video());
        QVERIFY(w.key(Qt::Key_Right));
        QCOMPARE(w.v->index(), 1);
        // The failure belongs to the page it happened on and is gone on the next one.
        QVERIFY(!w.v->videoFailed());
    }

    // Paging away while a video starts leaves no player on the new page and no failure; a late
    // start of the old run touches nothing, and each player is disposed once.
    // Halfway through a page slide the next picture, decoded at the size it shows, lands on
    // whole pixels and is copied as decoded: a block of the frame matches the decode exactly.
    void aSlidingPageCopiesItsPictureWhole() {
        // A picture larger than the window with a colour for every place, so a filtered or
        // misplaced copy cannot match.
        QImage big(1200, 900, QImage::Format_RGB32);
        for (int y = 0; y < big.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(big.scanLine(y));
            // Red and green repeat every 251 columns and 241 rows, and blue tells the repeats
            // apart. At (300, 250) red is 49, green 9 and blue 16 + 3 = 19.
            for (int x = 0; x < big.width(); ++x) line[x] = qRgb(x % 251, y % 241, (x / 251 * 16 + y / 241 * 3) % 256);
        }
        MediaViewerArgs a;
        for (int i = 0; i < 2; ++i) {
            // Starts from an ordinary picture message and changes only what differs: the key, the
            // size and the bytes.
            TextMessageFields f = viewPicture(i).fields();
            // Keys of its own: no picture another test decoded under the same key stands in.
            f.clientMsgID = QStringLiteral("slide%1").arg(i);
            f.mediaWidth = big.width();
            f.mediaHeight = big.height();
            f.localBytes = encoded(big);
            a.items << TextMessage(f);
        }
        Viewer w(a);
        QVERIFY(waitUntil([&] { return w.v->currentPane() && w.v->currentPane()->hasPicture(); }));
        QVERIFY(w.key(Qt::Key_Right));
        // The decode is as wide as the picture shows: asked again once the window had its size,
        // though the first, smaller one was still under way.
        QVERIFY(waitUntil([&] { return w.v->currentPane() && w.v->currentPane()->decodedWidth() == 880; }));
        // 40 ms into the slide, so the incoming page is still moving when the frame is drawn.
        w.clock.advance(40);
        QCoreApplication::processEvents();
        // Brought to the same format as the frame, so that equal pixels compare equal as plain
        // numbers.
        const QImage pic = w.v->currentPane()->image().convertToFormat(QImage::Format_RGB32);
        QImage frame(w.v->size(), QImage::Format_RGB32);
        frame.fill(Qt::black);
        w.v->render(&frame);
        // A point of the incoming page, found in the decode, and the block around it compared.
        const QPoint q(w.v->width() - 30, w.v->height() / 2);
        // The block reaches 12 px each way, 25 x 25 in all. The point compared lies 30 px from the
        // window's right edge, so the block stays inside the frame, and the loops keep the same
        // margin inside the decode.
        constexpr int kBlock = 12;
        bool matched = false;
        for (int y = kBlock; y < pic.height() - kBlock && !matched; ++y)
            for (int x = kBlock; x < pic.width() - kBlock && !matched; ++x) {
                // Comparing the middle pixel first rules out nearly every place cheaply, before a
                // whole block is read.
                if (pic.pixel(x, y) != frame.pixel(q)) continue;
                bool all = true;
                for (int dy = -kBlock; dy <= kBlock && all; ++dy)
                    for (int dx = -kBlock; dx <= kBlock && all; ++dx) all = pic.pixel(x + dx, y + dy) == frame.pixel(q + QPoint(dx, dy));
                matched = all;
            }
        QVERIFY(matched);
    }

    // A GIF moves in the viewer as in its bubble: each frame repaints once when it is over.
    void aGifMoves() {
        // Drops animation state kept from earlier tests, so the decode waited for below is this
        // test's own.
        AnimatedPictures::resetForTesting();
        MediaViewerArgs a;
        a.items << TextMessage({.clientMsgID = QStringLiteral("gif1"), .sendID = QStringLiteral("alice"), .sendTime = 1767225600000LL,
                                .mediaKind = QStringLiteral("image"), .mediaName = QStringLiteral("a.gif"), .mediaWidth = 100,
                                .mediaHeight = 100, .localBytes = gifOf({0, 1})});
        Viewer w(a);
        QVERIFY(waitUntil([&] { return w.v->currentPane() && w.v->currentPane()->hasPicture(); }));
        // Draws the whole viewer into an image and reads its middle pixel, so the test judges what
        // is really painted.
        const auto centre = [&] {
            QImage frame(w.v->size(), QImage::Format_RGB32);
            frame.fill(Qt::black);
            w.v->render(&frame);
            return frame.pixelColor(w.v->rect().center());
        };
        centre(); // the frames' decode starts with the first paint
        // Painting is part of the condition: a moving frame is only shown by a paint, so merely
        // waiting would not get there.
        QVERIFY(waitUntil([&] {
            centre();
            return w.v->currentPane()->showedMovingFrame();
        }));
        // The viewer's opening ran on the clock already: the animation may stand at either frame.
        const auto red = [](QColor c) { return c.red() > 200 && c.blue() < 60; };
        const auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 60; };
        const QColor first = centre();
        QVERIFY2(red(first) || blue(first), qPrintable(first.name()));
        QSignalSpy repaint(w.v->currentPane(), &PhotoPane::changed);
        // One frame's time passes and gives exactly one change signal; the next 100 ms bring the
        // second, and the animation is back at the frame it started from.
        w.clock.advance(100);
        QCOMPARE(repaint.size(), 1);
        const QColor second = centre();
        QVERIFY2(red(first) ? blue(second) : red(second), qPrintable(second.name()));
        w.clock.advance(100);
        QCOMPARE(repaint.size(), 2);
        QCOMPARE(centre(), first);
    }

    void pagingAwayWhileLoading() {
        ScriptedPlayers players;
        Viewer w(videos(3, 0));
        QVERIFY(waitUntil([&] { return players.made.size() == 1 && players.made[0]->done; }));
        bool firstGone = false;
        players.made[0]->gone = &firstGone;
        // A copy of the callback, because the player and its own done member are destroyed when
        // the viewer pages away.
        const auto firstDone = players.made[0]->done;
        QVERIFY(w.key(Qt::Key_Right));
        QVERIFY(w.key(Qt::Key_Right));
        QCOMPARE(w.v->index(), 2);
        QVERIFY(waitUntil([&] { return firstGone; }));
        // The old run's start arrives late.
        firstDone(true);
        firstDone(false);
        QVERIFY(!w.v->video());
        QVERIFY(!w.v->videoFailed());
        // At least two and not exactly two: the middle page, passed at once, may or may not have
        // asked for a player.
        QVERIFY(waitUntil([&] { return players.made.size() >= 2 && players.made.last()->done; }));
        // Whatever was begun on the way, only the start for the page now shown is still pending.
        QCOMPARE(w.v->pendingPlayers(), 1);
        players.made.last()->done(true);
        QCOMPARE(w.player(), players.made.last());
        QCOMPARE(w.player()->source, w.v->item().mediaURL());
    }

    // A file whose name is a video's plays on the video page.
    void aVideoFilePlays() {
        ScriptedPlayers players;
        MediaViewerArgs a;
        // The kind is "file", so only the name ending in .mov can tell that it is a video. No
        // picture pane is made, the play button is there, and the save tip speaks of a video.
        a.items << TextMessage({.clientMsgID = QStringLiteral("f1"), .sendID = QStringLiteral("alice"), .mediaKind = QStringLiteral("file"),
                                .mediaURL = Endpoints::objectUrl(QStringLiteral("clip.mov")), .mediaName = QStringLiteral("clip.mov")});
        Viewer w(a);
        QVERIFY(waitUntil([&] { return !players.made.isEmpty(); }));
        QVERIFY(!w.v->currentPane());
        QVERIFY(!w.v->partRect(MediaViewer::Part::play).isEmpty());
        QCOMPARE(w.v->partTip(MediaViewer::Part::save), QStringLiteral("保存视频"));
    }

    void screenshots_data() {
        QTest::addColumn<int>("lang");
        QTest::newRow("zh") << int(QzLang::zh);
        QTest::newRow("en") << int(QzLang::en);
    }
    void screenshots() {
        QFETCH(int, lang);
        qzApplyLang(QzLang(lang));
        ScriptedPlayers players;
        MediaViewerArgs a = pictures(3, 1);
        // Gives the picture shown first a caption, so the grab includes one; the ID stays "p1" as
        // before.
        a.items[1] = viewPicture(1, QStringLiteral("海边的日落，风很大 🌅"));
        a.items << viewVideo(3);
        // Empty callbacks are enough to turn the reply and forward buttons on, which are off
        // without them.
        a.onReply = [](const TextMessage&) {};
        a.onForward = [](const TextMessage&) {};
        {
            Viewer w(a);
            saveGrab(&w.pushed->nav, QStringLiteral("media_viewer_picture_") + QString::fromLatin1(lang == int(QzLang::zh) ? "zh" : "en"));
            // Goes to the video appended last; the clock step after it ends the slide, so the grab
            // shows a page at rest.
            w.key(Qt::Key_End);
            w.clock.advance(300);
            QVERIFY(waitUntil([&] { return !players.made.isEmpty() && players.made.last()->done; }));
            players.made.last()->done(true);
            // Set straight on the player, which tells nobody, so the repaint is asked for below.
            // Space pauses the video first, since a successful start sets it playing.
            players.made.last()->pos = 12000;
            w.key(Qt::Key_Space);
            w.v->update();
            saveGrab(&w.pushed->nav, QStringLiteral("media_viewer_video_") + QString::fromLatin1(lang == int(QzLang::zh) ? "zh" : "en"));
        }
        // Chinese is set only once, in initTestCase, so it is put back here for whatever runs
        // next.
        qzApplyLang(QzLang::zh);
    }
};

QZ_TEST(MediaViewTest)
#include "media_view_test.moc"
