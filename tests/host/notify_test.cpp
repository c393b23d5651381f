// Notifications against a stand-in notification service on the private session bus, driven from
// the app's end of the channels: show, replace by thread, close, clicks, pictures and their cache.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariantMap>
#include <utility>

#include "native/notify/notify.h"
#include "picture_bombs.h"
#include "private_bus.h"
#include "qz_test.h"
#include "runner/channels.h"
#include "runner/command_line.h"
#include "runner/shell.h"
#include "runner/ui_queue.h"
#include "host_harness.h"

using namespace qz;

namespace {

const char* const kFakeBus = "fake-notifications";

struct NotifyCall {
    QString app;
    quint32 replaces = 0;
    QString summary, body;
    QStringList actions;
    QVariantMap hints;
    quint32 id = 0;
};

} // namespace

// What a desktop's notification server offers, recorded. Other test programs share the session
// bus, so only calls from this process count.
class FakeNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<NotifyCall> shown;
    QList<quint32> closed;
    quint32 nextId = 1;
    // While set, the answers to Notify wait until release(): a server that is slow to answer.
    bool holdReplies = false;
    QList<QDBusMessage> held;

    void release() {
        for (const QDBusMessage& reply : std::exchange(held, {})) QDBusConnection(kFakeBus).send(reply);
    }

    void click(quint32 id) {
        QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                                    "ActionInvoked");
        m << id << QString("default");
        QDBusConnection(kFakeBus).send(m);
    }

private:
    bool fromUs() const { return message().service() == QDBusConnection::sessionBus().baseService(); }

public Q_SLOTS:
    quint32 Notify(const QString& app, quint32 replaces, const QString& icon, const QString& summary, const QString& body,
                   const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(icon);
        Q_UNUSED(timeout);
        if (!fromUs()) return replaces != 0 ? replaces : 900000 + nextId++;
        NotifyCall c{app, replaces, summary, body, actions, hints, 0};
        c.id = replaces != 0 ? replaces : nextId++;
        shown << c;
        if (holdReplies) {
            setDelayedReply(true);
            held << message().createReply(QVariant::fromValue(c.id));
        }
        return c.id;
    }
    void CloseNotification(quint32 id) {
        if (fromUs()) closed << id;
    }
    QStringList GetCapabilities() { return {"body", "body-markup", "actions"}; }
};

// A small HTTP server for faces: "/face.png" a blue picture, "/missing" 404, "/huge" 9 MiB,
// "/canvas" a GIF of a few dozen bytes whose one blue pixel lies on a 5600 x 5600 canvas,
// "/progressive" a JPEG of a few hundred bytes declaring 10000 x 10000 (its decoder would keep
// 300 MB of coefficients), "/icon" an icon file saying 256 x 256 that holds a 5600 x 5600 PNG.
class FaceServer : public QTcpServer {
public:
    int hits = 0;
    QByteArray png;

    FaceServer() {
        QImage blue(64, 64, QImage::Format_ARGB32);
        blue.fill(QColor(0, 0, 255));
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        blue.save(&b, "PNG");
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray head = s->peek(4096);
                    if (!head.contains("\r\n\r\n")) return;
                    ++hits;
                    const QByteArray path = head.split(' ').value(1);
                    QByteArray status = "200 OK", body;
                    if (path == "/face.png") body = png;
                    else if (path == "/huge") body = QByteArray(9 * 1024 * 1024, 'x');
                    else if (path == "/progressive") body = qz::test::jpegDeclaring(10000, qz::test::JpegScans::progressive);
                    else if (path == "/icon") body = qz::test::iconHoldingPng(QSize(5600, 5600));
                    else if (path == "/canvas")
                        body = QByteArray("GIF89a\xe0\x15\xe0\x15\x80\x00\x00\xff\x00\x00\x00\x00\xff"
                                          "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00;",
                                          35);
                    else status = "404 Not Found";
                    s->readAll();
                    s->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url(const QString& host, const QString& path) const {
        return QString("http://%1:%2%3").arg(host).arg(serverPort()).arg(path);
    }
};

class NotifyTest : public QObject {
    Q_OBJECT
private:
    // The stand-in is the only notification service this test's bus knows: a server installed on
    // the machine for activation is never started in its place.
    std::unique_ptr<qz::test::PrivateSessionBus> bus_;
    std::unique_ptr<FakeNotifications> fake_;
    qz::test::HostHarness host_;
    QObject wakeTarget_;

    bool serve() {
        fake_ = std::make_unique<FakeNotifications>();
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kFakeBus);
        return bus.isConnected() &&
               bus.registerObject("/org/freedesktop/Notifications", fake_.get(), QDBusConnection::ExportAllSlots) &&
               bus.registerService("org.freedesktop.Notifications");
    }

    Value invoke(const QString& method, const Value& args = {}) {
        return host_.invoke("mivora/media", method, args);
    }

    void notify(const QString& thread, const QString& title = "Ada", const QString& body = "hello",
                const Value::Map& more = {}) {
        Value::Map args{{Value("title"), Value(title)}, {Value("body"), Value(body)},
                        {Value("thread"), Value(thread)}, {Value("sound"), Value("none")}};
        for (const auto& kv : more) args.push_back(kv);
        QZ_COMPARE_VALUE(invoke("notify", Value(args)), Value());
    }

    bool waitShown(int n) { return qz::test::waitUntil([&] { return fake_->shown.size() >= n; }); }

private Q_SLOTS:
    void initTestCase() {
        bus_ = std::make_unique<qz::test::PrivateSessionBus>();
        QVERIFY2(bus_->error().isEmpty(), qPrintable(bus_->error()));
    }
    void init() {
        QVERIFY(serve());
        QDir(FacesDir()).removeRecursively();
        ResetToastsForTest();
        SetUiWindow(&wakeTarget_);
        host_.start();
    }
    void cleanup() {
        host_.stop();
        ResetToastsForTest();
        SetUiWindow(nullptr);
        QDBusConnection bus(kFakeBus);
        bus.unregisterService("org.freedesktop.Notifications");
        bus.unregisterObject("/org/freedesktop/Notifications");
        QDBusConnection::disconnectFromBus(kFakeBus);
        fake_.reset();
        qunsetenv("MIVORA_MEDIA_ORIGIN");
    }

    void tagsAndText() {
        QCOMPARE(TextHash(""), Q_UINT64_C(0x14650FB0739D0383));
        QCOMPARE(ToastTag("abc"), QString("e16801510db89efd"));
        QCOMPARE(MarkupEscape("a&b<c>\"d'e"), QString("a&amp;b&lt;c&gt;&quot;d&apos;e"));
        QCOMPARE(MarkupEscape(QString("one\r\ntwo\tthree") + QChar(7) + QChar(0x1f)), QString("one\ntwo\tthree"));
        QCOMPARE(PlainNotifyText(QString("A & <B>\r\n") + QChar(1)), QString("A & <B>\n"));
    }

    // Shown, then replaced for the same thread, another thread stands beside it, closing by thread
    // and closing everything.
    void notifyReplaceAndClose() {
        notify("t1", "A & B", "x<y>\r\nz");
        QVERIFY(waitShown(1));
        const NotifyCall first = fake_->shown[0];
        QCOMPARE(first.app, QString("Mivora"));
        QCOMPARE(first.replaces, 0u);
        QCOMPARE(first.summary, QString("A & B"));
        QCOMPARE(first.body, QString("x&lt;y&gt;\nz"));
        QVERIFY(first.actions.contains("default"));
        QCOMPARE(first.hints.value("desktop-entry").toString(), QString("mivora"));
        QVERIFY(!first.hints.contains("image-path"));

        notify("t1", "A & B", "second");
        QVERIFY(waitShown(2));
        QCOMPARE(fake_->shown[1].replaces, first.id);
        notify("t2");
        QVERIFY(waitShown(3));
        QCOMPARE(fake_->shown[2].replaces, 0u);
        QVERIFY(fake_->shown[2].id != first.id);
        QCOMPARE(RememberedToastCount(), 2);

        QZ_COMPARE_VALUE(invoke("clearAlerts", Value::map({{"thread", "t1"}})), Value());
        QVERIFY(qz::test::waitUntil([&] { return fake_->closed.size() == 1; }));
        QCOMPARE(fake_->closed[0], first.id);
        QZ_COMPARE_VALUE(invoke("clearAlerts", Value::map({{"thread", "nothing here"}})), Value());
        QZ_COMPARE_VALUE(invoke("clearAlerts"), Value());
        QVERIFY(qz::test::waitUntil([&] { return fake_->closed.contains(fake_->shown[2].id); }));
        QCOMPARE(RememberedToastCount(), 0);

        // After closing, the thread starts afresh.
        notify("t1");
        QVERIFY(waitShown(4));
        QCOMPARE(fake_->shown[3].replaces, 0u);
    }

    // Cleared while the replacing notification's answer is still out: the notification is closed
    // once, and its late answer neither closes it again nor makes it clickable or clearable anew.
    // The service sends the late answer, a click on the cleared one and then a click on another
    // in that order, so once the second click arrives the answer has been handled.
    void clearWhileTheReplacementIsOut() {
        notify("t1");
        QVERIFY(waitShown(1));
        const quint32 first = fake_->shown[0].id;
        fake_->holdReplies = true;
        notify("t1", "Ada", "second");
        QVERIFY(waitShown(2));
        QCOMPARE(fake_->shown[1].replaces, first);
        QZ_COMPARE_VALUE(invoke("clearAlerts", Value::map({{"thread", "t1"}})), Value());
        QVERIFY(qz::test::waitUntil([&] { return fake_->closed.size() == 1; }));
        QCOMPARE(fake_->closed[0], first);

        fake_->holdReplies = false;
        fake_->release();
        fake_->click(first);
        notify("t2");
        QVERIFY(waitShown(3));
        fake_->click(fake_->shown[2].id);
        QVERIFY(qz::test::waitUntil([&] { return !host_.openThreads.isEmpty(); }));
        QCOMPARE(host_.openThreads, QStringList({"t2"}));
        QZ_COMPARE_VALUE(invoke("clearAlerts", Value::map({{"thread", "t2"}})), Value());
        QVERIFY(qz::test::waitUntil([&] { return fake_->closed.size() >= 2; }));
        QCOMPARE(fake_->closed, QList<quint32>({first, fake_->shown[2].id}));
    }

    // An answer that comes after the notifications were forgotten belongs to none shown since:
    // the chat's next one waits for its own answer and then replaces that one.
    void staleAnswerAfterShutdown() {
        fake_->holdReplies = true;
        notify("t1", "1");
        QVERIFY(waitShown(1));
        ResetToastsForTest();
        notify("t1", "2");
        QVERIFY(waitShown(2));
        notify("t1", "3");
        fake_->holdReplies = false;
        fake_->release();
        QVERIFY(waitShown(3));
        QCOMPARE(fake_->shown[1].replaces, 0u);
        QCOMPARE(fake_->shown[2].summary, QString("3"));
        QCOMPARE(fake_->shown[2].replaces, fake_->shown[1].id);
    }

    // More chats than are remembered: the oldest chat's notification can still be closed.
    // The service answers late, after the last chat was notified (as it does on a loaded
    // machine): the notifications still in flight then are let go past the limit once answered.
    void clearPastTheLimit() {
        const int chats = kRememberedToastLimit + 2;
        fake_->holdReplies = true;
        for (int i = 0; i < chats; ++i) notify(QString("t%1").arg(i), QString("c%1").arg(i));
        QVERIFY(waitShown(chats));
        fake_->holdReplies = false;
        fake_->release();
        QVERIFY2(qz::test::waitUntil([] { return RememberedToastCount() <= kRememberedToastLimit + 1; }),
                 qPrintable(QString::number(RememberedToastCount())));
        quint32 oldest = 0;
        for (const NotifyCall& c : fake_->shown)
            if (c.summary == "c0") oldest = c.id;
        QVERIFY(oldest != 0);
        QZ_COMPARE_VALUE(invoke("clearAlerts", Value::map({{"thread", "t0"}})), Value());
        QVERIFY(qz::test::waitUntil([&] { return fake_->closed.contains(oldest); }));
        QCOMPARE(fake_->closed.size(), 1);
        // Once closed it is forgotten: clearing again closes nothing more.
        invoke("clearAlerts", Value::map({{"thread", "t0"}}));
        invoke("clearAlerts", Value::map({{"thread", "t1"}}));
        QVERIFY(qz::test::waitUntil([&] { return fake_->closed.size() == 2; }));
        QCOMPARE(fake_->closed.count(oldest), 1);
    }

    // A burst for one thread, faster than the server answers: each later one replaces the first,
    // in order, and the newest is what stays (ones still waiting may be skipped as stale).
    void burstReplacesInOrder() {
        notify("t1", "1");
        notify("t1", "2");
        notify("t1", "3");
        notify("t2", "other");
        const auto has = [this](const QString& summary) {
            for (const NotifyCall& c : fake_->shown)
                if (c.summary == summary) return true;
            return false;
        };
        QVERIFY(qz::test::waitUntil([&] { return has("3") && has("other"); }));
        QStringList order;
        for (const NotifyCall& c : fake_->shown) {
            if (c.summary == "other") continue;
            order << c.summary;
            QCOMPARE(c.replaces, order.size() == 1 ? 0u : fake_->shown[0].id);
        }
        QVERIFY2(order == QStringList({"1", "3"}) || order == QStringList({"1", "2", "3"}), qPrintable(order.join(',')));
    }

    // A click opens the chat: the window comes up, the app is told and "takeAlert" answers it.
    void clickReachesTheApp() {
        notify("chat:42");
        QVERIFY(waitShown(1));
        QVERIFY(!host_.window->isVisible());
        fake_->click(fake_->shown[0].id);
        QVERIFY(qz::test::waitUntil([&] { return !host_.openThreads.isEmpty(); }));
        QCOMPARE(host_.openThreads, QStringList({"chat:42"}));
        QVERIFY(host_.window->isVisible());
        QZ_COMPARE_VALUE(invoke("takeAlert"), Value("chat:42"));
        QZ_COMPARE_VALUE(invoke("takeAlert"), Value(""));

        // Someone else's notification id is not ours to act on.
        fake_->click(999);
        invoke("takeAlert");
        QCOMPARE(host_.openThreads.size(), 1);
    }

    // Without a thread each notification stands alone; a click shows the window and tells nothing.
    void withoutThread() {
        notify("");
        notify("");
        QVERIFY(waitShown(2));
        QCOMPARE(fake_->shown[1].replaces, 0u);
        QVERIFY(fake_->shown[0].id != fake_->shown[1].id);
        QZ_COMPARE_VALUE(invoke("clearAlerts", Value::map({{"thread", "t"}})), Value());
        invoke("takeAlert");
        QVERIFY(fake_->closed.isEmpty());

        fake_->click(fake_->shown[0].id);
        QVERIFY(qz::test::waitUntil([&] { return host_.window->isVisible(); }));
        QZ_COMPARE_VALUE(invoke("takeAlert"), Value(""));
        QVERIFY(host_.openThreads.isEmpty());

        invoke("clearAlerts");
        QVERIFY(qz::test::waitUntil([&] { return fake_->closed.size() == 2; }));
    }

    void stateFollowsTheService() {
        QZ_COMPARE_VALUE(invoke("notifyState"), Value("granted"));
        QZ_COMPARE_VALUE(invoke("requestNotify"), Value("granted"));
        QDBusConnection(kFakeBus).unregisterService("org.freedesktop.Notifications");
        QZ_COMPARE_VALUE(invoke("notifyState"), Value("denied"));
        // No settings page of the kind exists on this desktop: the answer says so.
        QVERIFY_THROWS_EXCEPTION(PlatformException, invoke("openNotifySettings"));
    }

    // The initials: colour from the sum of the name's code units, white letter, nothing for blanks.
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::newRow("ada") << "ada" << 0;
        QTest::newRow("A") << "A" << 2;
        QTest::newRow("leading blanks") << " \tbo" << InitialsColorIndex(" \tbo");
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(int, index);
        QCOMPARE(InitialsColorIndex(name), index);
        const QRgb palette[] = {0xE17076, 0xFAA774, 0xA695E7, 0x7BC862, 0x6EC9CB, 0x65AADD, 0xEE7AAE};
        const QImage image = DrawInitials(name, 192);
        QCOMPARE(image.size(), QSize(192, 192));
        QCOMPARE(image.pixel(4, 4) & 0xFFFFFF, palette[index]);
        bool white = false;
        for (int x = 40; x < 152 && !white; ++x)
            for (int y = 40; y < 152 && !white; ++y)
                if ((image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) white = true;
        QVERIFY(white);
        QVERIFY(DrawInitials("  \r\n\t", 192).isNull());
        QVERIFY(DrawInitials("ada", 0).isNull());
    }

    // Pictures: downloaded only from the product's media host, within the size cap and decoded
    // within bounded memory, else the initials; kept in the cache, round.
    void faces() {
        FaceServer server;
        QVERIFY(server.isListening());
        qputenv("MIVORA_MEDIA_ORIGIN", server.url("127.0.0.1", "").toUtf8());

        const auto picture = [](const QString& path) { return QImage(path); };
        const auto centre = [](const QImage& i) { return i.pixel(i.width() / 2, i.height() / 4) & 0xFFFFFF; };

        const QString fromHost = AvatarFile(server.url("127.0.0.1", "/face.png"), "ada");
        QCOMPARE(server.hits, 1);
        QImage face = picture(fromHost);
        QVERIFY(!face.isNull());
        QCOMPARE(centre(face), QRgb(0x0000FF));
        QCOMPARE(qAlpha(face.pixel(0, 0)), 0); // round
        // Fresh in the cache: no second download.
        QCOMPARE(AvatarFile(server.url("127.0.0.1", "/face.png"), "ada"), fromHost);
        QCOMPARE(server.hits, 1);
        // Older than a day: made again.
        QFile old(fromHost);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-25 * 3600), QFileDevice::FileModificationTime));
        old.close();
        AvatarFile(server.url("127.0.0.1", "/face.png"), "ada");
        QCOMPARE(server.hits, 2);

        // Another host is never asked; the initials stand in.
        const QString elsewhere = AvatarFile(server.url("localhost", "/face.png"), "ada");
        QCOMPARE(server.hits, 2);
        QCOMPARE(centre(picture(elsewhere)), QRgb(0xE17076));
        // Not found, or too large: the initials.
        QCOMPARE(centre(picture(AvatarFile(server.url("127.0.0.1", "/missing"), "ada"))), QRgb(0xE17076));
        QCOMPARE(centre(picture(AvatarFile(server.url("127.0.0.1", "/huge"), "A"))), QRgb(0xA695E7));
        QCOMPARE(server.hits, 4);
        // A face whose decoding would hold a huge canvas, from a file of a few bytes: the initials.
        QCOMPARE(centre(picture(AvatarFile(server.url("127.0.0.1", "/canvas"), "A"))), QRgb(0xA695E7));
        QCOMPARE(server.hits, 5);
        // The same for a face whose decoder would keep a huge picture's coefficients, or whose
        // icon file hides a huge picture behind a small directory entry.
        QCOMPARE(centre(picture(AvatarFile(server.url("127.0.0.1", "/progressive"), "A"))), QRgb(0xA695E7));
        QCOMPARE(centre(picture(AvatarFile(server.url("127.0.0.1", "/icon"), "A"))), QRgb(0xA695E7));
        QCOMPARE(server.hits, 7);
        // Neither a picture nor a name: none.
        QCOMPARE(AvatarFile("not a url", "   "), QString());

        // Through "notify" the picture goes along as the image hint.
        notify("t1", "Ada", "hi", {{Value("faceName"), Value("ada")}});
        QVERIFY(waitShown(1));
        const QUrl image(fake_->shown[0].hints.value("image-path").toString());
        QVERIFY(image.isLocalFile());
        QVERIFY(QFileInfo(image.toLocalFile()).dir() == QDir(FacesDir()));
        QCOMPARE(centre(picture(image.toLocalFile())), QRgb(0xE17076));
    }

    void productHosts_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("media host") << "https://media.test/openim/a.png" << true;
        QTest::newRow("media host, other case") << "https://MEDIA.test/a.png" << true;
        QTest::newRow("other port") << "https://media.test:8443/a.png" << false;
        QTest::newRow("other host") << "https://evil.test/a.png" << false;
        QTest::newRow("suffix trick") << "https://media.test.evil.test/a.png" << false;
        QTest::newRow("user info") << "https://x@media.test/a.png" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://media.test/a.png" << false;
    }
    void productHosts() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        qputenv("MIVORA_MEDIA_ORIGIN", "https://media.test");
        QCOMPARE(IsProductMediaUrl(QUrl(url)), allowed);
    }
};

QZ_TEST(NotifyTest)
#include "notify_test.moc"
