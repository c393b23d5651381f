// The estimated sizes under the video qualities, and how a byte count is written.

#include "base/l10n.h"
#include "media/video_size.h"
#include "qz_test.h"

using namespace qz;

// Checks the text that formatMediaSize and estimateVideoSize return. Qt Test pairs each _data slot
// with the slot named without that suffix, which runs once per row and fetches values by column
// name. The expected estimates are Chinese, which holds because init sets that language before
// each row.
class VideoSizeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        qzLangResetForTests();
        qzApplyLang(QzLang::zh);
    }
    // Runs even after a failed comparison has left the slot early, so the English set in
    // estimatesFollowLanguage does not outlive it.
    void cleanup() { qzLangResetForTests(); }

    void formatted_data() {
        // A row's values must match the column types exactly, hence the qint64 casts below.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "";
        QTest::newRow("negative") << qint64(-5) << "";
        QTest::newRow("one byte") << qint64(1) << "1 B";
        QTest::newRow("below a KB") << qint64(1023) << "1023 B";
        QTest::newRow("a KB") << qint64(1024) << "1 KB";
        QTest::newRow("KB rounded") << qint64(1535) << "1 KB";
        QTest::newRow("KB rounded up") << qint64(1536) << "2 KB";
        // The unit is chosen from the raw bytes, before rounding: one byte short of a MB stays in
        // KB.
        QTest::newRow("just below a MB") << qint64(1048575) << "1024 KB";
        QTest::newRow("a MB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("one decimal") << qint64(2621440) << "2.5 MB";
        // The decimal is likewise dropped by raw size, not by the rounded figure.
        QTest::newRow("one decimal rounded up") << qint64(10485759) << "10.0 MB";
        QTest::newRow("ten MB whole") << qint64(10485760) << "10 MB";
        QTest::newRow("whole rounded") << qint64(1048576LL * 1000 + 600000) << "1001 MB";
    }
    void formatted() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatMediaSize(bytes), text);
    }

    void estimated_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("high by rate") << qint64(0) << "high" << 5.0 << "约 2.5 MB";
        QTest::newRow("medium by rate") << qint64(0) << "medium" << 10.0 << "约 2.2 MB";
        QTest::newRow("low by rate") << qint64(0) << "low" << 5.0 << "约 512 KB";
        // The rate alone gives 512 KB; 176 KB is about 18% of the known size.
        QTest::newRow("low capped by the known size") << qint64(1000000) << "low" << 5.0 << "约 176 KB";
        // Here the share is about 72%.
        QTest::newRow("high capped by the known size") << qint64(1000000) << "high" << 60.0 << "约 703 KB";
        // 41 KB matches 0.4 seconds at the low rate; 0.1 would give about 10 KB.
        QTest::newRow("shortest counted") << qint64(0) << "low" << 0.1 << "约 41 KB";
        // What the host makes: a long clip whole, never less than 5 KB a second, never more than
        // the known size.
        QTest::newRow("long clip counted whole") << qint64(0) << "low" << 5000.0 << "约 500 MB";
        // 18% would be about 18 KB, so the floor of 5 KB times 5 seconds wins.
        QTest::newRow("no less than an encoder makes") << qint64(100000) << "low" << 5.0 << "约 25 KB";
        // The 25 KB floor yields to the 5000 bytes known.
        QTest::newRow("never more than the known size") << qint64(5000) << "low" << 5.0 << "约 5 KB";
        QTest::newRow("at least a KB") << qint64(600) << "low" << 0.5 << "约 1 KB";
        QTest::newRow("unknown id is low") << qint64(0) << "ultra" << 5.0 << "约 512 KB";
        QTest::newRow("original with a size") << qint64(1250000) << "original" << 5.0 << "1.2 MB";
        QTest::newRow("original without a size") << qint64(0) << "original" << 5.0 << "原画质";
    }
    void estimated() {
        QFETCH(qint64, size);
        QFETCH(QString, quality);
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(estimateVideoSize(size, quality, seconds), text);
    }

    void estimatesFollowLanguage() {
        qzApplyLang(QzLang::en);
        QCOMPARE(estimateVideoSize(0, "original", 5), QStringLiteral("Original quality"));
        QCOMPARE(estimateVideoSize(0, "high", 5), QStringLiteral("~2.5 MB"));
    }
};

QZ_TEST(VideoSizeTest)
#include "video_size_test.moc"
