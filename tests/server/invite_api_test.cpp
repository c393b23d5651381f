// Invites against the in-process backend: tickets bound to their target and to the chat they were
// sent to, public group links, and the lenient reading of the replies.

#include <QTest>

#include "channel_fixture.h"
#include "qz_test.h"
#include "base/l10n.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

// Each slot builds its own SocialWorld and gives every InviteApi the session of one demo user, so
// whether a call is refused depends on which object makes it.
class InviteApiTest : public QObject {
    Q_OBJECT
private slots:
    void privateChannelJoinedByTicket() {
        SocialWorld w;
        ChannelApi alice(w.session(demo::kAlice));
        InviteApi aliceInv(w.session(demo::kAlice));
        InviteApi bobInv(w.session(demo::kBob));
        InviteApi carolInv(w.session(demo::kCarol));
        const QString bobID = w.session(demo::kBob).userID;
        const ChannelInfo ch = QZ_AWAIT(alice.create(QStringLiteral("Secret"), QString(), false));
        QVERIFY(!ch.invite.isEmpty());   // the owner holds the code
        // The second argument says what kind of thing the ticket opens, the third which chat it is
        // sent to: "u:" plus a user ID here, "g:" plus a group ID in the next test.
        const QString ticket = QZ_AWAIT(aliceInv.ticket(ch.id, QStringLiteral("channel"), QStringLiteral("u:") + bobID));
        QVERIFY(!ticket.isEmpty());

        // Only the chat it was sent to may use it.
        QVERIFY(!failureOf(carolInv.ticketInfo(ticket)).isEmpty());
        QVERIFY(!failureOf(carolInv.ticketAccept(ticket)).isEmpty());

        // The preview has to come before the accept: joined() must still be false here, which also
        // shows that looking at a ticket does not join.
        const InviteTarget preview = QZ_AWAIT(bobInv.ticketInfo(ticket));
        QVERIFY(preview.channel && !preview.group);
        QCOMPARE(preview.channel->id, ch.id);
        QVERIFY(!preview.channel->joined());
        QVERIFY(preview.channel->invite.isEmpty());   // not handed to non-owners of a private channel
        const InviteTarget joined = QZ_AWAIT(bobInv.ticketAccept(ticket));
        QVERIFY(joined.channel->joined());
        ChannelApi bob(w.session(demo::kBob));
        // The sync is a separate request from bob's own session, so it checks the membership the
        // backend keeps and not just the accept reply.
        QCOMPARE(QZ_AWAIT(bob.sync({})).channels.first().id, ch.id);

        // Only the owner issues tickets for a channel.
        QVERIFY(!failureOf(bobInv.ticket(ch.id, QStringLiteral("channel"), QStringLiteral("u:") + bobID)).isEmpty());
    }

    // Two groups keep the roles apart: g-target is what the ticket opens, g-chat is where it was
    // sent. Carol is only in g-chat and bob is in neither, so being in the receiving chat is what
    // decides.
    void groupJoinedByTicketSentToAGroup() {
        SocialWorld w;
        const QString alice = w.session(demo::kAlice).userID;
        const QString bob = w.session(demo::kBob).userID;
        const QString carol = w.session(demo::kCarol).userID;
        makeGroup(w.server(), QStringLiteral("g-target"), alice, {});
        makeGroup(w.server(), QStringLiteral("g-chat"), alice, {carol});
        InviteApi aliceInv(w.session(demo::kAlice));
        const QString ticket =
            QZ_AWAIT(aliceInv.ticket(QStringLiteral("g-target"), QStringLiteral("group"), QStringLiteral("g:g-chat")));
        InviteApi bobInv(w.session(demo::kBob));
        // Bob's refused accept must leave the ticket usable and the group unchanged: carol uses
        // the same ticket next and still sees one member.
        QVERIFY(!failureOf(bobInv.ticketAccept(ticket)).isEmpty());   // bob is not in g-chat
        InviteApi carolInv(w.session(demo::kCarol));
        const InviteTarget t = QZ_AWAIT(carolInv.ticketInfo(ticket));
        QVERIFY(t.group && !t.channel);
        QCOMPARE(t.group->title(), QStringLiteral("Hikers"));
        // Alice alone makes 1, since g-target was made with an empty member list; carol's accept
        // below turns it into 2.
        QCOMPARE(t.group->members, 1);
        QVERIFY(!t.group->joined);
        const InviteTarget j = QZ_AWAIT(carolInv.ticketAccept(ticket));
        QVERIFY(j.group->joined);
        QCOMPARE(j.group->members, 2);
        Q_UNUSED(bob);
    }

    void publicGroupJoinedByLink() {
        SocialWorld w;
        const QString alice = w.session(demo::kAlice).userID;
        const QString bob = w.session(demo::kBob).userID;
        makeGroup(w.server(), QStringLiteral("g-open"), alice, {bob});
        InviteApi aliceInv(w.session(demo::kAlice));
        InviteApi bobInv(w.session(demo::kBob));
        InviteApi carolInv(w.session(demo::kCarol));
        // A group that was never opened answers with an empty code and not with an error.
        const GroupLinkState none = QZ_AWAIT(aliceInv.groupLink(QStringLiteral("g-open")));
        QVERIFY(none.code.isEmpty() && !none.isPublic);
        // Switching public joining is for admins only.
        QVERIFY(!failureOf(bobInv.groupMode(QStringLiteral("g-open"), true)).isEmpty());
        // Switching to public is what produces the first code; no separate call asks for one.
        const GroupLinkState open = QZ_AWAIT(aliceInv.groupMode(QStringLiteral("g-open"), true));
        QVERIFY(open.isPublic && isInviteCode(open.code));
        // A reset replaces the code at once. Both codes are kept because the old one has to fail
        // and the new one has to work further down.
        const GroupLinkState fresh = QZ_AWAIT(aliceInv.groupReset(QStringLiteral("g-open")));
        QVERIFY(fresh.code != open.code);

        GroupCard card;
        card.groupID = QStringLiteral("g-open");
        card.isPublic = fresh.isPublic;
        card.code = fresh.code;
        // The code goes through the text a user would copy and back through the parser, so the
        // calls below use what pastedInvite extracted and not fresh.code directly.
        const auto pasted = pastedInvite(card.copyText());
        QVERIFY(pasted);
        QCOMPARE(pasted->kind, QStringLiteral("group"));
        QVERIFY(!failureOf(carolInv.groupPublicInfo(open.code)).isEmpty());   // the old code is void
        const GroupInvite preview = QZ_AWAIT(carolInv.groupPublicInfo(pasted->code));
        QCOMPARE(preview.groupID, QStringLiteral("g-open"));
        QCOMPARE(preview.intro, QStringLiteral("Weekend walks"));
        QCOMPARE(QZ_AWAIT(carolInv.groupPublicJoin(pasted->code)), QStringLiteral("g-open"));
        // Asking again with the same code shows that joined is worked out for the caller, and that
        // the code still works after it was used.
        QVERIFY(QZ_AWAIT(carolInv.groupPublicInfo(pasted->code)).joined);

        // Closed again: the code no longer opens the group.
        QZ_AWAIT(aliceInv.groupMode(QStringLiteral("g-open"), false));
        // Carol is already a member by now, and the join by code is refused all the same once the
        // group is closed.
        InviteApi other(w.session(demo::kCarol));
        QVERIFY(!failureOf(other.groupPublicJoin(pasted->code)).isEmpty());
    }

    void repliesReadLeniently() {
        SocialWorld w;
        InviteApi bob(w.session(demo::kBob));
        // The fault replaces the reply of this path with a fixed body. The text "true" is not the
        // boolean true, so the group counts as not public, and the absent code reads as empty.
        w.srv()->setFault("/svc/group/link", dev::Fault::status(200, R"({"errCode":0,"data":{"public":"true"}})"));
        const GroupLinkState s = QZ_AWAIT(bob.groupLink(QStringLiteral("g")));
        QVERIFY(s.code.isEmpty() && !s.isPublic);
        // A group object with unusable fields is still a group: "x" members become 0 and a name of
        // blanks gives way to the default title. A channel that is text and not an object counts
        // as no channel.
        w.srv()->setFault("/svc/invite/ticket/info", dev::Fault::status(200, R"({"errCode":0,"data":{"group":{"name":"  ","members":"x"},"channel":"no"}})"));
        const InviteTarget t = QZ_AWAIT(bob.ticketInfo(QStringLiteral("t")));
        QVERIFY(t.group && !t.channel);
        QCOMPARE(t.group->members, 0);
        QCOMPARE(t.group->title(), L(QStringLiteral("群聊")));
        // A success without data gives an empty group ID and no failure.
        w.srv()->setFault("/svc/group/public/join", dev::Fault::status(200, R"({"errCode":0})"));
        QCOMPARE(QZ_AWAIT(bob.groupPublicJoin(QStringLiteral("abcdefghij"))), QString());
        // Here an empty value is a failure even though errCode is 0, unlike the join above:
        // without its text a ticket cannot be sent.
        w.srv()->setFault("/svc/invite/ticket", dev::Fault::status(200, R"({"errCode":0,"data":{"ticket":""}})"));
        QCOMPARE(failureOf(bob.ticket(QStringLiteral("g"), QStringLiteral("group"), QStringLiteral("g:g"))), L(QStringLiteral("请求失败")));
    }
};

QZ_TEST(InviteApiTest)
#include "invite_api_test.moc"
