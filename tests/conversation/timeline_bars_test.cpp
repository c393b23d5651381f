#include <QTest>

#include "clock.h"
#include "conversation/timeline_bars.h"
#include "kit/kx_style_menu.h"
#include "qz_test.h"
#include "base/kx_palette.h"
#include "base/l10n.h"

using namespace qz;
using namespace qz::test;

class TimelineBarsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qzApplyLang(QzLang::zh); }
    void cleanup() {
        qzLangResetForTests();
        KxTheme::instance()->setDark(true);
    }

    void pinBarCyclesThroughPins_data();
    void pinBarCyclesThroughPins();
    void pinBarClampsAndUnpins();
    void pinBarLongPressListsThePins_data();
    void pinBarLongPressListsThePins();
    void voiceDraftBar();
};

void TimelineBarsTest::pinBarCyclesThroughPins_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    QTest::newRow("one") << 1 << QStringLiteral("置顶消息");
    QTest::newRow("three") << 3 << QStringLiteral("置顶消息 1/3");
    QTest::newRow("ten") << 10 << QStringLiteral("置顶消息 1/10");
}

void TimelineBarsTest::pinBarCyclesThroughPins() {
    QFETCH(int, count);
    QFETCH(QString, title);
    PinBar bar;
    bar.resize(400, 56);
    QList<GroupPin> pins;
    for (int i = 0; i < count; ++i) pins << GroupPin{QStringLiteral("p%1").arg(i), QStringLiteral("text %1").arg(i), i % 2 ? QStringLiteral("Ann") : QString(), i};
    QStringList opened;
    bar.setInputs({pins, false, {}, [&opened](const GroupPin& p) { opened << p.id; }, {}});
    bar.show();
    QCOMPARE(bar.title(), title);
    QCOMPARE(bar.line(), QStringLiteral("text 0"));
    QVERIFY(!bar.closeShown());
    for (int i = 0; i < count + 1; ++i) QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(100, 28));
    QStringList expected;
    for (int i = 0; i < count + 1; ++i) expected << pins[i % count].id;
    QCOMPARE(opened, expected);
    // One pin: the bar stays on it; more: it went round and is one past the first.
    QCOMPARE(bar.pinIndex(), count == 1 ? 0 : 1 % count);
    if (count >= 2) {
        QCOMPARE(bar.line(), QStringLiteral("Ann：text 1"));
        // The name's colon is the reader's language's, not the Chinese full-width one.
        qzApplyLang(QzLang::en);
        QCOMPARE(bar.line(), QStringLiteral("Ann: text 1"));
    }
}

void TimelineBarsTest::pinBarClampsAndUnpins() {
    PinBar bar;
    bar.resize(400, 56);
    QList<GroupPin> pins{{"a", "first", "", 1}, {"b", "second", "", 2}, {"c", "third", "", 3}};
    QStringList unpinned;
    const auto unpin = [&unpinned](const GroupPin& p) { unpinned << p.id; };
    bar.setInputs({pins, true, unpin, [](const GroupPin&) {}, {}});
    bar.show();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(100, 28));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(100, 28));
    QCOMPARE(bar.pinIndex(), 2);
    QVERIFY(bar.closeShown());
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(400 - 26, 28));
    QCOMPARE(unpinned, QStringList{"c"});
    // The last pin went away: the bar shows the new last one.
    pins.removeLast();
    bar.setInputs({pins, true, unpin, [](const GroupPin&) {}, {}});
    QCOMPARE(bar.line(), QStringLiteral("second"));
    QCOMPARE(bar.title(), QStringLiteral("置顶消息 2/2"));
}

void TimelineBarsTest::pinBarLongPressListsThePins_data() {
    QTest::addColumn<QzLang>("lang");
    QTest::addColumn<bool>("dark");
    QTest::newRow("zh dark") << QzLang::zh << true;
    QTest::newRow("zh light") << QzLang::zh << false;
    QTest::newRow("en dark") << QzLang::en << true;
    QTest::newRow("en light") << QzLang::en << false;
}

namespace {

// The colour of a band of a picture that stands out most from its background (the pen of the
// text drawn there, where antialiasing leaves its edges).
QColor strongestInk(const QImage& img, int top, int bottom, QColor background) {
    QColor best = background;
    int bestDistance = 0;
    for (int y = std::max(0, top); y < std::min(img.height(), bottom); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) + std::abs(c.blue() - background.blue());
            if (d > bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    return best;
}

int distance(QColor a, QColor b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()); }

} // namespace

// A long press (here its right click) lists every pin under the title: its text on the row's
// first line and its author, when it has one, as the smaller subtitle in the secondary colour
// under it; the pick shows that pin and jumps to it. One pin lists nothing.
void TimelineBarsTest::pinBarLongPressListsThePins() {
    QFETCH(QzLang, lang);
    QFETCH(bool, dark);
    qzApplyLang(lang);
    KxTheme::instance()->setDark(dark);
    FakeClock clock;
    QWidget window;
    window.resize(500, 600);
    auto* bar = new PinBar(&window);
    bar->resize(400, 56);
    QList<GroupPin> pins{{"a", "first\nline", "Ann Lee", 1}, {"b", "second", "", 2}, {"c", "third", "", 3}};
    QStringList jumps;
    const auto jump = [&jumps](const QString& id) { jumps << id; };
    bar->setInputs({pins, false, {}, [](const GroupPin&) {}, jump});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(bar, Qt::RightButton, {}, QPoint(100, 28));
    clock.advance(300);
    const QList<KxMenuRow*> rows = window.findChildren<KxMenuRow*>();
    QStringList labels, subtitles;
    for (const KxMenuRow* r : rows) {
        labels << r->action().label;
        subtitles << r->action().subtitle;
    }
    QCOMPARE(labels, (QStringList{"first line", "second", "third"}));
    QCOMPARE(subtitles, (QStringList{"Ann Lee", "", ""}));
    auto* title = window.findChild<KxMenuLine*>(QStringLiteral("kxMenuTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), L(QStringLiteral("置顶消息")));
    // The author's row holds two lines; the author's line is drawn in the secondary colour, the
    // text's in the ink colour.
    QVERIFY(rows[0]->height() > rows[1]->height());
    const QImage row = rows[0]->grab().toImage();
    const QColor paper = row.pixelColor(row.width() - 2, 2);
    const QColor upper = strongestInk(row, 0, row.height() / 2, paper);
    const QColor lower = strongestInk(row, row.height() / 2, row.height(), paper);
    QVERIFY2(distance(upper, Kx::ink(rows[0])) < distance(upper, Kx::sub(rows[0])), qPrintable(upper.name()));
    QVERIFY2(distance(lower, Kx::sub(rows[0])) < distance(lower, Kx::ink(rows[0])), qPrintable(lower.name()));
    saveGrab(&window, QStringLiteral("pin_list_%1_%2").arg(lang == QzLang::zh ? "zh" : "en", dark ? "dark" : "light"));
    QTest::mouseClick(rows[2], Qt::LeftButton);
    clock.advance(300);
    QTRY_COMPARE(jumps, QStringList{"c"});
    QCOMPARE(bar->pinIndex(), 2);
    QCOMPARE(bar->line(), QStringLiteral("third"));

    bar->setInputs({pins.first(1), false, {}, [](const GroupPin&) {}, jump});
    QTest::mouseClick(bar, Qt::RightButton, {}, QPoint(100, 28));
    clock.advance(300);
    QCoreApplication::processEvents();
    QVERIFY(window.findChildren<KxMenuRow*>().isEmpty());
}

void TimelineBarsTest::voiceDraftBar() {
    QStringList taps;
    VoiceDraftBar bar(75, {}, [&] { taps << "play"; }, [&] { taps << "discard"; }, [&] { taps << "send"; });
    bar.resize(400, 46);
    bar.show();
    QCOMPARE(bar.durationText(), QStringLiteral("1:15"));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(23, 23));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(200, 23));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(400 - 23, 23));
    QCOMPARE(taps, (QStringList{"discard", "play", "send"}));
    bar.setVoice({QStringLiteral("voice-draft"), true, 0.4});
    QVERIFY(bar.playing());
    QCOMPARE(bar.progress(), 0.4);
    // Another clip starts: the bar is back to play, no progress.
    bar.setVoice({QStringLiteral("https://media.example/v1.m4a"), true, 0.1});
    QVERIFY(!bar.playing());
    QCOMPARE(bar.progress(), 0.0);
    QCOMPARE(VoiceDraftBar(0, {}, {}, {}, {}).durationText(), QStringLiteral("0:00"));
    QCOMPARE(VoiceDraftBar(600, {}, {}, {}, {}).durationText(), QStringLiteral("10:00"));
}

QZ_TEST(TimelineBarsTest)
#include "timeline_bars_test.moc"
