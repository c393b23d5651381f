// The compose page's media grid and mention row as a person meets them, with clicks that go
// through the window like a pointer's: the add tile on the second row, three cells a row on a
// wide page, a picture moved by a long press keeping its decoded cell, and the mention row's faces.

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "kit/kx_focus.h"
#include "kit/kx_page_buttons.h"
#include "kit/page_routes.h"
#include "moments/moment_actions.h"
#include "moments/moment_compose.h"
#include "moments/moments_privacy.h"
#include "moments_views_fixture.h"
#include "server/local_store.h"

using namespace qz;
using namespace qz::test;

namespace {

// A picture file the file chooser hands out.
bool gridTestWritePicture(const QString& path, QColor color) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(momentsPicture(color)) > 0;
}

// A click delivered to the top-level window at the point of w, so it lands on whatever widget
// is really on top there.
void gridTestClick(QWidget* w, QPoint at) {
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, at));
}

// The colour at the middle of cell i as the grid paints it now.
QColor gridTestCellColour(MomentComposeGrid* grid, int i) {
    const QImage shot = grid->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    return shot.pixelColor((QPointF(grid->cellRect(i).center()) * dpr).toPoint());
}

// The part of r (in grid coordinates) that the compose page's scrolling body shows.
QRect gridTestShownPart(MomentComposeGrid* grid, const QRect& r) {
    QWidget* viewport = grid->window()->findChild<QScrollArea*>(QStringLiteral("MomentComposeBody"))->viewport();
    const QPoint at = grid->mapTo(viewport, QPoint());
    return (r.translated(at) & viewport->rect()).translated(-at);
}

} // namespace

class MomentComposeGridTest : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreSandbox> store_;
    QTemporaryDir dir_;

private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void init() { store_ = std::make_unique<StoreSandbox>(); }
    void cleanup() {
        setFileChooserForTesting({});
        momentEmojiMaker() = {};
        store_.reset();
        QzRoutes::resetForTests();
    }

    // Three pictures put the add tile first on the second row; a click there opens the media
    // menu at the tile, and the album's picture joins as the fourth.
    void addTileOnTheSecondRow() {
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice, {});
        const QString path = dir_.filePath(QStringLiteral("four.png"));
        QVERIFY(gridTestWritePicture(path, Qt::yellow));
        int asked = 0;
        setFileChooserForTesting([&asked, path](QString, QString) -> QCoro::Task<QString> {
            ++asked;
            co_return path;
        });
        auto* page = new MomentComposePage(alice.hub.get(), {momentsPictureFile("1.png", Qt::red), momentsPictureFile("2.png", Qt::green),
                                                             momentsPictureFile("3.png", Qt::blue)});
        MomentsNav shown(page);
        QVERIFY(waitUntil([&] { return page->images().size() == 3 && !page->busy() && page->isVisible(); }));
        MomentComposeGrid* grid = page->grid();
        const QRect tile = grid->addRect();
        QCOMPARE(tile, grid->cellRect(3));
        QVERIFY(tile.top() > grid->cellRect(0).bottom());
        // The whole tile is on screen, not under the rows below the grid.
        QCOMPARE(gridTestShownPart(grid, tile), tile);
        QCOMPARE(page->window()->childAt(grid->mapTo(page->window(), tile.center())), static_cast<QWidget*>(grid));

        gridTestClick(grid, tile.center());
        QVERIFY(momentsMenuPick(L(QStringLiteral("从相册选择"))));
        QVERIFY(waitUntil([&] { return page->images().size() == 4 && !page->busy(); }));
        QCOMPARE(asked, 1);
        QCOMPARE(page->images()[3].name, QStringLiteral("four.png"));
        QCOMPARE(grid->addRect(), grid->cellRect(4));
    }

    // By keyboard: Tab walks the cells as they read (each picture, then its close mark), then
    // the add tile, with the ring on the part reached; Space on a close mark removes that
    // picture, on the add tile opens the media menu.
    void keyboardWalksTheCells() {
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice, {});
        auto* page = new MomentComposePage(alice.hub.get(), {momentsPictureFile("1.png", Qt::red), momentsPictureFile("2.png", Qt::green),
                                                             momentsPictureFile("3.png", Qt::blue)});
        MomentsNav shown(page);
        QVERIFY(waitUntil([&] { return page->images().size() == 3 && !page->busy() && page->isVisible(); }));
        shown.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.nav));
        MomentComposeGrid* grid = page->grid();
        const QList<QRect> parts{grid->cellRect(0), grid->closeRect(0), grid->cellRect(1), grid->closeRect(1),
                                 grid->cellRect(2), grid->closeRect(2), grid->addRect()};
        grid->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
            QCOMPARE(kxPartAt(grid), i);
            QWidget* ring = kxFocusRing();
            QVERIFY(ring && kxKeyboardFocus() == grid);
            const QRect part(grid->mapTo(ring->parentWidget(), parts[i].topLeft()), parts[i].size());
            QVERIFY2(ring->geometry().contains(part) && ring->geometry().width() < part.width() + 16,
                     qPrintable(QStringLiteral("part %1").arg(i)));
        }
        // Past the add tile, on out of the grid.
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != grid);

        grid->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 3; ++i) QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(kxPartAt(grid), 3);
        saveGrab(&shown.nav, "moment-compose-keyboard");
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(page->images().size(), 2);
        QCOMPARE(page->images()[1].name, QStringLiteral("3.png"));

        int asked = 0;
        setFileChooserForTesting([&asked](QString, QString) -> QCoro::Task<QString> {
            ++asked;
            co_return QString();
        });
        grid->clearFocus();
        grid->setFocus(Qt::BacktabFocusReason);
        QCOMPARE(kxPartAt(grid), 4); // the add tile, after two pictures with their marks
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(momentsMenuPick(L(QStringLiteral("从相册选择"))));
        QVERIFY(waitUntil([&] { return asked == 1 && !page->busy(); }));
        QCOMPARE(page->images().size(), 2);
    }

    // The keyboard focus comes back where it was: to the text after the media menu and the file
    // dialog, and to the page below once the posted page closes, never to a field elsewhere
    // (the list's search field) that Qt's focus chain offers next.
    void focusComesBack() {
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice, {});
        const QString path = dir_.filePath(QStringLiteral("four.png"));
        QVERIFY(gridTestWritePicture(path, Qt::yellow));
        MomentsNav shown;
        auto* elsewhere = new QLineEdit(&shown.nav);   // first in the focus chain after the pages' base
        elsewhere->setGeometry(0, 0, 80, 20);
        elsewhere->show();
        auto* where = new QLineEdit(shown.base);
        where->show();
        shown.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.nav));
        where->setFocus();
        QVERIFY(waitUntil([&] { return where->hasFocus(); }));

        setFileChooserForTesting([elsewhere, path](QString, QString) -> QCoro::Task<QString> {
            elsewhere->setFocus();   // where the menu's and the dialog's closing left it
            co_return path;
        });
        auto* page = new MomentComposePage(alice.hub.get(), {});
        shown.push(page);
        QVERIFY(waitUntil([&] { return page->isVisible() && page->field()->hasFocus(); }));
        QVERIFY(QMetaObject::invokeMethod(page, [page] { runMomentTask(page->_addMore()); }));
        QVERIFY(momentsMenuPick(L(QStringLiteral("从相册选择"))));
        QVERIFY(waitUntil([&] { return page->images().size() == 1 && !page->busy(); }));
        QVERIFY(page->field()->hasFocus());

        page->field()->setPlainText(QStringLiteral("发一条"));
        page->_publish();
        QVERIFY(waitUntil([&] { return shown.nav.top() == shown.base; }));
        QVERIFY(waitUntil([&] { return where->hasFocus(); }));
        QVERIFY(!elsewhere->hasFocus());
    }

    // The media menu opened with a click on the add tile and closed without a pick: the text has
    // the keyboard again, and what is typed next lands in it (Esc does not ask to discard).
    void typingAfterTheMenuCloses() {
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice, {});
        auto* page = new MomentComposePage(alice.hub.get(), {});
        MomentsNav shown(page);
        shown.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.nav));
        QVERIFY(waitUntil([&] { return page->isVisible() && page->field()->hasFocus(); }));
        momentsType(page->field(), QStringLiteral("早"));
        MomentComposeGrid* grid = page->grid();
        gridTestClick(grid, grid->addRect().center());
        QVERIFY(waitUntil([&] { return momentsMenuRow(L(QStringLiteral("从相册选择"))) != nullptr; }));
        QTest::qWait(200);  // the menu fades in before it takes keys
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &shown.nav, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return momentsMenuRow(L(QStringLiteral("从相册选择"))) == nullptr; }));
        QVERIFY(waitUntil([&] { return page->field()->hasFocus(); }));
        momentsType(QApplication::focusWidget(), QStringLiteral("安"));
        QCOMPARE(page->field()->toPlainText(), QStringLiteral("早安"));
    }

    // With the emoji band open the second row sits half under it. A click on what shows of the
    // add tile brings the whole tile into view and opens the menu right at it; the picture added
    // on the hidden row below is scrolled into view instead of looking lost.
    void addTileUnderTheEmojiBand() {
        momentEmojiMaker() = [](std::function<void(const QString&)>, QWidget* parent) -> QWidget* { return new QWidget(parent); };
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice, {});
        const QString red = dir_.filePath(QStringLiteral("red.png")), green = dir_.filePath(QStringLiteral("green.png"));
        for (const auto& [path, colour] : {std::pair{red, QColor(Qt::red)}, std::pair{green, QColor(Qt::green)}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(momentsPicture(colour));
        }
        QString next = red;
        setFileChooserForTesting([&next](QString, QString) -> QCoro::Task<QString> { co_return next; });
        QList<PickedFile> five;
        for (int i = 0; i < 5; ++i) five << momentsPictureFile(QStringLiteral("%1.png").arg(i), Qt::gray);
        auto* page = new MomentComposePage(alice.hub.get(), five);
        MomentsNav shown(page, QSize(1100, 700));
        QVERIFY(waitUntil([&] { return page->images().size() == 5 && !page->busy() && page->isVisible(); }));
        QTest::mouseClick(page->emojiButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->emojiOpen(); }));
        MomentComposeGrid* grid = page->grid();
        auto* body = page->findChild<QScrollArea*>(QStringLiteral("MomentComposeBody"));
        QVERIFY(body);
        // What shows of the tile: scrolled, if need be, so that only its top strip is in view.
        QVERIFY(waitUntil([&] { return gridTestShownPart(grid, grid->addRect()) != grid->addRect(); }));
        const QRect tileInBody = grid->addRect().translated(grid->mapTo(body->widget(), QPoint()));
        if (gridTestShownPart(grid, grid->addRect()).isEmpty())
            body->verticalScrollBar()->setValue(tileInBody.top() + 20 - body->viewport()->height());
        const QRect part = gridTestShownPart(grid, grid->addRect());
        QVERIFY(!part.isEmpty());
        QVERIFY(part != grid->addRect());

        gridTestClick(grid, part.center());
        QVERIFY(waitUntil([&] { return momentsMenuRow(L(QStringLiteral("从相册选择"))) != nullptr; }));
        QVERIFY(page->emojiOpen());
        QCOMPARE(gridTestShownPart(grid, grid->addRect()), grid->addRect());
        const QRect tile(grid->mapToGlobal(grid->addRect().topLeft()), grid->addRect().size());
        const QWidget* menuRow = momentsMenuRow(L(QStringLiteral("从相册选择")));
        const QRect row(menuRow->mapToGlobal(QPoint()), menuRow->size());
        // The menu opens just below the tile or just above it, never out over the band.
        QVERIFY2(std::abs(row.top() - tile.bottom()) < 40 || std::abs(tile.top() - row.bottom()) < 100,
                 qPrintable(QStringLiteral("tile %1,%2 row %3,%4").arg(tile.top()).arg(tile.bottom()).arg(row.top()).arg(row.bottom())));
        QVERIFY(momentsMenuPick(L(QStringLiteral("从相册选择"))));
        QVERIFY(waitUntil([&] { return page->images().size() == 6 && !page->busy(); }));

        // The seventh opens a third row under the band; it is brought into view.
        body->verticalScrollBar()->setValue(0);
        next = green;
        QVERIFY(QMetaObject::invokeMethod(page, [page] { runMomentTask(page->_addMore()); }));
        QVERIFY(momentsMenuPick(L(QStringLiteral("从相册选择"))));
        QVERIFY(waitUntil([&] { return page->images().size() == 7 && !page->busy(); }));
        QVERIFY(waitUntil([&] { return gridTestShownPart(grid, grid->cellRect(6)) == grid->cellRect(6); }));
        QCOMPARE(page->images()[6].name, QStringLiteral("green.png"));
        momentEmojiMaker() = {};
    }

    // However wide the page, a row holds three cells: the fourth starts the next row under the
    // first, and the grid is as tall as its two rows.
    void threeCellsARow_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 420;
        QTest::newRow("wide") << 1100;
        QTest::newRow("very wide") << 1800;
    }
    void threeCellsARow() {
        QFETCH(int, width);
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice, {});
        QList<PickedFile> four;
        for (int i = 0; i < 4; ++i) four << momentsPictureFile(QStringLiteral("%1.png").arg(i), Qt::gray);
        auto* page = new MomentComposePage(alice.hub.get(), four);
        MomentsNav shown(page, QSize(width, 760));
        QVERIFY(waitUntil([&] { return page->images().size() == 4 && !page->busy() && page->isVisible(); }));
        MomentComposeGrid* grid = page->grid();
        QCOMPARE(grid->cellCount(), 5);
        const QRect c0 = grid->cellRect(0), c1 = grid->cellRect(1), c2 = grid->cellRect(2), c3 = grid->cellRect(3);
        QCOMPARE(c1.top(), c0.top());
        QCOMPARE(c2.top(), c0.top());
        QCOMPARE(c1.left(), c0.right() + 1 + MomentComposeGrid::kGap);
        QCOMPARE(c2.left(), c1.right() + 1 + MomentComposeGrid::kGap);
        QCOMPARE(c3.left(), c0.left());
        QCOMPARE(c3.top(), c0.bottom() + 1 + MomentComposeGrid::kGap);
        QCOMPARE(grid->addRect().top(), c3.top());
        // Every cell lies inside the grid, which is laid out as tall as both rows.
        QVERIFY(grid->rect().contains(c2));
        QVERIFY(grid->rect().contains(grid->addRect()));
        QCOMPARE(grid->height(), 2 * c0.height() + MomentComposeGrid::kGap);
    }

    // A long press lifts the third picture and a drop on the first puts it first: the very next
    // paint shows it there already decoded under the same cache name, and the post carries the
    // pictures in the new order.
    void movedPictureKeepsItsCell() {
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice, {});
        MomentsHub::Media media = momentsStoredMedia(w, nullptr);
        QList<QByteArray> sent;
        media.upload = [&w, &sent](QByteArray bytes, QString, QString name, UploadOptions) -> QCoro::Task<QString> {
            sent << bytes;
            co_return w.stored(QStringLiteral("m/") + name);
        };
        alice.hub->setMediaForTesting(media);
        const QList<PickedFile> three{momentsPictureFile("r.png", Qt::red), momentsPictureFile("g.png", Qt::green),
                                      momentsPictureFile("b.png", Qt::blue)};
        auto* page = new MomentComposePage(alice.hub.get(), three);
        MomentsNav shown(page);
        QVERIFY(waitUntil([&] { return page->images().size() == 3 && !page->busy() && page->isVisible(); }));
        MomentComposeGrid* grid = page->grid();
        QVERIFY(waitUntil([&] {
            grid->repaint();
            return grid->picturesShown();
        }));
        const QString blueKey = page->imageKey(2);
        QCOMPARE(gridTestCellColour(grid, 0), QColor(Qt::red));

        QTest::mousePress(grid, Qt::LeftButton, {}, grid->cellRect(2).center());
        QVERIFY(waitUntil([&] { return grid->dragging() == 2; }));
        QMouseEvent move(QEvent::MouseMove, grid->cellRect(0).center(), grid->mapToGlobal(grid->cellRect(0).center()), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &move);
        QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->cellRect(0).center());

        QCOMPARE(page->imageKey(0), blueKey);
        QCOMPARE(gridTestCellColour(grid, 0), QColor(Qt::blue));
        QCOMPARE(gridTestCellColour(grid, 1), QColor(Qt::red));
        QCOMPARE(gridTestCellColour(grid, 2), QColor(Qt::green));
        QVERIFY(grid->picturesShown());

        QTest::mouseClick(page->publishButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return sent.size() == 3 && alice.hub->pending().isEmpty(); }));
        QCOMPARE(sent, (QList<QByteArray>{three[2].bytes, three[0].bytes, three[1].bytes}));
        const QList<Moment> mine = QZ_AWAIT(w.moments(dev::demo::kAlice).feed()).items;
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine[0].images.size(), 3);
    }

    // Seven friends mentioned: the row draws the faces of the first five and "+2"; its description
    // names those five and the count of the rest.
    void mentionRowFacesOfTheFirstFive() {
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice, {});
        QStringList ids;
        for (int i = 1; i <= 7; ++i) {
            Person p;
            p.userID = QStringLiteral("friend-%1").arg(i);
            p.nickname = QStringLiteral("f%1").arg(i);
            alice.friends << p;
            ids << p.userID;
        }
        auto* page = new MomentComposePage(alice.hub.get(), {});
        MomentsNav shown(page);
        QVERIFY(waitUntil([&] { return page->isVisible(); }));
        QCOMPARE(page->mentionRow()->faceCount(), 0);
        gridTestClick(page->mentionRow(), page->mentionRow()->rect().center());
        QVERIFY(waitUntil([&] { return shown.top<MomentFriendPicker>() != nullptr; }));
        for (const QString& id : ids) QVERIFY(momentsTapFriend(shown.top<MomentFriendPicker>(), id));
        QTest::mouseClick(shown.top<MomentFriendPicker>()->doneButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->mentions() == ids; }));
        QCOMPARE(page->mentionRow()->faceCount(), 5);
        QCOMPARE(page->mentionRow()->moreFaces(), 2);
        QCOMPARE(page->mentionRow()->detail(), QStringLiteral("f1、f2、f3、f4、f5 +2"));
    }
};

QZ_TEST(MomentComposeGridTest)
#include "moment_compose_grid_test.moc"
