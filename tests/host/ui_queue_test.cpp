// The UI task queue: one FIFO for every thread, drained on the UI thread, every task exactly once.

#include <QPointer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

#include "qz_test.h"
#include "runner/ui_queue.h"

using namespace qz;

class UiQueueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        SetUiWindow(nullptr);
        DrainUiQueue();
    }
    void cleanup() {
        SetUiWindow(nullptr);
        DrainUiQueue();
    }

    // Tasks posted one after another by three threads run in that order, all in one drain.
    void threeThreadsKeepPostingOrder() {
        std::vector<int> ran;
        for (int t = 0; t < 3; ++t) std::thread([&ran, t] { PostToUi([&ran, t] { ran.push_back(t); }); }).join();
        QVERIFY(ran.empty()); // no wake target: nothing runs by itself
        DrainUiQueue();
        QCOMPARE(ran, (std::vector<int>{0, 1, 2}));
        DrainUiQueue();
        QCOMPARE(ran.size(), size_t(3));
    }

    // Under contention every task runs once, on the UI thread, and each thread's tasks keep their order.
    void concurrentPostersEachTaskOnce() {
        constexpr int kPerThread = 2000;
        std::vector<std::pair<int, int>> ran;
        bool offUiThread = false;
        QThread* ui = QThread::currentThread();
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i)
                    PostToUi([&, t, i] {
                        if (QThread::currentThread() != ui) offUiThread = true;
                        ran.emplace_back(t, i);
                    });
            });
        for (auto& th : threads) th.join();
        DrainUiQueue();
        QVERIFY(!offUiThread);
        QCOMPARE(ran.size(), size_t(3 * kPerThread));
        int next[3] = {0, 0, 0};
        for (const auto& [t, i] : ran) {
            QCOMPARE(i, next[t]);
            ++next[t];
        }
    }

    // A task that posts a task: the new one runs in the same drain, after what was already queued.
    void taskPostingTaskRunsInSameDrain() {
        QStringList ran;
        PostToUi([&ran] {
            ran << "a";
            PostToUi([&ran] { ran << "c"; });
        });
        PostToUi([&ran] { ran << "b"; });
        DrainUiQueue();
        QCOMPARE(ran, QStringList({"a", "b", "c"}));
    }

    // The wake really drains, from a worker thread, onto the UI thread; a second wake finds
    // nothing left and runs nothing twice.
    void twoWakesRunTaskOnce() {
        QObject target;
        SetUiWindow(&target);
        std::atomic<int> runs = 0;
        QThread* ranOn = nullptr;
        std::thread([&] {
            PostToUi([&] {
                ++runs;
                ranOn = QThread::currentThread();
            });
        }).join();
        QVERIFY(qz::test::waitUntil([&] { return runs == 1; }));
        QCOMPARE(ranOn, QThread::currentThread());

        PostToUi([&] { ++runs; }); // queues a wake
        DrainUiQueue();            // the task runs before that wake arrives
        QCOMPARE(runs.load(), 2);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(runs.load(), 2);
    }

    // A task posted before there is a wake target waits for the first later drain; a wake target
    // that went with its window stops the wakes without harm.
    void noWakeTargetKeepsTasksQueued() {
        int runs = 0;
        PostToUi([&] { ++runs; });
        auto* window = new QWidget;
        SetUiWindow(window);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
        PostToUi([&] { ++runs; });
        QVERIFY(qz::test::waitUntil([&] { return runs == 2; }));

        delete window; // takes the wake target with it
        std::thread([&] { PostToUi([&] { ++runs; }); }).join();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 2);
        DrainUiQueue();
        QCOMPARE(runs, 3);
    }

    // A throwing task does not stop the tasks behind it.
    void throwingTaskDoesNotStopDrain() {
        int runs = 0;
        PostToUi([] { throw std::runtime_error("boom"); });
        PostToUi([&] { ++runs; });
        QTest::ignoreMessage(QtWarningMsg, "mivora: a UI task failed: boom");
        DrainUiQueue();
        QCOMPARE(runs, 1);
    }
};

QZ_TEST(UiQueueTest)
#include "ui_queue_test.moc"
