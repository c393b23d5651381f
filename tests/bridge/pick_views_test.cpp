// The picking and recording views driven with real clicks: the file row, the picture slot and the
// press-and-hold microphone button against a fake host on the real messenger.

#include <QLabel>
#include <QTemporaryDir>

#include "messenger.h"
#include "method_channel.h"
#include "qz_test.h"
#include "bridge_fixture.h"
#include "base/l10n.h"
#include "bridgeviews/pick_views.h"
#include "bridge/platform_bridge.h"
#include "bridge/platform_bridge_io.h"

using namespace qz;
using namespace qz::test;

namespace {

// Gathers what a view reports through its two callbacks. Each call appends, so a test can check
// how many reports came and in which order as well as what they held. A done entry with neither
// file nor error means a cancelled pick or a press too short to keep.
struct Outcome {
    QList<std::pair<std::optional<PickedFile>, std::optional<QString>>> done;
    QList<bool> recording;
    // The callback captures this, so an Outcome has to outlive the view holding it. The tests
    // declare it before the view, which is therefore destroyed first.
    OnPicked onDone() {
        return [this](std::optional<PickedFile> f, std::optional<QString> e) { done.append({std::move(f), std::move(e)}); };
    }
    MicTapButton::OnRecording onRecording() {
        return [this](bool shown) { recording.append(shown); };
    }
};

// An active limit timer is taken as the sign that recording has begun. Tests wait for it before
// they advance the fake clock, so the advance finds the timer already set.
bool recording() { return micState().limitTimerActive; }
} // namespace

class PickViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The language is fixed because the tests compare reports with literal Chinese texts.
    void init() {
        qzLangResetForTests();
        qzApplyLang(QzLang::zh);
    }
    // A failed check returns from its test at once, so the chooser and the language are put back
    // here, where it happens after a failure too.
    void cleanup() {
        setFileChooserForTesting({});
        qzLangResetForTests();
    }
    void fileRowReportsPickAndRefusal();
    void imageSlotPicksPictures();
    void heldPressReportsRecording();
    void shortPressReportsNothing();
    void limitEndsRecordingAndLiftIsIgnored();
    void startFailureReportsText();
    void liftBeforeHostAnswersStopsRecording();
};

// Three clicks on one row give the three possible shapes of a report: a file alone, an error text
// alone, and neither when the pick is cancelled.
void PickViewsTest::fileRowReportsPickAndRefusal() {
    OutsideCount outside;
    QTemporaryDir dir;
    setFileChooserForTesting(&chooseGiven);
    Outcome out;
    std::unique_ptr<QWidget> row(fileTap("file", QIcon(), L("文件"), out.onDone()));
    row->resize(300, 44);
    row->show();
    chosenFile() = makeFile(dir, "notes.txt", 12);
    QTest::mouseClick(row.get(), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return out.done.size() == 1; }));
    QVERIFY(out.done[0].first && !out.done[0].second);
    QCOMPARE(out.done[0].first->name, QStringLiteral("notes.txt"));
    QCOMPARE(out.done[0].first->bytes.size(), 12);
    // 2 << 30 is 2,147,483,648 bytes, past the 1 GB limit. The cast comes first because the value
    // doesn't fit a 32-bit int.
    chosenFile() = makeFile(dir, "huge.iso", qint64(2) << 30);
    QTest::mouseClick(row.get(), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return out.done.size() == 2; }));
    QVERIFY(!out.done[1].first);
    QCOMPARE(out.done[1].second, std::optional<QString>(QStringLiteral("文件不能超过 1 GB")));
    chosenFile().clear(); // cancelled
    QTest::mouseClick(row.get(), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return out.done.size() == 3; }));
    QVERIFY(!out.done[2].first && !out.done[2].second);
    // Each pick was marked as time outside the app, and every mark ended.
    QCOMPARE(outside.begun, 3);
    QCOMPARE(outside.depth, 0);
    QCOMPARE(row->height(), 44);
}

void PickViewsTest::imageSlotPicksPictures() {
    QTemporaryDir dir;
    setFileChooserForTesting([](QString kind, QString filter) -> QCoro::Task<QString> {
        co_return kind == QLatin1String("image/*") && filter.startsWith(L(QStringLiteral("图片")) + QStringLiteral(" (*.jpg")) ? chosenFile() : QString();
    });
    chosenFile() = makeFile(dir, "p.png", 40);
    Outcome out;
    std::unique_ptr<QWidget> slot(imagePick(new QLabel("+"), out.onDone()));
    slot->show();
    QCOMPARE(slot->size(), QSize(112, 112));
    QTest::mouseClick(slot.get(), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return out.done.size() == 1; }));
    QVERIFY(out.done[0].first);
    QCOMPARE(out.done[0].first->type, QStringLiteral("image/png"));
}

// Follows the hold threshold on the fake clock: nothing is reported at 299 ms, true at 300 ms, and
// the release at 2000 ms adds false and delivers the file.
void PickViewsTest::heldPressReportsRecording() {
    QTemporaryDir dir;
    FakeClock clock;
    FakeHost host;
    host.answer("recordStart", Value());
    // 700 bytes is enough to count as a recording; the limit test shows 599 being refused.
    host.answer("recordStop", Value::map({{"path", makeFile(dir, "r.m4a", 700)}, {"seconds", 2}}));
    Outcome out;
    std::unique_ptr<QWidget> mic(micTap(new QLabel("mic"), out.onDone(), out.onRecording()));
    mic->show();
    QCOMPARE(mic->size(), QSize(64, 64));
    QTest::mousePress(mic.get(), Qt::LeftButton);
    QVERIFY(test::waitUntil(recording));
    clock.advance(299);
    QVERIFY(out.recording.isEmpty());
    clock.advance(1);
    QCOMPARE(out.recording, QList<bool>{true});
    clock.advance(1700);
    QTest::mouseRelease(mic.get(), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return out.done.size() == 1; }));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(out.recording, (QList<bool>{true, false}));
    QVERIFY(out.done[0].first && !out.done[0].second);
    QCOMPARE(out.done[0].first->seconds, 2);
    // An ended recording leaves no start time behind for the next press to trip over.
    QVERIFY(!micState().startedAt);
}

// Released at 299 ms, one short of the threshold. The host did start recording, so it must still
// be stopped once, but its 700-byte file is dropped without an error. The recording callback gets
// false with no true before it, so receivers have to accept that.
void PickViewsTest::shortPressReportsNothing() {
    QTemporaryDir dir;
    FakeClock clock;
    FakeHost host;
    host.answer("recordStart", Value());
    host.answer("recordStop", Value::map({{"path", makeFile(dir, "r.m4a", 700)}, {"seconds", 1}}));
    Outcome out;
    std::unique_ptr<QWidget> mic(micTap(nullptr, out.onDone(), out.onRecording()));
    QTest::mousePress(mic.get(), Qt::LeftButton);
    QVERIFY(test::waitUntil(recording));
    clock.advance(299);
    QTest::mouseRelease(mic.get(), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return out.done.size() == 1; }));
    QVERIFY(!out.done[0].first && !out.done[0].second);
    QCOMPARE(out.recording, QList<bool>{false}); // never shown
    QCOMPARE(host.count("recordStop"), 1);
}

void PickViewsTest::limitEndsRecordingAndLiftIsIgnored() {
    QTemporaryDir dir;
    FakeClock clock;
    FakeHost host;
    host.answer("recordStart", Value());
    host.answer("recordStop", Value::map({{"path", makeFile(dir, "r.m4a", 599)}, {"seconds", 600}}));
    Outcome out;
    std::unique_ptr<QWidget> mic(micTap(nullptr, out.onDone(), out.onRecording()));
    QTest::mousePress(mic.get(), Qt::LeftButton);
    QVERIFY(test::waitUntil(recording));
    // Reaching the limit ends the recording with the button still held down; no release has been
    // sent yet.
    clock.advance(MicTapButton::kLimitMs);
    QVERIFY(test::waitUntil([&] { return out.done.size() == 1; }));
    // 599 bytes is no recording.
    QCOMPARE(out.done[0].second, std::optional<QString>(QStringLiteral("没有录到声音")));
    QTest::mouseRelease(mic.get(), Qt::LeftButton);
    // Gives a wrongly queued second report time to arrive; without the wait the unchanged count
    // would prove little.
    QTest::qWait(20);
    QCOMPARE(out.done.size(), 1);
    QCOMPARE(host.count("recordStop"), 1);
    // The flag is down after the lift, so it can't make the button ignore the lift of a later
    // press.
    QVERIFY(!micState().stoppedByLimit);
}

// The host's failure reaches the view as the error text. Since nothing was started, the later lift
// must neither report again nor send recordStop.
void PickViewsTest::startFailureReportsText() {
    FakeClock clock;
    FakeHost host;
    host.fail("recordStart", "mic_denied", "mic_denied");
    Outcome out;
    std::unique_ptr<QWidget> mic(micTap(nullptr, out.onDone(), out.onRecording()));
    QTest::mousePress(mic.get(), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return out.done.size() == 1; }));
    QCOMPARE(out.done[0].second, std::optional<QString>(QStringLiteral("mic_denied")));
    QVERIFY(!micState().startedAt);
    QTest::mouseRelease(mic.get(), Qt::LeftButton);
    QTest::qWait(20);
    QCOMPARE(out.done.size(), 1);
    QCOMPARE(host.count("recordStop"), 0);
}

void PickViewsTest::liftBeforeHostAnswersStopsRecording() {
    QTemporaryDir dir;
    FakeClock clock;
    FakeHost host;
    std::optional<MethodResult> held;
    // Keeps the reply instead of answering, so recordStart stays open until the test calls
    // held->success(). That opens the gap in which the button is released.
    host.answers["recordStart"] = [&](const MethodCall&, const MethodResult& r) { held = r; };
    host.answer("recordStop", Value::map({{"path", makeFile(dir, "r.m4a", 700)}, {"seconds", 1}}));
    Outcome out;
    std::unique_ptr<QWidget> mic(micTap(nullptr, out.onDone(), out.onRecording()));
    QTest::mousePress(mic.get(), Qt::LeftButton);
    // The release has to come after the host has received the call, or there would be no reply to
    // hold back.
    QVERIFY(test::waitUntil([&] { return held.has_value(); }));
    QTest::mouseRelease(mic.get(), Qt::LeftButton);
    held->success();
    // The recording the host just started is stopped at once; no timer keeps it going.
    QVERIFY(test::waitUntil([&] { return out.done.size() == 1; }));
    QCOMPARE(host.count("recordStop"), 1);
    QVERIFY(!micState().limitTimerActive);
    QVERIFY(!out.done[0].first && !out.done[0].second);
}

QZ_TEST(PickViewsTest)
#include "pick_views_test.moc"
