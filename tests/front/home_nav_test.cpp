// The home session's navigation core: the one order of the chat list, opening chats with their
// drafts, the close order of Esc and back, stepping, alert follow-ups and the side rail's answers.

#include <QSignalSpy>
#include <QTest>

#include "chat/read_marks.h"
#include "front/chat_list_rows.h"
#include "front/composer.h"
#include "chat/chats.h"
#include "chat/home_store.h"
#include "account/announce_api.h"
#include "chat/alert_center.h"
#include "chat/mention_draft.h"
#include "base/l10n.h"
#include "chat/model_edit.h"
#include "chat/text_sending.h"
#include "front/navigation.h"
#include "chat/channels.h"
#include "chat/people.h"
#include "chat/inbound.h"
#include "chat/presence_tracker.h"
#include "chat/read_cursors.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// "key:title:flags:baseAt" with flags p (pinned), h (hidden); the key's prefix says group or not.
Thread chatFrom(const QString& spec) {
    const QStringList f = spec.split(u':');
    const bool group = f[0] == u'g';
    Thread t(f[1], group, f[2]);
    t.setPinned(f[3].contains(u'p'));
    t.setHidden(f[3].contains(u'h'));
    t.setBaseAt(f[4].toLongLong());
    return t;
}

QStringList keysOf(const QList<const Thread*>& list) {
    QStringList keys;
    for (const Thread* t : list) keys << t->key();
    return keys;
}

Thread& put(HomeSession& s, const QString& spec) { return ModelEdit::model(s).putThread(chatFrom(spec)); }

void open(HomeSession& s, const QString& key, bool keepTab = false) {
    const Thread* t = s.model().thread(key);
    QVERIFY(t);
    s.nav().openThread(*t, keepTab);
}

// What Esc may close, in one line: the open chat (and whether it covers the list), the side
// page, the settings page, the selection and the reply target.
QString snapshot(HomeSession& s) {
    return QStringLiteral("%1%2 side=%3 section=%4 picked=%5 reply=%6")
        .arg(s.model().activeKey().value_or(QStringLiteral("-")), s.nav().chatShown() ? QStringLiteral("+") : QString(),
             s.nav().side() ? Navigation::sideName(*s.nav().side()) : QStringLiteral("-"),
             s.nav().section() ? Navigation::sectionName(*s.nav().section()) : QStringLiteral("-"))
        .arg(s.composer().picked().size())
        .arg(s.composer().replyTo() ? 1 : 0);
}

} // namespace

class HomeNavTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void sortedThreads_data() {
        QTest::addColumn<QStringList>("chats");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The two fixed chats have no activity: they come last, "官方公告" before "收藏夹" by code unit.
        const QString announce = QStringLiteral("u:") + kAnnounceSender;
        const QString saved = QStringLiteral("u:") + QString::fromLatin1(demo::kAliceID);
        QTest::newRow("activity, then pinned first")
            << QStringList{"u:b1:Bob::100", "u:c1:Carol::300", "g:g1:Team:p:50", "g:g2:Club:p:60"} << QString()
            << QStringList{"g:g2", "g:g1", "u:c1", "u:b1", announce, saved};
        QTest::newRow("equal activity by title in code units")
            << QStringList{"u:x2:b::100", "u:x1:B::100", "u:x3:a::100"} << QString()
            << QStringList{"u:x1", "u:x3", "u:x2", announce, saved};
        QTest::newRow("hidden and channel previews left out")
            << QStringList{"u:b1:Bob:h:100", "u:ch-0123456789ab:News::500", "u:c1:Carol::10"} << QString()
            << QStringList{"u:c1", announce, saved};
        QTest::newRow("search in any case on titles") << QStringList{"u:b1:Bobby::100", "u:c1:Carol::300"} << QStringLiteral("  BOB ")
                                                      << QStringList{"u:b1"};
        QTest::newRow("search on IDs as they are")
            << QStringList{"u:zed-Q7:Zed::100", "u:q7:Quinn::50"} << QStringLiteral("q7") << QStringList{"u:q7"};
        QTest::newRow("upper case never matches an ID part")
            << QStringList{"u:zed-Q7:Zed::100"} << QStringLiteral("Q7") << QStringList{};
        QTest::newRow("a hidden chat matching the search stays out")
            << QStringList{"u:b1:Bob:h:100"} << QStringLiteral("bob") << QStringList{};
        QTest::newRow("the fixed chats match the search") << QStringList{} << QStringLiteral("收藏") << QStringList{saved};
    }
    void sortedThreads() {
        QFETCH(QStringList, chats);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        for (const QString& c : chats) ModelEdit::model(s).putThread(chatFrom(c));
        s.nav().setListQuery(query);
        QCOMPARE(keysOf(s.listRows().sortedThreads()), expected);
    }

    // Each Esc closes the innermost thing; the last press of every row finds nothing.
    void escapeOrder_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("two");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("settings page over a chat") << "settings" << true
            << QStringList{"1 u:b1+ side=- section=- picked=0 reply=0", "1 - side=- section=- picked=0 reply=0",
                           "0 - side=- section=- picked=0 reply=0"};
        QTest::newRow("side page over a chat") << "side" << true
            << QStringList{"1 u:b1+ side=- section=- picked=0 reply=0", "1 - side=- section=- picked=0 reply=0",
                           "0 - side=- section=- picked=0 reply=0"};
        QTest::newRow("selection before reply") << "pickReply" << true
            << QStringList{"1 u:b1+ side=- section=- picked=0 reply=1", "1 u:b1+ side=- section=- picked=0 reply=0",
                           "1 - side=- section=- picked=0 reply=0", "0 - side=- section=- picked=0 reply=0"};
        QTest::newRow("one pane: the chat is left, then nothing") << "chat" << false
            << QStringList{"1 u:b1 side=- section=- picked=0 reply=0", "0 u:b1 side=- section=- picked=0 reply=0"};
        QTest::newRow("one pane, no chat") << "none" << false << QStringList{"0 - side=- section=- picked=0 reply=0"};
    }
    void escapeOrder() {
        QFETCH(QString, setup);
        QFETCH(bool, two);
        QFETCH(QStringList, after);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        alice.view.two = two;
        HomeSession& s = *alice.session;
        put(s, "u:b1:Bob::100");
        if (setup != u"none") open(s, "u:b1");
        if (setup == u"settings") {
            s.nav().showTab(2);
            s.nav().openSection(Navigation::SettingsSection::profile);
        } else if (setup == u"side") {
            s.nav().openSide(Navigation::SidePage::downloads);
        } else if (setup == u"pickReply") {
            s.composer().pickThese({QStringLiteral("m1"), QStringLiteral("m2")});
            s.composer().startReply(TextMessage());
        }
        QStringList seen;
        for (qsizetype i = 0; i < after.size(); ++i) {
            const bool used = s.nav().escape();
            seen << QString::number(used) + u' ' + snapshot(s);
        }
        QCOMPARE(seen, after);
    }

    // The shared composer text: kept with the chat it was typed in, the next chat's draft put back;
    // an edit running leaves the stored draft alone, a recording's held text is what is kept.
    void draftsFollowTheChats_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("keptInA");
        QTest::newRow("typed text") << "" << "typed in A";
        QTest::newRow("an edit runs") << "editing" << "old draft";
        QTest::newRow("a recording holds the text") << "held" << "held text";
    }
    void draftsFollowTheChats() {
        QFETCH(QString, state);
        QFETCH(QString, keptInA);
        SessionWorld w;
        HomeSession& s = *w.open(demo::kAlice).session;
        put(s, "u:a1:A::100").setDraft(QStringLiteral("old draft"));
        put(s, "u:b1:B::90").setDraft(QStringLiteral("B's draft"));
        open(s, "u:a1");
        QCOMPARE(s.composer().text(), QStringLiteral("old draft"));
        s.composer().setText(QStringLiteral("typed in A"));
        if (state == u"editing") s.composer().startEditing(TextMessage());
        if (state == u"held") {
            // The recording began over other text, held aside since.
            s.composer().setText(QStringLiteral("held text"));
            s.composer().holdDraft();
            s.composer().setText(QStringLiteral("typed in A"));
        }
        open(s, "u:b1");
        QCOMPARE(s.model().thread(QStringLiteral("u:a1"))->draft(), keptInA);
        QCOMPARE(s.composer().text(), QStringLiteral("B's draft"));
        QVERIFY(!s.composer().editing() && !s.composer().heldDraft());
        // Reopening the open chat keeps its composer as it is.
        s.composer().setText(QStringLiteral("more for B"));
        open(s, "u:b1");
        QCOMPARE(s.composer().text(), QStringLiteral("more for B"));
        open(s, "u:a1");
        QCOMPARE(s.composer().text(), keptInA);
    }

    // A chat left back to the friends tab or the groups page stops being the open one: what was
    // typed there is kept as its draft, so the next chat opened does not replace it.
    void leavingToTheListKeepsTheDraft_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("side");
        QTest::newRow("friends tab") << "friends" << 1 << "-";
        QTest::newRow("groups page") << "groups" << 1 << "groups";
    }
    void leavingToTheListKeepsTheDraft() {
        QFETCH(QString, from);
        QFETCH(int, tab);
        QFETCH(QString, side);
        SessionWorld w;
        HomeSession& s = *w.open(demo::kAlice).session;
        put(s, "u:a1:A::100");
        put(s, "u:b1:B::90");
        // The groups page lies in the right pane of the wide window, opened from the chats tab.
        if (from == u"friends") s.nav().openFromFriends();
        else s.nav().openGroupLayer(false);
        open(s, "u:a1", true);
        s.composer().setText(QStringLiteral("half a thought"));
        s.nav().leaveChat();
        QVERIFY(!s.model().activeKey());
        QCOMPARE(s.nav().tab(), tab);
        QCOMPARE(s.nav().side() ? Navigation::sideName(*s.nav().side()) : QStringLiteral("-"), side);
        open(s, "u:b1");
        open(s, "u:a1");
        QCOMPARE(s.composer().text(), QStringLiteral("half a thought"));
        QVERIFY(waitUntil([&] { return s.store().lastBoxText().contains(QStringLiteral("half a thought")); }));
    }

    // Groups switch to the chats tab unless asked not to; direct chats never change it; the chat's
    // banner goes; a channel
    // preview goes once another chat opens.
    void openingChats() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        ReadMarks::takeCount(put(s, "u:b1:Bob::100"), 4, 0);
        put(s, "g:g1:Team::90");
        put(s, "u:ch-0123456789ab:News::70");
        s.nav().showTab(1);
        s.alertCenter().setBannerForTest(AlertBanner{QStringLiteral("hi"), {}, {}, QStringLiteral("u:b1"), QStringLiteral("Bob")});
        open(s, "u:b1");
        QCOMPARE(s.nav().tab(), 1);
        QVERIFY(!s.alertCenter().banner());
        QCOMPARE(s.model().thread(QStringLiteral("u:b1"))->unread(), 0);
        open(s, "g:g1", true);
        QCOMPARE(s.nav().tab(), 1);
        open(s, "g:g1");
        QCOMPARE(s.nav().tab(), 0);
        open(s, "u:ch-0123456789ab");
        open(s, "u:b1");
        QVERIFY(!s.model().threads().contains(QStringLiteral("u:ch-0123456789ab")));
    }

    // A chat that goes away from under the open view (a peer sealed, a channel forgotten) is left
    // with one set of resets: not shown, no edit, no picked messages, no reply. Another chat's
    // going leaves the open one as it was.
    void chatGoneLeavesTheOpenChat_data() {
        QTest::addColumn<QString>("gone");
        QTest::addColumn<bool>("open");
        QTest::newRow("sealed peer") << "u:b1" << true;
        QTest::newRow("forgotten channel") << "u:ch-0123456789ab" << true;
        QTest::newRow("another peer") << "u:b2" << false;
    }
    void chatGoneLeavesTheOpenChat() {
        QFETCH(QString, gone);
        QFETCH(bool, open);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        put(s, "u:b1:Bob::100");
        put(s, "u:b2:Carol::90");
        put(s, "u:ch-0123456789ab:News::70");
        ::open(s, open ? gone : QStringLiteral("u:b1"));
        const TextMessage m({.clientMsgID = "m1", .sendID = "b1", .text = "hi", .sendTime = 1700000000000LL, .seq = 1});
        s.setState([&] {
            s.nav().showChat(true);
            s.composer().pickThese({QStringLiteral("m1")});
            s.composer().startEditing(m);
            s.composer().startReply(m);
        });
        const QString before = snapshot(s);
        s.setState([&] {
            if (gone.startsWith(u"u:ch-")) s.channels().forgetChannel(gone.mid(2));
            else s.people().sealPeer(gone.mid(2));
        });
        if (!open) {
            QCOMPARE(snapshot(s), before);
            QVERIFY(s.composer().editing());
            return;
        }
        QCOMPARE(snapshot(s), QStringLiteral("- side=- section=- picked=0 reply=0"));
        QVERIFY(!s.composer().editing());
    }

    // Picking a group on the groups page shows its chat with the friends tab; leaving it shows
    // the groups page again.
    void groupsPageRoundTrip() {
        SessionWorld w;
        HomeSession& s = *w.open(demo::kAlice).session;
        s.nav().openSide(Navigation::SidePage::groups);
        GroupRoom g;
        g.groupID = QStringLiteral("g7");
        g.name = QStringLiteral("Hikers");
        s.nav().closeSide(std::any(g));
        QCOMPARE(snapshot(s), QStringLiteral("g:g7+ side=- section=- picked=0 reply=0"));
        QCOMPARE(s.nav().tab(), 1);
        QCOMPARE(s.nav().layerFrom(), QStringLiteral("groups"));
        s.nav().leaveChat();
        QCOMPARE(snapshot(s), QStringLiteral("- side=groups section=- picked=0 reply=0"));
        QCOMPARE(s.nav().tab(), 1);
    }

    void stepChat_data() {
        QTest::addColumn<QString>("open");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        QTest::newRow("next") << "u:a" << 1 << "u:b";
        QTest::newRow("past the last to the first") << "u:c" << 1 << "u:a";
        QTest::newRow("before the first to the last") << "u:a" << -1 << "u:c";
        QTest::newRow("none open, forward: the first") << "" << 1 << "u:a";
        QTest::newRow("none open, back: the last") << "" << -1 << "u:c";
    }
    void stepChat() {
        QFETCH(QString, open);
        QFETCH(int, step);
        QFETCH(QString, expected);
        SessionWorld w;
        HomeSession& s = *w.open(demo::kAlice).session;
        put(s, "u:a:A::300");
        put(s, "u:b:B::200");
        put(s, "u:c:C::100");
        // The fixed chats sit at the end of the list: removed from it here, so the list is a, b, c.
        for (const Thread* t : s.listRows().sortedThreads()) {
            if (t->baseAt() != 0) continue;
            s.chats().hide(t->key(), 1);
        }
        s.nav().showTab(1);
        if (!open.isEmpty()) ::open(s, open);
        s.nav().stepChat(step);
        QCOMPARE(s.model().activeKey().value_or(QString()), expected);
        QCOMPARE(s.nav().tab(), 1);
    }

    // Bob writes to Alice: his chat, opened from the alert while another is shown, lands in the
    // chats tab and pulls history 2 s and 6 s later; once a third chat opens within 2 s, neither
    // follow-up pulls.
    void alertFollowUps_data() {
        QTest::addColumn<bool>("moveOn");
        QTest::newRow("stays") << false;
        QTest::newRow("a third chat within 2 s") << true;
    }
    void alertFollowUps() {
        QFETCH(bool, moveOn);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        QVERIFY(w.connect(alice));
        QVERIFY(w.connect(bob));
        HomeSession& s = *alice.session;
        const QString bobKey = HomeSession::key(QString::fromLatin1(demo::kBobID), false);
        put(s, "u:other:Other::10");
        put(s, "u:third:Third::5");
        open(s, "u:other");
        showOn(alice, QStringLiteral("u:other"));
        s.nav().showTab(1);
        await(bob.session->gateway().sendText(QStringLiteral("see this"), {.recvUserID = QString::fromLatin1(demo::kAliceID)}));
        QVERIFY(waitUntil([&] { return s.model().threads().contains(bobKey); }));
        const int before = w.requestsTo("/api/msg/newest_seq");
        s.nav().openAlertThread(*s.model().thread(bobKey));
        QCOMPARE(s.nav().tab(), 0);
        QCOMPARE(s.model().activeKey(), bobKey);
        showOn(alice, bobKey);
        if (moveOn) {
            w.clock->advance(1000);
            open(s, "u:third");
            showOn(alice, QStringLiteral("u:third"));
        }
        w.clock->advance(2000);
        if (!moveOn) QVERIFY(waitUntil([&] { return w.requestsTo("/api/msg/newest_seq") == before + 1; }));
        w.clock->advance(4000);
        if (!moveOn) QVERIFY(waitUntil([&] { return w.requestsTo("/api/msg/newest_seq") == before + 2; }));
        QTest::qWait(50);
        QCOMPARE(w.requestsTo("/api/msg/newest_seq"), before + (moveOn ? 0 : 2));
    }

    // The screen tells which chat it shows when the navigation changes it; a write never asks it.
    // The chat opened is on screen at once (its friend hears "here"); a burst into it is read as
    // it comes without one look at the screen; closed, it is off screen before the turn ends.
    void screenIsToldNotAsked() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        const QString bob = QString::fromLatin1(demo::kBobID);
        const QString key = HomeSession::key(bob, false);
        s.people().setFriendsForTest({Person{.userID = bob, .nickname = QStringLiteral("Bob")}});
        put(s, "u:" + bob + ":Bob::10");
        alice.view.shownKey = key;
        open(s, key);
        QVERIFY(s.reads().onScreen(key));
        QCOMPARE(s.presence().herePeer(), std::optional<QString>(bob));
        const int asked = alice.view.onScreenReads;
        s.setState([&] {
            for (int i = 1; i <= 20; ++i)
                s.inbound().stage(TextMessage({.clientMsgID = QStringLiteral("b%1").arg(i), .sendID = bob, .recvID = QString::fromLatin1(demo::kAliceID),
                                               .text = QStringLiteral("hi"), .sendTime = 1700000000000LL + i, .seq = i}),
                                  true);
        });
        QCOMPARE(alice.view.onScreenReads, asked);
        const Thread* chat = s.model().thread(key);
        QCOMPARE(chat->unread(), 0);
        QCOMPARE(chat->readSeq(), 20);
        alice.view.shownKey.clear();
        s.nav().closeChat();
        QVERIFY(!s.reads().onScreen(key));
        QVERIFY(!s.presence().herePeer());
    }

    // The rail: the six latest of ten chats without hidden, preview and empty ones; the shown
    // chat marked; muted chats and the shown one out of the count.
    void railAnswers() {
        SessionWorld w;
        HomeSession& s = *w.open(demo::kAlice).session;
        for (int i = 1; i <= 10; ++i) ReadMarks::takeCount(put(s, QStringLiteral("u:c%1:Chat %1::%2").arg(i).arg(i * 100)), i, 0);
        put(s, "u:hid:Hidden:h:5000");
        put(s, "u:ch-0123456789ab:Preview::6000");
        put(s, "u:empty:Empty::0");
        put(s, "u:gone:该账号已注销::50");
        ModelEdit::model(s).thread(QStringLiteral("u:c9"))->setMuted(true);
        QStringList keys;
        for (const Navigation::RailChat& c : s.nav().railRecents()) keys << c.key;
        QCOMPARE(keys, (QStringList{"u:c10", "u:c9", "u:c8", "u:c7", "u:c6", "u:c5"}));
        QCOMPARE(s.nav().railChatsUnread(), 55 - 9);
        open(s, "u:c10");
        QCOMPARE(s.nav().railRecents().first().active, true);
        QCOMPARE(s.nav().railChatsUnread(), 55 - 9 - 10 + 0);
        s.nav().swipeBack();
        QCOMPARE(s.nav().railRecents().first().active, false);
        // Not in the list any more: only back to the home screen.
        s.nav().railOpenChat(QStringLiteral("u:nope"));
        QCOMPARE(s.model().activeKey(), QStringLiteral("u:c10"));
        qzApplyLang(QzLang::en);
        const QString gone = L(QStringLiteral("该账号已注销"));
        for (int i = 1; i <= 10; ++i) ModelEdit::model(s).thread(QStringLiteral("u:c%1").arg(i))->setHidden(true);
        QCOMPARE(s.nav().railRecents().first().title, gone);
        qzApplyLang(QzLang::zh);
        QVERIFY(gone != QStringLiteral("该账号已注销"));

        // The announcements open as from anywhere else: refreshed, and brought forward.
        s.listRows().sortedThreads();
        const int fetched = w.requestsTo("/svc/announce");
        QSignalSpy asked(&s, &HomeSession::openAsked);
        s.nav().railOpenChat(QStringLiteral("u:") + kAnnounceSender);
        QVERIFY(waitUntil([&] { return asked.count() == 1; }));
        QCOMPARE(s.model().activeKey(), QStringLiteral("u:") + kAnnounceSender);
        QVERIFY(waitUntil([&] { return w.requestsTo("/svc/announce") > fetched; }));
    }

    // The kept order moves only the chats that changed, and ends where a sort from scratch ends;
    // the list's change marks name exactly the chats whose rows read something new.
    void keptOrderFollowsChanges_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("marked");
        // Before every change: g:g1 pinned (50), u:c1 (300), u:d1 (200), u:b1 (100).
        QTest::newRow("a new message moves its chat up") << "message b1" << QStringList{"g:g1", "u:b1", "u:c1", "u:d1"}
                                                         << QStringList{"u:b1"};
        QTest::newRow("pinning puts it among the pinned") << "pin d1" << QStringList{"u:d1", "g:g1", "u:c1", "u:b1"}
                                                          << QStringList{"u:d1"};
        QTest::newRow("unpinning puts it by its activity") << "unpin g1" << QStringList{"u:c1", "u:d1", "u:b1", "g:g1"}
                                                           << QStringList{"g:g1"};
        QTest::newRow("hiding takes it out") << "hide c1" << QStringList{"g:g1", "u:d1", "u:b1"} << QStringList{"u:c1"};
        QTest::newRow("unread keeps the place, marks the row") << "unread c1" << QStringList{"g:g1", "u:c1", "u:d1", "u:b1"}
                                                               << QStringList{"u:c1"};
        QTest::newRow("a draft keeps the place, marks the row") << "draft b1" << QStringList{"g:g1", "u:c1", "u:d1", "u:b1"}
                                                                << QStringList{"u:b1"};
        QTest::newRow("a tie goes by the new title") << "tie d1" << QStringList{"g:g1", "u:d1", "u:c1", "u:b1"}
                                                     << QStringList{"u:d1"};
        QTest::newRow("a new chat takes its place") << "add e1" << QStringList{"g:g1", "u:c1", "u:e1", "u:d1", "u:b1"}
                                                    << QStringList{"u:e1"};
        QTest::newRow("a removed chat leaves") << "remove c1" << QStringList{"g:g1", "u:d1", "u:b1"} << QStringList{"u:c1"};
        QTest::newRow("a chat replaced in place moves") << "replace b1" << QStringList{"g:g1", "u:b1", "u:c1", "u:d1"}
                                                        << QStringList{"u:b1"};
        QTest::newRow("nothing changed") << "none" << QStringList{"g:g1", "u:c1", "u:d1", "u:b1"} << QStringList{};
    }
    void keptOrderFollowsChanges() {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, marked);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        for (const QString& c : QStringList{"u:b1:Bob::100", "u:c1:Carol::300", "u:d1:Dave::200", "g:g1:Team:p:50"})
            ModelEdit::model(s).putThread(chatFrom(c));
        const auto listed = [&] {
            QStringList keys = keysOf(s.listRows().sortedThreads());
            // The account's own chats (the two fixed ones) stay out of the comparison.
            static const QStringList mine{"u:b1", "u:c1", "u:d1", "u:e1", "g:g1"};
            keys.removeIf([](const QString& k) { return !mine.contains(k); });
            return keys;
        };
        listed();
        ModelEdit::model(s).takeChanged();
        const auto chat = [&](const char* key) { return ModelEdit::model(s).thread(QString::fromLatin1(key)); };
        const QStringList words = change.split(u' ');
        const QString& what = words[0];
        const QByteArray who = (words.value(1).startsWith(u'g') ? "g:" : "u:") + words.value(1).toLatin1();
        if (what == u"message") {
            TextMessageFields f;
            f.clientMsgID = QStringLiteral("m-new");
            f.sendID = QStringLiteral("b1");
            f.recvID = QString::fromLatin1(demo::kAliceID);
            f.sendTime = 400;
            f.text = QStringLiteral("hi");
            ChatModel::insertByTime(*chat(who), TextMessage(f));
        } else if (what == u"pin") {
            chat(who)->setPinned(true);
        } else if (what == u"unpin") {
            chat(who)->setPinned(false);
        } else if (what == u"hide") {
            chat(who)->setHidden(true);
        } else if (what == u"unread") {
            ReadMarks::takeCount(*chat(who), 3, 0);
        } else if (what == u"draft") {
            chat(who)->setDraft(QStringLiteral("typing"));
        } else if (what == u"tie") {
            chat(who)->setBaseAt(300);
            chat(who)->setTitle(QStringLiteral("Adam"));
        } else if (what == u"add") {
            put(s, QStringLiteral("u:e1:Eve::250"));
        } else if (what == u"remove") {
            ModelEdit::model(s).dropThread(QString::fromLatin1(who));
        } else if (what == u"replace") {
            put(s, QStringLiteral("u:b1:Bob::350"));
        }
        QCOMPARE(listed(), expected);
        QStringList changed = ModelEdit::model(s).takeChanged();
        changed.sort();
        QCOMPARE(changed, marked);
        // A sort from scratch (another search and back) agrees with the kept order.
        s.nav().setListQuery(QStringLiteral("x"));
        s.listRows().sortedThreads();
        s.nav().setListQuery({});
        QCOMPARE(listed(), expected);
    }

    // What the list and its rows keep of a chat to tell a change holds no copy of its messages: a
    // copy would make every message of a burst copy the whole list. A message changed in place is
    // still a change of the row.
    void rowsHoldNoCopyOfTheMessages() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        const QString key = put(s, QStringLiteral("u:b1:Bob::100")).key();
        const QString carol = put(s, QStringLiteral("u:c1:Carol::450")).key();
        const auto before = [&](const QString& a, const QString& b) {
            const QStringList keys = keysOf(s.listRows().sortedThreads());
            return keys.indexOf(a) >= 0 && keys.indexOf(a) < keys.indexOf(b);
        };
        const auto bob = [&] { return ModelEdit::model(s).thread(key); };
        const auto message = [](const char* id, qint64 at) {
            TextMessageFields f;
            f.clientMsgID = QString::fromLatin1(id);
            f.sendID = QStringLiteral("b1");
            f.recvID = QString::fromLatin1(demo::kAliceID);
            f.sendTime = at;
            f.text = QStringLiteral("hi");
            return TextMessage(f);
        };
        bob()->mutableMessages().reserve(8);
        ChatModel::insertByTime(*bob(), message("m1", 400));
        QVERIFY(before(carol, key));
        ModelEdit::model(s).takeChanged();
        const TextMessage* held = bob()->messages().constData();
        ChatModel::insertByTime(*bob(), message("m2", 500));
        QCOMPARE(bob()->messages().constData(), held);
        QCOMPARE(ModelEdit::model(s).takeChanged(), QStringList{key});
        QVERIFY(before(key, carol));

        bob()->mutableMessages()[0] = bob()->messages()[0].copyWith({.localStatus = QStringLiteral("failed")});
        QCOMPARE(ModelEdit::model(s).takeChanged(), QStringList{key});
        QCOMPARE(ModelEdit::model(s).takeChanged(), QStringList{});
    }

    // The fixed chats are made once and kept with the chats; a removed saved-messages chat stays out.
    void sortedThreadsMakesTheFixedChatsOnce() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        const QString saved = QStringLiteral("u:") + QString::fromLatin1(demo::kAliceID);
        s.listRows().sortedThreads();
        QVERIFY(waitUntil([&] { return s.store().lastBoxText().contains(kAnnounceSender); }));
        const int size = s.model().threads().size();
        ModelEdit::model(s).thread(saved)->setHidden(true);
        ModelEdit::model(s).thread(saved)->setDismissedAt(5);
        QVERIFY(!keysOf(s.listRows().sortedThreads()).contains(saved));
        QCOMPARE(s.model().threads().size(), size);
    }
};

QZ_TEST(HomeNavTest)
#include "home_nav_test.moc"
