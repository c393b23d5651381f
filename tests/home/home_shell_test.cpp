// The home page's shell, driven with real clicks, drags and keys: the two-pane widths and the grip,
// the right pane's contents, the one-pane slide with its edge swipe and the mouse back button, the
// desktop keys and the side rail's menu.

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScopeGuard>
#include <QTest>

#include "../server/server_fixture.h"
#include "account/app_lock.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "calls/call_page.h"
#include "chat/announcements.h"
#include "chat/call_session.h"
#include "chat/read_cursors.h"
#include "chat/read_marks.h"
#include "front/chat_list_rows.h"
#include "front/composer.h"
#include "front/home_settings.h"
#include "chat/chats.h"
#include "chat/mention_draft.h"
#include "front/navigation.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/presence_tracker.h"
#include "clock.h"
#include "conversation/composer_field.h"
#include "conversation/timeline.h"
#include "dev_fixture.h"
#include "home/home_page.h"
#include "home/home_panes.h"
#include "home/list_pane.h"
#include "home/open_chat.h"
#include "home/prefs_pages.h"
#include "home_apps.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_views.h"
#include "pages/profile_pages.h"
#include "pages/social_pages.h"
#include "qz_test.h"
#include "server/local_store.h"
#include "shell/cover_rail.h"
#include "shell/screen_scale.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// Alice's home page on the loopback backend in a window of its own, with three chats of her
// own making (a, b, c in list order) and the two fixed chats taken out of the list.
struct Shell {
    StoreSandbox box;
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    std::unique_ptr<HomePage> page;
    HomeSession* s = nullptr;
    QLineEdit* search = nullptr;

    explicit Shell(QSize size = {1100, 760}, std::optional<double> storedWidth = {}) {
        if (storedWidth) LocalStore::saveListWidth(*storedWidth);
        const QString e = QString::fromLatin1(demo::kAlice);
        page = std::make_unique<HomePage>(Session{srv.userID(e), srv.signInToken(e), {}, e}, HomePage::AddAccount{}, QString(), false);
        page->resize(size);
        page->show();
        s = page->homeSession();
    }
    bool start() {
        // After the remote start-up's reload; later reloads keep the friends made below.
        if (!waitUntil([&] { return s->restored() && s->polling(); }, 15000)) return false;
        srv->setFault(QStringLiteral("/api/friend/get_friend_list"), dev::Fault::error(500));
        s->setState([&] {
            for (const auto& [id, base] : {std::pair{"a", 300}, {"b", 200}, {"c", 100}}) {
                Thread t(QString::fromLatin1(id), false, QString::fromLatin1(id).toUpper());
                t.setBaseAt(base);
                ModelEdit::model(*s).putThread(t);
                // Friends: a stranger's chat offers adding them in place of the composer.
                Person p;
                p.userID = t.id();
                p.nickname = t.title();
                s->people().setFriendsForTest(s->people().friends() + QList<Person>{p});
            }
            for (const Thread* t : s->listRows().sortedThreads()) {
                if (t->baseAt() != 0) continue;
                s->chats().hide(t->key(), 1);
            }
        });
        // The list pane's own search field, the one the page's keys know.
        search = page->chatPane()->chatList()->search();
        page->activateWindow();
        return QTest::qWaitForWindowActive(page.get()) && waitUntil([&] { return listsChat(*page, QStringLiteral("u:a")); });
    }
    // Opens a chat with a click on its list entry; true once the page shows it.
    bool open(const QString& key) {
        if (!clickChat(*page, key)) return false;
        return waitUntil([&] {
            const bool shown = page->twoPanes() ? page->rightPane()->current() == page->openChatView() : page->chatSlide()->isVisible();
            return page->chatOpen() && s->model().activeKey() == key && shown;
        });
    }
    // Keys typed where no text field has the focus.
    void unfocus() {
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    }
    void key(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}, bool repeat = false) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : page.get();
        QKeyEvent press(QEvent::KeyPress, key, mods, text, repeat);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text, repeat);
        QApplication::sendEvent(to, &release);
        QCoreApplication::processEvents();
    }
    QString active() const { return s->model().activeKey().value_or(QString()); }
    ComposerField* composer() const { return page->openChatView()->view()->composer(); }
};

// The union, in the page's coordinates, of what the widgets under a one-pane slide (the list and
// everything beside the slide) paint while it is installed.
struct PaintedUnderSlide : QObject {
    QWidget* page;
    ChatSlide* slide;
    QRegion painted;
    PaintedUnderSlide(QWidget* page, ChatSlide* slide) : page(page), slide(slide) { qApp->installEventFilter(this); }
    ~PaintedUnderSlide() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() == QEvent::Paint && w && w != slide && page->isAncestorOf(w) && !slide->isAncestorOf(w))
            painted += static_cast<QPaintEvent*>(e)->region().translated(w->mapTo(page, QPoint()));
        return false;
    }
};

} // namespace

class HomeShellTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qzApplyLang(QzLang::zh);
        // The settings pages by their routes, as the shell registers them at start.
        installPrefsPages();
        installPeoplePages();
        installProfilePage();
    }
    void cleanup() { AppLock::resetForTesting(); }

    // The list width: the stored pick clamped to the window (and kept as it was), the pane's own
    // width without one, and exactly the space left of a hinge (no grip there).
    void listWidths_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("hinge");
        QTest::addColumn<int>("shown");
        QTest::newRow("1000 wide, 700 stored") << 1000 << 700.0 << false << 620;
        QTest::newRow("700 wide, none stored") << 700 << 0.0 << false << 300;
        QTest::newRow("700 wide, 400 stored") << 700 << 400.0 << false << 320;
        QTest::newRow("a hinge at 500") << 1000 << 700.0 << true << 500;
    }
    void listWidths() {
        QFETCH(int, width);
        QFETCH(double, stored);
        QFETCH(bool, hinge);
        QFETCH(int, shown);
        Shell w(QSize(width, 760), stored > 0 ? std::optional<double>(stored) : std::nullopt);
        if (hinge) w.page->setDisplayFeatures({DisplayFeature{DisplayFeature::hinge, QRectF(500, 0, 20, 760)}});
        QCOMPARE(w.page->listSlot()->width(), shown);
        QCOMPARE(w.page->grip()->isVisible(), !hinge);
        QCOMPARE(w.page->rightPane()->x(), shown + (hinge ? 20 : 1));
        QCOMPARE(LocalStore::readListWidth(), stored > 0 ? std::optional<double>(stored) : std::nullopt);
    }

    // Dragging the grip far to the left stops at 260 and writes the width once, at the release.
    void gripDragStopsAndWritesOnce() {
        Shell w(QSize(700, 760));
        QVERIFY(w.start());
        SplitGrip* grip = w.page->grip();
        QCOMPARE(grip->x(), 300 - 3);
        QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(3, 100));
        QTest::mouseMove(grip, QPoint(-200, 100));
        QTest::mouseMove(grip, QPoint(-497, 100));
        QCOMPARE(w.page->listSlot()->width(), 260);
        QCOMPARE(LocalStore::readListWidth(), std::nullopt);
        QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(-497, 100));
        QCOMPARE(LocalStore::readListWidth(), std::optional<double>(260));
        QCOMPARE(grip->cursor().shape(), Qt::SplitHCursor);
    }

    // The right pane: the wallpaper with no chat, the chat, a settings page over it (closed by its
    // own back button, once), and the chat again without reopening it.
    void rightPaneShowsWhatIsOpen() {
        Shell w;
        QVERIFY(w.start());
        QCOMPARE(w.page->rightPane()->current(), w.page->emptyChat());
        QCOMPARE(w.page->emptyChat()->text(), QStringLiteral("选择一个聊天开始发消息"));
        QVERIFY(w.open(QStringLiteral("u:b")));
        QCOMPARE(w.page->rightPane()->current(), w.page->openChatView());
        w.s->nav().showTab(2);
        w.s->nav().openSection(Navigation::SettingsSection::privacy);
        QVERIFY(waitUntil([&] { return w.page->detail() && w.page->rightPane()->current() == w.page->detail(); }));
        QCOMPARE(w.page->rightPane()->key(), QStringLiteral("settings-privacy"));
        QVERIFY(!w.page->chatOpen());
        QVERIFY(!w.s->reads().onScreen(QStringLiteral("u:b")));
        auto* back = w.page->detail()->findChild<QAbstractButton*>(QStringLiteral("PageBack"));
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !w.s->nav().section(); }));
        QVERIFY(waitUntil([&] { return w.page->rightPane()->current() == w.page->openChatView(); }));
        QCOMPARE(w.active(), QStringLiteral("u:b"));
        QCOMPARE(w.s->nav().tab(), 2);
    }

    // The window narrows to one pane while the chat still fades in beside the list: the chat
    // takes the whole width once the fade ends.
    void narrowingDuringTheFade() {
        Shell w;
        QVERIFY(w.start());
        QVERIFY(w.open(QStringLiteral("u:a")));
        QVERIFY(w.page->rightPane()->animating());
        w.page->resize(420, 760);
        QVERIFY(waitUntil([&] { return !w.page->rightPane()->animating() && w.page->chatSlide()->value() == 1.0; }));
        QCOMPARE(w.page->openChatView()->geometry(), QRect(0, 0, 420, 760));
    }

    // Esc through the real key filter: a settings page over a chat takes three presses (page,
    // chat, nothing); in the list search field the first Esc empties it, the second leaves it.
    void escapeKeys() {
        Shell w;
        QVERIFY(w.start());
        QVERIFY(w.open(QStringLiteral("u:a")));
        w.s->nav().showTab(2);
        w.s->nav().openSection(Navigation::SettingsSection::profile);
        QVERIFY(waitUntil([&] { return w.page->detail() != nullptr; }));
        w.unfocus();
        w.key(Qt::Key_Escape);
        QVERIFY(!w.s->nav().section());
        QCOMPARE(w.active(), QStringLiteral("u:a"));
        w.unfocus();
        w.key(Qt::Key_Escape);
        QCOMPARE(w.active(), QString());
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, {});
        QVERIFY(!w.page->deskKey(&esc));

        QTest::mouseClick(w.search, Qt::LeftButton);  // the user puts the keyboard there
        QTest::keyClicks(w.search, QStringLiteral("bo"));
        QCOMPARE(w.s->nav().listQuery(), QStringLiteral("bo"));
        w.key(Qt::Key_Escape);
        QCOMPARE(w.s->nav().listQuery(), QString());
        QVERIFY(w.search->hasFocus());
        w.key(Qt::Key_Escape);
        QVERIFY(!w.search->hasFocus());
    }

    // At a fractional device pixel ratio each frame of the chat's run back has its left edge
    // half-way into a device pixel somewhere, and the screen (xcb) kept those columns in the
    // chat's colour over the list. The frame that ends the run repaints the list across its whole
    // width, so every column the edge crossed is sent to the screen again.
    void runBackRepaintsTheWholeList() {
        setScreenScale(1.05);
        const auto unscale = qScopeGuard([] { setScreenScale(1.0); });
        Shell w(QSize(400, 724));
        QVERIFY(w.start());
        QVERIFY(w.open(QStringLiteral("u:a")));
        ChatSlide* slide = w.page->chatSlide();
        QVERIFY(waitUntil([&] { return slide->value() == 1.0; }));
        FakeClock clock;
        w.unfocus();
        w.key(Qt::Key_Escape);
        QVERIFY(!w.s->nav().chatShown());
        for (int t = 0; t < 260; t += 20) {
            clock.advance(20);
            QApplication::processEvents();
        }
        QVERIFY(slide->isVisible());
        PaintedUnderSlide under(w.page.get(), slide);
        clock.advance(40);
        QApplication::processEvents();
        QApplication::processEvents();
        QVERIFY(!slide->isVisible());
        const QRect band(0, w.page->height() / 2, w.page->width(), 1);
        // The window paints once a frame: the last one comes within a frame of the run's end.
        waitUntil([&] { return (QRegion(band) - under.painted).isEmpty(); });
        QVERIFY2((QRegion(band) - under.painted).isEmpty(), qPrintable(QStringLiteral("painted %1 px of the band").arg((QRegion(band) & under.painted).boundingRect().width())));
    }

    // Every stepping key, pressed or repeated, walks the list and wraps; the tab stays.
    void steppingKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QStringList>("walk");
        const QStringList down{"u:a", "u:b", "u:c", "u:a"};
        const QStringList up{"u:c", "u:b", "u:a", "u:c"};
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << down;
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << up;
        QTest::newRow("Ctrl+Page Down") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << down;
        QTest::newRow("Ctrl+Shift+Page Up") << int(Qt::Key_PageUp) << int(Qt::ControlModifier | Qt::ShiftModifier) << up;
        QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier) << down;
        QTest::newRow("Alt+Up") << int(Qt::Key_Up) << int(Qt::AltModifier) << up;
    }
    void steppingKeys() {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QStringList, walk);
        Shell w;
        QVERIFY(w.start());
        w.s->nav().showTab(1);
        QStringList seen;
        for (int i = 0; i < walk.size(); ++i) {
            // The first press, then the key held: every repeat steps once more.
            w.key(key, Qt::KeyboardModifiers(mods), {}, i > 0);
            seen << w.active();
        }
        QCOMPARE(seen, walk);
        QCOMPARE(w.s->nav().tab(), 1);
        QKeyEvent both(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier | Qt::ControlModifier);
        QVERIFY(!w.page->deskKey(&both));
    }

    // Ctrl+F searches the chat on screen, else focuses the list search in the chats tab; Ctrl+comma
    // selects the settings tab; letters typed outside a field reach the composer, control
    // characters never, and in the list search they stay there.
    void commandAndTypingKeys() {
        Shell w;
        QVERIFY(w.start());
        w.s->nav().showTab(1);
        w.s->nav().openSide(Navigation::SidePage::downloads);
        w.unfocus();
        w.key(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(w.s->nav().tab(), 0);
        QVERIFY(!w.s->nav().side());
        QVERIFY(waitUntil([&] { return w.search->hasFocus(); }));

        QVERIFY(w.open(QStringLiteral("u:b")));
        w.unfocus();
        w.key(Qt::Key_X, {}, QStringLiteral("x"));
        QCOMPARE(w.s->composer().text(), QStringLiteral("x"));
        QVERIFY(w.composer()->hasFocus());
        w.unfocus();
        w.key(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
        w.key(Qt::Key_unknown, {}, QStringLiteral("\x07"));
        w.key(Qt::Key_Delete, {}, QString(QChar(127)));
        QCOMPARE(w.s->composer().text(), QStringLiteral("x"));
        QTest::mouseClick(w.search, Qt::LeftButton);  // the user puts the keyboard there
        w.key(Qt::Key_Y, {}, QStringLiteral("y"));
        QCOMPARE(w.s->composer().text(), QStringLiteral("x"));
        QCOMPARE(w.search->text(), QStringLiteral("y"));
        w.search->clear();

        w.unfocus();
        w.key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return w.page->openChatView()->timeline()->searching(); }));
        w.key(Qt::Key_Escape);
        w.unfocus();
        w.key(Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(w.s->nav().tab(), 2);
    }

    // Switching chats by click swaps the drafts and leaves the caret at the end of the next one;
    // Ctrl+V outside a field pastes into the open chat's composer.
    void draftsAndPaste() {
        Shell w;
        QVERIFY(w.start());
        ModelEdit::model(*w.s).thread(QStringLiteral("u:b"))->setDraft(QStringLiteral("for B"));
        QVERIFY(w.open(QStringLiteral("u:a")));
        QTest::keyClicks(w.composer(), QStringLiteral("for A"));
        QVERIFY(w.open(QStringLiteral("u:b")));
        QVERIFY(waitUntil([&] { return w.composer()->toPlainText() == u"for B"; }));
        QCOMPARE(w.composer()->textCursor().position(), 5);
        QCOMPARE(w.s->model().thread(QStringLiteral("u:a"))->draft(), QStringLiteral("for A"));
        QGuiApplication::clipboard()->setText(QStringLiteral(" pasted"));
        w.unfocus();
        w.key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return w.s->composer().text() == u"for B pasted"; }));
    }

    // One pane: a chat opened from inside the shown one slides in over a still picture of it.
    void pushInOverTheShownChat() {
        Shell w(QSize(420, 760));
        QVERIFY(w.start());
        QVERIFY(w.open(QStringLiteral("u:a")));
        QVERIFY(waitUntil([&] { return w.page->chatSlide()->value() == 1.0; }));
        w.s->nav().pushNext(QStringLiteral("u:b"));
        w.s->nav().openThread(*w.s->model().thread(QStringLiteral("u:b")));
        QVERIFY(waitUntil([&] { return w.page->pushIn()->running(); }));
        QCOMPARE(w.s->nav().pushCount(), 1);
        QVERIFY(waitUntil([&] { return !w.page->pushIn()->running(); }));
        QCOMPARE(w.page->openChatView()->geometry().topLeft(), QPoint(0, 0));
        // Beside the list there is nothing to push over.
        w.page->resize(1100, 760);
        w.s->nav().pushNext(QStringLiteral("u:c"));
        QCOMPARE(w.s->nav().pushCount(), 1);
    }

    // One pane: the group layer covers the list; a group picked there opens over it with the
    // friends tab, leaving the chat returns to the layer, and the rail's back closes the layer.
    void groupLayerOnOnePane() {
        Shell w(QSize(420, 760));
        QVERIFY(w.start());
        w.s->nav().openGroupLayer(false);
        ChatSlide* layer = w.page->layerSlide();
        QVERIFY(waitUntil([&] { return layer->isVisible() && layer->over(); }));
        GroupRoom g;
        g.groupID = QStringLiteral("g1");
        g.name = QStringLiteral("Hikers");
        w.s->nav().pickGroupInLayer(g);
        QVERIFY(waitUntil([&] { return w.page->chatSlide()->isVisible(); }));
        QCOMPARE(w.s->nav().tab(), 1);
        w.unfocus();
        w.key(Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !w.page->chatSlide()->shown(); }));
        QVERIFY(layer->shown());
        QCOMPARE(w.s->nav().tab(), 1);
        w.page->railBack();
        QVERIFY(waitUntil([&] { return !layer->shown(); }));
        QVERIFY(!w.s->nav().layerOpen());
        QCOMPARE(w.s->nav().layerFrom(), QString());
    }

    // Nothing acts under a dialog, the lock screen or a full call screen; a call folded away
    // leaves the keys.
    void keysStopUnderCovers() {
        Shell w;
        QVERIFY(w.start());
        bool answered = false;
        [](HomePage* page, bool* done) -> QCoro::Task<void> {
            const QString body = QStringLiteral("?");
            const QString action = QStringLiteral("OK");
            const QString title;
            const bool chosen = co_await showKxConfirm(page, body, action, title);
            Q_UNUSED(chosen);
            *done = true;
        }(w.page.get(), &answered);
        QVERIFY(waitUntil([&] { return w.page->findChild<KxOverlay*>() && w.page->findChild<KxOverlay*>()->isVisible(); }));
        w.unfocus();
        w.key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.active(), QString());
        w.page->findChild<KxOverlay*>()->finish();
        QVERIFY(waitUntil([&] { return answered; }));
        auto* call = new QWidget;
        w.page->setCallOverlay(call);
        w.unfocus();
        w.key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.active(), QString());
        w.page->setCallOverlay(call, true);
        w.key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.active(), QStringLiteral("u:a"));
        w.page->setCallOverlay(nullptr);
        await(AppLock::instance().setPasscode(QStringLiteral("1234")));
        AppLock::instance().lockNow();
        QVERIFY(AppLock::instance().locked());
        w.key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.active(), QStringLiteral("u:a"));
    }

    // The full call screen lies over a page pushed on the home page: Esc leaves that hidden page
    // alone. Folded into its floating window, the call leaves Esc to the page again.
    void escapeUnderTheCallScreen() {
        NavApp app(1100);
        QVERIFY(waitUntil([&] { return app.s->restored(); }));
        auto* pushed = new QWidget;
        detachTask([](QzNavigator* nav, QWidget* page) -> QCoro::Task<void> {
            const QString route = QStringLiteral("/pushed");
            const Value closed = co_await nav->push(page, route);
            Q_UNUSED(closed);
        }(&app.nav, pushed));
        QVERIFY(waitUntil([&] { return app.nav.top() == pushed && pushed->isVisible(); }));
        auto* call = new QWidget;
        app.home->setCallOverlay(call);
        QVERIFY(call->isVisible());
        // Pressed on the pushed page with no text field holding the keys.
        const auto esc = [&] {
            if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
            QTest::keyClick(pushed, Qt::Key_Escape);
            QCoreApplication::processEvents();
        };
        esc();
        QCOMPARE(app.nav.top(), pushed);
        app.home->setCallOverlay(call, true);
        esc();
        QVERIFY(waitUntil([&] { return app.nav.top() == app.home; }));
        app.home->setCallOverlay(nullptr);
    }

    // Behind the lock screen the open chat is not on screen: its friend hears "left" at the next
    // tick and the presence poll asks the server nothing; unlocked, the chat is on screen again
    // and the friend hears "here" at once.
    void lockedHidesTheOpenChat() {
        Shell w;
        QVERIFY(w.start());
        QVERIFY(w.open(QStringLiteral("u:a")));
        PresenceTracker& presence = w.s->presence();
        presence.tickPresence(true);
        QVERIFY(w.s->reads().onScreen(QStringLiteral("u:a")));
        QCOMPARE(presence.herePeer(), std::optional<QString>(QStringLiteral("a")));
        await(AppLock::instance().setPasscode(QStringLiteral("1234")));
        AppLock::instance().lockNow();
        QVERIFY(AppLock::instance().locked());
        QVERIFY(!w.s->reads().onScreen(QStringLiteral("u:a")));
        const qint64 asked = presence.onlineAskedAt().value(QStringLiteral("a"));
        presence.forgetOnlineAskForTest(QStringLiteral("a"));
        presence.tickPresence(true);
        QVERIFY(!presence.herePeer());
        QVERIFY(!presence.onlineAskedAt().contains(QStringLiteral("a")));
        QVERIFY(await(AppLock::instance().tryPasscode(QStringLiteral("1234"))));
        QVERIFY(!AppLock::instance().locked());
        QVERIFY(w.s->reads().onScreen(QStringLiteral("u:a")));
        QCOMPARE(presence.herePeer(), std::optional<QString>(QStringLiteral("a")));
        QVERIFY(presence.onlineAskedAt().value(QStringLiteral("a")) >= asked);
    }

    // The call screen follows the account's call: over both panes (a settings page open in the
    // right pane too) once the call leaves idle, folded into its floating window with the call
    // (still shown, taking the pointer only inside that window), gone when it ends; the keys
    // wait under it only while it covers the page.
    void callScreenFollowsThePhase() {
        QPointer<CallStage> stage;
        int made = 0;
        HomePage::setCallStageMaker([&](CallSession& call) -> QWidget* {
            ++made;
            stage = new CallStage(call);
            return stage;
        });
        Shell w;
        QVERIFY(w.start());
        QVERIFY(!stage);
        w.s->nav().selectTab(2);
        w.s->homeSettings().showSettings(Navigation::SettingsSection::appearance);
        QVERIFY(waitUntil([&] { return w.page->detail() && w.page->rightPane()->current() == w.page->detail(); }));
        CallSession& call = w.s->callSession();
        // Bob rings here, then it is answered here.
        CallSignal invite;
        invite.action = QStringLiteral("invite");
        invite.from = QStringLiteral("a");
        // A room the call service hands out tokens for: the join gets its token (no room client
        // is installed here, so the answered call runs without media).
        invite.callID = invite.room = callRoomName(invite.from, w.s->session().userID, Clock::now());
        invite.to = w.s->session().userID;
        call.handle(invite, {}, QStringLiteral("A"));
        QVERIFY(waitUntil([&] { return stage && stage->isVisible(); }));
        detachTask(call.accept());
        // Joined, or stuck connecting when the answer could not be sent: the screen stays either way.
        QVERIFY(waitUntil([&] { return call.phase() == CallPhase::live || !call.error().isEmpty(); }));
        QCOMPARE(made, 1);
        QVERIFY(stage && stage->isVisible());
        QCOMPARE(stage->geometry(), w.page->rect());
        for (const QPoint at : {QPoint(20, 300), QPoint(w.page->width() - 20, 300)})
            QVERIFY(stage->isAncestorOf(w.page->childAt(at)) || w.page->childAt(at) == stage.data());
        w.unfocus();
        w.key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.active(), QString());
        call.minimize();
        QVERIFY(waitUntil([&] { return stage->fold() == 1.0; }));
        QVERIFY(stage->isVisible());
        QCOMPARE(stage->geometry(), w.page->rect());
        // Folded, the page takes the pointer outside the small window.
        const QRect box = stage->box().toRect();
        QVERIFY(w.page->rect().contains(box));
        QVERIFY(!stage->isAncestorOf(w.page->childAt(QPoint(20, 300))) && w.page->childAt(QPoint(20, 300)) != stage.data());
        const QWidget* inWindow = w.page->childAt(box.center());
        QVERIFY(inWindow == stage.data() || stage->isAncestorOf(inWindow));
        w.key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.active(), QStringLiteral("u:a"));
        call.expand();
        QVERIFY(waitUntil([&] { return stage->fold() == 0.0; }));
        await(call.hangup());
        QCOMPARE(call.phase(), CallPhase::idle);
        QVERIFY(waitUntil([&] { return stage.isNull(); }));
        QCOMPARE(made, 1);
        HomePage::setCallStageMaker({});
    }

    // One pane: the header's back arrow lies under the edge-swipe strip; a click on it, also with
    // a few pixels of tremble while pressed, leaves the chat, while a press that becomes the
    // swipe does not click it.
    void backArrowUnderTheStrip_data() {
        QTest::addColumn<int>("tremble");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("still click") << 0 << true;
        QTest::newRow("3 px tremble") << 3 << true;
        QTest::newRow("a short swipe") << 40 << false;
    }
    void backArrowUnderTheStrip() {
        QFETCH(int, tremble);
        QFETCH(bool, leaves);
        Shell w(QSize(420, 760));
        QVERIFY(w.start());
        QVERIFY(w.open(QStringLiteral("u:a")));
        ChatSlide* slide = w.page->chatSlide();
        QVERIFY(waitUntil([&] { return slide->value() == 1.0; }));
        QWidget* back = w.page->openChatView()->view()->findPart(QStringLiteral("ConversationBack"));
        QVERIFY(back && back->isVisible());
        // Pressed where the user sees the arrow: the widget on top there takes the press.
        QWidget* strip = slide->strip();
        const QPoint at = back->mapTo(w.page.get(), back->rect().center());
        QCOMPARE(w.page->childAt(at), strip);
        const QPoint on = strip->mapFrom(w.page.get(), at);
        QTest::mousePress(strip, Qt::LeftButton, {}, on);
        if (tremble) QTest::mouseMove(strip, on + QPoint(tremble, 0));
        QTest::mouseRelease(strip, Qt::LeftButton, {}, on + QPoint(tremble, 0));
        QCOMPARE(!w.s->nav().chatShown(), leaves);
        QCOMPARE(w.active(), QStringLiteral("u:a"));
    }

    // One pane: the chat covers the list; a slow edge swipe of 25 % settles back, 30 % goes back
    // to the list, a fast flick goes back at any distance; the mouse back button leaves like Esc.
    void edgeSwipe_data() {
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("msPerStep");
        QTest::addColumn<bool>("back");
        QTest::newRow("25 % slow stays") << 105 << 500 << false;
        QTest::newRow("30 % slow closes") << 126 << 500 << true;
        QTest::newRow("a 700 px/s flick closes") << 40 << 5 << true;
        QTest::newRow("slower than 700 px/s stays") << 40 << 20 << false;
    }
    void edgeSwipe() {
        QFETCH(int, distance);
        QFETCH(int, msPerStep);
        QFETCH(bool, back);
        Shell w(QSize(420, 760));
        QVERIFY(w.start());
        QVERIFY(!w.page->twoPanes());
        QVERIFY(w.open(QStringLiteral("u:a")));
        ChatSlide* slide = w.page->chatSlide();
        // It slides in over the list first.
        QVERIFY(waitUntil([&] { return slide->value() == 1.0; }));
        FakeClock clock;
        QWidget* strip = slide->strip();
        QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(10, 300));
        // Four equal steps, msPerStep apart on the clock.
        for (int i = 1; i <= 4; ++i) {
            clock.advance(msPerStep);
            // Positions on the slide, which stays put while the chat and its strip move.
            QTest::mouseMove(strip, strip->mapFrom(slide, QPoint(10 + distance * i / 4, 300)));
        }
        QVERIFY(qAbs(slide->value() - (1 - distance / 420.0)) < 0.01);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, strip->mapFrom(slide, QPoint(10 + distance, 300)));
        QCOMPARE(w.s->nav().chatShown(), !back);
        QCOMPARE(w.active(), QStringLiteral("u:a"));
        if (!back) {
            QVERIFY(slide->settling());
            clock.advance(180);
            QCOMPARE(slide->value(), 1.0);
            // The mouse back button leaves the chat as Esc does.
            QTest::mousePress(w.composer(), Qt::BackButton);
            QVERIFY(!w.s->nav().chatShown());
        }
        // The chat runs back from where it was to the list.
        QVERIFY(waitUntil([&] { return !slide->shown(); }));
        clock.advance(300);
        QCOMPARE(slide->value(), 0.0);
        QVERIFY(!slide->isVisible());
    }

    // The rail in a frame that shows it: the recents circle counts the unread of the listed,
    // unmuted chats; its menu lists the six latest of ten chats (no hidden, preview or empty ones)
    // and a pick opens the chat over the list; the rail's back leaves it.
    void railInTheFrame() {
        QzRail::instance().resetForTests();
        StoreSandbox box;
        dev::TestServer srv;
        OriginScope origin{srv.origin()};
        const QString e = QString::fromLatin1(demo::kAlice);
        QWidget window;
        window.resize(420, 800);
        auto* nav = new QzNavigator;
        auto* page = new HomePage(Session{srv.userID(e), srv.signInToken(e), {}, e}, HomePage::AddAccount{}, QString(), false);
        nav->replaceTop(page, QStringLiteral("/home"));
        auto* frame = new QzSafeFrame(nav, &window);
        frame->resize(420, 800);
        frame->setViewInsets(QMarginsF(0, 30, 60, 0));
        QzRail::setNavigator(nav);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(frame->railShown());
        HomeSession* s = page->homeSession();
        QVERIFY(waitUntil([&] { return s->restored(); }));
        s->setState([&] {
            for (int i = 1; i <= 10; ++i) {
                Thread t(QStringLiteral("r%1").arg(i), false, QStringLiteral("R%1").arg(i));
                t.setBaseAt(1000 + i);
                ReadMarks::takeCount(t, 1, 0);
                t.setMuted(i == 1);
                ModelEdit::model(*s).putThread(t);
            }
            // The announcements chat, which has posts of its own, stays out of this count.
            ModelEdit::model(*s).thread(s->announcements().ensureAnnounce().key())->setHidden(true);
            for (const char* spec : {"hid", "ch-0123456789ab", "empty"}) {
                Thread t(QString::fromLatin1(spec), false, QString::fromLatin1(spec));
                t.setBaseAt(QByteArray(spec) == "empty" ? 0 : 5000);
                t.setHidden(QByteArray(spec) == "hid");
                ModelEdit::model(*s).putThread(t);
            }
        });
        GlassCircle* recents = nullptr;
        QVERIFY(waitUntil([&] {
            for (GlassCircle* c : frame->findChildren<GlassCircle*>())
                if (c->fields().label == u"最近会话") recents = c;
            return recents && recents->fields().count == 9;
        }));
        QTest::mouseClick(recents, Qt::LeftButton);
        QStringList rows;
        QVERIFY(waitUntil([&] {
            rows.clear();
            for (KxMenuRow* r : window.findChildren<KxMenuRow*>())
                if (r->isVisible() && r->leadingView()) rows << r->text();
            return rows.size() == 6;
        }));
        QCOMPARE(rows, (QStringList{"R10", "R9", "R8", "R7", "R6", "R5"}));
        for (KxMenuRow* r : window.findChildren<KxMenuRow*>())
            if (r->text() == u"R8") QTest::mouseClick(r, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return s->nav().chatShown() && s->model().activeKey() == u"u:r8"; }));
        QVERIFY(waitUntil([&] { return page->chatSlide()->isVisible(); }));
        QVERIFY(page->railRecents().value(2).active);
        auto* back = frame->findChild<GlassCircle*>(QStringLiteral("railBack"));
        QVERIFY(waitUntil([&] { return back->isEnabled(); }));
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(!s->nav().chatShown());
        QCOMPARE(s->model().activeKey(), QStringLiteral("u:r8"));
        // The moments entry: from a page over the home page, back to it and on to the feed; a
        // second tap while the feed is on top stacks nothing.
        auto other = nav->push(new QWidget, QStringLiteral("/other"));
        Q_UNUSED(other);
        QCOMPARE(nav->depth(), 2);
        // Looked up at each tap: the rail rebuilds its circles as the pages change.
        const auto moments = [&]() -> GlassCircle* {
            for (GlassCircle* c : frame->findChildren<GlassCircle*>())
                if (c->fields().label == u"朋友圈" && c->isVisible()) return c;
            return nullptr;
        };
        QVERIFY(waitUntil([&] { return moments() != nullptr; }));
        QTest::mouseClick(moments(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return QzRail::instance().topRouteName() == QStringLiteral("moments"); }));
        QCOMPARE(nav->depth(), 2);
        QVERIFY(waitUntil([&] { return moments() != nullptr; }));
        QTest::mouseClick(moments(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(QzRail::instance().topRouteName(), std::optional<QString>(QStringLiteral("moments")));
        QzRail::instance().resetForTests();
    }

    // The pictures: two panes with a chat and empty, one pane; light and dark; Chinese and English.
    void looks_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("english");
        QTest::newRow("light zh") << false << false;
        QTest::newRow("dark en") << true << true;
    }
    void looks() {
        QFETCH(bool, dark);
        QFETCH(bool, english);
        const bool wasDark = KxTheme::instance()->dark();
        KxTheme::instance()->setDark(dark);
        qzApplyLang(english ? QzLang::en : QzLang::zh);
        Shell w;
        QVERIFY(w.start());
        const QString tag = QStringLiteral("%1-%2").arg(dark ? "dark" : "light", english ? "en" : "zh");
        QCoreApplication::processEvents();
        saveGrab(w.page.get(), QStringLiteral("home-shell-empty-") + tag);
        QVERIFY(w.open(QStringLiteral("u:a")));
        QVERIFY(waitUntil([&] { return !w.page->rightPane()->animating(); }));
        saveGrab(w.page.get(), QStringLiteral("home-shell-chat-") + tag);
        w.page->resize(420, 760);
        QCoreApplication::processEvents();
        QVERIFY(w.page->chatSlide()->isVisible());
        saveGrab(w.page.get(), QStringLiteral("home-shell-narrow-") + tag);
        w.unfocus();
        w.key(Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !w.page->chatSlide()->isVisible(); }));
        saveGrab(w.page.get(), QStringLiteral("home-shell-narrow-list-") + tag);
        KxTheme::instance()->setDark(wasDark);
        qzApplyLang(QzLang::zh);
    }
};

QZ_TEST(HomeShellTest)
#include "home_shell_test.moc"
