// The chat model's rules without a session: merging a copy into a kept message, greetings before
// the friend notice, unread counts, @me, and the replay of edits, hides, pins, auto-delete and
// wipes.

#include <QTest>
#include <nlohmann/json.hpp>

#include "account/announce_api.h"
#include "chat/chat_model.h"
#include "chat/read_marks.h"
#include "chat_fixture.h"
#include "clock.h"
#include "qz_test.h"
#include "base/l10n.h"

using namespace qz;
using namespace qz::test;

namespace {
struct Host : ChatModelHost {
    QString name;
    bool onScreen = false;
    QString myNickname() const override { return name; }
    bool viewing(const Thread&) const override { return onScreen; }
};

QString pinText(const QString& id, bool remove = false, qint64 seq = 0) {
    return dumpJson({{"id", id.toStdString()}, {"text", "label"}, {"name", "Bob"}, {"remove", remove}, {"seq", seq}});
}
QString editText(const QString& target, const QString& text) {
    return dumpJson({{"target", target.toStdString()}, {"text", text.toStdString()}});
}
} // namespace

class ChatModelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void keysAndConversations() {
        ChatModel m(kMe);
        QCOMPARE(m.threadKey(dm("a", 1, "x", 0, {}, kMe)), "u:" + kPeer);
        QCOMPARE(m.threadKey(dm("a", 1)), "u:" + kPeer);
        QCOMPARE(m.threadKey(gm("g1", "a", 1, kMe)), QStringLiteral("g:g1"));
        QCOMPARE(m.conversationOf(Thread(kMe, false, {})), "si_" + kMe + "_" + kMe);
        QCOMPARE(m.conversationOf(Thread(QStringLiteral("0999"), false, {})), "si_0999_" + kMe);
        QCOMPARE(m.conversationOf(Thread(QStringLiteral("g1"), true, {})), QStringLiteral("sg_g1"));
    }

    // A direct chat with someone who is no friend has no title of its own: made with the ID (or
    // the name learnt before), it goes by the name learnt of the person, from their messages (in
    // the chat or a group) or a group's member list; a chat made after the name was learnt starts
    // with it. A title of its own (a friend's remark) and the gone account's title stay.
    void directChatTakesTheLearntName_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("earlier");   // a name learnt before, "" none
        QTest::addColumn<QString>("via");       // "direct", "group" message or "member" list
        QTest::addColumn<QString>("shown");
        QTest::newRow("titled by the ID") << kPeer << "" << "direct" << "Carol";
        QTest::newRow("untitled, named in a group") << "" << "" << "group" << "Carol";
        QTest::newRow("named by a member list") << kPeer << "" << "member" << "Carol";
        QTest::newRow("the name learnt before") << "Caro" << "Caro" << "direct" << "Carol";
        QTest::newRow("a title of its own") << "Mom" << "Caro" << "direct" << "Mom";
        QTest::newRow("a gone account") << "该账号已注销" << "该账号已注销" << "direct" << "该账号已注销";
    }
    void directChatTakesTheLearntName() {
        QFETCH(QString, title);
        QFETCH(QString, earlier);
        QFETCH(QString, via);
        QFETCH(QString, shown);
        ChatModel m(kMe);
        if (!earlier.isEmpty()) m.keepName(dm("a0", 1).copyWith({.senderName = earlier}));
        Thread& chat = m.putThread(Thread(kPeer, false, title));
        if (via == u"member") m.setNickname(kPeer, QStringLiteral("Carol"));
        else m.keepName((via == u"group" ? gm("g1", "a1", 2, kPeer) : dm("a1", 2)).copyWith({.senderName = QStringLiteral("Carol")}));
        QCOMPARE(chat.title(), shown);
        // My own messages name nobody.
        m.keepName(dm("a2", 3, "hi", 0, {}, kMe).copyWith({.senderName = QStringLiteral("Me")}));
        QCOMPARE(chat.title(), shown);
    }
    void newDirectChatStartsWithTheLearntName() {
        ChatModel m(kMe);
        QCOMPARE(m.threadForIncoming(dm("a1", 1)).title(), kPeer);
        m.keepName(gm("g1", "a0", 1, kPeer).copyWith({.senderName = QStringLiteral("Carol")}));
        QCOMPARE(m.threadForIncoming(dm("a1", 2)).title(), QStringLiteral("Carol"));
    }

    // A pending send with a local file, then the server's copy (push, then the same from a pull).
    void mergeKeepsOneCopyWithServerFields() {
        const TextMessage pending({.clientMsgID = "c1", .sendID = kMe, .recvID = kPeer, .sendTime = 100,
                                   .mediaKind = "image", .mediaURL = "/tmp/pick.png", .mediaWidth = 40,
                                   .localStatus = "pending", .localBytes = QByteArray("png")});
        const TextMessage server({.clientMsgID = "c1", .sendID = kMe, .recvID = kPeer, .sendTime = 105, .seq = 9,
                                  .mediaKind = "image", .mediaURL = "https://media.mivora.test/p.png"});
        const TextMessage merged = ChatModel::mergeKept(pending, server);
        QCOMPARE(merged.seq(), 9);
        QCOMPARE(merged.localStatus(), QString());
        QCOMPARE(merged.mediaURL(), QStringLiteral("https://media.mivora.test/p.png"));
        QCOMPARE(merged.localBytes(), std::optional<QByteArray>("png"));
        QCOMPARE(merged.mediaWidth(), 40);
        QCOMPARE(merged.sendTime(), 105);
        // A later copy that carries a local path never replaces the server URL.
        QCOMPARE(ChatModel::mergeKept(merged, pending).mediaURL(), QStringLiteral("https://media.mivora.test/p.png"));
        // A video's copy names only its type; the file's name stays, and a copy alone keeps its own.
        const TextMessage clip = pending.copyWith({.mediaKind = QStringLiteral("video"), .mediaName = QStringLiteral("first.mp4")});
        const TextMessage clipCopy = server.copyWith({.mediaKind = QStringLiteral("video"), .mediaName = QStringLiteral("mp4")});
        QCOMPARE(ChatModel::mergeKept(clip, clipCopy).mediaName(), QStringLiteral("first.mp4"));
        QCOMPARE(ChatModel::mergeKept(clipCopy.copyWith({.mediaName = QString()}), clipCopy).mediaName(), QStringLiteral("mp4"));
        // So does a GIF's, whose copy is named "clip.gif" whatever was sent.
        const TextMessage gif = pending.copyWith({.mediaName = QStringLiteral("anim.gif")});
        const TextMessage gifCopy = server.copyWith({.mediaName = QStringLiteral("clip.gif")});
        QCOMPARE(ChatModel::mergeKept(gif, gifCopy).mediaName(), QStringLiteral("anim.gif"));
        QCOMPARE(ChatModel::mergeKept(gifCopy, gifCopy).mediaName(), QStringLiteral("clip.gif"));
    }

    // The server's copy of a failed send: a failure that had no answer (a time-out, a lost link,
    // the app stopped) was sent after all; the server's refusal stays failed. The picked file is
    // kept while the send is unsettled, and only then.
    void failedMeetsTheServersCopy_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<qint64>("seq");
        QTest::addColumn<QString>("merged");
        QTest::addColumn<bool>("keptRefused");
        QTest::newRow("no answer, copy with seq") << "failed" << false << qint64(14) << "" << false;
        QTest::newRow("refused, copy with seq") << "failed" << true << qint64(14) << "failed" << true;
        QTest::newRow("pending, copy with seq") << "pending" << false << qint64(14) << "" << false;
        QTest::newRow("no answer, copy without seq") << "failed" << false << qint64(0) << "failed" << false;
        QTest::newRow("refused, copy without seq") << "failed" << true << qint64(0) << "failed" << true;
    }
    void failedMeetsTheServersCopy() {
        QFETCH(QString, status);
        QFETCH(bool, refused);
        QFETCH(qint64, seq);
        QFETCH(QString, merged);
        QFETCH(bool, keptRefused);
        const TextMessage kept({.clientMsgID = "c1", .sendID = kMe, .recvID = kPeer, .sendTime = 100, .mediaKind = "file",
                                .mediaName = "a.iso", .localStatus = status, .localPath = "/home/a/a.iso", .sendRefused = refused});
        const TextMessage copy({.clientMsgID = "c1", .sendID = kMe, .recvID = kPeer, .sendTime = 105, .seq = seq,
                                .mediaKind = "file", .mediaURL = "https://media.mivora.test/a.iso"});
        const TextMessage m = ChatModel::mergeKept(kept, copy);
        QCOMPARE(m.localStatus(), merged);
        QCOMPARE(m.sendRefused(), keptRefused);
        QCOMPARE(m.seq(), seq);
        QCOMPARE(m.localPath(), merged.isEmpty() ? QString() : QStringLiteral("/home/a/a.iso"));
    }

    void mergeOnlyTheSameSenderAndChat() {
        ChatModel m(kMe);
        const TextMessage mine = dm("c1", 1, "mine", 0, {}, kMe);
        QVERIFY(m.mayMerge(mine, dm("c1", 2, "mine", 5, {}, kMe)));
        QVERIFY(!m.mayMerge(mine, dm("c1", 2, "forged")));
        QVERIFY(!m.mayMerge(mine, gm("g1", "c1", 2, kMe)));
    }

    void greetingsBeforeFriendNotice_data() {
        QTest::addColumn<qint64>("wipeAt");
        QTest::addColumn<qint64>("noticeAt");
        QTest::addColumn<qint64>("greetingAt");
        QTest::addColumn<qint64>("greetingAfter");
        QTest::addColumn<qint64>("noticeAfter");
        QTest::newRow("after the notice") << qint64(0) << qint64(500) << qint64(900) << qint64(499) << qint64(500);
        QTest::newRow("before stays") << qint64(0) << qint64(500) << qint64(200) << qint64(200) << qint64(500);
        QTest::newRow("wiped just before") << qint64(1000) << qint64(1001) << qint64(1500) << qint64(1001) << qint64(1002);
    }
    void greetingsBeforeFriendNotice() {
        QFETCH(qint64, wipeAt);
        QFETCH(qint64, noticeAt);
        QFETCH(qint64, greetingAt);
        Thread t(kPeer, false, {});
        t.setWipeAt(wipeAt);
        ChatModel::insertByTime(t, dm("friend-" + kMe + "-" + kPeer + "-1", noticeAt, "x", 0, "notice"));
        ChatModel::insertByTime(t, dm("greet-" + kPeer + "-" + kMe + "-1", greetingAt, "hello"));
        ChatModel::pinGreetings(t);
        QCOMPARE(idsOf(t.messages()).first().left(6), QStringLiteral("greet-"));
        QTEST(t.messages()[0].sendTime(), "greetingAfter");
        QTEST(t.messages()[1].sendTime(), "noticeAfter");
    }

    void unreadCounts() {
        ChatModel m(kMe);
        Thread t(kPeer, false, {});
        ReadMarks::takeCount(t, 0, 2);
        t.mutableMessages() << dm("old", 1, "x", 2) << dm("new", 2, "x", 3) << dm("local", 3, "x", 0)
                   << dm("mine", 4, "x", 4, {}, kMe) << dm("r", 5, "{}", 5, "react") << dm("e", 6, "{}", 6, "edit")
                   << dm("p", 7, "{}", 7, "pin") << dm("h", 8, R"({"ids":["x"],"seqs":[1]})", 8, "hide")
                   << dm("t", 9, R"({"days":7})", 9, "ttl") << dm("i", 10, callText("invite", "k"), 10, "call")
                   << dm("c1", 11, callText("hangup", "k", 20), 11, "call")
                   << dm("c2", 12, callText("drop", "k", 20), 12, "call")
                   << dm("f", 13, callText("hangup", "z", 20, kStranger, kMe), 13, "call");
        // new, the hide note, the ttl notice and the one kept call record (not the made-up one)
        QCOMPARE(m.countUnread(t), 4);
        ReadMarks::raiseReadSeq(t, 100, kMe);
        QCOMPARE(t.unread(), 0);
        ReadMarks::raiseGreeting(t, kMe);
        QCOMPARE(t.unread(), 1);
        ReadMarks::readAll(t);
        QCOMPARE(t.unread(), 0);
        QVERIFY(!t.greetAlert());
        QCOMPARE(t.readSeq(), 100);
    }

    // Read up to seq 5; the last pull handed over seqs 101..105 only, so 6..100 were left on the
    // server: each counts unless the chat knows better.
    void unreadPastWhatIsHeld_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<qint64>("unread");
        QTest::newRow("nothing more known") << "" << qint64(100);
        QTest::newRow("paged in since") << "paged" << qint64(100);
        QTest::newRow("paged in, reactions") << "reactions" << qint64(98);
        QTest::newRow("hidden by a note") << "hidden" << qint64(99);
        QTest::newRow("mine at 60") << "mine" << qint64(45);
        QTest::newRow("read past the range") << "read" << qint64(5);
        QTest::newRow("cleared since the pull") << "cleared" << qint64(0);
        QTest::newRow("the chat with myself") << "saved" << qint64(5);
    }
    void unreadPastWhatIsHeld() {
        QFETCH(QString, change);
        ChatModel m(kMe);
        Thread t(change == u"saved" ? kMe : kPeer, false, {});
        ReadMarks::takeCount(t, 0, 5);
        ReadMarks::takeUnpulled(t, 6, 100);
        for (qint64 s = 101; s <= 105; ++s) t.mutableMessages() << dm(QString::number(s), s, "x", s);
        if (change == u"paged")
            for (qint64 s = 40; s < 50; ++s) ChatModel::insertByTime(t, dm(QString::number(s), s, "x", s));
        if (change == u"reactions")
            for (qint64 s = 40; s < 42; ++s) ChatModel::insertByTime(t, dm(QString::number(s), s, R"({"emoji":"x","id":"101"})", s, "react"));
        if (change == u"hidden") t.mutableMessages() << dm("h", 106, R"({"ids":["a","b"],"seqs":[10,11]})", 106, "hide");
        if (change == u"mine") ChatModel::insertByTime(t, dm("m", 60, "x", 60, {}, kMe));
        if (change == u"read") ReadMarks::takeCount(t, 0, 100);
        if (change == u"cleared") t.mutableMessages().clear();
        ReadMarks::recount(t, kMe);
        QTEST(t.unread(), "unread");
    }

    void mentionsMe_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("mentioned");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("me");
        QTest::newRow("by name") << "hey @Ann look" << QStringList{} << "" << true;
        QTest::newRow("map with me") << "hey" << QStringList{kMe} << "" << true;
        QTest::newRow("map without me") << "hey @Ann" << QStringList{kPeer} << "" << false;
        QTest::newRow("no @") << "Ann" << QStringList{} << "" << false;
        QTest::newRow("service kind") << "@Ann" << QStringList{kMe} << "notice" << false;
    }
    void mentionsMe() {
        QFETCH(QString, text);
        QFETCH(QStringList, mentioned);
        QFETCH(QString, kind);
        Host host;
        host.name = QStringLiteral(" Ann ");
        ChatModel m(kMe, &host);
        MentionMap map;
        for (const QString& id : mentioned) map.insert(id, QStringLiteral("x"));
        TextMessageFields f = gm("g1", "a", 1, kPeer, text, 1, kind).fields();
        f.mentions = map;
        QTEST(m.mentionsMe(TextMessage(f)), "me");
    }

    void edits() {
        ChatModel m(kMe);
        Thread t(kPeer, false, {});
        t.mutableMessages() << dm("e0", 1, editText("late", "early edit"), 0, "edit") << dm("m1", 2, "one")
                   << dm("e1", 3, editText("m1", "first"), 0, "edit") << dm("e2", 4, editText("m1", "second"), 0, "edit")
                   << dm("e3", 5, editText("m1", "not yours"), 0, "edit", kMe) << dm("e4", 6, "garbled", 0, "edit");
        m.replayThread(t);
        QCOMPARE(t.messages()[1].text(), QStringLiteral("second"));
        // The target of the first edit arrives later (a history page) and takes the edit.
        ChatModel::insertByTime(t, dm("late", 0, "original"));
        m.replayThread(t);
        QCOMPARE(t.messages()[0].text(), QStringLiteral("early edit"));
    }

    // Staging replays only the new message where nothing can touch it, else the whole chat:
    // either way the chat ends as a whole replay (greetings first) leaves it, message by message.
    void stagedReplayMatchesWhole_data() {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QList<TextMessage>>("kept");
        QTest::addColumn<QList<TextMessage>>("staged");
        const auto g = [](const QString& id, qint64 at, const QString& text = QStringLiteral("hi"), const QString& kind = {}) {
            return gm(QStringLiteral("g1"), id, at, kPeer, text, 0, kind);
        };
        const QString hideLater = R"({"ids":["gone"],"seqs":[7]})";
        QTest::newRow("plain after plain") << false << QList{dm("m1", 1), dm("m2", 2)} << QList{dm("m3", 3), dm("m4", 4), dm("m5", 4)};
        QTest::newRow("into an empty chat") << false << QList<TextMessage>{} << QList{dm("m1", 1), dm("m2", 2)};
        QTest::newRow("edited before it came") << false << QList{dm("m1", 1), dm("e1", 2, editText("late", "early edit"), 0, "edit")}
                                               << QList{dm("m2", 3), dm("late", 4, "original"), dm("m3", 5)};
        QTest::newRow("hidden before it came") << false << QList{dm("m1", 1), dm("h1", 2, hideLater, 0, "hide")}
                                               << QList{dm("m2", 3), dm("gone", 4), dm("m3", 5)};
        QTest::newRow("hidden by my note") << false << QList{dm("m1", 1), dm("h1", 2, hideLater, 0, "hide", kMe)} << QList{dm("gone", 4)};
        QTest::newRow("pinned before it came") << false << QList{dm("m1", 1, "one", 1), dm("p1", 2, pinText("later"), 0, "pin"), dm("p2", 3, pinText("m1"), 0, "pin")}
                                               << QList{dm("later", 4), dm("m2", 5)};
        QTest::newRow("a hide note in plain text") << false << QList{dm("m1", 1), dm("m2", 2)}
                                                   << QList{dm("m3", 3), dm("h1", 4, R"( {"ids":["m1","m3"],"seqs":[1,3]})"), dm("m4", 5)};
        QTest::newRow("an edit") << false << QList{dm("m1", 1), dm("m2", 2)} << QList{dm("e1", 3, editText("m1", "new"), 0, "edit"), dm("m3", 4)};
        QTest::newRow("a pin and an auto-delete") << false << QList{dm("m1", 1)}
                                                  << QList{dm("p1", 2, pinText("m1"), 0, "pin"), dm("t1", 3, R"({"days":7})", 0, "ttl"), dm("m2", 4)};
        QTest::newRow("older than the last") << false << QList{dm("m1", 1), dm("e1", 5, editText("mid", "edited"), 0, "edit"), dm("m2", 6)}
                                             << QList{dm("mid", 3), dm("m0", 0), dm("m3", 7)};
        QTest::newRow("greeting after the notice") << false << QList{dm("friend-" + kMe + "-" + kPeer + "-1", 500, "x", 0, "notice"), dm("m1", 600)}
                                                   << QList{dm("greet-" + kPeer + "-" + kMe + "-1", 900, "hello"), dm("m2", 1000)};
        QTest::newRow("notice after a greeting") << false << QList{dm("greet-" + kPeer + "-" + kMe + "-1", 900, "hello"), dm("m1", 950)}
                                                 << QList{dm("friend-" + kMe + "-" + kPeer + "-1", 1000, "x", 0, "notice"), dm("m2", 1100)};
        QTest::newRow("group") << true << QList{g("m1", 1), g("h1", 2, hideLater, "hide"), g("e1", 3, editText("late", "edited"), "edit")}
                               << QList{g("m2", 4), g("gone", 5), g("late", 6), g("m3", 7)};
    }
    void stagedReplayMatchesWhole() {
        QFETCH(bool, group);
        QFETCH(QList<TextMessage>, kept);
        QFETCH(QList<TextMessage>, staged);
        ChatModel staging(kMe), whole(kMe);
        Thread a(group ? QStringLiteral("g1") : kPeer, group, {});
        a.setMessages(kept);
        staging.replayThread(a);
        Thread b = a;
        const auto state = [](const Thread& t) {
            QStringList out;
            for (const TextMessage& m : t.messages()) out << m.clientMsgID() + "@" + QString::number(m.sendTime()) + ":" + m.text();
            for (const GroupPin& p : t.pins()) out << "pin " + p.id;
            out << "days " + QString::number(t.autoDeleteDays());
            return out;
        };
        for (const TextMessage& m : staged) {
            ChatModel::insertByTime(a, m);
            staging.replayStaged(a, m);
            ChatModel::insertByTime(b, m);
            ChatModel::pinGreetings(b);
            whole.replayThread(b);
            QCOMPARE(state(a), state(b));
        }
        // And a chat changed behind the staging's back is replayed whole again.
        a.mutableMessages().removeFirst();
        b.mutableMessages().removeFirst();
        const TextMessage last = group ? gm(QStringLiteral("g1"), QStringLiteral("gone"), 99, kPeer) : dm(QStringLiteral("gone"), 99);
        if (ChatModel::indexOfId(a, last.clientMsgID()) >= 0) return;
        ChatModel::insertByTime(a, last);
        staging.replayStaged(a, last);
        ChatModel::insertByTime(b, last);
        ChatModel::pinGreetings(b);
        whole.replayThread(b);
        QCOMPARE(state(a), state(b));
    }

    void hidesRemoveNowAndLater() {
        ChatModel m(kMe);
        Thread t(kPeer, false, {});
        t.mutableMessages() << dm("a", 1) << dm("b", 2) << dm("h", 3, R"({"ids":["a","h"],"seqs":[1]})") << dm("c", 4);
        m.replayThread(t);
        QCOMPARE(idsOf(t.messages()), (QStringList{"b", "h", "c"}));
        ChatModel::insertByTime(t, dm("a", 1));
        m.replayThread(t);
        QCOMPARE(idsOf(t.messages()), (QStringList{"b", "h", "c"}));
    }

    void directPins() {
        ChatModel m(kMe);
        Thread t(kPeer, false, {});
        t.mutableMessages() << dm("m1", 1, "one", 1) << dm("m2", 2, "two", 2);
        t.mutableMessages() << dm("p1", 3, pinText("m2", false, 2), 0, "pin") << dm("p2", 4, pinText("m1", false, 1), 0, "pin")
                   << dm("p3", 5, pinText("m1", false, 1), 0, "pin");
        qint64 time = 6;
        m.replayThread(t);
        QCOMPARE(t.pins().size(), 2);
        QCOMPARE(t.pins()[0].id, QStringLiteral("m1"));  // chat order, not pin order
        t.mutableMessages() << dm("p4", time++, pinText("m1", true), 0, "pin");
        m.replayThread(t);
        QCOMPARE(t.pins().size(), 1);
        for (int i = 0; i < 25; ++i) t.mutableMessages() << dm(QStringLiteral("q%1").arg(i), time++, pinText(QStringLiteral("x%1").arg(i)), 0, "pin");
        m.replayThread(t);
        QCOMPARE(t.pins().size(), ChatModel::kMaxDirectPins);
        // Groups keep their pins on the group record.
        Thread g(QStringLiteral("g1"), true, {});
        g.mutableMessages() << gm("g1", "p", 1, kPeer, pinText("m1"), 0, "pin");
        m.replayThread(g);
        QVERIFY(g.pins().isEmpty());
    }

    void autoDelete_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("days");
        QTest::newRow("latest wins") << QStringList{R"({"days":7})", R"({"days":30})"} << 30;
        QTest::newRow("3 is off") << QStringList{R"({"days":3})"} << 0;
        QTest::newRow("days as text") << QStringList{R"({"days":"15"})"} << 15;
        QTest::newRow("not json keeps") << QStringList{"auto delete"} << 1;
        QTest::newRow("no days keeps") << QStringList{R"({"name":"x"})"} << 1;
    }
    void autoDelete() {
        QFETCH(QStringList, texts);
        ChatModel m(kMe);
        Thread t(kPeer, false, {});
        t.setAutoDeleteDays(1);
        for (int i = 0; i < texts.size(); ++i) t.mutableMessages() << dm(QStringLiteral("t%1").arg(i), 10, texts[i], 0, "ttl");
        m.replayThread(t);
        QTEST(t.autoDeleteDays(), "days");
    }

    void wipes_data() {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<qint64>("dismissedAt");
        QTest::addColumn<bool>("onScreen");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("emptied") << kPeer << true << qint64(0) << false << true;
        QTest::newRow("emptied but shown") << kPeer << true << qint64(0) << true << false;
        QTest::newRow("saved messages") << kMe << true << qint64(0) << false << false;
        QTest::newRow("announcements") << kAnnounceSender << true << qint64(0) << false << false;
        QTest::newRow("kept messages") << kPeer << false << qint64(0) << false << false;
        QTest::newRow("dismissed") << kPeer << false << qint64(5) << true << true;
    }
    void wipes() {
        QFETCH(QString, peer);
        QFETCH(bool, emptied);
        QFETCH(qint64, dismissedAt);
        QFETCH(bool, onScreen);
        Host host;
        host.onScreen = onScreen;
        ChatModel m(kMe, &host);
        Thread t(peer, false, {});
        t.setDismissedAt(dismissedAt);
        t.mutableMessages() << dm("zero", 0) << dm("one", 1) << dm("w1", 50, "x", 0, "wipe") << dm("before", 99)
                   << dm("w2", 100, "x", 0, "wipe");
        if (!emptied) t.mutableMessages() << dm("at", 100) << dm("after", 101);
        m.applyDirectWipe(t);
        QCOMPARE(t.wipeAt(), 100);
        QCOMPARE(idsOf(t.messages()), emptied ? QStringList{"zero"} : (QStringList{"zero", "at", "after"}));
        if (emptied) {  // the message without a time stays; take it away to see the emptied chat
            t.mutableMessages().clear();
            t.setHidden(false);
            m.applyDirectWipe(t);
        }
        QTEST(t.hidden(), "hidden");
    }

    void wipeFromTheFutureCountsAsNow() {
        FakeClock clock;
        ChatModel m(kMe);
        Thread t(kPeer, false, {});
        t.mutableMessages() << dm("w", clock.now() + 86400000, "x", 0, "wipe");
        m.applyDirectWipe(t);
        QCOMPARE(t.wipeAt(), clock.now());
        // A local message planted after a wipe lies after its mark, not a second before now.
        t.setWipeAt(clock.now() + 60000);
        QCOMPARE(m.afterWipe(&t, -1000), clock.now() + 60001);
        QCOMPARE(m.afterWipe(nullptr, -1000), clock.now() - 1000);
    }

    void dropRemovesEverywhere() {
        ChatModel m(kMe);
        Thread& a = m.putThread(Thread(kPeer, false, {}));
        a.mutableMessages() << dm("x", 1) << dm("y", 2);
        Thread& g = m.putThread(Thread(QStringLiteral("g1"), true, {}));
        g.mutableMessages() << gm("g1", "x", 1, kPeer);
        ReadMarks::setMentions(g, {"x", "z", "x"});
        QVERIFY(m.drop(QStringLiteral("x")));
        QCOMPARE(idsOf(m.thread("u:" + kPeer)->messages()), QStringList{"y"});
        QVERIFY(m.thread("g:g1")->messages().isEmpty());
        QCOMPARE(m.thread("g:g1")->mentions(), (QStringList{"z", "x"}));
        QVERIFY(!m.drop(QString()));
    }
};

QZ_TEST(ChatModelTest)
#include "chat_model_test.moc"
