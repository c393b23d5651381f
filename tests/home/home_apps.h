#pragma once
// The seeded accounts' apps signed in against one loopback backend, each home page in a window of
// its own: Alice and Bob, and Carol as a third member of their group.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <memory>

#include "../server/seeded_users.h"
#include "front/channel_pages.h"
#include "../server/server_fixture.h"
#include "base/detached_task.h"
#include "chat/channels.h"
#include "chat/home_account.h"
#include "front/home_session.h"
#include "chat/home_history.h"
#include "chat/model_edit.h"
#include "conversation/composer_field.h"
#include "conversation/conversation.h"
#include "conversation/timeline.h"
#include "dev_fixture.h"
#include "home/home_page.h"
#include "home/home_panes.h"
#include "home/list_pane.h"
#include "conversation/timeline_rows.h"
#include "home/open_chat.h"
#include "im_gateway.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "conversation/timeline_bodies.h"
#include "media/media_bodies.h"
#include "pages/channel_pages.h"
#include "qz_test.h"

namespace qz::test {

// A home page of a seeded account in a window of its own, its link up.
inline std::unique_ptr<HomePage> signedIn(dev::TestServer& srv, const char* email) {
    // The media bodies reach the timeline as the shell hands them over at start.
    setMediaBodyMaker(&makeMediaBody);
    const QString e = QString::fromLatin1(email);
    auto page = std::make_unique<HomePage>(Session{srv.userID(e), srv.signInToken(e), {}, e}, HomePage::AddAccount{}, QString(), false);
    page->resize(1100, 760);
    page->show();
    return page;
}

// Presses the action (the last button) of the dialog shown over the window, and waits for it to
// close.
inline bool pressDialogAction(QWidget* window) {
    QPointer<KxDialog> shown;
    const bool up = waitUntil([&] {
        for (KxDialog* d : window->findChildren<KxDialog*>())
            if (d->isVisible() && !d->closing()) shown = d;
        return !shown.isNull();
    });
    if (!up) return false;
    QTest::mouseClick(shown->buttons().last(), Qt::LeftButton);
    return waitUntil([&] { return !shown || shown->closing() || !shown->isVisible(); });
}

// A visible button of the window (its dialogs and sheets included) with that text.
inline QAbstractButton* buttonIn(QWidget* window, const QString& text) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text() == text) return b;
    return nullptr;
}

// The last visible page of that type under root, once one shows (null when none does).
template <typename Page> Page* shownPage(QWidget& root) {
    Page* found = nullptr;
    waitUntil([&] {
        found = nullptr;
        for (Page* p : root.findChildren<Page*>())
            if (p->isVisible()) found = p;
        return found != nullptr;
    });
    return found;
}

// The chats tab's painted rows of a home page.
inline ChatListView* chatRows(HomePage& page) { return page.chatPane()->chatList()->view(); }
// Whether the chat list shows a row for the chat.
inline bool listsChat(HomePage& page, const QString& key) { return !chatRows(page)->rowRect(key).isEmpty(); }
// A click on the chat's row in the chat list, once it is listed; false when it never is.
inline bool clickChat(HomePage& page, const QString& key) {
    if (!waitUntil([&] { return listsChat(page, key); })) return false;
    ChatListView* v = chatRows(page);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->rowRect(key).center());
    return true;
}

// Opens the chat in that app (its own window) with a click, once it is listed there; its composer
// once that has the keyboard, none when it never does.
inline ComposerField* openComposer(HomePage& page, const QString& key) {
    if (!waitUntil([&] { return listsChat(page, key); })) return nullptr;
    page.activateWindow();
    if (!QTest::qWaitForWindowActive(&page) || !clickChat(page, key)) return nullptr;
    ComposerField* c = page.openChatView()->view()->composer();
    return page.chatOpen() && waitUntil([&] { return c->hasFocus(); }, 3000) ? c : nullptr;
}

inline bool linkUp(HomePage& page) {
    return waitUntil([&] { return page.homeSession()->gateway().isAlive() && page.homeSession()->restored(); });
}

// Creates a channel through the create page with real keys and clicks; its ID.
inline QString createByPage(HomePage& page, const QString& name, bool isPublic) {
    page.activateWindow();
    if (!QTest::qWaitForWindowActive(&page)) return {};
    detachTask(page.homeSession()->channelPages().createChannel());
    CreateChannelPage* form = nullptr;
    if (!waitUntil([&] {
            for (CreateChannelPage* p : page.findChildren<CreateChannelPage*>())
                if (p->isVisible()) form = p;
            return form != nullptr;
        }))
        return {};
    if (!waitUntil([&] { return form->nameField()->hasFocus(); })) return {};
    QTest::keyClicks(form->nameField(), name);
    if (isPublic) QTest::mouseClick(form->publicRow(), Qt::LeftButton);
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    HomeSession* s = page.homeSession();
    QString id;
    const bool done = waitUntil([&] {
        for (const ChannelInfo& c : s->channels().myChannels())
            if (c.name == name) id = c.id;
        return !id.isEmpty() && s->model().activeKey() == "u:" + id;
    });
    if (!done) qWarning() << "not created:" << name << centerToastText();
    return done ? id : QString();
}

// Alice's and Bob's apps on one backend, and a group of Alice, Bob and Carol that Alice's list
// holds (as a reload of her groups would put it there).
struct TwoApps {
    StoreSandbox box;
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    std::unique_ptr<HomePage> alice = signedIn(srv, dev::demo::kAlice);
    std::unique_ptr<HomePage> bob = signedIn(srv, dev::demo::kBob);
    QString groupID;
    QString key;
    // The direct chats with each other.
    const QString bobKey = HomeSession::key(QString::fromLatin1(dev::demo::kBobID), false);
    const QString aliceKey = HomeSession::key(QString::fromLatin1(dev::demo::kAliceID), false);
    // What reached Bob's link from Alice, typing signals included, in order.
    QList<TextMessage> atBob;

    bool start() {
        if (!linkUp(*alice) || !linkUp(*bob)) return false;
        QObject::connect(&bob->homeSession()->gateway(), &ImGateway::messages, bob.get(), [this](const TextMessage& m) {
            if (m.sendID() == QLatin1String(dev::demo::kAliceID)) atBob << m;
        });
        // Their own names, as the profile load gives them.
        alice->homeSession()->setState([&] { alice->homeSession()->account().setMyNameForTest(QStringLiteral("Alice")); });
        bob->homeSession()->setState([&] { bob->homeSession()->account().setMyNameForTest(QStringLiteral("Bob")); });
        HomeSession* a = alice->homeSession();
        const QStringList others{QString::fromLatin1(dev::demo::kBobID), QString::fromLatin1(dev::demo::kCarolID)};
        const QString name = QStringLiteral("Weekend hikers");
        groupID = await(a->social().createGroup(others, name)).groupID;
        key = HomeSession::key(groupID, true);
        a->setState([&] { ModelEdit::model(*a).putThread(Thread(groupID, true, name)); });
        return waitUntil([&] { return listsChat(*alice, key); });
    }
    bool openAtAlice() {
        alice->activateWindow();
        if (!QTest::qWaitForWindowActive(alice.get())) return false;
        return clickChat(*alice, key) && alice->chatOpen() && waitUntil([&] { return composer()->hasFocus(); }, 3000);
    }
    // Alice's direct chat with her friend Bob, listed when it was not, opened at her keyboard.
    bool openBob() {
        HomeSession* a = alice->homeSession();
        if (!waitUntil([&] { return a->isFriend(QString::fromLatin1(dev::demo::kBobID)); })) return false;
        if (!a->model().threads().contains(bobKey))
            a->setState([&] { ModelEdit::model(*a).putThread(Thread(QString::fromLatin1(dev::demo::kBobID), false, QStringLiteral("Bob"))); });
        alice->activateWindow();
        return QTest::qWaitForWindowActive(alice.get()) && alice->openChat(bobKey) && waitUntil([&] { return composer()->isVisible(); });
    }
    // Alice types the text into her open chat and sends it with Return; its ID once a history
    // pull has given it the server's seq (deleting, selecting and the readers need it), "" if never.
    QString sendAtAlice(const QString& text) {
        QTest::keyClicks(composer(), text);
        QTest::keyClick(composer(), Qt::Key_Return);
        QString id;
        waitUntil([&] {
            await(alice->homeSession()->history().pullHistory(true));
            for (const TextMessage& m : chat()->timeline()->model().messages())
                if (m.text() == text && m.seq() > 0 && m.localStatus().isEmpty()) id = m.clientMsgID();
            return !id.isEmpty();
        });
        return id;
    }
    // Bob's app sends Alice a text through his link: a plain one, or a service text of that kind.
    TextMessage bobSends(const QString& text, const QString& kind = {}) {
        SendTextOptions o;
        o.recvUserID = kAliceID;
        o.serviceKind = kind;
        return await(bob->homeSession()->gateway().sendText(text, o));
    }
    // Alice opens her chat with Bob with a click, once it is listed (after he wrote to her).
    bool clickBobAtAlice() {
        if (!waitUntil([&] { return listsChat(*alice, bobKey); })) return false;
        alice->activateWindow();
        return QTest::qWaitForWindowActive(alice.get()) && clickChat(*alice, bobKey) && alice->chatOpen();
    }
    OpenChat* chat() const { return alice->openChatView(); }
    ComposerField* composer() const { return chat()->view()->composer(); }
    int typingsAtBob() const {
        int n = 0;
        for (const TextMessage& m : atBob) n += m.serviceKind() == u"typing";
        return n;
    }
    QStringList textsAtBob() const {
        QStringList out;
        for (const TextMessage& m : atBob)
            if (m.serviceKind().isEmpty()) out << m.text();
        return out;
    }
};

// Carol's app as well: the group's three members each at their own keyboard.
struct ThreeApps : TwoApps {
    std::unique_ptr<HomePage> carol = signedIn(srv, dev::demo::kCarol);

    bool start() {
        if (!TwoApps::start() || !linkUp(*carol)) return false;
        carol->homeSession()->setState([&] { carol->homeSession()->account().setMyNameForTest(QStringLiteral("Carol")); });
        return true;
    }
    // The texts of one sender in Alice's open chat, in order.
    QStringList atAliceFrom(const char* userID) const {
        QStringList out;
        for (const TextMessage& m : chat()->timeline()->model().messages())
            if (m.sendID() == QLatin1String(userID) && m.serviceKind().isEmpty()) out << m.text();
        return out;
    }
    QStringList mentionOrder() const {
        QStringList out;
        for (const Mention& m : chat()->view()->visibleMentions()) out << m.label;
        return out;
    }
};

// Opens a chat from its row in the page's chat list with a click, once the row is listed; where a
// part of one of its messages shows in the timeline, once the pane has settled (none when it never
// shows).
inline std::optional<QPointF> openChatAt(HomePage& page, const QString& key, const QString& messageID, RowHit::Kind part) {
    page.window()->activateWindow();
    if (!QTest::qWaitForWindowActive(page.window()) || !clickChat(page, key)) return std::nullopt;
    std::optional<QPointF> at;
    waitUntil([&] {
        return page.chatOpen() && !page.rightPane()->animating() &&
               (at = page.openChatView()->timeline()->findPart(messageID, int(part))).has_value() && at->y() >= 0;
    });
    return at;
}

// A shown menu row with that text, in any window.
inline KxMenuRow* menuRow(const QString& label) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (KxMenuRow* r : top->findChildren<KxMenuRow*>())
            if (r->text() == label && r->isVisible()) return r;
    return nullptr;
}

// Opens an entry of the chat list header's new-item menu with clicks, in the page's own window.
inline bool pickNewItem(HomePage& page, const QString& label) {
    QWidget* window = page.window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) return false;
    QTest::mouseClick(page.chatPane()->chatList()->header()->newButton(), Qt::LeftButton);
    if (!waitUntil([&] { return menuRow(label) != nullptr; })) return false;
    QTest::qWait(200);  // the menu fades in before its rows take clicks
    QTest::mouseClick(menuRow(label), Qt::LeftButton);
    return true;
}

// The labels of the shown menu rows (in the window) whose icon draws nothing: an icon name the
// menus don't know leaves a blank where its glyph belongs. Rows with a view of their own (faces)
// are left out.
inline QStringList blankMenuIcons(QWidget* window) {
    QStringList blank;
    for (KxMenuRow* r : window->findChildren<KxMenuRow*>()) {
        if (!r->isVisible() || r->leadingView() || r->action().label.isEmpty()) continue;
        const QImage img = r->action().icon.pixmap(24).toImage();
        bool ink = false;
        for (int y = 0; y < img.height() && !ink; ++y)
            for (int x = 0; x < img.width() && !ink; ++x) ink = qAlpha(img.pixel(x, y)) > 0;
        if (!ink) blank << r->action().label;
    }
    return blank;
}

// One account's app inside the app's navigator (pages, sheets and dialogs pushed by route lie
// over it), at a width that gives one pane or two; the rail starts and ends reset.
struct NavApp {
    StoreSandbox box;
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    QzNavigator nav;
    HomePage* home = nullptr;
    HomeSession* s = nullptr;

    // show() comes later: for worlds that put something in the store before the page starts.
    NavApp() = default;
    explicit NavApp(int width, const char* email = dev::demo::kAlice) { show(width, email); }
    ~NavApp() { close(); }
    NavApp(const NavApp&) = delete;
    NavApp& operator=(const NavApp&) = delete;

    void show(int width, const char* email = dev::demo::kAlice) {
        QzRail::instance().resetForTests();
        QzRail::setNavigator(&nav);
        home = new HomePage(sessionOf(email), HomePage::AddAccount{}, QString(), false);
        nav.replaceTop(home, QStringLiteral("/home"));
        nav.resize(width, 760);
        nav.QWidget::show();
        s = home->homeSession();
    }
    // Back to the home page, the rail reset (again at the end).
    void close() {
        nav.popToFirst();
        QzRail::instance().resetForTests();
    }
    Session sessionOf(const char* email) {
        const QString e = QString::fromLatin1(email);
        return Session{srv.userID(e), srv.signInToken(e), {}, e};
    }
};

} // namespace qz::test
