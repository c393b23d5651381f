// What the session hands the open conversation beside its messages: the header by chat kind and
// the small changes the view asks for (reply target, emoji panel, selection, composer text, the
// announcements' mute).

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/channels.h"
#include "front/composer.h"
#include "front/conversation_bindings.h"
#include "chat/media_sending.h"
#include "chat/groups.h"
#include "chat/mention_draft.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/text_sending.h"
#include "front/navigation.h"
#include "front/side_pages.h"
#include "server/invite_api.h"
#include "send_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

// Every message gets the same sendTime of 1000, so these tests cannot tell messages apart by time.
// The kind goes into serviceKind. Left out, it is empty and the message is a plain text, which is
// what the counts, the reply rule and the menus below depend on.
TextMessage boundMsg(const QString& id, const QString& from, const QString& text, const QString& kind = {}) {
    return TextMessage(TextMessageFields{.clientMsgID = id, .sendID = from, .text = text, .sendTime = 1000, .serviceKind = kind});
}

// Builds a room for applyReload. Status 3 is the value the subtitle tests expect to read as muted,
// and 0 adds nothing to the line. The name is the same for each room, since the chat title under
// test comes from the Thread and not from here.
GroupRoom room(const QString& id, int members, int status) {
    GroupRoom g;
    g.groupID = id;
    g.name = QStringLiteral("Hikers");
    g.memberCount = members;
    g.status = status;
    return g;
}

} // namespace

// Each test opens its own SessionWorld as Alice, puts the people, groups or chats it needs into
// the session, then calls the bindings and reads back the returned text, the composer or the
// model. Qt Test pairs a function with its _data twin by name and runs it once per row. The
// interface language is the one setting shared between tests.
class HomeBindingsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. The expected texts are the Chinese ones, so the language must be
    // set before anything is compared.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // The header's second line by chat kind.
    void subtitle_data() {
        // The chat column selects a branch in subtitle() by its exact text, so a renamed value
        // must be changed there as well. "friend" has no branch: it keeps the default chat with
        // Bob.
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("announcements") << "announce" << "频道";
        QTest::newRow("group of 12, all muted") << "muted group" << "12 位成员 · 禁言";
        QTest::newRow("group of 5") << "group" << "5 位成员";
        // g3 is not among the reloaded rooms g1 and g2, so there is no member count to read, and
        // the line is expected to fall back to 1.
        QTest::newRow("group not listed") << "missing group" << "1 位成员";
        QTest::newRow("saved: plain messages only") << "saved" << "2 条消息";
        QTest::newRow("friend") << "friend" << "最近曾上线";
        QTest::newRow("stranger") << "stranger" << "还不是好友";
        QTest::newRow("kept public channel") << "public channel" << "公开频道 · 12 位订阅者";
        QTest::newRow("previewed private channel") << "private preview" << "私有频道 · 还没有订阅者";
        // The channel is neither adopted nor kept as a preview in this row, so the session knows
        // nothing about it and the second line stays empty.
        QTest::newRow("channel not kept") << "unknown channel" << "";
    }
    void subtitle() {
        QFETCH(QString, chat);
        QFETCH(QString, subtitle);
        SessionWorld w;
        HomeSession* s = w.open(dev::demo::kAlice).session.get();
        Thread t(kBobID, false, QStringLiteral("Bob"));
        // Bob is the only friend set here, which is what makes Carol the stranger. g1 gets 12
        // members and status 3, g2 gets 5 and status 0.
        s->setState([&] {
            s->people().setFriendsForTest({friendOf(kBobID, QStringLiteral("Bob"))});
            s->groups().applyReload({room(QStringLiteral("g1"), 12, 3), room(QStringLiteral("g2"), 5, 0)});
        });
        if (chat == u"announce") t = Thread(kAnnounceSender, false, QStringLiteral("x"));
        if (chat == u"muted group") t = Thread(QStringLiteral("g1"), true, QStringLiteral("Hikers"));
        if (chat == u"group") t = Thread(QStringLiteral("g2"), true, QStringLiteral("Hikers"));
        if (chat == u"missing group") t = Thread(QStringLiteral("g3"), true, QStringLiteral("Hikers"));
        if (chat == u"stranger") t = Thread(kCarolID, false, QStringLiteral("Carol"));
        // Matches by part of the text: "public channel" and "unknown channel" through the first
        // test, "private preview" through the second. The three share one ChannelInfo and differ
        // in whether and how the session gets it.
        if (chat.contains(u"channel") || chat.contains(u"preview")) {
            ChannelInfo c;
            c.id = QStringLiteral("ch-0123456789ab");
            c.name = QStringLiteral("Birds");
            c.isPublic = chat == u"public channel";
            // The public row has 12 subscribers, shown as a number. The preview has 0, which must
            // give the wording for no subscribers yet instead of a zero.
            c.subs = c.isPublic ? 12 : 0;
            c.role = c.isPublic ? QStringLiteral("sub") : QString();
            if (chat == u"public channel") s->channels().adoptChannel(c);
            if (chat == u"private preview") s->setState([&] { s->channels().keepPreview(c); });
            // A channel's chat is built with the group flag off, like a chat with a person, so the
            // header has to recognise it by its ID.
            t = Thread(c.id, false, QStringLiteral("Birds"));
        }
        if (chat == u"saved") {
            // Saved messages are the chat whose peer is the signed-in user, here Alice. Of its
            // three messages the last is a notice, so the count is 2.
            t = Thread(kAliceID, false, QStringLiteral("Alice"));
            t.setMessages({boundMsg(QStringLiteral("1"), kAliceID, QStringLiteral("a")), boundMsg(QStringLiteral("2"), kAliceID, QStringLiteral("b")),
                          boundMsg(QStringLiteral("3"), kAliceID, QStringLiteral("x"), QStringLiteral("notice"))});
        }
        QCOMPARE(s->bindings().headerSubtitle(t), subtitle);
        // The announcements chat was created with the title "x", so this passes only if the header
        // uses its own wording for that chat. Other kinds show the thread's title unchanged.
        QCOMPARE(s->bindings().headerTitle(t), chat == u"announce" ? QStringLiteral("官方公告") : t.title());
    }

    // Saved messages count what was posted there, cards included: a group card (an invitation,
    // which carries a service kind) counts as a message as a channel card or a text does, a
    // notice does not. The header and the information page count alike.
    void savedCount_data() {
        QTest::addColumn<QStringList>("posts");
        QTest::addColumn<int>("count");
        QTest::newRow("a group card") << QStringList{"group"} << 1;
        QTest::newRow("a group card and a channel card") << QStringList{"group", "channel"} << 2;
        QTest::newRow("a text, a channel card, a notice") << QStringList{"text", "channel", "notice"} << 2;
    }
    void savedCount() {
        QFETCH(QStringList, posts);
        QFETCH(int, count);
        SessionWorld w;
        HomeSession* s = w.open(dev::demo::kAlice).session.get();
        Thread saved(kAliceID, false, QStringLiteral("Alice"));
        // The kind doubles as the message ID, so a row must not list the same kind twice if its
        // messages are to have distinct IDs.
        for (const QString& kind : posts) {
            TextMessageFields f{.clientMsgID = kind, .sendID = kAliceID, .text = QStringLiteral("a"), .sendTime = 1000};
            if (kind == u"notice") f.serviceKind = kind;
            if (kind == u"group") {
                GroupCard card;
                card.groupID = QStringLiteral("g1");
                card.name = QStringLiteral("Hikers");
                card.members = 5;
                // A group card travels as the message text plus a service kind, while a channel
                // card sits in the card field with no service kind. A count that skipped every
                // message with a service kind would lose the group card.
                f.text = card.toText();
                f.serviceKind = QStringLiteral("group_invite");
            }
            if (kind == u"channel") {
                ChannelInfo c;
                c.id = QStringLiteral("ch-0123456789ab");
                c.name = QStringLiteral("Birds");
                c.isPublic = true;
                f.card = ChannelCard::of(c).toCard();
            }
            saved.mutableMessages() << TextMessage(f);
        }
        // The thread is handed over directly and never put into the model, so both counts must
        // come from the messages it carries. For text, channel and notice both give 2.
        QCOMPARE(s->bindings().headerSubtitle(saved), QStringLiteral("%1 条消息").arg(count));
        QCOMPARE(s->sidePages().infoPage(saved).count, count);
    }

    // Counts take the singular in languages that inflect it: members, Saved Messages' messages.
    void countsInEnglish() {
        qzApplyLang(QzLang::en);
        SessionWorld w;
        HomeSession* s = w.open(dev::demo::kAlice).session.get();
        // g1 has a single member to bring out the singular. g2 has 5 and status 3, so the plural
        // and the muted suffix are checked together.
        s->setState([&] { s->groups().applyReload({room(QStringLiteral("g1"), 1, 0), room(QStringLiteral("g2"), 5, 3)}); });
        QCOMPARE(s->bindings().headerSubtitle(Thread(QStringLiteral("g1"), true, QStringLiteral("Solo"))), QStringLiteral("1 member"));
        QCOMPARE(s->bindings().headerSubtitle(Thread(QStringLiteral("g2"), true, QStringLiteral("Hikers"))), QStringLiteral("5 members · muted"));
        Thread saved(kAliceID, false, QStringLiteral("Alice"));
        // One text and one notice: the singular has to be chosen from the filtered count of 1, not
        // from the list's length of 2. The text added below raises the count to 2 and turns the
        // word plural.
        saved.setMessages({boundMsg(QStringLiteral("1"), kAliceID, QStringLiteral("a")),
                          boundMsg(QStringLiteral("2"), kAliceID, QStringLiteral("x"), QStringLiteral("notice"))});
        QCOMPARE(s->bindings().headerSubtitle(saved), QStringLiteral("1 message"));
        saved.mutableMessages() << boundMsg(QStringLiteral("3"), kAliceID, QStringLiteral("b"));
        QCOMPARE(s->bindings().headerSubtitle(saved), QStringLiteral("2 messages"));
        // The language outlives this test, and the ones after it compare Chinese texts again.
        qzApplyLang(QzLang::zh);
    }

    // Replies: not in the announcements or a channel, not to service lines, invitations or
    // private cards, not while either side blocked; a reply ends an edit.
    void reply_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("taken");
        QTest::newRow("plain") << "plain" << true;
        QTest::newRow("service line") << "service" << false;
        QTest::newRow("group invitation") << "invite" << false;
        QTest::newRow("Bob blocked me") << "blocker" << false;
        QTest::newRow("I blocked Bob") << "blocked" << false;
        QTest::newRow("announcements") << "announce" << false;
    }
    void reply() {
        QFETCH(QString, how);
        QFETCH(bool, taken);
        SessionWorld w;
        HomeSession* s = w.open(dev::demo::kAlice).session.get();
        // The announcements row changes the peer itself, so both the open chat and the message to
        // answer come from the announcements sender.
        const QString id = how == u"announce" ? kAnnounceSender : kBobID;
        s->setState([&] {
            ModelEdit::model(*s).putThread(Thread(id, false, QStringLiteral("Bob")));
            ModelEdit::model(*s).setActiveKey(HomeSession::key(id, false));
            // An edit is under way in every row before the reply is tried. That lets one message
            // show both outcomes: an accepted reply replaces the edit, a refused one must leave it
            // running.
            s->composer().startEditing(boundMsg(QStringLiteral("e"), kAliceID, QStringLiteral("mine")));
            // Adds Bob to the set already there instead of replacing it. This row is Bob blocking
            // Alice, the next is Alice blocking Bob, and either one alone must stop the reply.
            if (how == u"blocker") s->people().setBlockersForTest(s->people().blockers() + QSet<QString>{kBobID});
            if (how == u"blocked") s->people().setBlockedForTest(s->people().blocked() + QSet<QString>{kBobID});
        });
        TextMessage m = boundMsg(QStringLiteral("m1"), id, QStringLiteral("hello"));
        if (how == u"service") m = boundMsg(QStringLiteral("m1"), id, QStringLiteral("x"), QStringLiteral("notice"));
        if (how == u"invite") m = boundMsg(QStringLiteral("m1"), id, GroupCard{.groupID = QStringLiteral("g"), .name = QStringLiteral("G")}.toText(), QStringLiteral("group_invite"));
        s->bindings().replyWith(m);
        QCOMPARE(s->composer().replyTo().has_value(), taken);
        // Always the opposite of the line above: after replyWith exactly one of reply and edit is
        // active.
        QCOMPARE(s->composer().editing().has_value(), !taken);
        // Also runs in the rows where no reply was taken, so clearing an absent reply must leave
        // it absent.
        s->bindings().clearReply();
        QVERIFY(!s->composer().replyTo());
    }

    // The emoji panel stays shut while a clip waits or a recording runs; closing a shut panel
    // changes nothing. Typing during an edit leaves the chat's draft alone. What a pressed
    // message opens.
    void composerAndMenus() {
        SessionWorld w;
        HomeSession* s = w.open(dev::demo::kAlice).session.get();
        const QString key = HomeSession::key(kBobID, false);
        Thread t(kBobID, false, QStringLiteral("Bob"));
        // A known draft, so that the edit check below can tell an untouched draft from an
        // overwritten one.
        t.setDraft(QStringLiteral("before"));
        const TextMessage plain = boundMsg(QStringLiteral("1"), kBobID, QStringLiteral("hi"));
        const TextMessage service = boundMsg(QStringLiteral("2"), kBobID, QStringLiteral("x"), QStringLiteral("notice"));
        const TextMessage failed = boundMsg(QStringLiteral("3"), kAliceID, QStringLiteral("oops")).copyWith({.localStatus = QStringLiteral("failed")});
        const TextMessage card = boundMsg(QStringLiteral("4"), kBobID, GroupCard{.groupID = QStringLiteral("g"), .name = QStringLiteral("G")}.toText(),
                                     QStringLiteral("group_invite"));
        t.setMessages({plain, service, failed, card});
        // The bindings called below for the panel and the draft take no chat key, so the chat has
        // to be in the model and open first.
        s->setState([&] {
            ModelEdit::model(*s).putThread(t);
            ModelEdit::model(*s).setActiveKey(key);
        });

        s->bindings().toggleEmoji();
        QVERIFY(s->composer().emojiOpen());
        s->bindings().toggleEmoji();
        QVERIFY(!s->composer().emojiOpen());
        s->bindings().closeEmoji();
        QVERIFY(!s->composer().emojiOpen());
        s->mediaSending().setVoiceClip(PickedFile{.name = QStringLiteral("voice.m4a"), .bytes = QByteArray(700, 'v')});
        s->bindings().toggleEmoji();
        QVERIFY(!s->composer().emojiOpen());
        // The clip is removed before recording is switched on, so each condition is shown to keep
        // the panel shut by itself.
        s->mediaSending().setVoiceClip(std::nullopt);
        s->mediaSending().setRecordingForTest(true);
        s->bindings().toggleEmoji();
        QVERIFY(!s->composer().emojiOpen());
        s->mediaSending().setRecordingForTest(false);

        s->composer().startEditing(plain);
        s->bindings().draftChanged(QStringLiteral("the correction"));
        // Read from the model by key, since the local t would not show what the binding did to the
        // stored chat.
        QCOMPARE(s->model().thread(key)->draft(), QStringLiteral("before"));
        // The edit must end first. While it runs, typed text belongs to the correction and the
        // next call would leave the draft at "before".
        s->composer().stopEditing();
        s->bindings().draftChanged(QStringLiteral("after"));
        QCOMPARE(s->model().thread(key)->draft(), QStringLiteral("after"));

        QCOMPARE(s->bindings().menuFor(t, plain), QStringLiteral("message"));
        QCOMPARE(s->bindings().menuFor(t, service), QStringLiteral("notice"));
        // The invitation carries a service kind as the notice does, yet opens the full message
        // menu. The "react" message below opens none, given as an empty string.
        QCOMPARE(s->bindings().menuFor(t, card), QStringLiteral("message"));
        QCOMPARE(s->bindings().menuFor(t, boundMsg(QStringLiteral("5"), kBobID, QStringLiteral("{}"), QStringLiteral("react"))), QString());
    }

    // The announcements' header action mutes and says so; again unmutes.
    void announceMute() {
        SessionWorld w;
        Account& a = w.open(dev::demo::kAlice);
        HomeSession* s = a.session.get();
        const QString key = HomeSession::key(kAnnounceSender, false);
        s->setState([&] {
            ModelEdit::model(*s).putThread(Thread(kAnnounceSender, false, QStringLiteral("x")));
            ModelEdit::model(*s).setActiveKey(key);
        });
        // Takes no key and acts on the open chat, hence the setup above. The result is read from
        // the model each time.
        s->bindings().toggleAnnounceMute();
        QVERIFY(s->model().thread(key)->muted());
        s->bindings().toggleAnnounceMute();
        QVERIFY(!s->model().thread(key)->muted());
        // Compares the whole list, so each toggle must show exactly one toast, in this order.
        QCOMPARE(a.view.toasts, (QStringList{QStringLiteral("已开启免打扰"), QStringLiteral("已关闭免打扰")}));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the .moc include has to stay below its definition.
QZ_TEST(HomeBindingsTest)
#include "home_bindings_test.moc"
