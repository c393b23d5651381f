// The home page's chat list, end to end: bob signs in by typing, alice writes to him through the
// backend, and bob's list shows the chat and the chats tab its unread message, also after a
// restart.

#include <QTest>

#include "../account/auth_fixture.h"
#include "accountviews/auth_page.h"
#include "front/home_session.h"
#include "chat/home_history.h"
#include "server/chat_box_store.h"
#include "home/home_page.h"
#include "home/list_pane.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
HomePage* homeOf(AuthBackend& b) { return qobject_cast<HomePage*>(b.top()); }

// The chat list lists that many chats and the chats tab counts that many unread messages.
bool lists(HomePage* home, int chats, int unread) {
    const Pane* pane = home->chatPane();
    return pane->chatList()->view()->keys().size() == chats && pane->tabBar()->counts().chats == unread;
}

class NoView : public HomeView {
public:
    void toast(const QString&) override {}
    QCoro::Task<bool> confirm(QString, QString, QString, bool) override { co_return false; }
};
} // namespace

class HomeLineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installAuthHooks(); }
    void cleanup() { qzApplyLang(QzLang::zh); }

    void typedSignInSeesAMessageAlsoAfterRestart_data() { langColumn(); }
    void typedSignInSeesAMessageAlsoAfterRestart() {
        QFETCH(QString, lang);
        qzApplyLang(qzLangFromName(lang));
        AuthBackend b;
        auto* page = b.show(new AuthPage(false));
        QVERIFY(waitUntil([&] { return !page->booting(); }));
        type(page->emailField(), QString::fromLatin1(demo::kBob));
        type(page->passwordField(), QString::fromLatin1(demo::kBobPassword));
        click(page->mainButton());
        answerTerms(b.window.get());
        QVERIFY(waitUntil([&] { return homeOf(b) != nullptr; }));
        HomePage* home = homeOf(b);
        QVERIFY(waitUntil([&] { return home->homeSession()->gateway().isAlive(); }));
        // Once the first catch-up's indicator is down: the announcements chat, its posts read, and
        // the saved-messages chat that the list always holds.
        QVERIFY(waitUntil([&] { return lists(home, 2, 0); }));

        // alice writes from her own session.
        NoView aliceView;
        HomeSession alice(Session{b.srv.userID(QString::fromLatin1(demo::kAlice)),
                                  b.srv.signInToken(QString::fromLatin1(demo::kAlice)), {}, QString::fromLatin1(demo::kAlice)},
                          &aliceView);
        await(alice.start());
        const QString bobID = b.srv.userID(QString::fromLatin1(demo::kBob));
        const TextMessage sent = await(alice.gateway().sendText(QStringLiteral("晚上一起吃饭吗？"), {.recvUserID = bobID}));
        // Listed at once; a pushed message without its seq yet counts as unread once the history
        // pull gives it one.
        QVERIFY(waitUntil([&] { return home->homeSession()->model().thread("u:" + alice.session().userID); }));
        await(home->homeSession()->history().pullHistory());
        QVERIFY(waitUntil([&] { return lists(home, 3, 1); }));
        // A write right after another waits for the end of the burst, a moment.
        QVERIFY(waitUntil([&] { return readThreadsText(bobID).contains(sent.clientMsgID()); }));
        await(alice.close());

        // A restart: the page goes, the store is opened again from its file, the saved session
        // resumes and the box is read before anything else arrives.
        b.nav->replaceTop(new QWidget, QStringLiteral("/blank"));
        QVERIFY(waitUntil([&] { return !homeOf(b); }));
        b.box.reopen();
        QVERIFY(readThreadsText(bobID).contains(sent.clientMsgID()));
        auto* again = b.show(new AuthPage(false));
        Q_UNUSED(again);
        QVERIFY(waitUntil([&] { return homeOf(b) != nullptr; }));
        QVERIFY(!homeOf(b)->freshSignIn());
        QVERIFY(waitUntil([&] { return lists(homeOf(b), 3, 1); }));
    }
};

QZ_TEST(HomeLineTest)
#include "home_line_test.moc"
