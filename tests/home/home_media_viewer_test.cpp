// The media viewer in the running home screen, Alice to Bob through the loopback backend: Bob
// taps a tile of Alice's album of seven, below older pictures; the viewer opens at that picture,
// flies out of the tile, pages over the chat's pictures, flies back to the tile it came from after
// paging to a picture that is off screen, and its reply closes it and quotes the picture.

#include <QBuffer>
#include <QImage>
#include <QPushButton>

#include "base/l10n.h"
#include "bridge/download_center.h"
#include "front/composer.h"
#include "chat/people.h"
#include "chat/media_sending.h"
#include "chat/text_sending.h"
#include "clock.h"
#include "conversation/timeline_bodies.h"
#include "home/forward_picker.h"
#include "home_apps.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "media/media_view.h"

using namespace qz;
using namespace qz::test;

namespace {

PickedFile viewerPicture(int i, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(i * 37 % 360, 200, 220));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return PickedFile{QStringLiteral("v%1.png").arg(i), QStringLiteral("image/png"), out, 0, {}, out.size()};
}

struct ViewerApps {
    ViewerApps() { DownloadCenter::resetForTesting(); }
    TwoApps w;
    QList<TextMessage> atBobPictures() const {
        QList<TextMessage> out;
        if (const Thread* t = w.bob->homeSession()->model().thread(w.aliceKey))
            for (const TextMessage& m : t->messages())
                if (m.mediaKind() == u"image" && !m.mediaURL().isEmpty()) out << m;
        return out;
    }
    TextMessage albumItem(int index) const {
        for (const TextMessage& m : atBobPictures())
            if (!m.mediaAlbumID().isEmpty() && m.mediaAlbumIndex() == index) return m;
        return TextMessage(TextMessageFields{});
    }
    Timeline* bobTimeline() const { return w.bob->openChatView()->timeline(); }
};

} // namespace

class HomeMediaViewerTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qzApplyLang(QzLang::zh); }

    void albumTileOpensTheViewer() {
        ViewerApps apps;
        TwoApps& w = apps.w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        HomeSession* a = w.alice->homeSession();
        // Older pictures first, then the album of seven.
        for (int i = 0; i < 3; ++i)
            QVERIFY(!QZ_AWAIT(a->mediaSending().sendPicked(QStringLiteral("image"), viewerPicture(i, QSize(300, 400)), {})));
        QList<PickedFile> seven;
        for (int i = 0; i < 7; ++i) seven << viewerPicture(10 + i, QSize(320, 240));
        QVERIFY(!QZ_AWAIT(a->composer().sendAlbum(seven, QString())));
        QVERIFY(waitUntil([&] { return apps.atBobPictures().size() == 10; }, 30000));
        QVERIFY(w.bob->openChat(w.aliceKey));
        // Alice's window shows the same messages under the same client IDs: out of the way, as the
        // two apps would be on two machines.
        w.alice->hide();
        QVERIFY(waitUntil([&] { return apps.bobTimeline()->model().messages().size() >= 10; }));

        // The album's row and the place of its third tile.
        const TextMessage third = apps.albumItem(2);
        QVERIFY(!third.clientMsgID().isEmpty());
        QString albumRow;
        std::optional<QRectF> tile;
        for (int i = 0; i < 7 && albumRow.isEmpty(); ++i) {
            const QString id = apps.albumItem(i).clientMsgID();
            apps.bobTimeline()->jumpTo(id);
            waitUntil([&] { return (tile = apps.bobTimeline()->thumbRect(id, third.clientMsgID())).has_value(); }, 1000);
            if (tile) albumRow = id;
        }
        QVERIFY(tile);

        QzNavigator nav;
        nav.replaceTop(new QWidget, QStringLiteral("/home"));
        QzRail::setNavigator(&nav);
        nav.resize(1100, 760);
        nav.QWidget::show();
        // Once the pictures have loaded and the rows stand still, where the tile is now. Its place
        // is global; the click lands in the timeline's own pixels.
        QVERIFY(waitUntil([&] {
            const std::optional<QRectF> before = tile;
            QTest::qWait(100);
            tile = apps.bobTimeline()->thumbRect(albumRow, third.clientMsgID());
            return tile && before && *tile == *before;
        }));
        const QPoint tap = apps.bobTimeline()->mapFromGlobal(tile->center().toPoint());
        QTest::mouseClick(apps.bobTimeline(), Qt::LeftButton, {}, tap);
        MediaViewer* viewer = nullptr;
        QVERIFY(waitUntil([&] { return (viewer = nav.findChild<MediaViewer*>()) != nullptr; }));
        QVERIFY(!nav.isOpaque(viewer));
        // At the third tile of the chat's ten pictures, named and placed in the top bar.
        QCOMPARE(viewer->count(), 10);
        QCOMPARE(viewer->item().clientMsgID(), third.clientMsgID());
        QVERIFY(viewer->timeText().endsWith(QStringLiteral("  %1/10").arg(viewer->index() + 1)));
        QCOMPARE(viewer->nameText(), w.bob->homeSession()->people().nameOf(third.sendID()));
        // It flies out of the tile, radius and all.
        QVERIFY(viewer->origin());
        QCOMPARE(viewer->origin()->rect, *tile);
        QCOMPARE(viewer->origin()->radius, MediaOriginRadius::tile);
        const QPointF corner(viewer->mapToGlobal(QPoint(0, 0)));
        QVERIFY(waitUntil([&] { return viewer->opened(); }));

        // Arrows, Page keys, Home and End page; the first older picture is off screen.
        const int at = viewer->index();
        QTest::keyClick(viewer, Qt::Key_Right);
        QCOMPARE(viewer->index(), at + 1);
        QTest::keyClick(viewer, Qt::Key_PageUp);
        QCOMPARE(viewer->index(), at);
        QTest::keyClick(viewer, Qt::Key_Home);
        QCOMPARE(viewer->index(), 0);
        // Its thumbnail is off screen: the flight goes back to the tile first tapped.
        QTest::keyClick(viewer, Qt::Key_Escape);
        QVERIFY(viewer->closing());
        QVERIFY(viewer->closeTo());
        const QRectF back = *viewer->closeTo();
        QVERIFY(std::abs(back.width() - tile->width()) < 2 && std::abs(back.height() - tile->height()) < 2);
        const QPointer<MediaViewer> closing(viewer);
        QVERIFY(waitUntil([&] { return !closing; }));

        // Reply: closes the viewer and puts the picture in Bob's composer as the reply target.
        QTest::mouseClick(apps.bobTimeline(), Qt::LeftButton, {}, tap);
        QVERIFY(waitUntil([&] { return (viewer = nav.findChild<MediaViewer*>()) != nullptr && viewer->opened(); }));
        const QRectF reply = viewer->partRect(MediaViewer::Part::reply);
        QVERIFY(!reply.isEmpty());
        const QPointer<MediaViewer> replying(viewer);
        QTest::mouseClick(viewer, Qt::LeftButton, {}, reply.center().toPoint());
        QVERIFY(waitUntil([&] { return !replying; }));
        QVERIFY(w.bob->homeSession()->composer().replyTo());
        QCOMPARE(w.bob->homeSession()->composer().replyTo()->clientMsgID(), third.clientMsgID());

        // Forward: closes the viewer, then the picked chat gets the picture.
        QTest::mouseClick(apps.bobTimeline(), Qt::LeftButton, {}, tap);
        QVERIFY(waitUntil([&] { return (viewer = nav.findChild<MediaViewer*>()) != nullptr && viewer->opened(); }));
        const QPointer<MediaViewer> forwarding(viewer);
        QTest::mouseClick(viewer, Qt::LeftButton, {}, viewer->partRect(MediaViewer::Part::forward).center().toPoint());
        QVERIFY(waitUntil([&] { return !forwarding; }));
        ForwardPicker* picker = nullptr;
        QVERIFY(waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if ((picker = top->findChild<ForwardPicker*>()) && picker->isVisible()) return true;
            return false;
        }));
        int row = -1;
        for (int i = 0; i < int(picker->rows().size()); ++i) {
            const int t = picker->rows()[i].target;
            if (t >= 0 && picker->rowTexts().value(i) == w.bob->homeSession()->people().nameOf(QString::fromLatin1(dev::demo::kAliceID))) row = i;
        }
        QVERIFY(row >= 0);
        QTest::mouseClick(picker->list(), Qt::LeftButton, {}, picker->rowRect(row).center());
        QTest::mouseClick(picker->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] {
            const Thread* t = w.alice->homeSession()->model().thread(w.bobKey);
            if (!t) return false;
            for (const TextMessage& m : t->messages())
                if (m.sendID() == QLatin1String(dev::demo::kBobID) && m.mediaKind() == u"image") return true;
            return false;
        }, 20000));
        QzRail::instance().resetForTests();
    }
};

QZ_TEST(HomeMediaViewerTest)
#include "home_media_viewer_test.moc"
