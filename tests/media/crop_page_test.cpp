// The crop tools: their geometry as tables, and both pages driven by real presses and drags.

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QtEndian>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "kit/media_pages.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/page_routes.h"
#include "media/crop_page.h"
#include "picture_bombs.h"
#include "picture_fixture.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;
using namespace qz::crop_geometry;


// Checks the crop tools in two layers: geometry functions against tables of numbers, then the face
// page and the frame page opened through their routes and worked with real presses. A typical page
// test encodes a picture split into a red and a blue part, pushes the route with its own argument
// type, waits for the decode, drags or clicks, and reads the bytes the page closes with; the
// colour at chosen pixels tells which part was kept. Language and theme are shared by the whole
// process, so they are set before a page is built and put back afterwards.
class CropPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test, so the crop pages are installed before any
    // test pushes their routes.
    void initTestCase() { installCropPages(); }
    void init() {
        qzLangResetForTests();
        qzApplyLang(QzLang::zh);
    }
    // Qt Test runs this after each test and each data row, also when a check has failed and
    // returned early, so the English case can't leak into the next one.
    void cleanup() { qzLangResetForTests(); }

    void facePanLimits_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<QPointF>("offset");
        // At zoom 1 the 640 x 480 picture covers the 320 square at scale 2/3 and measures 426.67 x
        // 320. The spare width is 106.67, half of it on each side, so a pan of 100 stops at 53.33,
        // which is 160 / 3.
        QTest::newRow("right to the limit") << 1.0 << QPointF() << QPointF(100, 0) << QPointF(160.0 / 3, 0);
        // The height fits the square exactly at zoom 1, so the 40 pixels of vertical pan come to
        // nothing.
        QTest::newRow("left to the limit") << 1.0 << QPointF() << QPointF(-100, 40) << QPointF(-160.0 / 3, 0);
        QTest::newRow("inside the limit") << 1.0 << QPointF() << QPointF(20, 0) << QPointF(20, 0);
        // At zoom 2 the picture measures 853.33 x 640, which leaves 426.67 - 160 = 266.67 sideways
        // and 320 - 160 = 160 up and down.
        QTest::newRow("zoomed: room both ways") << 2.0 << QPointF() << QPointF(500, 500) << QPointF(853.34 / 2 - 160, 160);
        // The slider's zoom out pans by nothing, which pulls the offset back in.
        QTest::newRow("zoomed out after panning") << 1.0 << QPointF(200, 100) << QPointF() << QPointF(160.0 / 3, 0);
    }
    void facePanLimits() {
        QFETCH(double, zoom);
        QFETCH(QPointF, start);
        QFETCH(QPointF, delta);
        QFETCH(QPointF, offset);
        const QPointF got = pan({640, 480}, zoom, start, delta);
        // The table rounds 853.33 up to 853.34, which puts its expected offset about 0.003 off;
        // the tolerance of 0.01 leaves room for that.
        QVERIFY2(std::abs(got.x() - offset.x()) < 0.01 && std::abs(got.y() - offset.y()) < 0.01,
                 qPrintable(QStringLiteral("%1, %2").arg(got.x()).arg(got.y())));
    }

    void faceSourceSquare() {
        QCOMPARE(coverScale({640, 480}), 2.0 / 3);
        // A 320 square at scale 2/3 takes 480 source pixels each way. Centred in a width of 640 it
        // starts at (640 - 480) / 2 = 80, and it uses the full height.
        const QRectF centre = faceSource({640, 480}, 1, {});
        QVERIFY(std::abs(centre.left() - 80) < 1e-9 && std::abs(centre.top()) < 1e-9);
        QVERIFY(std::abs(centre.width() - 480) < 1e-9 && std::abs(centre.height() - 480) < 1e-9);
        // Shifted fully right, the picture's left edge shows.
        QVERIFY(std::abs(faceSource({640, 480}, 1, {160.0 / 3, 0}).left()) < 1e-9);
    }

    void frameDrags_data() {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<QRectF>("frame");
        const QRectF start(QPointF(0.06, 0.06), QPointF(0.94, 0.94));
        // Frames are in fractions of the picture, and a side can't shrink below 0.12. The left
        // edge, sent to 2.06, therefore stops at 0.94 - 0.12 = 0.82 and doesn't cross the right
        // one.
        QTest::newRow("left past the right stops short") << int(CropHandle::left) << QPointF(2, 0)
                                                          << QRectF(QPointF(0.82, 0.06), QPointF(0.94, 0.94));
        QTest::newRow("left past the border") << int(CropHandle::left) << QPointF(-1, 0) << QRectF(QPointF(0, 0.06), QPointF(0.94, 0.94));
        QTest::newRow("bottom up past the top") << int(CropHandle::bottom) << QPointF(0, -2)
                                                << QRectF(QPointF(0.06, 0.06), QPointF(0.94, 0.18));
        // Each edge of the corner is limited by itself: the right one would reach 1.04 and stops
        // at 1, while the top goes the full way from 0.06 to 0.26.
        QTest::newRow("corner moves two edges") << int(CropHandle::topRight) << QPointF(0.1, 0.2)
                                                << QRectF(QPointF(0.06, 0.26), QPointF(1, 0.94));
        // A move is limited as a whole, so the size of 0.88 survives: the left would be -0.44 and
        // becomes 0, the bottom would be 1.24 and becomes 1, which puts the top at 0.12.
        QTest::newRow("move keeps its size at a border") << int(CropHandle::move) << QPointF(-0.5, 0.3)
                                                         << QRectF(QPointF(0, 0.12), QPointF(0.88, 1));
        QTest::newRow("nothing held") << int(CropHandle::none) << QPointF(0.3, 0.3) << start;
    }
    void frameDrags() {
        QFETCH(int, handle);
        QFETCH(QPointF, by);
        QFETCH(QRectF, frame);
        const QRectF got = drag(QRectF(QPointF(0.06, 0.06), QPointF(0.94, 0.94)), CropHandle(handle), by.x(), by.y());
        // Edges are compared one by one. QRectF stores a corner and a size, so right and bottom
        // are sums and may differ from the table in their last digits.
        for (const auto& [a, b] : {std::pair{got.left(), frame.left()}, {got.top(), frame.top()}, {got.right(), frame.right()},
                                   {got.bottom(), frame.bottom()}})
            QVERIFY2(std::abs(a - b) < 1e-9, qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.left()).arg(got.top()).arg(got.right()).arg(got.bottom())));
    }

    void frameGrabs_data() {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("handle");
        // The crop rectangle is 100 .. 500 by 100 .. 400.
        QTest::newRow("corner from inside") << QPointF(120, 120) << int(CropHandle::topLeft);
        // The point lies 27 pixels outside on both axes and still takes the corner. The next row,
        // 29 pixels out, takes nothing, so the reach ends between the two.
        QTest::newRow("corner from outside") << QPointF(527, 427) << int(CropHandle::bottomRight);
        QTest::newRow("just past the grab") << QPointF(529, 250) << int(CropHandle::none);
        QTest::newRow("right edge") << QPointF(510, 250) << int(CropHandle::right);
        QTest::newRow("top edge") << QPointF(300, 80) << int(CropHandle::top);
        // More than the reach away from every edge, a press inside the rectangle moves the whole
        // frame.
        QTest::newRow("inside moves") << QPointF(300, 250) << int(CropHandle::move);
        QTest::newRow("far outside") << QPointF(800, 700) << int(CropHandle::none);
    }
    void frameGrabs() {
        QFETCH(QPointF, at);
        QFETCH(int, handle);
        QCOMPARE(int(hit(QRectF(QPointF(100, 100), QPointF(500, 400)), at)), handle);
    }

    void frameLayoutAndOutput() {
        // The scale is the smaller of 400 / 1000 and 400 / 500, here 0.4. That gives 400 x 200,
        // centred with 100 above and below.
        QCOMPARE(fitInside({1000, 500}, {400, 400}), QRectF(0, 100, 400, 200));
        QCOMPARE(fitInside({500, 1000}, {400, 400}), QRectF(100, 0, 200, 400));
        QCOMPARE(outputSize(QRectF(QPointF(0.06, 0.06), QPointF(0.94, 0.94)), {1000, 500}), QSize(880, 440));
        // A frame without area still gives one pixel each way, so the output is never an empty
        // image.
        QCOMPARE(outputSize(QRectF(QPointF(0.5, 0.5), QPointF(0.5, 0.5)), {1000, 500}), QSize(1, 1));
    }

    // A photo stored on its side, cropped untouched: upright, the middle 88 % of each side
    // (2640 x 3520), written at the size it is sent at: 1200 x 1600.
    void frameCropUntouchedIsUpright() {
        const QByteArray photo = turnedJpeg(split({4000, 3000}, 2000));
        Pushed w(routes::kFrameCrop, std::any(FrameCropPageArgs{photo}));
        auto* page = qobject_cast<FrameCropPage*>(w.page);
        QVERIFY(page);
        // The action stays disabled until the picture is decoded; before that there is nothing to
        // crop.
        QVERIFY(!page->action()->isEnabled());
        QVERIFY(loaded(page));
        QVERIFY(page->action()->isEnabled());
        QTest::mouseClick(page->action(), Qt::LeftButton);
        // The click puts the page in its busy state at once and disables the action, so a second
        // click can't start another save.
        QVERIFY(page->busy());
        QVERIFY(!page->action()->isEnabled());
        const QImage out = QImage::fromData(w.closedWith().toBytes());
        QCOMPARE(out.size(), QSize(1200, 1600));
        // The stored left half is the top once turned.
        QVERIFY(reddish(out.pixel(600, 90)));
        // The colours meet near row 800 of 1600. The samples at 90 and 1500 keep well away from
        // there, where scaling and JPEG coding mix red with blue.
        QVERIFY(bluish(out.pixel(600, 1500)));
    }

    void frameCropDrags() {
        Pushed w(routes::kFrameCrop, std::any(FrameCropPageArgs{encoded(split({1000, 500}, 500))}));
        auto* page = qobject_cast<FrameCropPage*>(w.page);
        QVERIFY(loaded(page));
        QVERIFY(page->imageRect().width() > 0);
        saveGrab(&w.nav, QStringLiteral("frame_crop_zh"));
        QWidget* area = page->area();
        const QRectF r = page->cropRect();
        // The left edge dragged far past the right one stops 12 % short of it.
        dragOn(area, QPointF(r.left() + 5, r.center().y()), QPointF(r.right() + 300, r.center().y()));
        // Releasing the mouse lets go of the edge; a handle still held would follow the next drag.
        QCOMPARE(page->handle(), CropHandle::none);
        QVERIFY(std::abs(page->frame().left() - (0.94 - 0.12)) < 1e-9);
        // The whole frame pushed against the top left keeps its size.
        const QRectF small = page->cropRect();
        const QSizeF before = page->frame().size();
        // The press lies inside the narrowed frame, clear of its edges, so it moves the frame. The
        // target is far outside the picture, which forces both limits at once.
        dragOn(area, small.center() + QPointF(0, 40), small.center() + QPointF(-2000, -2000));
        QCOMPARE(page->frame().topLeft(), QPointF(0, 0));
        QVERIFY(std::abs(page->frame().width() - before.width()) < 1e-9 && std::abs(page->frame().height() - before.height()) < 1e-9);
        QTest::mouseClick(page->action(), Qt::LeftButton);
        const QImage out = QImage::fromData(w.closedWith().toBytes());
        // The frame is now 0.12 x 0.88 of 1000 x 500, which is 120 x 440. It covers columns 0 to
        // 120, all left of the colour change at 500.
        QCOMPARE(out.size(), QSize(120, 440));
        QVERIFY(reddish(out.pixel(60, 220)));
    }

    // The 640 x 480 face: untouched it gives the centre, panned fully right the left edge.
    void faceCropSavesSquare_data() {
        QTest::addColumn<int>("dragX");
        QTest::addColumn<bool>("leftRed");
        QTest::newRow("untouched: the centre") << 0 << false;
        // The drag of 200 is well past the 53.33 the picture can move, so the exact distance
        // doesn't matter.
        QTest::newRow("panned right: the left edge") << 200 << true;
    }
    void faceCropSavesSquare() {
        QFETCH(int, dragX);
        QFETCH(bool, leftRed);
        // Red for the 80 columns the centre square leaves out on the left.
        Pushed w(routes::kCrop, std::any(CropPageArgs{encoded(split({640, 480}, 80)), QStringLiteral("裁剪头像")}));
        auto* page = qobject_cast<CropPage*>(w.page);
        QVERIFY(loaded(page));
        QCOMPARE(page->action()->property("text").toString(), QStringLiteral("裁剪"));
        saveGrab(&w.nav, QStringLiteral("face_crop_zh"));
        if (dragX) dragOn(page->square(), {100, 160}, {100.0 + dragX, 200});
        // The drag also goes 40 pixels down, but at zoom 1 there is no vertical room.
        QCOMPARE(page->offset().y(), 0.0);
        QTest::mouseClick(page->action(), Qt::LeftButton);
        const QImage out = QImage::fromData(w.closedWith().toBytes());
        QCOMPARE(out.size(), QSize(512, 512));
        // Panned right, the source starts at column 0 and its 80 red columns fill about 85 of the
        // 512 written ones, so column 4 is red. Untouched, the source starts at column 80 and
        // holds no red.
        QCOMPARE(reddish(out.pixel(4, 256)), leftRed);
        QVERIFY(bluish(out.pixel(508, 256)));
    }

    void faceZoomOutPullsBack() {
        Pushed w(routes::kCrop, std::any(CropPageArgs{encoded(split({640, 480}, 80)), QStringLiteral("裁剪头像")}));
        auto* page = qobject_cast<CropPage*>(w.page);
        QVERIFY(loaded(page));
        // The slider counts in hundredths, so 300 is zoom 3. The picture then measures 1280 x 960,
        // with room for 480 sideways and 320 vertically, and the drag of 290 fits within both.
        page->slider()->setValue(300);
        QCOMPARE(page->zoom(), 3.0);
        dragOn(page->square(), {10, 10}, {300, 300});
        QVERIFY(page->offset().y() > 100);
        page->slider()->setValue(100);
        // Back at zoom 1 the limits shrink to 53.33 and 0. The stored offset must be brought
        // inside them at once, or the square would show empty space beside the picture.
        QCOMPARE(page->offset(), QPointF(160.0 / 3, 0));
    }

    // The face crop follows the app's brightness: its page and ink are the theme's, light or dark.
    void faceCropLightAndDark() {
        const bool before = KxTheme::instance()->dark();
        QColor backgrounds[2];
        for (const bool dark : {false, true}) {
            KxTheme::instance()->setDark(dark);
            // Built after the theme is set and destroyed at the end of each round, so each
            // brightness is checked on a page of its own.
            Pushed w(routes::kCrop, std::any(CropPageArgs{encoded(split({640, 480}, 80)), QStringLiteral("裁剪头像")}), {420, 720});
            auto* page = qobject_cast<CropPage*>(w.page);
            QVERIFY(loaded(page));
            backgrounds[dark] = page->palette().color(QPalette::Window);
            QCOMPARE(backgrounds[dark], Kx::surface(page));
            saveGrab(&w.nav, dark ? QStringLiteral("face_crop_dark_zh") : QStringLiteral("face_crop_light_zh"));
        }
        KxTheme::instance()->setDark(before);
        // The bool serves as the index: entry 0 is the light background, entry 1 the dark one.
        QVERIFY(backgrounds[0].lightness() > backgrounds[1].lightness());
    }

    // A picture whose decode would hold more than the decode budget at any size is refused with
    // a text that says so; a large one that can be read smaller is edited at the size the budget
    // allows (a JPEG at a quarter), never decoded whole.
    void pictureBeyondTheBudget_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("decoded"); // invalid: refused
        const QByteArray progressive = jpegDeclaring(10000, JpegScans::progressive);
        QTest::newRow("face, progressive JPEG") << routes::kCrop << progressive << QSize();
        QTest::newRow("frame, progressive JPEG") << routes::kFrameCrop << progressive << QSize();
        // A quarter of 10000 is 2500 on each side. The progressive rows declare the same size and
        // are refused, so the kind of scan decides here, not the dimensions.
        QTest::newRow("face, baseline JPEG") << routes::kCrop << jpegDeclaring(10000, JpegScans::baseline) << QSize(2500, 2500);
    }
    void pictureBeyondTheBudget() {
        QFETCH(QString, route);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, decoded);
        // std::any gives back only the exact type it holds, so the argument struct has to be
        // picked together with the route.
        const std::any args = route == routes::kCrop ? std::any(CropPageArgs{bytes, QStringLiteral("裁剪头像")})
                                                     : std::any(FrameCropPageArgs{bytes});
        Pushed w(route, args);
        // Both pages are reached through this type, which lets one test body serve either route.
        auto* page = qobject_cast<PictureToolPage*>(w.page);
        QVERIFY(page);
        // Either outcome ends the wait, so a refusal where a decode was expected fails at the
        // comparison below and not by running out the 20 seconds.
        QVERIFY(waitUntil([&] { return page->decoded() || page->error(); }, 20000));
        if (decoded.isValid()) {
            QCOMPARE(page->pictureSize(), decoded);
            return;
        }
        QLabel* message = w.page->findChild<QLabel*>(QStringLiteral("CropMessage"));
        QVERIFY(waitUntil([&] { return message->isVisible(); }, 5000));
        QCOMPARE(message->text(), QStringLiteral("图片太大，无法处理"));
        QVERIFY(!w.page->findChild<QWidget*>(QStringLiteral("CropAction"))->isEnabled());
    }

    void undecodablePictureAndBack_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("face") << routes::kCrop;
        QTest::newRow("frame") << routes::kFrameCrop;
    }
    void undecodablePictureAndBack() {
        QFETCH(QString, route);
        const QByteArray junk("not a picture");
        const std::any args = route == routes::kCrop ? std::any(CropPageArgs{junk, QStringLiteral("裁剪头像")})
                                                     : std::any(FrameCropPageArgs{junk});
        Pushed w(route, args);
        QLabel* message = w.page->findChild<QLabel*>(QStringLiteral("CropMessage"));
        QVERIFY(waitUntil([&] { return message->isVisible(); }, 5000));
        // Unreadable bytes get a text of their own, apart from the one for a picture that is too
        // large.
        QCOMPARE(message->text(), QStringLiteral("这张图片打不开"));
        QWidget* action = w.page->findChild<QWidget*>(QStringLiteral("CropAction"));
        QVERIFY(!action->isEnabled());
        QTest::mouseClick(w.page->findChild<QAbstractButton*>(QStringLiteral("PageBack")), Qt::LeftButton);
        // Leaving by the back button closes the page with a null value, which a caller can tell
        // from the bytes of a saved crop.
        QVERIFY(w.closedWith().isNull());
    }

    void pagesInEnglish() {
        qzApplyLang(QzLang::en);
        Pushed face(routes::kCrop, std::any(CropPageArgs{encoded(split({640, 480}, 80)), QStringLiteral("裁剪头像")}), {420, 720});
        auto* crop = qobject_cast<CropPage*>(face.page);
        QVERIFY(loaded(crop));
        QCOMPARE(crop->action()->property("text").toString(), QStringLiteral("Crop"));
        saveGrab(&face.nav, QStringLiteral("face_crop_en"));
        Pushed frame(routes::kFrameCrop, std::any(FrameCropPageArgs{encoded(split({1000, 500}, 500))}));
        auto* page = qobject_cast<FrameCropPage*>(frame.page);
        QVERIFY(loaded(page));
        QCOMPARE(page->action()->property("text").toString(), QStringLiteral("Done"));
        saveGrab(&frame.nav, QStringLiteral("frame_crop_en"));
    }

    // Leaving while the picture still decodes: nothing is left to touch the page.
    void typedOpenersAnswerNoneOnBack() {
        QzNavigator nav;
        nav.resize(800, 600);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        // The opener is given no navigator; it uses the one set here, so this has to come before
        // the call.
        QzRail::setNavigator(&nav);
        auto opened = openFrameCropPage(FrameCropPageArgs{encoded(split({64, 32}, 10))});
        QVERIFY(waitUntil([&] { return nav.depth() == 2; }, 2000));
        // Popped as soon as the page is on the stack, without waiting for it to load.
        nav.pop();
        // The task must still finish, with an empty optional; a task left hanging would keep its
        // caller waiting for good.
        QCOMPARE(await(std::move(opened)), std::optional<QByteArray>());
        // The navigator is a local, so the rail must let go of its address before it is destroyed.
        QzRail::setNavigator(nullptr);
    }
};

QZ_TEST(CropPageTest)
#include "crop_page_test.moc"
