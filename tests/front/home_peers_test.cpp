// Friend and peer actions and the chat header, list and friend menus, against the loopback
// backend: Alice signed in (Bob her friend, Carol a stranger), with a view that records every
// confirmation and choice and answers them from a script.

#include <QTest>

#include "account/announce_api.h"
#include "front/action_flows.h"
#include "account_fixture.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/announcements.h"
#include "chat/call_session.h"
#include "chat/channels.h"
#include "front/channel_pages.h"
#include "front/chat_menus.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/home_history.h"
#include "chat/home_store.h"
#include "chat/inbound.h"
#include "front/navigation.h"
#include "chat/home_reload.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "front/side_pages.h"
#include "home_fixture.h"
#include "im_gateway.h"
#include "kit/kx_style_text.h"
#include "server/local_store.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// Peers puts these two groups only into Alice's session, not on the server. A test that needs the
// backend to act on a group creates one there and uses its ID.
const QString kOwned = QStringLiteral("g-owned");     // Alice owns it
const QString kJoined = QStringLiteral("g-joined");   // Bob owns it, Alice is a member

// Each override records the question before it answers, so a refused or dismissed dialog still
// leaves its trace. Nothing waits for a user: the coroutines finish at once with the scripted
// answer.
class PeerView : public RecordingView {
public:
    QStringList chosen;                    // "title|body|id,id" of each choice dialog
    std::optional<QString> choiceAnswer;   // none: dismissed
    QList<bool> answers;                   // confirmations in order; empty: `answer`
    bool mediaOk = true;
    QList<bool> mediaAsked;                // video flag of each consent question
    // Scripted answers are used up from the front, one per question. Once the list is empty,
    // `answer` holds for the questions that follow. The unnamed flag is not recorded.
    QCoro::Task<bool> confirm(QString title, QString message, QString action, bool) override {
        confirms << title + u'|' + message + u'|' + action;
        co_return answers.isEmpty() ? answer : answers.takeFirst();
    }
    // Only the entries' IDs are recorded, so the expected texts don't depend on the entry labels.
    // The answer isn't used up: a second dialog in the same test would get it again.
    QCoro::Task<std::optional<QString>> choices(QString title, QString body, QList<MenuEntry> entries) override {
        QStringList ids;
        for (const MenuEntry& e : entries) ids << e.id;
        chosen << title + u'|' + body + u'|' + ids.join(u',');
        co_return choiceAnswer;
    }
    QCoro::Task<bool> confirmCallMedia(bool video) override {
        mediaAsked << video;
        co_return mediaOk;
    }
};

// `seq` also sets the send time, so order by sequence and order by time agree: seq 1 is sent at
// 1700000000001, seq 9 eight milliseconds later. An empty `kind` makes an ordinary message.
TextMessage message(const QString& id, const QString& from, const QString& to, qint64 seq, const QString& kind = {},
                    const QString& text = QStringLiteral("hi")) {
    return TextMessage({.clientMsgID = id, .sendID = from, .recvID = to, .text = text, .sendTime = 1700000000000LL + seq,
                        .seq = seq, .serviceKind = kind});
}

// The body of a call message as JSON text. The arguments go in without escaping, so they must be
// free of quotes and backslashes. The call ID is the same for all records made here.
QString peerCallText(const QString& action, const QString& from, const QString& to) {
    return QStringLiteral("{\"action\":\"%1\",\"callID\":\"c1\",\"from\":\"%2\",\"to\":\"%3\",\"kind\":\"voice\"}").arg(action, from, to);
}

// The name equals the ID. What the tests vary is the owner, which decides whether Alice may clear
// or dismiss the group.
GroupRoom peerRoom(const QString& id, const QString& owner) {
    GroupRoom g;
    g.groupID = id;
    g.name = id;
    g.ownerUserID = owner;
    g.memberCount = 3;
    return g;
}

// "id" per entry, "|" before one under a divider, "!" after a red one.
QString shape(const QList<MenuEntry>& entries) {
    QStringList out;
    // A red entry "clear" under a divider becomes "|clear!", so a whole menu reads like "search
    // info |clear!". Order, grouping and colour are checked in one comparison.
    for (const MenuEntry& e : entries) out << (e.divider ? QStringLiteral("|") : QString()) + e.id + (e.danger ? QStringLiteral("!") : QString());
    return out.join(u' ');
}
// Kept apart from shape() because some entries change their label while the ID stays, such as
// "mute" on a muted chat.
QString labels(const QList<MenuEntry>& entries) {
    QStringList out;
    for (const MenuEntry& e : entries) out << e.label;
    return out.join(u',');
}

// The starting point of the tests: one world with its own server, Alice's session in it and the
// scripted view. A test function makes its own Peers, and QTest calls the function once per data
// row, so what one row does to the session doesn't reach the next.
struct Peers {
    SessionWorld w;
    PeerView view;
    // Both pointers lead into `w`, which owns the account and its session. They are of no use once
    // that session is closed.
    Account* alice = nullptr;
    HomeSession* s = nullptr;

    // With `connect` false the gateway link isn't opened, which is enough for tests of menus and
    // local state. Tests that send messages or calls pass true.
    explicit Peers(bool connect = false) {
        alice = &w.open(demo::kAlice);
        s = alice->session.get();
        s->setView(&view);
        if (connect) w.connect(*alice);
        Person bob;
        bob.userID = kBobID;
        bob.nickname = QStringLiteral("Bob");
        // Changes to the model are made inside setState, here and in the tests below. Friends and
        // groups are appended to what the session holds, not put in its place.
        s->setState([&] {
            s->people().setFriendsForTest(s->people().friends() + QList<Person>{bob});
            s->groups().applyReload(s->groups().groups() + QList<GroupRoom>{peerRoom(kOwned, kAliceID), peerRoom(kJoined, kBobID)});
            Thread chat(kBobID, false, QStringLiteral("Bob"));
            // Bob's chat starts with one message, so a test can tell a wiped chat from one that is
            // merely hidden. Carol's starts empty.
            chat.mutableMessages() << message("b1", kBobID, kAliceID, 1);
            ModelEdit::model(*s).putThread(chat);
            ModelEdit::model(*s).putThread(Thread(kCarolID, false, QStringLiteral("Carol")));
            ModelEdit::model(*s).putThread(Thread(kOwned, true, QStringLiteral("Owned")));
            ModelEdit::model(*s).putThread(Thread(kJoined, true, QStringLiteral("Joined")));
        });
    }
    // Returns a copy, so it shows the chat as it was at the call and not after later actions. The
    // chat must exist, as the pointer is dereferenced unchecked; use find() where it may be
    // absent.
    Thread chat(const QString& key) const { return *s->model().thread(key); }
    // A joined channel's chat with that role ("owner" or "sub"); its key.
    QString channel(const QString& role) {
        ChannelInfo c;
        c.id = QStringLiteral("ch-0123456789ab");
        c.name = QStringLiteral("News");
        c.role = role;
        // The channel with its role is kept first, then its chat is made from it. The resulting
        // key has the "u:" prefix of direct chats, not the "g:" of groups.
        s->setState([&] {
            s->channels().keepChannel(c);
            s->channels().channelThread(c);
        });
        return "u:" + c.id;
    }
    // Null when there is no such chat. The tests look the chat up again after an action instead of
    // holding the pointer, since an action may remove the chat.
    Thread* find(const QString& key) const { return ModelEdit::model(*s).thread(key); }
    // An empty string stands for "no chat open".
    QString active() const { return s->model().activeKey().value_or(QString()); }
    // Two steps, because the active chat and the shown chat pane are separate states in the
    // navigation; pinsAndRemoval checks that closing resets both.
    void open(const QString& key) {
        s->nav().openThread(chat(key));
        s->nav().showChat(true);
    }
};

// What reaches the backend from Alice, in order: her profile note, her wipe message, the clear and
// the friend deletion.
struct CallLog {
    // One list for HTTP requests and gateway messages, so their order relative to each other can
    // be compared.
    QStringList steps;
    // The slots hold `this`, so a log must stay where it was made. Requests to other paths are
    // ignored, and both profile update paths count as a note.
    CallLog(SessionWorld& w) {
        QObject::connect(&w.srv.server(), &dev::DevServer::requestLogged, &w.srv.server(), [this](const dev::LoggedRequest& r) {
            if (r.path.endsWith(u"/update_user_info") || r.path.endsWith(u"/update_user_info_ex")) steps << "note";
            else if (r.path.endsWith(u"/clear_conversation_msg")) steps << "clear";
            else if (r.path.endsWith(u"/delete_friend")) steps << "delete";
        });
        QObject::connect(&dev::ImGatewayHub::of(w.srv.server()), &dev::ImGatewayHub::messageStored, &w.srv.server(),
                         [this](const dev::MsgData& m) {
                             // The wipe is a message and doesn't come in as one of the logged
                             // requests above, so it is taken from the hub when stored. The sender
                             // and the word in its content tell it from other messages.
                             if (m.sendID == kAliceID && m.content.contains("wipe")) steps << "wipe";
                         });
    }
};

// A note of Alice's to herself, stored in the backend.
void seedNote(SessionWorld& w) {
    // Written straight into the store, so neither the gateway nor Alice's session takes part.
    // Sender and receiver are the same user, which places it in her saved messages.
    dev::MsgData m;
    m.sendID = kAliceID;
    m.recvID = kAliceID;
    m.clientMsgID = QStringLiteral("note-1");
    m.senderPlatformID = 5;
    m.sessionType = 1;
    m.msgFrom = 100;
    m.contentType = 101;
    m.content = QByteArrayLiteral("{\"content\":\"remember\"}");
    m.sendTime = 1700000000001LL;
    dev::ImStore::of(w.srv.server()).send(m);
}

} // namespace

// A function ending in _data fills the table for the test of the same name. Sessions and servers
// are new for each row; the interface language is shared by the whole process, so a test that
// changes it has to set it back.
class HomePeersTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. The expected labels, toasts and dialog texts are Chinese,
    // so the result must not depend on the language of the machine.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // The header menu by chat kind.
    void headerMenu_data() {
        // `entries` uses the notation of shape(), `labels` the visible texts in the same order. An
        // empty `state` leaves the chat as Peers made it.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("state");   // "muted", "blocked", "blocker", "gone"
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("labels");
        const QString bob = "u:" + kBobID;
        QTest::newRow("announcements") << "u:" + kAnnounceSender << "" << "search info mute" << "搜索,查看资料,免打扰";
        // Muting changes the label from "免打扰" to "打开通知", while the ID stays "mute".
        QTest::newRow("announcements, muted") << "u:" + kAnnounceSender << "muted" << "search info mute" << "搜索,查看资料,打开通知";
        QTest::newRow("saved") << "u:" + kAliceID << "" << "search info |clear!" << "搜索,查看资料,删除聊天记录";
        QTest::newRow("friend") << bob << "" << "search info voice video block |clear! deleteFriend!"
                                << "搜索,查看资料,语音通话,视频通话,拉入黑名单,删除聊天记录,删除好友";
        QTest::newRow("stranger") << "u:" + kCarolID << "" << "search info block |clear!" << "搜索,查看资料,拉入黑名单,删除聊天记录";
        // After my own block the two call entries go and "block" turns into "unblock". In the next
        // row, where Bob blocked me, the calls stay and neither block nor unblock is offered.
        QTest::newRow("I blacklisted") << bob << "blocked" << "search info unblock |clear! deleteFriend!"
                                       << "搜索,查看资料,解除黑名单,删除聊天记录,删除好友";
        QTest::newRow("blacklisted me") << bob << "blocker" << "search info voice video |clear! deleteFriend!"
                                        << "搜索,查看资料,语音通话,视频通话,删除聊天记录,删除好友";
        // A closed account loses its page, its calls and the block entry. Clearing the history and
        // deleting the friend remain, so the leftover chat can still be tidied away.
        QTest::newRow("gone") << bob << "gone" << "search |clear! deleteFriend!" << "搜索,删除聊天记录,删除好友";
        QTest::newRow("group I may clear") << "g:" + kOwned << "" << "search info |clear!" << "搜索,查看群资料,全部清理";
        QTest::newRow("group I may not clear") << "g:" + kJoined << "" << "search info" << "搜索,查看群资料";
    }
    void headerMenu() {
        QFETCH(QString, key);
        QFETCH(QString, state);
        QFETCH(QString, entries);
        QFETCH(QString, labels);
        Peers p;
        HomeSession& s = *p.s;
        s.setState([&] {
            // Peers makes neither the announcements chat nor the saved messages, and p.chat()
            // needs the chat to exist, so both are made before the menu is asked for.
            s.announcements().ensureAnnounce();
            s.history().ensureSaved();
            if (state == u"muted") p.find(key)->setMuted(true);
            if (state == u"blocked") s.people().setBlockedForTest({kBobID});
            if (state == u"blocker") s.people().setBlockersForTest({kBobID});
            // The nickname alone marks the account as gone: nothing else about Bob changes here,
            // and he is still among the friends.
            if (state == u"gone") ModelEdit::model(s).setNickname(kBobID, QStringLiteral("该账号已注销"));
        });
        // The copy is taken after the changes above, so it carries the muted flag.
        const QList<MenuEntry> menu = s.chatMenus().chatMenu(p.chat(key));
        QCOMPARE(shape(menu), entries);
        // The fetched variable `labels` hides the helper of the same name, hence the leading "::".
        QCOMPARE(::labels(menu), labels);
    }

    // The chat list's menu by chat kind.
    void listMenu_data() {
        // `flags` sets pinned and muted together. The keys "owner" and "sub" aren't chat keys but
        // ask listMenu to make a channel with that role.
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("flags");   // pinned and muted
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("labels");
        QTest::newRow("saved") << "u:" + kAliceID << false << "mute hide" << "免打扰,从列表移除";
        // This chat is pinned too by the flag, yet no "pin" entry appears: the fixed chats don't
        // offer it in either state.
        QTest::newRow("announcements, muted") << "u:" + kAnnounceSender << true << "mute hide" << "打开通知,从列表移除";
        QTest::newRow("friend") << "u:" + kBobID << false << "pin mute hide |delete!" << "置顶,免打扰,从列表移除,删除";
        QTest::newRow("group, pinned and muted") << "g:" + kOwned << true << "pin mute hide |delete!" << "取消置顶,打开通知,从列表移除,删除";
        // The ID is "delete" for both channel rows; the role decides whether the label speaks of
        // deleting or of unsubscribing.
        QTest::newRow("channel I own") << "owner" << false << "pin mute hide |delete!" << "置顶,免打扰,从列表移除,删除频道";
        QTest::newRow("channel I subscribe to") << "sub" << false << "pin mute hide |delete!" << "置顶,免打扰,从列表移除,退订频道";
    }
    void listMenu() {
        QFETCH(QString, key);
        QFETCH(bool, flags);
        QFETCH(QString, entries);
        QFETCH(QString, labels);
        Peers p;
        HomeSession& s = *p.s;
        // From here on `key` is the real key of the channel's chat, so the rest of the test treats
        // all rows alike.
        if (key == u"owner" || key == u"sub") key = p.channel(key);
        s.setState([&] {
            s.announcements().ensureAnnounce();
            s.history().ensureSaved();
            p.find(key)->setPinned(flags);
            p.find(key)->setMuted(flags);
        });
        const QList<MenuEntry> menu = s.chatMenus().threadMenu(p.chat(key));
        QCOMPARE(shape(menu), entries);
        QCOMPARE(::labels(menu), labels);
        // The friend list's menu needs nothing from the person: even an empty Person gets both
        // entries.
        QCOMPARE(shape(ChatMenus::friendMenu(Person{})), QStringLiteral("chat info"));
    }

    // Ten listed pinned chats are the most; a hidden pinned chat takes no place, unpinning always
    // works. Removing the open chat from the list closes it; another chat's removal leaves it.
    void pinsAndRemoval() {
        Peers p;
        HomeSession& s = *p.s;
        s.setState([&] {
            // Ten pinned chats, P0 to P9, of which P0 is hidden, so nine count. Bob's pin below
            // makes ten and passes; Carol's would be the eleventh and is refused.
            for (int i = 0; i < 10; ++i) {
                // The index is padded to two digits, which gives the IDs one length: 3 becomes
                // 7000000003.
                Thread t(QStringLiteral("70000000%1").arg(i, 2, 10, QLatin1Char('0')), false, QStringLiteral("P%1").arg(i));
                t.setPinned(true);
                t.setHidden(i == 0);
                ModelEdit::model(s).putThread(t);
            }
        });
        const QString bob = "u:" + kBobID;
        // The swipe action and the row menu's entry are used in turn in this test, so both ways in
        // are held to the same rules.
        await(s.chatMenus().threadAction(bob, QStringLiteral("pin")));
        QVERIFY(p.find(bob)->pinned());
        QVERIFY(p.view.toasts.isEmpty());
        await(s.chatMenus().runThreadEntry("u:" + kCarolID, QStringLiteral("pin")));
        QVERIFY(!p.find("u:" + kCarolID)->pinned());
        QCOMPARE(p.view.toasts, QStringList{QStringLiteral("最多只能置顶10条")});
        // The same "pin" entry takes a pin off again. The list is at its limit at this moment, so
        // the limit may be checked only when a pin is added.
        await(s.chatMenus().runThreadEntry(bob, QStringLiteral("pin")));
        QVERIFY(!p.find(bob)->pinned());

        p.open(bob);
        QCOMPARE(p.active(), bob);
        await(s.chatMenus().runThreadEntry("u:" + kCarolID, QStringLiteral("hide")));
        QVERIFY(p.find("u:" + kCarolID)->hidden());
        QCOMPARE(p.active(), bob);
        await(s.chatMenus().threadAction(bob, QStringLiteral("hide")));
        QVERIFY(p.find(bob)->hidden());
        // The removal also leaves its time on the chat, not just the hidden flag.
        QVERIFY(p.find(bob)->dismissedAt() > 0);
        QVERIFY(p.active().isEmpty());
        QVERIFY(!s.nav().chatShown());
        // Saved with the change: a new session of the account reads the chat hidden.
        QVERIFY(s.store().writePendingBox() || !s.store().lastBoxText().isEmpty());
        // The search is for compact JSON, without a space after the colon; a change of the saved
        // format would need a change here.
        QVERIFY(s.store().lastBoxText().contains(u"\"hidden\":true"));
    }

    // Saved messages and the announcements take only "mute" and "hide" from a swipe.
    void fixedChatsTakeOnlyMuteAndHide() {
        Peers p;
        HomeSession& s = *p.s;
        s.setState([&] { s.history().ensureSaved(); });
        const QString saved = "u:" + kAliceID;
        // Neither a confirmation nor a choice may come up for these two actions: they are dropped
        // before anything is asked.
        await(s.chatMenus().threadAction(saved, QStringLiteral("delete")));
        await(s.chatMenus().threadAction(saved, QStringLiteral("pin")));
        QVERIFY(p.view.confirms.isEmpty() && p.view.chosen.isEmpty());
        QVERIFY(!p.find(saved)->pinned());
        await(s.chatMenus().threadAction(saved, QStringLiteral("mute")));
        QVERIFY(p.find(saved)->muted());
        QCOMPARE(p.view.toasts, QStringList{QStringLiteral("已开启免打扰")});
    }

    // A channel's row and header go to the channel's own actions: its header menu, its deletion
    // (asked twice for its owner) and its mute.
    void channelRows() {
        Peers p;
        HomeSession& s = *p.s;
        const QString key = p.channel(QStringLiteral("owner"));
        QCOMPARE(s.chatMenus().chatMenu(p.chat(key)), s.channelPages().channelHeaderMenu(p.chat(key)));
        // Without this check the comparison above would also pass if both menus were empty.
        QVERIFY(!s.chatMenus().chatMenu(p.chat(key)).isEmpty());
        // The owner is asked twice before a deletion. Refusing the first question ends it, so the
        // channel's chat must still be there.
        p.view.answer = false;
        await(s.chatMenus().threadAction(key, QStringLiteral("delete")));
        // value(0) gives an empty string when nothing was asked, so a missing dialog fails the
        // comparison instead of stopping the program.
        QCOMPARE(p.view.confirms.value(0), QStringLiteral("删除频道|删除后所有订阅者都看不到这个频道和里面的内容。|删除"));
        QVERIFY(p.find(key));
        await(s.chatMenus().threadAction(key, QStringLiteral("mute")));
        QVERIFY(p.find(key)->muted());
        QCOMPARE(p.view.toasts, QStringList{QStringLiteral("已开启免打扰")});
    }

    // A swiped delete on a friend's chat goes straight to the second confirmation; the row menu's
    // "删除" first offers the choice, a stranger's only the chat.
    void deleteChoices_data() {
        // With "-" for "no dialog", a row states that nothing was shown, which an empty cell would
        // leave unclear.
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("swiped");
        QTest::addColumn<QString>("choice");      // the dialog's answer ("" dismissed)
        QTest::addColumn<QString>("offered");     // what the choice dialog offered ("-" none shown)
        QTest::addColumn<QString>("confirmed");   // the second confirmation's action ("-" none)
        const QString bob = "u:" + kBobID;
        QTest::newRow("friend, swiped") << bob << true << "" << "-" << "删除好友";
        QTest::newRow("friend, menu") << bob << false << "friend" << "删除|「Bob」|chat,friend" << "删除好友";
        QTest::newRow("friend, menu, the chat") << bob << false << "chat" << "删除|「Bob」|chat,friend" << "删除对话";
        QTest::newRow("friend, menu, dismissed") << bob << false << "" << "删除|「Bob」|chat,friend" << "-";
        // A swipe skips the choice for friends only. Carol is none, so the dialog appears with the
        // chat as its single entry.
        QTest::newRow("stranger, swiped") << "u:" + kCarolID << true << "chat" << "删除|「Carol」|chat" << "删除对话";
    }
    void deleteChoices() {
        QFETCH(QString, key);
        QFETCH(bool, swiped);
        QFETCH(QString, choice);
        QFETCH(QString, offered);
        QFETCH(QString, confirmed);
        Peers p;
        HomeSession& s = *p.s;
        // An empty choice leaves the optional unset, which the view returns as a dismissed dialog.
        if (!choice.isEmpty()) p.view.choiceAnswer = choice;
        p.view.answer = false;   // stop at the confirmation: nothing reaches the backend
        const int clears = p.w.requestsTo("/api/msg/clear_conversation_msg");
        if (swiped) await(s.chatMenus().threadAction(key, QStringLiteral("delete")));
        else await(s.chatMenus().runThreadEntry(key, QStringLiteral("delete")));
        // More than one dialog would be joined with ";" and so fail, as each row expects at most
        // one.
        QCOMPARE(p.view.chosen.isEmpty() ? QStringLiteral("-") : p.view.chosen.join(u';'), offered);
        // The two ways of deleting share title and text and differ in the last part. "删除好友" in the
        // table becomes "再次确认|本操作会同时清除聊天记录|删除好友".
        QCOMPARE(p.view.confirms.isEmpty() ? QStringLiteral("-") : p.view.confirms.join(u';'),
                 confirmed == u"-" ? confirmed : QStringLiteral("再次确认|本操作会同时清除聊天记录|") + confirmed);
        QCOMPARE(p.w.requestsTo("/api/msg/clear_conversation_msg"), clears);
        QVERIFY(s.isFriend(kBobID));
    }

    // The name in the choice's body takes the reader's quotation marks.
    void deleteChoiceQuotesTheName_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::addColumn<QString>("body");
        QTest::newRow("en") << QzLang::en << QStringLiteral("“Bob”");
        QTest::newRow("zh") << QzLang::zh << QStringLiteral("「Bob」");
        QTest::newRow("ja") << QzLang::ja << QStringLiteral("「Bob」");
    }
    void deleteChoiceQuotesTheName() {
        QFETCH(QzLang, lang);
        QFETCH(QString, body);
        Peers p;
        qzApplyLang(lang);
        // No choice is scripted, so the dialog is recorded and then dismissed, and no deletion
        // follows.
        await(p.s->chatMenus().runThreadEntry("u:" + kBobID, QStringLiteral("delete")));
        // Set back before the first check, because a failed QCOMPARE leaves the function at once
        // and the later tests would then run in the wrong language.
        qzApplyLang(QzLang::zh);
        QCOMPARE(p.view.chosen.size(), 1);
        // The recorded text is "title|body|ids", and field 1 is the body. The title is left out of
        // the comparison as it changes with the language.
        QCOMPARE(p.view.chosen.first().section(u'|', 1, 1), body);
    }

    // Deleting a friend from the header notes the removal first; from the list the chat is wiped
    // first. A refused clear stops there with its text shown, and the note stays in my profile.
    void deleteFriendOrder_data() {
        // `steps` is the joined CallLog. In the refused rows it ends with "clear", because the
        // request arrives and is logged although it fails.
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("refuseClear");
        QTest::addColumn<QString>("steps");
        QTest::newRow("header") << true << false << "note,wipe,clear,delete";
        QTest::newRow("list") << false << false << "wipe,clear,note,delete";
        QTest::newRow("header, clear refused") << true << true << "note,wipe,clear";
        QTest::newRow("list, clear refused") << false << true << "wipe,clear";
    }
    void deleteFriendOrder() {
        QFETCH(bool, header);
        QFETCH(bool, refuseClear);
        QFETCH(QString, steps);
        // Connected, since the wipe message has to reach the server through the gateway. The log
        // is attached afterwards, so it starts with the deletion and not with the sign-in.
        Peers p(true);
        HomeSession& s = *p.s;
        CallLog log(p.w);
        // One shot: only the first clear is refused, and later requests to that path are served as
        // usual.
        if (refuseClear) p.w.srv->setFault(QStringLiteral("/api/msg/clear_conversation_msg"), dev::Fault::error(500, "boom").oneShot());
        const QString bob = "u:" + kBobID;
        p.open(bob);
        if (header) {
            s.chatMenus().runChatEntry(bob, QStringLiteral("deleteFriend"));
            // The header entry gives back nothing to await, so the test waits for the toast. One
            // appears on success and on refusal alike, which makes it the sign that the flow has
            // ended.
            QVERIFY(waitUntil([&] { return !p.view.toasts.isEmpty(); }, 8000));
            QCOMPARE(p.view.confirms.value(0), QStringLiteral("删除好友|删除后，对方的好友列表里也不会再有你。|删除"));
        } else {
            await(s.chatMenus().threadAction(bob, QStringLiteral("delete")));
        }
        QCOMPARE(log.steps.join(u','), steps);
        // The note is there when it was the first step, or when the list's flow got as far as the
        // deletion. "note,wipe,clear" gives true although the clear failed; "wipe,clear" gives
        // false, as the list writes its note only after a clear that worked.
        const bool noted = steps.startsWith(u"note") || steps.endsWith(u"delete");
        // Looks Alice up through the server, so this checks the profile as stored there and not
        // the session's own idea of it.
        const std::optional<Person> me = await(s.social().findUser(kAliceID));
        QVERIFY(me);
        QCOMPARE(me->dropped.contains(kBobID), noted);
        if (refuseClear) {
            QCOMPARE(p.view.toasts, QStringList{QStringLiteral("操作没有完成")});
            // A refused clear must leave the friendship whole: Bob is still a friend and isn't
            // marked as erased, so the deletion can be tried again.
            QVERIFY(s.isFriend(kBobID));
            QVERIFY(!s.model().erased().contains(kBobID));
            return;
        }
        QCOMPARE(p.view.toasts, QStringList{QStringLiteral("已删除好友，聊天记录已清除")});
        QVERIFY(!s.isFriend(kBobID));
        QVERIFY(s.model().erased().contains(kBobID));
        // The chat isn't taken out of the model but kept hidden and without messages, so the
        // lookup must still find it.
        QVERIFY(p.find(bob)->hidden() && p.find(bob)->messages().isEmpty());
        QVERIFY(p.active().isEmpty());
        // The server's own list is checked as well, since isFriend() answers from the session.
        const QList<Person> left = await(s.social().friends());
        for (const Person& f : left) QVERIFY(f.userID != kBobID);
    }

    // An erased peer stays erased in a new session of the account, and its messages stay out.
    void erasedPeerStaysErased() {
        Peers p;
        // Seals Bob directly, without the dialogs and requests of a deletion, because only the
        // lasting effect is of interest here.
        p.s->setState([&] { p.s->people().sealPeer(kBobID); });
        p.w.closeSession(*p.alice);
        // The rest of the test goes through this new session; p.s belonged to the one just closed.
        Account& again = p.w.open(demo::kAlice);
        HomeSession& s = *again.session;
        s.setView(&p.view);
        // Read before boot starts, which shows that the first session had already stored the entry
        // on this device.
        QVERIFY(LocalStore::readErasedPeers(kAliceID).contains(kBobID));
        // Boot runs in the background while the test waits for the one result it needs, the set of
        // erased peers.
        detachTask(s.boot());
        QVERIFY(waitUntil([&] { return s.model().erased().contains(kBobID); }));
        // stage() returns false when it turns a message away. The message is new, with a sequence
        // number above the one in Peers, so its age is no reason to refuse it.
        s.setState([&] { QVERIFY(!s.inbound().stage(message("late", kBobID, kAliceID, 9), true)); });
        // Both outcomes are right: no chat with Bob at all, or one that holds nothing.
        const Thread* chat = s.model().thread("u:" + kBobID);
        QVERIFY(!chat || chat->messages().isEmpty());
    }

    // Blacklisting from the chat: the count from the server's list (or one more when it cannot be
    // read), and the server's two refusals mapped.
    void blacklisting_data() {
        // The count starts at 3 in each row. "done" ends at 1, as the server's list holds just
        // Bob; with the list unreadable it is 3 + 1 = 4. The other three rows keep 3, because the
        // server added nobody.
        QTest::addColumn<QString>("fault");      // "", "list", "already", "blocker", "other"
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<int>("count");
        QTest::newRow("done") << "" << "已拉入黑名单" << true << 1;
        QTest::newRow("list unreadable") << "list" << "已拉入黑名单" << true << 4;
        // The server's "already" counts as reached: Bob ends up blocked and the chat goes, though
        // the toast differs and the count stays.
        QTest::newRow("already blacklisted") << "already" << "对方已被你拉黑" << true << 3;
        QTest::newRow("peer blacklisted me") << "blocker" << "拉黑没有成功" << false << 3;
        QTest::newRow("other refusal") << "other" << "没有这个权限" << false << 3;
    }
    void blacklisting() {
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        QFETCH(bool, blocked);
        QFETCH(int, count);
        Peers p;
        HomeSession& s = *p.s;
        const QString bob = "u:" + kBobID;
        s.setState([&] {
            // Set on purpose to a number the server doesn't have, so the result shows whether the
            // count was read from the server or added up here.
            s.people().setBlockedCountForTest(3);
            // A pending request from Bob, which a successful block has to remove along with the
            // friendship.
            FriendRequest r;
            r.fromUserID = kBobID;
            r.toUserID = kAliceID;
            s.people().setRequestsForTest(s.people().requests() + QList<FriendRequest>{r});
        });
        p.open(bob);
        const QString add = QStringLiteral("/api/friend/add_black");
        // These faults aren't one-shot, so a repeated request would meet the same answer. This one
        // leaves the block itself working and fails only the reading of the list afterwards.
        if (fault == u"list") p.w.srv->setFault(QStringLiteral("/api/friend/get_black_list"), dev::Fault::error(1002, "NoPermissionError"));
        if (fault == u"already") p.w.srv->setFault(add, dev::Fault::error(1001, "AlreadyInBlackList"));
        if (fault == u"blocker") p.w.srv->setFault(add, dev::Fault::error(1204, "BlockedByPeer"));
        if (fault == u"other") p.w.srv->setFault(add, dev::Fault::error(1002, "NoPermissionError"));
        await(s.flows().blockFromChat(p.chat(bob)));
        // Both questions come before the server is asked, so they are the same in all rows,
        // refused or not.
        QCOMPARE(p.view.confirms, (QStringList{QStringLiteral("拉入黑名单|双方都不能再发消息。对方会从聊天列表和好友里消失，聊天记录会保留，之后只能在黑名单里找到。|确定"),
                                               QStringLiteral("再次确认|确定把「Bob」拉入黑名单？|确定")}));
        QCOMPARE(p.view.toasts, QStringList{toast});
        QCOMPARE(s.people().blocked().contains(kBobID), blocked);
        QCOMPARE(s.people().blockedCount(), count);
        // The chat leaves the list and closes exactly when the block holds. After a refusal it
        // must stay listed and open.
        QCOMPARE(p.find(bob)->hidden(), blocked);
        QCOMPARE(p.active().isEmpty(), blocked);
        // Only this row has a real block on the server, which the other account can see and which
        // can be lifted again.
        if (fault.isEmpty()) {
            QVERIFY(!s.isFriend(kBobID));
            QVERIFY(s.people().requests().isEmpty());
            // Bob's app learns of it at its next reload (the poll), and of the unblock as well.
            HomeSession& other = *p.w.open(demo::kBob).session;
            await(other.reloader().reload());
            QVERIFY(other.people().blockers().contains(kAliceID));
            // Unblocking brings the chat back to the list, without a question.
            p.view.confirms.clear();
            // Counted beforehand, because the block and the reloads may have asked for the list
            // already; unblocking must add exactly one request.
            const int loads = p.w.requestsTo("/api/friend/get_friend_list");
            await(s.people().unblockFromChat(p.chat(bob)));
            QVERIFY(p.view.confirms.isEmpty());
            QVERIFY(!s.people().blocked().contains(kBobID));
            QCOMPARE(s.people().blockedCount(), 0);
            QVERIFY(!p.find(bob)->hidden());
            // The toast of the block is still in the list, so only the last one belongs to the
            // unblock.
            QCOMPARE(p.view.toasts.last(), QStringLiteral("已解除黑名单"));
            QCOMPARE(p.w.requestsTo("/api/friend/get_friend_list"), loads + 1);
            await(other.reloader().reload());
            QVERIFY(!other.people().blockers().contains(kAliceID));
        }
    }

    // A group deleted from the list: dismissed by its owner, left by a member; both forgotten here.
    void groupDeleted_data() {
        QTest::addColumn<bool>("owner");
        QTest::newRow("owner") << true;
        QTest::newRow("member") << false;
    }
    void groupDeleted() {
        QFETCH(bool, owner);
        Peers p;
        HomeSession& s = *p.s;
        // Bob's session serves in both rows: it creates the group when Alice is a mere member, and
        // at the end it shows whether the group still exists on the server.
        Account& bob = p.w.open(demo::kBob);
        // Those invited besides the creator: Bob and Carol when Alice creates the group, Alice and
        // Carol when Bob does.
        const QStringList members{owner ? kBobID : kAliceID, kCarolID};
        HomeSession& creator = owner ? s : *bob.session;
        const QString groupID = await(creator.social().createGroup(members, QStringLiteral("Trip"))).groupID;
        // The group was made on the server, and its room and chat are now entered into Alice's
        // session by hand, with the owner matching the creator. The owner decides which question
        // and request follow.
        s.setState([&] {
            s.groups().applyReload(s.groups().groups() + QList<GroupRoom>{peerRoom(groupID, owner ? kAliceID : kBobID)});
            ModelEdit::model(s).putThread(Thread(groupID, true, QStringLiteral("Trip")));
        });
        const QString key = HomeSession::key(groupID, true);
        p.open(key);
        await(s.chatMenus().runThreadEntry(key, QStringLiteral("delete")));
        QCOMPARE(p.view.confirms.value(0), owner ? QStringLiteral("解散群组|解散后所有成员都会离开这个群。|解散")
                                                 : QStringLiteral("退出群组|退出后需要被重新邀请才能回来。|退出"));
        // The counts are absolute, as the server is new for this row. Exactly one of the two
        // requests may be made, and only once.
        QCOMPARE(p.w.requestsTo("/api/group/dismiss_group"), owner ? 1 : 0);
        QCOMPARE(p.w.requestsTo("/api/group/quit_group"), owner ? 0 : 1);
        QVERIFY(p.view.toasts.isEmpty());
        // Forgotten here, also after the history comes in again.
        QVERIFY(!p.find(key));
        QVERIFY(p.active().isEmpty());
        QVERIFY(!s.groups().groupOf(groupID));
        // A pull could bring the chat back from what the server still holds, so it must be absent
        // after this too.
        await(s.history().pullHistory(true));
        QVERIFY(!p.find(key));
        // Dismissed for everyone, or still there for its owner without me.
        const QList<GroupRoom> bobs = await(bob.session->social().groups());
        // When Alice dismisses the group, Bob's list no longer has it and `kept` is false. When
        // she only leaves, Bob still owns it and `kept` is true. Hence the comparison with !owner.
        bool kept = false;
        for (const GroupRoom& g : bobs) kept |= g.groupID == groupID;
        QCOMPARE(kept, !owner);
        // Only the dismissed group is known here as no longer existing (a card to it says so).
        QCOMPARE(s.groups().goneGroups().contains(groupID), owner);
    }

    // Clearing history asks in the words that fit the chat: a group's clears only my side.
    void historyChoices_data() {
        // `asked` joins the confirmations with ";", so its parts show how often the user was
        // asked: twice for a group or a direct chat, once for saved messages, not at all without
        // the right to clear.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("clears");
        QTest::newRow("group I may clear") << "g:" + kOwned
                                           << "全部清理|这个群在你这边的聊天记录会被清掉。|全部清理;再次确认|确定全部清理？此操作不能撤销。|全部清理"
                                           << "" << 1;
        QTest::newRow("group I may not clear") << "g:" + kJoined << "" << "只有群主和有权限的管理员可以清理" << 0;
        QTest::newRow("saved") << "u:" + kAliceID << "是否清空聊天记录|收藏夹里的消息会全部清掉。|确认" << "" << 1;
        QTest::newRow("direct") << "u:" + kBobID
                                << "删除聊天记录|你和对方两边的全部聊天记录都会删除。|删除;再次确认|确定删除聊天记录？此操作不能撤销。|删除"
                                << "" << 1;
    }
    void historyChoices() {
        QFETCH(QString, key);
        QFETCH(QString, asked);
        QFETCH(QString, toast);
        QFETCH(int, clears);
        Peers p(true);
        HomeSession& s = *p.s;
        s.setState([&] { s.history().ensureSaved(); });
        // Bob's group knows its members: Alice is no admin there.
        s.setState([&] { s.groups().keepRoster(kJoined, {}); });
        // Something to clear on the server: a group of Alice's with a message, a note to herself,
        // a text to Bob.
        if (key == "g:" + kOwned) {
            // The server knows nothing of kOwned, so the row's key only says which kind of chat is
            // meant. A real group takes its place, and `key` is changed to match before the flow
            // runs.
            const QString groupID = await(s.social().createGroup({kBobID, kCarolID}, QStringLiteral("Trip"))).groupID;
            s.setState([&] {
                s.groups().applyReload(s.groups().groups() + QList<GroupRoom>{peerRoom(groupID, kAliceID)});
                ModelEdit::model(s).putThread(Thread(groupID, true, QStringLiteral("Trip")));
            });
            seedFromAlice(p.w, 1, groupID);
            key = HomeSession::key(groupID, true);
        } else if (key == "u:" + kAliceID) {
            seedNote(p.w);
        } else if (key == "u:" + kBobID) {
            seedFromAlice(p.w, 1);
        }
        await(s.flows().historyChoices(p.chat(key)));
        QCOMPARE(p.view.confirms.join(u';'), asked);
        QCOMPARE(p.view.toasts.join(u';'), toast);
        // One clear request for a permitted chat and none for the refused one, where the flow ends
        // at the toast.
        QCOMPARE(p.w.requestsTo("/api/msg/clear_conversation_msg"), clears);
        if (!clears) return;
        // A group keeps the notice that it was cleared; the other chats are empty.
        const QList<TextMessage> left = p.find(key)->messages();
        if (key.startsWith(u"g:")) {
            // Exactly one entry may be left: the seeded message has to be gone and the notice must
            // not appear twice.
            QCOMPARE(left.size(), 1);
            QCOMPARE(left[0].serviceKind(), QStringLiteral("notice"));
        } else {
            QVERIFY(left.isEmpty());
        }
    }

    // A blacklisted peer's chat opens from the blacklist only when something was said in it: notices
    // and calls that ended nothing are not enough, one final call record is.
    void hiddenPeerNeedsARecord() {
        Peers p;
        HomeSession& s = *p.s;
        const QString carol = "u:" + kCarolID;
        s.setState([&] {
            Thread* t = p.find(carol);
            t->setHidden(true);
            // None of these four is a reason to open the chat: a notice, an invite, a ringing
            // signal, and a hangup between Bob and Carol. The last is final by its action but
            // doesn't name Alice, so action and parties both have to fit.
            t->mutableMessages() << message("n1", kCarolID, kAliceID, 1, QStringLiteral("notice"), QStringLiteral("改了群名"))
                        << message("c1", kCarolID, kAliceID, 2, QStringLiteral("call"), peerCallText("invite", kCarolID, kAliceID))
                        << message("c2", kCarolID, kAliceID, 3, QStringLiteral("call"), peerCallText("ringing", kAliceID, kCarolID))
                        // A final record naming other parties ends no call of this chat.
                        << message("c3", kCarolID, kAliceID, 4, QStringLiteral("call"), peerCallText("hangup", kBobID, kCarolID));
        });
        s.sidePages().openHiddenPeer(kCarolID);
        QCOMPARE(p.view.toasts, QStringList{QStringLiteral("没有会话记录")});
        QVERIFY(p.active().isEmpty());
        // Now a cancel from Carol to Alice, final and between the two parties of this chat. It is
        // the single change between the refused and the accepted attempt.
        s.setState([&] { p.find(carol)->mutableMessages() << message("c4", kCarolID, kAliceID, 5, QStringLiteral("call"), peerCallText("cancel", kCarolID, kAliceID)); });
        s.sidePages().openHiddenPeer(kCarolID);
        QCOMPARE(p.active(), carol);
        QVERIFY(s.nav().chatShown());
        // Opening the chat to read it doesn't put it back into the chat list.
        QVERIFY(p.find(carol)->hidden());
        QCOMPARE(s.nav().tab(), 0);
    }

    // A call from the open chat in each phase of the account's call.
    void startCall_data() {
        // An empty `invited` means that no outgoing call may result, and an empty `toast` that
        // nothing may be shown.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("phase");    // "idle", "incoming" (Bob rings here) or "away"
        QTest::addColumn<bool>("linked");      // the gateway is connected (else closed)
        QTest::addColumn<bool>("consent");
        QTest::addColumn<QString>("invited");  // kind|peer|title of the outgoing call, "" none
        QTest::addColumn<QString>("toast");
        const QString bob = "u:" + kBobID;
        QTest::newRow("idle, video") << bob << "idle" << true << true << "video|" + kBobID + "|Bob" << "";
        // Refusing the camera and microphone question ends the attempt silently, as the user made
        // that choice.
        QTest::newRow("idle, no consent") << bob << "idle" << true << false << "" << "";
        QTest::newRow("idle, invite not sent") << bob << "idle" << false << true << "" << "呼叫没发出去";
        QTest::newRow("ringing here") << bob << "incoming" << true << true << "" << "您已经在通话中啦！";
        QTest::newRow("away") << bob << "away" << true << true << "" << "正在另一台设备通话中，不能再打电话";
        // For someone who isn't a friend nothing happens at all: no call and no message, although
        // the account is idle and connected.
        QTest::newRow("stranger") << "u:" + kCarolID << "idle" << true << true << "" << "";
    }
    void startCall() {
        QFETCH(QString, key);
        QFETCH(QString, phase);
        QFETCH(bool, linked);
        QFETCH(bool, consent);
        QFETCH(QString, invited);
        QFETCH(QString, toast);
        Peers p(linked);
        HomeSession& s = *p.s;
        // Closed explicitly, so the invite meets a gateway that is down for certain and not one
        // that might still be connecting.
        if (!linked) await(s.gateway().close());
        CallSession& call = s.callSession();
        // The phase is brought about by feeding an invite to the call session, as if it had
        // arrived. An invite to Alice makes her ring; one from Alice herself means that another
        // device of hers is calling, which gives "away".
        if (phase != u"idle") {
            const bool away = phase == u"away";
            CallSignal invite;
            invite.action = QStringLiteral("invite");
            invite.callID = invite.room = QStringLiteral("c9");
            invite.from = away ? kAliceID : QStringLiteral("7000000009");
            invite.to = away ? QStringLiteral("7000000009") : kAliceID;
            call.handle(invite, {}, QStringLiteral("Dan"));
            // Checks the setup first, so a wrong starting phase isn't mistaken for a fault in
            // starting the call.
            QCOMPARE(call.phase(), away ? CallPhase::away : CallPhase::incoming);
        }
        p.view.mediaOk = consent;
        // Bob's picture is put on his chat only. The outgoing call must show the same one, which
        // proves that it was taken from there.
        s.setState([&] { p.find("u:" + kBobID)->setFace(QStringLiteral("http://faces/bob.png")); });
        p.open(key);
        await(s.flows().startCall(QStringLiteral("video")));
        const bool out = call.phase() == CallPhase::outgoing;
        // Without an outgoing call the compared text is empty, so one line covers the rows with
        // and without a call.
        QCOMPARE(out ? call.kind() + u'|' + call.peerID() + u'|' + call.title() : QString(), invited);
        if (out) {
            QCOMPARE(call.face(), QStringLiteral("http://faces/bob.png"));
            QCOMPARE(call.callerID(), kAliceID);
            // The ID holds both users in sorted order, followed by a further part. Sorting makes
            // the beginning the same whichever of the two calls.
            QVERIFY(call.callID().startsWith("call-" + std::min(kAliceID, kBobID) + u'-' + std::max(kAliceID, kBobID) + u'-'));
            QCOMPARE(p.view.mediaAsked, QList<bool>{true});
        } else if (phase == u"idle") {
            // After refused consent, a failed invite or a stranger, the session must be back at
            // idle, or the next call would be turned away as busy.
            QCOMPARE(call.phase(), CallPhase::idle);
        }
        QCOMPARE(p.view.toasts.join(u';'), toast);
    }

    // The header menu's entries act on the chat it was opened for, and only while it is open.
    void headerEntriesKeepTheirChat() {
        Peers p;
        HomeSession& s = *p.s;
        const QString bob = "u:" + kBobID;
        p.open(bob);
        // A counter that goes up with each request to search, so the test compares it with its
        // value before.
        const int asked = s.nav().searchAsk();
        s.chatMenus().runChatEntry(bob, QStringLiteral("search"));
        QCOMPARE(s.nav().searchAsk(), asked + 1);
        // Bob's menu is now out of date, as Carol's chat is open. Both entries below still name
        // Bob and must do nothing, neither to him nor to Carol.
        p.open("u:" + kCarolID);
        s.chatMenus().runChatEntry(bob, QStringLiteral("block"));
        s.chatMenus().runChatEntry(bob, QStringLiteral("search"));
        QCOMPARE(s.nav().searchAsk(), asked + 1);
        QVERIFY(p.view.confirms.isEmpty());
    }

    // The name a moment shows for its author.
    void momentName_data() {
        // `carried` is the author name that came with the moment, `shown` the name expected on
        // screen.
        QTest::addColumn<QString>("userID");
        QTest::addColumn<QString>("carried");
        QTest::addColumn<QString>("shown");
        // My own current name wins over the one the moment carries. For a friend it is likewise
        // ignored: with the remark "Bobby" and the nickname "Bob" the result is "Bobby(Bob)", not
        // "Robert".
        QTest::newRow("me") << kAliceID << "old name" << "Alice";
        QTest::newRow("a friend by title") << kBobID << "Robert" << "Bobby(Bob)";
        QTest::newRow("a stranger's carried name, trimmed") << kCarolID << "  Caz " << "Caz";
        // The learnt nickname is used only when the moment carries no name. In the row after this
        // one the carried placeholder wins, although "Carol" is known.
        QTest::newRow("a stranger's learnt name") << kCarolID << "" << "Carol";
        QTest::newRow("a gone account's placeholder") << kCarolID << "该账号已注销" << "该账号已注销";
        QTest::newRow("nobody known: the ID") << "7000000077" << "" << "7000000077";
    }
    void momentName() {
        QFETCH(QString, userID);
        QFETCH(QString, carried);
        QFETCH(QString, shown);
        Peers p;
        HomeSession& s = *p.s;
        s.setState([&] {
            s.account().setMyNameForTest(QStringLiteral("Alice"));
            QList<Person> friends = s.people().friends();
            // The first friend has to be Bob, whom Peers added; the row "a friend by title"
            // depends on it.
            friends.first().remark = QStringLiteral("Bobby");
            s.people().setFriendsForTest(friends);
            ModelEdit::model(s).setNickname(kCarolID, QStringLiteral("Carol"));
        });
        QCOMPARE(s.people().momentName(userID, carried), shown);
    }

    // The friend menu: "查看资料" of a friend without a chat shows the page without listing the
    // chat; "发消息" makes the chat, titled as the friend, and opens it.
    void friendMenu() {
        Peers p;
        HomeSession& s = *p.s;
        // A friend for whom Peers has made no chat. The remark differs from the nickname, so the
        // title check below can tell which of them reaches the chat.
        Person dan;
        dan.userID = QStringLiteral("7000000005");
        dan.nickname = QStringLiteral("Dan");
        dan.remark = QStringLiteral("Danny");
        s.setState([&] { s.people().setFriendsForTest(s.people().friends() + QList<Person>{dan}); });
        const QString key = "u:" + dan.userID;
        s.chatMenus().runFriendEntry(dan, QStringLiteral("info"));
        QCOMPARE(s.nav().infoKey(), key);
        QVERIFY(s.nav().side() == Navigation::SidePage::info);
        // Looking at a page must not leave an empty chat behind in the list.
        QVERIFY(!p.find(key));
        s.chatMenus().runFriendEntry(dan, QStringLiteral("chat"));
        QVERIFY(p.find(key));
        QCOMPARE(p.find(key)->title(), dan.title());
        QCOMPARE(p.active(), key);
        // A gone account has no page to show.
        s.setState([&] {
            // The page opened above is closed first, or the check at the end would find that one
            // and not the result of the second "info".
            s.nav().dropSide();
            ModelEdit::model(s).setNickname(dan.userID, QStringLiteral("该账号已注销"));
            QList<Person> friends = s.people().friends();
            // Dan was appended last, so last() is his entry. The name is changed both here and in
            // the model.
            friends.last().nickname = QStringLiteral("该账号已注销");
            s.people().setFriendsForTest(friends);
        });
        // `dan` itself still has the old nickname, so the refusal has to come from what the
        // session knows now and not from the person passed in.
        s.chatMenus().runFriendEntry(dan, QStringLiteral("info"));
        QVERIFY(!s.nav().side());
        QCOMPARE(p.view.toasts, QStringList{QStringLiteral("该账号已注销")});
    }
};

// The generated moc code is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QZ_TEST(HomePeersTest)
#include "home_peers_test.moc"
