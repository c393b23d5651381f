// Giving freed memory back: asks close together make one release, once things are quiet, and
// the release runs on a worker, never on the UI thread.

#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>

#include "clock.h"
#include "base/heap_release.h"
#include "qz_test.h"

using namespace qz;

class HeapReleaseTest : public QObject {
    Q_OBJECT
private:
    std::atomic<int> releases_{0};
    std::atomic<bool> onUiThread_{false};

    int settledReleases() {
        QThreadPool::globalInstance()->waitForDone();
        return releases_;
    }

private slots:
    void init() {
        releases_ = 0;
        onUiThread_ = false;
        QThread* ui = QThread::currentThread();
        setHeapReleaseForTest([this, ui] {
            if (QThread::currentThread() == ui) onUiThread_ = true;
            ++releases_;
        });
    }
    void cleanup() { setHeapReleaseForTest({}); }

    void asksCloseTogetherMakeOneReleaseWhenQuiet() {
        FakeClock clock;
        releaseFreedHeapSoon();
        clock.advance(kHeapReleaseQuietMs - 1000);
        releaseFreedHeapSoon();
        releaseFreedHeapSoon();
        clock.advance(kHeapReleaseQuietMs - 1);
        QCOMPARE(settledReleases(), 0);
        clock.advance(1);
        QCOMPARE(settledReleases(), 1);
        QVERIFY(!onUiThread_);
        // Nothing more runs while nothing is asked for.
        QCOMPARE(clock.pendingTimers(), 0);
        clock.advance(10 * kHeapReleaseQuietMs);
        QCOMPARE(settledReleases(), 1);
        // A later burst makes a release of its own.
        releaseFreedHeapSoon();
        clock.advance(kHeapReleaseQuietMs);
        QCOMPARE(settledReleases(), 2);
    }
};

QZ_TEST(HeapReleaseTest)
#include "heap_release_test.moc"
