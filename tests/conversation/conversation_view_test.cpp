/*
 * Drives a conversation view through real widgets with synthetic clicks and keys, and checks what
 * it shows and which callbacks it fires. A test typically builds a ViewWorld, shows it with a
 * ConversationInputs value, then changes a field and sets the inputs again, as state changes would
 * do in use. The world's counters, such as retries, sends, typings and files, record the
 * callbacks, and its clock is advanced by hand, so animations and ticking dots are checked at
 * exact times. The checks run from the header and the pin bar, through the composer area and the
 * draft's typing signals, to the emoji panel.
 */
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "chat/emoji_text.h"
#include "conversation/conversation_parts.h"
#include "conversation/emoji_panel.h"
#include "conversation/timeline_bars.h"
#include "conversation/typing_line.h"
#include "conversation_fixture.h"
#include "kit/kx_focus.h"
#include "../chat/recent_emoji_fixture.h"
#include "method_channel.h"
#include "server/local_store.h"
#include "bridge/platform_bridge.h"

using namespace qz;
using namespace qz::test;


class ConversationHeaderTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests of this class. The expected labels are Chinese literals, so the
    // language has to be fixed before a view is built.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // The rows leave the weaker conditions true on purpose: someone is typing in the first four,
    // so a link row passes only if the link state really outranks typing. The order is a link that
    // is not online, then syncing, then typing, then the subtitle.
    void secondLinePrecedence_data() {
        QTest::addColumn<LinkState>("link");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<QStringList>("typing");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        const QStringList someone{QStringLiteral("Al")};
        QTest::newRow("failed beats typing") << LinkState::failed << false << someone << "link" << "网络异常";
        QTest::newRow("connecting") << LinkState::connecting << false << someone << "link" << "连接中…";
        QTest::newRow("syncing") << LinkState::online << true << someone << "link" << "收取中…";
        QTest::newRow("typing beats subtitle") << LinkState::online << false << someone << "typing" << "Al正在输入.";
        QTest::newRow("subtitle") << LinkState::online << false << QStringList() << "subtitle" << "最近曾上线";
    }
    void secondLinePrecedence() {
        QFETCH(LinkState, link);
        QFETCH(bool, syncing);
        QFETCH(QStringList, typing);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        ViewWorld w;
        ConversationInputs in = w.base();
        in.link = link;
        in.syncing = syncing;
        in.typingNames = typing;
        w.show(in);
        QCOMPARE(w.view->headerLineKind(), kind);
        // Each kind of line has its own widget, so the text is read from the one that should have
        // won. Asking another one could pass on leftover text.
        if (kind == QStringLiteral("typing")) QCOMPARE(w.view->typingLine()->shownText(), text);
        else if (kind == QStringLiteral("link")) QCOMPARE(w.view->findChild<conversation_detail::LinkLine*>()->text(), text);
        else QCOMPARE(w.view->findChild<conversation_detail::LineLabel*>(QStringLiteral("Subtitle"))->text(), text);
        // A failed link retries on a tap; other states do not.
        QWidget* line = w.view->findPart(QStringLiteral("LinkLine"));
        // The link line is also used while syncing, when the link itself is online, so the syncing
        // row expects no retry from the tap just as the connecting row does.
        if (kind == QStringLiteral("link")) {
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(20, 8));
            QCOMPARE(w.retries, link == LinkState::failed ? 1 : 0);
            // Likewise the keyboard: a Tab stop only while a tap retries, Enter or Space there retries.
            QCOMPARE(kxReadingOrder(w.view).contains(line), link == LinkState::failed);
            // The mouse click above already counted one retry, so Space and Return bring the total
            // to 3. The focus is given with a Tab reason, as a keyboard user would arrive there.
            if (link == LinkState::failed) {
                line->setFocus(Qt::TabFocusReason);
                QTest::keyClick(line, Qt::Key_Space);
                QTest::keyClick(line, Qt::Key_Return);
                QCOMPARE(w.retries, 3);
            }
        }
    }

    // Names are trimmed, blank ones dropped, and only then is the list cut to three. Of the five
    // given, the blank second one does not use up a place: Al, Bea and Carol stay and Dan falls
    // out. Cutting first would have lost Carol.
    void typingLineNamesAndDots() {
        ViewWorld w;
        TypingLine* line = new TypingLine(&w.window);
        line->setNames({QStringLiteral(" Al "), QStringLiteral("  "), QStringLiteral("Bea"), QStringLiteral("Carol"), QStringLiteral("Dan")});
        QCOMPARE(line->names(), (QStringList{"Al", "Bea", "Carol"}));
        w.window.show();
        line->show();
        QCOMPARE(line->shownText(), QStringLiteral("Al 和 Bea 和 Carol正在输入."));
        // The line starts with one dot. One period gives two, and two more periods pass three and
        // wrap to one, so the cycle is three steps long.
        w.clock->advance(TypingLine::kDotsMs);
        QCOMPARE(line->dots(), 2);
        w.clock->advance(2 * TypingLine::kDotsMs);
        QCOMPARE(line->dots(), 1);
        line->hide(); // nothing ticks while it is not shown
        // Ten periods are not a multiple of the three-step cycle, so a line that went on ticking
        // while hidden would end on two dots and be caught here.
        w.clock->advance(10 * TypingLine::kDotsMs);
        QCOMPARE(line->dots(), 1);
    }

    // The cap lies between 99 and 100: 99 is still written out, and from 100 on the badge is the
    // fixed text 99+. A count of zero gives an empty badge rather than a 0.
    void backBadge_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("5000") << 5000 << "99+";
    }
    void backBadge() {
        QFETCH(int, count);
        QFETCH(QString, badge);
        ViewWorld w;
        ConversationInputs in = w.base();
        in.otherUnread = count;
        w.show(in);
        QCOMPARE(w.view->unreadBadgeText(), QString()); // wide layout: no back button
        // Giving onBack is what brings up the back button and its badge. The unread count was
        // already set in the wide layout above, where the badge text stayed empty.
        in.onBack = [&] { ++w.backs; };
        w.set(in);
        QCOMPARE(w.view->unreadBadgeText(), badge);
        QTest::mouseClick(w.view->findPart(QStringLiteral("ConversationBack")), Qt::LeftButton);
        QCOMPARE(w.backs, 1);
    }

    // The view gets its inputs again at every change of the account (a burst into another chat
    // brings them hundreds of times): the same inputs repaint neither the view, its header nor
    // its composer's area; a new title repaints the header.
    void sameInputsPaintNothing() {
        ViewWorld w;
        w.show(w.base());
        // Counts paint events by the object name of the widget that gets them. It returns false so
        // that the events still reach the widgets and the painting itself is undisturbed.
        struct Paints : QObject {
            QHash<QString, int> seen;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++seen[o->objectName()];
                return false;
            }
        } paints;
        const QStringList parts{QStringLiteral("ConversationHeader"), QStringLiteral("Title"), QStringLiteral("Subtitle"),
                                QStringLiteral("ComposerArea")};
        w.view->installEventFilter(&paints);
        // The counts are keyed by object name, so the view needs one of its own for its paints to
        // be told apart from those of its parts.
        w.view->setObjectName(QStringLiteral("Conversation"));
        for (const QString& name : parts) w.view->findPart(name)->installEventFilter(&paints);
        // Paints what is dirty, as the window's next frame does.
        const auto paint = [&] {
            QCoreApplication::processEvents();
            // Qt repaints the dirty areas of a window when it handles an update request. Sending
            // one directly makes that happen now, so the test need not wait for a real frame.
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(w.view->window(), &request);
        };
        // No blinking caret: the field's own paints are not the view's.
        w.composer()->clearFocus();
        // This first round uses up the repaints still due from showing the window and dropping the
        // focus. Only then are the counts cleared, so that what follows is caused by the repeated
        // inputs alone.
        paint();
        paints.seen.clear();
        // base() is called anew in each round, so the view has to compare the inputs by content to
        // find that nothing changed.
        for (int i = 0; i < 5; ++i) {
            w.set(w.base());
            paint();
        }
        // The whole table is compared with an empty one: a single paint of a watched widget would
        // add a key and fail the test, whichever widget it was.
        QCOMPARE(paints.seen, (QHash<QString, int>{}));
        ConversationInputs in = w.base();
        in.title = QStringLiteral("Robert");
        w.set(in);
        paint();
        QVERIFY(paints.seen.value(QStringLiteral("Title")) > 0);
        // value() gives 0 for a name that was never counted, so this holds only if the composer's
        // area was not painted at all for the new title.
        QCOMPARE(paints.seen.value(QStringLiteral("ComposerArea")), 0);
    }

    // The avatar and the title block lead to the same place: two taps, two calls for the chat's
    // info. The more button instead reports a rectangle for its menu.
    void headerTaps() {
        ViewWorld w;
        w.show(w.base());
        QTest::mouseClick(w.view->findPart(QStringLiteral("HeaderAvatar")), Qt::LeftButton, {}, QPoint(20, 20));
        // The click goes to the header itself, at the centre of the title block. geometry() is in
        // the parent's coordinates, so the point fits because the title block sits directly in the
        // header.
        QTest::mouseClick(w.view->findPart(QStringLiteral("ConversationHeader")), Qt::LeftButton, {},
                          w.view->findPart(QStringLiteral("TitleBlock"))->geometry().center());
        QCOMPARE(w.infos, 2);
        QWidget* more = w.view->findPart(QStringLiteral("MoreButton"));
        QTest::mouseClick(more, Qt::LeftButton);
        QCOMPARE(w.menus.size(), 1);
        // The rectangle is in screen coordinates, with the button's own size, so whoever opens the
        // menu can place it without knowing the view.
        QCOMPARE(w.menus[0], QRect(more->mapToGlobal(QPoint(0, 0)), more->size()));
    }

    // A non-empty selection swaps the header and the bottom bar together. The two buttons are only
    // reported through callbacks; the view does not change the selection itself, which is why it
    // is still set in the second half.
    void selectionAndReadOnlyBars() {
        ViewWorld w;
        ConversationInputs in = w.base();
        in.selected = {QStringLiteral("m1"), QStringLiteral("m2")};
        int deleted = 0, cleared = 0;
        in.onDeleteSelected = [&] { ++deleted; };
        in.onClearSelection = [&] { ++cleared; };
        w.show(in);
        QVERIFY(w.view->findPart(QStringLiteral("SelectionHeader"))->isVisible());
        QVERIFY(!w.view->findPart(QStringLiteral("ConversationHeader"))->isVisible());
        QCOMPARE(w.view->bottomKind(), QStringLiteral("selection"));
        QTest::mouseClick(w.view->findPart(QStringLiteral("DeleteSelected")), Qt::LeftButton);
        QTest::mouseClick(w.view->findPart(QStringLiteral("ClearSelection")), Qt::LeftButton);
        QCOMPARE(deleted, 1);
        QCOMPARE(cleared, 1);
        // A read-only chat keeps its bar in selection mode.
        in.readOnly = true;
        // The selection is still in the inputs here, so the read-only bar has to win over it.
        // Being muted decides the label, which offers to turn notifications on, and a tap runs the
        // header action.
        in.muted = true;
        int actions = 0;
        in.onHeaderAction = [&] { ++actions; };
        w.set(in);
        QCOMPARE(w.view->bottomKind(), QStringLiteral("readOnly"));
        auto* bar = w.view->findChild<conversation_detail::BottomBar*>();
        QCOMPARE(bar->label(), QStringLiteral("打开通知"));
        QTest::mouseClick(bar, Qt::LeftButton);
        QCOMPARE(actions, 1);
    }

    // The preview row is also not muted, which alone would give the label of the last row. It
    // therefore shows that joining comes before the mute state.
    void readOnlyLabels_data() {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("label");
        QTest::newRow("preview") << true << false << "加入频道";
        QTest::newRow("muted") << false << true << "打开通知";
        QTest::newRow("not muted") << false << false << "免打扰";
    }
    void readOnlyLabels() {
        QFETCH(bool, preview);
        QFETCH(bool, muted);
        QFETCH(QString, label);
        ViewWorld w;
        ConversationInputs in = w.base();
        in.readOnly = true;
        in.channelId = QStringLiteral("c1");
        in.muted = muted;
        int joins = 0;
        // There is no preview flag: a chat counts as a preview because a join callback was given.
        // Without one the label follows the mute state.
        if (preview) in.onJoinPreview = [&] { ++joins; };
        w.show(in);
        auto* bar = w.view->findChild<conversation_detail::BottomBar*>();
        QCOMPARE(bar->label(), label);
        // No header action given: the tap does nothing (and does not crash).
        QTest::mouseClick(bar, Qt::LeftButton);
        QCOMPARE(joins, preview ? 1 : 0);
    }

    // The bar keeps its place through rebuilds of one chat; another chat opens on its first pin.
    void pinBarStartsOnEachChatsFirstPin() {
        ViewWorld w;
        ConversationInputs in = w.base();
        // Three pins, so that two taps leave the index on the last one without wrapping round.
        in.pins = {{"a", "first", "", 1}, {"b", "second", "", 2}, {"c", "third", "", 3}};
        QStringList opened;
        in.onOpenPinned = [&](const GroupPin& p) { opened << p.id; };
        w.show(in);
        PinBar* bar = w.view->pinBar();
        QVERIFY(bar->isVisible());
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(60, 28));
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(60, 28));
        // A tap opens the pin now shown and then moves on by one: index 0 opens a, index 1 opens
        // b, and the bar is left at index 2.
        QCOMPARE(opened, (QStringList{"a", "b"}));
        QCOMPARE(bar->pinIndex(), 2);
        // The same inputs arrive again, as on a rebuild of the open chat. The index has to survive
        // this, or the bar would jump back while the user steps through the pins.
        w.set(in);
        QCOMPARE(bar->pinIndex(), 2);
        ConversationInputs other = w.group();
        // The other chat has three pins as well, so index 2 would still be valid there. The return
        // to 0 must come from the change of chat, not from a shorter list.
        other.pins = {{"x", "one", "", 1}, {"y", "two", "", 2}, {"z", "three", "", 3}};
        w.set(other);
        QCOMPARE(bar->pinIndex(), 0);
        QCOMPARE(bar->line(), QStringLiteral("one"));
        // Back in the first chat: its first pin again.
        w.set(in);
        QCOMPARE(bar->pinIndex(), 0);
    }
};
QZ_TEST(ConversationHeaderTest)

class ComposerAreaTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Follows one draft through the button's states: hidden for an empty or blank draft, enabled
    // once there is real text, shown but disabled while media is being sent, and enabled again for
    // an edit.
    void sendButtonFollowsTheDraft() {
        ViewWorld w;
        ConversationInputs in = w.base();
        w.show(in);
        QVERIFY(!w.view->sendButtonShown());
        w.type(QStringLiteral("   "));
        QVERIFY(!w.view->sendButtonShown()); // blanks: the microphone
        w.type(QStringLiteral("x"));
        QVERIFY(w.view->sendButtonEnabled());
        QTest::mouseClick(w.view->findPart(QStringLiteral("SendButton")), Qt::LeftButton);
        QCOMPARE(w.sends, 1);
        // While media goes out the button stays in place but takes no tap, so the count of sends
        // remains at 1 after the second click.
        in.sendingMedia = true;
        w.set(in);
        QVERIFY(w.view->sendButtonShown());
        QVERIFY(!w.view->sendButtonEnabled());
        QTest::mouseClick(w.view->findPart(QStringLiteral("SendButton")), Qt::LeftButton);
        QCOMPARE(w.sends, 1);
        // Editing shows the (check) button on an empty draft.
        w.draft.setText(QString());
        in.sendingMedia = false;
        in.editing = true;
        in.editText = QStringLiteral("old text");
        w.set(in);
        QVERIFY(w.view->sendButtonEnabled());
        QCOMPARE(w.composer()->placeholderText(), QStringLiteral("修改文字说明…"));
        auto* strip = w.view->findChild<conversation_detail::Strip*>(QStringLiteral("EditStrip"));
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->title(), QStringLiteral("修改消息"));
        QCOMPARE(strip->text(), QStringLiteral("old text"));
        // An edit changes the text of a message that exists already, so attaching is not offered
        // while it lasts.
        QVERIFY(!w.view->findPart(QStringLiteral("AttachButton"))->isVisible());
    }

    void stripsAndFocus() {
        ViewWorld w;
        ConversationInputs in = w.base();
        int cleared = 0;
        in.onClearReply = [&] { ++cleared; };
        w.show(in);
        // This field lives on the stack but has the window as its parent. It must be declared
        // after the world, so that it is destroyed first and takes itself off the window;
        // otherwise the window would delete it too.
        QLineEdit elsewhere(&w.window);
        elsewhere.show();
        elsewhere.setFocus();
        // A window gets its focus asynchronously, so the test waits. Without the focus being
        // elsewhere first, the check on the composer below would prove nothing.
        QVERIFY(waitUntil([&] { return elsewhere.hasFocus(); }, 2000));
        in.replyName = QStringLiteral("Al");
        in.replyLabel = QStringLiteral("see you");
        w.set(in);
        // A new reply target brings the focus back to the composer.
        QVERIFY(w.composer()->hasFocus());
        auto* reply = w.view->findChild<conversation_detail::Strip*>(QStringLiteral("ReplyStrip"));
        QCOMPARE(reply->text(), QStringLiteral("回复 Al：see you"));
        QTest::mouseClick(w.view->findPart(QStringLiteral("ClearReply")), Qt::LeftButton);
        QCOMPARE(cleared, 1);
        // Editing hides the reply strip.
        in.editing = true;
        // The reply fields are left set, so the strip disappears because editing outranks a reply,
        // not because the reply was cleared.
        w.set(in);
        QVERIFY(!reply->isVisible());
    }

    // As with the header's second line, each row keeps the weaker reasons set. The order is a
    // voice draft, then a block note, then not being a friend, and the composer only when none of
    // them applies.
    void inputRowAlternatives_data() {
        QTest::addColumn<bool>("voice");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("notFriend");
        QTest::addColumn<QString>("kind");
        QTest::newRow("voice draft first") << true << "blocked" << true << "voiceDraft";
        QTest::newRow("block note") << false << "blocked" << true << "blockNote";
        QTest::newRow("not a friend") << false << "" << true << "notFriend";
        QTest::newRow("composer") << false << "" << false << "composer";
    }
    void inputRowAlternatives() {
        QFETCH(bool, voice);
        QFETCH(QString, note);
        QFETCH(bool, notFriend);
        QFETCH(QString, kind);
        ViewWorld w;
        ConversationInputs in = w.base();
        in.hasVoiceDraft = voice;
        in.voiceDraftSeconds = 5;
        in.blockNote = note;
        in.notFriend = notFriend;
        // The emoji area is asked for in all rows, so the check below shows which state suppresses
        // it: only the voice draft does, while a block note leaves it open.
        in.emojiOpen = true;
        w.show(in);
        QCOMPARE(w.view->inputRowKind(), kind);
        // With a voice draft waiting the emoji area is gone, open or not.
        QCOMPARE(w.view->findPart(QStringLiteral("EmojiArea"))->isVisible(), !voice);
        // isVisibleTo() takes hidden ancestors below the view into account, so the button counts
        // as hidden when the whole composer row is replaced.
        QCOMPARE(w.view->findPart(QStringLiteral("EmojiButton"))->isVisibleTo(w.view), kind == QStringLiteral("composer"));
    }

    // An empty channel ID means an ordinary chat; an ID that is set switches the hint to
    // publishing.
    void placeholders_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("hint");
        QTest::newRow("chat") << "" << "写消息…";
        QTest::newRow("channel") << "c1" << "发布到频道…";
    }
    void placeholders() {
        QFETCH(QString, channel);
        QFETCH(QString, hint);
        ViewWorld w;
        ConversationInputs in = w.base();
        in.channelId = channel;
        w.show(in);
        QCOMPARE(w.composer()->placeholderText(), hint);
    }

    void hooksFollowTheView() {
        // Declared outside the inner block so that it outlives the view. Only then can the last
        // check see that the view's end cleared the pointer.
        ChatHooks other;
        {
            ViewWorld w;
            w.show(w.base());
            QCOMPARE(w.hooks.live.data(), w.view);
            ConversationInputs in = w.base();
            in.hooks = &other;
            w.set(in);
            // New hooks must release the old ones at the same moment. Otherwise two sets of hooks
            // would lead to one view, and a caller holding the old set would act on a chat it no
            // longer belongs to.
            QVERIFY(!w.hooks.live);
            QCOMPARE(other.live.data(), w.view);
        }
        QVERIFY(!other.live);
    }
};
QZ_TEST(ComposerAreaTest)

class DraftInputTest : public QObject {
    Q_OBJECT
private slots:
    // Separates two signals that the same text change could raise: each change is stored as a
    // draft, but only one made by the user tells the other side that somebody is typing.
    void onlyTheUsersEditsSayTyping() {
        ViewWorld w;
        w.show(w.base());
        // Opening a chat puts its saved draft back: stored, but no typing signal.
        w.draft.setText(QStringLiteral("saved draft"));
        QCOMPARE(w.drafts.last(), QStringLiteral("saved draft"));
        QCOMPARE(w.typings, 0);
        // Moving the caret is no edit.
        w.key(Qt::Key_Left);
        QCOMPARE(w.typings, 0);
        w.type(QStringLiteral("x"));
        QCOMPARE(w.typings, 1);
        // Text handed in by deskType() counts as the user's own, so it raises the typing count
        // just like a key press in the field.
        QVERIFY(w.view->deskType(QStringLiteral("y")));
        QCOMPARE(w.typings, 2);
    }

    // The caret's place has to survive the loss of focus. With "ac" and the caret between the
    // letters, a "b" typed while the list has the focus lands at position 1, giving "abc" with the
    // caret at 2.
    void deskTypeLandsAtTheCaret() {
        ViewWorld w;
        w.show(w.base());
        w.type(QStringLiteral("ac"));
        w.key(Qt::Key_Left);
        QLineEdit list(&w.window);
        list.show();
        list.setFocus();
        QVERIFY(waitUntil([&] { return list.hasFocus(); }, 2000));
        QVERIFY(w.view->deskType(QStringLiteral("b")));
        QCOMPARE(w.text(), QStringLiteral("abc"));
        QVERIFY(w.composer()->hasFocus());
        QCOMPARE(w.composer()->textCursor().position(), 2);
        // Not while a clip is recorded.
        ConversationInputs in = w.base();
        in.recording = true;
        w.set(in);
        // The false result tells the caller that the text was not taken, and the draft is left as
        // it was.
        QVERIFY(!w.view->deskType(QStringLiteral("z")));
        QCOMPARE(w.text(), QStringLiteral("abc"));
    }

    void pasteTakesFilesOrText() {
        ViewWorld w;
        MessengerPair pair;
        bindHostMessenger(pair.app());
        // The answers of the pretend host, used up one for each pull. When the list is empty the
        // handler answers with no files, which is the case that falls back to text.
        QList<Value> answers;
        MethodChannel pull(pair.host(), QStringLiteral("mivora/inbox/pull"));
        pull.setMethodCallHandler([&](const MethodCall&, const MethodResult& r) {
            r.success(answers.isEmpty() ? Value(Value::List{}) : answers.takeFirst());
        });
        // The clipboard holds text from the start, also during the paste of files. If the view
        // inserted both, the draft would no longer be "ab" after the first paste.
        QGuiApplication::clipboard()->setText(QStringLiteral("clip\ntext"));
        ConversationInputs in = w.base();
        w.show(in);
        w.type(QStringLiteral("ab"));
        // The caret goes between a and b, so the pasted text has to show up in the middle: "a",
        // the clip, "b".
        w.key(Qt::Key_Left);
        // Files: to onFiles, and no text.
        answers << Value(Value::List{Value::map({{"path", "/tmp/a.png"}, {"name", "a.png"}, {"type", "image/png"}, {"size", 3}})});
        w.key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return w.files.size() == 1; }, 5000));
        QCOMPARE(w.files[0][0].name, QStringLiteral("a.png"));
        QCOMPARE(w.text(), QStringLiteral("ab"));
        // No files: the clipboard's text at the caret, newlines and all, and it counts as typing.
        const int typed = w.typings;
        w.key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return w.text() == QStringLiteral("aclip\ntextb"); }, 5000));
        QVERIFY(w.typings > typed);
        // The pasted text contains a newline. It has to stay in the draft as text and must not act
        // like the Enter key and send the message.
        QCOMPARE(w.sends, 0);
        // A channel I don't own: files are refused and no text lands either.
        in.onFiles = nullptr;
        w.set(in);
        answers << Value(Value::List{Value::map({{"path", "/tmp/b.png"}, {"name", "b.png"}})});
        w.view->deskPaste();
        // An empty list of answers shows that the view has asked and been answered. The short wait
        // after it gives a wrongly inserted text time to arrive, since its absence cannot be
        // waited for.
        QVERIFY(waitUntil([&] { return answers.isEmpty(); }, 5000));
        QTest::qWait(50);
        // Still the one entry from the first paste.
        QCOMPARE(w.files.size(), 1);
        QCOMPARE(w.text(), QStringLiteral("aclip\ntextb"));
        // Unbinds while the pair is still alive, so that nothing after this point reaches its
        // messenger.
        bindHostMessenger(nullptr);
    }
};
QZ_TEST(DraftInputTest)

class EmojiPanelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    // The recent emoji are kept in memory across views, so the picks of one test would otherwise
    // appear in the next test's first page.
    void init() { recentEmojiMemory().clear(); }

    // A pick goes to the end of the draft, not to the caret: the caret is put at the start of "ab"
    // and the glyph still comes last. The first page of an open panel is fixed at opening, so
    // cells do not move under the user's finger.
    void pickLandsAtTheEndAndOpenPanelKeepsItsList() {
        RecentEmojiSandbox prefs;
        ViewWorld w;
        ConversationInputs in = w.base();
        w.show(in);
        w.type(QStringLiteral("ab"));
        w.key(Qt::Key_Home);
        in.emojiOpen = true;
        w.set(in);
        QVERIFY(!w.view->emojiPanel()); // it opens over 280 ms
        // 300 ms is past the 280 ms of the opening, so the panel has to exist now.
        w.clock->advance(300);
        EmojiPanel* panel = w.view->emojiPanel();
        QVERIFY(panel);
        QCOMPARE(panel->glyphs(0), defaultRecentEmoji());
        QCOMPARE(panel->tabLabel(1), QStringLiteral("笑脸"));
        const int typed = w.typings;
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->cellRect(0).center()); // 😂 of the defaults
        QCOMPARE(w.text(), QStringLiteral("ab😂"));
        QCOMPARE(w.composer()->textCursor().position(), int(w.text().size()));
        QCOMPARE(w.typings, typed + 1);
        QVERIFY(w.composer()->hasFocus()); // the panel never takes the focus
        QCOMPARE(w.emojiCloses, 0);
        // Another category, another glyph; the open panel's recent page does not move.
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->tabRect(3).center());
        QCOMPARE(panel->currentTab(), 3);
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->cellRect(0).center());
        QCOMPARE(w.text(), QStringLiteral("ab😂❤️"));
        // Two glyphs were picked since the panel opened, yet its recent page is still the list it
        // opened with.
        QCOMPARE(panel->glyphs(0), defaultRecentEmoji());
        // The next panel starts from the picks, also after a restart.
        in.emojiOpen = false;
        w.set(in);
        w.clock->advance(300);
        QVERIFY(!w.view->emojiPanel());
        // Stands for a new start of the program, so the order below has to come from what was
        // saved and not from memory.
        prefs.restart();
        in.emojiOpen = true;
        w.set(in);
        w.clock->advance(300);
        // The latest pick comes first: the heart was chosen after the laughing face.
        QCOMPARE(w.view->emojiPanel()->glyphs(0).mid(0, 2), (QStringList{"❤️", "😂"}));
    }

    // At any width the 220 px panel shows three whole rows of 8 cells: the ninth glyph of the
    // recent page stays whole and the cells keep the 24 px glyphs at a size meant for them.
    void cellsFitTheGlyphsAtAnyWidth_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 420;
        QTest::newRow("wide") << 1000;
        QTest::newRow("full screen") << 1800;
    }
    void cellsFitTheGlyphsAtAnyWidth() {
        QFETCH(int, width);
        RecentEmojiSandbox prefs;
        EmojiPanel panel([](const QString&) {});
        panel.resize(width, 220);
        const QRect first = panel.cellRect(0);
        // Cells are square, so the one range of 40 to 56 px checked below covers both their width
        // and height.
        QCOMPARE(first.width(), first.height());
        QVERIFY2(first.width() >= 40 && first.width() <= 56, qPrintable(QString::number(first.width())));
        // Cell 8 is the first of the second row. QRect's bottom() is the last pixel inside, hence
        // the + 1 for a row that follows without a gap.
        QCOMPARE(panel.cellRect(8).top(), first.bottom() + 1); // 8 a row
        QVERIFY(panel.cellRect(7).right() < width);
        // Cell 23 is the last of the third row; all of it has to lie above the panel's lower edge.
        QVERIFY(panel.cellRect(8 * 3 - 1).bottom() < panel.height());
        // A tap on the last cell of a row picks it, not a cell past the grid.
        QString picked;
        EmojiPanel tapped([&](const QString& g) { picked = g; });
        tapped.resize(width, 220);
        tapped.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tapped));
        QTest::mouseClick(&tapped, Qt::LeftButton, {}, tapped.cellRect(7).center());
        QCOMPARE(picked, tapped.glyphs(0).value(7));
        // Five pixels right of the last column there is no cell. Column arithmetic without a bound
        // would take this as a ninth column, that is cell 8 in the next row, and change the picked
        // glyph.
        QTest::mouseClick(&tapped, Qt::LeftButton, {}, QPoint(tapped.cellRect(7).right() + 5, tapped.cellRect(7).center().y()));
        QCOMPARE(picked, tapped.glyphs(0).value(7));
    }

    // The emoji button is not outside: its click arrives as one toggle and no close. If it gave
    // both, a single tap would ask for two opposite changes.
    void tapOutsideClosesIt() {
        RecentEmojiSandbox prefs;
        ViewWorld w;
        ConversationInputs in = w.base();
        in.emojiOpen = true;
        w.show(in);
        w.clock->advance(300);
        QTest::mouseClick(w.view->findPart(QStringLiteral("EmojiButton")), Qt::LeftButton);
        QCOMPARE(w.emojiToggles, 1);
        QCOMPARE(w.emojiCloses, 0);
        QTest::mouseClick(w.view->findPart(QStringLiteral("TimelineArea")), Qt::LeftButton, {}, QPoint(300, 200));
        // At least one close is required rather than exactly one, so a view that reports it more
        // than once for a click passes too.
        QVERIFY(w.emojiCloses >= 1);
    }
};
QZ_TEST(EmojiPanelTest)

#include "conversation_view_test.moc"
