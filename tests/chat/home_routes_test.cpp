// Where alert keys lead and the openers of the side pages, against the loopback backend with a
// view that records the pages pushed over the home screen: Alice signed in, Bob saved on the
// same machine with a chat of his own that Alice has never seen.

#include <QTest>

#include "account_fixture.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/chat_box.h"
#include "home_fixture.h"
#include "server/chat_box_store.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
// These two are the account names used in "account:" keys and compared with the e-mail of a
// switch. Chat keys are built from the user IDs kAliceID and kBobID instead, so the two kinds must
// not be swapped.
const QString kAlice = QString::fromLatin1(demo::kAlice);
const QString kBob = QString::fromLatin1(demo::kBob);
const QString kDave = QStringLiteral("7000000004");      // a stranger Bob once wrote with
// The tests expect this ID to count as a channel when it stands bare or after "u:", but not after
// "g:".
const QString kChannel = QStringLiteral("ch-0123456789ab");
const QString kGroup = QStringLiteral("g-hikers");

// Records the pages the session pushes and answers each with the next queued result.
class RouteView : public RecordingView {
public:
    QList<PageChoice> pushed;
    // When the queue is empty a push is answered with an empty std::any, as if the page had been
    // closed with no result.
    QList<std::any> answers;
    // The body never suspends, so a pushed page is over as soon as it is recorded. That lets a
    // test await an opener and then check at once what the session did after the close.
    QCoro::Task<std::any> pushPage(PageChoice choice) override {
        pushed << choice;
        co_return answers.isEmpty() ? std::any() : answers.takeFirst();
    }
    QStringList kinds() const {
        QStringList out;
        for (const PageChoice& c : pushed) out << pageKindName(c.kind);
        return out;
    }
};

// The sequence number is also added to the send time, so both orders agree: seq 2 gives
// 1700000000002. `kind` ends up in serviceKind, where the info page tests pass "ttl" to mark a
// message as a notice.
TextMessage text(const QString& id, const QString& from, const QString& to, qint64 seq, const QString& kind = {}) {
    return TextMessage({.clientMsgID = id, .sendID = from, .recvID = to, .text = QStringLiteral("hi"),
                        .sendTime = 1700000000000LL + seq, .seq = seq, .serviceKind = kind});
}

// The world each test row starts from. The channel hook captures `this`, so a Routes has to stay
// where it was built and must not be copied or moved.
struct Routes {
    SessionWorld w;
    RouteView view;
    // Borrowed with get() from what `open` returns, so Routes must not delete it.
    HomeSession* s = nullptr;
    QStringList links, channels;

    // With `ready` false, pushReady stays false and the session behaves as it does before the
    // local start-up is done. Accounts and Bob's chats are written first, so they are already
    // stored when Alice's session opens.
    explicit Routes(bool ready = true) {
        saveAccounts(w.srv, {{demo::kAlice, demo::kAlicePassword}, {demo::kBob, demo::kBobPassword}});
        // Bob's stored chats: one with Dave, whom Alice does not know.
        Json box = Json::object();
        Thread dave(kDave, false, QStringLiteral("Dave"));
        dave.messages << text("d1", kDave, kBobID, 1);
        // The entry is named in the same form as an alert key, here "u:7000000004", which is just
        // what the "stranger in Bob's chats" row passes in.
        box[("u:" + kDave).toStdString()] = box::chatJson(dave);
        // Stored under Bob's ID, not Alice's. Her own model never gets a chat with Dave, which is
        // why a key naming him is expected to lead to Bob's account.
        saveThreadsText(kBobID, box::text(box));
        s = w.open(demo::kAlice).session.get();
        s->setView(&view);
        // Awaited so that reading the saved accounts has finished before a test hands over a key
        // that may belong to one of them.
        await(s->readAccounts());
        // Stands in for the real channel opener: it only notes the ID, so a channel key leaves no
        // open chat behind.
        s->routeHooks.openChannelRef = [this](const QString& id) { channels << id; };
        Person bob;
        bob.userID = kBobID;
        bob.nickname = QStringLiteral("Bob");
        // Bob is both a friend and a chat with one message. The group is only a chat here and is
        // not in `groups`, so a test that needs a listed group has to add it.
        s->setState([&] {
            s->pushReady = ready;
            s->friends << bob;
            Thread chat(kBobID, false, QStringLiteral("Bob"));
            chat.messages << text("b1", kBobID, kAliceID, 1);
            s->model().threads.put(chat);
            s->model().threads.put(Thread(kGroup, true, QStringLiteral("Hikers")));
        });
    }
    // No open chat becomes an empty string, so the data rows can write "" for it.
    QString active() const { return s->model().activeKey.value_or(QString()); }
    // Shows only the first switch, as e-mail, "|" and open key. It checks just `homes` before
    // reading homeKeys[0], so the view has to fill both lists together.
    QString switchedTo() const { return view.homes.isEmpty() ? QString() : view.homes[0].email + u'|' + view.homeKeys[0]; }
};
} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Every row builds its own Routes, so no session state carries over from one row to
// the next.
class HomeRoutesTest : public QObject {
    Q_OBJECT
private slots:
    // The language has to be fixed before the tests run, because infoPages compares the friend
    // request greeting with its Chinese text.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Every key form: what opens here, which saved account is switched to with which key, and
    // what the link and channel openers are handed.
    void alertKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("opened");     // the open chat afterwards ("" none)
        QTest::addColumn<QString>("switched");   // e-mail "|" open key of the switch ("" none)
        QTest::addColumn<QString>("handed");     // "link:" or "channel:" + what the opener got
        const QString bob = "u:" + kBobID;
        QTest::newRow("friend's chat") << bob << bob << "" << "";
        QTest::newRow("group") << "g:" + kGroup << "g:" + kGroup << "" << "";
        QTest::newRow("bare user ID") << kBobID << bob << "" << "";
        // Of two joined IDs the one that is not Alice's names the chat, whichever side it stands
        // on, so this row and the next both end at Bob's chat.
        QTest::newRow("two IDs, mine first") << kAliceID + "_" + kBobID << bob << "" << "";
        QTest::newRow("two IDs, mine last") << kBobID + "_" + kAliceID << bob << "" << "";
        // With no other person in the key, it falls back to the chat with herself, although the
        // fixture holds no such chat.
        QTest::newRow("mine twice: saved messages") << kAliceID + "_" + kAliceID << "u:" + kAliceID << "" << "";
        QTest::newRow("channel") << "u:" + kChannel << "" << "" << "channel:" + kChannel;
        QTest::newRow("bare channel ID") << kChannel << "" << "" << "channel:" + kChannel;
        QTest::newRow("group key never a channel") << "g:" + kChannel << "" << "" << "";
        QTest::newRow("unknown group") << "g:g-nobody" << "" << "" << "";
        // The key is handed to Bob's home unchanged, and nothing opens in Alice's.
        QTest::newRow("stranger in Bob's chats") << "u:" + kDave << "" << kBob + "|u:" + kDave << "";
        // Neither Alice nor Bob's stored chats know this ID, so there is no account to switch to
        // and a new chat opens here.
        QTest::newRow("stranger nobody knows") << "u:7000000099" << "u:7000000099" << "" << "";
        // The account named in the key decides by itself: the part after "|" goes along as it is,
        // although Carol is not in the chats stored for Bob.
        QTest::newRow("account: Bob") << "account:" + kBob + "|u:" + kCarolID << "" << kBob + "|u:" + kCarolID << "";
        // "to:" takes a comma-separated list of user IDs. 999 fits no saved account, Bob's ID
        // does, so his account is chosen and "g:g1" is passed on unread.
        QTest::newRow("to: Bob") << "to:999," + kBobID + "|g:g1" << "" << kBob + "|g:g1" << "";
        // A key addressed to the account already signed in is unwrapped and opened here, with no
        // switch.
        QTest::newRow("account: mine") << "account:" + kAlice + "|" + bob << bob << "" << "";
        QTest::newRow("account: mine, nothing inside") << "account:" + kAlice + "|" << "" << "" << "";
        QTest::newRow("link") << QStringLiteral("link:mivora://join/g/abc") << "" << "" << "link:mivora://join/g/abc";
        QTest::newRow("empty") << "" << "" << "" << "";
    }
    void alertKeys() {
        QFETCH(QString, key);
        QFETCH(QString, opened);
        QFETCH(QString, switched);
        QFETCH(QString, handed);
        Routes r;
        r.s->openFromAlert(key);
        // Opening may finish later, so the test waits for the result it expects. Rows that expect
        // nothing have no event to wait for and rely on the pause below.
        if (!opened.isEmpty()) QVERIFY(waitUntil([&] { return r.active() == opened; }));
        if (!switched.isEmpty()) QVERIFY(waitUntil([&] { return !r.view.homes.isEmpty(); }));
        // Gives a wrong late open or switch time to show up before the comparisons, which matters
        // most for rows that expect nothing.
        QTest::qWait(50);
        QCOMPARE(r.active(), opened);
        QCOMPARE(r.switchedTo(), switched);
        QStringList got;
        for (const QString& l : r.links) got << "link:" + l;
        for (const QString& c : r.channels) got << "channel:" + c;
        if (!r.s->lastLink.isEmpty()) got << "link:" + r.s->lastLink;
        QCOMPARE(got, handed.isEmpty() ? QStringList() : QStringList{handed});
        // A link opens what it names and no more: nothing joins or is sent without a click.
        QCOMPARE(r.w.requestsTo("/svc/group/public/join"), 0);
        // A stranger's chat opened here is a new, empty one named after him.
        if (opened == u"u:7000000099") QVERIFY(r.s->model().threads.find(opened)->messages.isEmpty());
        // Tab 0 is the chats tab; opening a chat from an alert must end there.
        if (!opened.isEmpty()) QCOMPARE(r.s->tab, 0);
    }

    // Before the local start-up, chat keys wait (the last one wins); the announcements and
    // another account's keys act at once; "applies" opens the requests page once ready.
    void keysBeforeStartUp() {
        Routes r(false);
        r.s->openFromAlert("u:" + kBobID);
        r.s->openFromAlert("g:" + kGroup);
        r.s->openFromAlert(QStringLiteral("link:later"));
        // There is one waiting place and no queue: Bob's chat was replaced by the group, and the
        // group by this link, so link keys wait as well.
        QCOMPARE(r.s->pendingOpen, std::optional<QString>("link:later"));
        r.s->openFromAlert("account:" + kBob + "|u:" + kAliceID);
        r.s->openFromAlert(QStringLiteral("u:mivora-official"));
        // The switch and the announcements were started one after the other and may finish in
        // either order, so both are awaited together while pushReady is still false.
        QVERIFY(waitUntil([&] { return !r.view.homes.isEmpty() && r.active() == u"u:mivora-official"; }));
        QVERIFY(r.links.isEmpty());
        // Turned on only now, so that all the checks above ran in the state before start-up.
        r.s->setState([&] { r.s->pushReady = true; });
        r.s->openFromAlert(QStringLiteral("applies"));
        QCOMPARE(r.s->tab, 1);
        QCOMPARE(r.s->side, std::optional<HomeSession::SidePage>(HomeSession::SidePage::applies));
    }

    // Each opener on a wide window (the right pane) and a narrow one (a pushed page, or the
    // layer over the list), and what follows a narrow page's close.
    void openers_data() {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("side");     // the side page afterwards
        QTest::addColumn<QString>("pushed");   // the page pushed
        QTest::addColumn<bool>("layer");
        QTest::addColumn<int>("tab");
        // Five openers at two widths make ten rows. In the narrow rows applies, downloads and
        // moments push a page and leave the tab at 0, while groups and channels open the layer,
        // push nothing and move to tab 1.
        for (bool wide : {true, false}) {
            const char* w = wide ? "wide" : "narrow";
            QTest::newRow(qPrintable(QStringLiteral("applies, %1").arg(w)))
                << "applies" << wide << (wide ? "applies" : "") << (wide ? "" : "FriendAppliesPage") << false << 0;
            QTest::newRow(qPrintable(QStringLiteral("groups, %1").arg(w)))
                << "groups" << wide << (wide ? "groups" : "") << "" << !wide << (wide ? 0 : 1);
            QTest::newRow(qPrintable(QStringLiteral("channels, %1").arg(w)))
                << "channels" << wide << (wide ? "channels" : "") << "" << !wide << (wide ? 0 : 1);
            QTest::newRow(qPrintable(QStringLiteral("downloads, %1").arg(w)))
                << "downloads" << wide << (wide ? "downloads" : "") << (wide ? "" : "DownloadsPage") << false << 0;
            QTest::newRow(qPrintable(QStringLiteral("moments, %1").arg(w)))
                << "moments" << wide << (wide ? "moments" : "") << (wide ? "" : "MomentsPage") << false << 0;
        }
    }
    void openers() {
        QFETCH(QString, opener);
        QFETCH(bool, wide);
        QFETCH(QString, side);
        QFETCH(QString, pushed);
        QFETCH(bool, layer);
        QFETCH(int, tab);
        Routes r;
        // Must be set before the opener runs, since the expected place of the page depends on it.
        r.view.two = wide;
        int momentsRefreshed = 0;
        r.s->routeHooks.refreshMoments = [&] { ++momentsRefreshed; };
        // Setting up the session may already have loaded the friends, so only the difference from
        // this count is checked later.
        const int friendLoads = r.w.requestsTo("/api/friend/get_friend_list");
        // The three openers that can push a page are awaited, so whatever follows its close has
        // run before the checks. Groups and channels must have changed the state by the time they
        // return.
        if (opener == u"applies") await(r.s->openApplies());
        if (opener == u"groups") r.s->openGroups();
        if (opener == u"channels") r.s->openChannels();
        if (opener == u"downloads") await(r.s->openDownloads());
        if (opener == u"moments") await(r.s->openMoments());
        QCOMPARE(r.s->side ? HomeSession::sideName(*r.s->side) : QString(), side);
        QCOMPARE(r.view.kinds(), pushed.isEmpty() ? QStringList() : QStringList{pushed});
        QCOMPARE(r.s->layerOpen, layer);
        // Holds for both widths: layerChannels tells channels from groups even when the layer
        // itself is not open.
        QCOMPARE(r.s->layerChannels, opener == u"channels");
        QCOMPARE(r.s->tab, tab);
        // In the right pane both openers record "groups" as the place to return to, channels
        // included.
        if (wide && (opener == u"groups" || opener == u"channels")) QCOMPARE(r.s->layerFrom, QStringLiteral("groups"));
        // Closing the narrow requests page reloads the contacts; the moments feed the badge.
        QCOMPARE(r.w.requestsTo("/api/friend/get_friend_list") - friendLoads, !wide && opener == u"applies" ? 1 : 0);
        QCOMPARE(momentsRefreshed, !wide && opener == u"moments" ? 1 : 0);
        if (!wide && opener == u"moments") QCOMPARE(r.view.pushed[0].routeName, QStringLiteral("moments"));
    }

    // The announcements: from the friends tab the tab stays and closing returns there; from
    // elsewhere the chats tab; a jump gets the "ann:" prefix once.
    void openAnnounce_data() {
        QTest::addColumn<bool>("fromFriends");
        QTest::addColumn<QString>("jump");
        QTest::addColumn<QString>("jumpId");
        QTest::newRow("from the friends tab") << true << "" << "";
        QTest::newRow("from an alert") << false << "" << "";
        QTest::newRow("a quote without prefix") << false << "42" << "ann:42";
        QTest::newRow("a quote with prefix") << false << "ann:42" << "ann:42";
    }
    void openAnnounce() {
        QFETCH(bool, fromFriends);
        QFETCH(QString, jump);
        QFETCH(QString, jumpId);
        Routes r;
        // Starting on the friends tab makes both outcomes visible: the tab either stays at 1 or
        // has to move to 0.
        r.s->setState([&] { r.s->tab = 1; });
        // jumpAsk is a running count, so the test compares with its value before the call: one
        // more for a jump, unchanged without one.
        const int asks = r.s->jumpAsk;
        await(r.s->openAnnounce(fromFriends, jump));
        QCOMPARE(r.active(), QStringLiteral("u:mivora-official"));
        QCOMPARE(r.s->tab, fromFriends ? 1 : 0);
        QCOMPARE(r.s->layerFrom, fromFriends ? QStringLiteral("friends") : QString());
        QCOMPARE(r.s->jumpAsk, asks + (jump.isEmpty() ? 0 : 1));
        if (!jump.isEmpty()) QCOMPARE(r.s->jumpId, jumpId);
    }

    // The info page each chat gets, with its arguments; a group or person outside the lists
    // gets a placeholder.
    void infoPages_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");     // the room's or person's title
        QTest::addColumn<bool>("friendFlag");
        QTest::addColumn<bool>("openChat");     // the person page's open-chat callback given
        // The chat gets two messages below, one of them of kind "ttl". Saved messages leave that
        // one out and count 1, while the announcements in the next row count both.
        QTest::newRow("saved messages count no notices") << "u:" + kAliceID << "SavedInfoPage" << 1 << "" << false << false;
        QTest::newRow("announcements count everything") << "u:mivora-official" << "AnnounceInfoPage" << 2 << "" << false << false;
        // The fixture's chat is called just "Hikers", so this title proves that the listed room is
        // used and not the chat's own name.
        QTest::newRow("listed group") << "g:" + kGroup << "GroupInfoPage" << 0 << "Hikers (listed)" << false << false;
        // With no listed room the placeholder takes its title from the chat and reports one
        // member.
        QTest::newRow("group not listed") << "g:g-lost" << "GroupInfoPage" << 0 << "Lost" << false << false;
        QTest::newRow("friend") << "u:" + kBobID << "PeerPage" << 0 << "Bob" << true << false;
        QTest::newRow("blacklisted stranger") << "u:" + kDave << "PeerPage" << 0 << "Dave" << false << true;
        QTest::newRow("channel") << "u:" + kChannel << "ChannelInfoPage" << 0 << "" << false << false;
    }
    void infoPages() {
        QFETCH(QString, key);
        QFETCH(QString, page);
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(bool, friendFlag);
        QFETCH(bool, openChat);
        Routes r;
        HomeSession& s = *r.s;
        s.setState([&] {
            GroupRoom listed;
            listed.groupID = kGroup;
            listed.name = QStringLiteral("Hikers (listed)");
            s.groups << listed;
            s.blocked.insert(kDave);
            Thread saved(kAliceID, false, QStringLiteral("me"));
            saved.messages << text("s1", kAliceID, kAliceID, 1) << text("s2", kAliceID, kAliceID, 2, "ttl");
            s.model().threads.put(saved);
            Thread official(QStringLiteral("mivora-official"), false, QStringLiteral("官方公告"));
            official.messages << text("a1", "mivora-official", kAliceID, 1) << text("a2", "mivora-official", kAliceID, 2, "ttl");
            s.model().threads.put(official);
            s.model().threads.put(Thread(QStringLiteral("g-lost"), true, QStringLiteral("Lost")));
            s.model().threads.put(Thread(kDave, false, QStringLiteral("Dave")));
            s.model().threads.put(Thread(kChannel, false, QStringLiteral("News")));
        });
        // `find` is dereferenced unchecked, so every key in the rows needs a chat: Bob and the
        // hikers come from the fixture, the others from the block above. A new row must bring its
        // own.
        const PageChoice c = s.infoPage(*s.model().threads.find(key));
        QCOMPARE(pageKindName(c.kind), page);
        QCOMPARE(c.threadKey, key);
        QCOMPARE(c.count, count);
        if (page == u"GroupInfoPage") {
            QCOMPARE(c.room.title(), title);
            // mid(2) drops the "g:" so that the bare group ID remains.
            QCOMPARE(c.room.groupID, key.mid(2));
            if (key == u"g:g-lost") QCOMPARE(c.room.memberCount, 1);
        }
        if (page == u"PeerPage") {
            QCOMPARE(c.person.title(), title);
            QCOMPARE(c.isFriend, friendFlag);
            // The openChat column serves for two checks, because the one person here who is not a
            // friend is also the blacklisted one. A row where these differ needs a column of its
            // own.
            QCOMPARE(c.blacklisted, openChat);
            QCOMPARE(c.openChat, openChat);
            QCOMPARE(c.greeting, QStringLiteral("申请添加您为好友"));
        }
        // Checked first because the next line dereferences it; a failed QVERIFY leaves the test
        // function.
        QVERIFY(c.shared);
        QCOMPARE(c.shared->threadKey, key);
    }

    // What the shared media offer: common groups only for a person without a sender filter;
    // forwarding not for a blacklisted peer either way, nor a channel that forbids it unless I
    // own it; deleting by chat kind and role.
    void sharedTabs_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("common");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("deleteTheirs");   // may delete another sender's message
        QTest::newRow("friend") << "u:" + kBobID << "" << "" << true << true << true;
        QTest::newRow("friend, one sender") << "u:" + kBobID << kBobID << "" << false << true << true;
        QTest::newRow("I blacklisted him") << "u:" + kBobID << "" << "blocked" << true << false << true;
        QTest::newRow("he blacklisted me") << "u:" + kBobID << "" << "blocker" << true << false << true;
        QTest::newRow("saved messages") << "u:" + kAliceID << "" << "" << false << true << true;
        // The fixture gives Alice no role in this group, so she may not delete what others wrote;
        // the next row makes her the owner and allows it.
        QTest::newRow("group member") << "g:" + kGroup << "" << "" << false << true << false;
        QTest::newRow("group owner") << "g:" + kGroup << "" << "owner" << false << true << true;
        QTest::newRow("channel, no forwarding") << "u:" + kChannel << "" << "noforward" << false << false << false;
        // Owning the channel lifts both limits of the row above: forwarding and deleting are
        // allowed although the channel still forbids forwarding.
        QTest::newRow("own channel, no forwarding") << "u:" + kChannel << "" << "noforward owner" << false << true << true;
        QTest::newRow("announcements") << "u:mivora-official" << "" << "" << false << true << true;
    }
    void sharedTabs() {
        QFETCH(QString, key);
        QFETCH(QString, sender);
        QFETCH(QString, setup);
        QFETCH(bool, common);
        QFETCH(bool, forward);
        QFETCH(bool, deleteTheirs);
        Routes r;
        HomeSession& s = *r.s;
        // Answers the same for any ID. "noforward owner" gives {true, false}, an owner of a
        // channel without forwarding; an empty setup gives {false, true}.
        s.routeHooks.channelOf = [setup](const QString&) {
            return std::optional<ChannelRights>(ChannelRights{setup.contains(u"owner"), !setup.contains(u"noforward")});
        };
        s.setState([&] {
            if (setup == u"blocked") s.blocked.insert(kBobID);
            if (setup == u"blocker") s.blockers.insert(kBobID);
            // An exact match on purpose: "noforward owner" contains the word too but is about the
            // channel, and must not make Alice the owner of the group.
            if (setup == u"owner") {
                GroupMember me;
                me.userID = kAliceID;
                // Her ownership is written both as a role in the roster and as the room's
                // ownerUserID, so the two sources agree.
                me.roleLevel = 100;
                s.rosters.insert(kGroup, {me});
                GroupRoom room;
                room.groupID = kGroup;
                room.ownerUserID = kAliceID;
                s.groups << room;
            }
            s.model().threads.put(Thread(kAliceID, false, QStringLiteral("me")));
            s.model().threads.put(Thread(kChannel, false, QStringLiteral("News")));
            s.model().threads.put(Thread(QStringLiteral("mivora-official"), false, QStringLiteral("官方公告")));
        });
        // A reference into the model, so no chats should be added or removed from here to the end
        // of the test.
        const Thread& chat = *s.model().threads.find(key);
        const SharedTabs t = s.sharedTabs(chat, sender);
        QCOMPARE(t.senderID, sender);
        QCOMPARE(t.commonGroups, common);
        QCOMPARE(t.forward, forward);
        // Only the sender matters for these two messages: the same pair is used for every chat,
        // whoever its members are.
        const TextMessage theirs = text("x", kCarolID, kAliceID, 9);
        const TextMessage mine = text("y", kAliceID, kCarolID, 10);
        QCOMPARE(s.mayDeleteShared(chat, theirs), deleteTheirs);
        // Her own message in a group can be deleted whatever her role, so this holds even in the
        // plain member row, where deleteTheirs is false.
        if (chat.isGroup) QVERIFY(s.mayDeleteShared(chat, mine));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below,
// after the definition; without it the meta-object code would be missing when linking.
QZ_TEST(HomeRoutesTest)
#include "home_routes_test.moc"
