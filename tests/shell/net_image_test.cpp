// Faces for the kit's avatars: fetched only from the product's hosts, decoded at the asked width,
// shared between views through the picture cache; start-up installs the loader.
#include <QBuffer>

#include "account/app_update.h"
#include "dev_server.h"
#include "dev_request.h"
#include "qz_test.h"
#include "server/local_store.h"
#include "shell/app_theme.h"
#include "shell/cover_rail.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"
#include "shell/main.h"
#include "shell/net_image.h"
#include "kit/picture_cache.h"
#include "../server/server_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

QByteArray png(QSize size, QColor colour) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return out;
}

void serveFaces(dev::DevServer& server) {
    server.route(QStringLiteral("GET"), QStringLiteral("/faces/red.png"), dev::Auth::None,
                 [](dev::Request&) { return dev::Reply::bytes(png(QSize(600, 300), Qt::red), "image/png"); });
    server.route(QStringLiteral("GET"), QStringLiteral("/faces/junk.png"), dev::Auth::None,
                 [](dev::Request&) { return dev::Reply::bytes("not a picture", "image/png"); });
}

QCoro::Task<std::optional<UpdateInfo>> noImageUpdate() { co_return std::nullopt; }

// What one request delivered.
struct Got {
    int calls = 0;
    QImage image;
    std::function<void(QImage)> done() {
        return [this](QImage img) {
            ++calls;
            image = std::move(img);
        };
    }
};

} // namespace

class NetImageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { PictureCache::instance().clear(); }
    void cleanup() {
        setKxAvatarLoader({});
        AppUpdate::setCheckForTesting({});
        AppUpdate::resetForTesting();
    }

    void fetchesOnceDecodesAtWidthAndCaches() {
        dev::DevServer server;
        serveFaces(server);
        QVERIFY(server.start());
        OriginScope origin(server.origin());
        const QString url = server.origin() + QStringLiteral("/faces/red.png");
        QObject ctx;
        const int fetches = netImageFetches();
        // Two views asking at once share one fetch; the picture comes at the asked width.
        Got a, b;
        netImageSized(url, 128, &ctx, a.done());
        netImageSized(url, 128, &ctx, b.done());
        QCOMPARE(a.calls, 0); // never at once from the network
        QVERIFY(waitUntil([&] { return a.calls && b.calls; }));
        QCOMPARE(netImageFetches(), fetches + 1);
        QCOMPARE(a.image.size(), QSize(128, 64));
        QCOMPARE(QColor(a.image.pixel(60, 30)), QColor(Qt::red));
        QCOMPARE(b.image.size(), QSize(128, 64));
        // A later view gets it from the cache at once; a wider ask is a picture of its own, and a
        // picture narrower than the width keeps its size.
        Got c;
        netImageSized(url, 128, &ctx, c.done());
        QCOMPARE(c.calls, 1);
        QCOMPARE(c.image.size(), QSize(128, 64));
        Got d;
        netImageSized(url, 1024, &ctx, d.done());
        QVERIFY(waitUntil([&] { return d.calls == 1; }));
        QCOMPARE(d.image.size(), QSize(600, 300));
        QCOMPARE(netImageFetches(), fetches + 2);
        QVERIFY(PictureCache::instance().find(netImageKey(url, 128)));
        // A view gone before the picture arrives is not called.
        Got e;
        {
            QObject gone;
            netImageSized(url, 256, &gone, e.done());
        }
        Got f;
        netImageSized(url, 256, &ctx, f.done());
        QVERIFY(waitUntil([&] { return f.calls == 1; }));
        QCOMPARE(e.calls, 0);
    }

    void failuresGiveNoPicture_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("another host") << "http://198.51.100.7/faces/red.png" << false;
        QTest::newRow("a local file") << "file:///etc/hostname" << false;
        QTest::newRow("credentials in the address") << "https://user:pw@mivora.test/faces/red.png" << false;
        QTest::newRow("missing") << "/faces/none.png" << true;
        QTest::newRow("no picture") << "/faces/junk.png" << true;
    }
    void failuresGiveNoPicture() {
        QFETCH(QString, path);
        QFETCH(bool, fetched);
        dev::DevServer server;
        serveFaces(server);
        QVERIFY(server.start());
        OriginScope origin(server.origin());
        const QString url = path.startsWith('/') ? server.origin() + path : path;
        QObject ctx;
        const int fetches = netImageFetches();
        Got g;
        netImageSized(url, 128, &ctx, g.done());
        QVERIFY(waitUntil([&] { return g.calls == 1; }));
        QVERIFY(g.image.isNull());
        QCOMPARE(netImageFetches(), fetches + (fetched ? 1 : 0));
        QCOMPARE(PictureCache::instance().count(), 0);
        // Nothing is remembered: the next view tries again.
        Got again;
        netImageSized(url, 128, &ctx, again.done());
        QVERIFY(waitUntil([&] { return again.calls == 1; }));
        QCOMPARE(netImageFetches(), fetches + (fetched ? 2 : 0));
    }

    // After start-up a kit avatar shows the face of its URL, not only its colour.
    void startUpInstallsTheLoader() {
        dev::DevServer server;
        serveFaces(server);
        QVERIFY(server.start());
        OriginScope origin(server.origin());
        StoreSandbox store;
        AppUpdate::setCheckForTesting(&noImageUpdate);
        QWidget view;
        view.resize(600, 400);
        view.show();
        QVERIFY(await(mivoraMain(&view)));
        KxAvatar face({.name = QStringLiteral("amy"), .radius = 20, .faceURL = server.origin() + QStringLiteral("/faces/red.png")});
        face.show();
        QVERIFY(waitUntil([&] { return face.hasPicture(); }));
        QCOMPARE(QColor(face.grab().toImage().pixel(20, 20)), QColor(Qt::red));
        KxAvatar elsewhere({.name = QStringLiteral("amy"), .radius = 20, .faceURL = QStringLiteral("https://198.51.100.7/a.png")});
        elsewhere.show();
        QVERIFY(!elsewhere.hasPicture());
    }
};

QZ_TEST(NetImageTest)
#include "net_image_test.moc"
