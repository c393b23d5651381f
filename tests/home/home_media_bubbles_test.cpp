// Media in the chat between two apps through the loopback backend: what Alice sends Bob sees as
// painted bubbles sized from the pictures, an album mosaic and a file row; a tapped file opens
// its page, whose link leads to the download list; voice clips play through the host's player
// by URL, pause, resume, give way, and stop when another chat opens.

#include <QBuffer>
#include <QImage>

#include "../bridge/media_fixture.h"
#include "front/composer.h"
#include "base/l10n.h"
#include "bridge/download_center.h"
#include "bridge/platform_bridge.h"
#include "chat/media_sending.h"
#include "front/navigation.h"
#include "chat/model_edit.h"
#include "chat/voice_playback.h"
#include "conversation/timeline_bodies.h"
#include "home_apps.h"
#include "media/files.h"
#include "media/media_bodies.h"
#include "messenger.h"
#include "method_channel.h"

using namespace qz;
using namespace qz::test;

namespace {

// The host's end of the media channel: records what the app asks of the voice player.
struct BubblesHost {
    MessengerPair pair;
    MethodChannel media{pair.host(), QStringLiteral("mivora/media")};
    QStringList calls;
    QString lastUrl;
    BubblesHost() {
        bindHostMessenger(pair.app());
        media.setMethodCallHandler([this](const MethodCall& c, const MethodResult& r) {
            if (c.method.startsWith(u"voice")) {
                calls << c.method;
                if (c.method == u"voicePlay") lastUrl = c.arguments["url"].toString();
                if (c.method == u"voiceState") {
                    r.success(Value::map({{"playing", true}, {"position", 1.0}, {"duration", 4.0}}));
                    return;
                }
                r.success();
                return;
            }
            r.notImplemented();
        });
    }
    ~BubblesHost() { bindHostMessenger(nullptr); }
};

QByteArray pngOf(QSize size, QColor colour) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

PickedFile picture(const QString& name, QSize size, QColor colour) {
    const QByteArray bytes = pngOf(size, colour);
    return PickedFile{name, QStringLiteral("image/png"), bytes, 0, {}, bytes.size()};
}

// The download list is the process's: each test starts with an empty one, before the apps that
// follow it are made.
struct FreshDownloads {
    FreshDownloads() { DownloadCenter::resetForTesting(); }
};

struct BubbleApps : FreshDownloads, TwoApps {
    BubblesHost host;
    QList<TextMessage> atBobMedia() const {
        QList<TextMessage> out;
        if (const Thread* t = bob->homeSession()->model().thread(aliceKey))
            for (const TextMessage& m : t->messages())
                if (m.isMedia() && !m.mediaURL().isEmpty()) out << m;
        return out;
    }
    // Pictures carry no name on the wire: they are told apart by their size or album place.
    TextMessage atBobWhere(const std::function<bool(const TextMessage&)>& pred) const {
        for (const TextMessage& m : atBobMedia())
            if (pred(m)) return m;
        return TextMessage(TextMessageFields{});
    }
    TextMessage picture(qint64 w, qint64 h) const {
        return atBobWhere([&](const TextMessage& m) { return m.mediaAlbumID().isEmpty() && m.mediaWidth() == w && m.mediaHeight() == h; });
    }
    TextMessage albumItem(int index) const {
        return atBobWhere([&](const TextMessage& m) { return !m.mediaAlbumID().isEmpty() && m.mediaAlbumIndex() == index; });
    }
    Timeline* bobTimeline() const { return bob->openChatView()->timeline(); }
    std::optional<QRectF> bobBox(const QString& id) const {
        if (id.isEmpty() || !bob->openChatView()) return std::nullopt;
        bobTimeline()->jumpTo(id);
        std::optional<QRectF> box;
        waitUntil([&] { return (box = bobTimeline()->bodyRect(id)).has_value(); }, 3000);
        return box;
    }
};

} // namespace

class HomeMediaBubblesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qzApplyLang(QzLang::zh); }

    void picturesAlbumsAndFilesAtBob() {
        BubbleApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        HomeSession* a = w.alice->homeSession();
        QVERIFY(!QZ_AWAIT(a->mediaSending().sendPicked(QStringLiteral("image"), picture(QStringLiteral("portrait.png"), QSize(500, 1000), Qt::red), {})));
        QVERIFY(!QZ_AWAIT(a->mediaSending().sendPicked(QStringLiteral("image"), picture(QStringLiteral("pano.png"), QSize(2000, 500), Qt::green), {})));
        QList<PickedFile> three;
        for (int i = 0; i < 3; ++i) three << picture(QStringLiteral("al%1.png").arg(i), QSize(300, 300), QColor::fromHsv(i * 90, 200, 200));
        QVERIFY(!QZ_AWAIT(a->composer().sendAlbum(three, QString())));
        const QByteArray pdf(3000, 'p');
        QVERIFY(!QZ_AWAIT(a->mediaSending().sendPicked(QStringLiteral("file"), PickedFile{QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), pdf, 0, {}, 3000}, {})));
        QVERIFY(waitUntil([&] { return w.atBobMedia().size() == 6; }, 30000));
        QVERIFY(w.bob->openChat(w.aliceKey));
        QVERIFY(waitUntil([&] { return w.bobTimeline()->model().messages().size() >= 6; }));

        // A portrait fills 340 x 340 with bands; a panorama 340 x 160.
        const auto portrait = w.bobBox(w.picture(500, 1000).clientMsgID());
        QVERIFY(portrait);
        QCOMPARE(portrait->size().toSize(), QSize(340, 340));
        // Shrunk to 1600 on its longer side before it was sent.
        const auto pano = w.bobBox(w.picture(1600, 400).clientMsgID());
        QVERIFY(pano);
        QCOMPARE(pano->size().toSize(), QSize(340, 160));
        // The album is one bubble 340 wide: a wide tile (0.62 of it) over two squares.
        // The album shows in the row of its first item to arrive; the others fold into it.
        QString albumRow;
        std::optional<QRectF> album;
        for (int i = 0; i < 3 && albumRow.isEmpty(); ++i) {
            const QString id = w.albumItem(i).clientMsgID();
            if (const auto box = w.bobBox(id); box && box->height() > 100) albumRow = id, album = box;
        }
        QVERIFY(!albumRow.isEmpty());
        QVERIFY(album);
        QCOMPARE(int(album->width()), 340);
        QCOMPARE(qRound(album->height()), qRound(340 * 0.62 + 1.5 + (340 - 1.5) / 2));
        // Its tiles open the viewer from their own places.
        QVERIFY(w.bobTimeline()->thumbRect(albumRow, w.albumItem(0).clientMsgID()));

        // The file row; its tap opens the file page, whose link closes it and lists downloads.
        const TextMessage file = w.atBobWhere([](const TextMessage& m) { return m.mediaKind() == u"file"; });
        QCOMPARE(file.mediaName(), QStringLiteral("report.pdf"));
        QVERIFY(w.bobBox(file.clientMsgID()));
        // Pages are pushed on the rail's navigator.
        QzNavigator nav;
        nav.replaceTop(new QWidget, QStringLiteral("/home"));
        QzRail::setNavigator(&nav);
        nav.resize(1100, 760);
        nav.QWidget::show();
        // Alice's copy is kept off the UI thread once her send went through: the page asks for it.
        QVERIFY(waitUntil([&] {
            const DownloadItemRef it = DownloadCenter::instance().find(file.mediaURL());
            return it && it->state == DownloadState::done;
        }));
        // The row whole on screen and its place found just before the click: the timeline moves
        // while the test waits (a jump eases in, rows are measured as they come near), so a place
        // taken before a wait may lie beside the row, or off screen.
        w.bobTimeline()->jumpTo(file.clientMsgID());
        std::optional<QPointF> at;
        QVERIFY(waitUntil([&] {
            const auto box = w.bobTimeline()->bodyRect(file.clientMsgID());
            if (!box || !QRectF(w.bobTimeline()->rect()).contains(*box)) return false;
            at = w.bobTimeline()->findPart(file.clientMsgID(), int(RowHit::Kind::Media));
            return at.has_value();
        }));
        QTest::mouseClick(w.bobTimeline(), Qt::LeftButton, {}, at->toPoint());
        FilePage* page = nullptr;
        QVERIFY(waitUntil([&] { return (page = nav.findChild<FilePage*>()) && page->isVisible(); }));
        // Alice's send kept the file in the download center, which is this machine's (both
        // accounts run in this process): Bob's page offers to open that copy rather than fetch it.
        QCOMPARE(page->actionLabel(), QStringLiteral("打开文件"));
        page->tapAction();
        QVERIFY(waitUntil([&] {
            const DownloadItemRef it = DownloadCenter::instance().find(file.mediaURL());
            return it && it->state == DownloadState::done;
        }));
        const QPointer<FilePage> shown(page);
        QVERIFY(page->listRect().contains(page->rect().center().x(), page->listRect().center().y()));
        QTest::mouseClick(page, Qt::LeftButton, {}, page->listRect().center());
        QVERIFY(waitUntil([&] { return !shown || !shown->isVisible(); }));
        // A wide window shows the list in its side pane, made as the downloads page.
        QVERIFY(waitUntil([&] { return w.bob->homeSession()->nav().side() == Navigation::SidePage::downloads; }));
        QVERIFY(waitUntil([&] { return w.bob->findChild<DownloadsPage*>() != nullptr; }));
        saveGrab(w.bob.get(), QStringLiteral("media_bubbles_bob"));
        QzRail::instance().resetForTests();
    }

    // A GIF Alice sends moves in Bob's chat: its frames take turns in the bubble.
    void movingPictureAtBob() {
        BubbleApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        const QByteArray gif = gifOf({0, 1}, 10);
        QVERIFY(!QZ_AWAIT(w.alice->homeSession()->mediaSending().sendPicked(
            QStringLiteral("image"), PickedFile{QStringLiteral("hop.gif"), QStringLiteral("image/gif"), gif, 0, {}, gif.size()}, {})));
        QVERIFY(waitUntil([&] { return w.atBobMedia().size() == 1; }, 30000));
        QVERIFY(w.bob->openChat(w.aliceKey));
        const QString id = w.atBobMedia().first().clientMsgID();
        QVERIFY(w.bobBox(id));
        bool red = false, blue = false;
        QVERIFY(waitUntil([&] {
            const auto box = w.bobTimeline()->bodyRect(id);
            if (!box) return false;
            const QColor c = w.bobTimeline()->grab().toImage().pixelColor(box->center().toPoint());
            red = red || (c.red() > 200 && c.blue() < 60);
            blue = blue || (c.blue() > 200 && c.red() < 60);
            return red && blue;
        }, 5000));
    }

    void voiceClipsPlayByUrl() {
        BubbleApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        HomeSession* a = w.alice->homeSession();
        const PickedFile clip{QStringLiteral("v.m4a"), QStringLiteral("audio/mp4"), QByteArray(800, 'v'), 4, {}, 800};
        QVERIFY(!QZ_AWAIT(a->mediaSending().sendPicked(QStringLiteral("voice"), clip, {})));
        const PickedFile clip2{QStringLiteral("w.m4a"), QStringLiteral("audio/mp4"), QByteArray(900, 'w'), 5, {}, 900};
        QVERIFY(!QZ_AWAIT(a->mediaSending().sendPicked(QStringLiteral("voice"), clip2, {})));
        QVERIFY(waitUntil([&] { return w.atBobMedia().size() == 2; }, 20000));
        QVERIFY(w.bob->openChat(w.aliceKey));
        const TextMessage first = w.atBobMedia()[0], second = w.atBobMedia()[1];
        const auto tap = [&](const TextMessage& m) {
            QVERIFY(w.bobBox(m.clientMsgID()));
            const auto at = w.bobTimeline()->findPart(m.clientMsgID(), int(RowHit::Kind::Voice));
            QVERIFY(at);
            QTest::mouseClick(w.bobTimeline(), Qt::LeftButton, {}, at->toPoint());
        };
        VoicePlayback& player = w.bob->homeSession()->voicePlayback();
        QString toasted;
        player.onError = [&](const QString& error) { toasted = error; };
        tap(first);
        QVERIFY(waitUntil([&] { return w.host.calls.contains(QStringLiteral("voicePlay")); }));
        QCOMPARE(player.current(), first.mediaURL());
        QVERIFY(player.playing());
        QCOMPARE(w.host.lastUrl, Endpoints::productUrl(first.mediaURL())->toString());
        QVERIFY(waitUntil([&] { return player.progress() > 0; }));
        // The bubble follows: its button shows pause.
        QVERIFY(waitUntil([&] { return w.bobTimeline()->inputs().voice.playing; }));
        tap(first);
        QVERIFY(waitUntil([&] { return w.host.calls.contains(QStringLiteral("voicePause")); }));
        // The state follows the host's answer.
        QVERIFY(waitUntil([&] { return !player.playing(); }));
        tap(first);
        QVERIFY(waitUntil([&] { return w.host.calls.contains(QStringLiteral("voiceResume")); }));
        QVERIFY(waitUntil([&] { return player.playing(); }));
        // Another clip gives way to the new one.
        w.host.calls.clear();
        tap(second);
        QVERIFY(waitUntil([&] { return w.host.calls.contains(QStringLiteral("voicePlay")); }));
        QVERIFY(w.host.calls.indexOf(QStringLiteral("voiceStop")) < w.host.calls.indexOf(QStringLiteral("voicePlay")));
        QVERIFY(waitUntil([&] { return player.current() == second.mediaURL(); }));
        // Opening another chat stops it.
        w.host.calls.clear();
        HomeSession* b = w.bob->homeSession();
        const QString carol = QString::fromLatin1(dev::demo::kCarolID);
        b->setState([&] { ModelEdit::model(*b).putThread(Thread(carol, false, QStringLiteral("Carol"))); });
        QVERIFY(w.bob->openChat(HomeSession::key(carol, false)));
        QVERIFY(waitUntil([&] { return w.host.calls.contains(QStringLiteral("voiceStop")); }));
        QVERIFY(player.current().isEmpty());
        // A URL off the product's hosts never reaches the host's player: the start fails, nothing
        // stays loaded, and the failure is told.
        for (const QString& bad : {QStringLiteral("https://elsewhere.example/x.m4a"), QStringLiteral("file:///etc/passwd")}) {
            w.host.calls.clear();
            toasted.clear();
            player.toggleUrl(bad, bad);
            QVERIFY(waitUntil([&] { return !toasted.isEmpty(); }));
            QVERIFY(!w.host.calls.contains(QStringLiteral("voicePlay")));
            QVERIFY(player.current().isEmpty());
            QVERIFY(!player.playing());
        }
    }

    // The header's downloads button: gone with nothing listed, there once a download is, and it
    // opens the list (in the side pane of a wide window).
    void headerButtonFollowsTheList() {
        BubbleApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        // The headers whose lists offer downloads (whether a header itself shows depends on the
        // layout and the tab; the button's own say is tested).
        const auto shownButton = [&]() -> DownloadsButton* {
            for (DownloadsButton* b : w.bob->findChildren<DownloadsButton*>())
                if (b->isVisibleTo(b->parentWidget())) return b;
            return nullptr;
        };
        QVERIFY(!w.bob->findChildren<DownloadsButton*>().isEmpty());
        QVERIFY(!shownButton());
        // An object of the store that this process never kept (both apps share one download list
        // here, and a sender keeps what it sent).
        w.srv->db().exec("INSERT OR REPLACE INTO im_objects (key, content_type, owner_id, data, create_time) VALUES (?, ?, ?, ?, ?)",
                         {QStringLiteral("notes.txt"), QStringLiteral("text/plain"), QString::fromLatin1(dev::demo::kAliceID),
                          QByteArray(1200, 'n'), Clock::now()});
        const QString url = w.srv.origin() + QStringLiteral("/openim/notes.txt");
        const DownloadItemRef item = DownloadCenter::instance().start(url, QStringLiteral("notes.txt"), 1200);
        QVERIFY(waitUntil([&] { return item->state == DownloadState::done; }));
        QVERIFY(waitUntil([&] { return shownButton() != nullptr; }));
        DownloadsButton* button = shownButton();
        QzNavigator nav;
        nav.replaceTop(new QWidget, QStringLiteral("/home"));
        QzRail::setNavigator(&nav);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(13, 13));
        // A wide window shows the list in its side pane; a narrow one pushes it.
        QVERIFY(waitUntil([&] { return w.bob->findChild<DownloadsPage*>() != nullptr || nav.findChild<DownloadsPage*>() != nullptr; }));
        QzRail::instance().resetForTests();
        // Cleared, the button goes again.
        QZ_AWAIT(DownloadCenter::instance().clearFinished());
        QVERIFY(waitUntil([&] { return !shownButton(); }));
    }

    // A draft playing in one chat stops when another opens; that chat's draft button then plays
    // its own clip, not the first one's.
    void voiceDraftsStayInTheirChats() {
        BubbleApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        HomeSession* a = w.alice->homeSession();
        const PickedFile first{QStringLiteral("a.m4a"), QStringLiteral("audio/mp4"), QByteArray(300, 'a'), 2, {}, 300};
        const PickedFile second{QStringLiteral("b.m4a"), QStringLiteral("audio/mp4"), QByteArray(400, 'b'), 3, {}, 400};
        a->setState([&] { ModelEdit::model(*a).thread(w.bobKey)->setVoiceDraft(first); });
        VoicePlayback& player = a->voicePlayback();
        player.toggleBytes(a->mediaSending().voiceClip()->bytes, a->mediaSending().voiceClip()->type);
        QVERIFY(waitUntil([&] { return player.current() == QStringLiteral("voice-draft") && player.playing(); }));
        // The player counts as playing before its request reaches the host: that request must be in
        // before the record is cleared, or it would pass for the second clip's below.
        QVERIFY(waitUntil([&] { return w.host.calls.contains(QStringLiteral("voicePlayBytes")); }));
        const QString carol = QString::fromLatin1(dev::demo::kCarolID);
        a->setState([&] {
            Thread t(carol, false, QStringLiteral("Carol"));
            t.setVoiceDraft(second);
            ModelEdit::model(*a).putThread(t);
        });
        w.host.calls.clear();
        QVERIFY(w.alice->openChat(HomeSession::key(carol, false)));
        QVERIFY(waitUntil([&] { return w.host.calls.contains(QStringLiteral("voiceStop")); }));
        QVERIFY(player.current().isEmpty());
        // The button of this chat's draft bar: its own clip starts from the beginning.
        QCOMPARE(a->mediaSending().voiceClip()->bytes, second.bytes);
        player.toggleBytes(a->mediaSending().voiceClip()->bytes, a->mediaSending().voiceClip()->type);
        QVERIFY(waitUntil([&] { return w.host.calls.contains(QStringLiteral("voicePlayBytes")); }));
        QVERIFY(!w.host.calls.contains(QStringLiteral("voiceResume")));
        QVERIFY2(player.playing(), qPrintable(w.host.calls.join(u',') + u'|' + player.current()));
    }
};

QZ_TEST(HomeMediaBubblesTest)
#include "home_media_bubbles_test.moc"
