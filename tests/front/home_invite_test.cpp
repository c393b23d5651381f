// Invitations, joining and links on the home session against the backend: friends invited by the
// protection each one set, groups shared as cards (a code, or a ticket for one chat), cards and
// personal invitations opened, public codes with the removed-member fallback, tickets, and app
// links with their 5 s repeat guard on the fake clock. Nothing joins without the sheet's button.

#include <QTest>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "chat/home_reload.h"
#include "front/group_joins.h"
#include "chat/groups.h"
#include "front/navigation.h"
#include "front/side_pages.h"
#include "clock.h"
#include "group_view.h"
#include "home_fixture.h"
#include "server/channel_api.h"
#include "server/invite_api.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// A user of the backend with an invitation protection ("" leaves it unset); the user ID.
QString person(SessionWorld& w, const QString& name, const QString& protection) {
    const QString ex = protection.isEmpty() ? QString() : QStringLiteral("{\"groupInvite\":\"%1\"}").arg(protection);
    return w.srv->users().create(name.toLower() + QStringLiteral("@mivora.test"), QStringLiteral("pw123456"), name, {}, {}, ex).userID;
}

Session sessionOfID(SessionWorld& w, const QString& userID) {
    const auto u = w.srv->users().byID(userID);
    return Session{userID, w.srv.signInToken(u->email), {}, u->email};
}

void befriend(SessionWorld& w, const QString& a, const QString& b) {
    SocialApi asker(sessionOfID(w, a));
    await(asker.addFriend(b, QString()));
    SocialApi answerer(sessionOfID(w, b));
    for (const FriendRequest& r : await(answerer.incomingRequests()))
        if (r.fromUserID == a) await(answerer.respondToRequest(r, true));
}

QStringList membersOf(SessionWorld& w, const QString& groupID) {
    SocialApi owner(w.sessionOf(demo::kAlice));
    QStringList out;
    for (const GroupMember& m : await(owner.members(groupID))) out << m.userID;
    return out;
}

QStringList ticketTargets(SessionWorld& w) {
    QStringList out;
    for (const dev::LoggedRequest& r : w.srv->requestsTo(QStringLiteral("/svc/invite/ticket")))
        if (r.path == QLatin1String("/svc/invite/ticket")) out << QString::fromStdString(r.json()["to"].get<std::string>());
    return out;
}

TextMessage cardFrom(const QString& sender, const QString& to, const QString& text) {
    return TextMessage({.clientMsgID = QStringLiteral("card-") + QString::number(Clock::now()), .sendID = sender, .recvID = to,
                        .text = text, .sendTime = Clock::now(), .serviceKind = QStringLiteral("group_invite")});
}

GroupCard cardOf(const GroupRoom& room, const QString& code, const QString& ticket) {
    GroupCard c;
    c.groupID = room.groupID;
    c.name = room.name;
    c.members = room.memberCount;
    c.isPublic = !code.isEmpty();
    c.code = code;
    c.ticket = ticket;
    return c;
}

} // namespace

class HomeInviteTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Friends are added directly, sent a card, or refused, each by the protection they set.
    void inviteByProtection_data() {
        QTest::addColumn<QStringList>("protections");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QStringList>("added");   // indexes of those added at once
        QTest::addColumn<int>("cards");
        QTest::addColumn<QString>("toast");
        QTest::newRow("closed and two open") << QStringList{"closed", "open", "open"} << false << QStringList{"1", "2"} << 0
                                             << "对方开启了进群保护，无法邀请";
        QTest::newRow("two closed") << QStringList{"closed", "closed"} << false << QStringList{} << 0
                                    << "Person0、Person1 开启了进群保护，无法邀请";
        QTest::newRow("two ask, public") << QStringList{"ask", "ask"} << true << QStringList{} << 2 << "已把进群邀请发到他们的聊天里";
        QTest::newRow("one ask, private") << QStringList{"ask"} << false << QStringList{} << 1 << "已把进群邀请发到对方的聊天里";
        QTest::newRow("ask and open") << QStringList{"ask", "open"} << false << QStringList{"1"} << 1 << "已邀请";
        QTest::newRow("unset is open") << QStringList{""} << false << QStringList{"0"} << 0 << "已邀请";
    }
    void inviteByProtection() {
        QFETCH(QStringList, protections);
        QFETCH(bool, isPublic);
        QFETCH(QStringList, added);
        QFETCH(int, cards);
        QFETCH(QString, toast);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        GroupView av;
        alice.session->setView(&av);
        HomeSession& a = *alice.session;
        QVERIFY(w.connect(alice));
        QStringList ids;
        for (int i = 0; i < protections.size(); ++i) {
            ids << person(w, QStringLiteral("Person%1").arg(i), protections[i]);
            befriend(w, kAliceID, ids.last());
        }
        const GroupRoom room = await(a.social().createGroup({}, QStringLiteral("读书会")));
        InviteApi invites(w.sessionOf(demo::kAlice));
        if (isPublic) await(invites.groupMode(room.groupID, true));
        await(a.reloader().reload(true));
        await(a.joins().inviteFriendsToGroup(room, ids));
        QCOMPARE(av.toasts, QStringList{toast});
        const QStringList members = membersOf(w, room.groupID);
        for (int i = 0; i < ids.size(); ++i) QCOMPARE(members.contains(ids[i]), added.contains(QString::number(i)));
        // Each card sits in the invitee's chat: a public group's with its code, else a ticket for
        // that chat; the service heard one offer per public card.
        int sent = 0;
        for (int i = 0; i < ids.size(); ++i) {
            const Thread* t = chatOf(alice, HomeSession::key(ids[i], false));
            if (!t) continue;
            for (const TextMessage& m : t->messages()) {
                if (m.serviceKind() != u"group_invite") continue;
                ++sent;
                const auto card = GroupCard::from(m.text());
                QVERIFY(card && card->groupID == room.groupID);
                QCOMPARE(card->isPublic, isPublic);
                QCOMPARE(card->code.isEmpty(), !isPublic);
                QCOMPARE(card->ticket.isEmpty(), isPublic);
            }
        }
        QCOMPARE(sent, cards);
        QCOMPARE(w.requestsTo("/svc/group/invite_offer"), isPublic ? cards : 0);
        if (!isPublic && cards > 0) QCOMPARE(ticketTargets(w).first(), HomeSession::key(ids[0], false));
    }

    // Sharing a private group asks for a ticket naming the picked chat ("u:" or "g:"); with no
    // chat but the group itself nothing is asked at all.
    void shareGroup() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& carol = w.open(demo::kCarol);
        GroupView av, cv;
        alice.session->setView(&av);
        carol.session->setView(&cv);
        QVERIFY(w.connect(alice));
        HomeSession& a = *alice.session;
        const GroupRoom room = await(a.social().createGroup({kCarolID}, QStringLiteral("读书会")));
        const GroupRoom other = await(a.social().createGroup({kBobID}, QStringLiteral("跑步")));
        await(a.reloader().reload(true));
        await(carol.session->reloader().reload(true));
        await(carol.session->joins().shareGroup(*carol.session->groups().groupOf(room.groupID)));
        QCOMPARE(cv.toasts, QStringList{QStringLiteral("还没有可以转发的好友或群")});
        QVERIFY(cv.asks.isEmpty());

        av.pick = Thread(kBobID, false, QStringLiteral("Bob"));
        await(a.joins().shareGroup(*a.groups().groupOf(room.groupID)));
        QCOMPARE(av.asks.size(), 1);
        QCOMPARE(av.asks[0].title, QStringLiteral("发送邀请卡片"));
        QCOMPARE(av.asks[0].preview, QStringLiteral("进群邀请：读书会"));
        for (const Thread& t : av.asks[0].targets) QVERIFY(!(t.isGroup() && t.id() == room.groupID));
        av.pick = Thread(other.groupID, true, QStringLiteral("跑步"));
        await(a.joins().shareGroup(*a.groups().groupOf(room.groupID)));
        QCOMPARE(ticketTargets(w), (QStringList{QStringLiteral("u:") + kBobID, QStringLiteral("g:") + other.groupID}));
        QCOMPARE(av.toasts.last(), QStringLiteral("已发送到 跑步"));
        QCOMPARE(a.model().activeKey(), std::optional(HomeSession::key(other.groupID, true)));
    }

    // Cards and personal invitations opened in a chat.
    void openCards() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        GroupView bv;
        bob.session->setView(&bv);
        HomeSession& b = *bob.session;
        SocialApi owner(w.sessionOf(demo::kAlice));
        const GroupRoom mine = await(owner.createGroup({kBobID}, QStringLiteral("已在")));
        const GroupRoom other = await(owner.createGroup({}, QStringLiteral("新群")));
        await(b.reloader().reload(true));

        // My own group's card opens it without asking the server.
        const int before = w.requestsTo("/svc/");
        await(b.joins().openGroupCard(cardFrom(kAliceID, kBobID, cardOf(mine, QStringLiteral("abcdefghijk"), {}).toText())));
        QCOMPARE(b.model().activeKey(), std::optional(HomeSession::key(mine.groupID, true)));
        QCOMPARE(w.requestsTo("/svc/"), before);

        // A malformed card does nothing.
        await(b.joins().openGroupCard(cardFrom(kAliceID, kBobID, QStringLiteral("{\"groupID\":"))));
        QVERIFY(bv.toasts.isEmpty() && bv.sheets.isEmpty());

        // A personal invitation I sent waits for the other side.
        // Its name is the sender's word; the toast names the group as the server lists it.
        GroupCard legacy = cardOf(other, {}, {});
        legacy.name = QStringLiteral("冒名的群");
        await(b.joins().openGroupCard(cardFrom(kBobID, kAliceID, legacy.toText())));
        QCOMPARE(bv.toasts.last(), QStringLiteral("等待对方确认加入"));

        // Tapped twice quickly: the second tap only says it is on its way.
        await(owner.offerGroupInvite(other.groupID, kBobID));
        const TextMessage invite = cardFrom(kAliceID, kBobID, legacy.toText());
        auto first = b.joins().openGroupCard(invite);
        await(b.joins().openGroupCard(invite));
        QCOMPARE(bv.toasts.last(), QStringLiteral("正在加入…"));
        await(std::move(first));
        QCOMPARE(bv.toasts.last(), QStringLiteral("已加入「新群」"));
        QCOMPARE(b.model().activeKey(), std::optional(HomeSession::key(other.groupID, true)));
        QVERIFY(b.joins().joining().isEmpty());

        // Accepting again while already in counts as joined: no error, the group opens.
        bv.toasts.clear();
        b.nav().closeChat();
        await(b.joins().acceptGroupInvite(invite));
        QCOMPARE(bv.toasts, QStringList{QStringLiteral("已加入「新群」")});
        QCOMPARE(b.model().activeKey(), std::optional(HomeSession::key(other.groupID, true)));
    }

    // A removed member comes back through the public card a member sent, never through a bare
    // code, nor through a card whose group ID is not the group the code opens.
    void removedMemberFallback_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("joins");
        QTest::newRow("card from a member") << "card" << true;
        QTest::newRow("link without inviter") << "link" << false;
        QTest::newRow("card naming another group") << "forged" << false;
    }
    void removedMemberFallback() {
        QFETCH(QString, how);
        QFETCH(bool, joins);
        SessionWorld w;
        Account& carol = w.open(demo::kCarol);
        GroupView cv;
        carol.session->setView(&cv);
        HomeSession& c = *carol.session;
        SocialApi owner(w.sessionOf(demo::kAlice));
        InviteApi invites(w.sessionOf(demo::kAlice));
        GroupRoom room = await(owner.createGroup({kCarolID}, QStringLiteral("公开群")));
        const GroupRoom decoy = await(owner.createGroup({}, QStringLiteral("别的群")));
        const QString code = await(invites.groupMode(room.groupID, true)).code;
        await(owner.kickMember(room.groupID, kCarolID));
        await(owner.offerGroupInvite(room.groupID, kCarolID));
        await(owner.offerGroupInvite(decoy.groupID, kCarolID));
        if (how == u"link") {
            await(c.joins().openLink(qzGroupLinkOf(code)));
        } else {
            GroupRoom named = how == u"forged" ? decoy : room;
            await(c.joins().openGroupCard(cardFrom(kAliceID, kCarolID, cardOf(named, code, {}).toText())));
        }
        QCOMPARE(cv.sheets.size(), 1);
        QCOMPARE(cv.sheets[0].line, QStringLiteral("公开群 · 1 位成员"));
        QCOMPARE(membersOf(w, room.groupID).contains(kCarolID), joins);
        QVERIFY(!membersOf(w, decoy.groupID).contains(kCarolID));
        if (joins) {
            QCOMPARE(cv.toasts.last(), QStringLiteral("已加入「公开群」"));
            QCOMPARE(c.model().activeKey(), std::optional(HomeSession::key(room.groupID, true)));
        } else {
            QCOMPARE(cv.toasts, QStringList{QStringLiteral("你被移出过这个群，需要群成员重新邀请")});
            QVERIFY(!c.model().activeKey());
        }
    }

    // A private card's ticket previews the group in a sheet and joins on its button; a ticket
    // that opens a channel does nothing.
    void tickets() {
        SessionWorld w;
        Account& carol = w.open(demo::kCarol);
        GroupView cv;
        carol.session->setView(&cv);
        HomeSession& c = *carol.session;
        SocialApi owner(w.sessionOf(demo::kAlice));
        InviteApi invites(w.sessionOf(demo::kAlice));
        const GroupRoom room = await(owner.createGroup({kBobID}, QStringLiteral("私有群")));
        const QString ticket = await(invites.ticket(room.groupID, QStringLiteral("group"), QStringLiteral("u:") + kCarolID));
        cv.pressJoin = false;
        await(c.joins().openGroupCard(cardFrom(kAliceID, kCarolID, cardOf(room, {}, ticket).toText())));
        QCOMPARE(cv.sheets.size(), 1);
        QCOMPARE(cv.sheets[0].line, QStringLiteral("私有群 · 2 位成员"));
        QCOMPARE(cv.sheets[0].button, QStringLiteral("加入群聊"));
        QVERIFY(!membersOf(w, room.groupID).contains(kCarolID));
        cv.pressJoin = true;
        await(c.joins().openGroupCard(cardFrom(kAliceID, kCarolID, cardOf(room, {}, ticket).toText())));
        QCOMPARE(cv.toasts.last(), QStringLiteral("已加入「私有群」"));
        QCOMPARE(c.model().activeKey(), std::optional(HomeSession::key(room.groupID, true)));

        ChannelApi channels(w.sessionOf(demo::kAlice));
        const ChannelInfo channel = await(channels.create(QStringLiteral("频道"), QString(), false));
        const QString channelTicket = await(invites.ticket(channel.id, QStringLiteral("channel"), QStringLiteral("u:") + kCarolID));
        GroupCard odd = cardOf(room, {}, channelTicket);
        odd.groupID = QStringLiteral("g-x");
        const int sheets = cv.sheets.size();
        const int toasts = cv.toasts.size();
        await(c.joins().openGroupCard(cardFrom(kAliceID, kCarolID, odd.toText())));
        QCOMPARE(cv.sheets.size(), sheets);
        QCOMPARE(cv.toasts.size(), toasts);
    }

    // The same link again within 4,999 ms opens once; at 5,000 ms it opens again; another link
    // opens at once. A link only shows the sheet: nothing joins without its button.
    void linkRepeats() {
        SessionWorld w;
        Account& carol = w.open(demo::kCarol);
        GroupView cv;
        cv.pressJoin = false;
        carol.session->setView(&cv);
        HomeSession& c = *carol.session;
        SocialApi owner(w.sessionOf(demo::kAlice));
        InviteApi invites(w.sessionOf(demo::kAlice));
        const GroupRoom one = await(owner.createGroup({}, QStringLiteral("一")));
        const GroupRoom two = await(owner.createGroup({}, QStringLiteral("二")));
        const QString link1 = qzGroupLinkOf(await(invites.groupMode(one.groupID, true)).code);
        const QString link2 = qzGroupLinkOf(await(invites.groupMode(two.groupID, true)).code);
        // Alert keys open once the local start-up has read the settings.
        c.setState([&] { c.setPushReadyForTest(true); });
        c.sidePages().openFromAlert(QStringLiteral("link:") + link1);
        QVERIFY(waitUntil([&] { return cv.sheets.size() == 1; }));
        w.clock->advance(4999);
        await(c.joins().openLink(link1));
        QCOMPARE(cv.sheets.size(), 1);
        w.clock->advance(1);
        await(c.joins().openLink(link1));
        QCOMPARE(cv.sheets.size(), 2);
        await(c.joins().openLink(link2));
        QCOMPARE(cv.sheets.size(), 3);
        QCOMPARE(cv.sheets.last().title, QStringLiteral("二"));
        QCOMPARE(w.requestsTo("/svc/group/public/join"), 0);
        QVERIFY(!membersOf(w, one.groupID).contains(kCarolID));
    }

    // Other links: an old channel link is expired, a user code opens the add-friend page filled
    // in (right pane when wide, a pushed page when narrow), a text of neither kind does nothing.
    void otherLinks() {
        SessionWorld w;
        Account& carol = w.open(demo::kCarol);
        GroupView cv;
        carol.session->setView(&cv);
        HomeSession& c = *carol.session;
        await(c.joins().openLink(QStringLiteral("https://") + Endpoints::site() + QStringLiteral("/?channel=ch-0123456789ab")));
        QCOMPARE(cv.toasts, QStringList{QStringLiteral("该邀请已过期")});
        await(c.joins().openLink(QStringLiteral("mivora:u:") + kAliceID));
        QCOMPARE(c.nav().side(), std::optional(Navigation::SidePage::addFriend));
        QCOMPARE(c.nav().sideArg(), kAliceID);
        cv.two = false;
        c.nav().dropSide();
        await(c.joins().openLink(QStringLiteral("mivora://open?u=") + kBobID));
        QCOMPARE(cv.addFriendPages, QStringList{kBobID});
        await(c.joins().openLink(QStringLiteral("https://elsewhere.example/?group=abcdefghijk")));
        QCOMPARE(cv.toasts.size(), 1);
        QCOMPARE(cv.addFriendPages.size(), 1);
        // A scanned user code goes to the add-friend page too, also when the ID reads like an
        // invite; an invite result whose code fails the invite pattern opens nothing.
        cv.scanned = QStringLiteral("user:") + kAliceID;
        await(c.joins().scanFriend());
        QCOMPARE(cv.addFriendPages.last(), kAliceID);
        cv.scanned = QStringLiteral("user:group:abcdefghijk");
        await(c.joins().scanFriend());
        QCOMPARE(cv.addFriendPages.last(), QStringLiteral("group:abcdefghijk"));
        const int pages = cv.addFriendPages.size();
        cv.scanned = QStringLiteral("group:XYZ");
        await(c.joins().scanFriend());
        QCOMPARE(cv.addFriendPages.size(), pages);
        QCOMPARE(w.requestsTo("/svc/group/public/info"), 0);
    }

    void codes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("card");
        const QString site = QStringLiteral("https://") + Endpoints::site();
        QTest::newRow("app user code") << "mivora:u:abc123" << "abc123" << "";
        QTest::newRow("empty app code") << "mivora:u:" << "" << "";
        QTest::newRow("site query") << site + "/?u=Bob42" << "Bob42" << "";
        QTest::newRow("app open") << "mivora://open?u=Z9" << "Z9" << "";
        QTest::newRow("too long") << "mivora://open?u=" + QString(33, u'a') << "" << "";
        QTest::newRow("path on product host") << "https://www.mivora.app/u/carol7" << "carol7" << "";
        QTest::newRow("path elsewhere") << "https://evil.example/u/carol7" << "" << "";
        QTest::newRow("site card query") << site + "/?c=card_code-0001" << "" << "card_code-0001";
        QTest::newRow("site card path") << site + "/c/card_code-0001" << "" << "card_code-0001";
        QTest::newRow("short card") << site + "/c/short" << "" << "";
        QTest::newRow("card elsewhere") << "https://evil.example/c/card_code-0001" << "" << "";
        QTest::newRow("plain words") << "hello there" << "" << "";
    }
    void codes() {
        QFETCH(QString, text);
        QFETCH(QString, user);
        QFETCH(QString, card);
        QCOMPARE(qzQrUserID(text).value_or(QString()), user);
        QCOMPARE(qzCardCode(text).value_or(QString()), card);
    }
};
QZ_TEST(HomeInviteTest)

#include "home_invite_test.moc"
