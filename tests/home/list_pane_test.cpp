/*
 * Builds a chat session in memory, puts a pane over it and checks what the pane shows, paints and
 * reports back. A PaneWorld fills the session's model first, then wires the pane's hooks to plain
 * lists, so a test sends an event to the viewport and reads which chat key or action came out.
 * Edits to the model reach the widgets through the session's changed signal, which is why tests
 * settle before they look at rows or pixels. Glides, fades and typing dots move on when a test
 * advances the fake clock, and a last class saves pictures instead of comparing them.
 */
#include <QWheelEvent>
#include <QScrollBar>
// The list pane's painted chat and friend lists, driven with real clicks and drags on the offscreen
// platform over a session that never connects; swipes run on the fake clock.

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

#include "../server/server_fixture.h"
#include "base/l10n.h"
#include "base/person_color.h"
#include "chat/read_marks.h"
#include "front/home_session.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "front/navigation.h"
#include "clock.h"
#include "chat/inbound.h"
#include "home/list_paint.h"
#include "home/list_pane.h"
#include "kit/kx_style.h"
#include "qz_test.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_views.h"

using namespace qz;
using namespace qz::test;

namespace {

// The signed-in user. Messages made by from() are addressed to this ID, and "u:" followed by it is
// also the key of one of the two fixed chats.
const QString kMe = QStringLiteral("1000000001");

// A direct message received from peer: no group ID is set, and the sender is the other side. The
// time is in milliseconds, so a step of 60000 is one minute.
TextMessage from(const QString& peer, const QString& id, qint64 time, const QString& text = QStringLiteral("hi")) {
    return TextMessage({.clientMsgID = id, .sendID = peer, .recvID = kMe, .text = text, .sendTime = time});
}

// A pane over a session of its own with `n` direct chats (newest first: chat 0 is on top).
struct PaneWorld {
    // Members are built from here down and destroyed in reverse. The sandbox and the fake clock
    // therefore exist before the session and pane, and outlive them.
    StoreSandbox box;
    std::unique_ptr<FakeClock> clock = std::make_unique<FakeClock>();
    HomeSession s{Session{kMe, QStringLiteral("t"), {}, QStringLiteral("me@x")}, nullptr};
    // Holds a raw pointer to the session above, so it must stay declared after it: the pane then
    // goes first when the world is torn down.
    std::unique_ptr<Pane> pane;
    QStringList opened;
    // Chat key and action name of each row action the pane asked for, in the order they came.
    QList<std::pair<QString, QString>> actions;
    QStringList menus;

    // Chat i gets a last message i minutes older than chat 0, so with n = 3 the order is 0, 1, 2.
    // The model is filled before the pane is made, and the closing settle() brings the rows in
    // line before a test asks for their places. The hooks capture this, so the world has to stay
    // where it was built.
    explicit PaneWorld(int n, int width = 360, int height = 700) {
        for (int i = 0; i < n; ++i) {
            const QString peer = QString::number(2000000000 + i);
            Thread t(peer, false, QStringLiteral("Chat %1").arg(i));
            // Written straight into the thread instead of going through inbound().stage(), so a
            // test that wants an unread count sets it itself with ReadMarks::takeCount.
            t.mutableMessages() << from(peer, QStringLiteral("m%1").arg(i), 1767225600000LL - i * 60000);
            ModelEdit::model(s).putThread(std::move(t));
        }
        PaneHooks hooks;
        hooks.onOpenThread = [this](const QString& k) { opened << k; };
        hooks.onThreadAction = [this](const QString& k, const QString& a) { actions.append({k, a}); };
        hooks.onThreadMenu = [this](const QString& k, QRect) { menus << k; };
        pane = std::make_unique<Pane>(&s, hooks);
        pane->resize(width, height);
        pane->show();
        settle();
    }
    ChatListView* view() const { return pane->chatList()->view(); }
    // The key of the direct chat with peer i: "u:" and the ID, so 2 gives "u:2000000002". It must
    // match the numbering used in the constructor.
    QString keyOf(int i) const { return QStringLiteral("u:") + QString::number(2000000000 + i); }
    // Brings the widgets up to date with the model. The changed signal has to arrive from the
    // event loop during the wait, not inside setState(), and the extra processEvents() then
    // delivers what its handlers posted. Call it after each edit of the model and before reading
    // rows, texts or pixels.
    void settle() {
        QSignalSpy spy(&s, &HomeSession::changed);
        s.setState();
        QVERIFY(spy.wait(2000));
        QCoreApplication::processEvents();
    }
    // In viewport coordinates and true for the present order only: ask again after anything that
    // may move the rows.
    QPoint centre(const QString& key) const { return view()->rowRect(key).center(); }
    // Sends the event straight to the viewport, where the rows are painted. button is the one that
    // changed and buttons those held afterwards, so a move passes NoButton with LeftButton held,
    // and a release passes LeftButton with none held.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* vp = view()->viewport();
        QMouseEvent e(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    // A drag of the row by dx in `steps` moves `msPerStep` apart, then a release.
    void drag(const QString& key, const QList<int>& moves, qint64 msPerStep) {
        // The moves are steps relative to the last position, not places: {-60, -60, -60} ends 180
        // px left of the row's centre.
        QPoint at = centre(key);
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        for (int dx : moves) {
            // The clock steps before each move, so -15 px at 10 ms a step is a speed of 1.5 px per
            // ms. With no step in between, a drag would have distance but no speed.
            clock->advance(msPerStep);
            at += QPoint(dx, 0);
            send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        }
        // The clock stands still between the last move and the release, so the drag ends at the
        // pace of its last moves and not after a rest.
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // Press and release at one point with no move between them and no time passing, which keeps it
    // a tap and not a drag.
    void click(QPoint at) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    void glideOut() {
        for (int i = 0; i < 200 && view()->findChild<QObject*>() != nullptr; ++i) clock->advance(16);
        QCoreApplication::processEvents();
    }
};

} // namespace

// Each test makes its own world or widgets, so the order of the tests carries no model state over.
// The language is the shared part: texts are compared in Chinese, and a test that switches to
// English switches back before it ends.
class ChatListViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void rowsOpenChatsAndOfferTheirMenu() {
        PaneWorld w(5);
        ChatListView* v = w.view();
        // The two fixed chats join the five.
        QCOMPARE(v->keys().size(), 7);
        // Chat 0 has the newest message, so it leads the list, ahead of the fixed chats too.
        QCOMPARE(v->keys().first(), w.keyOf(0));
        w.click(w.centre(w.keyOf(2)));
        // The whole list is compared, so a click that opened the chat twice, or opened a neighbour
        // as well, would fail.
        QCOMPARE(w.opened, QStringList{w.keyOf(2)});
        // A synthetic right press would not bring a context menu event with it, so the event
        // itself is made and sent, with both the local and the screen position.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, w.centre(w.keyOf(3)), v->viewport()->mapToGlobal(w.centre(w.keyOf(3))));
        QApplication::sendEvent(v->viewport(), &menu);
        QCOMPARE(w.menus, QStringList{w.keyOf(3)});
    }

    // A long list carries the kit's thin bar over its right edge: the rows keep the whole width,
    // the wheel moves the bar and a click on its track moves the list; a short list shows none.
    void longListScrollsWithTheOverlayBar() {
        // Forty chats and the two fixed ones make 42 rows, far more than 500 px can hold.
        PaneWorld w(40, 360, 500);
        ChatListView* v = w.view();
        auto* bar = v->findChild<KxScrollBar*>(QStringLiteral("kxOverlayScrollBar"));
        QVERIFY(bar && bar->isVisible());
        // The bar lies over the rows and takes no width from them, unlike a normal scroll bar,
        // which would make the viewport narrower than the view.
        QCOMPARE(v->viewport()->width(), v->width());
        QCOMPARE(bar->geometry().right(), v->viewport()->geometry().right());
        const QPointF at(100, 100);
        // A wheel notch is 120, so -240 is two notches, and the minus sign scrolls towards the end
        // of the list.
        QWheelEvent wheel(at, v->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v->viewport(), &wheel);
        QVERIFY(v->verticalScrollBar()->value() > 0);
        QCOMPARE(bar->value(), v->verticalScrollBar()->value());
        // Two pixels above the foot of the track: the click has to take the list to its very end.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 2));
        QCOMPARE(v->verticalScrollBar()->value(), v->verticalScrollBar()->maximum());

        PaneWorld few(1, 360, 500);
        auto* none = few.view()->findChild<KxScrollBar*>(QStringLiteral("kxOverlayScrollBar"));
        // The bar is there for a short list as well and only hidden, so its visibility is what
        // counts, not whether it is found.
        QVERIFY(none && !none->isVisible());
    }

    // Faces come through the kit's loader into the painted rows (no widget per row): the initial
    // until the picture arrives, the picture after; a face is asked for once.
    void facesPaintIntoRowsWhenTheyArrive() {
        QList<std::function<void(QImage)>> waiting;
        QStringList asked;
        // The loader is set for the whole process and has to be in place before the rows with
        // faces are painted. It answers nothing by itself: each callback is kept in waiting, so
        // the test decides when the pictures arrive.
        setKxAvatarLoader([&](const QString& url, int, QObject*, std::function<void(QImage)> done) {
            asked << url;
            waiting << std::move(done);
        });
        PaneWorld w(3);
        ModelEdit::model(w.s).forEachThread([](Thread& t) { t.setFace(QStringLiteral("https://media.example/") + t.id() + QStringLiteral(".png")); });
        w.settle();
        ChatListView* v = w.view();
        // Counted before the pictures come and again after, to show that a face adds no widget.
        const int children = int(v->findChildren<QWidget*>().size());
        // 9 + 27 puts the point 36 px in from the row's left and top edges, which falls on the
        // face.
        const QPoint avatar = v->rowRect(w.keyOf(1)).topLeft() + QPoint(9 + 27, 9 + 27);
        const QColor before = v->viewport()->grab().toImage().pixelColor(avatar);
        QVERIFY(asked.contains(QStringLiteral("https://media.example/2000000001.png")));
        QImage red(128, 128, QImage::Format_ARGB32_Premultiplied);
        red.fill(Qt::red);
        // Every request so far gets the same red picture, so it does not matter which callback
        // belongs to the row being looked at.
        for (const auto& done : std::as_const(waiting)) done(red);
        QCoreApplication::processEvents();
        const QColor after = v->viewport()->grab().toImage().pixelColor(avatar);
        // Bounds rather than pure red, since the picture is scaled on its way into the row. The
        // comparison with before rules out a disc that was reddish to begin with.
        QVERIFY2(after.red() > 200 && after.green() < 60 && after != before, qPrintable(after.name()));
        const qsizetype askedOnce = asked.size();
        // repaint() paints at once, so a row that asked for its face on each paint would already
        // have raised the count on the next line.
        v->viewport()->repaint();
        QCOMPARE(asked.size(), askedOnce);
        QCOMPARE(int(v->findChildren<QWidget*>().size()), children);
        // The loader captures asked and waiting by reference, so it must be taken out before these
        // locals go.
        setKxAvatarLoader({});
    }

    // Someone typing: the words follow the names at once (not pushed to the row's far end), the row's dots
    // turn every 420 ms, and nothing keeps ticking once they stop.
    void typingDotsTurnOnlyWhileSomeoneTypes() {
        PaneWorld w(3);
        ChatListView* v = w.view();
        QStringList typing{QStringLiteral("Bob")};
        // The hook reads typing by reference: clearing that list later is enough to make Bob stop,
        // once a settle() has made the view ask again.
        v->hooks.typingNames = [&](const Thread& t) { return t.key() == w.keyOf(0) ? typing : QStringList(); };
        w.settle();
        const QRect row = v->rowRect(w.keyOf(0));
        {
            const QImage line = v->viewport()->grab(row).toImage();
            // Returns the first column in [from, to) that has a clearly blue pixel, or -1. Blue
            // must be above 150 and lead red by more than 60: blue 236 with red 51 passes, while a
            // grey of 160 has a lead of 0 and does not. The range is clamped to the picture, so
            // callers may pass ends beyond it.
            const auto accentIn = [&](int from, int to) {
                for (int x = std::max(from, 0); x < std::min(to, line.width()); ++x)
                    for (int y = 0; y < line.height(); ++y)
                        if (const QColor c = line.pixelColor(x, y); c.blue() > 150 && c.blue() - c.red() > 60) return x;
                return -1;
            };
            const int namesAt = accentIn(66, line.width());  // right of the face
            QVERIFY(namesAt >= 0);
            // The width is measured with the row's own font size, so namesEnd is where the names
            // stop and the following words may begin. Another font here would shift both checks
            // below.
            const int namesEnd = namesAt + int(typingNamesWidth(typing, Kx::font(15)));
            QVERIFY(accentIn(namesEnd + 2, namesEnd + 24) >= 0);
            // Right after them: no gap of the row's own (the language's text brings any space).
            QVERIFY(accentIn(namesEnd + 1, namesEnd + 4) >= 0);
        }
        QList<QImage> shots;
        for (int i = 0; i < 4; ++i) {
            shots << v->viewport()->grab(row).toImage();
            // The picture is taken before the step, so the four shots stand at 0, 420, 840 and
            // 1260 ms. The last is three steps on, one whole turn of the dots.
            w.clock->advance(420);
            QCoreApplication::processEvents();
        }
        QVERIFY(shots[0] != shots[1] && shots[1] != shots[2]);
        QCOMPARE(shots[3], shots[0]);   // one, two, three dots, then one again
        typing.clear();
        w.settle();
        // Looks at every timer below the view, not just the one for the dots, so an idle list has
        // nothing waking it up.
        for (Timer* t : v->findChildren<Timer*>()) QVERIFY(!t->isActive());
    }

    void emptyListTexts() {
        PaneWorld w(2);
        // Typing in the field goes through to the session: the view's empty text and the session's
        // query must both follow from this one call.
        w.pane->chatList()->search()->setText(QStringLiteral("nobody"));
        QCOMPARE(w.view()->emptyText(), QStringLiteral("没有找到"));
        QCOMPARE(w.s.nav().listQuery(), QStringLiteral("nobody"));
        // Esc in the field empties the session's search text, and the field follows.
        QVERIFY(w.s.nav().listSearchEscape());
        w.settle();
        QCOMPARE(w.pane->chatList()->search()->text(), QString());
        // The two chats and the two fixed ones are back, so the query no longer filters.
        QCOMPARE(w.view()->keys().size(), 4);
        // This reaches the fixed chats as well, otherwise the list would not be empty. With no
        // query set, the empty text must now be the one for a list without chats, not the one for
        // a search without results.
        ModelEdit::model(w.s).forEachThread([](Thread& t) { t.setHidden(true), t.setDismissedAt(1); });
        w.settle();
        QCOMPARE(w.view()->emptyText(), QStringLiteral("会话会出现在这里"));
    }

    // moves are the pixel steps of the drag, open is whether the row stays open after its glide,
    // and reveal is how far an open row slides. Speed decides before distance: a fling wins
    // wherever the row is, and the 0.42 share counts for slow drags.
    void swipes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<qint64>("msPerStep");
        QTest::addColumn<bool>("open");
        QTest::addColumn<qreal>("reveal");
        // 228 x 0.42 = 95.8
        QTest::newRow("slow drag past 0.42 opens") << 360 << QList<int>{-20, -20, -20, -20, -20, -20} << qint64(100) << true << 228.0;
        // Four steps make 80 px, less than the 95.8 needed, and 20 px in 100 ms is too slow for a
        // fling.
        QTest::newRow("slow drag short of it closes") << 360 << QList<int>{-20, -20, -20, -20} << qint64(100) << false << 228.0;
        // The row goes 160 px left and 18 back, so at 142 px it is still past 95.8. It closes
        // because the last moves go right, 6 px in 16 ms.
        QTest::newRow("ending with a fling right closes")
            << 360 << QList<int>{-20, -20, -20, -20, -20, -20, -20, -20, 6, 6, 6} << qint64(16) << false << 228.0;
        // Only 30 px, far short of 95.8, but at 1.5 px per ms the speed alone opens the row.
        QTest::newRow("a fast fling left opens from anywhere") << 360 << QList<int>{-15, -15} << qint64(10) << true << 228.0;
        // 200 x 0.78 = 156, and 156 x 0.42 = 65.5, so the drag of 120 px opens it. At 360 wide the
        // share would be 280.8, more than the 228 the buttons take, so there 228 stands.
        QTest::newRow("narrow pane reveals 0.78 of its width") << 200 << QList<int>{-40, -40, -40} << qint64(100) << true << 156.0;
    }
    void swipes() {
        QFETCH(int, width);
        QFETCH(QList<int>, moves);
        QFETCH(qint64, msPerStep);
        QFETCH(bool, open);
        QFETCH(qreal, reveal);
        PaneWorld w(4, width);
        const QString key = w.keyOf(1);
        w.drag(key, moves, msPerStep);
        // Longer than the glide takes, so the row has come to rest and its offset can be compared
        // with the exact end value.
        w.clock->advance(2000);
        QCOMPARE(w.view()->revealOf(key), reveal);
        QCOMPARE(w.view()->isOpen(key), open);
        QCOMPARE(w.view()->offsetOf(key), open ? reveal : 0.0);
        // The drag ends with a release on the row, which must not be taken for a click.
        QVERIFY(w.opened.isEmpty());
    }

    void oneRowOpenAtATime() {
        PaneWorld w(4);
        // 180 px at a slow pace, well past the 95.8 at which a row 228 px deep stays open.
        w.drag(w.keyOf(0), {-60, -60, -60}, 100);
        w.clock->advance(2000);
        QVERIFY(w.view()->isOpen(w.keyOf(0)));
        w.drag(w.keyOf(2), {-60, -60, -60}, 100);
        // The first row glides shut (not at once).
        w.clock->advance(16);
        // isOpen() tells where the row is heading and offsetOf() where it is now, so a closing row
        // is already not open while its offset is still above zero.
        QVERIFY(!w.view()->isOpen(w.keyOf(0)));
        QVERIFY(w.view()->offsetOf(w.keyOf(0)) > 0);
        w.clock->advance(2000);
        QCOMPARE(w.view()->offsetOf(w.keyOf(0)), 0.0);
        QCOMPARE(w.view()->current(), w.keyOf(2));
    }

    void tapsOnSlidRows() {
        PaneWorld w(4);
        // A row slid 24 px or less still opens its chat.
        w.drag(w.keyOf(1), {-10, -10}, 200);
        w.clock->advance(5);
        // The row was let go at 20 px and 5 ms later is still on its way back, so the tap meets a
        // slid row. The point lies 100 px left of the centre, away from the buttons at the right.
        w.click(w.centre(w.keyOf(1)) - QPoint(100, 0));
        QCOMPARE(w.opened, QStringList{w.keyOf(1)});
        // An open row closes on a tap and the chat stays closed.
        w.opened.clear();
        w.drag(w.keyOf(1), {-60, -60, -60}, 100);
        w.clock->advance(2000);
        // An open row leaves 360 - 228 = 132 px of itself in view at the left. The centre less 150
        // is about 30, so the tap lands on the row and not on a button.
        w.click(w.centre(w.keyOf(1)) - QPoint(150, 0));
        w.clock->advance(2000);
        QVERIFY(w.opened.isEmpty());
        QCOMPARE(w.view()->offsetOf(w.keyOf(1)), 0.0);
    }

    void buttonsCloseTheRowThenAct() {
        PaneWorld w(4);
        const QString key = w.keyOf(1);
        w.drag(key, {-60, -60, -60}, 100);
        w.clock->advance(2000);
        // Each entry is the action's name and its rectangle in viewport coordinates, so the
        // rectangle can be clicked as it stands. They are asked for once the row is at rest.
        const auto buttons = w.view()->buttonsOf(key);
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons[1].first, QStringLiteral("mute"));
        w.click(buttons[1].second.center());
        w.clock->advance(32);
        // Still gliding shut: nothing muted yet.
        QVERIFY(w.actions.isEmpty());
        QVERIFY(w.view()->offsetOf(key) > 0);
        // The action is held until the glide has ended, so the hook runs with the row shut.
        // processEvents() covers a call that is posted and not made directly.
        w.clock->advance(2000);
        QCoreApplication::processEvents();
        QCOMPARE(w.actions, (QList<std::pair<QString, QString>>{{key, QStringLiteral("mute")}}));
    }

    void fixedRowsHaveNoDelete() {
        PaneWorld w(1);
        const auto saved = w.view()->buttonsOf(QStringLiteral("u:") + kMe);
        // An ordinary row has three buttons with mute in second place. This one has two, and mute
        // comes first, so code must look buttons up by name and not by index.
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved[0].first, QStringLiteral("mute"));
        // Two buttons of 76 px, where the three of an ordinary row make 3 x 76 = 228.
        QCOMPARE(w.view()->revealOf(QStringLiteral("u:") + kMe), 152.0);
    }

    void reorderDuringTheGlideNeverActsOnAnotherChat() {
        PaneWorld w(4);
        const QString key = w.keyOf(1);
        w.drag(key, {-60, -60, -60}, 100);
        w.clock->advance(2000);
        // The row starts to close with its action still waiting, and that is the moment the list
        // is reordered below.
        w.click(w.view()->buttonsOf(key)[2].second.center());
        w.clock->advance(16);
        // A new message lifts chat 3 to the top while the row glides: every row below moves.
        const QString peer = QString::number(2000000003);
        // The message is 100 seconds newer than chat 0's, so the order goes from 0, 1, 2, 3 to 3,
        // 0, 1, 2. An action remembered by row index 1 would now hit chat 0; remembered by key it
        // stays with chat 1.
        w.s.setState([&] { w.s.inbound().stage(from(peer, QStringLiteral("late"), 1767225700000LL), true); });
        w.settle();
        QCOMPARE(w.view()->keys().first(), w.keyOf(3));
        w.clock->advance(2000);
        QCoreApplication::processEvents();
        // Any action that was reported has to carry the key of the row whose button was clicked.
        for (const auto& [k, a] : w.actions) QCOMPARE(k, key);
    }

    void aChangeInPlaceRepaintsOnlyItsRow() {
        PaneWorld w(30);
        // The first paint covers the whole view, so it has to be over before the paint of a single
        // row can be told apart.
        QVERIFY(QTest::qWaitForWindowExposed(w.pane.get()));
        QCoreApplication::processEvents();
        const QString key = w.keyOf(2);
        // Gives the chat an unread count of 4 without a new message, so the row looks different
        // but keeps its place.
        w.s.setState([&] { ReadMarks::takeCount(*ModelEdit::model(w.s).thread(key), 4, 0); });
        w.settle();
        // The paint comes from the event loop some time after the change, so this polls. The area
        // must equal the row exactly: a repaint of the whole viewport would not match.
        QVERIFY(QTest::qWaitFor([&] { return w.view()->lastPainted() == w.view()->rowRect(key); }, 2000));
        QCOMPARE(w.view()->keys().indexOf(key), 2);
    }

    void widgetsDoNotGrowWithChats() {
        PaneWorld few(5);
        PaneWorld many(500);
        // The rows are painted and not built from widgets, so 500 chats must give the same widget
        // count as 5. One widget per row would show as a difference of 495.
        QCOMPARE(many.pane->findChildren<QWidget*>().size(), few.pane->findChildren<QWidget*>().size());
        QCOMPARE(many.view()->keys().size(), 502);
        // Only rows on screen were laid out.
        QVERIFY(many.view()->layoutsBuilt() < 20);
    }

    void tabCountsAndFriendsTab() {
        PaneWorld w(3);
        // Both counts are set in one setState(), so the tab bar sees a single change.
        w.s.setState([&] {
            ReadMarks::takeCount(*ModelEdit::model(w.s).thread(w.keyOf(0)), 2, 0);
            Thread* muted = ModelEdit::model(w.s).thread(w.keyOf(1));
            ReadMarks::takeCount(*muted, 9, 0);
            muted->setMuted(true);
        });
        w.settle();
        // Only the 2 of the first chat count. The 9 of the muted one are left out, or this would
        // be 11.
        QCOMPARE(w.pane->tabBar()->counts().chats, qint64(2));
        w.pane->setMoments(MomentBadge{.posts = 3});
        QVERIFY(w.pane->tabBar()->counts().friendsDot);
        Person a;
        a.userID = QStringLiteral("u1");
        a.nickname = QStringLiteral("Ann");
        QCOMPARE(w.pane->friendList()->view()->emptyText(), QString());  // the first load still runs: a spinner
        // The friends and the end of loading go in together: until finishLoading() the list counts
        // as still loading and shows no empty text.
        w.s.setState([&] {
            w.s.people().setFriendsForTest({a});
            w.s.finishLoading();
        });
        w.settle();
        // Tab 1 is the friends tab; the click goes through the painted bar, not through setTab().
        QTest::mouseClick(w.pane->tabBar(), Qt::LeftButton, {}, w.pane->tabBar()->tabRect(1).center());
        QCOMPARE(w.pane->tab(), 1);
        QCOMPARE(w.pane->friendList()->view()->friends().size(), 1);
        QCOMPARE(w.pane->friendList()->header()->subtitle(), QStringLiteral("1 位好友"));
        {
            // English counts one friend in the singular.
            const auto back = qScopeGuard([] { qzApplyLang(QzLang::zh); });
            qzApplyLang(QzLang::en);
            // A change of language alone does not alter the session. The empty change makes it
            // emit changed, and the header then words its subtitle anew.
            w.s.setState([] {});
            w.settle();
            QCOMPARE(w.pane->friendList()->header()->subtitle(), QStringLiteral("1 friend"));
            // The same person under a second ID: friends are counted by ID, so the equal nickname
            // does not matter.
            Person b = a;
            b.userID = QStringLiteral("u2");
            w.s.setState([&] { w.s.people().setFriendsForTest(w.s.people().friends() + QList<Person>{b}); });
            w.settle();
            QCOMPARE(w.pane->friendList()->header()->subtitle(), QStringLiteral("2 friends"));
            w.s.setState([&] { w.s.people().setFriendsForTest({a}); });
        }
        w.settle();
        w.pane->friendList()->search()->setText(QStringLiteral("zzz"));
        QCoreApplication::processEvents();
        QCOMPARE(w.pane->friendList()->view()->emptyText(), QStringLiteral("没有找到"));
    }

    // The friends tab's moments entry: the newest poster's face (a disc in their colour, from the
    // user ID, when there is no picture) with the red new-posts dot, and the unread notices' pill to its left.
    void momentsEntryPaintsTheBadge_data() {
        QTest::addColumn<qint64>("posts");
        QTest::addColumn<QString>("poster");
        QTest::addColumn<qint64>("unread");
        // Between them the rows cover no mark at all, face with dot, face with dot and pill, pill
        // alone, and a dot without a face.
        QTest::newRow("nothing new") << qint64(0) << QString() << qint64(0);
        QTest::newRow("a friend posted") << qint64(2) << QStringLiteral("2000000007") << qint64(0);
        QTest::newRow("posts and notices") << qint64(1) << QStringLiteral("2000000007") << qint64(3);
        QTest::newRow("notices only") << qint64(0) << QString() << qint64(120);
        // With no user ID there is nobody to draw, so the dot is expected without a disc.
        QTest::newRow("posts without a poster") << qint64(4) << QString() << qint64(0);
    }
    void momentsEntryPaintsTheBadge() {
        QFETCH(qint64, posts);
        QFETCH(QString, poster);
        QFETCH(qint64, unread);
        PaneWorld w(1);
        // Ends the first load so that the friends tab shows its list, with the entry in it, in
        // place of the spinner.
        w.s.setState([&] { w.s.finishLoading(); });
        w.pane->setTab(1);
        w.pane->setMoments(MomentBadge{posts, poster, QString(), QStringLiteral("Ann"), unread});
        w.settle();
        FriendListView* v = w.pane->friendList()->view();
        const QImage img = v->viewport()->grab().toImage();
        const QRect r = v->entryRect(FriendListView::moments);
        // In a pane 360 wide this is 324, so the face below covers x from 294 to 324, centred on
        // the row's middle.
        const qreal right = r.width() - 12 - 24;   // left of the chevron
        const QRectF face(right - 30, r.center().y() - 15, 30, 30);
        // Each channel may be off by up to 11, which allows for smoothed edges but still tells the
        // colours apart.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
        };
        // Four pixels in from the disc's left edge, where its plain colour shows clear of anything
        // drawn in the middle.
        const QColor faceAt = img.pixelColor(QPoint(int(face.left()) + 4, int(face.center().y())));
        // Up in the face's top right corner. The dot is looked for at this same place when there
        // is no face under it.
        const QColor dotAt = img.pixelColor(QPoint(int(face.right() - 1.5), int(face.top() + 1.5)));
        const bool showsFace = posts > 0 && !poster.isEmpty();
        QCOMPARE(near(faceAt, personColor(QStringLiteral("2000000007"))), showsFace);
        QCOMPARE(near(dotAt, Kx::danger()), posts > 0);
        // The pill moves left to make room: by 36 for a face, by 12 for a dot alone, by nothing
        // without posts. In a pane 360 wide its right edge is at 288, 312 or 324.
        const qreal pillRight = right - (posts > 0 ? (poster.isEmpty() ? 12 : 36) : 0);
        const QColor pillAt = img.pixelColor(QPoint(int(pillRight) - 4, r.center().y()));
        QCOMPARE(near(pillAt, Kx::danger()), unread > 0);
        // Posts light the dot and unread notices make the number. Neither affects the other, so
        // notices alone leave the dot off.
        QCOMPARE(w.pane->tabBar()->counts().friendsDot, posts > 0);
        QCOMPARE(w.pane->tabBar()->counts().friends, unread);
    }

    // syncing matters on top of an online link: it turns the online label into the one for
    // catching up and makes the badge busy.
    void linkBadgeStates_data() {
        QTest::addColumn<int>("link");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("busy");
        QTest::newRow("connecting") << int(LinkState::connecting) << false << QStringLiteral("连接中…") << true;
        QTest::newRow("catching up") << int(LinkState::online) << true << QStringLiteral("收取中…") << true;
        QTest::newRow("online") << int(LinkState::online) << false << QStringLiteral("在线") << false;
        QTest::newRow("failed") << int(LinkState::failed) << false << QStringLiteral("网络异常") << false;
    }
    void linkBadgeStates() {
        QFETCH(int, link);
        QFETCH(bool, syncing);
        QFETCH(QString, label);
        QFETCH(bool, busy);
        LinkBadge b;
        int retries = 0;
        b.onRetry = [&] { ++retries; };
        b.set(LinkState(link), syncing);
        b.show();
        QCOMPARE(b.label(), label);
        QCOMPARE(b.busy(), busy);
        QTest::mouseClick(&b, Qt::LeftButton);
        // Only a failed link is tappable.
        QCOMPARE(retries, b.failed() ? 1 : 0);
        // Likewise Tab reaches it only while a tap retries, and Space there retries too.
        QWidget host;
        // The only other widget in the window that takes focus. When the badge refuses it, Tab has
        // nowhere else to go and the focus stays here.
        auto* field = new QLineEdit(&host);
        auto* keyed = new LinkBadge(&host);
        keyed->move(0, 40);
        keyed->onRetry = [&] { ++retries; };
        keyed->set(LinkState(link), syncing);
        host.show();
        host.activateWindow();
        // Focus is given out in an active window only, so without this wait hasFocus() below would
        // say nothing about the badge.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(keyed->hasFocus(), keyed->failed());
        // Goes to whichever widget has the focus. On a failed badge it is the second retry after
        // the click above; in other states it types a space into the field and the count stays 0.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(retries, b.failed() ? 2 : 0);
    }

    // A shown badge cross-fades to a new label over 220 ms while its width follows; hidden, it
    // simply takes the new one.
    void linkBadgeCrossFades() {
        FakeClock clock;
        QWidget host;
        host.resize(400, 40);
        auto* b = new LinkBadge(&host);
        b->set(LinkState::online, false);
        // Taken before the label changes, as the width the animation has to start from.
        const int online = b->width();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        b->set(LinkState::connecting, false);
        QCOMPARE(b->label(), QStringLiteral("连接中…"));
        QCOMPARE(b->width(), online);   // the width starts where it was
        const QImage start = b->grab().toImage();
        // Half of the 220 ms, so the width must lie strictly between both ends.
        clock.advance(110);
        QCoreApplication::processEvents();
        const int target = b->sizeHint().width();
        // Which label is wider depends on the font, so the ends are put in order with min and max.
        QVERIFY2(b->width() > std::min(online, target) && b->width() < std::max(online, target),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(online).arg(b->width()).arg(target)));
        QVERIFY(b->grab().toImage() != start);
        // 310 ms in all, past the end of the fade, so the width has to have reached its target
        // exactly.
        clock.advance(200);
        QCoreApplication::processEvents();
        QCOMPARE(b->width(), target);

        // In the list's header the badge grows to the left and keeps clear of the "新建" button.
        Header h(&host);
        h.resize(400, 56);
        h.show();
        h.set({.title = QStringLiteral("聊天"), .link = LinkState::online, .onAddFriend = [] {}});
        // right() is one less than x plus width. The same formula is used again below, so the
        // difference does not matter.
        const int gap = h.newButton()->x() - h.badge()->geometry().right();
        h.set({.title = QStringLiteral("聊天"), .link = LinkState::connecting, .onAddFriend = [] {}});
        // Eight steps of 40 ms make 320, so the gap is checked all through the fade and after its
        // end.
        for (int ms = 0; ms < 300; ms += 40) {
            clock.advance(40);
            QCoreApplication::processEvents();
            QCOMPARE(h.newButton()->x() - h.badge()->geometry().right(), gap);
        }
        host.hide();
        // With the window hidden there is nothing to animate, so the width must be right at once,
        // without a step of the clock.
        b->set(LinkState::failed, false);
        QCOMPARE(b->width(), b->sizeHint().width());
    }

    // While the backend is down the badge goes from "连接中…" to "网络异常" and back: at no frame
    // of the change do the two pills show over each other (the connecting spinner's blue and the
    // failed pill's red never together), and each pill shows whole at its end.
    void linkBadgeShowsOneStateAtATime() {
        FakeClock clock;
        QWidget host;
        host.resize(400, 40);
        auto* b = new LinkBadge(&host);
        b->set(LinkState::connecting, false);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Counts the badge's pixels close to a colour: the three channel differences together must
        // stay below 90. Off by 29 in each makes 87 and counts, off by 30 makes 90 and does not.
        const auto count = [&](QColor want) {
            const QImage img = b->grab().toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    n += std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 90;
                }
            return n;
        };
        // The badge starts as connecting, so the two rounds cover the change in both directions.
        for (const LinkState to : {LinkState::failed, LinkState::connecting}) {
            b->set(to, false);
            QVERIFY(b->fading());
            // The check comes before each step, so the first look is at the very start of the
            // fade. The last step brings the clock to 248 ms, past the 220 the fade takes.
            for (int ms = 0; ms <= 240; ms += 8) {
                const int red = count(Kx::danger()), blue = count(Kx::accent());
                // A handful of pixels near a colour can come from blended edges, so it takes six
                // of both in one frame to fail.
                QVERIFY2(red < 6 || blue < 6, qPrintable(QStringLiteral("%1 ms: %2 red and %3 blue pixels").arg(ms).arg(red).arg(blue)));
                clock.advance(8);
                QCoreApplication::processEvents();
            }
            QVERIFY(!b->fading());
            QVERIFY(count(to == LinkState::failed ? Kx::danger() : Kx::accent()) >= 6);
        }
        // Samples the whole fade in 65 points: at each of them one of the two opacities must be
        // exactly zero, so the old label is gone before the new one appears.
        for (int i = 0; i <= 64; ++i) {
            const auto [out, in] = LinkBadge::fadeOpacities(i / 64.0);
            QVERIFY(std::min(out, in) == 0);
        }
        QCOMPARE(LinkBadge::fadeOpacities(0), std::make_pair(1.0, 0.0));
        QCOMPARE(LinkBadge::fadeOpacities(1), std::make_pair(0.0, 1.0));
    }

    // The "+" menu opens under its button wherever the window lies on the screen: the anchor is
    // the button's place in the window, not on the screen.
    void newMenuOpensAtItsButton() {
        QWidget host;
        host.resize(1100, 760);
        // Puts the window away from the screen's origin, so that a menu placed by screen
        // coordinates would land some 300 px off instead of seeming right by chance.
        host.move(300, 200);
        Header h(&host);
        h.resize(400, 56);
        h.set({.title = QStringLiteral("聊天"), .onAddFriend = [] {}, .onCreateGroup = [] {}});
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Well away from the screen's corner (the platform may add a frame of its own).
        QVERIFY(host.mapToGlobal(QPoint(0, 0)).x() >= 300 && host.mapToGlobal(QPoint(0, 0)).y() >= 200);
        QTest::mouseClick(h.newButton(), Qt::LeftButton);
        KxOverlay* menu = nullptr;
        // The search sits inside the condition because the menu may be made only after the click
        // has been handled. It also leaves the pointer set for the lines below.
        QVERIFY(waitUntil([&] { return (menu = host.findChild<KxOverlay*>(QStringLiteral("kxAnchoredMenu"))) && menu->isVisible(); }));
        // The button and the card are both converted to the window's coordinates. They have
        // different parents, so their own positions could not be compared.
        const QRect button(h.newButton()->mapTo(&host, QPoint(0, 0)), h.newButton()->size());
        const QRect card(menu->mapTo(&host, menu->cardRect().topLeft()), menu->cardRect().size());
        // Just under the button, and beside it: its left edge at the button's.
        QVERIFY2(card.top() > button.bottom() && card.top() - button.bottom() <= 12,
                 qPrintable(QStringLiteral("card %1,%2 button %3,%4").arg(card.x()).arg(card.y()).arg(button.x()).arg(button.bottom())));
        QCOMPARE(card.left(), button.left());
        menu->finish();
    }

    // The badge keeps its place beside the downloads button when its label changes out of sight
    // (a language or scale change made on the settings tab): the header is placed anew for it, so
    // a longer label grows to the left instead of running into the button.
    void badgeKeepsClearOfDownloadsAfterAHiddenChange() {
        QWidget host;
        host.resize(420, 56);
        Header h(&host);
        h.resize(420, 56);
        host.show();
        qzApplyLang(QzLang::en);
        const Header::Fields fields{.title = QStringLiteral("Chats"), .link = LinkState::online, .onAddFriend = [] {}, .onDownloads = [] {}};
        h.set(fields);
        QCoreApplication::processEvents();
        // The space between the badge's right edge and the button, taken from x plus width and not
        // right(), so touching widgets give 0.
        const auto gap = [&] { return h.downloadsButton()->x() - (h.badge()->x() + h.badge()->width()); };
        const int shown = gap();
        // Chinese first and then back to English, so the label's width changes twice, once each
        // way, while nothing is on screen.
        for (const QzLang lang : {QzLang::zh, QzLang::en}) {
            host.hide();
            qzApplyLang(lang);
            // Set while hidden: the badge takes its new width without a fade, and the header must
            // move it at once to keep its right edge in place.
            h.set(fields);
            host.show();
            QCoreApplication::processEvents();
            QCOMPARE(h.badge()->width(), h.badge()->sizeHint().width());
            QCOMPARE(gap(), shown);
        }
        // The language holds for the whole process and the other tests compare Chinese texts.
        qzApplyLang(QzLang::zh);
    }

    // Filled icons (the selected tab's gear, the white icons on the entry discs) keep their
    // holes: the ground shows through the gear's centre and the camera's lens.
    void filledIconsKeepTheirHoles_data() {
        // hole and solid are points on the icon's 24 by 24 grid: one where the ground must show,
        // one where the icon must be filled.
        QTest::addColumn<int>("icon");
        QTest::addColumn<QPointF>("hole");
        QTest::addColumn<QPointF>("solid");
        QTest::newRow("gear") << int(ListIcon::gear) << QPointF(12, 12) << QPointF(12, 7);
        QTest::newRow("camera") << int(ListIcon::camera) << QPointF(12, 13.5) << QPointF(5.5, 17.5);
    }
    void filledIconsKeepTheirHoles() {
        QFETCH(int, icon);
        QFETCH(QPointF, hole);
        QFETCH(QPointF, solid);
        constexpr int k = 4; // drawn at 96 px so one pixel is well inside each part
        QImage img(24 * k, 24 * k, QImage::Format_ARGB32);
        img.fill(QColor(0x33, 0x90, 0xEC));
        {
            // The painter lives in a block of its own so that it has finished with the image
            // before pixels are read.
            QPainter p(&img);
            paintListIcon(p, ListIcon(icon), QRectF(0, 0, 24 * k, 24 * k), Qt::white, true);
        }
        // The point is scaled like the drawing: the camera's (12, 13.5) becomes pixel (48, 54). It
        // lies away from any edge, so the colour is compared without tolerance.
        QCOMPARE(img.pixelColor((hole * k).toPoint()), QColor(0x33, 0x90, 0xEC));
        QCOMPARE(img.pixelColor((solid * k).toPoint()), QColor(Qt::white));
    }

    void typingNamesFadeOnlyWhenTooWide() {
        QImage img(400, 30, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        const TypingNamesLook look{Kx::font(15), Qt::blue, Qt::gray};
        // The result tells whether the names had to be faded: false for one short name in 400 px,
        // true for two long ones in 60 px.
        QVERIFY(!paintTypingNames(p, QRectF(0, 0, 400, 30), {QStringLiteral("Ann")}, look));
        QVERIFY(paintTypingNames(p, QRectF(0, 0, 60, 30), {QStringLiteral("Annabelle"), QStringLiteral("Bartholomew")}, look));
    }
};

// Every row mark, an open swipe row and the friends tab, wide and narrow, light and dark, Chinese
// and English, saved as pictures when MIVORA_SHOT_DIR names a folder (for looking at, not checked).
class ChatListShots : public QObject {
    Q_OBJECT
private slots:
    void shots_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("lang");
        QTest::newRow("wide-light-zh") << 420 << false << "zh";
        QTest::newRow("narrow-dark-zh") << 280 << true << "zh";
        QTest::newRow("wide-dark-en") << 420 << true << "en";
        QTest::newRow("narrow-light-en") << 280 << false << "en";
    }
    void shots() {
        const QString dir = qEnvironmentVariable("MIVORA_SHOT_DIR");
        // Skips before the language is switched or a world is built, so a normal run leaves
        // nothing to undo.
        if (dir.isEmpty()) QSKIP("MIVORA_SHOT_DIR not set");
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(QString, lang);
        qzApplyLang(qzLangFromName(lang));
        // No numbered chats, just the fixed ones; the rest are put in by hand. The height leaves
        // room for all of them in one picture.
        PaneWorld w(0, width, 900);
        w.pane->setProperty(Kx::kDarkProperty, dark);
        HomeSession& s = w.s;
        const qint64 t0 = 1767225600000LL;
        // Returns the thread inside the model, not the local one that was moved away, so further
        // marks set on it show in the list. Each caller is done with its reference before the next
        // put().
        const auto put = [&](const QString& id, bool group, const QString& title, QList<TextMessage> ms) -> Thread& {
            Thread t(id, group, title);
            t.setMessages(std::move(ms));
            return ModelEdit::model(s).putThread(std::move(t));
        };
        const QString g = QStringLiteral("g1");
        const auto gmsg = [&](const QString& id, qint64 at, const QString& who, const QString& text) {
            return TextMessage({.clientMsgID = id, .sendID = who, .text = text, .sendTime = at, .groupID = g});
        };
        // An outgoing message. status is its local state, empty once it has been sent; read and
        // seq then tell a read message from one that has only arrived.
        const auto mine = [&](const QString& id, qint64 at, const QString& to, const QString& status, bool read = false, qint64 seq = 0) {
            return TextMessage({.clientMsgID = id, .sendID = kMe, .recvID = to, .text = QStringLiteral("到了吗？Are you there?"),
                                .sendTime = at, .seq = seq, .isRead = read, .localStatus = status});
        };
        ReadMarks::takeCount(put(QStringLiteral("3000000001"), false, QStringLiteral("Alice Chen"), {from("3000000001", "a", t0 - 1000, "今晚七点见 🍜 See you at seven")}), 3, 0);
        Thread& grp = put(g, true, QStringLiteral("Weekend hikers 周末徒步"), {gmsg("b", t0 - 2000, "3000000002", "@我 明天带水 bring water")});
        ReadMarks::takeCount(grp, 12, 0);
        // The mention is named by message ID: "b" is the group's one message, added just above.
        ReadMarks::setMentions(grp, {QStringLiteral("b")});
        grp.setMuted(true);
        ModelEdit::model(s).setNickname(QStringLiteral("3000000002"), QStringLiteral("Bob"));
        // From the first chat down, each message is a second or more older than the one before,
        // which fixes the order apart from pinning.
        put(QStringLiteral("3000000003"), false, QStringLiteral("Carol"), {mine("c", t0 - 3000, "3000000003", "pending")}).setPinned(true);
        put(QStringLiteral("3000000004"), false, QStringLiteral("Dave"), {mine("d", t0 - 4000, "3000000004", "failed")});
        put(QStringLiteral("3000000005"), false, QStringLiteral("Erin"), {mine("e", t0 - 5000, "3000000005", {}, false, 5)});
        put(QStringLiteral("3000000006"), false, QStringLiteral("Frank"), {mine("f", t0 - 6000, "3000000006", {}, true, 6)}).setAutoDeleteDays(7);
        Thread& draft = put(QStringLiteral("3000000007"), false, QStringLiteral("Grace"), {from("3000000007", "g", t0 - 7000)});
        draft.setDraft(QStringLiteral("还没写完的话\nnot finished"));
        Thread& voice = put(QStringLiteral("3000000008"), false, QStringLiteral("Heidi"), {from("3000000008", "h", t0 - 8000)});
        PickedFile clip;
        // 75 seconds, so the length has both a minute and a seconds part, 1:15.
        clip.seconds = 75;
        voice.setVoiceDraft(clip);
        // There is no message to take a time from, so the chat is given a base time for its place
        // in the list.
        put(QStringLiteral("ch-0123456789ab"), false, QStringLiteral("Tech news"), {}).setBaseAt(t0 - 9000);
        // A worst case for the row: a title with a character that reverses the text direction and
        // with markup in it, and a message of 5000 characters that has to be cut to the row's
        // width.
        put(QStringLiteral("3000000009"), false, QStringLiteral("\u202Eevil <b>markup</b>"), {from("3000000009", "i", t0 - 10000, QString(5000, u'长'))});
        w.settle();
        w.pane->setActiveKey(QStringLiteral("u:3000000001"));
        // 180 px opens the row at both widths: at 280 wide it reveals 218.4 and needs 91.7, at 420
        // wide it reveals 228 and needs 95.8.
        w.drag(QStringLiteral("u:3000000004"), {-60, -60, -60}, 100);
        w.clock->advance(2000);
        QCoreApplication::processEvents();
        // The data row's name goes into the file name, so the four variants do not overwrite each
        // other.
        QVERIFY(w.pane->grab().save(dir + QStringLiteral("/chats-%1.png").arg(QTest::currentDataTag())));
        Person a;
        a.userID = QStringLiteral("3000000001");
        a.nickname = QStringLiteral("Alice Chen");
        a.customID = QStringLiteral("alice");
        Person b = a;
        b.userID = QStringLiteral("3000000002");
        b.nickname = QStringLiteral("Bob");
        b.remark = QStringLiteral("老王");
        // Bob was copied from Alice, so her custom ID has to be removed again.
        b.customID.clear();
        s.setState([&] {
            s.people().setFriendsForTest({a, b});
            s.finishLoading();
        });
        w.settle();
        w.pane->setMoments(MomentBadge{.posts = 2, .userID = QStringLiteral("3000000001"), .nickname = QStringLiteral("Alice"), .unread = 120});
        w.pane->setTab(1);
        QCoreApplication::processEvents();
        QVERIFY(w.pane->grab().save(dir + QStringLiteral("/friends-%1.png").arg(QTest::currentDataTag())));
        // Later tests in the same process expect Chinese.
        qzApplyLang(QzLang::zh);
    }
};

QZ_TEST(ChatListViewTest)
QZ_TEST(ChatListShots)
#include "list_pane_test.moc"
