// Pages beyond the chat screen by keyboard alone: on each kind of page (the sign-in page, settings
// pages, side pages, info pages, channel pages) Tab reaches every control the pointer can use, in
// the order the page reads, shows where it is, and Enter or Space acts there.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>

#include "accountviews/auth_page.h"
#include "base/detached_task.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "front/channel_pages.h"
#include "front/group_joins.h"
#include "front/navigation.h"
#include "front/side_pages.h"
#include "home/settings_pane.h"
#include "kit/kx_focus.h"
#include "kit/kx_page.h"
#include "kit/kx_page_buttons.h"
#include "kit/page_routes.h"
#include "moments/moments_privacy.h"
#include "pages/channel_pages.h"
#include "server/channel_api.h"
#include "front/settings_pages.h"
#include "prefs_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

QWidget* keyboardAt() { return QApplication::focusWidget(); }

QString nameOf(const QWidget* w) {
    if (!w) return QStringLiteral("(none)");
    QString n = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) n += " \"" + b->text() + "\"";
    return n;
}

bool isField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// What the pointer can use on the page: buttons, fields and whatever shows the hand, each counted
// once (a button inside another is part of it).
QList<QWidget*> pointerControls(QWidget* page) {
    const auto isControl = [](const QWidget* w) {
        if (!w->isVisible() || !w->isEnabled() || w->testAttribute(Qt::WA_TransparentForMouseEvents) || w->size().isEmpty()) return false;
        // A painted list (not a scrolled column of widgets) is clicked on its rows; one that still
        // takes a click's focus was never fitted for the keyboard (a fitted one is judged by the
        // rows Tab reaches in it).
        const bool paintedList = qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QScrollArea*>(w) && !isField(w) &&
                                 w->focusPolicy() == Qt::StrongFocus;
        return qobject_cast<const QAbstractButton*>(w) || isField(w) || paintedList ||
               (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
    };
    QList<QWidget*> out;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!isControl(w) || w->inherits("QScrollBar")) continue;
        bool inner = false;
        for (QWidget* up = w->parentWidget(); up && up != page && !inner; up = up->parentWidget()) inner = isControl(up) || isField(up);
        if (!inner) out << w;
    }
    return out;
}

// The page settled: what it loads answered and laid out (its controls stay the same a while), and
// what it queued done (a field taking the keyboard).
bool settled(QWidget* page) {
    QList<QWidget*> last;
    int same = 0;
    return waitUntil([&] {
        const QList<QWidget*> now = pointerControls(page);
        same = now == last ? same + 1 : 0;
        last = now;
        return same >= 10;
    });
}

QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// Presses Tab round the page from its first stop until the keyboard comes back there: what it
// reached, in order. A fault when the ring does not show where the keyboard is.
QList<QWidget*> tabRound(QWidget* page, QString& fault) {
    QList<QWidget*> chain;
    for (int i = 0; i < 120; ++i) {
        QTest::keyClick(keyboardAt() ? keyboardAt() : page->window(), Qt::Key_Tab);
        QWidget* f = keyboardAt();
        if (!f || !page->isAncestorOf(f)) {
            fault = "the keyboard left the page for " + nameOf(f);
            return chain;
        }
        if (!isField(f)) {
            QWidget* ring = kxFocusRing();
            // What its parents show of it (a scrolled column cuts it).
            QRect shown = inWindow(f);
            for (QWidget* up = f->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) shown &= inWindow(up);
            // Around the control, or around the part of it the keyboard is on (a list's row).
            const bool around = ring && (ring->geometry().contains(shown) || inWindow(f).adjusted(-3, -3, 3, 3).contains(ring->geometry()));
            if (!around || kxKeyboardFocus() != f || shown.isEmpty()) {
                fault = "no ring on " + nameOf(f);
                return chain;
            }
            // A painted list is not one lump: the keyboard is on one of its rows.
            if (qobject_cast<QAbstractScrollArea*>(f) && ring->geometry().contains(shown)) {
                fault = "no row reached in " + nameOf(f);
                return chain;
            }
        }
        if (chain.contains(f)) break;
        chain << f;
    }
    return chain;
}

// Whether b reads after a: below it, or on its line further right.
bool readsAfter(const QRect& a, const QRect& b) {
    if (b.top() >= a.bottom() - 2) return true;
    if (b.bottom() <= a.top() + 2) return false;
    return b.left() >= a.left();
}

QString keyboardFault(QWidget* page) {
    page->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(page->window())) return QStringLiteral("window not active");
    if (QWidget* f = keyboardAt()) f->clearFocus();
    QString fault;
    const QList<QWidget*> chain = tabRound(page, fault);
    QStringList names;
    for (QWidget* w : chain) names << nameOf(w);
    if (!fault.isEmpty()) return fault + " after " + names.join(", ");
    QStringList missing;
    for (QWidget* c : pointerControls(page)) {
        // A control holding buttons of its own (a bar with its action) is reached through them;
        // of a group of exclusive choices, Tab reaches the chosen one and the arrows the others.
        const auto reaches = [c](QWidget* w) {
            auto* choice = qobject_cast<QAbstractButton*>(c);
            auto* other = qobject_cast<QAbstractButton*>(w);
            const bool sameGroup = choice && other && choice->autoExclusive() && other->autoExclusive() && choice->parentWidget() == other->parentWidget();
            return w == c || c->isAncestorOf(w) || c->focusProxy() == w || sameGroup;
        };
        if (std::none_of(chain.begin(), chain.end(), reaches)) missing << nameOf(c);
    }
    if (!missing.isEmpty()) return "not reached: " + missing.join(", ") + " in " + names.join(", ");
    // Round the page once from its top: each stop after the one before.
    for (qsizetype i = 1; i < chain.size(); ++i)
        if (!readsAfter(inWindow(chain[i - 1]), inWindow(chain[i])) && inWindow(chain[i]).top() > inWindow(chain.first()).top())
            return nameOf(chain[i]) + " before " + nameOf(chain[i - 1]) + " in " + names.join(", ");
    return {};
}

enum class Opens { signIn, settings, addFriend, createGroup, personInfo, groupInfo, groupMembers, createChannel, moments, momentsPrivacy, momentsFriends, channelList, channelSubscribers };

} // namespace

class PagesKeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installPrefsPages(); }
    void init() { resetShellState(); }
    void cleanup() { cleanupRootApp(); }

    // A narrow window pushes each page over the home screen, on the app's navigator.
    void tabGoesRoundEachPage_data() {
        QTest::addColumn<int>("opens");
        QTest::addColumn<int>("section");
        using S = Navigation::SettingsSection;
        QTest::newRow("sign-in") << int(Opens::signIn) << 0;
        QTest::newRow("notifications") << int(Opens::settings) << int(S::notifications);
        QTest::newRow("security") << int(Opens::settings) << int(S::security);
        QTest::newRow("privacy") << int(Opens::settings) << int(S::privacy);
        QTest::newRow("appearance") << int(Opens::settings) << int(S::appearance);
        QTest::newRow("language") << int(Opens::settings) << int(S::language);
        QTest::newRow("version") << int(Opens::settings) << int(S::version);
        QTest::newRow("add friend") << int(Opens::addFriend) << 0;
        QTest::newRow("create group") << int(Opens::createGroup) << 0;
        QTest::newRow("person info") << int(Opens::personInfo) << 0;
        QTest::newRow("group info") << int(Opens::groupInfo) << 0;
        QTest::newRow("group members") << int(Opens::groupMembers) << 0;
        QTest::newRow("create channel") << int(Opens::createChannel) << 0;
        QTest::newRow("moments") << int(Opens::moments) << 0;
        QTest::newRow("moments privacy") << int(Opens::momentsPrivacy) << 0;
        QTest::newRow("moments friend picker") << int(Opens::momentsFriends) << 0;
        QTest::newRow("channel list") << int(Opens::channelList) << 0;
        QTest::newRow("channel subscribers") << int(Opens::channelSubscribers) << 0;
    }
    void tabGoesRoundEachPage() {
        QFETCH(int, opens);
        QFETCH(int, section);
        RootApp r;
        if (Opens(opens) == Opens::signIn) {
            // The start screen's sign-in page, before any account.
            r.app = startApp(r.view, QSize(420, 820));
            QVERIFY(r.app);
            AuthPage* auth = nullptr;
            QVERIFY(waitUntil([&] {
                auth = r.app->findChild<AuthPage*>();
                return auth && auth->isVisible() && !auth->booting();
            }));
            QVERIFY(settled(auth));
            const QString fault = keyboardFault(auth);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            return;
        }
        QVERIFY(r.start(QSize(420, 820)));
        HomeSession* s = r.home->homeSession();
        QzNavigator* nav = r.app->navigator();
        switch (Opens(opens)) {
        case Opens::signIn: break;
        case Opens::settings:
            s->nav().selectTab(2);
            QVERIFY(waitUntil([&] { return r.home->settingsPane() && r.home->settingsPane()->isVisible(); }));
            QTest::mouseClick(r.home->settingsPane()->tile(Navigation::SettingsSection(section)), Qt::LeftButton);
            break;
        case Opens::addFriend: detachTask(s->joins().addFriend()); break;
        case Opens::createGroup: detachTask(s->sidePages().createGroup()); break;
        case Opens::personInfo: detachTask(s->sidePages().openInfo(Thread(QString::fromLatin1(dev::demo::kBobID), false, QStringLiteral("Bob")))); break;
        case Opens::groupInfo:
        case Opens::groupMembers: {
            const QStringList others{QString::fromLatin1(dev::demo::kBobID), QString::fromLatin1(dev::demo::kCarolID)};
            const QString id = await(s->social().createGroup(others, QStringLiteral("Hikers"))).groupID;
            QVERIFY(!id.isEmpty());
            detachTask(s->sidePages().openInfo(Thread(id, true, QStringLiteral("Hikers"))));
            if (Opens(opens) == Opens::groupInfo) break;
            // Its members' page, from the info page's row.
            QWidget* info = nullptr;
            QWidget* members = nullptr;
            QVERIFY(waitUntil([&] {
                info = nav->top();
                members = info ? info->findChild<QWidget*>(QStringLiteral("GroupMembers")) : nullptr;
                return members && members->isVisible();
            }));
            QTest::mouseClick(members, Qt::LeftButton);
            QVERIFY(waitUntil([&] { return nav->top() != info; }));
            // Its rows loaded: the keyboard finds one there.
            QVERIFY(waitUntil([&] {
                auto* rows = nav->top()->findChild<QAbstractScrollArea*>(QStringLiteral("MemberRows"));
                if (!rows || !rows->isVisible()) return false;
                rows->setFocus(Qt::TabFocusReason);
                const bool found = kxPartAt(rows) >= 0;
                rows->clearFocus();
                return found;
            }));
            break;
        }
        case Opens::createChannel: detachTask(s->channelPages().createChannel()); break;
        case Opens::moments: detachTask(s->sidePages().openMoments()); break;
        case Opens::momentsPrivacy:
            QVERIFY(r.push(QzRoutes::make(routes::kMomentsPrivacy, std::any(&s->moments()))));
            break;
        case Opens::momentsFriends:
            detachTask([](QWidget* context, MomentsHub* hub) -> QCoro::Task<void> {
                const QString title = QStringLiteral("Friends");
                const QStringList none;
                co_await MomentFriendPicker::open(context, hub, title, none, 0);
            }(r.home, &s->moments()));
            // Its friends loaded: the keyboard finds one there.
            QVERIFY(waitUntil([&] {
                auto* rows = nav->top() ? nav->top()->findChild<MomentFriendList*>() : nullptr;
                if (!rows || !rows->isVisible() || rows->rows().isEmpty()) return false;
                rows->setFocus(Qt::TabFocusReason);
                const bool found = kxPartAt(rows) >= 0;
                rows->clearFocus();
                return found;
            }));
            break;
        case Opens::channelList:
        case Opens::channelSubscribers: {
            // A channel of mine with Bob subscribed: one row in either list.
            ChannelApi mine(s->session());
            const ChannelInfo c = await(mine.create(QStringLiteral("Birds"), QString(), true));
            const QString bob = QString::fromLatin1(dev::demo::kBob);
            await(ChannelApi(Session{r.base.srv.userID(bob), r.base.srv.signInToken(bob), {}, bob}).join(c.id));
            await(s->channels().syncChannelsWait());
            QWidget* page = nullptr;
            if (Opens(opens) == Opens::channelList) page = new ChannelListPage(s->channels().myChannels(), [](const ChannelInfo&) {}, [nav] { nav->pop(); }, [] {});
            else page = new ChannelSubscribersPage(mine, c, {}, {});
            QVERIFY(r.push(page));
            // Its rows loaded: the keyboard finds one there.
            QVERIFY(waitUntil([&] {
                auto* rows = page->findChild<ChannelRowView*>();
                if (!rows || !rows->isVisible() || rows->rowCount() == 0) return false;
                rows->setFocus(Qt::TabFocusReason);
                const bool found = kxPartAt(rows) >= 0;
                rows->clearFocus();
                return found;
            }));
            break;
        }
        }
        QWidget* page = nullptr;
        QVERIFY(waitUntil([&] {
            page = nav->top();
            return page && page != r.home && page->isVisible();
        }));
        QVERIFY(settled(page));
        const QString fault = keyboardFault(page);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        // Space on the back arrow closes the page.
        auto* back = page->findChild<KxBackButton*>();
        if (!back) return;
        for (int i = 0; i < 120 && keyboardAt() != back; ++i) QTest::keyClick(keyboardAt() ? keyboardAt() : page->window(), Qt::Key_Tab);
        QCOMPARE(keyboardAt(), back);
        QTest::keyClick(back, Qt::Key_Space);
        QPointer<QWidget> closing(page);
        QVERIFY(waitUntil([&] { return !closing || nav->top() != closing; }));
    }
};

QZ_TEST(PagesKeyboardTest)
#include "pages_keyboard_test.moc"
