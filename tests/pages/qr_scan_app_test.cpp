// The scan page in the running home screen: Carol opens it from the list header's "新建" →
// "扫一扫" and chooses pictures from the album, with codes written by ZXing. Results go to the
// home screen's handlers; nothing joins, adds or opens without her click.

#include <QClipboard>
#include <QLineEdit>
#include <QDesktopServices>
#include <QTemporaryDir>

#include "../home/home_apps.h"
#include "bridge/platform_bridge_io.h"
#include "chat/channels.h"
#include "chat/qz_id.h"
#include "home/create_group_page.h"
#include "home/home_panes.h"
#include "home/list_pane.h"
#include "pages/channel_pages.h"
#include "kit/kx_style.h"
#include "kit/page_routes.h"
#include "pages/qr_scan.h"
#include "qr_fixture.h"
#include "server/channel_api.h"
#include "server/invite_api.h"

using namespace qz;
using namespace qz::test;

namespace {

class LaunchedLinks : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

QCoro::Task<QString> give(QString path) { co_return path; }

struct ScanApps : ThreeApps {
    QzNavigator nav;
    QTemporaryDir dir;
    ScanApps() {
        nav.resize(420, 720);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        installQrPages();
        installChannelPages();
        QzRail::setNavigator(&nav);
    }
    ~ScanApps() {
        setFileChooserForTesting({});
        QzRoutes::resetForTests();
        QzRail::instance().resetForTests();
    }
    QrScanPage* page() const { return qobject_cast<QrScanPage*>(nav.top()); }
    // "新建" → "扫一扫" in Carol's list header, then the album with a picture of the code.
    bool scan(const QString& text) {
        if (!pickNewItem(*carol, QStringLiteral("扫一扫")) || !waitUntil([&] { return page() != nullptr; })) return false;
        const QString path = dir.filePath(QStringLiteral("code%1.png").arg(++picks));
        if (!qrOnCanvas(text, {600, 600}).save(path)) return false;
        setFileChooserForTesting([path](QString, QString) { return give(path); });
        QTest::mouseClick(page()->albumButton(), Qt::LeftButton);
        return true;
    }
    void closePage() {
        if (QrScanPage* p = page()) QTest::mouseClick(p->closeButton(), Qt::LeftButton);
    }
    KxOverlay* contentSheet() const {
        for (auto* s : nav.findChildren<KxOverlay*>(QStringLiteral("QrContentSheet")))
            if (!s->closing()) return s;
        return nullptr;
    }
    JoinSheet* joinSheet() const { return qobject_cast<JoinSheet*>(nav.top()); }
    int picks = 0;
};

} // namespace

class QrScanAppTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qzApplyLang(QzLang::zh);
        useLinkedQrEngine();
    }

    // Bob's user code fills Carol's add-friend page and looks him up; no request leaves
    // without her click.
    void userCode() {
        ScanApps apps;
        QVERIFY(apps.start());
        QVERIFY(apps.scan(qzUserLink(kBobID)));
        AddFriendPage* add = nullptr;
        QVERIFY(waitUntil([&] {
            add = apps.carol->detail() ? apps.carol->detail()->findChild<AddFriendPage*>() : nullptr;
            return add && add->found().has_value();
        }));
        QCOMPARE(add->idField()->text(), kBobID);
        QCOMPARE(add->found()->userID, kBobID);
        QVERIFY(!apps.page());
        const QList<FriendRequest> asked = await(apps.bob->homeSession()->social().incomingRequests());
        for (const FriendRequest& r : asked) QVERIFY(r.fromUserID != kCarolID);
    }

    // An unknown card, a picture without a code, an old channel link, and a web code whose sheet
    // copies and hands the browser the exact link only on its button.
    void notesAndSheets() {
        ScanApps apps;
        QVERIFY(apps.start());
        QVERIFY(apps.scan(QStringLiteral("mivora://open?c=unknown_card_01")));
        QVERIFY(waitUntil([&] { return apps.page() && apps.page()->note() == QStringLiteral("这张名片已失效"); }));
        QVERIFY(!apps.page()->busy());
        apps.closePage();
        QVERIFY(waitUntil([&] { return !apps.page(); }));

        QVERIFY(apps.scan(QString()));
        QVERIFY(waitUntil([&] { return apps.page() && apps.page()->note() == QStringLiteral("图片里没有找到二维码"); }));
        apps.closePage();
        QVERIFY(waitUntil([&] { return !apps.page(); }));

        QVERIFY(apps.scan(QStringLiteral("mivora://open?channel=ch-0123456789ab")));
        QVERIFY(waitUntil([] { return centerToastText() == QStringLiteral("该邀请已过期"); }));
        QVERIFY(!apps.page());

        LaunchedLinks browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        const QString web = QStringLiteral("https://example.com/a?b=1");
        QVERIFY(apps.scan(web));
        KxOverlay* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = apps.contentSheet()) != nullptr; }));
        QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("QrCopy")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), web);
        QVERIFY(browser.opened.isEmpty());
        QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("QrOpen")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return browser.opened.size() == 1; }));
        QCOMPARE(browser.opened.first().toString(QUrl::FullyEncoded), web);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // The page stays for the next code.
        QVERIFY(apps.page());
    }

    // A group link shows the join sheet and joins only on "加入群聊"; a channel link previews the
    // channel without joining it.
    void invites() {
        ScanApps apps;
        QVERIFY(apps.start());
        HomeSession* alice = apps.alice->homeSession();
        const QString name = QStringLiteral("读书会");
        const GroupRoom room = await(alice->social().createGroup({kBobID}, name));
        const QString code = await(InviteApi(alice->session()).groupMode(room.groupID, true)).code;
        QVERIFY(apps.scan(qzGroupLinkOf(code)));
        JoinSheet* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = apps.joinSheet()) != nullptr; }));
        QCOMPARE(sheet->joinButton()->text(), QStringLiteral("加入群聊"));
        const QString groupKey = HomeSession::key(room.groupID, true);
        QVERIFY(!apps.carol->homeSession()->model().threads().contains(groupKey));
        QTest::mouseClick(sheet->joinButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return apps.carol->homeSession()->model().threads().contains(groupKey); }));

        ChannelApi channels(alice->session());
        const ChannelInfo channel = await(channels.create(QStringLiteral("观鸟"), QStringLiteral("周末看鸟"), true));
        QVERIFY(!channel.invite.isEmpty());
        QVERIFY(apps.scan(qzChannelLinkOf(channel.invite)));
        QVERIFY(waitUntil([&] {
            return apps.joinSheet() || apps.carol->homeSession()->channels().channelState().previews().contains(channel.id);
        }));
        QVERIFY(!apps.carol->homeSession()->channels().channelState().channels().contains(channel.id));
    }
};
QZ_TEST(QrScanAppTest)

#include "qr_scan_app_test.moc"
