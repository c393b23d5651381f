// Alerts of the signed-in account on a recording host: which messages alert (muted chats, quotes
// of mine, mentions), the texts (title, sender prefix, the 42-character clip), the form (banner,
// notification, bare sound, nothing), the banner's 5 s, the badge total, the desktop-activity
// reports and the push registration.

#include <QTest>

#include "../bridge/bridge_fixture.h"
#include "account/app_lock.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/alert_prefs.h"
#include "chat/chat_box.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/read_marks.h"
#include "chat/row_rules.h"
#include "chat/shadow_inbox.h"
#include "front/chat_list_rows.h"
#include "front/side_pages.h"
#include "home_fixture.h"
#include "server/chat_box_store.h"
#include "server/push_sync.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
const QString kGroup = QStringLiteral("g-hikers");

// Alice's session, shown by a fake view, Bob a friend, one group with a message of hers and one
// of Carol's; the host records every call.
struct AlertWorld {
    SessionWorld w;
    FakeHost host;
    Account& alice = w.open(demo::kAlice);
    HomeSession& s = *alice.session;
    int seq = 10;

    AlertWorld() {
        Person bob;
        bob.userID = kBobID;
        bob.nickname = QStringLiteral("Bob");
        bob.faceURL = QStringLiteral("https://cdn.example/bob.png");
        s.setState([&] {
            s.account().setMyNameForTest(QStringLiteral("Alice"));
            s.people().setFriendsForTest(s.people().friends() + QList<Person>{bob});
            GroupRoom room;
            room.groupID = kGroup;
            room.name = QStringLiteral("Hikers");
            room.ownerUserID = kBobID;
            s.groups().applyReload(s.groups().groups() + QList<GroupRoom>{room});
            Thread group(kGroup, true, QStringLiteral("Hikers"));
            group.mutableMessages() << msg(kAliceID, {}, kGroup, QStringLiteral("mine"), QStringLiteral("m-mine"))
                           << msg(kCarolID, {}, kGroup, QStringLiteral("carol's"), QStringLiteral("m-carol"));
            ModelEdit::model(s).putThread(group);
            ModelEdit::model(s).putThread(Thread(kBobID, false, QStringLiteral("Bob")));
        });
        ModelEdit::model(s).setNickname(kCarolID, QStringLiteral("Carol"));
    }

    TextMessage msg(const QString& from, const QString& to, const QString& group, const QString& text, QString id = {}) {
        TextMessageFields f;
        f.clientMsgID = id.isEmpty() ? QStringLiteral("c%1").arg(++seq) : id;
        f.sendID = from;
        f.recvID = to;
        f.groupID = group;
        f.text = text;
        f.seq = ++seq;
        f.sendTime = Clock::now() + seq;
        return TextMessage(f);
    }
    Thread& chat(const QString& key) { return *ModelEdit::model(s).thread(key); }
    QList<MethodCall> callsOf(const QString& method) const {
        QList<MethodCall> out;
        for (const MethodCall& c : host.calls)
            if (c.method == method) out << c;
        return out;
    }
    // Lets the queued host calls arrive.
    void settle() { QTest::qWait(30); }
};
} // namespace

class AlertCenterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void cleanup() { await(ShadowInbox::resetForTesting()); }

    void whichMessagesAlertAndWhatTheySay_data() {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("quoteID");
        QTest::addColumn<QString>("quoteName");
        QTest::addColumn<bool>("mention");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");  // "" = no alert
        QTest::addColumn<QString>("shown");
        const QString s42 = QString(42, u'x');
        const QString s43 = QString(43, u'x');
        QTest::newRow("direct") << false << false << "" << "" << false << "hi" << "Bob" << "hi";
        QTest::newRow("direct, line breaks become blanks") << false << false << "" << "" << false << " a\nb\r\nc " << "Bob" << "a b c";
        QTest::newRow("42 characters whole") << false << false << "" << "" << false << s42 << "Bob" << s42;
        QTest::newRow("43 characters clipped") << false << false << "" << "" << false << s43 << "Bob" << s42 + "…";
        QTest::newRow("group: its title, the sender before the text") << true << false << "" << "" << false << "hi" << "Hikers" << "Bob：hi";
        QTest::newRow("muted direct") << false << true << "" << "" << false << "hi" << "" << "";
        QTest::newRow("muted direct quoting me") << false << true << "" << "Alice" << false << "hi" << "" << "";
        QTest::newRow("muted group, quote of my message") << true << true << "m-mine" << "Someone" << false << "hi" << "Hikers" << "Bob：hi";
        QTest::newRow("muted group, quote of Carol's message under my name") << true << true << "m-carol" << "Alice" << false << "hi" << "" << "";
        QTest::newRow("muted group, quoted message not kept, my name") << true << true << "gone" << "Alice" << false << "hi" << "Hikers" << "Bob：hi";
        QTest::newRow("muted group, quoted message not kept, my ID") << true << true << "gone" << kAliceID << false << "hi" << "Hikers" << "Bob：hi";
        QTest::newRow("muted group, quoted message not kept, another name") << true << true << "gone" << "Carol" << false << "hi" << "" << "";
        QTest::newRow("muted group, a mention of me") << true << true << "" << "" << true << "hi @Alice" << "Hikers" << "Bob：hi @Alice";
        QTest::newRow("muted group, plain") << true << true << "" << "" << false << "hi" << "" << "";
    }
    void whichMessagesAlertAndWhatTheySay() {
        QFETCH(bool, group);
        QFETCH(bool, muted);
        QFETCH(QString, quoteID);
        QFETCH(QString, quoteName);
        QFETCH(bool, mention);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        AlertWorld a;
        const QString key = group ? "g:" + kGroup : "u:" + kBobID;
        a.s.setState([&] { a.chat(key).setMuted(muted); });
        TextMessage m = a.msg(kBobID, group ? QString() : kAliceID, group ? kGroup : QString(), text);
        TextMessageFields f = m.fields();
        f.quoteMsgID = quoteID;
        f.quoteName = quoteName;
        if (mention) f.mentions.insert(kAliceID, QStringLiteral("Alice"));
        a.s.inbound().onGatewayMessage(TextMessage(f));
        if (title.isEmpty()) {
            QVERIFY(a.alice.alerts.isEmpty());
            QVERIFY(!a.s.alertCenter().banner());
            return;
        }
        QCOMPARE(a.alice.alerts.size(), 1);
        QCOMPARE(std::get<0>(a.alice.alerts[0]), key);
        QCOMPARE(std::get<1>(a.alice.alerts[0]), title);
        QCOMPARE(std::get<2>(a.alice.alerts[0]), shown);
        // In the foreground with the chat not on screen: the banner, with the friend's face.
        QVERIFY(a.s.alertCenter().banner());
        QCOMPARE(a.s.alertCenter().banner()->text, shown);
        QCOMPARE(a.s.alertCenter().banner()->iconURL, QStringLiteral("https://cdn.example/bob.png"));
        QCOMPARE(a.s.alertCenter().banner()->faceName, QStringLiteral("Bob"));
    }


    // A shared moment alerts with its line in the user's language, as the chat list shows it,
    // not with the message's stored text in the sender's.
    void sharedMomentInTheUsersLanguage() {
        AlertWorld a;
        MomentShare share;
        share.postID = QStringLiteral("p1");
        share.userID = kBobID;
        share.name = QStringLiteral("Bob");
        share.text = QStringLiteral("Nice one");
        share.media = QStringLiteral("text");
        TextMessageFields f = a.msg(kBobID, kAliceID, {}, QStringLiteral("[朋友圈] Bob：Nice one")).fields();
        f.card = share.toCard();
        qzApplyLang(QzLang::en);
        a.s.inbound().onGatewayMessage(TextMessage(f));
        qzApplyLang(QzLang::zh);
        QCOMPARE(a.alice.alerts.size(), 1);
        QCOMPARE(std::get<2>(a.alice.alerts[0]), QStringLiteral("[Moments] Bob: Nice one"));
        QVERIFY(a.s.alertCenter().banner());
        QCOMPARE(a.s.alertCenter().banner()->text, QStringLiteral("[Moments] Bob: Nice one"));
    }
    // A notice is stored in its writer's language; the banner and the notification read it in
    // the user's, as the chat list and the timeline do.
    void noticesInTheUsersLanguage_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cleared, en") << QzLang::en << QStringLiteral("Bob 清空了聊天记录")
                                     << QStringLiteral("Bob: Bob cleared chat history");
        QTest::newRow("made public, en") << QzLang::en << QStringLiteral("Bob 把本群改为公开群，拿到群链接的人都能加入")
                                         << QStringLiteral("Bob: Bob made this a public group: anyone with …");
        QTest::newRow("renamed in English, zh") << QzLang::zh << QStringLiteral("Bob changed the group name to “Trail”")
                                                << QStringLiteral("Bob：Bob 修改了群名称为「Trail」");
    }
    void noticesInTheUsersLanguage() {
        QFETCH(QzLang, lang);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        AlertWorld a;
        qzApplyLang(lang);
        TextMessageFields f = a.msg(kBobID, {}, kGroup, stored).fields();
        f.serviceKind = QStringLiteral("notice");
        a.s.inbound().onGatewayMessage(TextMessage(f));
        const QString listed = a.s.listRows().rowPreview(a.chat("g:" + kGroup));
        qzApplyLang(QzLang::zh);
        QCOMPARE(a.alice.alerts.size(), 1);
        QCOMPARE(std::get<2>(a.alice.alerts[0]), shown);
        QVERIFY(a.s.alertCenter().banner());
        QCOMPARE(a.s.alertCenter().banner()->text, shown);
        // The list row reads the same notice (the alert clips it).
        QString body = shown.mid(shown.indexOf(lang == QzLang::en ? u':' : u'：') + (lang == QzLang::en ? 2 : 1));
        if (body.endsWith(u'…')) body.chop(1);
        QVERIFY2(listed.startsWith(body), qPrintable(listed));
    }

    void theFormFollowsForegroundAndSettings_data() {
        QTest::addColumn<bool>("front");
        QTest::addColumn<bool>("onScreen");
        QTest::addColumn<bool>("sounds");
        QTest::addColumn<bool>("notices");
        QTest::addColumn<bool>("lock");
        QTest::addColumn<QString>("expect");  // the host calls, in order
        QTest::newRow("front, chat elsewhere: banner and the message sound") << true << false << true << true << false << "ping:msg_argon";
        QTest::newRow("front, sounds off: banner alone") << true << false << false << true << false << "";
        QTest::newRow("front, notifications off: still the banner") << true << false << true << false << false << "ping:msg_argon";
        QTest::newRow("front, chat on screen: nothing") << true << true << true << true << false << "";
        QTest::newRow("behind: notification with the sound") << false << false << true << true << false << "notify:hi:msg_argon";
        QTest::newRow("behind, sounds off: silent notification") << false << false << false << true << false << "notify:hi:none";
        QTest::newRow("behind, app lock: the text stays hidden") << false << false << true << true << true << "notify:有新消息:msg_argon";
        QTest::newRow("behind, notifications off: only the default sound") << false << false << true << false << false << "ping:default";
        QTest::newRow("behind, both off: nothing") << false << false << false << false << false << "";
    }
    void theFormFollowsForegroundAndSettings() {
        QFETCH(bool, front);
        QFETCH(bool, onScreen);
        QFETCH(bool, sounds);
        QFETCH(bool, notices);
        QFETCH(bool, lock);
        QFETCH(QString, expect);
        AlertWorld a;
        AppLock::resetForTesting();
        if (lock) await(AppLock::instance().setPasscode(QStringLiteral("1357")));
        const QString key = "u:" + kBobID;
        a.s.alertCenter().setMsgSound(QStringLiteral("msg_argon"));
        a.s.setState([&] {
            a.s.setForegroundForTest(front);
            a.s.alertPrefs().setSwitches(sounds, notices);
            if (onScreen) ModelEdit::model(a.s).setActiveKey(key);
        });
        if (onScreen) showOn(a.alice, key);
        a.s.alertCenter().fireAlert(QStringLiteral("hi"), key, QStringLiteral("Bob"));
        a.settle();
        QStringList got;
        for (const MethodCall& c : a.host.calls) {
            if (c.method == u"ping") got << "ping:" + c.arguments["sound"].toString();
            if (c.method == u"notify") {
                got << "notify:" + c.arguments["body"].toString() + ":" + c.arguments["sound"].toString();
                QCOMPARE(c.arguments["thread"].toString(), key);
                QCOMPARE(c.arguments["title"].toString(), QStringLiteral("Bob"));
            }
        }
        QCOMPARE(got.join(u','), expect);
        QCOMPARE(bool(a.s.alertCenter().banner()), front && !onScreen);
        AppLock::resetForTesting();
    }

    // Two alerts of the same chat 3 s apart: the first one's clearing step takes the newer banner
    // along (same key and title); a banner of another chat stays.
    void bannerLivesFiveSeconds() {
        AlertWorld a;
        AlertCenter& c = a.s.alertCenter();
        const QString key = "u:" + kBobID;
        c.fireAlert(QStringLiteral("one"), key, QStringLiteral("Bob"));
        a.w.clock->advance(3000);
        c.fireAlert(QStringLiteral("two"), key, QStringLiteral("Bob"));
        QCOMPARE(c.banner()->text, QStringLiteral("two"));
        a.w.clock->advance(1999);
        QVERIFY(c.banner());
        a.w.clock->advance(1);
        QVERIFY(!c.banner());

        c.fireAlert(QStringLiteral("three"), key, QStringLiteral("Bob"));
        a.w.clock->advance(1000);
        c.fireAlert(QStringLiteral("hi all"), "g:" + kGroup, QStringLiteral("Hikers"));
        a.w.clock->advance(4000);
        QCOMPARE(c.banner()->key, "g:" + kGroup);
        a.w.clock->advance(1000);
        QVERIFY(!c.banner());
    }

    // A burst into one chat behind: its first message is told at once, the rest not one by one
    // but the newest of them once a second has passed since; another chat is told at once, and a
    // message after a quiet second is told at once again.
    void aBurstIsToldAtItsStartAndItsEnd() {
        AlertWorld a;
        AlertCenter& c = a.s.alertCenter();
        const QString bob = "u:" + kBobID;
        const QString group = "g:" + kGroup;
        a.s.setState([&] { a.s.setForegroundForTest(false); });
        const auto bodies = [&] {
            QStringList out;
            for (const MethodCall& n : a.callsOf(QStringLiteral("notify"))) out << n.arguments["body"].toString();
            return out;
        };
        for (int i = 0; i < 200; ++i) {
            c.fireAlert(QStringLiteral("m%1").arg(i), bob, QStringLiteral("Bob"));
            a.w.clock->advance(2);
        }
        c.fireAlert(QStringLiteral("in the group"), group, QStringLiteral("Hikers"));
        a.settle();
        QCOMPARE(bodies(), (QStringList{"m0", "in the group"}));
        a.w.clock->advance(1000 - 400 - 1);
        a.settle();
        QCOMPARE(bodies().size(), 2);
        a.w.clock->advance(1);
        a.settle();
        QCOMPARE(bodies(), (QStringList{"m0", "in the group", "m199"}));
        a.w.clock->advance(5000);
        a.settle();
        QCOMPARE(bodies().size(), 3);
        c.fireAlert(QStringLiteral("later"), bob, QStringLiteral("Bob"));
        a.settle();
        QCOMPARE(bodies().last(), QStringLiteral("later"));
    }

    // A notification shown behind is taken back once its chat has nothing unread, however it was
    // read (here, or on another device through the read cursors).
    void notificationTakenBackOnceRead() {
        AlertWorld a;
        const QString key = "u:" + kBobID;
        a.s.setState([&] {
            a.s.setForegroundForTest(false);
            ReadMarks::takeCount(a.chat(key), 1, 0);
        });
        a.s.inbound().onGatewayMessage(a.msg(kBobID, kAliceID, {}, QStringLiteral("hi")));
        QVERIFY(waitUntil([&] { return a.callsOf(QStringLiteral("notify")).size() == 1; }));
        a.s.setState();
        a.settle();
        QVERIFY(a.callsOf(QStringLiteral("clearAlerts")).isEmpty());
        a.s.setState([&] { ReadMarks::takeCount(a.chat(key), 0, 0); });
        QVERIFY(waitUntil([&] { return a.callsOf(QStringLiteral("clearAlerts")).size() == 1; }));
        QCOMPARE(a.callsOf(QStringLiteral("clearAlerts")).first().arguments["thread"].toString(), key);
        a.s.setState();
        a.settle();
        QCOMPARE(a.callsOf(QStringLiteral("clearAlerts")).size(), 1);
    }

    // A chat key that comes before the local start-up has read the settings waits for it; another
    // account's key is passed on at once.
    void alertKeysWaitForTheLocalStartUp() {
        SessionWorld w;
        Json box = Json::object();
        box[("u:" + kBobID).toStdString()] = box::chatJson(Thread(kBobID, false, QStringLiteral("Bob")));
        saveThreadsText(kAliceID, box::text(box));
        Account& alice = w.open(demo::kAlice, false);
        HomeSession& s = *alice.session;
        QStringList asked;
        QObject::connect(&s, &HomeSession::accountAsked, &s, [&](const QString& e, const QString& k) { asked << e + "|" + k; });
        s.sidePages().openFromAlert("u:" + kBobID);
        s.sidePages().openFromAlert(QStringLiteral("account:carol@mivora.test|g:g9"));
        QCOMPARE(s.sidePages().pendingOpen(), std::optional<QString>("u:" + kBobID));
        QCOMPARE(asked, QStringList{"carol@mivora.test|g:g9"});
        QVERIFY(!s.model().activeKey());
        detachTask(s.start());
        QVERIFY(waitUntil([&] { return s.pushReady(); }));
        QCOMPARE(s.model().activeKey(), std::optional<QString>("u:" + kBobID));
        QVERIFY(!s.sidePages().pendingOpen());
    }

    // The badge counts unread chats that are neither muted nor hidden, plus the background
    // accounts; the host hears each new total once, at the end of the turn.
    void badgeTotals() {
        AlertWorld a;
        a.s.setState([&] {
            ReadMarks::takeCount(a.chat("u:" + kBobID), 3, 0);
            ReadMarks::takeCount(a.chat("g:" + kGroup), 5, 0);
        });
        QVERIFY(waitUntil([&] { return a.s.alertCenter().badge() == 8; }));
        a.s.setState([&] { a.chat("g:" + kGroup).setMuted(true); });
        QVERIFY(waitUntil([&] { return a.s.alertCenter().badge() == 3; }));
        a.s.setState([&] { a.chat("u:" + kBobID).setHidden(true); });
        QVERIFY(waitUntil([&] { return a.s.alertCenter().badge() == 0; }));
        a.s.setState();
        a.settle();
        QList<int> sent;
        for (const MethodCall& c : a.callsOf(QStringLiteral("setBadge"))) sent << c.arguments["count"].toInt();
        QCOMPARE(sent, (QList<int>{8, 3, 0}));
    }

    // Active on input in the foreground, repeated every 30 s while input goes on, idle once 60 s
    // after the last input; going behind is idle at once; the end of the session reports idle.
    void deskActivityReports() {
        AlertWorld a;
        auto reports = [&] {
            QList<bool> out;
            for (const auto& r : a.w.srv->requestsTo(QStringLiteral("/svc/push/desk")))
                out << (r.json().contains("active") && r.json()["active"] == true);
            return out;
        };
        AlertCenter& c = a.s.alertCenter();
        c.noteInput();
        QVERIFY(waitUntil([&] { return reports().size() == 1; }));
        a.w.clock->advance(20000);
        c.noteInput();
        c.tickDesk();
        a.w.clock->advance(10000);
        c.tickDesk();  // 30 s since the report, input 10 s ago: repeated
        QVERIFY(waitUntil([&] { return reports().size() == 2; }));
        a.w.clock->advance(50001);
        c.tickDesk();  // 60 s without input
        QVERIFY(waitUntil([&] { return reports().size() == 3; }));
        c.tickDesk();
        c.noteInput();
        QVERIFY(waitUntil([&] { return reports().size() == 4; }));
        a.s.lifeChanged(false);
        QVERIFY(waitUntil([&] { return reports().size() == 5; }));
        QCOMPARE(reports(), (QList<bool>{true, true, false, true, false}));
        a.s.lifeChanged(true);
        c.noteInput();
        QVERIFY(waitUntil([&] { return reports().size() == 6; }));
        a.w.closeSession(a.alice);
        QVERIFY(waitUntil([&] { return reports().size() == 7; }));
        QCOMPARE(reports().last(), false);
    }

    // The keep-only list needs every saved account's user ID; without one it is skipped, and the
    // preferences (muted chats in the model's order, sorted by the client) still go.
    void registerPushWithAnAccountMissingItsID_data() {
        QTest::addColumn<bool>("blankID");
        QTest::newRow("all IDs known") << false;
        QTest::newRow("a saved account without ID") << true;
    }
    void registerPushWithAnAccountMissingItsID() {
        QFETCH(bool, blankID);
        AlertWorld a;
        PushSync::resetForTesting();
        PushSync::hooks().pushDeviceID = [] { return QStringLiteral("rid-1"); };
        SavedAccount bob{QString::fromLatin1(demo::kBob), QString::fromLatin1(demo::kBobPassword), blankID ? QString() : kBobID};
        QVERIFY(!await(LocalStore::saveAccount(bob)));
        a.s.setState([&] {
            a.s.setPushReadyForTest(true);
            a.chat("g:" + kGroup).setMuted(true);
        });
        await(a.s.alertCenter().registerPush());
        // Settled: the client has taken the server's answer (a late answer would outlive the reset).
        QVERIFY(waitUntil([&] { return !PushSync::sentPrefsSignature(kAliceID).isEmpty(); }));
        QCOMPARE(a.w.requestsTo("/svc/push/prefs"), 1);
        QCOMPARE(a.w.requestsTo("/svc/push/device/keep"), blankID ? 0 : 1);
        QCOMPARE(a.w.srv->requestsTo(QStringLiteral("/svc/push/prefs")).first().json()["muted"], Json::array({"g:" + kGroup.toStdString()}));
        PushSync::resetForTesting();
    }
};

QZ_TEST(AlertCenterTest)
#include "alert_center_test.moc"
