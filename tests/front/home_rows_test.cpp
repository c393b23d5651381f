// The chat list's row values: previews, names, delivery marks, the order of the list, the tab
// counts and the record kept per chat, on a session that never connects.

#include <QSignalSpy>

#include "chat/read_marks.h"
#include "front/chat_list_rows.h"
#include "base/alert_line.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/person_color.h"
#include "chat/alert_center.h"
#include "chat/home_account.h"
#include "front/home_session.h"
#include "chat/group_mentions.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/read_cursors.h"
#include "chat/inbound.h"
#include "front/navigation.h"
#include "chat/row_rules.h"
#include "../chat/chat_fixture.h"
#include "kit/kx_style_text.h"
#include "qz_test.h"
#include "server/channel_api_records.h"
#include "server/social_api.h"

using namespace qz;
using namespace qz::test;

namespace {

const QString kRowsGroup = QStringLiteral("g100");

Person rowFriend(const QString& id, const QString& nickname, const QString& remark = {}, const QString& custom = {}) {
    Person p;
    p.userID = id;
    p.nickname = nickname;
    p.remark = remark;
    p.customID = custom;
    return p;
}

TextMessage rowMedia(const QString& id, qint64 time, const QString& kind, const QString& name, qint64 seconds, const QString& from) {
    return TextMessage({.clientMsgID = id, .sendID = from, .text = QString(), .sendTime = time, .groupID = kRowsGroup,
                        .mediaKind = kind, .mediaName = name, .mediaSeconds = seconds});
}

TextMessage captioned(const TextMessage& m, const QString& caption) {
    TextMessageFields f = m.fields();
    f.text = caption;
    return TextMessage(f);
}

TextMessage carded(const QString& id, qint64 time, const QString& card, const QString& from, bool group = true) {
    return TextMessage({.clientMsgID = id, .sendID = from, .recvID = group ? QString() : (from == kMe ? kPeer : kMe),
                        .text = QStringLiteral("card"), .sendTime = time, .groupID = group ? kRowsGroup : QString(), .card = card});
}

QString channelCard(bool isPublic) {
    ChannelCard c;
    c.channelID = QStringLiteral("ch-0123456789ab");
    c.name = QStringLiteral("Tech");
    c.isPublic = isPublic;
    return c.toCard();
}

QString momentCard() {
    return QStringLiteral(R"({"type":"moment","userID":"1000000002","name":"Ann","text":"","media":"image"})");
}

// A session of kMe that never connects, with the given friends.
struct Sandbox {
    HomeSession s{Session{kMe, QStringLiteral("t"), {}, QStringLiteral("me@x")}, nullptr};
    Thread& put(const QString& id, bool group, const QString& title, const QList<TextMessage>& messages = {}) {
        Thread t(id, group, title);
        t.setMessages(messages);
        return ModelEdit::model(s).putThread(std::move(t));
    }
    void settle() {
        QSignalSpy spy(&s, &HomeSession::changed);
        s.setState();
        QVERIFY(spy.wait(2000));
    }
};

} // namespace

class HomeRowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void previews_data() {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QList<TextMessage>>("messages");
        QTest::addColumn<QString>("expected");
        const auto g = [](const QString& id, qint64 t, const QString& from, const QString& text, const QString& kind = {}) {
            return gm(kRowsGroup, id, t, from, text, 0, kind);
        };
        QTest::newRow("empty direct") << false << QList<TextMessage>{} << QStringLiteral("开始聊天");
        QTest::newRow("empty group") << true << QList<TextMessage>{} << QStringLiteral("群聊");
        QTest::newRow("only reactions and edits")
            << false
            << QList<TextMessage>{dm("r", 1, R"({"emoji":"👍","target":"x"})", 0, "react"),
                                  dm("e", 2, R"({"target":"x","text":"y"})", 0, "edit")}
            << QStringLiteral("开始聊天");
        QTest::newRow("my direct text has no prefix") << false << QList<TextMessage>{dm("a", 1, "hello", 0, {}, kMe)} << QStringLiteral("hello");
        QTest::newRow("my group text") << true << QList<TextMessage>{g("a", 1, kMe, "hello")} << QStringLiteral("我：hello");
        QTest::newRow("friend in a group, remark and nickname")
            << true << QList<TextMessage>{g("a", 1, kPeer, "hi")} << QStringLiteral("Ali(Alice)：hi");
        QTest::newRow("learnt name, lines joined")
            << true << QList<TextMessage>{g("a", 1, kStranger, "one\ntwo")} << QStringLiteral("Sam：one two");
        QTest::newRow("picture") << true << QList<TextMessage>{rowMedia("p", 1, "image", "a.jpg", 0, kPeer)} << QStringLiteral("Ali(Alice)：[图片]");
        QTest::newRow("gif") << true << QList<TextMessage>{rowMedia("p", 1, "image", "a.GIF", 0, kPeer)} << QStringLiteral("Ali(Alice)：[GIF动图]");
        // A caption follows its picture's marker: the row says what was sent.
        QTest::newRow("captioned picture")
            << true << QList<TextMessage>{captioned(rowMedia("p", 1, "image", "a.jpg", 0, kPeer), " at the lake\n ")}
            << QStringLiteral("Ali(Alice)：[图片] at the lake");
        QTest::newRow("captioned gif, direct")
            << false << QList<TextMessage>{captioned(rowMedia("p", 1, "image", "a.gif", 0, kPeer), "ha")} << QStringLiteral("[GIF动图] ha");
        QTest::newRow("captioned video") << true << QList<TextMessage>{captioned(rowMedia("p", 1, "video", "a.mp4", 3, kMe), "run")}
                                         << QStringLiteral("我：[视频] run");
        QTest::newRow("voice") << true << QList<TextMessage>{rowMedia("v", 1, "voice", "", 5, kMe)} << QStringLiteral("我：[语音] 5″");
        QTest::newRow("public channel card")
            << true << QList<TextMessage>{carded("c", 1, channelCard(true), kPeer)} << QStringLiteral("Ali(Alice)：[公开频道] Tech");
        QTest::newRow("private channel card, direct")
            << false << QList<TextMessage>{carded("c", 1, channelCard(false), kPeer, false)} << QStringLiteral("[私有频道邀请] Tech");
        QTest::newRow("moment card") << true << QList<TextMessage>{carded("m", 1, momentCard(), kMe)} << QStringLiteral("我：[朋友圈] Ann：[图片]");
        QTest::newRow("cancel outranked by hangup")
            << false
            << QList<TextMessage>{dm("c1", 1, callText("invite", "k"), 0, "call", kMe),
                                  dm("c2", 2, callText("hangup", "k", 90), 0, "call", kMe),
                                  dm("c3", 3, callText("cancel", "k"), 0, "call", kMe)}
            << QStringLiteral("去电 语音通话 通话结束  通话时间 1:30");
        QTest::newRow("incoming missed call")
            << false << QList<TextMessage>{dm("c1", 1, callText("timeout", "k", 0, kPeer, kMe), 0, "call", kPeer)}
            << QStringLiteral("来电 语音通话 未接听");
        QTest::newRow("a ringing call is skipped")
            << false << QList<TextMessage>{dm("a", 1, "before"), dm("c1", 2, callText("invite", "k"), 0, "call", kMe)}
            << QStringLiteral("before");
        QTest::newRow("invitation has no prefix")
            << true
            << QList<TextMessage>{g("i", 1, kPeer, R"({"groupID":"g7","name":"Hikers","members":3})", "group_invite")}
            << QStringLiteral("邀请你加入 Hikers");
        QTest::newRow("ttl") << true << QList<TextMessage>{g("t", 1, kPeer, R"({"days":7,"name":"Ann"})", "ttl")}
                             << ttlLine(R"({"days":7,"name":"Ann"})");
        // A notice's lines stay apart on the row's one line: a new group's members line does not
        // run on from its title.
        QTest::newRow("notice lines kept apart, no prefix")
            << true << QList<TextMessage>{g("n", 1, kPeer, "line one\nline two", "notice")} << QStringLiteral("line one · line two");
        QTest::newRow("group created with its members")
            << true << QList<TextMessage>{g("n", 1, kPeer, "Ann 创建了群组「Team」\n群成员：Ann、Bob", "create")}
            << QStringLiteral("Ann 创建了群组「Team」 · 群成员：Ann、Bob");
        QTest::newRow("friends notice in the reader's language")
            << false << QList<TextMessage>{dm("friend-1", 1, "You're friends now", 0, "notice")} << QStringLiteral("你们现在已经是好友了");
        TextMessage mention = g("a", 1, kStranger, "@Alice look");
        mention = TextMessage([&] {
            TextMessageFields f = mention.fields();
            f.mentions.insert(kPeer, QStringLiteral("Alice"));
            return f;
        }());
        QTest::newRow("mentions under the current name") << true << QList<TextMessage>{mention} << QStringLiteral("Sam：@Ali(Alice) look");
    }
    // A group's avatar colour: the one kept in its extras when chosen, else one from its ID that
    // its name does not move (the group page and the pickers take the same one).
    void groupColourFollowsTheGroup() {
        const QString id = QStringLiteral("g-colour-1");
        const QString before = QStringLiteral("Hikers"), after = QStringLiteral("Weekend walkers");
        // The names alone would give two different colours.
        QVERIFY(Kx::avatarIndex(before) != Kx::avatarIndex(after));
        const auto rowColour = [&](const QString& title, int stored) {
            Sandbox b;
            Thread& t = b.put(id, true, title);
            t.setColor(stored);
            return b.s.listRows().chatRow(t).colorIndex;
        };
        QCOMPARE(rowColour(before, -1), Kx::avatarIndex(id));
        QCOMPARE(rowColour(after, -1), Kx::avatarIndex(id));
        const int chosen = (Kx::avatarIndex(id) + 3) % 7;
        QCOMPARE(rowColour(after, chosen), chosen);
        QCOMPARE(rowColour(after, 7), Kx::avatarIndex(id));
    }

    void previews() {
        QFETCH(bool, group);
        QFETCH(QList<TextMessage>, messages);
        QFETCH(QString, expected);
        Sandbox b;
        b.s.people().setFriendsForTest({rowFriend(kPeer, QStringLiteral("Alice"), QStringLiteral("Ali"))});
        ModelEdit::model(b.s).setNickname(kStranger, QStringLiteral("Sam"));
        const Thread& t = b.put(group ? kRowsGroup : kPeer, group, QStringLiteral("T"), messages);
        QCOMPARE(b.s.listRows().rowPreview(t), expected);
        // The list's order reads the same last message without building the shown list.
        const QList<TextMessage> shown = t.shown();
        QCOMPARE(t.lastShownTime(), shown.isEmpty() ? qint64(0) : shown.constLast().sendTime());
    }

    // The sender before a group preview follows the language: a full-width colon in Chinese, "Me: "
    // in English (a name holding "%s" stays as it is).
    void previewPrefixInEnglish() {
        qzApplyLang(QzLang::en);
        Sandbox b;
        ModelEdit::model(b.s).setNickname(kStranger, QStringLiteral("%s Sam"));
        const Thread& mine = b.put(kRowsGroup, true, QStringLiteral("T"), {gm(kRowsGroup, "a", 1, kMe, "hello", 0, {})});
        QCOMPARE(b.s.listRows().rowPreview(mine), QStringLiteral("Me: hello"));
        const Thread& theirs = b.put(kRowsGroup, true, QStringLiteral("T"), {gm(kRowsGroup, "b", 2, kStranger, "hi", 0, {})});
        QCOMPARE(b.s.listRows().rowPreview(theirs), QStringLiteral("%s Sam: hi"));
        qzApplyLang(QzLang::zh);
    }

    // A friend request's built-in greeting planted first in the chat is stored in the language it
    // came in (the source language now, the sender's in older copies): the row and the bubble give
    // it in the reader's; a greeting the requester typed, and an ordinary message, stay as written.
    void greetingInTheReadersLanguage_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        const FriendRequest r{.fromUserID = kPeer, .toUserID = kMe, .createTime = 77};
        const QString greet = People::greetId(r);
        QTest::newRow("source language") << greet << QStringLiteral("申请添加您为好友") << QStringLiteral("wants to add you as a friend");
        QTest::newRow("older Japanese copy") << greet << QStringLiteral("友達申請が届いています") << QStringLiteral("wants to add you as a friend");
        QTest::newRow("from a group") << greet << QStringLiteral("来自群 Birds") << QStringLiteral("From group Birds");
        QTest::newRow("typed greeting") << greet << QStringLiteral("我是 Carol") << QStringLiteral("我是 Carol");
        QTest::newRow("ordinary message") << QStringLiteral("m1") << QStringLiteral("申请添加您为好友") << QStringLiteral("申请添加您为好友");
    }
    void greetingInTheReadersLanguage() {
        QFETCH(QString, id);
        QFETCH(QString, stored);
        qzApplyLang(QzLang::en);
        Sandbox b;
        const Thread& t = b.put(kPeer, false, QStringLiteral("Ann"), {dm(id, 1000, stored)});
        const QString row = b.s.listRows().rowPreview(t);
        const QString bubble = b.s.mentions().mentionView(t, t.messages().first()).text;
        qzApplyLang(QzLang::zh);
        QTEST(row, "shown");
        QTEST(bubble, "shown");
    }

    void channelChatsWithoutPosts() {
        Sandbox b;
        const Thread& t = b.put(QStringLiteral("ch-0123456789ab"), false, QStringLiteral("Tech"));
        QCOMPARE(b.s.listRows().rowPreview(t), QStringLiteral("频道"));
        // A channel that is not joined is a preview and never listed.
        for (const Thread* x : b.s.listRows().sortedThreads()) QVERIFY(x->id() != t.id());
    }

    void senderLabels_data() {
        QTest::addColumn<QString>("myName");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("learnt");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("expected");
        QTest::newRow("me without a name") << " " << "" << "" << "" << kMe << QStringLiteral("我");
        QTest::newRow("me") << " Me " << "" << "" << "" << kMe << QStringLiteral("Me");
        QTest::newRow("remark and nickname") << "" << " Ali " << "Alice" << "" << kPeer << QStringLiteral("Ali(Alice)");
        QTest::newRow("equal remark and nickname") << "" << "Alice" << "Alice" << "" << kPeer << QStringLiteral("Alice");
        QTest::newRow("nickname only") << "" << "" << "Alice" << "" << kPeer << QStringLiteral("Alice");
        QTest::newRow("friend without names, learnt name") << "" << "" << "" << "Al" << kPeer << QStringLiteral("Al");
        QTest::newRow("stranger, learnt name") << "" << "" << "" << "Sam" << kStranger << QStringLiteral("Sam");
        QTest::newRow("stranger whose learnt name is the ID") << "" << "" << "" << kStranger << kStranger << kStranger;
    }
    void senderLabels() {
        QFETCH(QString, myName);
        QFETCH(QString, remark);
        QFETCH(QString, nickname);
        QFETCH(QString, learnt);
        QFETCH(QString, who);
        QFETCH(QString, expected);
        Sandbox b;
        b.s.account().setMyNameForTest(myName);
        b.s.people().setFriendsForTest({rowFriend(kPeer, nickname, remark)});
        if (!learnt.isEmpty()) ModelEdit::model(b.s).setNickname(who, learnt);
        QCOMPARE(b.s.listRows().senderLabel(who), expected);
    }

    // The mark names the sender of the message the preview shows; a notice shown there (a
    // cleared history, say) names nobody, whoever wrote before it.
    void groupMarkNamesTheLastSender() {
        Sandbox b;
        Person ali = rowFriend(kPeer, QStringLiteral("Alice"), QStringLiteral("Ali"));
        ali.faceURL = QStringLiteral("/face/ali.png");
        b.s.people().setFriendsForTest({ali});
        const Thread& t = b.put(kRowsGroup, true, QStringLiteral("G"),
                                {gm(kRowsGroup, "n", 1, kMe, "x", 0, "notice"), gm(kRowsGroup, "a", 2, kPeer, "hi"),
                                 gm(kRowsGroup, "r", 3, kMe, R"({"emoji":"👍","target":"a"})", 0, "react")});
        QCOMPARE(b.s.listRows().groupMark(t), std::optional<GroupMark>(GroupMark{QStringLiteral("Ali(Alice)"), QStringLiteral("/face/ali.png"), kPeer}));
        const Thread& noticed = b.put(QStringLiteral("g3"), true, QStringLiteral("G3"),
                                      {gm("g3", "a", 1, kPeer, "hi"), gm("g3", "n", 2, kMe, "Alice 清空了聊天记录", 0, "notice")});
        QVERIFY2(!b.s.listRows().groupMark(noticed), "a notice's preview keeps the previous sender's mark");
        const Thread& empty = b.put(QStringLiteral("g2"), true, QStringLiteral("G2"), {gm("g2", "n", 2, kMe, "x", 0, "notice")});
        QVERIFY(!b.s.listRows().groupMark(empty));
        QVERIFY(!b.s.listRows().groupMark(b.put(kPeer, false, QStringLiteral("P"), {dm("a", 1)})));
        // Another member's invite card after my text is theirs: their face, not mine, and no tick.
        const QString invite = QStringLiteral(R"({"groupID":"g7","name":"Hikers","members":3})");
        Thread& carded = b.put(QStringLiteral("g4"), true, QStringLiteral("G4"),
                               {TextMessage({.clientMsgID = "m", .sendID = kMe, .text = "x", .sendTime = 1, .groupID = "g4", .seq = 5}),
                                gm("g4", "i", 2, kPeer, invite, 0, "group_invite")});
        QCOMPARE(b.s.listRows().groupMark(carded), std::optional<GroupMark>(GroupMark{QStringLiteral("Ali(Alice)"), QStringLiteral("/face/ali.png"), kPeer}));
        QCOMPARE(b.s.listRows().outgoingChecks(carded), 0);
        // A draft takes the preview's place: the row shows neither the last sender nor a tick.
        Thread& drafted = b.put(QStringLiteral("g5"), true, QStringLiteral("G5"),
                                {TextMessage({.clientMsgID = "m", .sendID = kMe, .text = "x", .sendTime = 1, .groupID = "g5", .seq = 5}),
                                 gm("g5", "a", 2, kPeer, "hi")});
        QCOMPARE(b.s.listRows().chatRow(drafted).markName, QStringLiteral("Ali(Alice)"));
        drafted.setDraft(QStringLiteral("half a thought"));
        b.s.listRows().settleRows({drafted.key()});
        const ChatRow& row = b.s.listRows().chatRow(drafted);
        QCOMPARE(row.draft, QStringLiteral("half a thought"));
        QVERIFY(row.markName.isEmpty());
        QCOMPARE(row.checks, 0);
        Thread& mineDrafted = b.put(QStringLiteral("g6"), true, QStringLiteral("G6"),
                                    {TextMessage({.clientMsgID = "m", .sendID = kMe, .text = "x", .sendTime = 1, .groupID = "g6", .seq = 5})});
        mineDrafted.setDraft(QStringLiteral("more"));
        QCOMPARE(b.s.listRows().chatRow(mineDrafted).checks, 0);
        QVERIFY(b.s.listRows().chatRow(mineDrafted).markName.isEmpty());
    }

    // One person, one name and one colour: a group row names a friend as the chat's header does
    // (the friend's title), and a person's colour comes from the user ID whatever the name
    // shown, in the direct chat's row and in the group row's sender mark alike.
    void onePersonOneNameAndColour() {
        Sandbox b;
        const Person alice = rowFriend(kPeer, QStringLiteral("Alice"), QStringLiteral("AliceW"));
        b.s.people().setFriendsForTest({alice});
        QCOMPARE(b.s.listRows().senderLabel(kPeer), alice.title());
        QCOMPARE(alice.title(), QStringLiteral("AliceW(Alice)"));
        const Thread& group = b.put(kRowsGroup, true, QStringLiteral("G"), {gm(kRowsGroup, "a", 1, kPeer, "hi")});
        QCOMPARE(b.s.listRows().rowPreview(group), QStringLiteral("AliceW(Alice)：hi"));
        QCOMPARE(b.s.listRows().chatRow(group).markID, kPeer);
        // Two titles whose names alone would give two colours, for one person.
        QVERIFY(Kx::avatarIndex(QStringLiteral("AliceW(Alice)")) != Kx::avatarIndex(QStringLiteral("Alice")));
        const Thread& direct = b.put(kPeer, false, QStringLiteral("Alice"));
        QCOMPARE(b.s.listRows().chatRow(direct).colorIndex, personColorIndex(-1, kPeer));
        Thread& renamed = b.put(kPeer, false, QStringLiteral("AliceW(Alice)"));
        b.s.listRows().settleRows({renamed.key()});
        QCOMPARE(b.s.listRows().chatRow(renamed).colorIndex, personColorIndex(-1, kPeer));
        QCOMPARE(personColor(kPeer), Kx::avatarColors().at(personColorIndex(-1, kPeer)));
    }

    void outgoingChecks_data() {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QList<TextMessage>>("messages");
        QTest::addColumn<qint64>("friendRead");
        QTest::addColumn<qint64>("memberRead");   // a group member's loaded read position
        QTest::addColumn<int>("expected");
        const auto mine = [](const QString& id, qint64 t, qint64 seq, const QString& status = {}, bool read = false) {
            return TextMessage({.clientMsgID = id, .sendID = kMe, .recvID = kPeer, .text = "x", .sendTime = t, .seq = seq,
                                .isRead = read, .localStatus = status});
        };
        const auto mineInGroup = [](qint64 seq) {
            return TextMessage({.clientMsgID = "g", .sendID = kMe, .text = "x", .sendTime = 9, .groupID = kRowsGroup, .seq = seq});
        };
        QTest::newRow("pending") << false << QList<TextMessage>{mine("a", 1, 0, "pending")} << qint64(0) << qint64(0) << -1;
        QTest::newRow("failed") << false << QList<TextMessage>{mine("a", 1, 0, "failed")} << qint64(0) << qint64(0) << -2;
        QTest::newRow("sent") << false << QList<TextMessage>{mine("a", 1, 5)} << qint64(0) << qint64(0) << 1;
        QTest::newRow("read flag") << false << QList<TextMessage>{mine("a", 1, 5, {}, true)} << qint64(0) << qint64(0) << 2;
        QTest::newRow("answered since")
            << false << QList<TextMessage>{mine("a", 1, 5), dm("b", 2, "r", 6), dm("c", 3, "👍", 0, "react")} << qint64(0) << qint64(0) << 0;
        QTest::newRow("read by a reply, a reaction after it")
            << false
            << QList<TextMessage>{dm("b", 1, "q", 6), mine("a", 2, 6),
                                  TextMessage({.clientMsgID = "r", .sendID = kMe, .recvID = kPeer, .text = R"({"emoji":"👍","target":"b"})",
                                               .sendTime = 3, .serviceKind = "react"})}
            << qint64(0) << qint64(0) << 2;
        QTest::newRow("the peer's message last") << false << QList<TextMessage>{mine("a", 1, 5), dm("b", 2, "r", 6)} << qint64(0) << qint64(0) << 0;
        QTest::newRow("only reactions") << false << QList<TextMessage>{dm("r", 1, R"({"emoji":"👍","target":"x"})", 0, "react")}
                                        << qint64(0) << qint64(0) << 0;
        QTest::newRow("group, unread") << true << QList<TextMessage>{mineInGroup(8)} << qint64(7) << qint64(0) << 1;
        QTest::newRow("group, read by a friend") << true << QList<TextMessage>{mineInGroup(8)} << qint64(8) << qint64(0) << 2;
        QTest::newRow("group, read by a member") << true << QList<TextMessage>{mineInGroup(8)} << qint64(0) << qint64(9) << 2;
        QTest::newRow("group, members behind") << true << QList<TextMessage>{mineInGroup(8)} << qint64(7) << qint64(7) << 1;
        QTest::newRow("a notice after my read message")
            << false << QList<TextMessage>{mine("a", 1, 5, {}, true), dm("n", 2, "Alice 清空了聊天记录", 0, "notice", kMe)} << qint64(0)
            << qint64(0) << 0;
        QTest::newRow("a notice after my message in a group")
            << true << QList<TextMessage>{mineInGroup(8), gm(kRowsGroup, "n", 10, kMe, "x", 0, "notice")} << qint64(8) << qint64(0) << 0;
        QTest::newRow("outgoing call that was answered")
            << false << QList<TextMessage>{dm("c", 1, callText("hangup", "k", 30), 0, "call", kMe)} << qint64(0) << qint64(0) << 2;
        QTest::newRow("a ringing call and the call's lesser record after mine")
            << false
            << QList<TextMessage>{mine("a", 1, 5), dm("c1", 2, callText("hangup", "k", 30), 0, "call", kMe),
                                  dm("c2", 3, callText("cancel", "k"), 0, "call", kMe), dm("c3", 4, callText("invite", "k2"), 0, "call", kMe)}
            << qint64(0) << qint64(0) << 2;
    }
    void outgoingChecks() {
        QFETCH(bool, group);
        QFETCH(QList<TextMessage>, messages);
        QFETCH(qint64, friendRead);
        QFETCH(qint64, memberRead);
        QFETCH(int, expected);
        Sandbox b;
        Person p = rowFriend(kPeer, QStringLiteral("Alice"));
        setSeqIn(p.reads, kRowsGroup, friendRead);
        b.s.people().setFriendsForTest({p});
        b.s.reads().setReaders(kRowsGroup, {ReadCursors::Seen{kStranger, QStringLiteral("Sam"), {}, memberRead}});
        const Thread& t = b.put(group ? kRowsGroup : kPeer, group, QStringLiteral("T"), messages);
        QCOMPARE(b.s.listRows().outgoingChecks(t), expected);
    }

    void listOrderAndSearch() {
        Sandbox b;
        b.put(QStringLiteral("1000000011"), false, QStringLiteral("Old pinned"), {dm("a", 1000)}).setPinned(true);
        b.put(QStringLiteral("1000000012"), false, QStringLiteral("Newest"), {dm("b", 9000)});
        b.put(QStringLiteral("1000000013"), false, QStringLiteral("Bravo"), {dm("c", 5000)});
        b.put(QStringLiteral("1000000014"), false, QStringLiteral("Alpha"), {dm("d", 5000)});
        b.put(QStringLiteral("abcDEF"), false, QStringLiteral("Hidden Alpha"), {dm("e", 8000)}).setHidden(true);
        b.put(QStringLiteral("xyzDEF"), false, QStringLiteral("Zed"), {dm("f", 100)});
        const auto titles = [&](const QString& q) {
            QStringList out;
            b.s.nav().setListQuery(q);
            for (const Thread* t : b.s.listRows().sortedThreads()) out << t->title();
            return out;
        };
        const QStringList all = titles({});
        // The saved messages and the announcements are made on the way (both without activity).
        QCOMPARE(all.mid(0, 5), (QStringList{"Old pinned", "Newest", "Alpha", "Bravo", "Zed"}));
        QCOMPARE(all.size(), 7);
        QCOMPARE(titles(QStringLiteral(" ALPHA ")), QStringList{"Alpha"});
        // IDs are compared as they are with the lowered search: an upper-case part of an ID is never found.
        QCOMPARE(titles(QStringLiteral("XYZ")), QStringList{"Zed"});
        QCOMPARE(titles(QStringLiteral("DEF")), QStringList{});
    }

    // The Chats tab shows the account's one unread total, the number the badge, the tray and the
    // rail show: muted chats, hidden ones and channel previews (not listed) count nothing in any
    // of them. The friends tab adds notices and requests; new moments alone make a dot.
    void tabCounts_data() {
        QTest::addColumn<QList<int>>("unread");
        QTest::addColumn<QString>("flags");  // a letter a chat: m muted, h hidden, p a channel preview, - none
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("notices");
        QTest::addColumn<int>("posts");
        QTest::addColumn<qint64>("chats");
        QTest::addColumn<qint64>("friends");
        QTest::addColumn<bool>("dot");
        QTest::newRow("all muted") << QList<int>{5, 3} << "mm" << 0 << 0 << 0 << qint64(0) << qint64(0) << false;
        QTest::newRow("muted left out") << QList<int>{5, 3} << "m-" << 0 << 0 << 0 << qint64(3) << qint64(0) << false;
        QTest::newRow("250 unread") << QList<int>{200, 50} << "--" << 0 << 0 << 0 << qint64(250) << qint64(0) << false;
        QTest::newRow("hidden and preview left out") << QList<int>{4, 6, 7} << "hp-" << 0 << 0 << 0 << qint64(7) << qint64(0) << false;
        QTest::newRow("new moments only: dot") << QList<int>{} << "" << 0 << 0 << 4 << qint64(0) << qint64(0) << true;
        QTest::newRow("a request and new moments: pill") << QList<int>{} << "" << 1 << 0 << 4 << qint64(0) << qint64(1) << true;
        QTest::newRow("notices and requests add up") << QList<int>{} << "" << 2 << 3 << 0 << qint64(0) << qint64(5) << false;
    }
    void tabCounts() {
        QFETCH(QList<int>, unread);
        QFETCH(QString, flags);
        QFETCH(int, requests);
        QFETCH(int, notices);
        QFETCH(int, posts);
        QFETCH(qint64, chats);
        QFETCH(qint64, friends);
        QFETCH(bool, dot);
        Sandbox b;
        for (int i = 0; i < unread.size(); ++i) {
            const QChar flag = flags[i];
            // A channel nobody joined here, opened to look at.
            const QString id = flag == u'p' ? QStringLiteral("ch-00000000000%1").arg(i) : QString::number(1000000100 + i);
            Thread& t = b.put(id, false, QStringLiteral("Chat %1").arg(i), {dm(QStringLiteral("m%1").arg(i), 1000 + i)});
            ReadMarks::takeCount(t, unread[i], 0);
            t.setMuted(flag == u'm');
            t.setHidden(flag == u'h');
        }
        const TabCounts c = b.s.listRows().tabCounts(b.s.listRows().sortedThreads(), requests, MomentBadge{.posts = posts, .unread = notices});
        QCOMPARE(c.chats, chats);
        QCOMPARE(b.s.reads().unreadTotal(), chats);
        QCOMPARE(qint64(b.s.nav().railChatsUnread()), chats);
        QCOMPARE(qint64(b.s.alertCenter().total()), chats);
        QCOMPARE(c.friends, friends);
        QCOMPARE(c.friendsDot, dot);
    }

    void searchNarrowsTheChatsCount() {
        Sandbox b;
        ReadMarks::takeCount(b.put(QStringLiteral("1000000011"), false, QStringLiteral("Ann"), {dm("a", 1000)}), 2, 0);
        ReadMarks::takeCount(b.put(QStringLiteral("1000000012"), false, QStringLiteral("Bob"), {dm("b", 2000)}), 3, 0);
        const auto count = [&](const QString& q) {
            b.s.nav().setListQuery(q);
            return b.s.listRows().tabCounts(b.s.listRows().sortedThreads(), 0, {}).chats;
        };
        QCOMPARE(count({}), qint64(5));
        QCOMPARE(count(QStringLiteral("bo")), qint64(3));
        QCOMPARE(count(QStringLiteral("nobody")), qint64(0));
    }

    void friendFilter() {
        Sandbox b;
        b.s.people().setFriendsForTest({rowFriend(QStringLiteral("u1ABC"), QStringLiteral("Zoe"), {}, QStringLiteral("zoe1")), rowFriend(QStringLiteral("u2"), QStringLiteral("Abby")),
                       rowFriend(QStringLiteral("u3"), QStringLiteral("Yan"), {}, QStringLiteral("ABCd"))});
        const auto ids = [&](const QString& q) {
            QStringList out;
            for (const Person& p : b.s.listRows().filterFriends(q)) out << p.userID;
            return out;
        };
        QCOMPARE(ids(QStringLiteral("  ")), (QStringList{"u1ABC", "u2", "u3"}));
        // Titles and public IDs in lower case; the user ID as it is, so "abc" misses "u1ABC".
        QCOMPARE(ids(QStringLiteral("ABC")), (QStringList{"u3"}));
        QCOMPARE(ids(QStringLiteral("ab")), (QStringList{"u2", "u3"}));
    }

    void rowRecordFields() {
        Sandbox b;
        Thread& voice = b.put(kPeer, false, QStringLiteral("Pal"), {dm("a", 1700000000000LL)});
        PickedFile clip;
        clip.seconds = 75;
        voice.setVoiceDraft(clip);
        voice.setDraft(QStringLiteral("ignored while a clip waits"));
        const ChatRow& r = b.s.listRows().chatRow(voice);
        QCOMPARE(r.draft, QStringLiteral("[语音] 1:15"));
        QCOMPARE(r.time, HomeSession::clock(1700000000000LL));
        QVERIFY(!r.fixed);
        b.s.listRows().sortedThreads();
        const ChatRow& saved = b.s.listRows().chatRow(*b.s.model().thread(QStringLiteral("u:") + kMe));
        QVERIFY(saved.fixed && saved.star && saved.icon == ChatRow::Icon::folder);
        QCOMPARE(saved.title, QStringLiteral("收藏夹"));
        const ChatRow& announce = b.s.listRows().chatRow(*b.s.model().thread(QStringLiteral("u:mivora-official")));
        QVERIFY(announce.fixed && announce.icon == ChatRow::Icon::megaphone);
        QCOMPARE(announce.preview, QStringLiteral("频道"));
        Thread& group = b.put(kRowsGroup, true, QStringLiteral("G"), {gm(kRowsGroup, "m", 5, kPeer, "hi @me")});
        ReadMarks::setMentions(group, {QStringLiteral("m")});
        group.setMuted(true);
        QVERIFY(b.s.listRows().chatRow(group).mention);
        QVERIFY(b.s.listRows().chatRow(group).muted);
    }

    void longAndHostileTextsStayInTheirLine() {
        // 100,000 characters cost a row no more than a short text, and no surrogate pair is cut.
        QString huge = QStringLiteral("a") + QString::fromUtf8("😀").repeated(50000);
        const QString line = rowLine(huge);
        QVERIFY(line.size() <= 160);
        QVERIFY(!line.back().isHighSurrogate());
        QCOMPARE(rowLine(QString::fromUtf8("x😀").repeated(100), 4), QString::fromUtf8("x😀x"));
        // Direction controls never reorder the row; line breaks become spaces.
        QCOMPARE(rowLine(QStringLiteral("\u202Eevil\u2066 <b>x</b>\nend")), QStringLiteral("evil <b>x</b> end"));
        Sandbox b;
        const Thread& t = b.put(kPeer, false, QStringLiteral("T"), {dm("a", 1, huge)});
        QVERIFY(b.s.listRows().chatRow(t).preview.size() <= 160);
    }

    void oneChangedChatRebuildsOneRecord() {
        Sandbox b;
        for (int i = 0; i < 50; ++i)
            b.put(QString::number(2000000000 + i), false, QStringLiteral("C%1").arg(i), {dm(QStringLiteral("m%1").arg(i), 1000 + i)});
        Thread& g = b.put(kRowsGroup, true, QStringLiteral("G"), {gm(kRowsGroup, "a", 5, kPeer, "hi")});
        b.s.listRows().sortedThreads();  // makes the two fixed chats
        b.settle();
        for (const Thread* t : b.s.listRows().sortedThreads()) b.s.listRows().chatRow(*t);
        const qint64 built = b.s.listRows().rows().built;

        // A new message in one chat: that chat alone is named and rebuilt.
        Thread* one = ModelEdit::model(b.s).thread(QStringLiteral("u:2000000007"));
        b.s.setState([&] { b.s.inbound().stage(dm("new", 99999, "fresh", 0, {}, QStringLiteral("2000000007")), true); });
        QSignalSpy spy(&b.s, &HomeSession::changed);
        QVERIFY(spy.wait(2000));
        QCOMPARE(b.s.listRows().changedKeys(), QStringList{one->key()});
        for (const Thread* t : b.s.listRows().sortedThreads()) b.s.listRows().chatRow(*t);
        QCOMPARE(b.s.listRows().rows().built, built + 1);
        QCOMPARE(b.s.listRows().chatRow(*one).preview, QStringLiteral("fresh"));

        // A friend renamed: only the group row that shows the name is rebuilt.
        b.s.setState([&] { b.s.people().setFriendsForTest({rowFriend(kPeer, QStringLiteral("Alice"))}); });
        QVERIFY(spy.wait(2000));
        QCOMPARE(b.s.listRows().changedKeys(), QStringList{g.key()});
        QCOMPARE(b.s.listRows().chatRow(g).preview, QStringLiteral("Alice：hi"));
        QCOMPARE(b.s.listRows().rows().built, built + 2);

        // A change of language rebuilds every record.
        qzApplyLang(QzLang::en);
        b.s.setState();
        QVERIFY(spy.wait(2000));
        QCOMPARE(b.s.listRows().changedKeys().size(), b.s.model().threads().size());
        qzApplyLang(QzLang::zh);
    }
};

QZ_TEST(HomeRowsTest)

#include "home_rows_test.moc"
