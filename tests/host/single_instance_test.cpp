// One instance per user: a later start hands its command line over and ends.

#include <QLocalServer>
#include <QLocalSocket>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtEndian>
#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "qz_test.h"
#include "runner/command_line.h"
#include "runner/shell.h"
#include "runner/single_instance.h"
#include "runner/ui_queue.h"

using namespace qz;

class SingleInstanceTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    std::unique_ptr<QMainWindow> window_;
    QStringList links_;

    // Sends raw bytes as a later instance would, and waits until the first instance hangs up.
    void sendRaw(const QByteArray& bytes) {
        QLocalSocket socket;
        socket.connectToServer(InstanceServerName());
        QVERIFY(socket.waitForConnected(3000));
        socket.write(bytes);
        QVERIFY(socket.waitForBytesWritten(3000));
        QVERIFY(qz::test::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    }

private Q_SLOTS:
    void init() {
        SetInstanceNameForTest(dir_.filePath("instance"));
        window_ = std::make_unique<QMainWindow>();
        links_.clear();
        InitShell(window_.get(), [this](const QString& link) { links_ << link; });
        SetProcessArgumentsForTest({"/usr/bin/mivora"});
        QVERIFY(EnsureSingleInstance());
    }
    void cleanup() {
        StopInstanceServer();
        ShutdownShell();
        ResetShellForTest();
        window_.reset();
        SetProcessArgumentsForTest({});
        DrainUiQueue();
    }

    void secondStartForwardsLink() {
        QVERIFY(EnsureSingleInstance()); // this process is the first instance and stays it
        QVERIFY(ForwardCommandLine(InstanceServerName(), JoinCommandLine({"/usr/bin/mivora", "mivora:chat?id=7 x"})));
        QVERIFY(qz::test::waitUntil([&] { return !links_.isEmpty(); }));
        QCOMPARE(links_, QStringList({"mivora:chat?id=7 x"}));
        QVERIFY(window_->isVisible());
    }

    // "--autostart" keeps the window down, but the link still arrives.
    void autostartWithLink() {
        QVERIFY(ForwardCommandLine(InstanceServerName(), "\"/usr/bin/mivora\" --AutoStart MIVORA:x"));
        QVERIFY(qz::test::waitUntil([&] { return !links_.isEmpty(); }));
        QCOMPARE(links_, QStringList({"MIVORA:x"}));
        QVERIFY(!window_->isVisible());
    }

    void plainSecondStartShowsWindow() {
        QVERIFY(ForwardCommandLine(InstanceServerName(), "mivora"));
        QVERIFY(qz::test::waitUntil([&] { return window_->isVisible(); }));
        QVERIFY(links_.isEmpty());
    }

    // Malformed records are dropped and the connection closed; a proper one still works after.
    void malformedRecordsIgnored_data() {
        QTest::addColumn<QByteArray>("bytes");
        const auto rec = [](const char* magic, quint32 size, const QByteArray& payload) {
            QByteArray b(magic, 4);
            char be[4];
            qToBigEndian(size, be);
            b.append(be, 4);
            return b + payload;
        };
        const QByteArray link = EncodeForwardRecord("p mivora:bad").mid(8);
        QTest::newRow("wrong tag") << rec("MIVA", link.size(), link);
        QTest::newRow("odd size") << rec("MIVO", 3, "abc");
        QTest::newRow("too large") << rec("MIVO", kMaxForwardBytes + 2, link);
        QTest::newRow("empty") << rec("MIVO", 0, {});
        QTest::newRow("short header") << QByteArray("MIV");
        QTest::newRow("truncated payload") << rec("MIVO", link.size() + 10, link);
    }
    void malformedRecordsIgnored() {
        QFETCH(QByteArray, bytes);
        sendRaw(bytes); // the stalled ones are cut off by the first instance's deadline
        QCoreApplication::processEvents();
        QVERIFY(links_.isEmpty());
        QVERIFY(!window_->isVisible());
        sendRaw(EncodeForwardRecord("p --autostart mivora:good"));
        QVERIFY(qz::test::waitUntil([&] { return !links_.isEmpty(); }));
        QCOMPARE(links_, QStringList({"mivora:good"}));
    }

    // The reader alone, as the bytes arrive: too few yet, not a record, or whole.
    void recordReader_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        const QByteArray whole = EncodeForwardRecord("p mivora:\u7fa4?id=1");
        const int incomplete = int(ForwardRecord::Incomplete), malformed = int(ForwardRecord::Malformed),
                  complete = int(ForwardRecord::Complete);
        QTest::newRow("whole") << whole << complete << "p mivora:\u7fa4?id=1";
        QTest::newRow("with more after it") << whole + "junk" << complete << "p mivora:\u7fa4?id=1";
        QTest::newRow("nothing yet") << QByteArray() << incomplete << "";
        QTest::newRow("part of the tag") << QByteArray("MI") << incomplete << "";
        QTest::newRow("another tag, short") << QByteArray("MX") << malformed << "";
        QTest::newRow("head only") << whole.left(8) << incomplete << "";
        QTest::newRow("one byte short") << whole.chopped(1) << incomplete << "";
    }
    void recordReader() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, state);
        QFETCH(QString, text);
        QString got;
        QCOMPARE(int(ReadForwardRecord(bytes, &got)), state);
        QCOMPARE(got, text);
    }

    // A text after the NUL is not part of the command line.
    void recordCutAtNul() {
        QByteArray record = EncodeForwardRecord(QString("p --autostart") + QChar(0) + " mivora:hidden");
        sendRaw(record);
        sendRaw(EncodeForwardRecord("p --autostart mivora:after"));
        QVERIFY(qz::test::waitUntil([&] { return !links_.isEmpty(); }));
        QCOMPARE(links_, QStringList({"mivora:after"}));
    }

    // A socket left behind by an instance that died does not stop the next start.
    void staleSocketIsReplaced() {
        StopInstanceServer();
        QFile stale(InstanceServerName());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QVERIFY(EnsureSingleInstance());
        QVERIFY(ForwardCommandLine(InstanceServerName(), "p --autostart mivora:s"));
        QVERIFY(qz::test::waitUntil([&] { return !links_.isEmpty(); }));
        QCOMPARE(links_, QStringList({"mivora:s"}));
    }

    // Two starts at once find the same stale socket. The other start is settling it (holds the
    // lock, removes the stale file, listens); this one must wait and hand over, never remove the
    // fresh socket and run as well.
    void staleSocketRaceHasOneWinner() {
        StopInstanceServer();
        const QString name = InstanceServerName();
        QFile stale(name);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        std::promise<void> holding;
        bool reached = false;
        std::thread other([&] {
            // The other start's lock: the kernel's advisory lock on the file beside the socket.
            const int fd = ::open(QFile::encodeName(name + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return holding.set_value();
            holding.set_value();
            // This start looks at the stale socket meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QLocalServer::removeServer(name);
            QLocalServer server;
            const bool listening = server.listen(name);
            ::close(fd);
            if (!listening) return;
            reached = server.waitForNewConnection(5000);
        });
        holding.get_future().wait();
        const bool runs = EnsureSingleInstance();
        other.join();
        QVERIFY(!runs);
        QVERIFY(reached);
    }
};

QZ_TEST(SingleInstanceTest)
#include "single_instance_test.moc"
