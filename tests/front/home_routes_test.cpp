// Where alert keys lead and the openers of the side pages, against the loopback backend with a
// view that records the pages pushed over the home screen: Alice signed in, Bob saved on the
// same machine with a chat of his own that Alice has never seen.

#include <QCoro/QCoroSignal>
#include <QTest>

#include "account_fixture.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/channels.h"
#include "chat/chat_box.h"
#include "front/forwarding.h"
#include "front/group_joins.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "front/navigation.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "front/side_pages.h"
#include "home_fixture.h"
#include "server/chat_box_store.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
const QString kDave = QStringLiteral("7000000004");      // a stranger Bob once wrote with
const QString kChannel = QStringLiteral("ch-0123456789ab");
const QString kRouteGroup = QStringLiteral("g-hikers");

// Records the pages the session pushes and answers each with the next queued result.
class RouteView : public RecordingView {
public:
    QList<PageChoice> pushed;
    QList<std::any> answers;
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

class Popper : public QObject {
    Q_OBJECT
signals:
    void popped();
};

// Holds each pushed page open until the pages are popped (to the first one, as a forward does, or
// closed by hand with close()); the page then hands back `result`.
class HoldingView : public RouteView {
public:
    Popper popper;
    std::any result;
    QCoro::Task<std::any> pushPage(PageChoice choice) override {
        pushed << choice;
        co_await qCoro(&popper, &Popper::popped);
        const std::any out = result;
        co_return out;
    }
    void toRoot() override {
        ++roots;
        close();
    }
    void close() { emit popper.popped(); }
};

TextMessage text(const QString& id, const QString& from, const QString& to, qint64 seq, const QString& kind = {}) {
    return TextMessage({.clientMsgID = id, .sendID = from, .recvID = to, .text = QStringLiteral("hi"),
                        .sendTime = 1700000000000LL + seq, .seq = seq, .serviceKind = kind});
}

struct Routes {
    SessionWorld w;
    RouteView view;
    Account* alice = nullptr;
    HomeSession* s = nullptr;
    QStringList links;

    explicit Routes(bool ready = true) {
        saveAccounts(w.srv, {{demo::kAlice, demo::kAlicePassword}, {demo::kBob, demo::kBobPassword}});
        // Bob's stored chats: one with Dave, whom Alice does not know.
        Json box = Json::object();
        Thread dave(kDave, false, QStringLiteral("Dave"));
        dave.mutableMessages() << text("d1", kDave, kBobID, 1);
        box[("u:" + kDave).toStdString()] = box::chatJson(dave);
        saveThreadsText(kBobID, box::text(box));
        alice = &w.open(demo::kAlice);
        s = alice->session.get();
        s->setView(&view);
        await(s->account().readAccounts());
        Person bob;
        bob.userID = kBobID;
        bob.nickname = QStringLiteral("Bob");
        s->setState([&] {
            s->setPushReadyForTest(ready);
            s->people().setFriendsForTest(s->people().friends() + QList<Person>{bob});
            Thread chat(kBobID, false, QStringLiteral("Bob"));
            chat.mutableMessages() << text("b1", kBobID, kAliceID, 1);
            ModelEdit::model(*s).putThread(chat);
            ModelEdit::model(*s).putThread(Thread(kRouteGroup, true, QStringLiteral("Hikers")));
        });
    }
    QString active() const { return s->model().activeKey().value_or(QString()); }
    // Alice keeps the channel with that role; the rights other pages read come from it.
    void keepChannel(const QString& role, bool forward = true) {
        ChannelInfo c;
        c.id = kChannel;
        c.name = QStringLiteral("News");
        c.role = role;
        c.forward = forward;
        s->channels().adoptChannel(c);
    }
    // Closes the info page of the chat under key with that answer: the side page of a wide window,
    // or the page pushed over a narrow one (a chat not stored is a friend's, Carol's).
    void closeInfo(const QString& key, const std::any& answer, bool wide) {
        view.two = wide;
        if (wide) {
            s->nav().openSide(Navigation::SidePage::info, key);
            s->nav().closeSide(answer);
            return;
        }
        view.answers << answer;
        const Thread* kept = s->model().thread(key);
        detachTask(s->sidePages().openInfo(kept ? *kept : Thread(key.mid(2), false, QStringLiteral("Carol"))));
    }
    QString switchedTo() const { return view.homes.isEmpty() ? QString() : view.homes[0].email + u'|' + view.homeKeys[0]; }
};
} // namespace

class HomeRoutesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Every key form: what opens here (a kept channel's chat for a channel key), which saved
    // account is switched to with which key, and what the link opener is handed.
    void alertKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("opened");     // the open chat afterwards ("" none)
        QTest::addColumn<QString>("switched");   // e-mail "|" open key of the switch ("" none)
        QTest::addColumn<QString>("handed");     // "link:" + what the opener got
        const QString bob = "u:" + kBobID;
        QTest::newRow("friend's chat") << bob << bob << "" << "";
        QTest::newRow("group") << "g:" + kRouteGroup << "g:" + kRouteGroup << "" << "";
        QTest::newRow("bare user ID") << kBobID << bob << "" << "";
        QTest::newRow("two IDs, mine first") << kAliceID + "_" + kBobID << bob << "" << "";
        QTest::newRow("two IDs, mine last") << kBobID + "_" + kAliceID << bob << "" << "";
        QTest::newRow("mine twice: saved messages") << kAliceID + "_" + kAliceID << "u:" + kAliceID << "" << "";
        QTest::newRow("channel") << "u:" + kChannel << "u:" + kChannel << "" << "";
        QTest::newRow("bare channel ID") << kChannel << "u:" + kChannel << "" << "";
        QTest::newRow("group key never a channel") << "g:" + kChannel << "" << "" << "";
        QTest::newRow("unknown group") << "g:g-nobody" << "" << "" << "";
        QTest::newRow("stranger in Bob's chats") << "u:" + kDave << "" << kBob + "|u:" + kDave << "";
        QTest::newRow("stranger nobody knows") << "u:7000000099" << "u:7000000099" << "" << "";
        QTest::newRow("account: Bob") << "account:" + kBob + "|u:" + kCarolID << "" << kBob + "|u:" + kCarolID << "";
        QTest::newRow("to: Bob") << "to:999," + kBobID + "|g:g1" << "" << kBob + "|g:g1" << "";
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
        r.keepChannel(QStringLiteral("sub"));
        r.s->sidePages().openFromAlert(key);
        if (!opened.isEmpty()) QVERIFY(waitUntil([&] { return r.active() == opened; }));
        if (!switched.isEmpty()) QVERIFY(waitUntil([&] { return !r.view.homes.isEmpty(); }));
        QTest::qWait(50);
        QCOMPARE(r.active(), opened);
        QCOMPARE(r.switchedTo(), switched);
        QStringList got;
        for (const QString& l : r.links) got << "link:" + l;
        if (!r.s->joins().lastLink().isEmpty()) got << "link:" + r.s->joins().lastLink();
        QCOMPARE(got, handed.isEmpty() ? QStringList() : QStringList{handed});
        // A link opens what it names and no more: nothing joins or is sent without a click.
        QCOMPARE(r.w.requestsTo("/svc/group/public/join"), 0);
        // A stranger's chat opened here is a new, empty one named after him.
        if (opened == u"u:7000000099") QVERIFY(r.s->model().thread(opened)->messages().isEmpty());
        if (!opened.isEmpty()) QCOMPARE(r.s->nav().tab(), 0);
    }

    // Before the local start-up, chat keys wait (the last one wins); the announcements and
    // another account's keys act at once; "applies" opens the requests page once ready.
    void keysBeforeStartUp() {
        Routes r(false);
        r.s->sidePages().openFromAlert("u:" + kBobID);
        r.s->sidePages().openFromAlert("g:" + kRouteGroup);
        r.s->sidePages().openFromAlert(QStringLiteral("link:later"));
        QCOMPARE(r.s->sidePages().pendingOpen(), std::optional<QString>("link:later"));
        r.s->sidePages().openFromAlert("account:" + kBob + "|u:" + kAliceID);
        r.s->sidePages().openFromAlert(QStringLiteral("u:mivora-official"));
        QVERIFY(waitUntil([&] { return !r.view.homes.isEmpty() && r.active() == u"u:mivora-official"; }));
        QVERIFY(r.links.isEmpty());
        r.s->setState([&] { r.s->setPushReadyForTest(true); });
        r.s->sidePages().openFromAlert(QStringLiteral("applies"));
        QCOMPARE(r.s->nav().tab(), 1);
        QCOMPARE(r.s->nav().side(), std::optional<Navigation::SidePage>(Navigation::SidePage::applies));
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
        r.view.two = wide;
        // The narrow feed refreshes the moments badge when it closes.
        QTest::qWait(50);
        const int badgeLoads = r.w.requestsTo("/moments/badge");
        const int friendLoads = r.w.requestsTo("/api/friend/get_friend_list");
        if (opener == u"applies") await(r.s->sidePages().openApplies());
        if (opener == u"groups") r.s->sidePages().openGroups();
        if (opener == u"channels") r.s->sidePages().openChannels();
        if (opener == u"downloads") await(r.s->sidePages().openDownloads());
        if (opener == u"moments") await(r.s->sidePages().openMoments());
        QCOMPARE(r.s->nav().side() ? Navigation::sideName(*r.s->nav().side()) : QString(), side);
        QCOMPARE(r.view.kinds(), pushed.isEmpty() ? QStringList() : QStringList{pushed});
        QCOMPARE(r.s->nav().layerOpen(), layer);
        QCOMPARE(r.s->nav().layerChannels(), opener == u"channels");
        QCOMPARE(r.s->nav().tab(), tab);
        if (wide && (opener == u"groups" || opener == u"channels")) QCOMPARE(r.s->nav().layerFrom(), QStringLiteral("groups"));
        // Closing the narrow requests page reloads the contacts; the moments feed the badge.
        QCOMPARE(r.w.requestsTo("/api/friend/get_friend_list") - friendLoads, !wide && opener == u"applies" ? 1 : 0);
        if (!wide && opener == u"moments") QVERIFY(waitUntil([&] { return r.w.requestsTo("/moments/badge") == badgeLoads + 1; }));
        else QCOMPARE(r.w.requestsTo("/moments/badge"), badgeLoads);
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
        r.s->nav().showTab(1);
        const int asks = r.s->nav().jumpAsk();
        await(r.s->sidePages().openAnnounce(fromFriends, jump));
        QCOMPARE(r.active(), QStringLiteral("u:mivora-official"));
        QCOMPARE(r.s->nav().tab(), fromFriends ? 1 : 0);
        QCOMPARE(r.s->nav().layerFrom(), fromFriends ? QStringLiteral("friends") : QString());
        QCOMPARE(r.s->nav().jumpAsk(), asks + (jump.isEmpty() ? 0 : 1));
        if (!jump.isEmpty()) QCOMPARE(r.s->nav().jumpId(), jumpId);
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
        QTest::newRow("saved messages count no notices") << "u:" + kAliceID << "SavedInfoPage" << 1 << "" << false << false;
        QTest::newRow("announcements count everything") << "u:mivora-official" << "AnnounceInfoPage" << 2 << "" << false << false;
        QTest::newRow("listed group") << "g:" + kRouteGroup << "GroupInfoPage" << 0 << "Hikers (listed)" << false << false;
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
            listed.groupID = kRouteGroup;
            listed.name = QStringLiteral("Hikers (listed)");
            s.groups().applyReload(s.groups().groups() + QList<GroupRoom>{listed});
            s.people().setBlockedForTest(s.people().blocked() + QSet<QString>{kDave});
            Thread saved(kAliceID, false, QStringLiteral("me"));
            saved.mutableMessages() << text("s1", kAliceID, kAliceID, 1) << text("s2", kAliceID, kAliceID, 2, "ttl");
            ModelEdit::model(s).putThread(saved);
            Thread official(QStringLiteral("mivora-official"), false, QStringLiteral("官方公告"));
            official.mutableMessages() << text("a1", "mivora-official", kAliceID, 1) << text("a2", "mivora-official", kAliceID, 2, "ttl");
            ModelEdit::model(s).putThread(official);
            ModelEdit::model(s).putThread(Thread(QStringLiteral("g-lost"), true, QStringLiteral("Lost")));
            ModelEdit::model(s).putThread(Thread(kDave, false, QStringLiteral("Dave")));
            ModelEdit::model(s).putThread(Thread(kChannel, false, QStringLiteral("News")));
        });
        const PageChoice c = s.sidePages().infoPage(*s.model().thread(key));
        QCOMPARE(pageKindName(c.kind), page);
        QCOMPARE(c.threadKey, key);
        QCOMPARE(c.count, count);
        if (page == u"GroupInfoPage") {
            QCOMPARE(c.room.title(), title);
            QCOMPARE(c.room.groupID, key.mid(2));
            if (key == u"g:g-lost") QCOMPARE(c.room.memberCount, 1);
        }
        if (page == u"PeerPage") {
            QCOMPARE(c.person.title(), title);
            QCOMPARE(c.isFriend, friendFlag);
            QCOMPARE(c.blacklisted, openChat);
            QCOMPARE(c.openChat, openChat);
            QCOMPARE(c.greeting, QStringLiteral("申请添加您为好友"));
        }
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
        QTest::newRow("group member") << "g:" + kRouteGroup << "" << "" << false << true << false;
        QTest::newRow("group owner") << "g:" + kRouteGroup << "" << "owner" << false << true << true;
        QTest::newRow("channel, no forwarding") << "u:" + kChannel << "" << "noforward" << false << false << false;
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
        if (key == "u:" + kChannel)
            r.keepChannel(setup.contains(u"owner") ? QStringLiteral("owner") : QStringLiteral("sub"), !setup.contains(u"noforward"));
        s.setState([&] {
            if (setup == u"blocked") s.people().setBlockedForTest(s.people().blocked() + QSet<QString>{kBobID});
            if (setup == u"blocker") s.people().setBlockersForTest(s.people().blockers() + QSet<QString>{kBobID});
            if (setup == u"owner") {
                GroupMember me;
                me.userID = kAliceID;
                me.roleLevel = 100;
                s.groups().keepRoster(kRouteGroup, {me});
                GroupRoom room;
                room.groupID = kRouteGroup;
                room.ownerUserID = kAliceID;
                s.groups().applyReload(s.groups().groups() + QList<GroupRoom>{room});
            }
            ModelEdit::model(s).putThread(Thread(kAliceID, false, QStringLiteral("me")));
            ModelEdit::model(s).putThread(Thread(kChannel, false, QStringLiteral("News")));
            ModelEdit::model(s).putThread(Thread(QStringLiteral("mivora-official"), false, QStringLiteral("官方公告")));
        });
        const Thread& chat = *s.model().thread(key);
        const SharedTabs t = s.sidePages().sharedTabs(chat, sender);
        QCOMPARE(t.senderID, sender);
        QCOMPARE(t.commonGroups, common);
        QCOMPARE(t.forward, forward);
        const TextMessage theirs = text("x", kCarolID, kAliceID, 9);
        const TextMessage mine = text("y", kAliceID, kCarolID, 10);
        QCOMPARE(s.sidePages().mayDeleteShared(chat, theirs), deleteTheirs);
        if (chat.isGroup()) QVERIFY(s.sidePages().mayDeleteShared(chat, mine));
    }

    // A tapped media message: a toast why not, the file page, or the viewer with the gallery of
    // the message's own chat, judged by that chat whichever chat is open.
    void openMedia_data() {
        QTest::addColumn<QString>("open");     // the chat open meanwhile: "bob" or "channel"
        QTest::addColumn<QString>("tapped");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("gallery");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("offers");   // "forward", "reply", "protect", joined by ","
        QTest::newRow("pending without bytes") << "bob" << "up" << "还在上传" << "" << QStringList() << 0 << "";
        QTest::newRow("nothing to show") << "bob" << "bare" << "打不开这个文件" << "" << QStringList() << 0 << "";
        QTest::newRow("a .png file with a URL") << "bob" << "png" << "" << "MediaViewer" << QStringList{"png", "p1", "p2", "v1"} << 0
                                                << "forward,reply";
        QTest::newRow("a .png file with bytes only") << "bob" << "pngBytes" << "" << "MediaViewer"
                                                     << QStringList{"pngBytes", "p1", "p2", "v1"} << 0 << "forward,reply";
        QTest::newRow("a .zip file with a URL") << "bob" << "zip" << "" << "FilePage" << QStringList() << 0 << "";
        QTest::newRow("a .zip file without a URL") << "bob" << "zipBytes" << "文件还在上传" << "" << QStringList() << 0 << "";
        QTest::newRow("a picture being sent, in order") << "bob" << "p2" << "" << "MediaViewer" << QStringList{"p1", "p2", "v1"} << 1
                                                        << "forward,reply";
        QTest::newRow("another chat's picture, its own gallery") << "bob" << "g1" << "" << "MediaViewer" << QStringList{"g1"} << 0
                                                                 << "forward";
        QTest::newRow("channel post, no forwarding") << "bob" << "c1" << "" << "MediaViewer" << QStringList{"c1", "c1owner"} << 0
                                                     << "protect";
        QTest::newRow("own channel's post") << "bob" << "c1owner" << "" << "MediaViewer" << QStringList{"c1", "c1owner"} << 1
                                            << "forward";
        // The protected channel open beside a person's shared media: none of its posts pages in
        // under the person's rights.
        QTest::newRow("a person's picture, the protected channel open") << "channel" << "p1" << "" << "MediaViewer"
                                                                        << QStringList{"p1", "p2", "v1"} << 0 << "forward";
        QTest::newRow("a picture of no known chat") << "channel" << "stray" << "" << "MediaViewer" << QStringList{"stray"} << 0
                                                    << "forward";
    }
    void openMedia() {
        QFETCH(QString, open);
        QFETCH(QString, tapped);
        QFETCH(QString, toast);
        QFETCH(QString, page);
        QFETCH(QStringList, gallery);
        QFETCH(int, start);
        QFETCH(QString, offers);
        Routes r;
        HomeSession& s = *r.s;
        r.keepChannel(tapped == u"c1owner" ? QStringLiteral("owner") : QStringLiteral("sub"), false);
        const auto media = [](const QString& id, const QString& from, const QString& to, const QString& group, qint64 seq,
                              const QString& kind, const QString& url, const QString& name, bool bytes, const QString& status) {
            TextMessageFields f{.clientMsgID = id, .sendID = from, .recvID = to, .sendTime = 1700000000000LL + seq,
                                .groupID = group, .seq = seq};
            f.mediaKind = kind;
            f.mediaURL = url;
            f.mediaName = name;
            f.mediaSize = 2048;
            f.localStatus = status;
            if (bytes) f.localBytes = QByteArray("\\x89PNG");
            return TextMessage(f);
        };
        const QString url = QStringLiteral("https://media.example/x");
        QHash<QString, TextMessage> all;
        all["p1"] = media("p1", kBobID, kAliceID, {}, 2, "image", url, "a.jpg", false, {});
        all["t1"] = text("t1", kBobID, kAliceID, 3);
        all["p2"] = media("p2", kAliceID, kBobID, {}, 0, "image", {}, "b.jpg", true, "pending");
        all["v1"] = media("v1", kBobID, kAliceID, {}, 4, "video", url, "c.mp4", false, {});
        all["f1"] = media("f1", kBobID, kAliceID, {}, 5, "file", url, "notes.zip", false, {});
        all["up"] = media("up", kAliceID, kBobID, {}, 0, "image", {}, "u.jpg", false, "pending");
        all["bare"] = media("bare", kBobID, kAliceID, {}, 6, "image", {}, "n.jpg", false, {});
        all["png"] = media("png", kBobID, kAliceID, {}, 7, "file", url, "shot.PNG", false, {});
        all["pngBytes"] = media("pngBytes", kAliceID, kBobID, {}, 0, "file", {}, "shot.png", true, "pending");
        all["zip"] = media("zip", kBobID, kAliceID, {}, 8, "file", url, "notes.zip", false, {});
        all["zipBytes"] = media("zipBytes", kAliceID, kBobID, {}, 0, "file", {}, "notes.zip", true, "pending");
        all["g1"] = media("g1", kCarolID, {}, kRouteGroup, 9, "image", url, "g.jpg", false, {});
        all["c1"] = media("c1", kChannel, kAliceID, {}, 10, "image", url, "c.jpg", false, {});
        all["c1owner"] = media("c1owner", kChannel, kAliceID, {}, 11, "image", url, "c.jpg", false, {});
        all["stray"] = media("stray", kDave, kAliceID, {}, 12, "image", url, "d.jpg", false, {});
        s.setState([&] {
            Thread* bob = ModelEdit::model(s).thread("u:" + kBobID);
            bob->setMessages({all["p1"], all["t1"], all["p2"], all["v1"], all["f1"]});
            ModelEdit::model(s).thread("g:" + kRouteGroup)->mutableMessages() << all["g1"];
            Thread channel(kChannel, false, QStringLiteral("News"));
            channel.mutableMessages() << all["c1"] << all["c1owner"];
            ModelEdit::model(s).putThread(channel);
        });
        s.nav().openThread(*s.model().thread(open == u"bob" ? "u:" + kBobID : "u:" + kChannel));
        await(s.sidePages().openMedia(all[tapped]));
        QCOMPARE(r.view.toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        QCOMPARE(r.view.kinds(), page.isEmpty() ? QStringList() : QStringList{page});
        if (page == u"FilePage") {
            const PageChoice& f = r.view.pushed[0];
            QCOMPARE(f.url, url);
            QCOMPARE(f.name, QStringLiteral("notes.zip"));
            QCOMPARE(f.size, 2048);
            QCOMPARE(f.sender, QStringLiteral("Bob"));
        }
        if (page != u"MediaViewer") return;
        const PageChoice& v = r.view.pushed[0];
        QStringList ids;
        for (const TextMessage& m : v.gallery) ids << m.clientMsgID();
        QCOMPARE(ids, gallery);
        QCOMPARE(v.start, start);
        QStringList got;
        if (v.canForward) got << "forward";
        if (v.canReply) got << "reply";
        if (v.protect) got << "protect";
        QCOMPARE(got.join(u','), offers);
    }

    // What a page's result does, on a wide window (the right pane's close) and a narrow one (the
    // pushed page's close); the backend sees the wipe and the clear.
    void afterInfo_data() {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("result");   // "true" for a group left
        QTest::addColumn<QString>("fault");    // "clear": the server refuses the clear
        QTest::addColumn<QString>("after");    // "sealed", "hidden", "opened", "gone", "kept"
        QTest::addColumn<int>("reloads");
        QTest::addColumn<int>("clears");
        QTest::addColumn<QString>("toast");
        for (bool wide : {true, false}) {
            const QString w = wide ? QStringLiteral(", wide") : QStringLiteral(", narrow");
            QTest::newRow(qPrintable("wipe, friend without a chat" + w)) << wide << "u:" + kCarolID << "wipe" << "" << "sealed" << 1 << 1 << "";
            QTest::newRow(qPrintable("wipe, clear refused" + w)) << wide << "u:" + kBobID << "wipe" << "clear" << "sealed" << 1 << 1 << "操作没有完成";
            QTest::newRow(qPrintable("block" + w)) << wide << "u:" + kBobID << "block" << "" << "hidden" << 1 << 0 << "";
            QTest::newRow(qPrintable("unblock" + w)) << wide << "u:" + kBobID << "unblock" << "" << "kept" << 1 << 0 << "";
            QTest::newRow(qPrintable("none" + w)) << wide << "u:" + kBobID << "" << "" << "kept" << 1 << 0 << "";
            QTest::newRow(qPrintable("chat" + w)) << wide << "u:" + kBobID << "chat" << "" << "opened" << 0 << 0 << "";
            QTest::newRow(qPrintable("chat, nothing said" + w)) << wide << "u:" + kDave << "chat" << "" << "kept" << 0 << 0 << "没有会话记录";
            QTest::newRow(qPrintable("group left" + w)) << wide << "g:" + kRouteGroup << "true" << "" << "gone" << 1 << 1 << "";
            QTest::newRow(qPrintable("group kept" + w)) << wide << "g:" + kRouteGroup << "" << "" << "kept" << 1 << 0 << "";
        }
    }
    void afterInfo() {
        QFETCH(bool, wide);
        QFETCH(QString, key);
        QFETCH(QString, result);
        QFETCH(QString, fault);
        QFETCH(QString, after);
        QFETCH(int, reloads);
        QFETCH(int, clears);
        QFETCH(QString, toast);
        Routes r;
        HomeSession& s = *r.s;
        QVERIFY(r.w.connect(*r.alice));
        Person carol;
        carol.userID = kCarolID;
        carol.nickname = QStringLiteral("Carol");
        s.setState([&] {
            s.people().setFriendsForTest(s.people().friends() + QList<Person>{carol});
            ModelEdit::model(s).putThread(Thread(kDave, false, QStringLiteral("Dave")));
        });
        if (fault == u"clear")
            r.w.srv->setFault(QStringLiteral("/api/msg/clear_conversation_msg"), dev::Fault::error(500, "boom").oneShot());
        r.view.two = wide;
        // "wipe" means the person page has already removed the friend on the server; a reload that
        // still finds the friend there rightly brings the peer back.
        if (result == u"wipe" && key == "u:" + kBobID) await(s.social().deleteFriend(kBobID));
        std::any answer;
        if (result == u"true") answer = true;
        else if (!result.isEmpty()) answer = result;
        const int loads = r.w.requestsTo("/api/friend/get_friend_list");
        const int pulls = r.w.requestsTo("/api/msg/newest_seq");
        r.closeInfo(key, answer, wide);
        if (reloads) QVERIFY(waitUntil([&] { return r.w.requestsTo("/api/friend/get_friend_list") - loads == reloads; }));
        if (!toast.isEmpty()) QVERIFY(waitUntil([&] { return !r.view.toasts.isEmpty(); }));
        if (after == u"opened") QVERIFY(waitUntil([&] { return r.active() == key; }));
        // The link's own start-up may reload too: wait for the seal itself, not for a reload.
        if (after == u"sealed") QVERIFY(waitUntil([&] { return s.model().erased().contains(key.mid(2)); }));
        QTest::qWait(100);
        QCOMPARE(r.w.requestsTo("/api/friend/get_friend_list") - loads, reloads);
        QCOMPARE(r.w.requestsTo("/api/msg/clear_conversation_msg"), clears);
        if (!toast.isEmpty()) QVERIFY2(r.view.toasts.join(u'|').contains(toast), qPrintable(r.view.toasts.join(u'|')));
        const QString peer = key.mid(2);
        const Thread* chat = s.model().thread(key);
        if (after == u"sealed") {
            QVERIFY(s.model().erased().contains(peer));
            QVERIFY(!s.isFriend(peer));
            QVERIFY(!chat || (chat->hidden() && chat->messages().isEmpty()));
            // The peer heard of the wipe.
            QVERIFY(waitUntil([&] { return r.w.requestsTo("/api/msg/clear_conversation_msg") == 1; }));
        }
        if (after == u"hidden") QVERIFY(chat && chat->hidden());
        if (after == u"opened") QVERIFY(chat && chat->hidden() && s.nav().chatShown());
        if (after == u"gone") QVERIFY(!chat);
        if (after == u"kept" && chat) QVERIFY(!chat->hidden());
        Q_UNUSED(pulls);
    }

    // A group's page closed without leaving reloads the contacts and then pulls the history again;
    // leaving pulls nothing. Both layouts.
    void groupPageClosed_data() {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("left");
        QTest::newRow("kept, wide") << true << false;
        QTest::newRow("kept, narrow") << false << false;
        QTest::newRow("left, wide") << true << true;
        QTest::newRow("left, narrow") << false << true;
    }
    void groupPageClosed() {
        QFETCH(bool, wide);
        QFETCH(bool, left);
        Routes r;
        HomeSession& s = *r.s;
        QVERIFY(r.w.connect(*r.alice));
        const QString key = "g:" + kRouteGroup;
        const int loads = r.w.requestsTo("/api/friend/get_friend_list");
        const int pulls = r.w.requestsTo("/api/msg/newest_seq");
        r.closeInfo(key, left ? std::any(true) : std::any(), wide);
        QVERIFY(waitUntil([&] { return r.w.requestsTo("/api/friend/get_friend_list") > loads; }));
        if (left) {
            QVERIFY(waitUntil([&] { return s.model().thread(key) == nullptr; }));
            QTest::qWait(100);
            QCOMPARE(r.w.requestsTo("/api/msg/newest_seq"), pulls);
        } else {
            QVERIFY(waitUntil([&] { return r.w.requestsTo("/api/msg/newest_seq") > pulls; }));
            QVERIFY(s.model().thread(key));
        }
    }

    // A forward from a pushed info page pops it: the "block" that page hands back then is ignored
    // and the mark cleared. A forward while no info page is open leaves no mark, so the next
    // page's "block" is carried out.
    void forwardClosingAnInfoPage() {
        SessionWorld w;
        saveAccounts(w.srv, {{demo::kAlice, demo::kAlicePassword}});
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        HoldingView view;
        view.two = false;
        view.result = QStringLiteral("block");
        s.setView(&view);
        QVERIFY(w.connect(alice));
        Person bob;
        bob.userID = kBobID;
        bob.nickname = QStringLiteral("Bob");
        Person carol;
        carol.userID = kCarolID;
        carol.nickname = QStringLiteral("Carol");
        Thread chat(kBobID, false, QStringLiteral("Bob"));
        chat.mutableMessages() << text("b1", kBobID, kAliceID, 1);
        Thread withCarol(kCarolID, false, QStringLiteral("Carol"));
        withCarol.mutableMessages() << text("c1", kCarolID, kAliceID, 1);
        s.setState([&] {
            s.people().setFriendsForTest(s.people().friends() + QList<Person>{bob, carol});
            ModelEdit::model(s).putThread(chat);
            ModelEdit::model(s).putThread(withCarol);
        });
        const QString key = "u:" + kBobID;
        view.pickID = kBobID;
        detachTask(s.sidePages().openInfo(chat));
        QCOMPARE(view.pushed.size(), 1);
        await(s.forwarding().forward(chat.messages().first()));
        QCOMPARE(view.roots, 1);
        QVERIFY(waitUntil([&] { return !s.sidePages().revealed(); }));
        QVERIFY(!s.model().thread(key)->hidden());
        QCOMPARE(s.model().activeKey().value_or(QString()), key);

        // No info page open: the forward marks nothing, and Carol's page hands back its "block".
        await(s.forwarding().forward(chat.messages().first()));
        QCOMPARE(view.roots, 2);
        QVERIFY(!s.sidePages().revealed());
        detachTask(s.sidePages().openInfo(*s.model().thread("u:" + kCarolID)));
        view.close();
        QVERIFY(waitUntil([&] { return s.model().thread("u:" + kCarolID)->hidden(); }));
    }

    // A forward that closed the page: its result is ignored once.
    void resultOfAPageAForwardClosed() {
        Routes r;
        const int loads = r.w.requestsTo("/api/friend/get_friend_list");
        r.s->sidePages().setRevealedForTest(true);
        await(r.s->sidePages().afterInfo(*r.s->model().thread("u:" + kBobID), std::any(QStringLiteral("block"))));
        QVERIFY(!r.s->sidePages().revealed());
        QVERIFY(!r.s->model().thread("u:" + kBobID)->hidden());
        await(r.s->sidePages().afterInfo(*r.s->model().thread("u:" + kBobID), std::any(QStringLiteral("block"))));
        QVERIFY(r.s->model().thread("u:" + kBobID)->hidden());
        QVERIFY(waitUntil([&] { return r.w.requestsTo("/api/friend/get_friend_list") == loads + 1; }));
    }
};

QZ_TEST(HomeRoutesTest)
#include "home_routes_test.moc"
