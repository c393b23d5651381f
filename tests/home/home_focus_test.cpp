// Where typing lands after the focused widget went away: a voice clip recorded and sent, the window
// narrowed and widened with a draft, a channel's switch toggled on its information page and the
// page left. The keys go to the open chat's composer (or nowhere), never to the list's search.

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "../bridge/bridge_fixture.h"
#include "base/l10n.h"
#include "bridgeviews/pick_views.h"
#include "chat/media_sending.h"
#include "front/navigation.h"
#include "home/list_pane.h"
#include "home_apps.h"
#include "kit/kx_page.h"
#include "pages/channel_pages.h"

using namespace qz;
using namespace qz::test;

namespace {

// Keys typed where the window's keyboard is, as a person types them.
void typeAtKeyboard(QWidget* window, const QString& text) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClicks(to, text);
}

QLineEdit* listSearch(HomePage& page) { return page.chatPane()->chatList()->search(); }

} // namespace

class HomeFocusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void voiceClipSent() {
        QTemporaryDir dir;
        FakeHost host;
        host.answer("recordStart", Value());
        host.answer("recordStop", Value::map({{"path", makeFile(dir, "r.m4a", 700)}, {"seconds", 2}}));
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        HomeSession* a = w.alice->homeSession();
        QVERIFY(waitUntil([&] { return w.composer()->hasFocus(); }));
        auto* mic = qobject_cast<MicTapButton*>(w.chat()->view()->findPart(QStringLiteral("MicButton")));
        QVERIFY(mic);
        QTest::mousePress(mic, Qt::LeftButton, {}, QPoint(28, 28));
        QVERIFY(waitUntil([&] { return a->mediaSending().recording(); }, 5000));
        // The field hid while the clip records: the keyboard is not in the list's search.
        QVERIFY(!listSearch(*w.alice)->hasFocus());
        QTest::mouseRelease(mic, Qt::LeftButton, {}, QPoint(28, 28));
        QVERIFY(waitUntil([&] { return w.chat()->view()->inputRowKind() == u"voiceDraft"; }));
        QWidget* bar = w.chat()->view()->findPart(QStringLiteral("voiceDraftBar"));
        QVERIFY(bar);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 20, 23));
        QVERIFY(waitUntil([&] { return !a->mediaSending().voiceClip() && w.composer()->isVisible(); }));
        QVERIFY(waitUntil([&] { return w.composer()->hasFocus(); }));
        typeAtKeyboard(w.alice.get(), QStringLiteral("after"));
        QCOMPARE(w.composer()->toPlainText(), QStringLiteral("after"));
        QCOMPARE(listSearch(*w.alice)->text(), QString());
    }

    void narrowAndWideWithDraft() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        QVERIFY(waitUntil([&] { return w.composer()->hasFocus(); }));
        QTest::keyClicks(w.composer(), QStringLiteral("draft"));
        w.alice->resize(420, 760);
        QVERIFY(waitUntil([&] { return !w.alice->twoPanes() && w.composer()->isVisible(); }));
        w.alice->resize(1100, 760);
        QVERIFY(waitUntil([&] { return w.alice->twoPanes() && w.composer()->isVisible(); }));
        QVERIFY(waitUntil([&] { return !listSearch(*w.alice)->hasFocus() && w.composer()->hasFocus(); }));
        typeAtKeyboard(w.alice.get(), QStringLiteral(" more"));
        QCOMPARE(w.composer()->toPlainText(), QStringLiteral("draft more"));
        QCOMPARE(listSearch(*w.alice)->text(), QString());
    }

    void channelInfoSwitchAndBack() {
        TwoApps w;
        QVERIFY(w.start());
        HomeSession* a = w.alice->homeSession();
        const QString id = createByPage(*w.alice, QStringLiteral("Birds"), true);
        QVERIFY(!id.isEmpty());
        QVERIFY(waitUntil([&] { return w.composer()->isVisible() && w.composer()->hasFocus(); }));
        auto* more = w.chat()->findChild<QAbstractButton*>(QStringLiteral("MoreButton"));
        QVERIFY(more);
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return menuRow(QStringLiteral("频道资料")) != nullptr; }));
        QTest::qWait(200);  // the menu fades in before its rows take clicks
        QTest::mouseClick(menuRow(QStringLiteral("频道资料")), Qt::LeftButton);
        ChannelInfoPage* info = shownPage<ChannelInfoPage>(*w.alice);
        QVERIFY(info);
        auto forwardOn = [&] {
            for (const ChannelInfo& c : a->channels().myChannels())
                if (c.id == id) return c.forward;
            return true;
        };
        QVERIFY(forwardOn());
        auto* forward = qobject_cast<QAbstractButton*>(info->part(QStringLiteral("ChannelInfoForward")));
        QVERIFY(forward);
        QTest::mouseClick(forward, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !info->busy() && !forwardOn(); }));
        typeAtKeyboard(w.alice.get(), QStringLiteral("x"));
        QVERIFY(!listSearch(*w.alice)->hasFocus());
        QCOMPARE(listSearch(*w.alice)->text(), QString());

        // Back from the page: the chat's composer has the keyboard again.
        auto* bar = info->findChild<KxPageBar*>();
        QVERIFY(bar && bar->backButton()->isVisible());
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !a->nav().side() && w.composer()->isVisible(); }));
        QVERIFY(waitUntil([&] { return w.composer()->hasFocus(); }));
        typeAtKeyboard(w.alice.get(), QStringLiteral("hello"));
        QCOMPARE(w.composer()->toPlainText(), QStringLiteral("hello"));
        QCOMPARE(listSearch(*w.alice)->text(), QString());
    }

    // The user's own ways into the search field still work: a click, and Ctrl+F.
    void searchByHand() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        QLineEdit* search = listSearch(*w.alice);
        QTest::mouseClick(search, Qt::LeftButton);
        QVERIFY(search->hasFocus());
        typeAtKeyboard(w.alice.get(), QStringLiteral("bo"));
        QCOMPARE(search->text(), QStringLiteral("bo"));
        QVERIFY(w.composer()->toPlainText().isEmpty());
    }
};
QZ_TEST(HomeFocusTest)

#include "home_focus_test.moc"
