// The trim page's selection rules: clock texts, the strip's mapping, which handle a drag takes,
// and the spans drags give with and without a limit.

#include "media/video_trim_model.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::trim_model;

Q_DECLARE_METATYPE(qz::trim_model::Span)

class VideoTrimModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clockTexts_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "0:00";
        QTest::newRow("five seconds") << qint64(5999) << "0:05";
        QTest::newRow("75.5 s") << qint64(75500) << "1:15";
        QTest::newRow("750 s") << qint64(750000) << "12:30";
        QTest::newRow("past 99 minutes") << qint64(7000000) << "99:00";
        QTest::newRow("negative") << qint64(-4000) << "0:00";
    }
    void clockTexts() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(clock(ms), text);
    }

    void openingAndSlices() {
        QCOMPARE(openedTotal(120), kMinSpanMs);
        QCOMPARE(openingSpan(openedTotal(120), 0), (Span{0, 400}));
        QCOMPARE(openingSpan(95000, 30000), (Span{0, 30000}));
        QCOMPARE(openingSpan(95000, 0), (Span{0, 95000}));
        QCOMPARE(openingSpan(20000, 30000), (Span{0, 20000}));
        // Half of a 2,500,000-byte video selected weighs half of it.
        QCOMPARE(originalSlice(2500000, 0, 5000, 10000), qint64(1250000));
        QCOMPARE(originalSlice(2500000, 0, 5000, 0), qint64(2500000));
        QCOMPARE(originalSlice(0, 0, 5000, 10000), qint64(0));
    }

    void dragTargets_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("target");
        // The start handle at 100, the end handle at 170.
        QTest::newRow("near the start though the end is nearer") << 120.0 << "start";
        QTest::newRow("40 from the start, 30 from the end") << 140.0 << "end";
        QTest::newRow("closer to the start within 48") << 60.0 << "start";
        QTest::newRow("far from both") << 300.0 << "play";
    }
    void dragTargets() {
        QFETCH(double, x);
        QFETCH(QString, target);
        QCOMPARE(dragTarget(x, 100, 170), target);
    }

    // A 95 s clip with a 30 s limit: the end dragged to 50 s pulls the start to 20 s; the start
    // dragged back to 5 s pulls the end to 35 s.
    void limitedDrags() {
        const int total = 95000, limit = 30000;
        Span s = openingSpan(total, limit);
        s = dragEnd(s, 50000, total, limit);
        QCOMPARE(s, (Span{20000, 50000}));
        s = dragStart(s, 5000, limit);
        QCOMPARE(s, (Span{5000, 35000}));
        // Never shorter than 400 ms either way.
        QCOMPARE(dragStart(s, 90000, limit), (Span{34600, 35000}));
        QCOMPARE(dragEnd(s, 0, total, limit), (Span{5000, 5400}));
        QCOMPARE(dragEnd(s, 200000, total, limit), (Span{65000, 95000}));
    }

    // A clip shorter than 400 ms: the span can be neither shortened nor moved.
    void shortClipStays() {
        const int total = openedTotal(250);
        const Span s = openingSpan(total, 0);
        QCOMPARE(dragStart(s, 300, 0), s);
        QCOMPARE(dragEnd(s, 100, total, 0), s);
    }

    void stripMapping() {
        QCOMPARE(xOf(47500, 400, 95000), 200.0);
        QCOMPARE(xOf(-5, 400, 95000), 0.0);
        QCOMPARE(xOf(200000, 400, 95000), 400.0);
        QCOMPARE(msOf(200, 400, 95000), 47500);
        QCOMPARE(msOf(-10, 400, 95000), 0);
        QCOMPARE(msOf(900, 400, 95000), 95000);
        QCOMPARE(msOf(100, 400, 0), 0); // nothing open yet
    }
};

QZ_TEST(VideoTrimModelTest)
#include "video_trim_model_test.moc"
