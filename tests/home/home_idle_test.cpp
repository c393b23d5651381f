// A signed-in home page left alone rests: once its link is up and the catch-up is done, nothing
// on it (its widgets, its session) runs a timer that repeats faster than the session's own
// recurring work (the 5 s tick, the 8 s poll), shown or hidden, and a turn of the session that
// changes nothing repaints nothing.

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "../server/server_fixture.h"
#include "base/l10n.h"
#include "clock.h"
#include "dev_fixture.h"
#include "front/home_session.h"
#include "home/home_page.h"
#include "home/list_pane.h"
#include "im_gateway.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

bool under(const QObject* o, const QObject* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

QString pathOf(const QObject* o) {
    QStringList names;
    for (; o; o = o->parent()) names.prepend(QString::fromLatin1(o->metaObject()->className()) + (o->objectName().isEmpty() ? QString() : "[" + o->objectName() + "]"));
    return names.join(QLatin1Char('/'));
}

// The running timers under root that repeat more often than once a second.
QStringList busyTimers(const QObject* root) {
    QStringList out;
    for (const Timer* t : root->findChildren<Timer*>())
        if (t->isActive() && !t->isSingleShot() && t->interval() < 1000) out << pathOf(t) + QStringLiteral(" every %1 ms").arg(t->interval());
    for (const QTimer* t : root->findChildren<QTimer*>())
        if (t->isActive() && !t->isSingleShot() && t->interval() < 1000 && !qobject_cast<const Timer*>(t->parent()))
            out << pathOf(t) + QStringLiteral(" every %1 ms").arg(t->interval());
    return out;
}

// Counts the events of one kind delivered to root and everything under it.
class EventCount : public QObject {
public:
    EventCount(QObject* root, QEvent::Type type) : root_(root), type_(type) { qApp->installEventFilter(this); }
    ~EventCount() override { qApp->removeEventFilter(this); }
    int count() const { return int(seen_.size()); }
    QStringList seen() const { return seen_; }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == type_ && under(o, root_)) seen_ << pathOf(o);
        return false;
    }

private:
    QObject* root_;
    QEvent::Type type_;
    QStringList seen_;
};

std::unique_ptr<HomePage> idleHome(dev::TestServer& srv) {
    const QString e = QString::fromLatin1(demo::kAlice);
    auto page = std::make_unique<HomePage>(Session{srv.userID(e), srv.signInToken(e), {}, e}, HomePage::AddAccount{}, QString(), false);
    page->resize(1100, 760);
    page->show();
    return page;
}

// Up, caught up and shown as online: what an idle home is.
bool settled(HomePage& page) {
    HomeSession* s = page.homeSession();
    LinkBadge* badge = page.chatPane()->chatList()->header()->badge();
    return waitUntil([&] {
        return s->gateway().isAlive() && s->restored() && !s->syncing() && !badge->busy() && !badge->fading();
    });
}

} // namespace

class HomeIdleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Shown, then hidden as the window is when it goes to the tray: no timer under the page
    // repeats within a second, and over a while of the event loop hardly any timer event reaches
    // it (the tick or the poll may fall inside; a spinner would send dozens).
    void restsShownAndHidden() {
        StoreSandbox box;
        dev::TestServer srv;
        OriginScope origin{srv.origin()};
        auto page = idleHome(srv);
        QVERIFY(settled(*page));
        for (const bool shown : {true, false}) {
            page->setVisible(shown);
            QCoreApplication::sendPostedEvents();
            const QStringList busy = busyTimers(page.get());
            QVERIFY2(busy.isEmpty(), qPrintable(QStringLiteral("shown %1: ").arg(shown) + busy.join(QStringLiteral(", "))));
            EventCount timers(page.get(), QEvent::Timer);
            QTest::qWait(1500);
            QVERIFY2(timers.count() <= 3, qPrintable(QStringLiteral("shown %1: ").arg(shown) + timers.seen().join(QStringLiteral(", "))));
        }
    }

    // The session's turns come with every tick and poll, most of them changing nothing on
    // screen: such a turn repaints nothing (a whole-page repaint every few seconds kept a core's
    // worth of painting threads waking).
    void unchangedTurnRepaintsNothing() {
        StoreSandbox box;
        dev::TestServer srv;
        OriginScope origin{srv.origin()};
        auto page = idleHome(srv);
        QVERIFY(settled(*page));
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // Whatever the start left to paint is painted first.
        page->repaint();
        QCoreApplication::processEvents();
        EventCount paints(page.get(), QEvent::Paint);
        for (int i = 0; i < 3; ++i) {
            page->homeSession()->setState();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QVERIFY2(paints.count() == 0, qPrintable(paints.seen().mid(0, 12).join(QStringLiteral(", "))));
    }
};

QZ_TEST(HomeIdleTest)
#include "home_idle_test.moc"
