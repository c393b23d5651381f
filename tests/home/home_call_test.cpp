// A call placed with real clicks: Alice calls Bob from his chat header's menu. Without the
// microphone the dialog shows and nothing is sent; with it Bob rings, the host's "accept" answers
// for him, and after the hang-up each chat shows one record, whose tap calls again.

#include <QTest>

#include "../bridge/bridge_fixture.h"
#include "chat/home_history.h"
#include "base/l10n.h"
#include "bridge/call_native.h"
#include "chat/call_session.h"
#include "home_apps.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
bool tapMenu(QWidget* window, const QString& label) {
    for (KxMenuRow* r : window->findChildren<KxMenuRow*>())
        if (r->isVisible() && r->action().label == label) {
            QTest::mouseClick(r, Qt::LeftButton);
            return true;
        }
    return false;
}

// Opens the open chat's header menu and taps one of its entries.
bool headerEntry(TwoApps& w, const QString& label) {
    QWidget* more = w.chat()->view()->findPart(QStringLiteral("MoreButton"));
    if (!more || !more->isVisible()) return false;
    QTest::mouseClick(more, Qt::LeftButton);
    if (!waitUntil([&] { return menuRow(label) != nullptr; })) return false;
    QTest::qWait(200);  // the menu fades in before its rows take clicks
    return tapMenu(w.alice.get(), label);
}

// The call records a chat shows.
QList<TextMessage> records(HomePage& page, const QString& key) {
    QList<TextMessage> out;
    if (const Thread* t = page.homeSession()->model().thread(key))
        for (const TextMessage& m : t->shown())
            if (m.serviceKind() == u"call") out << m;
    return out;
}
} // namespace

class HomeCallTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void init() { CallNative::resetForTests(); }

    void callFromTheHeaderMenu() {
        FakeHost host;
        CallChannel native(host);
        native.answers[QStringLiteral("mediaStatus")] = Value::map({{"mic", "denied"}, {"cam", "denied"}});
        TwoApps w;
        QVERIFY(w.start());
        CallSession& alice = w.alice->homeSession()->callSession();
        CallSession& bob = w.bob->homeSession()->callSession();
        // Bob's app started last: the host's call actions go to his call.
        QCOMPARE(CallNative::boundOwner(), &bob);
        QVERIFY(w.openBob());

        // No microphone: the dialog, and nothing leaves.
        QVERIFY(headerEntry(w, QStringLiteral("语音通话")));
        QAbstractButton* cancel = nullptr;
        QVERIFY(waitUntil([&] { return (cancel = buttonIn(w.alice.get(), L(QStringLiteral("取消")))) != nullptr; }));
        QVERIFY(buttonIn(w.alice.get(), L(QStringLiteral("去设置"))));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(alice.phase(), CallPhase::idle);
        QCOMPARE(bob.phase(), CallPhase::idle);
        QVERIFY(!native.methods().contains(QStringLiteral("outgoing")));

        // Allowed: Bob rings; the host answers for him.
        native.answers[QStringLiteral("mediaStatus")] = Value::map({{"mic", "granted"}});
        QVERIFY(headerEntry(w, QStringLiteral("语音通话")));
        QVERIFY(waitUntil([&] { return alice.phase() == CallPhase::outgoing && bob.phase() == CallPhase::incoming; }));
        QCOMPARE(alice.kind(), QStringLiteral("voice"));
        QCOMPARE(bob.peerID(), kAliceID);
        native.tell(QStringLiteral("accept"), bob.callID());
        QVERIFY(waitUntil([&] { return alice.phase() == CallPhase::live && bob.phase() == CallPhase::live; }));
        await(alice.hangup());
        QVERIFY(waitUntil([&] { return bob.phase() == CallPhase::idle; }));

        // One record in each chat.
        // Alice's own record reaches her chat with the next pull, as any message of hers sent elsewhere.
        QVERIFY(waitUntil([&] {
            await(w.alice->homeSession()->history().pullHistory(true));
            return records(*w.alice, w.bobKey).size() == 1 && records(*w.bob, w.aliceKey).size() == 1;
        }));
        const TextMessage record = records(*w.alice, w.bobKey).first();
        QCOMPARE(CallSignal::tryParse(record)->action, QStringLiteral("hangup"));

        // Its tap calls again, with its kind.
        Timeline* timeline = w.chat()->timeline();
        std::optional<QPointF> at;
        QVERIFY(waitUntil([&] { return (at = timeline->findPart(record.clientMsgID(), int(RowHit::Kind::Call))).has_value() && at->y() >= 0; }));
        QTest::mouseClick(timeline, Qt::LeftButton, {}, at->toPoint());
        QVERIFY(waitUntil([&] { return alice.phase() == CallPhase::outgoing && bob.phase() == CallPhase::incoming; }));
        QCOMPARE(alice.kind(), QStringLiteral("voice"));
        await(alice.hangup());
        QVERIFY(waitUntil([&] { return bob.phase() == CallPhase::idle; }));
    }
};

QZ_TEST(HomeCallTest)
#include "home_call_test.moc"
