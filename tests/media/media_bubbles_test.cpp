// The painted picture and video bubble, the album mosaic and the viewer's origin anchors: sizes,
// the haze rule, captions and the stamp's place, what a tap lands on, the size learned from a
// picture without one, and how the registry picks a thumbnail.

#include <QImage>
#include <QPainter>

#include "../bridge/media_fixture.h"
#include "base/l10n.h"
#include "bridge/animated_pictures.h"
#include "bridge/visual_media_cache.h"
#include "clock.h"
#include "kit/media_origin.h"
#include "media/album_mosaic.h"
#include "media/media_paint.h"
#include "media/visual_media.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

constexpr qreal kWideBody = 900;

TextMessage pictureMessage(const QString& id, qint64 w, qint64 h, QString url = {}, QString text = {}) {
    return TextMessage({.clientMsgID = id, .sendID = QStringLiteral("alice"), .text = std::move(text), .sendTime = 1000,
                        .mediaKind = QStringLiteral("image"), .mediaURL = std::move(url), .mediaWidth = w, .mediaHeight = h});
}

MediaBodyFacts factsOf(const TextMessage& m, QObject* owner = nullptr) {
    MediaBodyFacts f;
    f.message = m;
    f.time = QStringLiteral("12:30");
    f.mine = true;
    f.ticks = 2;
    f.owner = owner;
    return f;
}

void paintOnce(const MediaBody& b, qreal width) {
    QImage img(int(width), int(b.height(width)) + 1, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    b.paint(p, width);
}

bool reddishColor(const QColor& c) { return c.red() > 200 && c.blue() < 60; }
bool bluishColor(const QColor& c) { return c.blue() > 200 && c.red() < 60; }

QColor centreOf(const VisualBubble& b, qreal width) {
    QImage img(int(width), int(b.height(width)) + 1, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    b.paint(p, width);
    p.end();
    return img.pixelColor(b.geometry(width).picture.center().toPoint());
}

} // namespace

class MediaBubblesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        qzLangResetForTests();
        qzApplyLang(QzLang::zh);
        resetMediaServices();
        forgetPictureFailuresForTesting();
    }
    void cleanup() {
        resetMediaServices();
        qzLangResetForTests();
    }

    // The picture area follows the ratio within 340 wide and 160 to its width high; the haze
    // fills the bands unless the area's ratio is within 3 % of the picture's.
    void pictureAreas_data() {
        QTest::addColumn<qint64>("w");
        QTest::addColumn<qint64>("h");
        QTest::addColumn<qreal>("body");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<bool>("haze");
        QTest::newRow("portrait banded") << qint64(500) << qint64(1000) << kWideBody << QSize(340, 340) << true;
        QTest::newRow("panorama banded") << qint64(4000) << qint64(1000) << kWideBody << QSize(340, 160) << true;
        QTest::newRow("4:3 exact") << qint64(400) << qint64(300) << kWideBody << QSize(340, 255) << false;
        QTest::newRow("within 3 %") << qint64(1360) << qint64(1000) << kWideBody << QSize(340, 250) << false;
        QTest::newRow("narrow window") << qint64(400) << qint64(300) << qreal(240) << QSize(172, 160) << true;
    }
    void pictureAreas() {
        QFETCH(qint64, w);
        QFETCH(qint64, h);
        QFETCH(qreal, body);
        QFETCH(QSize, area);
        QFETCH(bool, haze);
        const VisualBubble b(factsOf(pictureMessage(QStringLiteral("c1"), w, h)));
        const QRectF pic = b.geometry(body).picture;
        QCOMPARE(pic.size().toSize(), area);
        QCOMPARE(visualNeedsHaze(pic.size(), b.ratio()), haze);
        // Mine sits on the right with the near margin.
        QCOMPARE(b.geometry(body).box.right(), body - 12);
    }

    // The 3 % rule on its own, at its edges.
    void hazeRule_data() {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("haze");
        QTest::newRow("equal") << QSizeF(300, 150) << 2.0 << false;
        QTest::newRow("2.9 % off") << QSizeF(300, 150) << 2.0 / 1.029 << false;
        QTest::newRow("3.1 % off") << QSizeF(300, 150) << 2.0 * 1.031 << true;
        QTest::newRow("unknown") << QSizeF(300, 150) << 0.0 << true;
    }
    void hazeRule() {
        QFETCH(QSizeF, area);
        QFETCH(double, ratio);
        QFETCH(bool, haze);
        QCOMPARE(visualNeedsHaze(area, ratio > 0 ? std::optional<double>(ratio) : std::nullopt), haze);
    }

    // A blank caption shows the message's text; both blank, the stamp sits on the picture.
    void captions_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("caption") << "  sunset " << "ignored" << "sunset";
        QTest::newRow("blank caption, text") << "   " << " hello " << "hello";
        QTest::newRow("both blank") << " " << "  " << "";
    }
    void captions() {
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        MediaBodyFacts f = factsOf(pictureMessage(QStringLiteral("c2"), 400, 300, {}, text));
        f.caption = caption;
        const VisualBubble b(f);
        QCOMPARE(b.caption(), shown);
        QCOMPARE(b.stampOnPicture(), shown.isEmpty());
        const auto g = b.geometry(kWideBody);
        QCOMPARE(g.caption.isNull(), shown.isEmpty());
        if (!shown.isEmpty()) QVERIFY(g.caption.top() >= g.picture.bottom());
    }

    // A picture without sizes paints at 4/3, learns its size from its first decode and asks once
    // to be painted again; every later bubble of the key is sized at once.
    void sizelessPictureLearnsItsRatio() {
        QObject owner;
        const QByteArray bytes = png(QSize(200, 100), Qt::red);
        const TextMessage m = TextMessage({.clientMsgID = QStringLiteral("s1"), .mediaKind = QStringLiteral("image"), .localBytes = bytes});
        int asked = 0;
        QString askedKey;
        MediaBodyFacts f = factsOf(m, &owner);
        f.refresh = [&](const QString& key) {
            ++asked;
            askedKey = key;
        };
        const VisualBubble first(f);
        QVERIFY(!first.ratio());
        QCOMPARE(first.geometry(kWideBody).picture.size().toSize(), QSize(340, 255));
        paintOnce(first, kWideBody);
        QVERIFY(waitUntil([&] { return asked > 0; }));
        QCOMPARE(asked, 1);
        QCOMPARE(askedKey, QStringLiteral("s1"));
        const VisualBubble again(f);
        QCOMPARE(again.ratio().value_or(0), 2.0);
        QCOMPARE(again.geometry(kWideBody).picture.size().toSize(), QSize(340, 170));
        // The picture is at hand now: painting asks nothing more.
        paintOnce(again, kWideBody);
        QTest::qWait(20);
        QCOMPARE(asked, 1);
    }

    // A decode larger than its bubble is scaled to it before the bubble is asked to repaint:
    // asked once, and the picture is there when it paints.
    void landedPictureShowsOnceScaled() {
        QObject owner;
        const TextMessage m = TextMessage({.clientMsgID = QStringLiteral("big1"), .mediaKind = QStringLiteral("image"),
                                           .mediaWidth = 1200, .mediaHeight = 900, .localBytes = png(QSize(1200, 900), Qt::red)});
        int asked = 0;
        MediaBodyFacts f = factsOf(m, &owner);
        f.refresh = [&](const QString&) { ++asked; };
        const VisualBubble bubble(f);
        QCOMPARE(bubble.geometry(kWideBody).picture.size().toSize(), QSize(340, 255));
        paintOnce(bubble, kWideBody);
        QVERIFY(waitUntil([&] { return asked > 0; }));
        QVERIFY(reddishColor(centreOf(bubble, kWideBody)));
        QTest::qWait(20);
        QCOMPARE(asked, 1);
    }

    // What may move, and what the frames of a moving picture are.
    void animationDecode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<int>("frames");
        QTest::newRow("two frames") << gifOf({0, 1}, 10) << qint64(1 << 20) << 2;
        QTest::newRow("one frame is still") << gifOf({0}) << qint64(1 << 20) << 0;
        QTest::newRow("png") << png(QSize(4, 4), Qt::red) << qint64(1 << 20) << 0;
        QTest::newRow("cut short") << gifOf({0, 1}).left(40) << qint64(1 << 20) << 0;
        QTest::newRow("over the budget") << gifOf({0, 1, 0}) << qint64(8) << 0;
    }
    void animationDecode() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, budget);
        QFETCH(int, frames);
        const AnimatedFrames f = decodeAnimation(bytes, QSize(100, 100), budget);
        QCOMPARE(f.frames.size(), frames);
        if (frames) QCOMPARE(f.cycleMs, 200); // two frames of 100 ms, never enlarged
        if (frames) QCOMPARE(f.frames.first().size(), QSize(1, 1));
        QCOMPARE(mayBeAnimated({}, {}, bytes), bytes.startsWith("GIF8"));
    }

    // A GIF in a bubble moves while it is painted and stops when nothing paints it.
    void movingPictureOnlyWhilePainted() {
        FakeClock clock;
        QObject owner;
        const TextMessage m({.clientMsgID = QStringLiteral("g1"), .mediaKind = QStringLiteral("image"),
                             .mediaName = QStringLiteral("a.gif"), .mediaWidth = 100, .mediaHeight = 100,
                             .localBytes = gifOf({0, 1})});
        int asked = 0;
        MediaBodyFacts f = factsOf(m, &owner);
        f.refresh = [&](const QString&) { ++asked; };
        const VisualBubble b(f);
        paintOnce(b, kWideBody); // the still picture's load
        QVERIFY(waitUntil([&] { return asked > 0; }));
        centreOf(b, kWideBody); // the frames' decode
        QVERIFY(waitUntil([&] { return asked > 1; }));
        QVERIFY2(reddishColor(centreOf(b, kWideBody)), "first frame");
        const int before = asked;
        clock.advance(100);
        QCOMPARE(asked, before + 1); // one repaint asked when the frame is over
        QVERIFY2(bluishColor(centreOf(b, kWideBody)), "second frame");
        clock.advance(100);
        QCOMPARE(asked, before + 2);
        // Not painted again (scrolled away): nothing more is asked, however long.
        clock.advance(5000);
        QCOMPARE(asked, before + 2);
        QCOMPARE(AnimatedPictures::instance().decodes(), 1);
        // Back on screen, it goes on from the frame of the moment.
        QVERIFY2(reddishColor(centreOf(b, kWideBody)), "5200 ms in");
        clock.advance(100);
        QCOMPARE(asked, before + 3);
    }

    // A GIF in an album tile moves as in its bubble, while it is painted; the album is then never
    // painted from a kept picture of its row.
    void movingTileOnlyWhilePainted() {
        AnimatedPictures::resetForTesting();
        FakeClock clock;
        QObject owner;
        MediaBodyFacts f = factsOf(TextMessage({.clientMsgID = QStringLiteral("t0"), .mediaKind = QStringLiteral("image"),
                                                .mediaName = QStringLiteral("a.gif"), .mediaWidth = 100, .mediaHeight = 100,
                                                .localBytes = gifOf({0, 1})}),
                                   &owner);
        f.items << f.message << pictureMessage(QStringLiteral("t1"), 100, 100);
        int asked = 0;
        f.refresh = [&](const QString&) { ++asked; };
        const AlbumMosaic a(f);
        QVERIFY(a.still());
        const auto tileCentre = [&] {
            QImage img(int(kWideBody), int(a.height(kWideBody)) + 1, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::white);
            QPainter p(&img);
            a.paint(p, kWideBody);
            p.end();
            return img.pixelColor(a.geometry(kWideBody).tiles[0].center().toPoint());
        };
        tileCentre(); // the still picture's load
        QVERIFY(waitUntil([&] { return asked > 0; }));
        tileCentre(); // the frames' decode
        QVERIFY(waitUntil([&] { return asked > 1; }));
        QVERIFY2(reddishColor(tileCentre()), "first frame");
        QVERIFY(!a.still());
        const int before = asked;
        clock.advance(100);
        QCOMPARE(asked, before + 1);
        QVERIFY2(bluishColor(tileCentre()), "second frame");
        // Not painted again: nothing more is asked.
        clock.advance(100);
        clock.advance(5000);
        QCOMPARE(asked, before + 2);
        QCOMPARE(AnimatedPictures::instance().decodes(), 1);
    }

    // My own picture: pending shows its bytes and turns; failed with nothing to show gets the
    // cover, and its red mark retries while the picture still opens.
    void ownPictureStates() {
        const TextMessage failed({.clientMsgID = QStringLiteral("f1"), .mediaKind = QStringLiteral("image"), .mediaWidth = 400,
                                  .mediaHeight = 300, .localStatus = QStringLiteral("failed")});
        const VisualBubble b(factsOf(failed));
        QVERIFY(!b.hasProvider());
        QVERIFY(!b.still() || failed.localStatus() != u"pending");
        const QRectF mark = b.failedMark(kWideBody);
        QVERIFY(!mark.isNull());
        QCOMPARE(b.hit(mark.center(), kWideBody).kind, MediaHit::Kind::Retry);
        const QRectF pic = b.geometry(kWideBody).picture;
        const MediaHit open = b.hit(pic.center(), kWideBody);
        QCOMPARE(open.kind, MediaHit::Kind::Media);
        QCOMPARE(open.id, QStringLiteral("f1"));
        // The cover darkens the haze where the spinner would be.
        QImage img(int(kWideBody), int(b.height(kWideBody)), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        b.paint(p, kWideBody);
        p.end();
        const QColor corner = img.pixelColor(pic.topLeft().toPoint() + QPoint(20, 40));
        QVERIFY2(corner.lightness() < 90, qPrintable(corner.name()));

        const TextMessage pending({.clientMsgID = QStringLiteral("p1"), .mediaKind = QStringLiteral("image"), .mediaWidth = 4,
                                   .mediaHeight = 3, .localStatus = QStringLiteral("pending"), .localBytes = png(QSize(4, 3), Qt::blue)});
        const VisualBubble sending(factsOf(pending));
        QVERIFY(sending.hasProvider());
        QVERIFY(!sending.still());
        QVERIFY(sending.failedMark(kWideBody).isNull());
    }

    // A video whose poster frame cannot be had: a playable one keeps the haze under its play
    // mark, one that cannot play gets the cover; its length shows as mm:ss.
    void videoWithoutFrame_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("cover");
        QTest::newRow("playable") << "https://media.example/v.mp4" << "" << false;
        QTest::newRow("failed send") << "" << "failed" << true;
    }
    void videoWithoutFrame() {
        QFETCH(QString, url);
        QFETCH(QString, status);
        QFETCH(bool, cover);
        QObject owner;
        const TextMessage m({.clientMsgID = QStringLiteral("v1"), .mediaKind = QStringLiteral("video"), .mediaURL = url, .mediaSeconds = 75,
                             .mediaWidth = 640, .mediaHeight = 480, .localStatus = status});
        // No host answers for frames here: the job ends with none, and is not asked again.
        QVERIFY(!QZ_AWAIT(videoFrameOf(m)));
        MediaBodyFacts f = factsOf(m, &owner);
        f.dark = false;
        const VisualBubble b(f);
        QVERIFY(b.broken());
        QCOMPARE(mediaClock(m.mediaSeconds()), QStringLiteral("01:15"));
        QImage img(int(kWideBody), int(b.height(kWideBody)), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        b.paint(p, kWideBody);
        p.end();
        const QRectF pic = b.geometry(kWideBody).picture;
        const QColor corner = img.pixelColor(pic.bottomLeft().toPoint() + QPoint(20, -40));
        QCOMPARE(corner.lightness() < 70, cover);
        if (cover) return;   // the cover lies over the pills too
        // The length pill's white text at the top left.
        bool white = false;
        for (int x = int(pic.left()) + 10; x < int(pic.left()) + 50 && !white; ++x)
            for (int y = int(pic.top()) + 10; y < int(pic.top()) + 24 && !white; ++y) white = img.pixelColor(x, y).lightness() > 240;
        QVERIFY(white);
    }

    void albumRowsTable_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("0 counts as 1") << 0 << QList<int>{1};
        QTest::newRow("2") << 2 << QList<int>{2};
        QTest::newRow("3") << 3 << QList<int>{1, 2};
        QTest::newRow("4") << 4 << QList<int>{2, 2};
        QTest::newRow("5") << 5 << QList<int>{2, 3};
        QTest::newRow("6") << 6 << QList<int>{3, 3};
        QTest::newRow("7") << 7 << QList<int>{3, 2, 2};
        QTest::newRow("8") << 8 << QList<int>{3, 3, 2};
        QTest::newRow("12 counts as 9") << 12 << QList<int>{3, 3, 3};
    }
    void albumRowsTable() {
        QFETCH(int, n);
        QFETCH(QList<int>, rows);
        QCOMPARE(albumRows(n), rows);
    }

    // The mosaic's tiles: a wide row of one at 0.62 of the width, square tiles in rows of more,
    // 1.5 apart; at most 9 shown; 340 wide on a wide window and never narrower than 160.
    void albumTiles_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<qreal>("body");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("firstHeight");
        QTest::addColumn<int>("shown");
        QTest::newRow("3 wide") << 3 << kWideBody << 340.0 << 210.8 << 3;
        QTest::newRow("3 narrow") << 3 << qreal(150) << 160.0 << 99.2 << 3;
        QTest::newRow("7") << 7 << kWideBody << 340.0 << (340.0 - 3) / 3 << 7;
        QTest::newRow("12") << 12 << kWideBody << 340.0 << (340.0 - 3) / 3 << 9;
    }
    void albumTiles() {
        QFETCH(int, n);
        QFETCH(qreal, body);
        QFETCH(qreal, width);
        QFETCH(qreal, firstHeight);
        QFETCH(int, shown);
        MediaBodyFacts f;
        for (int i = 0; i < n; ++i) f.items << pictureMessage(QStringLiteral("a%1").arg(i), 100, 100);
        f.message = f.items.first();
        const AlbumMosaic a(f);
        const auto g = a.geometry(body);
        QCOMPARE(g.box.width(), width);
        QCOMPARE(g.tiles.size(), shown);
        QVERIFY(qAbs(g.tiles[0].height() - firstHeight) < 0.01);
        if (n == 7) {
            QVERIFY(qAbs(g.tiles[3].top() - (g.tiles[0].bottom() + 1.5)) < 0.01);
            QCOMPARE(g.tiles[3].width(), g.tiles[3].height());   // rows of two are square too
            QCOMPARE(g.tiles[3].width(), (340 - 1.5) / 2);
        }
        const QList<MediaThumbSpot> spots = a.thumbs(body);
        QCOMPARE(spots.size(), shown);
        QCOMPARE(spots.last().radius, 6.0);
        const MediaHit h = a.hit(g.tiles.last().center(), body);
        QCOMPARE(h.kind, MediaHit::Kind::Media);
        QCOMPARE(h.id, QStringLiteral("a%1").arg(shown - 1));
    }

    // With a caption (or an item's text) the stamp goes under it; without, on the last tile.
    void albumStamp_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("itemText");
        QTest::addColumn<bool>("onTile");
        QTest::newRow("none") << "" << "" << true;
        QTest::newRow("blank") << "  " << " " << true;
        QTest::newRow("caption") << "trip" << "" << false;
        QTest::newRow("an item's text") << "" << "day two" << false;
    }
    void albumStamp() {
        QFETCH(QString, caption);
        QFETCH(QString, itemText);
        QFETCH(bool, onTile);
        MediaBodyFacts f;
        f.items << pictureMessage(QStringLiteral("b0"), 10, 10) << pictureMessage(QStringLiteral("b1"), 10, 10, {}, itemText);
        f.message = f.items.first();
        f.caption = caption;
        const AlbumMosaic a(f);
        QCOMPARE(a.stampOnTile(), onTile);
        QCOMPARE(a.geometry(kWideBody).caption.isNull(), onTile);
    }

    // The registry: what counts, who wins, and registrations that move and end.
    void originPicks_data() {
        QTest::addColumn<QList<QRectF>>("rects");
        QTest::addColumn<int>("winner");   // -1: none
        const QSize screen(1000, 800);
        Q_UNUSED(screen);
        QTest::newRow("too thin") << QList<QRectF>{QRectF(10, 10, 3, 100)} << -1;
        QTest::newRow("off screen") << QList<QRectF>{QRectF(10, -300, 100, 100)} << -1;
        QTest::newRow("exactly 24 on screen") << QList<QRectF>{QRectF(996, 794, 4, 10)} << 0;
        QTest::newRow("23 on screen") << QList<QRectF>{QRectF(996, 794.25, 4, 10)} << -1;
        QTest::newRow("half off keeps its whole rect") << QList<QRectF>{QRectF(-50, 0, 100, 100)} << 0;
        QTest::newRow("larger visible part wins") << QList<QRectF>{QRectF(0, 0, 100, 100), QRectF(-90, 0, 100, 100)} << 0;
        QTest::newRow("tie: the later one") << QList<QRectF>{QRectF(0, 0, 100, 100), QRectF(200, 0, 100, 100)} << 1;
        QTest::newRow("beyond 4000 counts as 4000")
            << QList<QRectF>{QRectF(0, 0, 5000, 10), QRectF(0, 100, 4500, 10)} << 1;
    }
    void originPicks() {
        QFETCH(QList<QRectF>, rects);
        QFETCH(int, winner);
        std::vector<std::unique_ptr<MediaOriginAnchor>> anchors;
        for (const QRectF& r : rects)
            anchors.push_back(std::make_unique<MediaOriginAnchor>(QStringLiteral("m1"), 14, [r] { return std::optional<QRectF>(r); }));
        const QSize screen = rects.first().width() > 4000 ? QSize(6000, 800) : QSize(1000, 800);
        const std::optional<MediaOrigin> o = peekMediaOrigin(QStringLiteral("m1"), screen);
        QCOMPARE(o.has_value(), winner >= 0);
        if (o) {
            QCOMPARE(o->rect, rects[winner]);
            QCOMPARE(o->radius, 14.0);
        }
    }

    void originLifetimes() {
        const int before = mediaOriginKeys();
        {
            const MediaOriginAnchor none(QString(), 2, [] { return std::optional<QRectF>(QRectF(0, 0, 50, 50)); });
            QCOMPARE(mediaOriginKeys(), before);
            QVERIFY(!peekMediaOrigin(QString(), QSize(100, 100)));
        }
        auto a = std::make_unique<MediaOriginAnchor>(QStringLiteral("k1"), 6, [] { return std::optional<QRectF>(QRectF(0, 0, 50, 50)); });
        auto b = std::make_unique<MediaOriginAnchor>(QStringLiteral("k1"), 2, [] { return std::optional<QRectF>(QRectF(60, 0, 50, 50)); });
        QCOMPARE(peekMediaOrigin(QStringLiteral("k1"), QSize(500, 500))->radius, 2.0);
        // Registered again, the first moves to the end and wins the tie.
        a->rebuild(QStringLiteral("k1"), 6);
        QCOMPARE(peekMediaOrigin(QStringLiteral("k1"), QSize(500, 500))->radius, 6.0);
        // Re-keyed: the same view shows another message now.
        b->rebuild(QStringLiteral("k2"), 2);
        QCOMPARE(peekMediaOrigin(QStringLiteral("k2"), QSize(500, 500))->rect, QRectF(60, 0, 50, 50));
        a.reset();
        QVERIFY(!peekMediaOrigin(QStringLiteral("k1"), QSize(500, 500)));
        QCOMPARE(mediaOriginKeys(), before + 1);
        b.reset();
        QCOMPARE(mediaOriginKeys(), before);
    }
};

QZ_TEST(MediaBubblesTest)
#include "media_bubbles_test.moc"
