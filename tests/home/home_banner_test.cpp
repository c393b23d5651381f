// The in-app banner between two signed-in apps on one backend, timers on the fake clock: Bob
// writes while Alice's app is in front with another chat open; the card on her window, its 5 s,
// its replacement by another chat's alert, its tap over a dialog and its close button.

#include <QApplication>
#include <QTest>

#include "base/detached_task.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "clock.h"
#include "home/in_app_banner.h"
#include "home_apps.h"
#include "kit/kx_style_dialogs.h"
#include "look_rows.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// Alice in front with her chat with Carol open; Bob a friend of hers under his name.
struct Banners : TwoApps {
    HomeSession* a = nullptr;
    bool start() {
        if (!TwoApps::start()) return false;
        a = alice->homeSession();
        Person bobP;
        bobP.userID = kBobID;
        bobP.nickname = QStringLiteral("Bob");
        a->setState([&] { a->people().setFriendsForTest(a->people().friends() + QList<Person>{bobP}); });
        a->nav().openThread(Thread(kCarolID, false, QStringLiteral("Carol")));
        alice->activateWindow();
        return QTest::qWaitForWindowActive(alice.get()) && a->foreground();
    }
    void bobSays(const QString& text, bool inGroup = false) {
        SendTextOptions to;
        if (inGroup) to.groupID = groupID;
        else to.recvUserID = kAliceID;
        await(bob->homeSession()->gateway().sendText(text, to));
    }
    InAppBanner* card() const { return alice->bannerView(); }
    bool shows(const QString& key) const {
        const auto& b = a->alertCenter().banner();
        return b && b->key == key && card() && card()->isVisible() && card()->fields().text == b->text;
    }
};
} // namespace

class HomeBannerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Shown for 5 s; another chat's alert 3 s later takes its place and keeps its own 5 s.
    void shownReplacedAndGone() {
        Banners w;
        QVERIFY(w.start());
        FakeClock clock;
        const QString bobKey = "u:" + kBobID;
        w.bobSays(QStringLiteral("lunch?"));
        QVERIFY(waitUntil([&] { return w.shows(bobKey); }));
        QCOMPARE(w.card()->fields().title, QStringLiteral("Bob"));
        QCOMPARE(w.card()->shownLines(), QStringList{"lunch?"});
        // Across the top of the window, above the pages.
        QCOMPARE(w.card()->geometry().top(), 0);
        QCOMPARE(w.card()->width(), w.alice->width());
        saveGrab(w.alice.get(), QStringLiteral("home-banner"));

        clock.advance(3000);
        w.bobSays(QStringLiteral("in the group"), true);
        QVERIFY(waitUntil([&] { return w.shows(w.key); }));
        QCOMPARE(w.card()->shownLines(), QStringList{"Bob：in the group"});
        clock.advance(2000);  // the first alert's time is up: the group's banner stays
        QVERIFY(w.shows(w.key));
        clock.advance(2999);
        QVERIFY(w.shows(w.key));
        clock.advance(1);
        QVERIFY(waitUntil([&] { return !w.a->alertCenter().banner() && !w.card(); }));
    }

    // What the text holds is shown as it stands: markup stays text, a long text ends in "…" on
    // its second line.
    void textShownLiterally() {
        Banners w;
        QVERIFY(w.start());
        const QString markup = QStringLiteral("<b>bold</b> & <a href=\"x\">link</a>");
        w.bobSays(markup);
        QVERIFY(waitUntil([&] { return w.shows("u:" + kBobID); }));
        QCOMPARE(w.card()->shownLines(), QStringList{markup});
        InAppBanner lone;
        lone.resize(420, InAppBanner::stripHeight());
        lone.setFields({QStringLiteral("Bob"), QString(60, u'长'), {}, {}});
        const QStringList lines = lone.shownLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].endsWith(u'…'));
    }

    // A tap over a dialog closes the dialog, takes the banner away and opens the chat; the close
    // button only takes the banner away. The card stays above a dialog opened after it.
    void tapAndClose() {
        Banners w;
        QVERIFY(w.start());
        const QString bobKey = "u:" + kBobID;
        w.bobSays(QStringLiteral("first"));
        QVERIFY(waitUntil([&] { return w.shows(bobKey); }));
        detachTask(showKxNotice(w.alice.get(), QStringLiteral("挡住了"), QStringLiteral("提示")));
        QVERIFY(waitUntil([&] {
            for (KxOverlay* o : w.alice->findChildren<KxOverlay*>())
                if (o->isVisible()) return true;
            return false;
        }));
        const QPoint mid = w.card()->cardRect().center();
        QVERIFY(waitUntil([&] {
            QWidget* at = w.alice->childAt(w.card()->mapTo(w.alice.get(), mid));
            return at == w.card() || w.card()->isAncestorOf(at);
        }));
        saveGrab(w.alice.get(), QStringLiteral("home-banner-over-dialog"));

        // The close button: the banner goes, Carol's chat stays open.
        QTest::mouseClick(w.card(), Qt::LeftButton, {}, w.card()->closeRect().center());
        QVERIFY(!w.a->alertCenter().banner());
        QVERIFY(waitUntil([&] { return !w.card(); }));
        QCOMPARE(w.a->model().activeKey().value_or(QString()), "u:" + kCarolID);

        w.bobSays(QStringLiteral("second"));
        QVERIFY(waitUntil([&] { return w.shows(bobKey); }));
        QTest::mouseClick(w.card(), Qt::LeftButton, {}, w.card()->cardRect().center());
        QVERIFY(!w.a->alertCenter().banner());
        QVERIFY(waitUntil([&] { return w.a->model().activeKey() == bobKey && w.alice->chatOpen(); }));
        for (KxOverlay* o : w.alice->findChildren<KxOverlay*>()) QVERIFY(o->closing() || !o->isVisible());
    }

    // The card as a person sees it, light and dark, in Chinese and English.
    void screenshots_data() {
        lookRows();
    }
    void screenshots() {
        const RowLook look;
        Banners w;
        QVERIFY(w.start());
        w.bobSays(look.zh() ? QStringLiteral("周六一起去爬山吗？早上八点在北门集合，带上水和午饭。")
                                          : QStringLiteral("Hiking on Saturday? Meet at the north gate at eight, bring water and lunch."));
        QVERIFY(waitUntil([&] { return w.shows("u:" + kBobID); }));
        saveGrab(w.alice.get(), QStringLiteral("home-banner-%1").arg(look.tag()));
    }
};

QZ_TEST(HomeBannerTest)
#include "home_banner_test.moc"
