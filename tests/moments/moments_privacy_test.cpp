// The moments settings against the loopback backend, with real clicks: a failed load and its
// retry, what the stranger switch and the range change for the people who look, and blocking a
// friend from the menu of my own moments page.

#include <QDateTime>
#include <QLabel>

#include "base/l10n.h"
#include "kit/kx_page.h"
#include "moments/moments_page.h"
#include "moments/moments_privacy.h"
#include "moments_views_fixture.h"
#include "server/local_store.h"

using namespace qz;
using namespace qz::test;

namespace {

// What one account's view of another's moments page holds, by text.
QStringList privacyPageTexts(MomentsWorld& w, const char* viewer, const char* owner) {
    QStringList out;
    for (const Moment& m : await(w.moments(viewer).user(w.id(owner))).items) out << m.text;
    return out;
}

QLabel* privacyShownLabel(QWidget* in, const QString& text) {
    for (QLabel* l : in->findChildren<QLabel*>())
        if (l->isVisible() && l->text() == text) return l;
    return nullptr;
}

} // namespace

class MomentsPrivacyTest : public MomentsTestCase {
    Q_OBJECT

private slots:
    // A failed load: with nothing cached the server's text and "重试", which loads again; with
    // prefs cached they stay on the page and nothing is said.
    void loadFailure_data() {
        QTest::addColumn<bool>("cached");
        QTest::newRow("nothing cached") << false;
        QTest::newRow("prefs cached") << true;
    }
    void loadFailure() {
        QFETCH(bool, cached);
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice);
        if (cached) QZ_AWAIT(alice->prefs(true));
        const QString text = QStringLiteral("朋友圈设置暂时打不开");
        w.server().setFault(QStringLiteral("/moments/prefs"), dev::Fault::error(500, text).oneShot());
        auto* page = new MomentsPrivacyPage(alice.get());
        MomentsNav shown(page);
        QVERIFY(waitUntil([&] { return w.requestsTo("/moments/prefs") == 1 + (cached ? 1 : 0); }));
        if (cached) {
            QVERIFY(page->prefs().has_value());
            QVERIFY(page->row(0)->isVisible());
            QTest::qWait(200);   // the failed answer comes and goes without a word
            QVERIFY(!privacyShownLabel(page, text));
            QVERIFY(!momentsButton(QStringLiteral("重试")));
            QVERIFY(page->row(0)->isVisible());
            return;
        }
        QVERIFY(waitUntil([&] { return privacyShownLabel(page, text) != nullptr; }));
        QVERIFY(!page->prefs());
        QVERIFY(!page->row(0)->isVisible());
        QAbstractButton* retry = momentsButton(QStringLiteral("重试"));
        QVERIFY(retry);
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->prefs().has_value() && page->row(0)->isVisible(); }));
        QCOMPARE(w.requestsTo("/moments/prefs"), 2);
        QVERIFY(!privacyShownLabel(page, text));
        QVERIFY(!retry->isVisible());
        QCOMPARE(page->row(2)->detail(), QStringLiteral("全部"));
    }

    // What the people who look see after a change on the page: the stranger switch off leaves
    // carol (a stranger) nothing while bob keeps both posts; the range "最近三天" hides bob the
    // older post.
    void whatOthersSee_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("bobSees");
        QTest::addColumn<QStringList>("carolSees");
        const QStringList both{QStringLiteral("新的"), QStringLiteral("五天前的")};
        QTest::newRow("strangers off") << "strangers" << both << QStringList();
        // The range holds for everyone, strangers too, as the range dialog says.
        QTest::newRow("range three days") << "range" << QStringList{QStringLiteral("新的")} << QStringList{QStringLiteral("新的")};
    }
    void whatOthersSee() {
        QFETCH(QString, change);
        MomentsWorld w;
        QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("五天前的"))));
        w.server().db().exec("UPDATE mo_posts SET at = at - ? WHERE text = ?", {qint64(5) * 86400000, QStringLiteral("五天前的")});
        QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("新的"))));
        const QStringList both{QStringLiteral("新的"), QStringLiteral("五天前的")};
        QCOMPARE(privacyPageTexts(w, dev::demo::kBob, dev::demo::kAlice), both);
        QCOMPARE(privacyPageTexts(w, dev::demo::kCarol, dev::demo::kAlice), both);
        MomentsTestHub alice(w, dev::demo::kAlice);
        auto* page = new MomentsPrivacyPage(alice.get());
        MomentsNav shown(page);
        QVERIFY(waitUntil([&] { return page->prefs().has_value() && page->row(3)->isVisible(); }));
        if (change == u"strangers") {
            QVERIFY(static_cast<QAbstractButton*>(page->strangerSwitch())->isChecked());
            QTest::mouseClick(page->strangerSwitch(), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return !page->saving() && !page->prefs()->strangers; }));
            QVERIFY(!static_cast<QAbstractButton*>(page->strangerSwitch())->isChecked());
        } else {
            QTest::mouseClick(page->row(2), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return momentsButton(QStringLiteral("最近三天")) != nullptr; }));
            QVERIFY(momentsButton(QStringLiteral("✓ 全部")));
            QTest::mouseClick(momentsButton(QStringLiteral("最近三天")), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return page->prefs()->range == QLatin1String("3d"); }));
            QCOMPARE(page->row(2)->detail(), QStringLiteral("最近三天"));
        }
        QTEST(privacyPageTexts(w, dev::demo::kBob, dev::demo::kAlice), "bobSees");
        QTEST(privacyPageTexts(w, dev::demo::kCarol, dev::demo::kAlice), "carolSees");
        // Her friend's feed follows the same rule as his view of her page.
        QTEST(momentsFeedTexts(w, dev::demo::kBob), "bobSees");
    }

    // alice blocks bob from her own moments page: the menu's "朋友圈设置", "不让他（她）看",
    // "添加", bob picked, "完成". His feed and his view of her page lose her posts; dave keeps them.
    void blockFromMyPageMenu() {
        installMomentsPages();
        MomentsWorld w;
        const QString bob = w.id(dev::demo::kBob);
        QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("alice 的"))));
        const QStringList hers{QStringLiteral("alice 的")};
        QCOMPARE(momentsFeedTexts(w, dev::demo::kBob), hers);
        QCOMPARE(privacyPageTexts(w, dev::demo::kBob, dev::demo::kAlice), hers);
        MomentsTestHub alice(w, dev::demo::kAlice, {dev::demo::kBob, MomentsWorld::kDave});
        auto* mine = new UserMomentsPage(UserMomentsArgs{alice.get(), w.id(dev::demo::kAlice), {}, {}, {}, false});
        MomentsNav shown(mine);
        QVERIFY(waitUntil([&] { return mine->list()->posts().size() == 1 && mine->isVisible(); }));
        QTest::mouseClick(mine->bar(), Qt::LeftButton, {}, mine->bar()->actionRect(MomentsBar::more).center());
        QVERIFY(momentsMenuPick(QStringLiteral("朋友圈设置")));
        MomentsPrivacyPage* privacy = nullptr;
        QVERIFY(waitUntil([&] { return (privacy = shown.top<MomentsPrivacyPage>()) && privacy->row(0)->isVisible(); }));
        QCOMPARE(privacy->row(0)->title(), QStringLiteral("不让他（她）看"));
        QCOMPARE(privacy->row(0)->detail(), QString());
        QTest::mouseClick(privacy->row(0), Qt::LeftButton);
        MomentPeoplePage* people = nullptr;
        QVERIFY(waitUntil([&] { return (people = shown.top<MomentPeoplePage>()) && !people->loading(); }));
        QCOMPARE(people->addButton()->text(), QStringLiteral("添加"));
        QTest::mouseClick(people->addButton(), Qt::LeftButton);
        MomentFriendPicker* picker = nullptr;
        QVERIFY(waitUntil([&] { return (picker = shown.top<MomentFriendPicker>()) != nullptr; }));
        QVERIFY(momentsTapFriend(picker, bob));
        QCOMPARE(picker->doneButton()->text(), QStringLiteral("完成(1)"));
        QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return people->people().size() == 1 && shown.nav.top() == people; }));
        QCOMPARE(people->people()[0].userID, bob);
        QCOMPARE(momentsFeedTexts(w, dev::demo::kBob), QStringList());
        QCOMPARE(privacyPageTexts(w, dev::demo::kBob, dev::demo::kAlice), QStringList());
        QCOMPARE(momentsFeedTexts(w, MomentsWorld::kDave), hers);
        // Back on the settings the count follows the list.
        QTest::mouseClick(people->findChild<KxPageBar*>()->backButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shown.nav.top() == privacy && privacy->row(0)->detail() == QStringLiteral("1"); }));
    }

    // A load begun before a change and answered after it never undoes the change: bob removed
    // from the block list while an older load (bob still on it) is on its way stays removed, in
    // the hub's cache and in the whole list the next "添加" saves.
    void lateLoadNeverUndoesAChange() {
        MomentsWorld w;
        FakeClock clock(QDateTime::currentMSecsSinceEpoch());
        const QString bob = w.id(dev::demo::kBob), dave = w.id(MomentsWorld::kDave);
        QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("alice 的"))));
        Json blockBob = Json::object();
        blockBob["block"] = Json::array({bob.toStdString()});
        QZ_AWAIT(w.moments(dev::demo::kAlice).setPrefs(blockBob));
        MomentsTestHub alice(w, dev::demo::kAlice, {dev::demo::kBob, MomentsWorld::kDave});
        auto* privacy = new MomentsPrivacyPage(alice.get());
        MomentsNav shown(privacy);
        QVERIFY(waitUntil([&] { return privacy->prefs().has_value() && privacy->row(0)->detail() == QStringLiteral("1"); }));

        // A load of the prefs, as another page runs on opening, whose answer the server sends late.
        w.server().setFault(QStringLiteral("/moments/prefs"), dev::Fault::late(1000).oneShot());
        const int asked = w.requestsTo("/moments/prefs");
        QCoro::Task<MomentPrefs> late = alice->prefs(true);
        QVERIFY(waitUntil([&] { return w.requestsTo("/moments/prefs") == asked + 1; }));

        QTest::mouseClick(privacy->row(0), Qt::LeftButton);
        MomentPeoplePage* people = nullptr;
        QVERIFY(waitUntil([&] { return (people = shown.top<MomentPeoplePage>()) && people->people().size() == 1; }));
        QAbstractButton* remove = people->findChild<QAbstractButton*>(QStringLiteral("MomentPeopleRemove:") + bob);
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return people->people().isEmpty(); }));
        QVERIFY(!alice->cachedPrefs()->blocks(bob));

        // The old answer, bob still blocked, arrives now: its caller gets the newer prefs.
        clock.advance(1000);
        const MomentPrefs answered = QZ_AWAIT(std::move(late));
        QVERIFY(!answered.blocks(bob));
        QVERIFY(!alice->cachedPrefs()->blocks(bob));
        QVERIFY(people->people().isEmpty());

        QTest::mouseClick(people->addButton(), Qt::LeftButton);
        MomentFriendPicker* picker = nullptr;
        QVERIFY(waitUntil([&] { return (picker = shown.top<MomentFriendPicker>()) != nullptr; }));
        QCOMPARE(picker->doneButton()->text(), QStringLiteral("完成"));
        QVERIFY(momentsTapFriend(picker, dave));
        QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return people->people().size() == 1 && shown.nav.top() == people; }));
        const MomentPrefs held = QZ_AWAIT(w.moments(dev::demo::kAlice).prefs());
        QVERIFY(held.blocks(dave));
        QVERIFY(!held.blocks(bob));
        QCOMPARE(momentsFeedTexts(w, dev::demo::kBob), QStringList{QStringLiteral("alice 的")});
        QCOMPARE(momentsFeedTexts(w, MomentsWorld::kDave), QStringList());
    }
};

QZ_TEST(MomentsPrivacyTest)
#include "moments_privacy_test.moc"
