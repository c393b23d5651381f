// The markup page driven by real presses and drags: dots, strokes, the eraser, undo and redo, the
// colour bar, the result at the picture's own size, and a render that gives nothing.

#include <QAbstractButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <memory>

#include "base/l10n.h"
#include "kit/media_pages.h"
#include "bridge/media_prep.h"
#include "kit/kx_style.h"
#include "media/crop_page.h"
#include "media/markup_page.h"
#include "picture_fixture.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

QImage plain(QSize size, QColor color) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

MarkupPage* markupOf(Pushed& w) { return qobject_cast<MarkupPage*>(w.page); }

QPointF mid(const QRectF& r) { return r.center(); }

// A page whose render gives nothing, as a failed encode does.
class SilentRender : public PictureToolPage {
public:
    SilentRender() : PictureToolPage(nullptr) { startLoading(encoded(plain({8, 8}, Qt::red))); }
    // The render waits for the test's word, so the busy state can be seen before it ends.
    void save(std::shared_ptr<QSemaphore> go) {
        renderAndClose([go] { go->acquire(); return QByteArray(); }, L(QStringLiteral("批注没有保存下来")));
    }
    int refreshes = 0;

protected:
    void pictureShown() override {}
    void pictureFailed() override {}
    void refresh() override { ++refreshes; }
};

} // namespace

class MarkupPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        installMarkupPage();
        installCropPages();
    }
    void init() {
        qzLangResetForTests();
        qzApplyLang(QzLang::zh);
    }
    void cleanup() { qzLangResetForTests(); }

    void colors_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<QColor>("color");
        QTest::newRow("red at the start") << 0.0 << QColor(255, 36, 36);
        QTest::newRow("below the bar clamps") << -3.0 << QColor(255, 36, 36);
        QTest::newRow("hue 165") << 0.39 << QColor(36, 255, 200);
        QTest::newRow("brown") << 0.78 << QColor(0x5A, 0x3A, 0x22);
        QTest::newRow("black") << 0.78 + 0.22 * 0.35 << QColor(0, 0, 0);
        QTest::newRow("grey") << 0.78 + 0.22 * 0.7 << QColor(0xBD, 0xBD, 0xBD);
        QTest::newRow("white at the end") << 1.0 << QColor(255, 255, 255);
        QTest::newRow("above the bar clamps") << 7.0 << QColor(255, 255, 255);
    }
    void colors() {
        QFETCH(double, t);
        QFETCH(QColor, color);
        const QColor got = markupColor(t);
        QVERIFY2(std::abs(got.red() - color.red()) <= 1 && std::abs(got.green() - color.green()) <= 1 &&
                     std::abs(got.blue() - color.blue()) <= 1 && got.alpha() == 255,
                 qPrintable(got.name()));
    }

    // A tap leaves a dot and one undo step; the eraser that touches nothing adds none; one that
    // takes strokes is one step however many it took; a new stroke after an undo clears redo.
    void strokesEraserAndSteps() {
        Pushed w(routes::kMarkup, std::any(MarkupPageArgs{encoded(plain({800, 600}, Qt::white))}));
        MarkupPage* page = markupOf(w);
        QVERIFY(page);
        QVERIFY(loaded(page));
        QWidget* area = page->area();
        const QRectF r = page->imageRect();
        QVERIFY(r.width() > 100);
        QVERIFY(!page->cell(QStringLiteral("undo"))->isEnabled());

        QTest::mouseClick(area, Qt::LeftButton, {}, mid(r).toPoint());
        QCOMPARE(page->strokes().size(), 1);
        QCOMPARE(page->strokes()[0].points.size(), 2);
        QCOMPARE(page->strokes()[0].points[0], page->strokes()[0].points[1]);
        QCOMPARE(page->undoSteps(), 1);
        QVERIFY(page->cell(QStringLiteral("undo"))->isEnabled());
        // The dot shows in the pen's colour.
        const QImage shot = area->grab().toImage();
        const QRgb dot = shot.pixel((mid(r) * shot.devicePixelRatio()).toPoint());
        QVERIFY2(qRed(dot) > 200 && qGreen(dot) < 80, qPrintable(QColor(dot).name()));

        // Another colour for the next stroke; the dot keeps its own.
        QTest::mouseClick(page->colorBar(), Qt::LeftButton, {}, QPoint(int(page->colorBar()->width() * 0.5), 17));
        QVERIFY(std::abs(page->tone() - 0.5) < 0.01);
        dragOn(area, r.topLeft() + QPointF(20, 20), r.topLeft() + QPointF(200, 20));
        QCOMPARE(page->strokes().size(), 2);
        QCOMPARE(page->strokes()[0].color, markupColor(0));
        QCOMPARE(page->strokes()[1].color, markupColor(page->tone()));
        QCOMPARE(page->undoSteps(), 2);

        QTest::mouseClick(page->cell(QStringLiteral("eraser")), Qt::LeftButton);
        QVERIFY(page->erasing());
        dragOn(area, r.bottomRight() - QPointF(20, 20), r.bottomRight() - QPointF(60, 20));
        QCOMPARE(page->strokes().size(), 2);
        QCOMPARE(page->undoSteps(), 2);
        // One sweep over both strokes: one step.
        dragOn(area, r.topLeft() + QPointF(100, 25), mid(r) + QPointF(0, 10), 20);
        QCOMPARE(page->strokes().size(), 0);
        QCOMPARE(page->undoSteps(), 3);
        QTest::mouseClick(page->cell(QStringLiteral("undo")), Qt::LeftButton);
        QCOMPARE(page->strokes().size(), 2);
        QCOMPARE(page->redoSteps(), 1);
        QTest::mouseClick(page->cell(QStringLiteral("redo")), Qt::LeftButton);
        QCOMPARE(page->strokes().size(), 0);
        QTest::mouseClick(page->cell(QStringLiteral("undo")), Qt::LeftButton);
        QCOMPARE(page->redoSteps(), 1);

        QTest::mouseClick(page->cell(QStringLiteral("pen")), Qt::LeftButton);
        dragOn(area, mid(r) + QPointF(-50, 80), mid(r) + QPointF(50, 80));
        QCOMPARE(page->strokes().size(), 3);
        QCOMPARE(page->redoSteps(), 0);
        QVERIFY(!page->cell(QStringLiteral("redo"))->isEnabled());

        // A stroke that starts on the margin draws nothing, even once it moves inside.
        const int before = int(page->strokes().size());
        const QPointF outside = r.left() > 10 ? QPointF(r.left() / 2, r.center().y()) : QPointF(r.center().x(), r.top() / 2);
        QVERIFY(!r.contains(outside));
        dragOn(area, outside, mid(r));
        QCOMPARE(page->strokes().size(), before);
        saveGrab(&w.nav, QStringLiteral("markup_zh"));
        QTest::mouseClick(page->cell(QStringLiteral("cancel")), Qt::LeftButton);
        QVERIFY(w.closedWith().isNull());
    }

    // Nothing drawn, or everything drawn then erased: the very bytes that came in.
    void doneWithoutStrokesGivesInput_data() {
        QTest::addColumn<bool>("drawAndErase");
        QTest::newRow("untouched") << false;
        QTest::newRow("drawn and erased") << true;
    }
    void doneWithoutStrokesGivesInput() {
        QFETCH(bool, drawAndErase);
        const QByteArray jpeg = encoded(plain({640, 480}, Qt::darkGreen), "JPEG");
        Pushed w(routes::kMarkup, std::any(MarkupPageArgs{jpeg}));
        MarkupPage* page = markupOf(w);
        QVERIFY(loaded(page));
        if (drawAndErase) {
            const QRectF r = page->imageRect();
            dragOn(page->area(), mid(r), mid(r) + QPointF(40, 0));
            QTest::mouseClick(page->cell(QStringLiteral("eraser")), Qt::LeftButton);
            QTest::mouseClick(page->area(), Qt::LeftButton, {}, mid(r).toPoint());
            QVERIFY(page->strokes().isEmpty());
        }
        QTest::mouseClick(page->cell(QStringLiteral("done")), Qt::LeftButton);
        QCOMPARE(w.closedWith().toBytes(), jpeg);
    }

    // Shown at half its size, the picture gets strokes twice as wide: 8.4 px, as seen on screen.
    void strokesScaleToThePicture() {
        // A very wide probe first: the drawing area's width is the width it is shown at.
        double shownWidth = 0;
        {
            Pushed probe(routes::kMarkup, std::any(MarkupPageArgs{encoded(plain({4000, 100}, Qt::white))}));
            QVERIFY(loaded(markupOf(probe)));
            shownWidth = markupOf(probe)->imageRect().width();
        }
        const int width = int(std::lround(shownWidth * 2));
        Pushed w(routes::kMarkup, std::any(MarkupPageArgs{encoded(plain({width, width / 4}, Qt::white))}));
        MarkupPage* page = markupOf(w);
        QVERIFY(loaded(page));
        const QRectF r = page->imageRect();
        QVERIFY(std::abs(r.width() - shownWidth) < 1);
        const double y = r.center().y();
        dragOn(page->area(), QPointF(r.left() + 20, y), QPointF(r.right() - 20, y));
        QTest::mouseClick(page->cell(QStringLiteral("done")), Qt::LeftButton);
        QVERIFY(page->busy());
        QVERIFY(!page->cell(QStringLiteral("done"))->isEnabled());
        const QImage out = QImage::fromData(w.closedWith().toBytes());
        // Written at most at the size it is sent at; the stroke keeps its share of the picture.
        QCOMPARE(out.size(), shrunkSize(QSize(width, width / 4)));
        const double expected = 4.2 * out.width() / shownWidth;
        // The stroke's thickness across one column, from how far white turned red.
        const int x = out.width() / 2;
        double covered = 0;
        for (int row = 0; row < out.height(); ++row) covered += (255 - qGreen(out.pixel(x, row))) / double(255 - 36);
        QVERIFY2(std::abs(covered - expected) < 0.6, qPrintable(QStringLiteral("%1 of %2").arg(covered).arg(expected)));
    }

    // A photo stored on its side: cropped untouched, marked up, out comes an upright PNG of the
    // sent size, 1200 x 1600.
    void turnedPhotoCroppedAndMarkedUp() {
        Pushed crop(routes::kFrameCrop, std::any(FrameCropPageArgs{turnedJpeg(split({4000, 3000}, 2000))}));
        auto* framePage = qobject_cast<FrameCropPage*>(crop.page);
        QVERIFY(loaded(framePage));
        QTest::mouseClick(framePage->action(), Qt::LeftButton);
        const QByteArray cropped = crop.closedWith().toBytes();
        Pushed w(routes::kMarkup, std::any(MarkupPageArgs{cropped}));
        MarkupPage* page = markupOf(w);
        QVERIFY(loaded(page));
        const QRectF r = page->imageRect();
        dragOn(page->area(), r.center(), r.center() + QPointF(30, 30));
        QTest::mouseClick(page->cell(QStringLiteral("done")), Qt::LeftButton);
        const QImage out = QImage::fromData(w.closedWith().toBytes());
        QCOMPARE(out.size(), QSize(1200, 1600));
        QVERIFY(reddish(out.pixel(600, 90)));
        QVERIFY(bluish(out.pixel(600, 1500)));
    }

    void undecodablePicture() {
        Pushed w(routes::kMarkup, std::any(MarkupPageArgs{QByteArray("no picture here")}));
        MarkupPage* page = markupOf(w);
        QVERIFY(loaded(page));
        QCOMPARE(page->error(), std::optional<QString>(QStringLiteral("这张图片打不开")));
        QTest::mouseClick(page->area(), Qt::LeftButton, {}, page->area()->rect().center());
        QVERIFY(page->strokes().isEmpty());
        QTest::mouseClick(page->cell(QStringLiteral("done")), Qt::LeftButton);
        QVERIFY(w.open());
        QTest::mouseClick(page->cell(QStringLiteral("cancel")), Qt::LeftButton);
        QVERIFY(w.closedWith().isNull());
    }

    // A render that gives no bytes leaves the page editable and says so.
    void silentRenderClearsBusy() {
        SilentRender page;
        QVERIFY(loaded(&page));
        auto go = std::make_shared<QSemaphore>();
        // A failed check must not leave the render waiting for ever.
        const auto unblock = qScopeGuard([go] { go->release(); });
        page.save(go);
        QVERIFY(page.busy());
        go->release();
        QVERIFY(waitUntil([&] { return !page.busy(); }));
        QCOMPARE(centerToastText(), QStringLiteral("批注没有保存下来"));
    }

    // A render that runs longer than 0.3 s shows a spinner over the page until it ends; a quick
    // one never does.
    void longRenderShowsASpinner() {
        SilentRender page;
        page.resize(600, 400);
        page.show();
        QVERIFY(loaded(&page));
        FakeClock clock;
        auto go = std::make_shared<QSemaphore>();
        const auto unblock = qScopeGuard([go] { go->release(); });
        page.save(go);
        clock.advance(PictureToolPage::kBusySpinnerMs - 1);
        QVERIFY(!page.busySpinner() || !page.busySpinner()->isVisible());
        clock.advance(1);
        QVERIFY(page.busySpinner() && page.busySpinner()->isVisible());
        QVERIFY(page.busySpinner()->geometry().intersects(page.rect()));
        go->release();
        QVERIFY(waitUntil([&] { return !page.busy(); }));
        QVERIFY(!page.busySpinner()->isVisible());
    }

    // A 12-megapixel photo marked up comes back at the size it is sent at, not its own 4000 x 3000:
    // encoding the whole photo made the user wait seconds after Done.
    void markedUpPhotoAtTheSentSize() {
        Pushed w(routes::kMarkup, std::any(MarkupPageArgs{encoded(split({4000, 3000}, 2000))}));
        MarkupPage* page = markupOf(w);
        QVERIFY(loaded(page));
        const QRectF r = page->imageRect();
        dragOn(page->area(), r.center(), r.center() + QPointF(40, 0));
        QTest::mouseClick(page->cell(QStringLiteral("done")), Qt::LeftButton);
        const QImage out = QImage::fromData(w.closedWith().toBytes());
        QCOMPARE(out.size(), QSize(1600, 1200));
        QVERIFY(!out.hasAlphaChannel());
        QVERIFY(reddish(out.pixel(100, 600)));
        QVERIFY(bluish(out.pixel(1500, 600)));
    }

    void inEnglish() {
        qzApplyLang(QzLang::en);
        Pushed w(routes::kMarkup, std::any(MarkupPageArgs{encoded(split({800, 600}, 300))}));
        MarkupPage* page = markupOf(w);
        QVERIFY(loaded(page));
        QCOMPARE(page->cell(QStringLiteral("done"))->text(), QStringLiteral("Done"));
        QCOMPARE(page->cell(QStringLiteral("cancel"))->text(), QStringLiteral("Cancel"));
        dragOn(page->area(), page->imageRect().center(), page->imageRect().center() + QPointF(120, 60));
        saveGrab(&w.nav, QStringLiteral("markup_en"));
    }
};

QZ_TEST(MarkupPageTest)
#include "markup_page_test.moc"
