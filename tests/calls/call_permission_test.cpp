// The consent dialogs before a call, driven by real clicks against a host that answers the
// consent questions: what shows, what the host is asked, and what the call is told.

#include <QApplication>
#include <QTest>

#include "../bridge/bridge_fixture.h"
#include "base/l10n.h"
#include "bridge/call_native.h"
#include "calls/call_permission.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_views.h"
#include "look_rows.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

KxDialog* shownDialog(QWidget* w) {
    KxDialog* found = nullptr;
    for (KxDialog* d : w->findChildren<KxDialog*>())
        if (d->isVisible() && !d->closing()) found = d;
    return found;
}

QStringList texts(KxDialog* d) {
    QStringList out;
    for (auto* l : d->findChildren<KxRichLabel*>()) out << l->text();
    return out;
}

// The dialog's buttons and choice rows by their text.
QAbstractButton* control(KxDialog* d, const QString& text) {
    for (KxTextButton* b : d->buttons())
        if (b->text() == text) return b;
    for (KxChoiceRow* r : d->findChildren<KxChoiceRow*>())
        if (r->text() == text) return r;
    return nullptr;
}

Value status(const char* mic, const char* cam) { return Value::map({{"mic", mic}, {"cam", cam}}); }

} // namespace

class CallPermissionTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        window_ = new QWidget;
        window_->resize(720, 560);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }
    void cleanup() { delete window_; }

    // With both permissions nothing shows; undetermined ones are asked for first.
    void allowedGoesAhead_data() {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("mic");
        QTest::addColumn<QString>("cam");
        QTest::addColumn<bool>("asked");
        QTest::newRow("voice, granted") << false << "granted" << "denied" << false;
        QTest::newRow("voice, undetermined") << false << "undetermined" << "denied" << true;
        QTest::newRow("video, both granted") << true << "granted" << "granted" << false;
        QTest::newRow("video, camera undetermined") << true << "granted" << "undetermined" << true;
    }
    void allowedGoesAhead() {
        QFETCH(bool, video);
        QFETCH(QString, mic);
        QFETCH(QString, cam);
        QFETCH(bool, asked);
        FakeHost host;
        CallChannel call(host);
        call.answers[QStringLiteral("mediaStatus")] = Value::map({{"mic", mic}, {"cam", cam}});
        // The system's question grants both.
        call.answers[QStringLiteral("requestMedia")] = true;
        call.onCall = [&](const MethodCall& c) {
            if (c.method == u"requestMedia") call.answers[QStringLiteral("mediaStatus")] = status("granted", "granted");
        };
        QVERIFY(await(confirmCallMedia(window_, video)));
        QVERIFY(!shownDialog(window_));
        QCOMPARE(call.methods().contains(QStringLiteral("requestMedia")), asked);
        if (asked) QZ_COMPARE_VALUE(call.calls[1].arguments, Value::map({{"video", video}}));
    }

    // A voice call without the microphone: the dialog explains where to allow it, the call does
    // not start, and the system is not asked again. "去设置" opens the microphone's page.
    void micDeniedShowsTheDialog_data() { lookRows(); }
    void micDeniedShowsTheDialog() {
        RowLook look;
        FakeHost host;
        CallChannel call(host);
        call.answers[QStringLiteral("mediaStatus")] = status("denied", "granted");
        for (const bool toSettings : {false, true}) {
            call.calls.clear();
            auto task = confirmCallMedia(window_, false);
            QVERIFY(waitUntil([&] { return shownDialog(window_) != nullptr; }));
            KxDialog* d = shownDialog(window_);
            const QStringList shown = texts(d);
            QCOMPARE(shown.first(), L(QStringLiteral("需要麦克风权限")));
            QCOMPARE(shown.last(), L(QStringLiteral("通话要用麦克风，对方才能听到你。请在系统设置里允许 Mivora 使用麦克风。")) +
                                       QStringLiteral("\n\n") +
                                       L(QStringLiteral("位置：设置 → 隐私和安全性 → 麦克风，打开「让桌面应用访问你的麦克风」。")));
            QVERIFY(waitUntil([&] { return d->shown() >= 1.0; }));
            if (!toSettings) saveGrab(window_, QStringLiteral("call_mic_") + look.tag());
            QAbstractButton* b = control(d, toSettings ? L(QStringLiteral("去设置")) : L(QStringLiteral("取消")));
            QVERIFY(b);
            QTest::mouseClick(b, Qt::LeftButton);
            QVERIFY(!await(std::move(task)));
            if (toSettings) QVERIFY(waitUntil([&] { return call.methods().contains(QStringLiteral("openSettings")); }));
            QTest::qWait(10);
            QCOMPARE(call.methods().contains(QStringLiteral("requestMedia")), false);
            if (toSettings) QZ_COMPARE_VALUE(call.calls.last().arguments, Value::map({{"what", "mic"}}));
            else QVERIFY(!call.methods().contains(QStringLiteral("openSettings")));
        }
    }

    // A video call without the camera may go on after the warning; "去设置" opens the camera's
    // page and does not start the call; dismissing it does not either.
    void cameraDeniedWarns_data() { lookRows(); }
    void cameraDeniedWarns() {
        RowLook look;
        FakeHost host;
        CallChannel call(host);
        call.answers[QStringLiteral("mediaStatus")] = status("granted", "denied");
        for (const QString& pick : {L(QStringLiteral("继续视频通话")), L(QStringLiteral("去设置")), L(QStringLiteral("取消"))}) {
            call.calls.clear();
            auto task = confirmCallMedia(window_, true);
            QVERIFY(waitUntil([&] { return shownDialog(window_) != nullptr; }));
            KxDialog* d = shownDialog(window_);
            QCOMPARE(texts(d), (QStringList{L(QStringLiteral("相机权限未开启")),
                                            L(QStringLiteral("对方会看不到你的画面。可以在「设置 → 隐私和安全性 → 摄像头」里打开「让桌面应用访问你的摄像头」。"))}));
            QVERIFY(waitUntil([&] { return d->shown() >= 1.0; }));
            if (pick == L(QStringLiteral("继续视频通话"))) saveGrab(window_, QStringLiteral("call_cam_") + look.tag());
            QAbstractButton* b = control(d, pick);
            QVERIFY2(b, qPrintable(pick));
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(await(std::move(task)), pick == L(QStringLiteral("继续视频通话")));
            QTest::qWait(10);
            QCOMPARE(call.methods().contains(QStringLiteral("openSettings")), pick == L(QStringLiteral("去设置")));
        }
    }

    // The view went away while the system was asked: no dialog and no call.
    void goneViewGivesFalse() {
        FakeHost host;
        CallChannel call(host);
        call.answers[QStringLiteral("mediaStatus")] = status("undetermined", "undetermined");
        auto task = confirmCallMedia(window_, false);
        delete window_;
        window_ = nullptr;
        QVERIFY(!await(std::move(task)));
    }

    // Without a host the consent reads undetermined and the question answers no: the microphone
    // dialog shows.
    void noHostAsksForTheMicrophone() {
        auto task = confirmCallMedia(window_, false);
        QVERIFY(waitUntil([&] { return shownDialog(window_) != nullptr; }));
        QTest::mouseClick(control(shownDialog(window_), L(QStringLiteral("取消"))), Qt::LeftButton);
        QVERIFY(!await(std::move(task)));
    }

private:
    QWidget* window_ = nullptr;
};

QZ_TEST(CallPermissionTest)
#include "call_permission_test.moc"
