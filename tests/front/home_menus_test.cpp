// The menus of a pressed message as plain rows: which rows a message offers by chat, role and
// state, the notice and announcement menus, and a menu that keeps to the chat it opened in (after
// its waits, and when its rows are tapped after another chat opened).

#include <QTest>

#include "account/announce_api.h"
#include "front/composer.h"
#include "chat/home_history.h"
#include "chat/model_edit.h"
#include "chat/read_cursors.h"
#include "base/l10n.h"
#include "chat/home_account.h"
#include "chat/people.h"
#include "chat/text_sending.h"
#include "chat/groups.h"
#include "front/navigation.h"
#include "clock.h"
#include "home_fixture.h"
#include "im_gateway.h"
#include "im_store.h"
#include "front/conversation_bindings.h"
#include "front/message_menus.h"
#include "chat/service_messages.h"
#include "server/invite_api.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// Default group for the built rooms and messages. The tests that connect to the server take the
// group ID from createGroup instead and pass it on, so messages made for them must not rely on
// this default.
const QString kMenuGroup = QStringLiteral("g-menu");
// A channel is held as a chat that is not a group, under this ID. For a channel row, menuMessage
// uses the same ID as the sender of a post that isn't Alice's.
const QString kMenuChannel = QStringLiteral("ch-0123456789ab");

// The rows as one line: "|" before a row with a divider, "!" for red rows, "=label" where the
// label varies.
QString line(const MessageMenus::MessageMenu& menu) {
    // A channel menu is reported by this one word and its entries are not read, so a table row
    // expecting "channel" says nothing about them.
    if (menu.channel) return QStringLiteral("channel");
    QStringList out;
    for (const MessageMenus::MenuEntry& e : menu.entries) {
        QString s = e.id;
        // Labels are written out just for the four rows whose wording the tables compare, such as
        // "pin=置顶" against "pin=取消置顶". For other rows a changed label goes unnoticed here and only
        // the ID counts.
        if (e.id == u"pin" || e.id == u"mute" || e.id == u"save" || e.id == u"copyMedia") s += u'=' + e.label;
        // The red mark goes in front first and the divider mark after it, so a row with both reads
        // "|!delete". Swapping the two steps would give "!|delete" and break nearly every expected
        // line.
        if (e.danger) s.prepend(u'!');
        if (e.divider) s.prepend(u'|');
        out << s;
    }
    return out.join(u' ');
}

// Builds one roster entry. An ID that is neither Alice's nor Bob's gets the name Carol. The levels
// used here are 20 for a member, 60 for an admin and 100 for the owner; muteEnd is a point in time
// on the scale of Clock::now(), with 0 for not muted.
GroupMember menuMember(const QString& id, int level, qint64 muteEnd = 0) {
    GroupMember m;
    m.userID = id;
    m.nickname = id == kAliceID ? QStringLiteral("Alice") : id == kBobID ? QStringLiteral("Bob") : QStringLiteral("Carol");
    m.roleLevel = level;
    m.muteEndTime = muteEnd;
    return m;
}

// Makes the pressed message from two words: "where" picks the other side and "what" picks the
// sender and the content. The client ID is built from "what" alone, so two calls with "bob" both
// give "m-bob" even for different peers; rowsKeepTheirChat depends on that clash.
TextMessage menuMessage(const QString& what, const QString& where, const QString& groupId = kMenuGroup, const QString& peerId = kBobID) {
    const bool group = where == u"group";
    const QString peer = where == u"channel" ? kMenuChannel : where == u"announce" ? kAnnounceSender : peerId;
    TextMessageFields f;
    f.clientMsgID = QStringLiteral("m-") + what;
    // The whole chain of conditions belongs to the one choice: a "mine" prefix, "failed" or the
    // saved chat makes Alice the sender, and the rest come from the peer. "mine-pending" is hers
    // through the prefix.
    f.sendID = what.startsWith(u"mine") || what == u"failed" || where == u"saved" ? kAliceID : peer;
    f.recvID = group ? QString() : f.sendID == kAliceID ? peer : kAliceID;
    f.groupID = group ? groupId : QString();
    f.text = QStringLiteral("hello");
    f.sendTime = Clock::now();
    // The position 5 is what the read cursors in setUp are measured against: a cursor at 9 has
    // passed the message, one at 4 has not. Failed and pending messages are put back to 0 below.
    f.seq = 5;
    if (what == u"failed") {
        f.seq = 0;
        f.localStatus = QStringLiteral("failed");
    } else if (what == u"mine-pending") {
        f.seq = 0;
        f.localStatus = QStringLiteral("pending");
    } else if (what == u"card-open" || what == u"card-private") {
        // Without the public flag and a code this is the private card, which offers nothing but
        // delete. The open card gets both, and entries checks that the code ends up in the copied
        // text.
        GroupCard card{.groupID = QStringLiteral("g-other"), .name = QStringLiteral("Other")};
        if (what == u"card-open") {
            card.isPublic = true;
            card.code = QStringLiteral("abc123");
        }
        f.text = card.toText();
        f.serviceKind = QStringLiteral("group_invite");
    } else if (what == u"bob-picture") {
        // The text has to go, or the message would still carry "hello" beside the picture. The
        // expected rows for it have save and copyMedia where a text message has copy.
        f.text.clear();
        f.mediaKind = QStringLiteral("image");
        f.mediaURL = QStringLiteral("https://media.example/p.jpg");
        f.mediaName = QStringLiteral("p.jpg");
    } else if (what == u"empty") {
        // Spaces instead of an empty string, so the case also shows that text with nothing visible
        // in it gets no copy row.
        f.text = QStringLiteral("   ");
    }
    return TextMessage(f);
}

// Alice's session with a direct chat, the saved messages, a group, a channel and the
// announcements, nothing connected.
struct Menus : SessionWorld {
    // The account is declared before the session pointer because members are initialised in this
    // order and the pointer is read from it. The pointer does not own the session.
    Account& alice = open(demo::kAlice);
    HomeSession* s = alice.session.get();

    // Puts the whole scene into the session within one setState. Tests that use chat() or the
    // active chat need this first, since it stores the chat holding just the message m and makes
    // it the active one. The group room and its roster are set up for every "where", not only for
    // groups.
    void setUp(const QString& where, const QString& role, const QStringList& flags, const TextMessage& m) {
        const qint64 now = Clock::now();
        s->setState([&] {
            s->account().setMyNameForTest(QStringLiteral("Alice"));
            s->people().setFriendsForTest({Person{.userID = kBobID, .nickname = QStringLiteral("Bob")}});
            GroupRoom room;
            room.groupID = kMenuGroup;
            room.name = QStringLiteral("Hikers");
            room.ownerUserID = role == u"owner" ? kAliceID : kCarolID;
            room.allowReactions = !flags.contains(u"reactions off"_qs);
            // A group's pins live on its room, while those of the other chats are set on the chat
            // itself further down. The flag "pinned" therefore takes effect in one of two places,
            // depending on "where".
            if (flags.contains(u"pinned"_qs)) room.pins = {GroupPin{m.clientMsgID(), QStringLiteral("hello"), QStringLiteral("Bob"), 5}};
            s->groups().applyReload({room});
            // A role other than owner or admin, including the empty one of direct chats, gives
            // Alice the member level 20. Below, Carol gets 100 unless Alice is the owner, so the
            // roster has exactly one member at the top level.
            const int mine = role == u"owner" ? 100 : role == u"admin" ? 60 : 20;
            const qint64 bobMute = flags.contains(u"bob muted"_qs) ? now + 60000 : 0;
            const qint64 myMute = flags.contains(u"me muted"_qs) ? now + 60000 : 0;
            s->groups().keepRoster(kMenuGroup, {menuMember(kAliceID, mine, myMute), menuMember(kBobID, 20, bobMute), menuMember(kCarolID, role == u"owner" ? 20 : 100)});
            // The pin right is granted from level 60 up, so the owner and the admin see the pin
            // row and a plain member does not, even on a message that is already pinned.
            if (mine >= 60) s->groups().setCanPinForTest(kMenuGroup);
            if (flags.contains(u"7 readers"_qs)) {
                QList<ReadCursors::Seen> seen;
                // Eight cursors are stored, u1 to u8, all at 9 except u4 at 4. The message is at
                // 5, so u4 has not reached it and seven readers remain: R1 to R3 and R5 to R8.
                for (int i = 1; i <= 8; ++i)
                    seen << ReadCursors::Seen{QStringLiteral("u%1").arg(i), QStringLiteral("R%1").arg(i), {}, i == 4 ? 4 : 9};
                s->reads().setReaders(kMenuGroup, seen);
            }
            if (flags.contains(u"blocked"_qs)) s->people().setBlockedForTest(s->people().blocked() + QSet<QString>{kBobID});
            if (flags.contains(u"blocker"_qs)) s->people().setBlockersForTest(s->people().blockers() + QSet<QString>{kBobID});
            if (flags.contains(u"gone"_qs)) {
                AccountStanding gone;
                gone.status = QStringLiteral("deleted");
                // The standings are taken over, extended with Bob and applied as a whole, so
                // entries already there are handed back along with his.
                QHash<QString, AccountStanding> peers = s->account().peerStandings();
                peers.insert(kBobID, gone);
                s->account().applyPeerStandings(peers);
            }
            const bool group = where == u"group";
            // The saved messages are the direct chat under Alice's own ID. Only "group" sets the
            // group flag of the chat made next; channel, announcements and saved messages are all
            // stored as non-group chats.
            const QString id = where == u"saved" ? kAliceID : where == u"channel" ? kMenuChannel : where == u"announce" ? kAnnounceSender : group ? kMenuGroup : kBobID;
            Thread t(id, group, QStringLiteral("Chat"));
            t.setMessages({m});
            if (!group && flags.contains(u"pinned"_qs)) t.setPins({GroupPin{m.clientMsgID(), QStringLiteral("hello"), QStringLiteral("Bob"), 5}});
            ModelEdit::model(*s).putThread(t);
            ModelEdit::model(*s).setActiveKey(t.key());
        });
    }
    Thread* chat() { return ModelEdit::active(*s); }
};

} // namespace

class MessageMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tables spell out Chinese labels, so the language must be fixed before the first row
    // runs.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Which rows a pressed message offers, and whether the reaction row shows over them.
    void entries_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("reactions");
        const QStringList none;
        const QString full = QStringLiteral("reply forward copy pin=置顶 select |!delete");
        // These first rows show which condition wins. A failed message gives resend and delete
        // even in a channel, where another post gives the channel menu. A blocked or gone peer, or
        // a private card, cuts the menu down to delete whatever else the message could offer.
        QTest::newRow("failed") << "direct" << "" << none << "failed" << "resend !delete" << false;
        QTest::newRow("failed in a channel") << "channel" << "" << none << "failed" << "resend !delete" << false;
        QTest::newRow("channel post") << "channel" << "" << none << "bob" << "channel" << false;
        QTest::newRow("I blacklisted the peer") << "direct" << "" << QStringList{"blocked"} << "bob" << "!delete" << false;
        QTest::newRow("the peer blacklisted me") << "direct" << "" << QStringList{"blocker"} << "mine" << "!delete" << false;
        QTest::newRow("the peer is gone") << "direct" << "" << QStringList{"gone"} << "bob" << "!delete" << false;
        QTest::newRow("private card") << "direct" << "" << none << "card-private" << "!delete" << false;
        QTest::newRow("private card in a group") << "group" << "owner" << none << "card-private" << "!delete" << false;
        // The owner keeps the kick row for a sender whose account is gone. An admin has none, as
        // in the later admin case where mute is offered without kick.
        QTest::newRow("gone sender, I may remove") << "group" << "owner" << QStringList{"gone"} << "bob" << "!kick !delete" << false;
        QTest::newRow("gone sender, I may not remove") << "group" << "admin" << QStringList{"gone"} << "bob" << "!delete" << false;
        QTest::newRow("direct, the peer's") << "direct" << "" << none << "bob" << full << true;
        QTest::newRow("direct, mine") << "direct" << "" << none << "mine" << "reply forward copy edit pin=置顶 select |!delete" << true;
        QTest::newRow("direct, pinned") << "direct" << "" << QStringList{"pinned"} << "bob" << "reply forward copy pin=取消置顶 select |!delete" << true;
        QTest::newRow("direct, picture") << "direct" << "" << none << "bob-picture"
                                         << "reply forward save=保存图片 copyMedia=复制图片 pin=置顶 select |!delete" << true;
        QTest::newRow("direct, blank text") << "direct" << "" << none << "empty" << "reply forward pin=置顶 select |!delete" << true;
        QTest::newRow("saved messages") << "saved" << "" << none << "mine" << "reply forward copy edit pin=置顶 select |!delete" << true;
        QTest::newRow("group owner, a member's") << "group" << "owner" << none << "bob"
                                                 << "reply forward copy pin=在群里置顶 select !kick mute=独立禁言 report |!delete" << true;
        QTest::newRow("group owner, a muted member's") << "group" << "owner" << QStringList{"bob muted"} << "bob"
                                                       << "reply forward copy pin=在群里置顶 select !kick mute=解除禁言 report |!delete" << true;
        QTest::newRow("group admin, pinned") << "group" << "admin" << QStringList{"pinned"} << "bob"
                                             << "reply forward copy pin=取消置顶 select mute=独立禁言 report |!delete" << true;
        QTest::newRow("group member, pinned") << "group" << "member" << QStringList{"pinned"} << "bob"
                                              << "reply forward copy select report |!delete" << true;
        QTest::newRow("group, mine, no readers") << "group" << "member" << none << "mine"
                                                 << "reply forward copy edit |readers select |!delete" << true;
        QTest::newRow("group, mine, 7 readers") << "group" << "owner" << QStringList{"7 readers"} << "mine"
                                                << "reply forward copy edit |readers pin=在群里置顶 select |!delete" << true;
        // A pending message has no position yet (seq 0). Its expected line lacks both readers and
        // select, while edit and pin stay.
        QTest::newRow("group, mine, pending") << "group" << "owner" << none << "mine-pending"
                                              << "reply forward copy edit pin=在群里置顶 |!delete" << true;
        QTest::newRow("open invite card") << "group" << "owner" << none << "card-open" << "forward copy !kick mute=独立禁言 report |!delete" << false;
        QTest::newRow("reactions off") << "group" << "member" << QStringList{"reactions off"} << "bob"
                                       << "reply forward copy select report |!delete" << false;
        // Being muted takes away the reply row and also the reaction row, although the room itself
        // allows reactions. The case before it turns reactions off on the room and keeps reply.
        QTest::newRow("reply off (I am muted)") << "group" << "member" << QStringList{"me muted"} << "bob"
                                                << "forward copy select report |!delete" << false;
        QTest::newRow("announcement") << "announce" << "" << none << "bob" << "forward copy" << false;
        QTest::newRow("announcement without text") << "announce" << "" << none << "empty" << "forward" << false;
    }
    void entries() {
        QFETCH(QString, where);
        QFETCH(QString, role);
        QFETCH(QStringList, flags);
        QFETCH(QString, what);
        QFETCH(QString, rows);
        QFETCH(bool, reactions);
        Menus w;
        const TextMessage m = menuMessage(what, where);
        w.setUp(where, role, flags, m);
        // Checks the routing as well as the rows: the binding must name the menu kind that the
        // next line then builds directly. Channel posts are routed as "message" too and are told
        // apart inside menuOf.
        QCOMPARE(w.s->bindings().menuFor(*w.chat(), m), where == u"announce" ? QStringLiteral("announce") : QStringLiteral("message"));
        const MessageMenus::MessageMenu menu = where == u"announce" ? w.s->menus().announceMenu(m) : w.s->menus().menuOf(*w.chat(), m);
        QCOMPARE(line(menu), rows);
        QCOMPARE(menu.reactions, reactions);
        // Readers: those whose read position reached the message, in stored order.
        if (flags.contains(u"7 readers"_qs)) {
            QStringList names;
            for (const ReadCursors::Seen& r : menu.readers) names << r.name;
            QCOMPARE(names, (QStringList{"R1", "R2", "R3", "R5", "R6", "R7", "R8"}));
        }
        if (what == u"card-open") QVERIFY(menu.copyText.contains(u"abc123"_qs));
    }

    // The 58 targets of the reaction row, in order, three of them with the variation selector.
    void quickReactions() {
        const QStringList& row = MessageMenus::quickReactions();
        QCOMPARE(row.size(), 58);
        QCOMPARE(row.first(), QStringLiteral("👍"));
        QCOMPARE(row.last(), QStringLiteral("🎁"));
        QStringList selected;
        for (const QString& e : row)
            if (e.endsWith(QChar(0xFE0F))) selected << e;
        // These literals must keep their trailing U+FE0F. An editor or tool that strips it leaves
        // them looking almost the same but makes the comparison fail.
        QCOMPARE(selected, (QStringList{QStringLiteral("❤️"), QStringLiteral("✌️"), QStringLiteral("☀️")}));
    }

    // After the member list's wait the menu opens only while its chat is still open and still
    // holds the message; after the readers' wait the same.
    void menuKeepsItsChat() {
        Menus w;
        QVERIFY(w.connect(w.alice));
        const GroupRoom room = await(w.s->social().createGroup({kBobID, kCarolID}, QStringLiteral("Hikers")));
        const QString key = HomeSession::key(room.groupID, true);
        const QString bobKey = HomeSession::key(kBobID, false);
        const TextMessage bobs = menuMessage(QStringLiteral("bob"), QStringLiteral("group"), room.groupID);
        const TextMessage mine = menuMessage(QStringLiteral("mine"), QStringLiteral("group"), room.groupID);
        // Restores the starting point before each attempt: the room, a fresh chat with both
        // messages, and the group as the active chat. It undoes the chat switch and the deletion
        // made by the attempts before it.
        const auto openGroup = [&] {
            w.s->setState([&] {
                w.s->groups().applyReload({room});
                Thread t(room.groupID, true, QStringLiteral("Hikers"));
                t.setMessages({bobs, mine});
                ModelEdit::model(*w.s).putThread(t);
                ModelEdit::model(*w.s).putThread(Thread(kBobID, false, QStringLiteral("Bob")));
                ModelEdit::model(*w.s).setActiveKey(key);
            });
        };
        openGroup();
        // Another chat opens while the member list loads.
        auto asked = w.s->menus().messageMenu(bobs);
        // The switch happens between starting the menu and awaiting it, so it falls into the wait.
        // Awaiting first would let the menu finish with its chat still open.
        w.s->setState([&] { ModelEdit::model(*w.s).setActiveKey(bobKey); });
        QVERIFY(!await(std::move(asked)));
        // The member list did arrive and was kept, so the missing menu is due to the chat switch
        // and not to a failed load.
        QVERIFY(w.s->groups().rosters().contains(room.groupID));
        // The message is deleted while the readers load.
        openGroup();
        auto asked2 = w.s->menus().messageMenu(mine);
        // Removes "mine", because openGroup stores Bob's message first and Alice's last. A change
        // of that order would delete the wrong message.
        w.s->setState([&] { ModelEdit::active(*w.s)->mutableMessages().removeLast(); });
        QVERIFY(!await(std::move(asked2)));
        // Nothing changes: it opens, as the owner's, with nobody having read my message yet.
        openGroup();
        const std::optional<MessageMenus::MessageMenu> menu = await(w.s->menus().messageMenu(mine));
        QVERIFY(menu);
        QCOMPARE(menu->key, key);
        QVERIFY(menu->has(u"readers"_qs));
        QVERIFY(menu->readers.isEmpty());
        QVERIFY(menu->has(u"pin"_qs));
        // Two read positions are stored for the group although the menu names no reader, so the
        // empty list means nobody reached the message, not that nothing was loaded.
        QCOMPARE(w.s->reads().readers().value(room.groupID).size(), 2);
    }

    // Rows tapped after another chat opened never act on that chat; the rows that need nothing of
    // the open chat still act on what the menu took.
    void rowsKeepTheirChat() {
        Menus w;
        const TextMessage m = menuMessage(QStringLiteral("bob"), QStringLiteral("direct"));
        w.setUp(QStringLiteral("direct"), {}, {}, m);
        const MessageMenus::MessageMenu menu = w.s->menus().menuOf(*w.chat(), m);
        // The same message ID in the chat opened meanwhile must not be touched either.
        Thread other(kCarolID, false, QStringLiteral("Carol"));
        // Carol's chat gets a message with the same client ID "m-bob". A row that looked the
        // message up by ID in whichever chat is open would find this one and change it.
        other.setMessages({menuMessage(QStringLiteral("bob"), QStringLiteral("direct"), kMenuGroup, kCarolID)});
        w.s->setState([&] {
            ModelEdit::model(*w.s).putThread(other);
            ModelEdit::model(*w.s).setActiveKey(other.key());
        });
        w.alice.view.deleteAnswer = HomeView::DeleteChoice{};
        for (const char* id : {"reply", "select", "delete", "pin", "edit"}) w.s->menus().runMenuEntry(menu, QString::fromLatin1(id));
        w.s->menus().reactFromMenu(menu, QStringLiteral("👍"));
        // The checks below expect that nothing happened, so the event loop gets a moment to run
        // work the rows may have queued. Without the wait they could pass too early.
        QTest::qWait(20);
        QVERIFY(!w.s->composer().replyTo());
        QVERIFY(w.s->composer().picked().isEmpty());
        QVERIFY(w.alice.view.deleteAsked.isEmpty());
        QCOMPARE(w.s->model().thread(other.key())->messages().size(), 1);
        QVERIFY(w.s->model().thread(other.key())->pins().isEmpty());
        // Back in its chat the same rows act.
        w.s->setState([&] { ModelEdit::model(*w.s).setActiveKey(menu.key); });
        w.s->menus().runMenuEntry(menu, QStringLiteral("reply"));
        QCOMPARE(w.s->composer().replyTo()->clientMsgID(), m.clientMsgID());
        w.s->menus().runMenuEntry(menu, QStringLiteral("select"));
        QCOMPARE(w.s->composer().picked(), QSet<QString>{m.clientMsgID()});
        w.s->menus().runMenuEntry(menu, QStringLiteral("delete"));
        QVERIFY(waitUntil([&] { return !w.alice.view.deleteAsked.isEmpty(); }));
        // The recorded question is split at "|" and only its first part is compared, with the text
        // passed through L() as the current language has it.
        QCOMPARE(w.alice.view.deleteAsked.first().section(u'|', 0, 0), L(QStringLiteral("是否删除这条消息？")));
    }

    // A notice: in a group only with the right to clear, which asks first and deletes the notice
    // on the server; in a direct chat the delete dialog asks.
    void noticeMenus() {
        Menus w;
        QVERIFY(w.connect(w.alice));
        const GroupRoom room = await(w.s->social().createGroup({kBobID, kCarolID}, QStringLiteral("Hikers")));
        const QString key = HomeSession::key(room.groupID, true);
        w.s->setState([&] {
            w.s->groups().applyReload({room});
            ModelEdit::model(*w.s).putThread(Thread(room.groupID, true, QStringLiteral("Hikers")));
            ModelEdit::model(*w.s).setActiveKey(key);
        });
        const QString id = await(w.s->serviceMessages().writeService(key, QStringLiteral("notice"), QStringLiteral("Alice 置顶了「x」"))).clientMsgID();
        // Looks the notice up again by its client ID instead of keeping a reference into the list,
        // which a history pull may change. If the chat or the notice is missing it returns an
        // empty message.
        const auto held = [&] {
            const Thread* t = w.s->model().thread(key);
            const int at = t ? ChatModel::indexOfId(*t, id) : -1;
            return at >= 0 ? t->messages()[at] : TextMessage();
        };
        // The history is pulled so that the local notice gets its server position, which the next
        // check requires to be above 0.
        await(w.s->history().pullHistory(true));
        const TextMessage sent = held();
        QVERIFY(sent.seq() > 0);
        QCOMPARE(w.s->bindings().menuFor(*w.s->active(), sent), QStringLiteral("notice"));
        QVERIFY(MessageMenus::serviceNotice(sent));

        // As a member without the clear right: no menu at all.
        GroupRoom notMine = room;
        notMine.ownerUserID = kCarolID;
        w.s->setState([&] {
            w.s->groups().applyReload({notMine});
            // Both sources of the right are changed: the room names Carol as owner, and the roster
            // puts Alice at the member level.
            w.s->groups().keepRoster(room.groupID, {menuMember(kAliceID, 20), menuMember(kCarolID, 100)});
        });
        QVERIFY(!await(w.s->menus().noticeMenu(sent)));

        // As the owner: one red row; it asks, then the notice goes here and on the server.
        w.s->setState([&] { w.s->groups().applyReload({room}); });
        const std::optional<MessageMenus::MessageMenu> menu = await(w.s->menus().noticeMenu(sent));
        QVERIFY(menu);
        QCOMPARE(line(*menu), QStringLiteral("!delete"));
        // First the question is answered with no and the notice must still be there; then the same
        // menu is run again with yes. The order matters, as the second run removes the notice.
        w.alice.view.answer = false;
        await(w.s->menus().runNoticeDelete(*menu));
        QVERIFY(ChatModel::indexOfId(*w.s->active(), sent.clientMsgID()) >= 0);
        w.alice.view.answer = true;
        await(w.s->menus().runNoticeDelete(*menu));
        QVERIFY(ChatModel::indexOfId(*w.s->model().thread(key), sent.clientMsgID()) < 0);
        const QString conversation = dev::ImStore::groupConversationID(room.groupID);
        // The notice is gone from the chat, but the server still finds its record by client ID, so
        // the record's content type is what gets compared.
        QCOMPARE(dev::ImStore::of(w.srv.server()).messageByClientID(conversation, sent.clientMsgID())->contentType, 2101);

        // A direct chat's notice goes through the delete dialog.
        const TextMessage direct = menuMessage(QStringLiteral("bob"), QStringLiteral("direct")).copyWith({.serviceKind = QStringLiteral("ttl")});
        w.setUp(QStringLiteral("direct"), {}, {}, direct);
        const std::optional<MessageMenus::MessageMenu> directMenu = await(w.s->menus().noticeMenu(direct));
        QVERIFY(directMenu);
        w.s->menus().runMenuEntry(*directMenu, QStringLiteral("delete"));
        QVERIFY(waitUntil([&] { return !w.alice.view.deleteAsked.isEmpty(); }));
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc file has to be
// included after it, as the next line does.
QZ_TEST(MessageMenuTest)
#include "home_menus_test.moc"
