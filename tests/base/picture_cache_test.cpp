// The decoded-picture cache: its count and byte limits, oldest out first.

#include <QImage>
#include <QTest>

#include "base/picture_cache.h"
#include "qz_test.h"

using namespace qz;

class PictureCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bothLimitsHold();
};

void PictureCacheTest::bothLimitsHold() {
    PictureCache cache;
    cache.setLimits(500, 209715200);
    QImage small(10, 10, QImage::Format_ARGB32); // 400 bytes
    small.fill(Qt::red);
    for (int i = 0; i < 501; ++i) cache.insert(QString::number(i), small);
    QCOMPARE(cache.count(), 500);
    QVERIFY(!cache.find("0")); // the oldest went first
    QVERIFY(cache.find("1"));  // and a hit makes it the newest
    cache.insert("new", small);
    QVERIFY(cache.find("1"));
    QVERIFY(!cache.find("2"));
    // Bytes: 60 MiB pictures, only three fit under 200 MiB.
    QImage big(4096, 3840, QImage::Format_ARGB32);
    cache.clear();
    for (int i = 0; i < 4; ++i) cache.insert("big" + QString::number(i), big);
    QCOMPARE(cache.count(), 3);
    QVERIFY(cache.bytes() <= 209715200);
    QVERIFY(!cache.find("big0"));
    // A picture above the whole limit is not kept; lowering a limit evicts at once.
    cache.setLimits(2, 209715200);
    QCOMPARE(cache.count(), 2);
    cache.setLimits(2, 1000);
    cache.insert("huge", big);
    QVERIFY(!cache.find("huge"));
    QCOMPARE(cache.count(), 0);
}

QZ_TEST(PictureCacheTest)
#include "picture_cache_test.moc"
