// The people pages driven with clicks on Alice's and Bob's signed-in apps over the loopback
// backend: the person page's relation actions and what reaches the server, the QR card (fresh
// public ID, saved PNG read back with the picture decoder, free file names, one save at a time),
// the profile page and its custom-ID dialog, and the auto-delete page's rows and refusals.

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "../home/home_apps.h"
#include "accountviews/auth_parts.h"
#include "accountviews/terms_parts.h"
#include "base/detached_task.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "kit/media_pages.h"
#include "front/group_pages.h"
#include "chat/moments_hub.h"
#include "front/moments_routes.h"
#include "chat/qz_id.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_views.h"
#include "kit/page_routes.h"
#include "moments/moments_page.h"
#include "pages/info_pages.h"
#include "pages/profile_pages.h"
#include "pages/qr_card.h"
#include "pages/qr_decode.h"
#include "pages/social_pages.h"
#include "pages_fixture.h"
#include "qr_fixture.h"
#include "server/chat_api.h"
#include "server/social_api.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

const QString kBobUser = QString::fromLatin1(demo::kBobID);
const QString kAliceUser = QString::fromLatin1(demo::kAliceID);

QCoro::Task<bool> answerWith(bool took) { co_return took; }

// Whether a moments switch's box is drawn with its tick.
bool ticked(const KxMenuRow* row) {
    const QImage box = row->action().icon.pixmap(48, 48).toImage();
    return box.pixelColor(27, 24).alpha() > 200;
}

// Alice's and Bob's apps and a navigator of their own on which the pages are pushed.
struct PeopleApps : TwoApps, PagesNav {
    QTemporaryDir pictures;
    PeopleApps() : PagesNav(820) {
        installPeoplePages();
        setQrCardFolderForTests(pictures.path());
    }
    ~PeopleApps() { setQrCardFolderForTests({}); }
    std::shared_ptr<SocialApi> aliceApi() { return alice->homeSession()->socialApi(); }
    std::shared_ptr<SocialApi> bobApi() { return bob->homeSession()->socialApi(); }
    // Alice opens Bob's page as the caller knows him.
    PeerPage* openBob(bool isFriend, bool blocked, Person person = {}, bool withMoments = false) {
        PeerPageArgs a;
        if (withMoments) a.moments = &alice->homeSession()->moments();
        a.social = aliceApi();
        if (person.userID.isEmpty()) {
            person.userID = kBobUser;
            person.nickname = QStringLiteral("Bob");
        }
        a.person = person;
        a.isFriend = isFriend;
        a.blocked = blocked;
        a.myUserID = kAliceUser;
        a.greeting = QStringLiteral("申请添加您为好友");
        auto* page = new PeerPage(a);
        result.emplace(nav.push(page, routes::kPeer));
        return page;
    }
    QString closedWith() { return await(std::move(*result)).toString(); }
    bool blockedAtServer() {
        for (const Person& p : await(aliceApi()->blacklist()))
            if (p.userID == kBobUser) return true;
        return false;
    }
    int requestsFromAlice() {
        int n = 0;
        for (const FriendRequest& r : await(bobApi()->incomingRequests())) n += r.fromUserID == kAliceUser;
        return n;
    }
};

} // namespace

class PeoplePagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qzApplyLang(QzLang::zh);
        useLinkedQrEngine();
    }

    // What each relation offers: the opener's friend flag decides the moments button, the server's
    // friend list and the dropped list only whether a blocked person's chat can still be opened.
    void relation_data() {
        QTest::addColumn<bool>("givenFriend");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("stillFriend");
        QTest::addColumn<bool>("droppedMe");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("row");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("shared");
        QTest::newRow("friend") << true << false << true << false << false << true << true << int(PeerActions::friendActions) << true;
        QTest::newRow("friend by the opener, not the server")
            << true << false << false << false << false << true << true << int(PeerActions::friendActions) << true;
        QTest::newRow("stranger") << false << false << false << false << false << false << true << int(PeerActions::addFriend) << true;
        QTest::newRow("blocked, still a friend") << true << true << true << false << false << false << false << int(PeerActions::blockedChat)
                                                 << true;
        QTest::newRow("blocked, dropped me") << true << true << true << true << false << false << false << int(PeerActions::blockedApply)
                                             << false;
        QTest::newRow("blocked stranger") << false << true << false << false << false << false << false << int(PeerActions::blockedApply)
                                          << false;
        QTest::newRow("deleted account") << false << false << false << false << true << false << false << int(PeerActions::addFriend)
                                         << true;
    }
    void relation() {
        QFETCH(bool, givenFriend);
        QFETCH(bool, blocked);
        QFETCH(bool, stillFriend);
        QFETCH(bool, droppedMe);
        QFETCH(bool, deleted);
        const PeerRelation r = peerRelation(givenFriend, blocked, stillFriend, droppedMe, true, deleted);
        QTEST(r.momentsButton, "button");
        QTEST(r.momentsRow, "row");
        QTEST(int(r.actions), "actions");
        QTEST(r.sharedMedia, "shared");
        // Without a moments service there is neither.
        const PeerRelation none = peerRelation(givenFriend, blocked, stillFriend, droppedMe, false, deleted);
        QVERIFY(!none.momentsButton && !none.momentsRow);
    }

    // The page itself, given Alice's moments service: the title bar's menu follows the opener's
    // friend flag and the blacklist as the server has it; the row hides for a blocked person and
    // a deleted account.
    void momentsPieces_data() {
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<bool>("blockAtServer");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("row");
        QTest::newRow("friend") << true << false << QStringLiteral("Bob") << true << true;
        QTest::newRow("stranger") << false << false << QStringLiteral("Bob") << false << true;
        QTest::newRow("blocked on the server") << true << true << QStringLiteral("Bob") << false << false;
        QTest::newRow("deleted account") << true << false << QStringLiteral("该账号已注销") << true << false;
    }
    void momentsPieces() {
        QFETCH(bool, isFriend);
        QFETCH(bool, blockAtServer);
        QFETCH(QString, nickname);
        QFETCH(bool, button);
        QFETCH(bool, row);
        PeopleApps w;
        QVERIFY(w.start());
        installMomentsPages();
        if (blockAtServer) await(w.aliceApi()->block(kBobUser));
        // The opener does not know of the block yet: the page learns it from the server.
        // A deleted account is one the server no longer finds: its stub keeps the name.
        Person bob;
        bob.userID = nickname == u"Bob" ? kBobUser : QStringLiteral("u-gone");
        bob.nickname = nickname;
        PeerPage* page = w.openBob(isFriend, false, bob, true);
        QVERIFY(waitUntil([&] { return page->isVisible() && page->blocked() == blockAtServer; }));
        auto* dots = page->findChild<QAbstractButton*>(QStringLiteral("PeerMomentsMenu"));
        QCOMPARE(dots != nullptr && waitUntil([&] { return dots->isVisible(); }, button ? 3000 : 200), button);
        if (dots) QCOMPARE(dots->toolTip(), QStringLiteral("朋友圈权限"));
        const auto shownRow = [&] {
            auto* r = page->findChild<MomentsProfileRow*>();
            return r && r->isVisible();
        };
        QCOMPARE(waitUntil(shownRow, row ? 3000 : 200), row);
        // Without the service neither shows.
        PeerPage* plain = w.openBob(isFriend, false, bob, false);
        QVERIFY(waitUntil([&] { return plain->isVisible(); }));
        QVERIFY(!plain->findChild<QAbstractButton*>(QStringLiteral("PeerMomentsMenu")));
        QVERIFY(!plain->findChild<MomentsProfileRow*>());
    }

    // Bob's latest picture shows in the row on Alice's page of him, and a tap opens his moments.
    // The menu's "block" switch reaches the server (Bob's feed loses Alice's post, and gets it
    // back), its box follows the stored state, and "mute" toggles the same way.
    void momentsRowAndMenu() {
        PeopleApps w;
        QVERIFY(w.start());
        installMomentsPages();
        MomentsHub& bobHub = w.bob->homeSession()->moments();
        // A picture Bob has on the server.
        w.srv.server().db().exec("INSERT OR REPLACE INTO im_objects (key, content_type, owner_id, data, create_time) "
                                 "VALUES (?, 'image/jpeg', ?, ?, 1)",
                                 {QStringLiteral("bob/sea.jpg"), kBobUser, QByteArray("\xFF\xD8\xFF", 3)});
        const QString picture = w.srv.origin() + QStringLiteral("/openim/bob/sea.jpg");
        const auto post = [](const char* clientID, const char* text) {
            Json b = Json::object();
            b["clientID"] = clientID;
            b["text"] = text;
            b["images"] = Json::array();
            b["video"] = nullptr;
            b["link"] = nullptr;
            b["visibility"] = "public";
            b["users"] = Json::array();
            b["tags"] = Json::array();
            b["mentions"] = Json::array();
            return b;
        };
        Json body = post("d-bob-1", "海边");
        body["images"] = Json::array({MomentImage{picture, 800, 600}.toJson()});
        await(bobHub.api().create(body));
        const Json mine = post("d-alice-1", "只给朋友看");
        const Moment alicePost = await(w.alice->homeSession()->moments().api().create(mine));
        const auto bobSeesAlice = [&] {
            for (const Moment& m : await(bobHub.api().feed()).items)
                if (m.id == alicePost.id) return true;
            return false;
        };
        QVERIFY(bobSeesAlice());

        PeerPage* page = w.openBob(true, false, {}, true);
        // The page lays itself out again as the server's answers come: the row shown last counts.
        QPointer<MomentsProfileRow> row;
        QVERIFY(waitUntil([&] {
            for (MomentsProfileRow* r : page->findChildren<MomentsProfileRow*>())
                if (r->isVisible() && !r->thumbs().isEmpty()) row = r;
            return !row.isNull();
        }));
        QCOMPARE(row->thumbs(), QStringList{picture});
        saveGrab(&w.nav, QStringLiteral("peer-moments-row"));
        QTest::mouseClick(row, Qt::LeftButton);
        UserMomentsPage* his = nullptr;
        QVERIFY(waitUntil([&] { return (his = qobject_cast<UserMomentsPage*>(w.nav.top())) != nullptr; }));
        QCOMPARE(his->shownName(), QStringLiteral("Bob"));
        QVERIFY(!his->mine());
        w.nav.pop();
        QVERIFY(waitUntil([&] { return w.nav.top() == page; }));

        const QString blockLabel = QStringLiteral("不让他（她）看我的朋友圈");
        const QString muteLabel = QStringLiteral("不看他（她）的朋友圈");
        const struct {
            QString label;
            bool before;
            QString toast;
            bool bobSees;
        } steps[] = {
            {blockLabel, false, QStringLiteral("他（她）看不到你的朋友圈了"), false},
            {blockLabel, true, QStringLiteral("他（她）可以看你的朋友圈了"), true},
            {muteLabel, false, QStringLiteral("不再看他（她）的朋友圈"), true},
            {muteLabel, true, QStringLiteral("会看到他（她）的朋友圈"), true},
        };
        for (const auto& step : steps) {
            QTest::mouseClick(shownButton(page, QStringLiteral("PeerMomentsMenu")), Qt::LeftButton);
            KxMenuRow* choice = nullptr;
            QVERIFY2(waitUntil([&] { return (choice = menuRow(step.label)) != nullptr; }), qPrintable(step.label));
            QCOMPARE(ticked(choice), step.before);
            QCOMPARE(ticked(menuRow(step.label == blockLabel ? muteLabel : blockLabel)), false);
            QTest::mouseClick(choice, Qt::LeftButton);
            QVERIFY(waitUntil([&] { return centerToastText() == step.toast; }));
            const MomentPrefs stored = await(w.alice->homeSession()->moments().api().prefs());
            QCOMPARE(stored.blocks(kBobUser), step.label == blockLabel && !step.before);
            QCOMPARE(stored.mutes(kBobUser), step.label == muteLabel && !step.before);
            QCOMPARE(bobSeesAlice(), step.bobSees);
        }
    }

    // The shared media come from the installed tab maker, for a page that names its chat, and
    // stay off for a blocked person whose chat can no longer be opened.
    void sharedTabs_data() {
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("shown");
        QTest::newRow("friend") << true << true << false << true;
        QTest::newRow("no chat named") << false << true << false << false;
        QTest::newRow("blocked stranger") << true << false << true << false;
        QTest::newRow("blocked friend") << true << true << true << true;
    }
    void sharedTabs() {
        QFETCH(bool, named);
        QFETCH(bool, isFriend);
        QFETCH(bool, blocked);
        QFETCH(bool, shown);
        QzNavigator nav;
        nav.resize(420, 700);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        setPeerTabsMaker([](const PeerPageArgs& a) -> QWidget* {
            auto* tabs = new QLabel(a.shared->threadKey);
            tabs->setObjectName(QStringLiteral("Tabs"));
            return tabs;
        });
        PeerPageArgs a;
        a.person.userID = kBobUser;
        a.person.nickname = QStringLiteral("Bob");
        a.isFriend = isFriend;
        a.blocked = blocked;
        if (named) a.shared = SharedTabs{.threadKey = HomeSession::key(kBobUser, false)};
        auto* page = new PeerPage(a);
        nav.push(page, routes::kPeer);
        setPeerTabsMaker({});
        QVERIFY(waitUntil([&] { return page->isVisible(); }));
        auto* tabs = page->findChild<QLabel*>(QStringLiteral("Tabs"));
        QCOMPARE(waitUntil([&] { return tabs && tabs->isVisible(); }, shown ? 3000 : 200), shown);
    }

    // A remark is stored on the server; clearing it shows "未设置". Blocking asks once, reaches
    // the server and closes with "block"; the blocked page unblocks with the plain text.
    void remarkBlockUnblock() {
        PeopleApps w;
        QVERIFY(w.start());
        PeerPage* page = w.openBob(true, false);
        QTest::mouseClick(shownButton(page, QStringLiteral("PeerRemark")), Qt::LeftButton);
        KxDialog* d = shownDialog(&w.nav);
        QVERIFY(d);
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("RemarkField"));
        QCOMPARE(field->maxLength(), 32);
        QTest::keyClicks(field, QStringLiteral("  Bobby <b>B</b>  "));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->person().remark == u"Bobby <b>B</b>"; }));
        QCOMPARE(centerToastText(), QStringLiteral("备注已保存"));
        QString stored;
        for (const Person& p : await(w.aliceApi()->friends()))
            if (p.userID == kBobUser) stored = p.remark;
        QCOMPARE(stored, QStringLiteral("Bobby <b>B</b>"));
        // Markup from the server is text: the label is plain.
        saveGrab(&w.nav, QStringLiteral("peer-friend"));

        QTest::mouseClick(shownButton(page, QStringLiteral("PeerBlock")), Qt::LeftButton);
        QVERIFY(answerDialog(&w.nav, true));
        QCOMPARE(w.closedWith(), QStringLiteral("block"));
        QVERIFY(w.blockedAtServer());

        page = w.openBob(true, true);
        QVERIFY(shownButton(page, QStringLiteral("PeerOpenChat")));
        saveGrab(&w.nav, QStringLiteral("peer-blocked"));
        QTest::mouseClick(shownButton(page, QStringLiteral("PeerUnblock")), Qt::LeftButton);
        KxDialog* ask = shownDialog(&w.nav);
        QVERIFY(ask);
        QVERIFY(answerDialog(&w.nav, true));
        QCOMPARE(w.closedWith(), QStringLiteral("unblock"));
        QVERIFY(!w.blockedAtServer());
        QCOMPARE(w.requestsFromAlice(), 0);
    }

    // Deleting asks twice; declining either leaves the friend. Accepted, the note reaches the
    // server before the friendship goes.
    void deleteFriend() {
        PeopleApps w;
        QVERIFY(w.start());
        PeerPage* page = w.openBob(true, false);
        QTest::mouseClick(shownButton(page, QStringLiteral("PeerDelete")), Qt::LeftButton);
        QVERIFY(answerDialog(&w.nav, true));
        QVERIFY(answerDialog(&w.nav, false));
        QVERIFY(await(w.aliceApi()->isStillFriend(kBobUser)));
        QTest::mouseClick(shownButton(page, QStringLiteral("PeerDelete")), Qt::LeftButton);
        QVERIFY(answerDialog(&w.nav, true));
        QVERIFY(answerDialog(&w.nav, true));
        QCOMPARE(w.closedWith(), QStringLiteral("wipe"));
        QVERIFY(!await(w.aliceApi()->isStillFriend(kBobUser)));
        // Bob's page of Alice now knows she dropped him.
        const std::optional<Person> me = await(w.bobApi()->findUser(kAliceUser));
        QVERIFY(me && me->dropped.contains(kBobUser));
        const auto notes = w.srv->requestsTo(QStringLiteral("/api/friend/delete_friend"));
        QVERIFY(!notes.isEmpty());
    }

    // Bob dropped Alice: unblocking him announces and sends one friend request; with his policy
    // "closed" the refusal shows and the page still closes with "unblock".
    void unblockAfterDropped_data() {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<int>("requests");
        QTest::newRow("open to requests") << "verify" << 1;
        QTest::newRow("closed") << "closed" << 0;
    }
    void unblockAfterDropped() {
        QFETCH(QString, policy);
        QFETCH(int, requests);
        PeopleApps w;
        QVERIFY(w.start());
        await(w.bobApi()->noteFriendRemoved(kAliceUser));
        await(w.bobApi()->deleteFriend(kAliceUser));
        SocialApi::ProfileParts parts;
        parts.addPolicy = policy;
        await(w.bobApi()->updateProfile(QString(), QStringLiteral("Bob"), parts));
        await(w.aliceApi()->block(kBobUser));
        PeerPage* page = w.openBob(false, true);
        QVERIFY(waitUntil([&] { return page->droppedMe(); }));
        QVERIFY(!page->findChild<QAbstractButton*>(QStringLiteral("PeerOpenChat")));
        QTest::mouseClick(shownButton(page, QStringLiteral("PeerUnblock")), Qt::LeftButton);
        KxDialog* ask = shownDialog(&w.nav);
        QVERIFY(ask);
        bool announced = false;
        for (KxRichLabel* l : ask->findChildren<KxRichLabel*>()) announced = announced || l->text().contains(QStringLiteral("好友申请"));
        QVERIFY(announced);
        QVERIFY(answerDialog(&w.nav, true));
        QCOMPARE(w.closedWith(), QStringLiteral("unblock"));
        QVERIFY(!w.blockedAtServer());
        QCOMPARE(w.requestsFromAlice(), requests);
        if (requests == 0) QVERIFY(!centerToastText().isEmpty());
    }

    // A stub person gains the custom ID and keeps the face the caller knew when the server has
    // none; the remark stays the caller's. Bob's custom ID set while the page is open reaches the
    // card, whose saved PNG reads back as the user link of that ID.
    void stubAndCard() {
        PeopleApps w;
        QVERIFY(w.start());
        Person stub;
        stub.userID = kBobUser;
        stub.nickname = QStringLiteral("B.");
        stub.faceURL = QStringLiteral("http://127.0.0.1:1/face.png");
        stub.remark = QStringLiteral("mine");
        await(w.bobApi()->setCustomID(QStringLiteral("bobcard1")));
        PeerPage* page = w.openBob(true, false, stub);
        QVERIFY(waitUntil([&] { return page->person().publicID() == u"bobcard1"; }));
        QCOMPARE(page->person().faceURL, stub.faceURL);
        QCOMPARE(page->person().remark, QStringLiteral("mine"));
        QCOMPARE(page->person().nickname, QStringLiteral("Bob"));

        await(w.bobApi()->setCustomID(QStringLiteral("bobcard2")));
        QTest::mouseClick(shownButton(page, QStringLiteral("PeerQr")), Qt::LeftButton);
        KxOverlay* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = w.nav.findChild<KxOverlay*>(QStringLiteral("QrCardSheet"))) != nullptr; }));
        QVERIFY(waitUntil([&] { return sheet->findChild<QLabel*>(QStringLiteral("QrCardShown"))->text() == u"bobcard2"; }));
        auto* save = shownButton(sheet, QStringLiteral("QrCardSave"));
        QVERIFY(waitUntil([&] { return save->isEnabled(); }));
        saveGrab(&w.nav, QStringLiteral("qr-card-person"));
        // Two quick presses save once.
        QTest::mouseClick(save, Qt::LeftButton);
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !sheet->property("savedPath").toString().isEmpty(); }));
        QCOMPARE(QDir(w.pictures.path()).entryList(QDir::Files), QStringList{QStringLiteral("Mivora-bobcard2.png")});
        const std::optional<QString> read = await(decodeQrPictureFile(w.pictures.filePath(QStringLiteral("Mivora-bobcard2.png"))));
        QCOMPARE(read.value_or(QString()), qzUserLink(QStringLiteral("bobcard2")));
        QCOMPARE(QImage(w.pictures.filePath(QStringLiteral("Mivora-bobcard2.png"))).width(), sheet->findChild<QWidget*>(QStringLiteral("QrCardFace"))->width() * 3);
    }

    // Escape closes the card while the keyboard is on a field of the page below it, and the
    // field keeps its text.
    void cardClosesOnEscapeFromThePage() {
        QzNavigator nav;
        nav.resize(480, 820);
        auto* base = new QWidget;
        auto* field = new QLineEdit(QStringLiteral("draft"), base);
        nav.replaceTop(base, QStringLiteral("/base"));
        nav.QWidget::show();
        detachTask(showChannelQr(&nav, QStringLiteral("公开群"), QStringLiteral("https://mivora.app/g/abc123"), QString()));
        KxOverlay* sheet = nullptr;
        QVERIFY(waitUntil([&] {
            sheet = nav.findChild<KxOverlay*>(QStringLiteral("QrCardSheet"));
            return sheet && sheet->isVisible();
        }));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(sheet->closing());
        QCOMPARE(field->text(), QStringLiteral("draft"));
    }

    // Group and channel cards read back as their links, and a second card takes a free name
    // instead of overwriting the first; a person's ID from the server is made safe for a name.
    void linkCards() {
        QzNavigator nav;
        nav.resize(480, 820);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        QTemporaryDir dir;
        setQrCardFolderForTests(dir.path());
        const QStringList links{QStringLiteral("https://mivora.app/g/abc123"), QStringLiteral("https://mivora.app/c/news42")};
        for (const QString& link : links) {
            detachTask(showChannelQr(&nav, QStringLiteral("公开群"), link, QStringLiteral("  ")));
            KxOverlay* sheet = nullptr;
            QVERIFY(waitUntil([&] {
                sheet = nullptr;
                for (KxOverlay* s : nav.findChildren<KxOverlay*>(QStringLiteral("QrCardSheet")))
                    if (!s->closing()) sheet = s;
                return sheet != nullptr;
            }));
            // A title of spaces shows no title line.
            QVERIFY(!sheet->findChild<QLabel*>(QStringLiteral("QrCardTitle")));
            QTest::mouseClick(shownButton(sheet, QStringLiteral("QrCardSave")), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return !sheet->property("savedPath").toString().isEmpty(); }));
            saveGrab(sheet, QStringLiteral("qr-card-link"));
            const std::optional<QString> read = await(decodeQrPictureFile(sheet->property("savedPath").toString()));
            QCOMPARE(read.value_or(QString()), link);
            sheet->finish();
        }
        QStringList saved = QDir(dir.path()).entryList(QDir::Files);
        saved.sort();
        QCOMPARE(saved, (QStringList{QStringLiteral("Mivora-channel (1).png"), QStringLiteral("Mivora-channel.png")}));
        QCOMPARE(qrCardFileName(false, QStringLiteral("../x/y")), QStringLiteral("Mivora-.._x_y.png"));
        setQrCardFolderForTests({});
    }

    // The desktop's words: the group page's title and its name-and-introduction row differ in
    // English, and the card's save button and toast speak of the Pictures folder, not of a phone
    // and its photo album.
    void desktopTexts() {
        qzApplyLang(QzLang::en);
        const QString page = L(QStringLiteral("群组资料")), row = L(QStringLiteral("群资料"));
        const QString save = L(QStringLiteral("保存到手机")), saved = L(QStringLiteral("已保存到相册"));
        qzApplyLang(QzLang::zh);
        QVERIFY(page != row);
        QVERIFY(!save.contains(QStringLiteral("phone"), Qt::CaseInsensitive));
        QVERIFY(!saved.contains(QStringLiteral("Photos")));
        QVERIFY(saved.contains(QStringLiteral("Pictures")));
    }

    // Without a reader module no code can be drawn: the card says so, and "save" neither
    // writes a card without its code nor reports one saved.
    void cardWithoutItsCode() {
        struct NoCodes : QrEngine {
            QString read(const QImage&, QrBinarizer) const override { return {}; }
            QImage encode(const QString&) const override { return {}; }
            QrCamera* openCamera(QObject*, QrCameraHooks) override { return nullptr; }
        } noCodes;
        setQrEngine(&noCodes);
        struct Back {
            ~Back() {
                useLinkedQrEngine();
                setQrCardFolderForTests({});
            }
        } back;
        QTemporaryDir dir;
        setQrCardFolderForTests(dir.path());
        QzNavigator nav;
        nav.resize(480, 820);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        detachTask(showChannelQr(&nav, QStringLiteral("公开群"), QStringLiteral("https://mivora.app/g/abc123"), QString()));
        KxOverlay* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = nav.findChild<KxOverlay*>(QStringLiteral("QrCardSheet"))) && sheet->isVisible(); }));
        auto* error = sheet->findChild<QLabel*>(QStringLiteral("QrCardError"));
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("二维码暂时无法显示"));
        QAbstractButton* save = sheet->findChild<QAbstractButton*>(QStringLiteral("QrCardSave"));
        QVERIFY(!save->isEnabled());
        save->click();
        QTest::qWait(300);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(centerToastText() != QStringLiteral("已保存到相册"));
        sheet->finish();
    }

    // The profile page: a nickname of spaces is refused without a request; a signature of 101
    // graphemes is saved as 100; the custom-ID dialog keeps invalid IDs, and clearing the ID shows
    // the user ID again.
    void profile() {
        PeopleApps w;
        QVERIFY(w.start());
        auto* page = new EditProfilePage(w.aliceApi(), QStringLiteral("Alice"), QString(), kAliceUser, QStringLiteral("alice@mivora.test"),
                                         QString());
        w.result.emplace(w.nav.push(page, routes::kSettingsProfile));
        auto* nick = page->findChild<ProfileField*>(QStringLiteral("ProfileNickname"));
        auto* bio = page->findChild<ProfileField*>(QStringLiteral("ProfileBio"));
        const auto saves = [&] { return w.srv->requestsTo(QStringLiteral("/api/user/update_user_info")).size(); };
        const auto before = saves();
        nick->setText(QStringLiteral("   "));
        QTest::mouseClick(shownButton(page, QStringLiteral("ProfileDone")), Qt::LeftButton);
        QCOMPARE(page->errorText(), QStringLiteral("昵称不能为空"));
        QCOMPARE(saves(), before);
        // No http face: no full-size view.
        QVERIFY(!page->findChild<QAbstractButton*>(QStringLiteral("ProfileViewFace"))->isVisible());
        // The camera badge sits over the face's lower right, above it.
        auto* face = page->findChild<QWidget*>(QStringLiteral("ProfileFace"));
        auto* badge = page->findChild<QWidget*>(QStringLiteral("ProfileCameraBadge"));
        QVERIFY(face && badge && badge->parentWidget() == face->parentWidget());
        QVERIFY(face->geometry().contains(badge->geometry().center()));
        const QObjectList faceRow = face->parentWidget()->children();
        QVERIFY(faceRow.indexOf(badge) > faceRow.indexOf(face));

        // The custom ID: too short and a bad character keep the dialog open.
        for (const QString& typed : {QStringLiteral("abc"), QStringLiteral("a_b")}) {
            QTest::mouseClick(shownButton(page, QStringLiteral("ProfilePublicID")), Qt::LeftButton);
            KxDialog* d = shownDialog(&w.nav);
            QVERIFY(d);
            auto* field = d->findChild<QLineEdit*>(QStringLiteral("CustomIdField"));
            QCOMPARE(field->maxLength(), 16);
            field->clear();
            QTest::keyClicks(field, typed);
            QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("CustomIdSave")), Qt::LeftButton);
            QVERIFY(!d->findChild<ToneLabel*>(QStringLiteral("CustomIdError"))->plain().isEmpty());
            QVERIFY(!d->closing());
            QTest::keyClick(field, Qt::Key_Return);  // Enter submits nothing
            QVERIFY(!d->closing());
            QVERIFY(answerDialog(&w.nav, false));
        }
        QTest::mouseClick(shownButton(page, QStringLiteral("ProfilePublicID")), Qt::LeftButton);
        KxDialog* d = shownDialog(&w.nav);
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("CustomIdField")), QStringLiteral("alice42"));
        saveGrab(&w.nav, QStringLiteral("custom-id-dialog"));
        QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("CustomIdSave")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->publicID() == u"alice42" && !page->busy(); }));
        QCOMPARE(await(w.bobApi()->customIDsOf(QStringList{kAliceUser}, true)).value(kAliceUser), QStringLiteral("alice42"));
        QTest::mouseClick(shownButton(page, QStringLiteral("ProfilePublicID")), Qt::LeftButton);
        d = shownDialog(&w.nav);
        d->findChild<QLineEdit*>(QStringLiteral("CustomIdField"))->clear();
        QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("CustomIdSave")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->publicID() == kAliceUser && !page->busy(); }));
        QCOMPARE(centerToastText(), QStringLiteral("已清除自定义 ID，别人将看到固定数字 ID"));

        // 101 graphemes, one of them a family emoji of several code points.
        const QString family = QStringLiteral("👨‍👩‍👧");
        bio->setText(family + QString(100, u'x'));
        nick->setText(QStringLiteral("Alice <i>A</i>"));
        saveGrab(&w.nav, QStringLiteral("profile"));
        QTest::mouseClick(shownButton(page, QStringLiteral("ProfileDone")), Qt::LeftButton);
        QCOMPARE(w.result ? await(std::move(*w.result)).toBool() : false, true);
        const Person me = await(w.aliceApi()->myself());
        QCOMPARE(me.bio, family + QString(99, u'x'));
        QCOMPARE(me.nickname, QStringLiteral("Alice <i>A</i>"));
    }

    // A new face goes through the crop page, is uploaded and saved together with the nickname
    // typed but not yet saved.
    void profileFace() {
        PeopleApps w;
        QVERIFY(w.start());
        QByteArray croppedPng;
        {
            QImage square(512, 512, QImage::Format_RGB32);
            square.fill(Qt::darkCyan);
            QBuffer b(&croppedPng);
            b.open(QIODevice::WriteOnly);
            square.save(&b, "PNG");
        }
        QByteArray seen;
        QzRoutes::set(routes::kCrop, [&](const std::any& args) -> QWidget* {
            seen = std::any_cast<const CropPageArgs&>(args).bytes;
            auto* crop = new QWidget;
            auto* ok = new QPushButton(QStringLiteral("ok"), crop);
            ok->setObjectName(QStringLiteral("CropOk"));
            QObject::connect(ok, &QPushButton::clicked, crop, [crop, croppedPng] { closeRoute(crop, Value(croppedPng)); });
            return crop;
        });
        auto* page = new EditProfilePage(w.aliceApi(), QStringLiteral("Alice"), QString(), kAliceUser, QString(), QString());
        w.result.emplace(w.nav.push(page, routes::kSettingsProfile));
        page->findChild<ProfileField*>(QStringLiteral("ProfileNickname"))->setText(QStringLiteral("Alicia"));
        PickedFile picked;
        picked.name = QStringLiteral("me.png");
        picked.bytes = croppedPng;
        detachTask(page->useAvatar(picked));
        QVERIFY(waitUntil([&] { return w.nav.findChild<QPushButton*>(QStringLiteral("CropOk")); }));
        QCOMPARE(seen, croppedPng);
        QTest::mouseClick(w.nav.findChild<QPushButton*>(QStringLiteral("CropOk")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->faceURL().startsWith(QLatin1String("http")) && !page->busy(); }));
        const Person me = await(w.aliceApi()->myself());
        QCOMPARE(me.faceURL, page->faceURL());
        QCOMPARE(me.nickname, QStringLiteral("Alicia"));
        QVERIFY(shownButton(page, QStringLiteral("ProfileViewFace")));
        // The back arrow reports the changed face.
        QTest::mouseClick(page->findChild<PageTopBar*>()->backButton(), Qt::LeftButton);
        QCOMPARE(await(std::move(*w.result)).toBool(), true);
        QzRoutes::resetForTests();
    }

    // A face the picker left on disk: within 24 MiB it is read (off the UI thread) for the
    // crop; over it the page says why and crops nothing.
    void profileFaceFromDisk() {
        PeopleApps w;
        QVERIFY(w.start());
        QTemporaryDir dir;
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        const QString small = dir.filePath(QStringLiteral("small.png"));
        QVERIFY(img.save(small));
        QFile big(dir.filePath(QStringLiteral("big.png")));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(PickedFile::kMaxInMemory + 1024));
        big.close();
        QList<QByteArray> crops;
        QzRoutes::set(routes::kCrop, [&crops](const std::any& args) -> QWidget* {
            crops << std::any_cast<const CropPageArgs&>(args).bytes;
            return nullptr;
        });
        auto* page = new EditProfilePage(w.aliceApi(), QStringLiteral("Alice"), QString(), kAliceUser, QString(), QString());
        w.result.emplace(w.nav.push(page, routes::kSettingsProfile));
        // Without a face the badge over it draws a camera.
        auto* badge = page->findChild<QWidget*>(QStringLiteral("ProfileCameraBadge"));
        QVERIFY(badge);
        QCOMPARE(badge->property("drawnIcon").toString(), QStringLiteral("camera"));
        PickedFile large;
        large.name = QStringLiteral("big.png");
        large.path = big.fileName();
        large.size = big.size();
        detachTask(page->useAvatar(large));
        QVERIFY(waitUntil([&] { return page->errorText() == QStringLiteral("图片不能超过 24 MB"); }));
        QVERIFY(crops.isEmpty());
        PickedFile onDisk;
        onDisk.name = QStringLiteral("small.png");
        onDisk.path = small;
        detachTask(page->useAvatar(onDisk));
        QVERIFY(waitUntil([&] { return crops.size() == 1; }));
        QFile f(small);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(crops.first(), f.readAll());
        QzRoutes::resetForTests();
    }

    // The auto-delete page's rows: "1 周" only while chosen; taps only when editable; an unknown
    // period marks no row; the marked row calls nothing; a refused pick moves the mark back; one
    // pick at a time; a declined confirmation clears nothing.
    void autoDelete_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("tap");
        QTest::addColumn<bool>("took");
        QTest::addColumn<QList<int>>("picks");    // what the callback was called with
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<int>("markedAfter");     // -1 none
        QTest::newRow("7 days, another taken") << 7 << true << 15 << true << QList<int>{15} << 4 << 15;
        QTest::newRow("7 days, refused") << 7 << true << 15 << false << QList<int>{15} << 5 << 7;
        QTest::newRow("member may not change") << 7 << false << 30 << true << QList<int>{} << 5 << 7;
        QTest::newRow("unknown period") << 3 << true << 1 << true << QList<int>{1} << 4 << 1;
        QTest::newRow("marked row tapped again") << 30 << true << 30 << true << QList<int>{} << 4 << 30;
    }
    void autoDelete() {
        QFETCH(int, days);
        QFETCH(bool, editable);
        QFETCH(int, tap);
        QFETCH(bool, took);
        QFETCH(QList<int>, picks);
        QFETCH(int, rowsAfter);
        QFETCH(int, markedAfter);
        QzNavigator nav;
        nav.resize(420, 600);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        QList<int> got;
        AutoDeleteArgs args;
        args.days = days;
        args.editable = editable;
        args.onPick = [&got, took](int d) {
            got << d;
            return answerWith(took);
        };
        auto* page = new AutoDeletePage(args);
        nav.push(page, routes::kAutoDelete);
        // The shown rows, and how many carry the check mark.
        const auto rows = [&](bool markedOnly) {
            int n = 0;
            for (QAbstractButton* r : page->findChildren<QAbstractButton*>())
                if (r->objectName().startsWith(QLatin1String("AutoDelete")) && r->objectName() != u"AutoDeleteClear" && r->isVisible())
                    n += !markedOnly || r->property("marked").toBool();
            return n;
        };
        QCOMPARE(rows(false), AutoDeletePage::offered(days).size());
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("AutoDeleteClear")));
        QCOMPARE(rows(true), AutoDeletePage::offered(days).contains(days) ? 1 : 0);
        QCOMPARE(page->days(), days);
        const QString hint = page->findChild<ToneLabel*>(QStringLiteral("AutoDeleteHint"))->plain();
        QCOMPARE(hint.contains(QStringLiteral("群主")), !editable);
        QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("AutoDelete%1").arg(tap)), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->days() == markedAfter && rows(false) == rowsAfter; }));
        QCOMPARE(got, picks);
        QCOMPARE(rows(true), 1);
        if (days == 7 && editable && took) saveGrab(&nav, QStringLiteral("auto-delete"));
    }

    // Clearing asks twice; declining either leaves the history, and "已清空聊天记录" shows only
    // after a clear that took.
    void autoDeleteClear_data() {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<bool>("called");
        QTest::newRow("declined first") << false << false << true << false;
        QTest::newRow("declined second") << true << false << true << false;
        QTest::newRow("refused") << true << true << false << true;
        QTest::newRow("cleared") << true << true << true << true;
    }
    void autoDeleteClear() {
        QFETCH(bool, first);
        QFETCH(bool, second);
        QFETCH(bool, cleared);
        QFETCH(bool, called);
        QzNavigator nav;
        nav.resize(420, 600);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        int calls = 0;
        AutoDeleteArgs args;
        args.days = 1;
        args.editable = true;
        args.onPick = [](int) { return answerWith(true); };
        args.onClear = [&calls, cleared] {
            ++calls;
            return answerWith(cleared);
        };
        auto* page = new AutoDeletePage(args);
        nav.push(page, routes::kAutoDelete);
        showCenterToast(&nav, QStringLiteral("-"));
        QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("AutoDeleteClear")), Qt::LeftButton);
        QVERIFY(answerDialog(&nav, first));
        if (first) QVERIFY(answerDialog(&nav, second));
        QVERIFY(waitUntil([&] { return calls == int(called); }));
        QTest::qWait(50);
        QCOMPARE(centerToastText() == u"已清空聊天记录", called && cleared);
    }

    // The pages as a person sees them, light and dark, in Chinese and English (saved only where
    // KX_GRAB_DIR names a folder).
    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::newRow("light zh") << false << int(QzLang::zh);
        QTest::newRow("dark en") << true << int(QzLang::en);
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(int, lang);
        const ShotLook look(dark, lang);
        const QString& tag = look.tag;
        {
            PeopleApps w;
            QVERIFY(w.start());
            const auto shoot = [&](const QString& name) {
                // Sheets and dialogs fade in first.
                QTest::qWait(400);
                saveGrab(&w.nav, name + u'-' + tag);
            };
            PeerPage* page = w.openBob(true, false);
            QVERIFY(shownButton(page, QStringLiteral("PeerRemark")));
            shoot(QStringLiteral("peer-friend"));
            w.nav.pop();
            Person carol;
            carol.userID = QString::fromLatin1(demo::kCarolID);
            carol.nickname = QStringLiteral("Carol");
            page = w.openBob(false, false, carol);
            QVERIFY(shownButton(page, QStringLiteral("PeerAddFriend")));
            shoot(QStringLiteral("peer-stranger"));
            w.nav.pop();
            await(w.aliceApi()->block(kBobUser));
            page = w.openBob(true, true);
            QVERIFY(shownButton(page, QStringLiteral("PeerUnblock")));
            shoot(QStringLiteral("peer-blocked"));
            QTest::mouseClick(shownButton(page, QStringLiteral("PeerQr")), Qt::LeftButton);
            KxOverlay* sheet = nullptr;
            QVERIFY(waitUntil([&] { return (sheet = w.nav.findChild<KxOverlay*>(QStringLiteral("QrCardSheet"))) != nullptr; }));
            QVERIFY(waitUntil([&] { return shownButton(sheet, QStringLiteral("QrCardSave"))->isEnabled(); }));
            shoot(QStringLiteral("qr-card"));
            sheet->finish();
            w.nav.pop();
            AutoDeleteArgs ad;
            ad.days = 7;
            ad.editable = true;
            ad.onPick = [](int) { return answerWith(true); };
            ad.onClear = [] { return answerWith(true); };
            w.nav.push(new AutoDeletePage(ad), routes::kAutoDelete);
            shoot(QStringLiteral("auto-delete"));
            w.nav.pop();
            auto* profile = new EditProfilePage(w.aliceApi(), QStringLiteral("Alice"), QStringLiteral("<b>hi</b>"), kAliceUser,
                                                QStringLiteral("alice@mivora.test"), QString());
            w.nav.push(profile, routes::kSettingsProfile);
            shoot(QStringLiteral("profile"));
            QTest::mouseClick(shownButton(profile, QStringLiteral("ProfilePublicID")), Qt::LeftButton);
            QVERIFY(shownDialog(&w.nav));
            shoot(QStringLiteral("custom-id"));
            QVERIFY(answerDialog(&w.nav, false));
        }
    }
};

QZ_TEST(PeoplePagesTest)
#include "people_pages_test.moc"
