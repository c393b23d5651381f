// Two signed-in apps of the seeded accounts against one loopback backend: what one account types
// into the open chat reaches the other account's open chat.

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <QWheelEvent>
#include <nlohmann/json.hpp>

#include "../server/server_fixture.h"
#include "chat/call_signal.h"
#include "chat/read_marks.h"
#include "front/composer.h"
#include "front/home_session.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/inbound.h"
#include "clock.h"
#include "chat/mention_draft.h"
#include "front/navigation.h"
#include "conversation/composer_field.h"
#include "conversation/conversation_parts.h"
#include "conversation/mention_panel.h"
#include "conversation/dust.h"
#include "conversation/timeline.h"
#include "conversation/timeline_effects.h"
#include "conversation/timeline_rows.h"
#include "kit/kx_style_dialogs.h"
#include "conversation/timeline_bars.h"
#include <QLineEdit>
#include "dev_fixture.h"
#include "im_gateway.h"
#include "home/home_page.h"
#include "home/home_panes.h"
#include "home/list_pane.h"
#include "kit/kx_style.h"
#include "home/open_chat.h"
#include "qz_test.h"
#include "base/l10n.h"
#include "server/channel_api_records.h"
#include "server/invite_api.h"
#include "home_apps.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// Once the right pane's cross-fade to the opened chat has ended (for pictures of the screen).
bool rightPaneStill(HomePage& page) {
    auto* right = page.findChild<PaneSwitcher*>(QStringLiteral("HomeRight"));
    const QList<LinkBadge*> badges = page.findChildren<LinkBadge*>();
    return right && waitUntil([&] {
        return !right->animating() && std::none_of(badges.begin(), badges.end(), [](LinkBadge* b) { return b->fading(); });
    });
}

} // namespace

class HomeChatTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Alice types to the group with real keys, picks Bob from the "@" list and presses Enter; Bob's
    // app lists the group, opens it and shows the text in its timeline, with Bob among the
    // mentioned and the mention drawn as one.
    void textWithAMentionReachesTheOtherApp() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        auto& alice = w.alice;
        auto& bob = w.bob;
        const QString key = w.key;
        OpenChat* chat = w.chat();
        // The members come for the "@" list.
        QVERIFY(waitUntil([&] { return chat->book()->mentions().size() == 2; }));

        ComposerField* composer = w.composer();
        QTest::keyClicks(composer, QStringLiteral("see you @"));
        QVERIFY(waitUntil([&] { return !chat->view()->visibleMentions().isEmpty(); }));
        QTest::keyClicks(composer, QStringLiteral("bo"));
        QVERIFY(waitUntil([&] { return chat->view()->visibleMentions().size() == 1; }));
        QCOMPARE(chat->view()->visibleMentions().first().userID, QString::fromLatin1(demo::kBobID));
        QTest::keyClick(composer, Qt::Key_Tab);  // picks, never sends
        QTest::keyClicks(composer, QStringLiteral("at 8"));
        QCOMPARE(chat->draft()->text(), QStringLiteral("see you @Bob at 8"));
        QTest::keyClick(composer, Qt::Key_Return);
        QVERIFY(chat->draft()->text().isEmpty());

        // Alice's own timeline shows it once the gateway acknowledged it.
        QVERIFY(waitUntil([&] {
            for (const TextMessage& m : chat->timeline()->model().messages())
                if (m.text() == u"see you @Bob at 8") return true;
            return false;
        }));

        // Bob: the group shows up in his list; he opens it and reads the text.
        QVERIFY(waitUntil([&] { return listsChat(*bob, key); }));
        bob->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(bob.get()));
        saveGrab(bob.get(), QStringLiteral("home-list-bob"));
        QVERIFY(clickChat(*bob, key));
        QVERIFY(bob->chatOpen());
        Timeline* shown = bob->openChatView()->timeline();
        std::optional<TextMessage> got;
        QVERIFY(waitUntil([&] {
            for (const TextMessage& m : shown->model().messages())
                if (m.text() == u"see you @Bob at 8") got = m;
            return got.has_value();
        }));
        QCOMPARE(got->sendID(), QString::fromLatin1(demo::kAliceID));
        QCOMPARE(got->groupID(), w.groupID);
        QVERIFY(got->mentions().contains(QString::fromLatin1(demo::kBobID)));
        QVERIFY(shown->model().visibleMessage(*got));
        // Once Bob's app has the members, the mention reads as the name, drawn as a mention.
        QVERIFY(waitUntil([&] {
            const MentionView mv = shown->inputs().mentionView(*got);
            return mv.ids == QStringList{QString::fromLatin1(demo::kBobID)} && mv.ranges.size() == 1 &&
                   mv.text.mid(mv.ranges[0].start, mv.ranges[0].length()) == u"@Bob";
        }));
        // Exactly one copy (the send went out once).
        int copies = 0;
        for (const TextMessage& m : shown->model().messages()) copies += m.text() == u"see you @Bob at 8";
        QCOMPARE(copies, 1);

        // Bob's app names the sender once it has the group's members.
        QVERIFY(waitUntil([&] { return bob->openChatView()->senderLabel(QString::fromLatin1(demo::kAliceID)) == u"Alice"; }));
        QCoreApplication::processEvents();
        saveGrab(alice.get(), QStringLiteral("home-chat-alice"));
        // Narrow and light, the same chat keeps every piece inside the window.
        KxTheme::instance()->setDark(false);
        alice->resize(420, 760);
        QCoreApplication::processEvents();
        // The one-pane layout slides the chat into place: wait for it to settle.
        QVERIFY(waitUntil([&] { return alice->rect().contains(QRect(composer->mapTo(alice.get(), QPoint()), composer->size())); }));
        saveGrab(alice.get(), QStringLiteral("home-chat-alice-narrow-light"));
        KxTheme::instance()->setDark(true);
        saveGrab(bob.get(), QStringLiteral("home-chat-bob"));

        // Ctrl+F searches the open chat.
        QTest::keyClick(bob->openChatView()->view()->composer(), Qt::Key_F, Qt::ControlModifier);
        TimelineSearchBar* search = bob->openChatView()->searchBar();
        QVERIFY(waitUntil([&] { return shown->searching() && search->isVisible() && search->field()->hasFocus(); }));
        QTest::keyClicks(search->field(), QStringLiteral("see you"));
        QCOMPARE(search->status(), QStringLiteral("1/1"));
        QCOMPARE(shown->hitId(), got->clientMsgID());
        saveGrab(bob.get(), QStringLiteral("home-chat-bob-search"));
        QTest::keyClick(search->field(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !shown->searching(); }));

        // Esc closes the chat beside the list.
        QTest::keyClick(bob->openChatView()->view()->composer(), Qt::Key_Escape);
        QVERIFY(!bob->chatOpen());
        QCOMPARE(w.textsAtBob(), QStringList{QStringLiteral("see you @Bob at 8")});
    }

    // Opening a chat whose draft was kept tells nobody "typing"; the user's own key does, once
    // for a burst of keys.
    void keptDraftIsNoTyping() {
        TwoApps w;
        QVERIFY(w.start());
        HomeSession* a = w.alice->homeSession();
        a->setState([&] { ModelEdit::model(*a).thread(w.key)->setDraft(QStringLiteral("kept from yesterday")); });
        QVERIFY(w.openAtAlice());
        QCOMPARE(w.chat()->draft()->text(), QStringLiteral("kept from yesterday"));
        // A message sent after the opening arrives after anything the opening sent.
        SendTextOptions toGroup;
        toGroup.groupID = w.groupID;
        await(a->gateway().sendText(QStringLiteral("marker"), toGroup));
        QVERIFY(waitUntil([&] { return w.textsAtBob().contains(QStringLiteral("marker")); }));
        QCOMPARE(w.typingsAtBob(), 0);
        QTest::keyClicks(w.composer(), QStringLiteral("!!!"));
        QVERIFY(waitUntil([&] { return w.typingsAtBob() == 1; }));
        QCOMPARE(w.atBob.last().groupID(), w.groupID);
        await(a->gateway().sendText(QStringLiteral("marker 2"), toGroup));
        QVERIFY(waitUntil([&] { return w.textsAtBob().contains(QStringLiteral("marker 2")); }));
        QCOMPARE(w.typingsAtBob(), 1);  // three keys within 3 s: one signal
        QCOMPARE(a->model().thread(w.key)->draft(), QStringLiteral("kept from yesterday!!!"));
    }

    // A moment Bob shares into the group: Alice's timeline shows it as a moment card named as she
    // knows its author (her remark for a friend, her own name for hers), not by the name the card
    // carries; a card that is no shared moment names nobody.
    void sharedMomentNamesItsAuthor() {
        TwoApps w;
        QVERIFY(w.start());
        HomeSession* a = w.alice->homeSession();
        const QString bobID = QString::fromLatin1(demo::kBobID);
        QVERIFY(waitUntil([&] { return a->isFriend(bobID); }));
        // Kept by the server too: a people reload that lands later must not take the name away.
        await(a->social().setRemark(bobID, QStringLiteral("Bobby")));
        a->setState([&] {
            QList<Person> friends = a->people().friends();
            for (Person& p : friends)
                if (p.userID == bobID) p.remark = QStringLiteral("Bobby");
            a->people().setFriendsForTest(friends);
        });
        QVERIFY(w.openAtAlice());
        const auto card = [](const QString& userID) {
            return QStringLiteral(R"({"type":"moment","postID":"p1","userID":"%1","name":"Robert","face":"","text":"山顶","thumb":"","media":"text","count":0})")
                .arg(userID);
        };
        SendTextOptions toGroup;
        toGroup.groupID = w.groupID;
        toGroup.card = card(bobID);
        const TextMessage sent = await(w.bob->homeSession()->gateway().sendText(QStringLiteral("[朋友圈]"), toGroup));
        Timeline* t = w.chat()->timeline();
        QVERIFY(waitUntil([&] { return t->findPart(sent.clientMsgID(), int(RowHit::Kind::Card)).has_value(); }));
        const TimelineInputs& in = t->inputs();
        QVERIFY(in.momentName);
        QString bobTitle;
        for (const Person& p : a->people().friends())
            if (p.userID == bobID) bobTitle = p.title();
        QVERIFY(bobTitle.contains(QStringLiteral("Bobby")));
        QCOMPARE(in.momentName(sent.card()), bobTitle);
        QCOMPARE(in.momentName(card(QString::fromLatin1(demo::kAliceID))), QStringLiteral("Alice"));
        QCOMPARE(in.momentName(card(QStringLiteral("7000000077"))), QStringLiteral("Robert"));
        QCOMPARE(in.momentName(QStringLiteral(R"({"type":"moment","name":"Robert"})")), QString());
    }

    // Bob's app crafts what the screen must not believe: call records naming other people, a
    // "reaction" that is a whole string of emoji, control texts that are not JSON. Alice's open
    // chat shows none of them, keeps the real reaction and goes on working.
    void craftedMessagesShowNothing() {
        TwoApps w;
        QVERIFY(w.start());
        const QString alice = QString::fromLatin1(demo::kAliceID);
        const QString bob = QString::fromLatin1(demo::kBobID);
        const QString carol = QString::fromLatin1(demo::kCarolID);
        const auto send = [&](const QString& text, const QString& kind) { return w.bobSends(text, kind); };
        const auto call = [](const QString& action, const QString& from, const QString& to) {
            return QStringLiteral(R"({"v":1,"action":"%1","callID":"c1","room":"c1","kind":"voice","from":"%2","to":"%3","seconds":40})")
                .arg(action, from, to);
        };
        const TextMessage hello = send(QStringLiteral("hello"), {});
        const QString key = w.bobKey;
        QVERIFY(w.clickBobAtAlice());

        const TextMessage ownCall = send(call(QStringLiteral("hangup"), bob, alice), QStringLiteral("call"));
        send(call(QStringLiteral("hangup"), carol, alice), QStringLiteral("call"));  // Carol's call, by Bob
        send(call(QStringLiteral("hangup"), alice, carol), QStringLiteral("call"));  // naming Alice with Carol
        send(QStringLiteral(R"({"target":"%1","emoji":"👍👍👍👍👍👍👍👍"})").arg(hello.clientMsgID()), QStringLiteral("react"));
        send(QStringLiteral("{\"target\":"), QStringLiteral("react"));
        send(QStringLiteral("{not json"), QStringLiteral("edit"));
        send(QStringLiteral("{\"action\":"), QStringLiteral("call"));
        send(QStringLiteral(R"({"target":"%1","emoji":"👍🏽"})").arg(hello.clientMsgID()), QStringLiteral("react"));
        send(QStringLiteral("still here"), {});

        Timeline* t = w.alice->openChatView()->timeline();
        QVERIFY(waitUntil([&] {
            const auto& ms = t->model().messages();
            return std::any_of(ms.begin(), ms.end(), [](const TextMessage& m) { return m.text() == u"still here"; });
        }));
        QStringList visible;
        for (const TextMessage& m : t->model().messages())
            if (t->model().visibleMessage(m)) visible << (m.serviceKind() == u"call" ? QStringLiteral("call:") + m.clientMsgID() : m.text());
        QCOMPARE(visible, (QStringList{QStringLiteral("hello"), QStringLiteral("call:") + ownCall.clientMsgID(), QStringLiteral("still here")}));
        const QList<ReactionChip>* chips = t->model().reactions(hello.clientMsgID());
        QVERIFY(chips);
        QCOMPARE(chips->size(), 1);
        QCOMPARE(chips->first().emoji, QStringLiteral("👍🏽"));
        // The chat list and the record agree: Bob's made-up records are not in what the chat shows.
        const Thread* chat = w.alice->homeSession()->model().thread(key);
        int calls = 0;
        for (const TextMessage& m : chat->shown()) calls += m.serviceKind() == u"call";
        QCOMPARE(calls, 1);
        saveGrab(w.alice.get(), QStringLiteral("home-chat-crafted"));
    }

    // Bob's app reacts and writes while Alice's chat with him is open: her timeline pops the
    // chip and slides the new message in; her session's delete animation turns a row to dust
    // over her window.
    void effectsReachTheOpenChat() {
        TwoApps w;
        QVERIFY(w.start());
        const auto send = [&](const QString& text, const QString& kind) { return w.bobSends(text, kind); };
        const TextMessage hello = send(QStringLiteral("hello"), {});
        QVERIFY(w.clickBobAtAlice());
        Timeline* t = w.alice->openChatView()->timeline();
        QVERIFY(waitUntil([&] { return t->rowRect(hello.clientMsgID()).has_value(); }));

        const nlohmann::ordered_json j = {{"target", hello.clientMsgID().toStdString()}, {"emoji", "🎉"}};
        send(QString::fromStdString(j.dump()), QStringLiteral("react"));
        QVERIFY(waitUntil([&] { return t->inputs().lastReaction == hello.clientMsgID() + QStringLiteral("|🎉"); }));
        QVERIFY(t->model().reactions(hello.clientMsgID()));
        QVERIFY(t->effects()->popping(hello.clientMsgID()));

        const TextMessage fresh = send(QStringLiteral("just now"), {});
        QVERIFY(waitUntil([&] { return t->effects()->arriving(fresh.clientMsgID()); }));

        QCoro::Task<void> play = w.alice->homeSession()->dust().play({hello.clientMsgID()});
        QVERIFY(waitUntil([&] { return w.alice->findChild<DustCloud*>() != nullptr; }));
        QVERIFY(t->effects()->dusting(hello.clientMsgID()));
        await(std::move(play));
        QVERIFY(waitUntil([&] { return DustCloud::alive() == 0; }, 5000));
    }

    // Alice pastes the public group's link into her chat with Bob and sends it: it goes as the
    // group's card, and Bob's app shows the card (not the link's text) in his chat with her.
    void pastedGroupLinkArrivesAsACard() {
        TwoApps w;
        QVERIFY(w.start());
        HomeSession* a = w.alice->homeSession();
        const QString aliceID = QString::fromLatin1(demo::kAliceID);
        const QString bobID = QString::fromLatin1(demo::kBobID);
        a->setState([&] {
            a->people().setFriendsForTest({Person{.userID = bobID, .nickname = QStringLiteral("Bob")}});
            ModelEdit::model(*a).putThread(Thread(bobID, false, QStringLiteral("Bob")));
        });
        InviteApi invites(a->session());
        const GroupLinkState link = await(invites.groupMode(w.groupID, true));
        QVERIFY(!link.code.isEmpty());
        ComposerField* composer = openComposer(*w.alice, HomeSession::key(bobID, false));
        QVERIFY(composer);
        QGuiApplication::clipboard()->setText(QStringLiteral("[公开群] Weekend hikers\n") + qzGroupLinkOf(link.code));
        QTest::keyClick(composer, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return composer->toPlainText().contains(link.code); }));
        QTest::keyClick(composer, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return composer->toPlainText().isEmpty(); }));

        QVERIFY(openComposer(*w.bob, HomeSession::key(aliceID, false)));
        Timeline* t = w.bob->openChatView()->timeline();
        QString id;
        QVERIFY(waitUntil([&] {
            for (const TextMessage& m : t->model().messages())
                if (m.sendID() == aliceID && m.serviceKind() == u"group_invite") id = m.clientMsgID();
            return !id.isEmpty() && t->findPart(id, int(RowHit::Kind::Invite)).has_value();
        }));
        const auto card = GroupCard::from(t->model().messages()[t->model().indexOf(id)].text());
        QVERIFY(card);
        QCOMPARE(card->groupID, w.groupID);
        for (const TextMessage& m : t->model().messages()) QVERIFY(!m.text().startsWith(QStringLiteral("[公开群]")));
        QVERIFY(rightPaneStill(*w.bob));
        saveGrab(w.bob.get(), QStringLiteral("home-chat-pasted-group-card"));
    }

    // Bob blocks Alice: her text stays in her chat with the red failed mark, the toast says why
    // and the block note takes the composer's place. Once he lets her back, a click on the mark
    // asks, and the resend settles the same row; Bob gets the text once.
    void refusedSendResendsFromTheMark() {
        TwoApps w;
        QVERIFY(w.start());
        HomeSession* a = w.alice->homeSession();
        const QString aliceID = QString::fromLatin1(demo::kAliceID);
        const QString bobID = QString::fromLatin1(demo::kBobID);
        const QString key = HomeSession::key(bobID, false);
        a->setState([&] {
            a->people().setFriendsForTest({Person{.userID = bobID, .nickname = QStringLiteral("Bob")}});
            ModelEdit::model(*a).putThread(Thread(bobID, false, QStringLiteral("Bob")));
        });
        await(w.bob->homeSession()->social().block(aliceID));
        QVERIFY(openComposer(*w.alice, key));
        QTest::keyClicks(w.composer(), QStringLiteral("are you there"));
        QTest::keyClick(w.composer(), Qt::Key_Return);
        Timeline* t = w.chat()->timeline();
        QString id;
        QVERIFY(waitUntil([&] {
            for (const TextMessage& m : t->model().messages())
                if (m.text() == u"are you there" && m.localStatus() == u"failed") id = m.clientMsgID();
            return !id.isEmpty();
        }));
        QCOMPARE(centerToastText(), QStringLiteral("您已被加入黑名单，不能发送消息"));
        QVERIFY(waitUntil([&] { return w.chat()->view()->inputRowKind() == u"blockNote"; }));
        QVERIFY(waitUntil([&] { return t->findPart(id, int(RowHit::Kind::Retry)).has_value(); }));
        QVERIFY(rightPaneStill(*w.alice));
        saveGrab(w.alice.get(), QStringLiteral("home-chat-failed-blocked"));
        // The same screen light, then in English: the mark and the note keep their places.
        KxTheme::instance()->setDark(false);
        QCoreApplication::processEvents();
        QVERIFY(t->findPart(id, int(RowHit::Kind::Retry)).has_value());
        saveGrab(w.alice.get(), QStringLiteral("home-chat-failed-blocked-light"));
        qzApplyLang(QzLang::en);
        auto* note = w.chat()->view()->findChild<conversation_detail::LineLabel*>(QStringLiteral("BlockNote"));
        QVERIFY(note);
        QVERIFY(waitUntil([&] { return note->text() == L(QStringLiteral("您已被加入黑名单，不能发送消息")) && note->text().startsWith(u'Y'); }));
        QVERIFY(t->findPart(id, int(RowHit::Kind::Retry)).has_value());
        QCOMPARE(w.chat()->view()->inputRowKind(), QStringLiteral("blockNote"));
        QVERIFY(rightPaneStill(*w.alice));
        saveGrab(w.alice.get(), QStringLiteral("home-chat-failed-blocked-light-en"));
        KxTheme::instance()->setDark(true);
        QCoreApplication::processEvents();
        saveGrab(w.alice.get(), QStringLiteral("home-chat-failed-blocked-dark-en"));
        qzApplyLang(QzLang::zh);

        await(w.bob->homeSession()->social().unblock(aliceID));
        a->setState([&] { a->people().setBlockersForTest(QSet<QString>(a->people().blockers()).subtract({bobID})); });
        QVERIFY(waitUntil([&] { return w.chat()->view()->inputRowKind() == u"composer"; }));
        const auto mark = t->findPart(id, int(RowHit::Kind::Retry));
        QVERIFY(mark);
        QTest::mouseClick(t, Qt::LeftButton, {}, mark->toPoint());
        KxDialog* ask = nullptr;
        QVERIFY(waitUntil([&] {
            for (KxDialog* d : w.alice->findChildren<KxDialog*>())
                if (d->isVisible() && !d->closing()) ask = d;
            return ask != nullptr;
        }));
        QCOMPARE(ask->buttons().size(), 2);
        QCOMPARE(ask->buttons()[1]->text(), QStringLiteral("发送"));
        QTest::mouseClick(ask->buttons()[1], Qt::LeftButton);
        QVERIFY(waitUntil([&] {
            const Thread* chat = a->model().thread(key);
            const int at = ChatModel::indexOfId(*chat, id);
            return at >= 0 && chat->messages()[at].localStatus().isEmpty();
        }));
        QVERIFY(waitUntil([&] { return w.textsAtBob() == QStringList{"are you there"}; }));
        int rows = 0;
        for (const TextMessage& m : a->model().thread(key)->messages()) rows += m.text() == u"are you there";
        QCOMPARE(rows, 1);
    }

    // Up on the empty composer takes Alice's last text into the edit bar, Esc leaves it with what
    // she had typed before back; the correction sent with Enter replaces the text in Bob's app.
    void editWithUpAndEnter() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        HomeSession* a = w.alice->homeSession();
        QTest::keyClicks(w.composer(), QStringLiteral("see you at 8"));
        QTest::keyClick(w.composer(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return w.textsAtBob() == QStringList{"see you at 8"}; }));
        const QString id = w.atBob.last().clientMsgID();

        QTest::keyClick(w.composer(), Qt::Key_Up);
        QVERIFY(a->composer().editing());
        QCOMPARE(w.chat()->draft()->text(), QStringLiteral("see you at 8"));
        QVERIFY(waitUntil([&] { return w.chat()->view()->findPart(QStringLiteral("EditStrip"))->isVisible(); }));
        QVERIFY(rightPaneStill(*w.alice));
        saveGrab(w.alice.get(), QStringLiteral("home-chat-edit-bar"));
        // The same bar light, then in English: its title follows the language, the text stays.
        auto* strip = qobject_cast<conversation_detail::Strip*>(w.chat()->view()->findPart(QStringLiteral("EditStrip")));
        QVERIFY(strip);
        QCOMPARE(strip->title(), QStringLiteral("修改消息"));
        KxTheme::instance()->setDark(false);
        QCoreApplication::processEvents();
        saveGrab(w.alice.get(), QStringLiteral("home-chat-edit-bar-light"));
        qzApplyLang(QzLang::en);
        QVERIFY(waitUntil([&] { return strip->title() == QStringLiteral("Edit message"); }));
        QCOMPARE(strip->text(), QStringLiteral("see you at 8"));
        QVERIFY(strip->isVisible());
        QVERIFY(rightPaneStill(*w.alice));
        saveGrab(w.alice.get(), QStringLiteral("home-chat-edit-bar-light-en"));
        KxTheme::instance()->setDark(true);
        QCoreApplication::processEvents();
        saveGrab(w.alice.get(), QStringLiteral("home-chat-edit-bar-dark-en"));
        qzApplyLang(QzLang::zh);
        QVERIFY(waitUntil([&] { return strip->title() == QStringLiteral("修改消息"); }));
        QTest::keyClick(w.composer(), Qt::Key_Escape);
        QVERIFY(!a->composer().editing());
        QCOMPARE(w.chat()->draft()->text(), QString());

        QTest::keyClick(w.composer(), Qt::Key_Up);
        QVERIFY(a->composer().editing());
        QTest::keyClick(w.composer(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.composer(), QStringLiteral("see you at 9"));
        QTest::keyClick(w.composer(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !a->composer().editing(); }));
        QVERIFY(w.chat()->draft()->text().isEmpty());

        ComposerField* bob = openComposer(*w.bob, w.key);
        QVERIFY(bob);
        Timeline* shown = w.bob->openChatView()->timeline();
        QVERIFY(waitUntil([&] {
            for (const TextMessage& m : w.bob->homeSession()->model().thread(w.key)->shown())
                if (m.clientMsgID() == id) return m.text() == u"see you at 9";
            return false;
        }));
        QVERIFY(shown->rowRect(id).has_value());
        saveGrab(w.bob.get(), QStringLiteral("home-chat-edited-bob"));
    }

    // Alice, Bob and Carol in one group, each typing in their own app: an input method's Enter
    // sends nothing until the text is committed, Shift+Enter keeps a newline, Alt+Enter sends, and
    // Alice's "@" list puts whoever spoke last first.
    // A member no list names yet (who joined by link a moment ago) is named by what their message
    // carried, never by the raw ID, and the open timeline lays its rows out again with the name.
    void newMemberNamedByTheirMessage() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        const QString dave = QStringLiteral("1000000099");
        const qsizetype before = w.chat()->timeline()->inputs().namesKnown;
        const TextMessage m({.clientMsgID = QStringLiteral("dv1"), .sendID = dave, .text = QStringLiteral("hi all"),
                             .sendTime = Clock::now(), .groupID = w.key.mid(2), .seq = 99, .senderName = QStringLiteral("Dave")});
        HomeSession* a = w.alice->homeSession();
        a->setState([&] { a->inbound().stage(m, true); });
        QCOMPARE(w.chat()->senderLabel(dave), QStringLiteral("Dave"));
        QVERIFY(waitUntil([&] { return w.chat()->timeline()->inputs().namesKnown != before; }));
    }

    void threeMembersAtTheirKeyboards() {
        ThreeApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        QTest::keyClicks(w.composer(), QStringLiteral("hello all"));
        QTest::keyClick(w.composer(), Qt::Key_Return);

        // Carol: Enter while the input method composes stays with the input method.
        ComposerField* carol = openComposer(*w.carol, w.key);
        QVERIFY(carol);
        QInputMethodEvent preedit(QStringLiteral("daole"), {});
        QApplication::sendEvent(carol, &preedit);
        QTest::keyClick(carol, Qt::Key_Return);
        QVERIFY(w.carol->openChatView()->draft()->text().isEmpty());
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("到了"));
        QApplication::sendEvent(carol, &commit);
        QTest::keyClick(carol, Qt::Key_Return);

        // Bob: a newline with Shift, the send with Alt.
        ComposerField* bob = openComposer(*w.bob, w.key);
        QVERIFY(bob);
        QVERIFY(waitUntil([&] { return w.bob->openChatView()->timeline()->model().messages().size() >= 2; }));
        QTest::keyClicks(bob, QStringLiteral("on my"));
        QTest::keyClick(bob, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(bob, QStringLiteral("way"));
        QTest::keyClick(bob, Qt::Key_Return, Qt::AltModifier);
        QVERIFY(w.bob->openChatView()->draft()->text().isEmpty());

        QVERIFY(waitUntil([&] { return !w.atAliceFrom(demo::kBobID).isEmpty(); }));
        QCOMPARE(w.atAliceFrom(demo::kCarolID), QStringList{QStringLiteral("到了")});
        QCOMPARE(w.atAliceFrom(demo::kBobID), QStringList{QStringLiteral("on my\nway")});

        // Bob spoke last: he leads Alice's list. When Carol speaks again she moves up, list open.
        QVERIFY(waitUntil([&] { return w.chat()->book()->mentions().size() == 2; }));
        w.alice->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.alice.get()));
        QVERIFY(waitUntil([&] { return w.composer()->hasFocus(); }));
        QTest::keyClicks(w.composer(), QStringLiteral("@"));
        QVERIFY(waitUntil([&] { return w.mentionOrder().size() == 2; }));
        QCOMPARE(w.mentionOrder(), (QStringList{"Bob", "Carol"}));
        QTest::keyClicks(carol, QStringLiteral("me too"));
        QTest::keyClick(carol, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return w.atAliceFrom(demo::kCarolID).size() == 2; }));
        QVERIFY(waitUntil([&] { return w.composer()->hasFocus() && w.mentionOrder() == QStringList({"Carol", "Bob"}); }));
        saveGrab(w.alice.get(), QStringLiteral("home-chat-three-mentions"));
        // Enter picks Carol and sends nothing; Alt+Enter then sends, with her ID among the mentions.
        QTest::keyClick(w.composer(), Qt::Key_Return);
        QCOMPARE(w.chat()->draft()->text(), QStringLiteral("@Carol "));
        QTest::keyClicks(w.composer(), QStringLiteral("great"));
        QTest::keyClick(w.composer(), Qt::Key_Return, Qt::AltModifier);
        QVERIFY(waitUntil([&] { return w.textsAtBob().size() == 2; }));
        QCOMPARE(w.textsAtBob(), (QStringList{"hello all", "@Carol great"}));
        QCOMPARE(w.atBob.last().mentions().keys(), QStringList{QString::fromLatin1(demo::kCarolID)});
    }

    // The back button counts what waits in Alice's other chats while the group is open, "99+"
    // from a hundred on; the open chat's own messages are read as they come and add nothing.
    void backBadgeCountsOtherChats() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        // The back button, and its badge, belong to the one-pane layout.
        w.alice->resize(420, 760);
        Conversation* view = w.chat()->view();
        QCOMPARE(view->unreadBadgeText(), QString());
        SendTextOptions toAlice;
        toAlice.recvUserID = QString::fromLatin1(demo::kAliceID);
        await(w.bob->homeSession()->gateway().sendText(QStringLiteral("psst"), toAlice));
        HomeSession* a = w.alice->homeSession();
        const QString bobKey = HomeSession::key(QString::fromLatin1(demo::kBobID), false);
        QVERIFY(waitUntil([&] { return a->model().thread(bobKey) != nullptr; }));
        for (const auto& [unread, badge] : {std::pair{3, "3"}, {99, "99"}, {100, "99+"}, {4321, "99+"}}) {
            a->setState([&, n = unread] { ReadMarks::takeCount(*ModelEdit::model(*a).thread(bobKey), n, 0); });
            QVERIFY2(waitUntil([&, b = badge] { return view->unreadBadgeText() == QLatin1String(b); }), badge);
        }
        SendTextOptions toGroup;
        toGroup.groupID = w.groupID;
        await(w.bob->homeSession()->gateway().sendText(QStringLiteral("in the group"), toGroup));
        QVERIFY(waitUntil([&] { return !w.chat()->timeline()->model().messages().isEmpty(); }));
        QCOMPARE(view->unreadBadgeText(), QStringLiteral("99+"));
        QCOMPARE(a->model().thread(w.key)->unread(), 0);
        saveGrab(w.alice.get(), QStringLiteral("home-chat-badge"));
    }

    // The header's second line follows Alice's link: the group's member count while online, the
    // link's state while it is down (the moment it changes), the count again once it is back.
    void headerFollowsTheLink() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        Conversation* view = w.chat()->view();
        const auto subtitle = [&] { return view->findChild<conversation_detail::LineLabel*>(QStringLiteral("Subtitle"))->text(); };
        QVERIFY(waitUntil([&] { return view->headerLineKind() == u"subtitle" && subtitle() == u"3 位成员"; }));
        QStringList whileDown;
        ImGateway& link = w.alice->homeSession()->gateway();
        QObject::connect(&link, &ImGateway::linkStateChanged, view, [&](LinkState s) {
            if (s != LinkState::online)
                whileDown << view->headerLineKind() + u':' + view->findChild<conversation_detail::LinkLine*>()->text();
        });
        // The gateway stays down until the header showed it: a link up for a while redials at once,
        // and a drop that heals that fast is rightly never shown.
        dev::ImGatewayHub& hub = dev::ImGatewayHub::of(w.srv.server());
        hub.setDown(true);
        QVERIFY(hub.closeConnections(QString::fromLatin1(demo::kAliceID)) > 0);
        QVERIFY(waitUntil([&] { return !whileDown.isEmpty(); }));
        hub.setDown(false);
        QVERIFY(whileDown.first() == u"link:连接中…" || whileDown.first() == u"link:网络异常");
        QVERIFY(waitUntil([&] { return link.isAlive() && view->headerLineKind() == u"subtitle"; }, 15000));
        QCOMPARE(subtitle(), QStringLiteral("3 位成员"));
    }

    // A text longer than one message leaves as ordered chunks and no character is cut in two.
    // A chat that grew while Alice was away: her start-up pull holds only its newest messages, and
    // the wheel at the top of the open chat brings the older ones in from the server.
    void olderPagesComeInAtTheTop() {
        StoreSandbox box;
        dev::TestServer srv;
        OriginScope origin{srv.origin()};
        std::unique_ptr<HomePage> bob = signedIn(srv, demo::kBob);
        QVERIFY(linkUp(*bob));
        const int sent = 130;
        for (int i = 1; i <= sent; ++i)
            await(bob->homeSession()->gateway().sendText(QStringLiteral("line %1").arg(i), {.recvUserID = QString::fromLatin1(demo::kAliceID)}));
        std::unique_ptr<HomePage> alice = signedIn(srv, demo::kAlice);
        QVERIFY(linkUp(*alice));
        const QString key = HomeSession::key(QString::fromLatin1(demo::kBobID), false);
        QVERIFY(openComposer(*alice, key));
        Timeline* t = alice->openChatView()->timeline();
        QVERIFY(waitUntil([&] { return !t->model().messages().isEmpty(); }));
        const int first = int(t->model().messages().size());
        QVERIFY2(first < sent, qPrintable(QString::number(first)));
        const QPointF at(t->width() / 2.0, t->height() / 2.0);
        for (int i = 0; i < 600 && t->model().messages().size() <= first; ++i) {
            QWheelEvent up(at, t->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(t, &up);
            QTest::qWait(5);
        }
        QVERIFY2(t->model().messages().size() > first, qPrintable(QString::number(t->model().messages().size())));
        // The older page joins below what was shown, in order.
        QCOMPARE(t->model().messages().last().text(), QStringLiteral("line %1").arg(sent));
        const int oldest = t->model().messages().first().text().mid(5).toInt();
        QVERIFY2(oldest > 0 && oldest < sent - first + 1, qPrintable(QString::number(oldest)));
    }

    void longTextArrivesInOrderedChunks() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        QString text;
        for (int i = 0; text.size() < 9000; ++i) text += text.size() == 4095 ? QStringLiteral("🎉") : QString(QChar(u'a' + i % 26));
        w.chat()->draft()->setText(text);
        // Sent with the button this time (the other texts here go with Enter).
        QWidget* button = w.chat()->view()->findPart(QStringLiteral("SendButton"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.textsAtBob().size() == 3; }));
        const QStringList chunks = w.textsAtBob();
        QCOMPARE(chunks.join(QString()), text);
        QVERIFY(chunks[1].startsWith(QStringLiteral("🎉")));
        for (const QString& c : chunks) {
            QVERIFY(c.size() <= 4096);
            QVERIFY(!c.contains(QChar(0xFFFD)));
        }
    }
};

QZ_TEST(HomeChatTest)
#include "home_chat_test.moc"
