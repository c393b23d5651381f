// The group information page driven with clicks on the seeded apps over the loopback backend:
// Alice owns the group, Bob is its admin, Carol a member, and Dave is Alice's friend outside it.
// The rows each of them gets, the settings saves that keep what another admin set meanwhile, the
// profile and invite dialogs, the group type, mute everyone, leaving and the pins page.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>

#include "../home/home_apps.h"
#include "accountviews/terms_parts.h"
#include "base/alert_line.h"
#include "base/detached_task.h"
#include "base/kx_palette.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "chat/group_rights.h"
#include "chat/group_roles.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/home_reload.h"
#include "front/message_actions.h"
#include "chat/model_edit.h"
#include "chat/service_messages.h"
#include "home/home_menus.h"
#include "im_api.h"
#include "im_store.h"
#include "kit/fold_layout.h"
#include "kit/kx_focus.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "kit/page_routes.h"
#include "media/crop_page.h"
#include "pages/info_pages_group.h"
#include "pages/social_pages.h"
#include "pages_fixture.h"
#include "server/chat_api.h"
#include "server/invite_api.h"
#include "server/social_api.h"

using namespace qz;
using namespace qz::test;

namespace {

const char* kDaveMail = "dave@mivora.test";

bool chooseRow(QWidget* window, int index) {
    KxDialog* d = shownDialog(window);
    if (!d) return false;
    const auto rows = d->findChildren<KxChoiceRow*>();
    if (index >= rows.size()) return false;
    QTest::mouseClick(rows[index], Qt::LeftButton);
    return true;
}
bool noDialog(QWidget* window) {
    QTest::qWait(100);
    for (KxDialog* d : window->findChildren<KxDialog*>())
        if (d->isVisible() && !d->closing()) return false;
    return true;
}

// The labels of the shown menu rows, top to bottom.
QStringList sheetLabels() {
    QList<KxMenuRow*> rows;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (KxMenuRow* r : top->findChildren<KxMenuRow*>())
            if (r->isVisible()) rows << r;
    std::sort(rows.begin(), rows.end(), [](KxMenuRow* a, KxMenuRow* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
    QStringList out;
    for (KxMenuRow* r : rows) out << r->action().label;
    return out;
}
bool tapSheet(const QString& label) {
    if (!waitUntil([&] { return menuRow(label) != nullptr; })) return false;
    QTest::qWait(200);  // the menu fades in before its rows take clicks
    QTest::mouseClick(menuRow(label), Qt::LeftButton);
    return waitUntil([&] { return menuRow(label) == nullptr; });
}
void closeSheet(QWidget* window) {
    // A press outside the menu closes it.
    const QPoint outside(10, window->height() - 10);
    QWidget* at = window->childAt(outside);
    if (!at) at = window;
    QTest::mouseClick(at, Qt::LeftButton, {}, at->mapFrom(window, outside));
    waitUntil([] { return sheetLabels().isEmpty(); });
}
GroupMember memberAt(const QString& id, int level, bool muted = false) {
    GroupMember m;
    m.userID = id;
    m.nickname = id.toUpper();
    m.roleLevel = level;
    if (muted) m.muteEndTime = QDateTime::currentMSecsSinceEpoch() + 3600'000;
    return m;
}

struct GroupWorld : ThreeApps, PagesNav {
    QString daveID;
    QStringList notices;   // what the page asked to post, in order
    QStringList jumps;
    QStringList shared;    // the groups the share callback was handed
    // What the open page asked to hear of the account's copy of the group.
    std::function<void(int)> news;

    GroupWorld() : PagesNav(860) {
        installGroupPages();
        srv->users().create(QString::fromLatin1(kDaveMail), QStringLiteral("dave1234"), QStringLiteral("Dave"));
        daveID = srv.userID(QString::fromLatin1(kDaveMail));
        for (const auto& [o, f] : {std::pair{kAliceID, daveID}, std::pair{daveID, kAliceID}})
            srv->db().exec("INSERT OR IGNORE INTO im_friends (owner_id, friend_id, remark, create_time) VALUES (?, ?, '', 1)", {o, f});
    }

    bool start() {
        if (!ThreeApps::start()) return false;
        await(alice->homeSession()->social().setMemberRole(groupID, kBobID, true));
        return true;
    }
    // Erin joins as an ordinary member.
    QString addErin() {
        srv->users().create(QStringLiteral("erin@mivora.test"), QStringLiteral("erin1234"), QStringLiteral("Erin"));
        const QString id = srv.userID(QStringLiteral("erin@mivora.test"));
        await(alice->homeSession()->social().inviteToGroup(groupID, {id}));
        return id;
    }
    // Erin's own app, its link up, with the group's chat open at her keyboard (none if it never
    // opens). Her list learns of the group as a reload of her groups would put it there.
    std::unique_ptr<HomePage> erinApp;
    ComposerField* openErin() {
        erinApp = signedIn(srv, "erin@mivora.test");
        if (!linkUp(*erinApp)) return nullptr;
        HomeSession* e = erinApp->homeSession();
        e->setState([&] { ModelEdit::model(*e).putThread(Thread(groupID, true, QStringLiteral("Weekend hikers"))); });
        return openComposer(*erinApp, key);
    }
    // The message of the open chat in that app with this text, if it holds one.
    static std::optional<TextMessage> shownIn(HomePage& app, const QString& text) {
        for (const TextMessage& m : app.openChatView()->timeline()->model().messages())
            if (m.text() == text) return m;
        return std::nullopt;
    }
    // Whether the backend took a message with that client ID into the group.
    bool stored(const QString& clientMsgID) {
        return dev::ImStore::of(srv.server()).messageByClientID(dev::ImStore::groupConversationID(groupID), clientMsgID).has_value();
    }
    // Opens the member browser from the group page's "成员" row, once it has loaded.
    MemberBrowser* members(GroupInfoPage* page) {
        waitUntil([&] { return !page->members().isEmpty(); });
        QTest::mouseClick(row(page, "GroupMembers"), Qt::LeftButton);
        MemberBrowser* b = nullptr;
        waitUntil([&] { return (b = qobject_cast<MemberBrowser*>(nav.top())) && !b->loading(); });
        QTest::qWait(50);
        return b;
    }
    // Right-clicks a member's row; the sheet's labels (empty when none opened).
    QStringList sheetOf(MemberBrowser* b, const QString& userID) {
        const QRect r = b->rowRect(userID);
        if (r.isNull()) return {QStringLiteral("<no row>")};
        QTest::mouseClick(b->rowSurface(), Qt::RightButton, {}, r.center());
        waitUntil([] { return !sheetLabels().isEmpty(); }, 1000);
        QTest::qWait(50);
        return sheetLabels();
    }
    HomePage& app(const QString& who) { return who == u"bob" ? *bob : who == u"carol" ? *carol : *alice; }
    QString idOf(const QString& who) { return who == u"bob" ? kBobID : who == u"carol" ? kCarolID : kAliceID; }
    GroupRoom room(const QString& who = QStringLiteral("alice")) {
        for (const GroupRoom& g : await(app(who).homeSession()->social().groups()))
            if (g.groupID == groupID) return g;
        return {};
    }
    Person dave() {
        Person p;
        p.userID = daveID;
        p.nickname = QStringLiteral("Dave");
        return p;
    }
    Person bobPerson() {
        Person p;
        p.userID = kBobID;
        p.nickname = QStringLiteral("Bob");
        return p;
    }
    GroupInfoPage* open(const QString& who, const QString& nickname = QStringLiteral("-"), std::optional<GroupRoom> given = {}) {
        HomeSession* s = app(who).homeSession();
        QPointer<HomeSession> session(s);
        GroupInfoArgs a;
        a.social = s->socialApi();
        a.group = given ? *given : room(who);
        a.invites = std::make_shared<InviteApi>(s->session());
        a.friends = {bobPerson(), dave()};
        a.myUserID = idOf(who);
        a.myName = nickname == u"-" ? s->account().myName() : nickname;
        const QString gid = groupID;
        a.postNotice = [this, session, gid](QString text) -> QCoro::Task<void> {
            notices << text;
            if (session) co_await session->groups().postNotice(gid, text);
        };
        a.jump = [this](QString id) { jumps << id; };
        a.share = [this](GroupRoom room) -> QCoro::Task<void> {
            shared << room.groupID + (room.isPublic ? QStringLiteral(":public") : QStringLiteral(":private"));
            co_return;
        };
        a.invite = [session, gid](QStringList ids) -> QCoro::Task<void> {
            if (session) co_await session->socialApi()->inviteToGroup(gid, ids);
        };
        a.follow = [this](QObject*, std::function<void(int)> told) { news = std::move(told); };
        a.reread = [session, gid]() -> QCoro::Task<void> {
            if (session) co_await session->groupRights().loadPinRole(gid, true);
        };
        auto* page = new GroupInfoPage(a);
        result.emplace(nav.push(page, QStringLiteral("/group/info")));
        return page;
    }
    QAbstractButton* row(QWidget* page, const char* name) { return shownButton(page, QLatin1String(name)); }
    bool shows(QWidget* page, const char* name) {
        auto* b = page->findChild<QAbstractButton*>(QLatin1String(name));
        return b && b->isVisible();
    }
    bool joinsBy(const QString& code) {
        InviteApi dave(Session{daveID, srv.signInToken(QString::fromLatin1(kDaveMail)), {}, QString::fromLatin1(kDaveMail)});
        try {
            await(dave.groupPublicJoin(code));
            return true;
        } catch (const ChatApiException&) {
            return false;
        }
    }
    QStringList groupNoticesAt(HomePage& who) {
        QStringList out;
        if (const Thread* t = who.homeSession()->model().thread(key))
            for (const TextMessage& m : t->messages())
                if (m.serviceKind() == u"notice") out << relocalizeService(m.text());
        return out;
    }
};

} // namespace

class GroupPagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // The member sheet and the tap by viewer, target, policies, the server-muted set, privacy and
    // friendship; the row's ID line with it.
    void memberRules_data() {
        QTest::addColumn<int>("myLevel");
        QTest::addColumn<int>("level");      // the member's
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("muted");     // muted, and in the server-muted set
        QTest::addColumn<QString>("kick");
        QTest::addColumn<QString>("mute");
        QTest::addColumn<QString>("privacy");
        QTest::addColumn<bool>("friendly");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("tap");        // MemberTap
        QTest::addColumn<QString>("subtitle");
        const int nothing = int(MemberTap::nothing), toast = int(MemberTap::friendsOnly), open = int(MemberTap::open);
        QTest::newRow("owner, own row") << 100 << 100 << true << false << "owner" << "admin" << "open" << false << "view" << nothing << "用户 ID x";
        QTest::newRow("owner on member") << 100 << 20 << false << false << "owner" << "admin" << "open" << false << "view role kick mute" << open << "用户 ID x";
        QTest::newRow("owner on admin") << 100 << 60 << false << false << "owner" << "admin" << "open" << false << "view role kick mute" << open << "用户 ID x";
        QTest::newRow("owner on server-muted") << 100 << 20 << false << true << "owner" << "admin" << "open" << false << "view role kick unmute" << open << "用户 ID x · 禁言中";
        QTest::newRow("admin on member") << 60 << 20 << false << false << "owner" << "admin" << "open" << false << "view mute" << open << "用户 ID x";
        QTest::newRow("admin, kick policy admin") << 60 << 20 << false << false << "admin" << "admin" << "open" << false << "view kick mute" << open << "用户 ID x";
        QTest::newRow("admin, mute policy owner") << 60 << 20 << false << false << "owner" << "owner" << "open" << false << "view" << open << "用户 ID x";
        QTest::newRow("admin on admin") << 60 << 60 << false << false << "admin" << "admin" << "open" << false << "view" << open << "用户 ID x";
        QTest::newRow("admin on owner") << 60 << 100 << false << false << "admin" << "admin" << "open" << false << "view" << open << "用户 ID x";
        QTest::newRow("admin on server-muted") << 60 << 20 << false << true << "admin" << "admin" << "open" << false << "view kick" << open << "用户 ID x · 禁言中";
        QTest::newRow("admin under hideId") << 60 << 20 << false << false << "owner" << "admin" << "hideId" << false << "view mute" << open << "用户 ID x";
        QTest::newRow("member on member") << 20 << 20 << false << false << "admin" << "admin" << "open" << false << "view" << open << "用户 ID x";
        QTest::newRow("hideId, stranger") << 20 << 20 << false << false << "owner" << "admin" << "hideId" << false << "" << toast << "群成员";
        QTest::newRow("hideId, muted stranger") << 20 << 20 << false << true << "owner" << "admin" << "hideId" << false << "" << toast << "禁言中";
        QTest::newRow("hideId, friend") << 20 << 20 << false << false << "owner" << "admin" << "hideId" << true << "view" << open << "群成员";
        QTest::newRow("hideId, own row") << 20 << 20 << true << false << "owner" << "admin" << "hideId" << false << "" << nothing << "群成员";
    }
    void memberRules() {
        QFETCH(int, myLevel);
        QFETCH(int, level);
        QFETCH(bool, self);
        QFETCH(bool, muted);
        QFETCH(QString, kick);
        QFETCH(QString, mute);
        QFETCH(QString, privacy);
        QFETCH(bool, friendly);
        QFETCH(QString, sheet);
        QFETCH(int, tap);
        QFETCH(QString, subtitle);
        GroupRoles r;
        r.myID = QStringLiteral("me");
        r.group.ownerUserID = myLevel >= 100 ? QStringLiteral("me") : QStringLiteral("boss");
        r.group.kickPolicy = kick;
        r.group.mutePolicy = mute;
        r.group.memberPrivacy = privacy;
        GroupMember target = memberAt(self ? QStringLiteral("me") : QStringLiteral("x"), self ? myLevel : level, muted);
        r.members = {memberAt(QStringLiteral("me"), myLevel), memberAt(QStringLiteral("boss"), 100)};
        if (!self) r.members << target;
        if (muted) r.serverMuted = {target.userID};
        QStringList actions;
        for (const MemberEntry& e : r.memberSheet(target, friendly)) actions << e.action;
        QCOMPARE(actions.join(u' '), sheet);
        QCOMPARE(int(r.tapMember(target, friendly)), tap);
        QCOMPARE(r.memberSubtitle(target), QString(subtitle).replace(QStringLiteral("ID x"), QStringLiteral("ID ") + target.publicID()));
        QCOMPARE(r.hidesOtherMembers(), false);
        // The message menu's moderation entries follow the same rules.
        const bool owner = myLevel >= 100, admin = myLevel >= 60;
        QCOMPARE(groupCanKickMember(owner, admin, r.group, r.myID, target), sheet.contains(QLatin1String("kick")));
        QCOMPARE(groupCanMuteMember(owner, admin, r.group, r.myID, r.serverMuted, target), sheet.contains(QLatin1String("mute")));
    }

    // "hidden" hides the others from ordinary members only; the search matches names, user IDs
    // and the role word as typed.
    void memberSearchAndHiding() {
        GroupRoles r;
        r.myID = QStringLiteral("me");
        r.group.ownerUserID = QStringLiteral("boss");
        r.group.memberPrivacy = QStringLiteral("hidden");
        r.members = {memberAt(QStringLiteral("me"), 20)};
        QVERIFY(r.hidesOtherMembers());
        r.members = {memberAt(QStringLiteral("me"), 60)};
        QVERIFY(!r.hidesOtherMembers());
        GroupMember admin = memberAt(QStringLiteral("u_7781"), 60);
        admin.nickname = QStringLiteral("  Zoë ");
        const GroupMember plain = memberAt(QStringLiteral("u_5512"), 20);
        QVERIFY(GroupRoles::memberMatches(admin, QStringLiteral("管理员")));
        QVERIFY(!GroupRoles::memberMatches(plain, QStringLiteral("管理员")));
        QVERIFY(GroupRoles::memberMatches(admin, QStringLiteral(" ZO")));
        QVERIFY(GroupRoles::memberMatches(plain, QStringLiteral("5512")));
        QVERIFY(GroupRoles::memberMatches(plain, QStringLiteral("U_55")));
        QVERIFY(!GroupRoles::memberMatches(plain, QStringLiteral("7781")));
        QVERIFY(GroupRoles::memberMatches(plain, QStringLiteral("   ")));
    }

    // Alice administers Erin from the browser with right clicks: admin and back (an admin's sheet
    // on another admin holds only the view entry), mute and unmute, a declined removal that sends
    // nothing and reloads nothing, the removal; both the browser and the group page reload.
    // Erin's own app has the group open meanwhile: the text she sends while muted is refused and
    // keeps the failed mark, and goes out from the mark once she is unmuted.
    void memberActions() {
        GroupWorld w;
        QVERIFY(w.start());
        const QString erin = w.addErin();
        ComposerField* erinTypes = w.openErin();
        QVERIFY(erinTypes);
        HomeSession* es = w.erinApp->homeSession();
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        MemberBrowser* b = w.members(page);
        QVERIFY(b);
        QCOMPARE(b->shown().size(), 4);
        QCOMPARE(b->shownTitle(0), QStringLiteral("Alice"));
        QCOMPARE(w.sheetOf(b, kAliceID), QStringList{QStringLiteral("查看资料")});
        closeSheet(b->window());
        QTest::mouseClick(b->rowSurface(), Qt::LeftButton, {}, b->rowRect(kAliceID).center());
        QTest::qWait(100);
        QCOMPARE(w.nav.top(), b);
        auto erinOf = [&](const QList<GroupMember>& list) {
            for (const GroupMember& m : list)
                if (m.userID == erin) return std::optional<GroupMember>(m);
            return std::optional<GroupMember>();
        };

        QCOMPARE(w.sheetOf(b, erin), (QStringList{"查看资料", "设为管理员", "踢出群聊", "独立禁言"}));
        QVERIFY(tapSheet(QStringLiteral("设为管理员")));
        QVERIFY(waitUntil([&] { return erinOf(b->members())->roleLevel == 60; }));
        QCOMPARE(centerToastText(), QStringLiteral("已设为管理员"));
        QCOMPARE(erinOf(page->members())->roleLevel, 60);
        QCOMPARE(page->memberRow(*erinOf(b->members())).role, QStringLiteral("管理员"));
        {
            GroupInfoPage* bobPage = w.open(QStringLiteral("bob"));
            MemberBrowser* bobs = w.members(bobPage);
            QVERIFY(bobs);
            QCOMPARE(w.sheetOf(bobs, erin), QStringList{QStringLiteral("查看资料")});
            closeSheet(bobs->window());
            w.nav.pop();
            QVERIFY(waitUntil([&] { return w.nav.top() == bobPage; }));
            w.nav.pop();
            QVERIFY(waitUntil([&] { return w.nav.top() == b; }));
        }
        QCOMPARE(w.sheetOf(b, erin), (QStringList{"查看资料", "撤销管理员", "踢出群聊", "独立禁言"}));
        QVERIFY(tapSheet(QStringLiteral("撤销管理员")));
        QVERIFY(waitUntil([&] { return erinOf(b->members())->roleLevel == 20; }));
        QCOMPARE(centerToastText(), QStringLiteral("已撤销管理员"));

        QVERIFY(w.sheetOf(b, erin).contains(QStringLiteral("独立禁言")));
        QVERIFY(tapSheet(QStringLiteral("独立禁言")));
        QVERIFY(waitUntil([&] { return erinOf(b->members())->isMuted(); }));
        QCOMPARE(centerToastText(), QStringLiteral("已禁言"));
        const MemberRowLook muted = page->memberRow(*erinOf(b->members()));
        QVERIFY(muted.muted);
        QVERIFY(muted.subtitle.endsWith(QStringLiteral(" · 禁言中")));
        QVERIFY(erinOf(page->members())->isMuted());
        // Erin's app has not reloaded the member list: she types on, and the gateway refuses.
        const QString said = QStringLiteral("anyone there?");
        QTest::keyClicks(erinTypes, said);
        QTest::keyClick(erinTypes, Qt::Key_Return);
        Timeline* et = w.erinApp->openChatView()->timeline();
        std::optional<TextMessage> refused;
        QVERIFY(waitUntil([&] { return (refused = GroupWorld::shownIn(*w.erinApp, said)) && refused->localStatus() == u"failed"; }));
        QVERIFY(waitUntil([&] { return et->findPart(refused->clientMsgID(), int(RowHit::Kind::Retry)).has_value(); }));
        QVERIFY(!w.stored(refused->clientMsgID()));
        // Once her app reads the member list, the note takes the composer's place.
        await(es->groupRights().loadPinRole(w.groupID, true));
        QVERIFY(waitUntil([&] { return w.erinApp->openChatView()->view()->inputRowKind() == u"blockNote"; }));
        // Her refused text stays in sight above the note.
        QVERIFY(waitUntil([&] {
            const auto at = et->findPart(refused->clientMsgID(), int(RowHit::Kind::Retry));
            return at && at->y() >= 0 && at->y() < et->height();
        }));
        QTest::qWait(400);  // the row's slide-in ends before the picture
        saveGrab(w.erinApp.get(), QStringLiteral("pages-muted-member-chat"));

        QVERIFY(w.sheetOf(b, erin).contains(QStringLiteral("解除禁言")));
        QVERIFY(tapSheet(QStringLiteral("解除禁言")));
        QVERIFY(waitUntil([&] { return !erinOf(b->members())->isMuted(); }));
        QCOMPARE(centerToastText(), QStringLiteral("已解除禁言"));
        await(es->groupRights().loadPinRole(w.groupID, true));
        QVERIFY(waitUntil([&] { return w.erinApp->openChatView()->view()->inputRowKind() == u"composer"; }));
        const auto mark = et->findPart(refused->clientMsgID(), int(RowHit::Kind::Retry));
        QVERIFY(mark);
        QTest::mouseClick(et, Qt::LeftButton, {}, mark->toPoint());
        QVERIFY(answerDialog(w.erinApp.get(), true));
        QVERIFY(waitUntil([&] { return w.stored(refused->clientMsgID()); }));
        QVERIFY(waitUntil([&] { return GroupWorld::shownIn(*w.erinApp, said)->localStatus().isEmpty(); }));

        const QString kickPath = QStringLiteral("/svc/group/kick_member");
        const QString listPath = QStringLiteral("/api/group/get_group_member_list");
        const qsizetype loads = w.srv->requestsTo(listPath).size();
        QVERIFY(w.sheetOf(b, erin).contains(QStringLiteral("踢出群聊")));
        QVERIFY(tapSheet(QStringLiteral("踢出群聊")));
        QVERIFY(answerDialog(b->window(), true));
        QVERIFY(answerDialog(b->window(), false));
        QVERIFY(noDialog(b->window()));
        QCOMPARE(w.srv->requestsTo(kickPath).size(), 0);
        QCOMPARE(w.srv->requestsTo(listPath).size(), loads);
        QVERIFY(erinOf(b->members()));

        QVERIFY(w.sheetOf(b, erin).contains(QStringLiteral("踢出群聊")));
        QVERIFY(tapSheet(QStringLiteral("踢出群聊")));
        QVERIFY(answerDialog(b->window(), true));
        QVERIFY(answerDialog(b->window(), true));
        QVERIFY(waitUntil([&] { return !erinOf(b->members()); }));
        QCOMPARE(centerToastText(), QStringLiteral("已踢出群聊"));
        QVERIFY(!erinOf(page->members()));
        // The page and its list read the members again; Alice's account, which holds the group's
        // member list since the role changes above, reads it again on the kick's notice.
        const bool held = w.alice->homeSession()->groups().rosters().contains(w.groupID);
        QVERIFY(held);
        QVERIFY(waitUntil([&] { return w.srv->requestsTo(listPath).size() >= loads + 3; }));
        QCOMPARE(w.srv->requestsTo(listPath).size(), loads + 3);
    }

    // "查看资料" opens Erin's person page with the group's greeting, which a friend request
    // from there carries.
    void memberPersonPage() {
        GroupWorld w;
        QVERIFY(w.start());
        const QString erin = w.addErin();
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        MemberBrowser* b = w.members(page);
        QVERIFY(b);
        QVERIFY(w.sheetOf(b, erin).contains(QStringLiteral("查看资料")));
        QVERIFY(tapSheet(QStringLiteral("查看资料")));
        PeerPage* peer = nullptr;
        QVERIFY(waitUntil([&] { return (peer = qobject_cast<PeerPage*>(w.nav.top())) != nullptr; }));
        QTest::mouseClick(w.row(peer, "PeerAddFriend"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.srv->requestsTo(QStringLiteral("/api/friend/add_friend")).size() == 1; }));
        const auto asked = w.srv->requestsTo(QStringLiteral("/api/friend/add_friend"));
        QCOMPARE(QString::fromStdString(asked.first().json().value("reqMsg", std::string())), L(QStringLiteral("来自群 %s"), page->group().title()));
        QCOMPARE(QString::fromStdString(asked.first().json().value("toUserID", std::string())), erin);
    }

    // Under "hideId" Carol sees "群成员" in every row and may not open a stranger; under
    // "hidden" the notice stands in place of the list. The search finds admins by the role word
    // and a member by part of the user ID even when no ID is shown.
    void memberPrivacyAndSearch() {
        GroupWorld w;
        QVERIFY(w.start());
        const QString erin = w.addErin();
        GroupRoom r = w.room();
        GroupRoom::Changes c;
        c.memberPrivacy = QStringLiteral("hideId");
        QZ_AWAIT(w.alice->homeSession()->social().saveGroupPrefs(r.copyWith(c)));
        GroupInfoPage* page = w.open(QStringLiteral("carol"));
        MemberBrowser* b = w.members(page);
        QVERIFY(b);
        QCOMPARE(b->shown().size(), 4);
        for (const GroupMember& m : b->shown()) QCOMPARE(page->memberRow(m).subtitle, QStringLiteral("群成员"));
        QTest::mouseClick(b->rowSurface(), Qt::LeftButton, {}, b->rowRect(erin).center());
        QVERIFY(waitUntil([&] { return centerToastText() == QStringLiteral("群主已设置禁止访问非好友成员资料"); }));
        QCOMPARE(w.nav.top(), b);
        QCOMPARE(w.sheetOf(b, erin), QStringList());

        b->searchField()->setText(QStringLiteral("管理员"));  // key clicks take Latin-1 only
        QCOMPARE(b->shown().size(), 1);
        QCOMPARE(b->shown().first().userID, QString(kBobID));
        b->searchField()->clear();
        QTest::keyClicks(b->searchField(), erin.right(5));
        QCOMPARE(b->shown().size(), 1);
        QCOMPARE(b->shown().first().userID, erin);
        QTest::keyClicks(b->searchField(), QStringLiteral("zzz"));
        QCOMPARE(b->emptyText(), QStringLiteral("没有找到"));
        w.nav.pop();
        w.nav.pop();

        c.memberPrivacy = QStringLiteral("hidden");
        QZ_AWAIT(w.alice->homeSession()->social().saveGroupPrefs(w.room().copyWith(c)));
        GroupInfoPage* hidden = w.open(QStringLiteral("carol"));
        QTest::mouseClick(w.row(hidden, "GroupMembers"), Qt::LeftButton);
        MemberBrowser* none = nullptr;
        QVERIFY(waitUntil([&] { return (none = qobject_cast<MemberBrowser*>(w.nav.top())) && !none->loading(); }));
        QCOMPARE(none->emptyText(), QStringLiteral("群主设置了不显示其他成员"));
        QVERIFY(none->shown().isEmpty());
        QVERIFY(!none->searchField()->isVisible());
    }

    // A failed load shows the server's text and a retry, not an empty group.
    void memberLoadFailure() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        w.srv->setFault(QStringLiteral("/api/group/get_group_member_list"), dev::Fault::error(500, QStringLiteral("busy")).oneShot());
        QTest::mouseClick(w.row(page, "GroupMembers"), Qt::LeftButton);
        MemberBrowser* b = nullptr;
        QVERIFY(waitUntil([&] { return (b = qobject_cast<MemberBrowser*>(w.nav.top())) && !b->loading(); }));
        QVERIFY(b->emptyText() != QStringLiteral("还没有其他成员"));
        QVERIFY(!b->emptyText().isEmpty());
        QVERIFY(!b->retryRect().isNull());
        QTest::mouseClick(b->rowSurface(), Qt::LeftButton, {}, b->retryRect().center());
        QVERIFY(waitUntil([&] { return b->shown().size() == 3; }));
        QVERIFY(b->emptyText().isEmpty());
    }

    // An admin sees only who may invite and the two switches; the privacy choices send the two
    // server flags; two quick switches send two saves and keep each other; a refused save puts
    // the shown choice back; invite policy "all" gives Carol the invite row. With reactions off,
    // Carol's tap in the reaction row of a menu opened before is refused and no chip shows.
    void permissions() {
        GroupWorld w;
        QVERIFY(w.start());
        // Bob's reaction under Alice's text shows in Carol's open chat, and Carol's menu on that
        // text offers the reaction row (it stays open while the owner turns reactions off).
        SendTextOptions toGroup;
        toGroup.groupID = w.groupID;
        const TextMessage hello = await(w.alice->homeSession()->gateway().sendText(QStringLiteral("who brings the map?"), toGroup));
        SendTextOptions react = toGroup;
        react.serviceKind = QStringLiteral("react");
        await(w.bob->homeSession()->gateway().sendText(ServiceMessages::reactBody(hello.clientMsgID(), QStringLiteral("👍")), react));
        QVERIFY(openComposer(*w.carol, w.key));
        Timeline* ct = w.carol->openChatView()->timeline();
        QVERIFY(waitUntil([&] { return ct->findPart(hello.clientMsgID(), int(RowHit::Kind::Chip)).has_value(); }));
        const auto bubble = ct->findPart(hello.clientMsgID(), int(RowHit::Kind::Content));
        QVERIFY(bubble);
        QTest::mouseClick(ct, Qt::RightButton, {}, bubble->toPoint());
        QuickReactions* strip = nullptr;
        QVERIFY(waitUntil([&] {
            for (QuickReactions* r : w.carol->findChildren<QuickReactions*>())
                if (r->isVisible()) strip = r;
            return strip != nullptr;
        }));
        GroupInfoPage* bobPage = w.open(QStringLiteral("bob"));
        QVERIFY(waitUntil([&] { return !bobPage->members().isEmpty(); }));
        QTest::mouseClick(w.row(bobPage, "GroupPermissions"), Qt::LeftButton);
        PermissionSettings* bobs = nullptr;
        QVERIFY(waitUntil([&] { return (bobs = qobject_cast<PermissionSettings*>(w.nav.top())) != nullptr; }));
        QCOMPARE(bobs->captions(), QStringList{QStringLiteral("谁可以邀请")});
        QVERIFY(bobs->choiceRow(QStringLiteral("reactions")) && bobs->choiceRow(QStringLiteral("edits")));
        QVERIFY(!bobs->choiceRow(QStringLiteral("privacy"), QStringLiteral("open")));
        w.nav.pop();
        w.nav.pop();

        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QTest::mouseClick(w.row(page, "GroupPermissions"), Qt::LeftButton);
        PermissionSettings* p = nullptr;
        QVERIFY(waitUntil([&] { return (p = qobject_cast<PermissionSettings*>(w.nav.top())) != nullptr; }));
        QCOMPARE(p->captions().size(), 5);
        const QString setPath = QStringLiteral("/api/group/set_group_info");
        auto lastFlags = [&] {
            const Json j = w.srv->requestsTo(setPath).last().json()["groupInfoForSet"];
            return QStringLiteral("%1 %2").arg(j.value("applyMemberFriend", -1)).arg(j.value("lookMemberInfo", -1));
        };
        for (const auto& [value, flags] : {std::pair{"hidden", "1 1"}, std::pair{"hideId", "1 0"}, std::pair{"open", "0 0"}}) {
            const qsizetype before = w.srv->requestsTo(setPath).size();
            QTest::mouseClick(p->choiceRow(QStringLiteral("privacy"), QLatin1String(value)), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return w.srv->requestsTo(setPath).size() == before + 1 && page->group().memberPrivacy == QLatin1String(value); }));
            QCOMPARE(lastFlags(), QLatin1String(flags));
            QCOMPARE(w.room().memberPrivacy, QLatin1String(value));
        }

        const qsizetype before = w.srv->requestsTo(setPath).size();
        QTest::mouseClick(p->choiceRow(QStringLiteral("reactions")), Qt::LeftButton);
        QTest::mouseClick(p->choiceRow(QStringLiteral("edits")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.srv->requestsTo(setPath).size() == before + 2 && !page->group().allowEdits; }));
        QCOMPARE(p->shown(QStringLiteral("reactions")), QStringLiteral("off"));
        QCOMPARE(p->shown(QStringLiteral("edits")), QStringLiteral("off"));
        const GroupRoom saved = w.room();
        QVERIFY(!saved.allowReactions);
        QVERIFY(!saved.allowEdits);
        // Carol's session learns it at its next group sync and takes no reaction then.
        QZ_AWAIT(w.carol->homeSession()->reloader().reload(true));
        QVERIFY(!w.carol->homeSession()->actions().reactionsOpen(w.groupID));
        // Her tap on the row then is refused: nothing goes out, and no chip shows any more.
        const qint64 seqBefore = dev::ImStore::of(w.srv.server()).maxSeq(dev::ImStore::groupConversationID(w.groupID));
        QVERIFY(strip && strip->isVisible());
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->targetRect(QStringLiteral("👍")).center());
        QVERIFY(waitUntil([&] { return centerToastText() == QStringLiteral("群主关闭了消息表情"); }));
        QVERIFY(!ct->findPart(hello.clientMsgID(), int(RowHit::Kind::Chip)));
        QVERIFY(!ct->model().reactions(hello.clientMsgID()));
        QTest::qWait(100);
        QCOMPARE(dev::ImStore::of(w.srv.server()).maxSeq(dev::ImStore::groupConversationID(w.groupID)), seqBefore);

        w.srv->setFault(setPath, dev::Fault::error(1002, QStringLiteral("NoPermissionError")).oneShot());
        QTest::mouseClick(p->choiceRow(QStringLiteral("invite"), QStringLiteral("all")), Qt::LeftButton);
        QCOMPARE(p->shown(QStringLiteral("invite")), QStringLiteral("all"));
        QVERIFY(waitUntil([&] { return p->shown(QStringLiteral("invite")) == QStringLiteral("admin"); }));
        QVERIFY(!centerToastText().isEmpty());
        QCOMPARE(w.room().invitePolicy, QStringLiteral("admin"));
        QTest::mouseClick(p->choiceRow(QStringLiteral("invite"), QStringLiteral("all")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->group().invitePolicy == QStringLiteral("all"); }));
        QCOMPARE(w.room().invitePolicy, QStringLiteral("all"));
        GroupInfoPage* carols = w.open(QStringLiteral("carol"));
        QVERIFY(w.row(carols, "GroupInvite"));
    }

    // The rows each viewer gets, from the group, the loaded members and the link code.
    void rows_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("myLevel");      // -1: not among the loaded members
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");  // the rows shown, by their letters
        // i invite, l link, c invite card, s share, t type and reset, p profile picture and
        // permissions, m mute everyone, x clear history
        QTest::newRow("owner") << "me" << 100 << "admin" << false << "" << "ictpmx";
        QTest::newRow("owner missing from the members") << "me" << -1 << "admin" << false << "" << "ictpmx";
        QTest::newRow("admin, members loaded") << "alice" << 60 << "admin" << false << "" << "icp";
        QTest::newRow("admin, members not loaded") << "alice" << -1 << "admin" << false << "" << "";
        QTest::newRow("member") << "alice" << 20 << "admin" << false << "" << "";
        QTest::newRow("member, policy all") << "alice" << 20 << "all" << false << "" << "ic";
        QTest::newRow("admin, policy owner") << "alice" << 60 << "owner" << false << "" << "p";
        QTest::newRow("owner, policy owner") << "me" << 100 << "owner" << false << "" << "ictpmx";
        QTest::newRow("public before its link") << "me" << 100 << "admin" << true << "" << "itpmx";
        QTest::newRow("public with its link") << "me" << 100 << "admin" << true << "abc" << "ilstpmx";
        QTest::newRow("placeholder group") << "" << -1 << "admin" << false << "" << "";
    }
    void rows() {
        QFETCH(QString, owner);
        QFETCH(int, myLevel);
        QFETCH(QString, policy);
        QFETCH(bool, isPublic);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        GroupRoles r;
        r.myID = QStringLiteral("me");
        r.group.ownerUserID = owner;
        r.group.invitePolicy = policy;
        r.group.isPublic = isPublic;
        r.linkCode = code;
        GroupMember other;
        other.userID = QStringLiteral("alice");
        other.roleLevel = 100;
        r.members << other;
        if (myLevel >= 0) {
            GroupMember me;
            me.userID = QStringLiteral("me");
            me.roleLevel = myLevel;
            r.members << me;
        }
        const GroupRows g = r.rows();
        QString got;
        if (g.invite) got += u'i';
        if (g.link) got += u'l';
        if (g.inviteCard) got += u'c';
        if (g.share) got += u's';
        if (g.type) got += u't';
        if (g.profile) got += u'p';
        if (g.muteAll) got += u'm';
        if (g.clear) got += u'x';
        QCOMPARE(got, expected);
        QCOMPARE(g.owner, expected.contains(u't'));
    }

    // Colours: 0 to 6 chosen, anything else the title's; members sorted by role, then title.
    void colorsAndOrder() {
        QVERIFY(!groupChosenColor(-1));
        QVERIFY(!groupChosenColor(7));
        QCOMPARE(groupChosenColor(0)->rgba(), 0xFFE17076u);
        QCOMPARE(groupChosenColor(6)->rgba(), 0xFFEE7AAEu);
        GroupMember a, b, c;
        a.userID = "a", a.nickname = "zed", a.roleLevel = 20;
        b.userID = "b", b.nickname = "Amy", b.roleLevel = 20;
        c.userID = "c", c.nickname = "owner", c.roleLevel = 100;
        QStringList ids;
        for (const GroupMember& m : sortedMembers({a, b, c})) ids << m.userID;
        QCOMPARE(ids, (QStringList{"c", "b", "a"}));
    }

    // The real pages: Alice sees the owner's rows; Bob's admin rows come with the member list;
    // Carol gets a member's.
    void pageRows_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("type");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<QString>("leave");
        QTest::newRow("alice") << "alice" << true << true << "解散群组";
        QTest::newRow("bob") << "bob" << false << true << "退出群组";
        QTest::newRow("carol") << "carol" << false << false << "退出群组";
    }
    void pageRows() {
        QFETCH(QString, who);
        QFETCH(bool, type);
        QFETCH(bool, profile);
        QFETCH(QString, leave);
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(who);
        if (who == u"bob") QVERIFY(!w.shows(page, "GroupProfile"));  // before the members load
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        QVERIFY(w.row(page, "GroupMembers"));
        QCOMPARE(w.shows(page, "GroupType"), type);
        QCOMPARE(w.shows(page, "GroupReset"), type);
        QCOMPARE(w.shows(page, "GroupMuteAll"), type);
        QCOMPARE(w.shows(page, "GroupProfile"), profile);
        QCOMPARE(w.shows(page, "GroupPermissions"), profile);
        QCOMPARE(static_cast<ListRow*>(w.row(page, "GroupLeave"))->title(), leave);
        QCOMPARE(page->members().first().userID, kAliceID);
        saveGrab(&w.nav, QStringLiteral("group-info-") + who);
    }

    // Without a chosen colour the page's avatar takes the one the chat list gives the group: from
    // its ID, not from its name.
    void colourWithoutAChoice() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupRoom r = w.room();
        r.colorIndex = -1;
        r.faceURL.clear();
        for (const char* name : {"Weekend hikers", "Hikers", "Walkers"})
            if (Kx::avatarIndex(QString::fromLatin1(name)) != Kx::avatarIndex(r.groupID)) r.name = QString::fromLatin1(name);
        QVERIFY(Kx::avatarIndex(r.title()) != Kx::avatarIndex(r.groupID));
        GroupInfoPage* page = w.open(QStringLiteral("alice"), QStringLiteral("-"), r);
        auto* face = page->findChild<KxAvatar*>(QStringLiteral("GroupFace"));
        QVERIFY(face);
        QCOMPARE(face->background(), Kx::avatarColors().at(Kx::avatarIndex(r.groupID)));
    }

    // A member who leaves while the page is open: the account's next copy of the group gives
    // another count, and the page reads its members again (its count and list follow); the same
    // count again reads nothing.
    void followsMembersWhoLeave() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QVERIFY(waitUntil([&] { return page->members().size() == 3; }));
        QVERIFY(w.news);
        // The member list opened from the page follows as well.
        MemberBrowser* b = w.members(page);
        QVERIFY(b);
        QCOMPARE(b->members().size(), 3);
        await(w.app(QStringLiteral("carol")).homeSession()->social().quitGroup(w.groupID));
        const int asked = int(w.srv->requestsTo(QStringLiteral("/api/group/get_group_member_list")).size());
        w.news(3);
        QTest::qWait(50);
        QCOMPARE(int(w.srv->requestsTo(QStringLiteral("/api/group/get_group_member_list")).size()), asked);
        w.news(2);
        QVERIFY2(waitUntil([&] { return page->members().size() == 2; }), "the members page still counts who left");
        QCOMPARE(page->group().memberCount, 2);
        QVERIFY2(waitUntil([&] { return b->members().size() == 2 && !b->loading(); }), "the member list still lists who left");
        // Alone in the group, in English: one member, counted in the singular as the header does.
        await(w.app(QStringLiteral("bob")).homeSession()->social().quitGroup(w.groupID));
        qzApplyLang(QzLang::en);
        w.news(1);
        const bool one = waitUntil([&] { return page->members().size() == 1; });
        const QString line = page->findChildren<QLabel*>(QStringLiteral("GroupLine")).last()->text();
        qzApplyLang(QzLang::zh);
        QVERIFY(one);
        QVERIFY2(line.endsWith(QStringLiteral(" · 1 member")), qPrintable(line));
    }

    // A colour chosen on Alice's page keeps the pin Bob set while it was open, drops the photo,
    // and tells the group with "有人" when she has no nickname; Bob's chat shows the notice.
    void colourKeepsPinOfOtherAdmin() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupRoom start = w.room();
        GroupRoom::Changes face;
        face.faceURL = w.srv.origin() + QStringLiteral("/openim/g.png");
        QZ_AWAIT(w.alice->homeSession()->social().saveGroupPrefs(start.copyWith(face)));
        GroupInfoPage* page = w.open(QStringLiteral("alice"), QString());
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        // Bob pins a message meanwhile.
        GroupRoom atBob = w.room(QStringLiteral("bob"));
        GroupRoom::Changes pin;
        pin.pins = QList<GroupPin>{GroupPin{QStringLiteral("m-1"), QStringLiteral("hello"), QStringLiteral("Bob"), 5}};
        QZ_AWAIT(w.bob->homeSession()->social().saveGroupPrefs(atBob.copyWith(pin)));
        detachTask(page->pickGroupColor());
        KxDialog* d = shownDialog(page->window());
        QVERIFY(d);
        QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("GroupColor3")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !w.notices.isEmpty(); }));
        QCOMPARE(w.notices, QStringList{QStringLiteral("有人 更换了群头像")});
        const GroupRoom after = w.room();
        QCOMPARE(after.colorIndex, 3);
        QVERIFY(after.faceURL.isEmpty());
        QCOMPARE(after.pins.size(), 1);
        QCOMPARE(after.pins.first().id, QStringLiteral("m-1"));
        QCOMPARE(page->group().pins.size(), 1);
        QVERIFY(waitUntil([&] { return w.groupNoticesAt(*w.bob).contains(QStringLiteral("有人 更换了群头像")); }));
    }

    // Alice picks a picture, crops it and uploads it: the group takes its URL, and Bob's chat
    // shows the notice, in his own language when it is not hers.
    void uploadPicture() {
        GroupWorld w;
        QVERIFY(w.start());
        installCropPages();
        QTemporaryDir dir;
        QImage img(300, 200, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = dir.filePath(QStringLiteral("face.png"));
        QVERIFY(img.save(path));
        static QString chosen;
        chosen = path;
        setFileChooserForTesting([](QString, QString) -> QCoro::Task<QString> { co_return chosen; });
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        QTest::mouseClick(w.row(page, "GroupPicture"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return menuRow(QStringLiteral("上传图片")) != nullptr; }));
        QVERIFY(!menuRow(QStringLiteral("改回文字头像")));  // no photo yet
        QTest::qWait(200);
        QTest::mouseClick(menuRow(QStringLiteral("上传图片")), Qt::LeftButton);
        CropPage* crop = nullptr;
        QVERIFY(waitUntil([&] { return (crop = qobject_cast<CropPage*>(w.nav.top())) && crop->decoded(); }, 10000));
        QTest::mouseClick(crop->action(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !page->group().faceURL.isEmpty(); }, 10000));
        setFileChooserForTesting({});
        QCOMPARE(w.room().faceURL, page->group().faceURL);
        QVERIFY(waitUntil([&] { return w.notices == QStringList{QStringLiteral("Alice 更换了群头像")}; }));
        QVERIFY(waitUntil([&] { return w.groupNoticesAt(*w.bob).contains(QStringLiteral("Alice 更换了群头像")); }));
        qzApplyLang(QzLang::en);
        const QStringList inEnglish = w.groupNoticesAt(*w.bob);
        qzApplyLang(QzLang::zh);
        QVERIFY(!inEnglish.isEmpty());
        QVERIFY(inEnglish.last().startsWith(QStringLiteral("Alice ")));
        QVERIFY(!inEnglish.last().contains(QStringLiteral("更换了群头像")));
    }

    // A picture over the picker's 24 MiB is not dropped silently: the page says why and
    // nothing is cropped or uploaded.
    void oversizedPicture() {
        GroupWorld w;
        QVERIFY(w.start());
        QTemporaryDir dir;
        QFile big(dir.filePath(QStringLiteral("big.png")));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(PickedFile::kMaxInMemory + 1024));
        big.close();
        static QString chosen;
        chosen = big.fileName();
        setFileChooserForTesting([](QString, QString) -> QCoro::Task<QString> { co_return chosen; });
        int crops = 0;
        QzRoutes::set(routes::kCrop, [&crops](const std::any&) -> QWidget* {
            ++crops;
            return nullptr;
        });
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        detachTask(page->uploadGroupPhoto());
        QVERIFY(waitUntil([&] { return centerToastText() == QStringLiteral("图片不能超过 24 MB"); }));
        setFileChooserForTesting({});
        QCOMPARE(crops, 0);
        QVERIFY(w.room().faceURL.isEmpty());
        QzRoutes::resetForTests();
    }

    // The auto-delete setter answers whether the group took the period; a refused save leaves
    // the page's period as it was and posts nothing.
    void autoDelete() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        QVERIFY(QZ_AWAIT(page->setAutoDelete(7)));
        QCOMPARE(page->group().autoDeleteDays, 7);
        QCOMPARE(w.room().autoDeleteDays, 7);
        QCOMPARE(w.notices.size(), 1);
        w.srv->setFault(QStringLiteral("/api/group/set_group_info"), dev::Fault::error(1002, QStringLiteral("NoPermissionError")).oneShot());
        QVERIFY(!QZ_AWAIT(page->setAutoDelete(30)));
        QCOMPARE(page->group().autoDeleteDays, 7);
        QCOMPARE(w.notices.size(), 1);
        // Carol is no admin: her page changes nothing.
        GroupInfoPage* carols = w.open(QStringLiteral("carol"));
        QVERIFY(waitUntil([&] { return !carols->members().isEmpty(); }));
        QVERIFY(!QZ_AWAIT(carols->setAutoDelete(1)));
        QCOMPARE(w.room().autoDeleteDays, 7);
    }

    // The profile dialog: what changed decides the notices.
    void profile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("intro");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QString>("savedName");
        QTest::newRow("name and intro") << "Hill walkers" << "Saturdays" << QStringList{"Alice 修改了群名称为「Hill walkers」", "Alice 修改了群简介"}
                                        << "Hill walkers";
        QTest::newRow("only the intro") << "Weekend hikers" << "Saturdays" << QStringList{"Alice 修改了群简介"} << "Weekend hikers";
        QTest::newRow("only trailing spaces") << "Weekend hikers" << "   " << QStringList{} << "Weekend hikers";
        QTest::newRow("a name of spaces") << "   " << "Saturdays" << QStringList{} << "Weekend hikers";
    }
    void profile() {
        QFETCH(QString, name);
        QFETCH(QString, intro);
        QFETCH(QStringList, notices);
        QFETCH(QString, savedName);
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QTest::mouseClick(w.row(page, "GroupProfile"), Qt::LeftButton);
        auto* d = qobject_cast<GroupProfileDialog*>(shownDialog(page->window()));
        QVERIFY(d);
        // The dialog's fields have the app's look: filled with the field colour, not the
        // platform's white boxes.
        for (QWidget* field : {static_cast<QWidget*>(d->nameField()), static_cast<QWidget*>(d->introField())}) {
            const QImage look = field->grab().toImage();
            QCOMPARE(look.pixelColor(look.width() - 10, look.height() / 2).rgb(), Kx::field(field).rgb());
        }
        d->nameField()->selectAll();
        QTest::keyClicks(d->nameField(), name);
        d->introField()->selectAll();
        QTest::keyClicks(d->introField(), intro);
        QVERIFY(answerDialog(page->window(), true));
        QTest::qWait(300);
        QVERIFY(waitUntil([&] { return w.notices.size() >= notices.size(); }));
        QCOMPARE(w.notices, notices);
        QCOMPARE(w.room().name, savedName);
        QCOMPARE(page->group().name, savedName);
    }

    // Group type: the current type asks nothing; a switch asks, posts its notice, and the link
    // Dave had stops joining. A reset does the same to the new link.
    void typeAndReset() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QTest::mouseClick(w.row(page, "GroupType"), Qt::LeftButton);
        QVERIFY(chooseRow(page->window(), 0));  // private, as it is
        QVERIFY(noDialog(page->window()));
        QTest::mouseClick(w.row(page, "GroupType"), Qt::LeftButton);
        QVERIFY(chooseRow(page->window(), 1));
        QVERIFY(answerDialog(page->window(), true));
        QVERIFY(waitUntil([&] { return page->group().isPublic && !page->linkCode().isEmpty(); }));
        QVERIFY(waitUntil([&] { return !w.notices.isEmpty(); }));
        QCOMPARE(w.notices.last(), QStringLiteral("Alice 把本群改为公开群，拿到群链接的人都能加入"));
        QVERIFY(w.row(page, "GroupLink"));
        QVERIFY(!w.shows(page, "GroupInviteCard"));
        QTest::mouseClick(w.row(page, "GroupShare"), Qt::LeftButton);
        QCOMPARE(w.shared, QStringList{w.groupID + ":public"});
        const QString first = page->linkCode();
        QTest::mouseClick(w.row(page, "GroupReset"), Qt::LeftButton);
        QVERIFY(answerDialog(page->window(), true));
        QVERIFY(waitUntil([&] { return !page->linkCode().isEmpty() && page->linkCode() != first && !page->busy(); }));
        QVERIFY(!w.joinsBy(first));
        // Back to private: the public code no longer joins either.
        const QString second = page->linkCode();
        QTest::mouseClick(w.row(page, "GroupType"), Qt::LeftButton);
        QVERIFY(chooseRow(page->window(), 0));
        QVERIFY(answerDialog(page->window(), true));
        QVERIFY(waitUntil([&] { return !page->group().isPublic && !page->busy(); }));
        QVERIFY(!w.joinsBy(second));
    }

    // Mute everyone: two quick taps send one request, the row is disabled while it runs, and
    // the page ends showing what the server holds; Carol's next message is refused.
    void muteEveryone() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QAbstractButton* first = w.row(page, "GroupMuteAll");
        QTest::mouseClick(first, Qt::LeftButton);
        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(page->busy());
        // The row as the page shows it now (the last made), not the one tapped.
        QVERIFY(!page->findChildren<QAbstractButton*>(QStringLiteral("GroupMuteAll")).last()->isEnabled());
        QVERIFY(waitUntil([&] { return !page->busy(); }));
        QCOMPARE(w.srv->requestsTo(QStringLiteral("/api/group/mute_group")).size(), 1);
        QCOMPARE(w.room().status, 3);
        QCOMPARE(page->group().status, 3);
        QVERIFY(w.row(page, "GroupMuteAll")->isEnabled());
        QCOMPARE(static_cast<ListRow*>(w.row(page, "GroupMuteAll"))->title(), QStringLiteral("解除全员禁言"));
        SendTextOptions o;
        o.groupID = w.groupID;
        bool refused = false;
        try {
            QZ_AWAIT(w.carol->homeSession()->gateway().sendText(QStringLiteral("hi"), o));
        } catch (const GatewayException&) {
            refused = true;
        }
        QVERIFY(refused);
    }

    // Every group action the server refuses shows the server's text and leaves the page (and the
    // group) as the server holds it.
    void refusals_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("path");
        QTest::newRow("make admin") << "设为管理员" << "/api/group/set_group_member_info";
        QTest::newRow("mute a member") << "独立禁言" << "/api/group/mute_group_member";
        QTest::newRow("remove a member") << "踢出群聊" << "/svc/group/kick_member";
        QTest::newRow("rename") << "rename" << "/api/group/set_group_info";
        QTest::newRow("mute everyone") << "muteAll" << "/api/group/mute_group";
        QTest::newRow("group type") << "type" << "/svc/group/mode";
        QTest::newRow("reset invites") << "reset" << "/svc/group/link/reset";
        QTest::newRow("leave") << "leave" << "/api/group/quit_group";
        QTest::newRow("dismiss") << "dismiss" << "/api/group/dismiss_group";
    }
    void refusals() {
        QFETCH(QString, action);
        QFETCH(QString, path);
        GroupWorld w;
        QVERIFY(w.start());
        const QString erin = w.addErin();
        const QString refusal = QStringLiteral("服务器没有同意这次修改");
        const QString who = action == u"leave" ? QStringLiteral("carol") : QStringLiteral("alice");
        GroupInfoPage* page = w.open(who);
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        const GroupRoom before = w.room();
        const QString code = page->linkCode();
        w.srv->setFault(path, dev::Fault::error(1002, refusal).oneShot());
        auto erinOf = [&](const QList<GroupMember>& list) {
            for (const GroupMember& m : list)
                if (m.userID == erin) return std::optional<GroupMember>(m);
            return std::optional<GroupMember>();
        };
        MemberBrowser* b = nullptr;
        if (action == u"rename") {
            QTest::mouseClick(w.row(page, "GroupProfile"), Qt::LeftButton);
            auto* d = qobject_cast<GroupProfileDialog*>(shownDialog(page->window()));
            QVERIFY(d);
            d->nameField()->selectAll();
            QTest::keyClicks(d->nameField(), QStringLiteral("Other name"));
            QVERIFY(answerDialog(page->window(), true));
        } else if (action == u"muteAll") {
            QTest::mouseClick(w.row(page, "GroupMuteAll"), Qt::LeftButton);
        } else if (action == u"type") {
            QTest::mouseClick(w.row(page, "GroupType"), Qt::LeftButton);
            QVERIFY(chooseRow(page->window(), 1));
            QVERIFY(answerDialog(page->window(), true));
        } else if (action == u"reset") {
            QTest::mouseClick(w.row(page, "GroupReset"), Qt::LeftButton);
            QVERIFY(answerDialog(page->window(), true));
        } else if (action == u"leave" || action == u"dismiss") {
            QTest::mouseClick(w.row(page, "GroupLeave"), Qt::LeftButton);
            QVERIFY(answerDialog(page->window(), true));
            QVERIFY(answerDialog(page->window(), true));
        } else {
            b = w.members(page);
            QVERIFY(b);
            QVERIFY(w.sheetOf(b, erin).contains(action));
            QVERIFY(tapSheet(action));
            if (action == u"踢出群聊") {
                QVERIFY(answerDialog(b->window(), true));
                QVERIFY(answerDialog(b->window(), true));
            }
        }
        QVERIFY2(waitUntil([&] { return centerToastText() == refusal; }), qPrintable(centerToastText()));
        QVERIFY(waitUntil([&] { return !page->busy(); }));
        QTest::qWait(100);
        const GroupRoom after = w.room();
        QCOMPARE(after.name, before.name);
        QCOMPARE(after.status, before.status);
        QCOMPARE(after.isPublic, before.isPublic);
        QCOMPARE(page->group().name, after.name);
        QCOMPARE(page->group().status, after.status);
        QCOMPARE(page->group().isPublic, after.isPublic);
        QCOMPARE(page->linkCode(), code);
        QVERIFY(w.notices.isEmpty());
        if (action == u"leave" || action == u"dismiss") {
            QVERIFY(!w.room(who).groupID.isEmpty());
            QVERIFY(waitUntil([&] { return w.nav.top() == page; }));
        }
        if (b) {
            const std::optional<GroupMember> server = erinOf(await(w.alice->homeSession()->social().members(w.groupID)));
            QVERIFY(server);
            QVERIFY(erinOf(b->members()));
            QCOMPARE(erinOf(b->members())->roleLevel, server->roleLevel);
            QCOMPARE(erinOf(b->members())->isMuted(), server->isMuted());
            QVERIFY(erinOf(page->members()));
        }
    }

    // Bob, an admin when his page loaded, is demoted by Alice meanwhile: his tap on Erin's "mute"
    // is refused, and the page then reads the group again: it stops offering what was refused and
    // shows his new role, as his account's copy does. A role Alice gives on her page reaches her
    // account's role badges at once, with no message sent since.
    void refusalReadsTheRightsAgain() {
        GroupWorld w;
        QVERIFY(w.start());
        const QString erin = w.addErin();
        GroupInfoPage* page = w.open(QStringLiteral("bob"));
        MemberBrowser* b = w.members(page);
        QVERIFY(b);
        await(w.alice->homeSession()->social().setMemberRole(w.groupID, kBobID, false));
        QVERIFY(w.sheetOf(b, erin).contains(QStringLiteral("独立禁言")));
        QVERIFY(tapSheet(QStringLiteral("独立禁言")));
        const auto bobIn = [&](const QList<GroupMember>& list) {
            for (const GroupMember& m : list)
                if (m.userID == kBobID) return m.roleLevel;
            return -1;
        };
        QVERIFY2(waitUntil([&] { return bobIn(b->members()) >= 0 && bobIn(b->members()) < kGroupAdminLevel; }), "the list still shows the old role");
        QVERIFY(bobIn(page->members()) < kGroupAdminLevel);
        QVERIFY(!w.sheetOf(b, erin).contains(QStringLiteral("独立禁言")));
        if (!sheetLabels().isEmpty()) closeSheet(b->window());
        QVERIFY(waitUntil([&] { return !w.bob->homeSession()->groups().rolesOf(w.groupID).contains(kBobID); }));

        GroupInfoPage* alicePage = w.open(QStringLiteral("alice"));
        MemberBrowser* ab = w.members(alicePage);
        QVERIFY(ab);
        HomeSession* alice = w.alice->homeSession();
        QVERIFY(!alice->groups().rolesOf(w.groupID).contains(erin));
        QVERIFY(w.sheetOf(ab, erin).contains(QStringLiteral("设为管理员")));
        QVERIFY(tapSheet(QStringLiteral("设为管理员")));
        QVERIFY2(waitUntil([&] { return alice->groups().rolesOf(w.groupID).value(erin) == QStringLiteral("管理员"); }),
                 "the account's role badges wait for a new message");
    }

    // Invite: Dave found by part of his ID stays ticked through a new search and joins; with
    // every friend in the group the dialog does not open.
    void invite() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        QTest::mouseClick(w.row(page, "GroupInvite"), Qt::LeftButton);
        auto* d = qobject_cast<InviteDialog*>(shownDialog(page->window()));
        QVERIFY(d);
        QCOMPARE(d->matches().size(), 1);  // Bob is in already
        QTest::keyClicks(d->searchField(), w.daveID.right(4));
        QCOMPARE(d->matches().size(), 1);
        QTest::mouseClick(d->listView(), Qt::LeftButton, {}, d->rowRect(w.daveID).center());
        QCOMPARE(d->chosen(), QStringList{w.daveID});
        d->searchField()->clear();
        QTest::keyClicks(d->searchField(), QStringLiteral("nobody"));
        QVERIFY(d->findChild<QWidget*>(QStringLiteral("InviteNone"))->isVisible());
        d->searchField()->clear();
        QCOMPARE(d->chosen(), QStringList{w.daveID});
        // By keyboard: Tab from the search goes to Dave's row, with the ring on it; Space
        // unticks him, Enter ticks him again.
        d->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d->window()));
        d->searchField()->setFocus();
        QTest::keyClick(d->searchField(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d->listView());
        QCOMPARE(kxPartAt(d->listView()), 0);
        QWidget* ring = kxFocusRing();
        QVERIFY(ring && ring->isVisible());
        const QRect dave = d->rowRect(w.daveID);
        QVERIFY(ring->geometry().contains(QRect(d->listView()->mapTo(ring->parentWidget(), dave.topLeft()), dave.size())));
        QTest::keyClick(d->listView(), Qt::Key_Space);
        QCOMPARE(d->chosen(), QStringList());
        QTest::keyClick(d->listView(), Qt::Key_Return);
        QCOMPARE(d->chosen(), QStringList{w.daveID});
        QVERIFY(answerDialog(page->window(), true));
        QVERIFY(waitUntil([&] {
            for (const GroupMember& m : page->members())
                if (m.userID == w.daveID) return true;
            return false;
        }));
        // The header's count follows the invite made here.
        QCOMPARE(page->group().memberCount, 4);
        QVERIFY(page->findChildren<QLabel*>(QStringLiteral("GroupLine")).last()->text().contains(QStringLiteral("4 位成员")));
        QTest::mouseClick(w.row(page, "GroupInvite"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return centerToastText() == QStringLiteral("好友都已经在群里"); }));
        QVERIFY(noDialog(page->window()));
    }

    // Pins 30, 0, 12 list as 12, 30, 0; a tap closes both pages and asks the jump.
    void pins() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupRoom r = w.room();
        GroupRoom::Changes c;
        c.pins = QList<GroupPin>{GroupPin{"p30", "thirty", "Bob", 30}, GroupPin{"p0", "", "", 0}, GroupPin{"p12", "twelve", "", 12}};
        QZ_AWAIT(w.alice->homeSession()->social().saveGroupPrefs(r.copyWith(c)));
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        const int depth = w.nav.depth();
        QTest::mouseClick(w.row(page, "GroupPins"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.nav.depth() == depth + 1; }));
        auto* pinsPage = qobject_cast<GroupPinsPage*>(w.nav.top());
        QVERIFY(pinsPage);
        QStringList order;
        for (const GroupPin& p : pinsPage->pins()) order << p.id;
        QCOMPARE(order, (QStringList{"p12", "p30", "p0"}));
        QList<QAbstractButton*> rows;
        for (QAbstractButton* b : pinsPage->findChildren<QAbstractButton*>(QStringLiteral("GroupPin"))) rows << b;
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[2]->text(), QStringLiteral("这条置顶没有预览"));
        saveGrab(&w.nav, QStringLiteral("group-pins"));
        QTest::mouseClick(rows[1], Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.nav.depth() == depth - 1; }));
        QCOMPARE(w.jumps, QStringList{"p30"});
    }

    // An introduction is shown as typed: markup and entities in it are text, its lines kept.
    void introductionIsText() {
        GroupWorld w;
        QVERIFY(w.start());
        const QString intro = QStringLiteral("Walks on <b>Saturdays</b>\nTea &amp; cake after");
        SocialApi::GroupInfoSet set;
        set.name = QStringLiteral("Weekend hikers");
        set.introduction = intro;
        QZ_AWAIT(w.alice->homeSession()->social().setGroupInfo(w.groupID, set));
        GroupInfoPage* page = w.open(QStringLiteral("carol"));
        QCOMPARE(page->group().introduction, intro);
        auto* label = page->findChild<QLabel*>(QStringLiteral("GroupIntro"));
        QVERIFY(label);
        QString shown = label->text();
        if (label->textFormat() != Qt::PlainText) {
            QTextDocument doc;
            doc.setHtml(label->text());
            shown = doc.toPlainText();
        }
        QCOMPARE(shown.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n'), intro);
    }

    // Carol leaves and Alice dismisses; a declined first or second confirmation does nothing.
    void leave_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("declineAt");  // 0: accept both
        QTest::newRow("carol declines first") << "carol" << 1;
        QTest::newRow("carol declines second") << "carol" << 2;
        QTest::newRow("carol leaves") << "carol" << 0;
        QTest::newRow("alice declines second") << "alice" << 2;
        QTest::newRow("alice dismisses") << "alice" << 0;
    }
    void leave() {
        QFETCH(QString, who);
        QFETCH(int, declineAt);
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(who);
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        QTest::mouseClick(w.row(page, "GroupLeave"), Qt::LeftButton);
        QVERIFY(answerDialog(page->window(), declineAt != 1));
        if (declineAt != 1) QVERIFY(answerDialog(page->window(), declineAt != 2));
        if (declineAt) {
            QVERIFY(noDialog(page->window()));
            QCOMPARE(w.nav.top(), page);
            QVERIFY(!w.room(QStringLiteral("alice")).groupID.isEmpty());
            return;
        }
        QCOMPARE(await(std::move(*w.result)).toBool(), true);
        QVERIFY(w.room(who).groupID.isEmpty());
    }

    // The page for the owner and a member, both dialogs, the pins page, the member browser with
    // its sheet and the permissions page for the owner and an admin, light and dark, in
    // Chinese and English (KX_GRAB_DIR keeps the pictures).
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
            GroupWorld w;
            QVERIFY(w.start());
            GroupRoom r = w.room();
            GroupRoom::Changes c;
            c.introduction = QStringLiteral("周六早上八点，山脚集合");
            c.pins = QList<GroupPin>{GroupPin{"p1", "记得带水", "Bob", 3}, GroupPin{"p2", "", "", 0}};
            QZ_AWAIT(w.alice->homeSession()->social().saveGroupPrefs(r.copyWith(c)));
            for (const QString& who : {QStringLiteral("carol"), QStringLiteral("alice")}) {
                GroupInfoPage* page = w.open(who);
                QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
                QTest::qWait(50);
                saveGrab(&w.nav, QStringLiteral("group-page-%1-%2").arg(who, tag));
                if (who == u"carol") w.nav.pop();
            }
            GroupInfoPage* page = qobject_cast<GroupInfoPage*>(w.nav.top());
            QTest::mouseClick(w.row(page, "GroupProfile"), Qt::LeftButton);
            QVERIFY(shownDialog(page->window()));
            QTest::qWait(300);
            saveGrab(&w.nav, QStringLiteral("group-profile-dialog-%1").arg(tag));
            QVERIFY(answerDialog(page->window(), false));
            QTest::mouseClick(w.row(page, "GroupInvite"), Qt::LeftButton);
            QVERIFY(shownDialog(page->window()));
            QTest::qWait(300);
            saveGrab(&w.nav, QStringLiteral("group-invite-dialog-%1").arg(tag));
            QVERIFY(answerDialog(page->window(), false));
            QTest::mouseClick(w.row(page, "GroupPins"), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return qobject_cast<GroupPinsPage*>(w.nav.top()) != nullptr; }));
            QTest::qWait(300);
            saveGrab(&w.nav, QStringLiteral("group-pins-%1").arg(tag));
            w.nav.pop();
            QVERIFY(waitUntil([&] { return w.nav.top() == page; }));

            // The member browser (with a muted member) and its sheet, for the owner.
            const QString erin = w.addErin();
            QZ_AWAIT(w.alice->homeSession()->social().muteMember(w.groupID, erin));
            MemberBrowser* b = w.members(page);
            QVERIFY(b);
            QVERIFY(waitUntil([&] { return b->shown().size() == 4; }));
            QTest::qWait(300);
            saveGrab(&w.nav, QStringLiteral("group-members-owner-%1").arg(tag));
            QCOMPARE(w.sheetOf(b, erin).size(), 4);
            QTest::qWait(300);
            saveGrab(&w.nav, QStringLiteral("group-member-sheet-%1").arg(tag));
            closeSheet(b->window());
            w.nav.pop();
            QVERIFY(waitUntil([&] { return w.nav.top() == page; }));
            QTest::mouseClick(w.row(page, "GroupPermissions"), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return qobject_cast<PermissionSettings*>(w.nav.top()) != nullptr; }));
            QTest::qWait(300);
            saveGrab(&w.nav, QStringLiteral("group-permissions-owner-%1").arg(tag));
            w.nav.pop();
            w.nav.pop();
            GroupInfoPage* bobPage = w.open(QStringLiteral("bob"));
            QVERIFY(waitUntil([&] { return !bobPage->members().isEmpty(); }));
            QTest::mouseClick(w.row(bobPage, "GroupPermissions"), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return qobject_cast<PermissionSettings*>(w.nav.top()) != nullptr; }));
            QTest::qWait(300);
            saveGrab(&w.nav, QStringLiteral("group-permissions-admin-%1").arg(tag));
            w.nav.pop();
            w.nav.pop();
            GroupInfoPage* carolPage = w.open(QStringLiteral("carol"));
            MemberBrowser* cb = w.members(carolPage);
            QVERIFY(cb);
            QTest::qWait(300);
            saveGrab(&w.nav, QStringLiteral("group-members-member-%1").arg(tag));
        }
    }
};

QZ_TEST(GroupPagesTest)
#include "group_pages_test.moc"
