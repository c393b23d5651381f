// Reactions, pins and forwarding from the session against the backend, Alice acting and Bob
// receiving: reactions taken back and replaced, pin labels and limits, a group's pins written onto
// the server's settings with their notice, a pin far back fetched, the quote a forwarded copy
// carries, several forwarded in order, a refusal midway, and saving an album.

#include <QScopeGuard>
#include <QTest>

#include "account/announce_api.h"
#include "chat/channels.h"
#include "front/composer.h"
#include "chat/home_history.h"
#include "base/l10n.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/groups.h"
#include "front/navigation.h"
#include "home_fixture.h"
#include "im_gateway.h"
#include "im_store.h"
#include "chat/chat_pins.h"
#include "front/forwarding.h"
#include "front/message_actions.h"
#include "server/invite_api.h"
#include "send_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

struct Acting : TwoFriends {
    const QString bobKey = HomeSession::key(kBobID, false);
    const QString aliceKey = HomeSession::key(kAliceID, false);
    QList<TextMessage> atBob;   // what reached Bob's link from Alice

    bool start(bool group = false) {
        if (!befriend(QStringLiteral("Bobby remark"))) return false;
        QObject::connect(&b->gateway(), &ImGateway::messages, b, [this](const TextMessage& m) {
            if (m.sendID() == kAliceID && m.serviceKind() != u"typing" && m.serviceKind() != u"presence") atBob << m;
        });
        a->setState([&] { ModelEdit::model(*a).putThread(Thread(kBobID, false, QStringLiteral("Bob"))); });
        openAt(alice, bobKey);
        if (group) makeGroup(true);
        return true;
    }
    TextMessage held(HomeSession* s, const QString& key, const QString& id) {
        const Thread* t = s->model().thread(key);
        const int i = t ? ChatModel::indexOfId(*t, id) : -1;
        return i >= 0 ? t->messages()[i] : TextMessage();
    }
    // A sender's reaction on a message as a chat's replay gives it.
    static QString reactionOf(const Thread& chat, const QString& target, const QString& sender) {
        QString emoji;
        for (const TextMessage& m : chat.messages()) {
            if (m.sendID() != sender || m.serviceKind() != u"react") continue;
            const auto p = reactPayload(m.text());
            if (p && p->second == target) emoji = emoji == p->first ? QString() : p->first;
        }
        return emoji;
    }
};

TextMessage media(const QString& id, const QString& kind, const QString& name, qint64 seconds, const QString& caption = {}) {
    return TextMessage({.clientMsgID = id, .sendID = kBobID, .recvID = kAliceID, .text = caption, .sendTime = 1, .seq = 1,
                        .mediaKind = kind, .mediaURL = QStringLiteral("https://x/%1").arg(id), .mediaName = name,
                        .mediaSeconds = seconds});
}

} // namespace

class HomeActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // 👍 twice leaves none on either side; ❤️ then replaces 👍; a group with reactions off refuses.
    void reactions() {
        Acting w;
        QVERIFY(w.start(true));
        w.put(kBobID, kAliceID, false, QStringLiteral("b1"));
        await(w.a->history().pullHistory(true));
        const TextMessage target = w.held(w.a, w.bobKey, QStringLiteral("b1"));
        const QString thumbs = QStringLiteral("👍");
        const QString heart = QStringLiteral("❤️");
        const auto atBob = [&] { return Acting::reactionOf(*chatOf(w.bob, w.aliceKey), u"b1"_qs, kAliceID); };
        const auto reacts = [&] {
            int n = 0;
            for (const TextMessage& m : w.atBob) n += m.serviceKind() == u"react";
            return n;
        };
        await(w.a->actions().toggleReaction(target, thumbs));
        QCOMPARE(w.a->model().lastReaction(), u"b1|"_qs + thumbs);
        const qint64 firstAt = w.a->model().lastReactionAt();
        QVERIFY(driveUntil(*w.clock, [&] { return reacts() == 1 && chatOf(w.bob, w.aliceKey); }));
        QCOMPARE(atBob(), thumbs);
        w.clock->advance(1000);
        await(w.a->actions().toggleReaction(target, thumbs));
        QCOMPARE(w.a->model().lastReactionAt(), firstAt);
        QVERIFY(driveUntil(*w.clock, [&] { return reacts() == 2; }));
        QCOMPARE(atBob(), QString());
        QCOMPARE(Acting::reactionOf(*chatOf(w.alice, w.bobKey), u"b1"_qs, kAliceID), QString());
        await(w.a->actions().toggleReaction(target, thumbs));
        await(w.a->actions().toggleReaction(target, heart));
        QCOMPARE(w.a->model().lastReaction(), u"b1|"_qs + heart);
        QVERIFY(driveUntil(*w.clock, [&] { return reacts() == 4; }));
        QCOMPARE(atBob(), heart);
        // Reactions off in the group: refused before anything is sent.
        w.a->setState([&] { w.a->groups().changeGroup(w.a->groups().groups()[0].groupID, {.allowReactions = false}); });
        Acting::openAt(w.alice, w.groupKey);
        await(w.a->actions().toggleReaction(target, thumbs));
        QCOMPARE(w.alice.view.toasts, QStringList{L(QStringLiteral("群主关闭了消息表情"))});
        w.clock->advance(500);
        QTest::qWait(20);
        QCOMPARE(reacts(), 4);
    }

    void pinLabels_data() {
        QTest::addColumn<TextMessage>("message");
        QTest::addColumn<QString>("label");
        const QString eighty(80, u'字');
        QTest::newRow("80 units whole") << TextMessage({.clientMsgID = "t", .text = eighty}) << eighty;
        QTest::newRow("81 units cut to 80") << TextMessage({.clientMsgID = "t", .text = eighty + u"尾"_qs}) << eighty;
        const QString across = QString(79, u'a') + QStringLiteral("😀") + u"b"_qs;
        QTest::newRow("an emoji across unit 80") << TextMessage({.clientMsgID = "t", .text = across}) << QString(79, u'a');
        QTest::newRow("picture") << media("p", "image", "a.jpg", 0) << "[图片]";
        QTest::newRow("gif") << media("g", "image", "A.GIF", 0) << "[GIF动图]";
        QTest::newRow("voice") << media("v", "voice", "", 3) << u"[语音] 3″"_qs;
        QTest::newRow("file") << media("f", "file", "a.pdf", 0) << "[文件] a.pdf";
        QTest::newRow("picture with caption") << media("c", "image", "a.jpg", 0, "看") << "看";
    }
    void pinLabels() {
        QFETCH(TextMessage, message);
        QFETCH(QString, label);
        QCOMPARE(ChatPins::pinLabel(message), label);
    }

    // A direct chat's pins travel as "pin" messages: both sides rebuild them; the 21st and a
    // repeated pin are refused; a pin whose message the server no longer has is taken down.
    void directPins() {
        Acting w;
        QVERIFY(w.start());
        for (int i = 1; i <= 21; ++i) w.put(kBobID, kAliceID, false, QStringLiteral("b%1").arg(i));
        await(w.a->history().pullHistory(true));
        for (int i = 1; i <= 20; ++i) await(w.a->pins().pinMessage(w.held(w.a, w.bobKey, QStringLiteral("b%1").arg(i))));
        QCOMPARE(chatOf(w.alice, w.bobKey)->pins().size(), 20);
        QCOMPARE(chatOf(w.alice, w.bobKey)->pins().first().name, QStringLiteral("Bob"));
        w.alice.view.toasts.clear();
        await(w.a->pins().pinMessage(w.held(w.a, w.bobKey, QStringLiteral("b3"))));
        await(w.a->pins().pinMessage(w.held(w.a, w.bobKey, QStringLiteral("b21"))));
        QCOMPARE(w.alice.view.toasts, (QStringList{L(QStringLiteral("这条已经置顶了")), L(QStringLiteral("最多同时置顶 %s 条"), 20)}));
        QVERIFY(driveUntil(*w.clock, [&] { return chatOf(w.bob, w.aliceKey) && chatOf(w.bob, w.aliceKey)->pins().size() == 20; }));
        // A pin of a message that is not anywhere: toasted and removed on both sides.
        w.alice.view.toasts.clear();
        await(w.a->pins().openPinned(GroupPin{QStringLiteral("nowhere"), QStringLiteral("x"), QStringLiteral("Bob"), 0}));
        QCOMPARE(w.alice.view.toasts.first(), L(QStringLiteral("这条内容不在当前记录里")));
        const GroupPin first = chatOf(w.alice, w.bobKey)->pins().first();
        await(w.a->pins().unpin(first));
        QCOMPARE(chatOf(w.alice, w.bobKey)->pins().size(), 19);
        QVERIFY(driveUntil(*w.clock, [&] { return chatOf(w.bob, w.aliceKey)->pins().size() == 19; }));
    }

    // A group pin goes onto the group's settings as the server has them (another admin's change
    // stays), posts the notice, and a pin of a message far back is fetched and jumped to; one
    // missing from my records is not removed for everyone.
    void groupPins() {
        Acting w;
        QVERIFY(w.start(true));
        for (int i = 1; i <= 120; ++i) w.put(kBobID, kAliceID, true, QStringLiteral("g%1").arg(i));
        await(w.a->history().pullHistory(true));
        Acting::openAt(w.alice, w.groupKey);
        QVERIFY(ChatModel::indexOfId(*chatOf(w.alice, w.groupKey), u"g5"_qs) < 0);
        // Meanwhile the server's copy changed: reactions turned off by someone else.
        GroupRoom changed = w.a->groups().groups().first().copyWith({.allowReactions = false});
        await(w.a->social().saveGroupPrefs(changed));
        await(w.a->pins().pinMessage(w.held(w.a, w.groupKey, QStringLiteral("g120"))));
        QCOMPARE(w.alice.view.toasts.last(), L(QStringLiteral("已置顶到群里")));
        const QList<GroupRoom> server = await(w.a->social().groups());
        QCOMPARE(server.first().pins.size(), 1);
        QCOMPARE(server.first().pins.first().id, QStringLiteral("g120"));
        QVERIFY(!server.first().allowReactions);
        QVERIFY(driveUntil(*w.clock, [&] {
            for (const TextMessage& m : w.atBob)
                if (m.serviceKind() == u"notice" && m.text() == u"Alice 置顶了「g120」"_qs) return true;
            return false;
        }));
        // Far back: fetched around its seq, merged, jumped to.
        const qint64 seq = w.store().messageByClientID(dev::ImStore::groupConversationID(w.groupID), u"g5"_qs)->seq;
        const int asks = w.a->nav().jumpAsk();
        await(w.a->pins().openPinned(GroupPin{QStringLiteral("g5"), QStringLiteral("g5"), QStringLiteral("Bob"), seq}));
        QVERIFY(ChatModel::indexOfId(*chatOf(w.alice, w.groupKey), u"g5"_qs) >= 0);
        QCOMPARE(w.a->nav().jumpAsk(), asks + 1);
        QCOMPARE(w.a->nav().jumpId(), QStringLiteral("g5"));
        // Missing here: a toast, and the pin stays for everyone.
        await(w.a->pins().openPinned(GroupPin{QStringLiteral("g120-gone"), QStringLiteral("x"), QStringLiteral("Bob"), 0}));
        QCOMPARE(w.alice.view.toasts.last(), L(QStringLiteral("这条内容不在当前记录里")));
        QCOMPARE(await(w.a->social().groups()).first().pins.size(), 1);
    }

    // The quote each kind of message carries when forwarded to Bob.
    void forwardQuotes_data() {
        QTest::addColumn<TextMessage>("message");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("quote");   // name, text, ID
        QTest::addColumn<QString>("toast");
        QTest::newRow("channel post") << TextMessage({.clientMsgID = "cp", .sendID = "ch-0123456789ab", .text = "post", .sendTime = 1, .seq = 9})
                                      << true << "" << QStringList{"转发自 Daily news", "查看频道", "chp:ch-0123456789ab:9"} << "已转发到 Bobby remark(Bob)";
        QTest::newRow("announcement") << TextMessage({.clientMsgID = "ann:42", .sendID = kAnnounceSender, .text = "news", .sendTime = 1})
                                      << false << "" << QStringList{"转发自 官方公告", "查看详情", "ann:42"} << "已转发到 Bobby remark(Bob)";
        GroupCard open;
        open.groupID = "g1", open.name = "Open", open.members = 3, open.isPublic = true, open.code = "abcdefghijkl";
        QTest::newRow("public group card") << TextMessage({.clientMsgID = "gc", .sendID = kCarolID, .text = open.toText(), .sendTime = 1,
                                                           .serviceKind = "group_invite"})
                                           << false << "group_invite" << QStringList{"", "", ""} << "已转发到 Bobby remark(Bob)";
        GroupCard closed = open;
        closed.isPublic = false, closed.code.clear(), closed.ticket = "t1";
        QTest::newRow("private group card") << TextMessage({.clientMsgID = "pc", .sendID = kCarolID, .text = closed.toText(), .sendTime = 1,
                                                            .serviceKind = "group_invite"})
                                            << false << "-" << QStringList{} << "私有邀请卡片不能转发";
        QTest::newRow("a friend with a remark, name carried")
            << TextMessage({.clientMsgID = "fr", .sendID = kBobID, .text = "hi", .sendTime = 1, .senderName = " Bob B. "})
            << false << "" << QStringList{"转发自 Bob B.", "", ""} << "已转发到 Bobby remark(Bob)";
        QTest::newRow("a friend with a remark, no name carried")
            << TextMessage({.clientMsgID = "fr2", .sendID = kBobID, .text = "hi", .sendTime = 1})
            << false << "" << QStringList{"转发自 Bob", "", ""} << "已转发到 Bobby remark(Bob)";
        QTest::newRow("a picture still uploading")
            << TextMessage({.clientMsgID = "up", .sendID = kAliceID, .sendTime = 1, .mediaKind = "image", .localStatus = "pending"})
            << false << "-" << QStringList{} << "还在上传";
    }
    void forwardQuotes() {
        QFETCH(TextMessage, message);
        QFETCH(bool, channel);
        QFETCH(QString, kind);
        QFETCH(QStringList, quote);
        QFETCH(QString, toast);
        Acting w;
        QVERIFY(w.start());
        w.alice.view.pickID = kBobID;
        if (channel) {
            ChannelInfo info;
            info.id = QStringLiteral("ch-0123456789ab");
            info.name = QStringLiteral(" Daily news ");
            info.role = QStringLiteral("sub");
            // Alice keeps the channel, and its chat holds the post.
            w.a->channels().adoptChannel(info);
            w.a->setState([&] {
                Thread chat(u"ch-0123456789ab"_qs, false, u"Daily news"_qs);
                chat.mutableMessages() << message;
                ModelEdit::model(*w.a).putThread(chat);
            });
            Acting::openAt(w.alice, HomeSession::key(u"ch-0123456789ab"_qs, false));
        }
        await(w.a->forwarding().forward(message));
        QCOMPARE(w.alice.view.toasts, QStringList{toast});
        if (kind == u"-") {
            QVERIFY(w.alice.view.picks.isEmpty());
            return;
        }
        QVERIFY(driveUntil(*w.clock, [&] { return !w.atBob.isEmpty(); }));
        const TextMessage got = w.atBob.first();
        QCOMPARE(got.serviceKind(), kind);
        QCOMPARE((QStringList{got.quoteName(), got.quoteText(), got.quoteMsgID()}), quote);
        QVERIFY(got.clientMsgID() != message.clientMsgID());
        // The copy is in Alice's chat with Bob, which is open now.
        QCOMPARE(w.a->model().activeKey().value_or(QString()), w.bobKey);
        QVERIFY(ChatModel::indexOfId(*chatOf(w.alice, w.bobKey), got.clientMsgID()) >= 0);
    }

    // What a forward says of its origin goes out in the source language whatever the sender's:
    // an English-speaking Alice forwards an announcement, and Bob's copy carries the texts each
    // reader renders in its own language.
    void forwardTextsGoInTheSourceLanguage() {
        Acting w;
        QVERIFY(w.start());
        w.alice.view.pickID = kBobID;
        qzApplyLang(QzLang::en);
        const auto back = qScopeGuard([] { qzApplyLang(QzLang::zh); });
        await(w.a->forwarding().forward(TextMessage({.clientMsgID = "ann:42", .sendID = kAnnounceSender, .text = "news", .sendTime = 1})));
        QVERIFY(driveUntil(*w.clock, [&] { return !w.atBob.isEmpty(); }));
        const TextMessage got = w.atBob.first();
        QCOMPARE(got.quoteName(), QStringLiteral("转发自 官方公告"));
        QCOMPARE(got.quoteText(), QStringLiteral("查看详情"));
    }

    // Three picked go in chat order under one pick and one toast; a refusal of the second stops
    // the run there and keeps the selection; with no friends and groups nothing opens.
    void forwardMany() {
        Acting w;
        QVERIFY(w.start());
        for (const char* id : {"b1", "b2", "b3"}) w.put(kBobID, kAliceID, false, QString::fromLatin1(id));
        await(w.a->history().pullHistory(true));
        w.alice.view.pickID = kBobID;
        w.a->composer().pickThese({"b1", "b2", "b3"});
        await(w.a->forwarding().forwardMany(w.a->actions().pickedMessages()));
        QCOMPARE(w.alice.view.picks.size(), 1);
        QCOMPARE(w.alice.view.picks.first().preview, L(QStringLiteral("%s 条消息"), 3));
        QCOMPARE(w.alice.view.toasts, QStringList{L(QStringLiteral("已转发到 %s"), u"Bobby remark(Bob)"_qs)});
        QVERIFY(w.a->composer().picked().isEmpty());
        QVERIFY(driveUntil(*w.clock, [&] { return w.atBob.size() == 3; }));
        QCOMPARE((QStringList{w.atBob[0].text(), w.atBob[1].text(), w.atBob[2].text()}), (QStringList{"b1", "b2", "b3"}));

        // The server refuses the second copy.
        w.atBob.clear();
        w.alice.view.toasts.clear();
        auto left = std::make_shared<int>(1);
        dev::ImGatewayHub::of(w.srv.server()).addSendCheck([left](const dev::MsgData& m) -> std::optional<dev::ImGatewayHub::Refusal> {
            if (*left > 0 && m.content.contains("\"b2\"")) {
                --*left;
                return dev::ImGatewayHub::Refusal{500, QStringLiteral("refused")};
            }
            return std::nullopt;
        });
        w.a->composer().pickThese({"b1", "b2", "b3"});
        await(w.a->forwarding().forwardMany(w.a->actions().pickedMessages()));
        QCOMPARE(w.alice.view.toasts.size(), 1);
        QCOMPARE(w.a->composer().picked().size(), 3);
        QVERIFY(driveUntil(*w.clock, [&] { return w.atBob.size() == 1; }));
        w.clock->advance(500);
        QTest::qWait(20);
        QCOMPARE(w.atBob.size(), 1);

        w.alice.view.toasts.clear();
        w.a->setState([&] { w.a->people().setFriendsForTest({}); });
        await(w.a->forwarding().forwardMany(w.a->actions().pickedMessages()));
        QCOMPARE(w.alice.view.toasts, QStringList{L(QStringLiteral("还没有可以转发的好友或群"))});
    }

    // Four pictures, the second save dialog cancelled: one saved, "已保存", nothing more asked.
    void albumSaveCancelled() {
        Acting w;
        QVERIFY(w.start());
        QList<TextMessage> album;
        for (int i = 0; i < 4; ++i) album << media(QStringLiteral("p%1").arg(i), "image", "a.jpg", 0);
        QCOMPARE(MessageActions::saveAlbumLabel(album), QStringLiteral("保存合集"));
        QCOMPARE(MessageActions::saveAlbumLabel({media("v", "video", "a.mp4", 0)}), L(QStringLiteral("保存视频")));
        w.alice.view.saveAnswers = {std::nullopt, QString()};
        await(w.a->actions().saveAlbum(album));
        QCOMPARE(w.alice.view.saved.size(), 2);
        QCOMPARE(w.alice.view.toasts, QStringList{L(QStringLiteral("已保存"))});
        w.alice.view.toasts.clear();
        w.alice.view.saveAnswers = {QStringLiteral("下载失败"), std::nullopt};
        await(w.a->actions().saveAlbum(album.mid(0, 3)));
        QCOMPARE(w.alice.view.toasts, QStringList{L(QStringLiteral("已保存 %s 个"), 2)});
    }
};

QZ_TEST(HomeActionsTest)
#include "home_actions_test.moc"
