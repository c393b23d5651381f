// Start-up installs the avatar loader: a kit avatar shows the face of its URL through the URL gate.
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
#include "base/picture_cache.h"
#include "../server/server_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

// QBuffer writes straight into the byte array, so the PNG is complete once save() returns.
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
    // A solid colour in a 2:1 shape: however the avatar crops or scales it, the centre stays red.
    server.route(QStringLiteral("GET"), QStringLiteral("/faces/red.png"), dev::Auth::None,
                 [](dev::Request&) { return dev::Reply::bytes(png(QSize(600, 300), Qt::red), "image/png"); });
    server.route(QStringLiteral("GET"), QStringLiteral("/faces/junk.png"), dev::Auth::None,
                 [](dev::Request&) { return dev::Reply::bytes("not a picture", "image/png"); });
}

// Answers at once with no update, so start-up does not depend on a real update check.
QCoro::Task<std::optional<UpdateInfo>> noUpdate() { co_return std::nullopt; }

} // namespace

// Runs the real start-up against a local server, then creates avatars and looks at what they
// paint. The loader, the update check and the picture cache are shared by the whole process, so
// init() and cleanup() reset them around each test.
class AvatarLoaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A picture left in the cache could satisfy the avatar without the loader fetching anything.
    void init() { PictureCache::instance().clear(); }
    void cleanup() {
        setKxAvatarLoader({});
        AppUpdate::setCheckForTesting({});
        AppUpdate::resetForTesting();
    }

    // After start-up a kit avatar shows the face of its URL, not only its colour.
    void startUpInstallsTheLoader() {
        dev::DevServer server;
        serveFaces(server);
        QVERIFY(server.start());
        // Makes the local server the app's own origin, which has to happen before start-up and
        // before the avatar asks for its URL.
        OriginScope origin(server.origin());
        StoreSandbox store;
        AppUpdate::setCheckForTesting(&noUpdate);
        QWidget view;
        view.resize(600, 400);
        view.show();
        QVERIFY(await(mivoraMain(&view)));
        KxAvatar face({.name = QStringLiteral("amy"), .radius = 20, .faceURL = server.origin() + QStringLiteral("/faces/red.png")});
        face.show();
        QVERIFY(waitUntil([&] { return face.hasPicture(); }));
        // With a radius of 20 the avatar is 40 wide, so this samples its centre.
        QCOMPARE(QColor(face.grab().toImage().pixel(20, 20)), QColor(Qt::red));
        // Same name and radius as before; only the host differs, lying outside the app's origin,
        // and the avatar stays without a picture.
        KxAvatar elsewhere({.name = QStringLiteral("amy"), .radius = 20, .faceURL = QStringLiteral("https://198.51.100.7/a.png")});
        elsewhere.show();
        QVERIFY(!elsewhere.hasPicture());
    }
};

QZ_TEST(AvatarLoaderTest)
#include "avatar_loader_test.moc"
