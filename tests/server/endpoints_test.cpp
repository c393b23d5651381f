/*
 * Checks the text of the URLs that the static Endpoints methods build from an EndpointConfig:
 * service roots, media links, object links, the filter on product links and the defaults read from
 * the environment. A test installs a config with setConfigForTesting, calls Endpoints and compares
 * the answer with an exact string. The installed config outlives the call that set it, so it has
 * to be in place before the lookup and is reset after each run. QtTest pairs a function with its
 * "_data" twin: the twin fills a table, then the function runs once per row.
 */
#include <QTest>

#include "qz_test.h"
#include "base/l10n.h"
#include "server/endpoints.h"

using namespace qz;

namespace {
// Only the API origin varies between rows; host, site and media origin are fixed, so an expected
// text shows which of the four values a URL was built from. Fields not set here keep the defaults
// of EndpointConfig.
void useConfig(const QString& origin) {
    EndpointConfig c;
    c.apiOrigin = origin;
    c.host = QStringLiteral("api.mivora.test");
    c.site = QStringLiteral("www.mivora.test");
    c.mediaOrigin = QStringLiteral("https://media.mivora.test");
    Endpoints::setConfigForTesting(c);
}
} // namespace

class EndpointsTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    // QtTest runs this after each data row, also after a failed one, so a row's config cannot leak
    // into the next test.
    void cleanup() { Endpoints::setConfigForTesting(std::nullopt); }

    void roots_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        const QString host = QStringLiteral("api.mivora.test");
        QTest::newRow("no origin: im") << "" << "im" << "http://" + host + ":10002/x";
        QTest::newRow("no origin: chat") << "" << "chat" << "http://" + host + ":10008/account/login";
        QTest::newRow("no origin: call") << "" << "call" << "http://" + host + ":10018/push/desk";
        QTest::newRow("no origin: moments") << "" << "moments" << "http://" + host + "/moments/feed";
        // Three spaces count as no origin, so the value must be trimmed before it is tested for
        // emptiness.
        QTest::newRow("no origin: ws") << "   " << "ws" << "ws://" + host + ":10001";
        QTest::newRow("no origin: version") << "" << "version" << "http://" + host + "/qz-version.json";
        QTest::newRow("no origin: root") << " " << "root" << "";
        QTest::newRow("origin: im") << "https://a.test/" << "im" << "https://a.test/api/x";
        QTest::newRow("origin: chat") << " https://a.test/ " << "chat" << "https://a.test/chat/account/login";
        QTest::newRow("origin: call") << "https://a.test" << "call" << "https://a.test/svc/push/desk";
        QTest::newRow("origin: moments") << "https://a.test" << "moments" << "https://a.test/moments/feed";
        // The socket scheme follows the origin's: https gives wss, http gives ws, and an explicit
        // port such as 8790 is kept.
        QTest::newRow("origin: wss") << "https://a.test/" << "ws" << "wss://a.test/ws";
        QTest::newRow("origin: ws plain") << "http://127.0.0.1:8790" << "ws" << "ws://127.0.0.1:8790/ws";
        QTest::newRow("origin: version") << "https://a.test/" << "version" << "https://a.test/qz-version.json";
        QTest::newRow("origin: two slashes keep one") << "https://a.test//" << "root" << "https://a.test/";
        QTest::newRow("livekit ignores the origin") << "https://a.test" << "livekit" << "ws://" + host + ":7880";
        QTest::newRow("page") << "https://a.test" << "page" << "https://www.mivora.test/terms";
    }
    // The "what" column picks the method to call. An unmatched name leaves got empty, so a new
    // kind of row needs its own branch here.
    void roots() {
        QFETCH(QString, origin);
        QFETCH(QString, what);
        QFETCH(QString, expected);
        useConfig(origin);
        QString got;
        if (what == "im") got = Endpoints::im("/x").toString();
        if (what == "chat") got = Endpoints::chat("/account/login").toString();
        if (what == "call") got = Endpoints::call("/push/desk").toString();
        if (what == "moments") got = Endpoints::moments("/feed").toString();
        if (what == "ws") got = Endpoints::webSocket();
        if (what == "version") got = Endpoints::versionUri();
        if (what == "root") got = Endpoints::apiRoot();
        if (what == "livekit") got = Endpoints::livekit();
        if (what == "page") got = Endpoints::page("/terms");
        QCOMPARE(got, expected);
        QCOMPARE(Endpoints::viaApi(), !origin.trimmed().isEmpty());
    }

    void media_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // "Single form" is a path with one leading "openim"; the rewrite doubles it. The local
        // host and port 10002 are replaced by the origin.
        QTest::newRow("local api port, single form") << "https://a.test/" << "http://localhost:10002/openim/x.jpg" << "https://a.test/openim/openim/x.jpg";
        QTest::newRow("query kept, fragment dropped") << "https://a.test" << "http://localhost:10002/openim/x.jpg?w=1&h=2#frag"
                                                      << "https://a.test/openim/openim/x.jpg?w=1&h=2";
        // A path already in double form is not doubled again, and the written default port 443
        // stays in the text.
        QTest::newRow("foreign host 443, double form") << "https://a.test" << "https://cdn.other.test:443/openim/openim/x.jpg"
                                                       << "https://cdn.other.test:443/openim/openim/x.jpg";
        QTest::newRow("foreign host, single form") << "https://a.test" << "https://cdn.other.test/openim/x.jpg"
                                                   << "https://cdn.other.test/openim/openim/x.jpg";
        // Port 10005 makes the difference here: this foreign host is replaced by the origin, while
        // the one in the row above keeps its host and only has its path doubled.
        QTest::newRow("foreign host on object port") << "https://a.test" << "http://1.2.3.4:10005/openim/x.jpg" << "https://a.test/openim/openim/x.jpg";
        QTest::newRow("default host without origin") << "" << "http://api.mivora.test:9000/openim/x.jpg"
                                                     << "http://api.mivora.test:9000/openim/openim/x.jpg";
        // With no origin, loopback becomes the configured host but port 10002 stays. The path does
        // not start with "openim", so it is not doubled.
        QTest::newRow("loopback without origin") << "" << "http://127.0.0.1:10002/a/b.png" << "http://api.mivora.test:10002/a/b.png";
        QTest::newRow("bare file name") << "https://a.test" << "photo.jpg" << "photo.jpg";
        QTest::newRow("local path") << "https://a.test" << "/home/me/photo.jpg" << "/home/me/photo.jpg";
        QTest::newRow("file url") << "https://a.test" << "file:///home/me/photo.jpg" << "file:///home/me/photo.jpg";
        // The space stays unencoded: a link that needs no rewrite comes back as the same text.
        QTest::newRow("foreign other path unchanged") << "https://a.test" << "https://x.test/a b.jpg" << "https://x.test/a b.jpg";
    }
    void media() {
        QFETCH(QString, origin);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        useConfig(origin);
        QCOMPARE(Endpoints::media(url), expected);
    }

    // Three spellings of one key must give the same URL: leading slashes and an existing "openim/"
    // prefix must not add to the path.
    void objectUrl_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "a/b.jpg";
        QTest::newRow("prefixed") << "openim/a/b.jpg";
        QTest::newRow("leading slashes") << "//a/b.jpg";
    }
    void objectUrl() {
        QFETCH(QString, key);
        useConfig("https://a.test");
        QCOMPARE(Endpoints::objectUrl(key), QStringLiteral("https://media.mivora.test/openim/openim/a/b.jpg"));
        // What the object store hands out survives the media rewrite unchanged.
        QCOMPARE(Endpoints::media(Endpoints::objectUrl(key)), Endpoints::objectUrl(key));
    }

    void productUrl_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");   // "" = refused
        const QString api = "https://api.mivora.test";
        QTest::newRow("object store") << api << "https://media.mivora.test/openim/openim/a.jpg" << "https://media.mivora.test/openim/openim/a.jpg";
        QTest::newRow("single form rewritten") << api << "https://media.mivora.test/openim/a.jpg" << "https://media.mivora.test/openim/openim/a.jpg";
        // A local link is accepted because it is moved to the API origin, with its path doubled as
        // in media().
        QTest::newRow("local host goes through the API") << api << "http://localhost:10002/openim/x.jpg" << "https://api.mivora.test/openim/openim/x.jpg";
        QTest::newRow("api origin") << api << "https://api.mivora.test/svc/x" << "https://api.mivora.test/svc/x";
        QTest::newRow("web site") << api << "https://www.mivora.test/download/setup.exe" << "https://www.mivora.test/download/setup.exe";
        QTest::newRow("host letter case") << api << "https://MEDIA.mivora.test/openim/openim/a" << "https://media.mivora.test/openim/openim/a";
        QTest::newRow("other host") << api << "https://evil.example/openim/openim/a.jpg" << "";
        // The allowed host is just the beginning of this name, so hosts must be compared whole,
        // not by prefix.
        QTest::newRow("look-alike host") << api << "https://media.mivora.test.evil.example/a" << "";
        // The port is part of the match: the right host on 8443 is refused.
        QTest::newRow("other port") << api << "https://media.mivora.test:8443/a" << "";
        QTest::newRow("user info") << api << "https://x@media.mivora.test/a" << "";
        QTest::newRow("file") << api << "file:///etc/passwd" << "";
        QTest::newRow("ftp") << api << "ftp://media.mivora.test/a" << "";
        QTest::newRow("bare path") << api << "/tmp/a.jpg" << "";
        // An allowed URL inside the text does not help; the scheme here is "concat".
        QTest::newRow("ffmpeg protocol") << api << "concat:https://media.mivora.test/a|b" << "";
        QTest::newRow("empty") << api << "" << "";
        QTest::newRow("no origin: default host") << "" << "http://api.mivora.test:10005/openim/openim/a" << "http://api.mivora.test:10005/openim/openim/a";
        QTest::newRow("no origin: other host") << "" << "http://elsewhere.test/a" << "";
    }
    void productUrl() {
        QFETCH(QString, origin);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        useConfig(origin);
        const auto got = Endpoints::productUrl(url);
        // A refusal is an empty optional, turned into an empty string to match the "" in the
        // table.
        QCOMPARE(got ? got->toString(QUrl::FullyEncoded) : QString(), expected);
    }

    void builtInFollowsEnvironment() {
        qputenv("MIVORA_API_ORIGIN", " https://env.test/ ");
        qputenv("MIVORA_SITE_ORIGIN", "http://site.test:8080");
        const EndpointConfig c = Endpoints::builtInConfig();
        // The variables are removed before the first comparison, because a failing QCOMPARE
        // returns from the function at once and would leave them set. The lookups below work from
        // the copy in c.
        qunsetenv("MIVORA_API_ORIGIN");
        qunsetenv("MIVORA_SITE_ORIGIN");
        Endpoints::setConfigForTesting(c);
        QCOMPARE(Endpoints::apiRoot(), QStringLiteral("https://env.test"));
        QCOMPARE(Endpoints::objectOrigin(), QStringLiteral("https://env.test"));
        QCOMPARE(Endpoints::page("/privacy"), QStringLiteral("http://site.test:8080/privacy"));
        // The host stays at loopback although both origins name other hosts, so it is not derived
        // from them.
        QCOMPARE(Endpoints::host(), QStringLiteral("127.0.0.1"));
    }

    // Without a room origin of its own the built-in room is the API origin's "/room" (the loopback
    // backend's), so the two built-in defaults reach one backend; a set room origin wins.
    void builtInRoomFollowsTheApiOrigin_data() {
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("expected");
        QTest::newRow("loopback backend") << "http://127.0.0.1:8815" << "" << "ws://127.0.0.1:8815/room";
        QTest::newRow("secure origin") << "https://env.test/" << "" << "wss://env.test/room";
        // A room origin that is set is used without "/room" and loses its trailing slash.
        QTest::newRow("room set") << "http://127.0.0.1:8815" << "ws://rooms.test:7880/" << "ws://rooms.test:7880";
        QTest::newRow("no api origin") << "" << "" << "ws://127.0.0.1:7880";
    }
    void builtInRoomFollowsTheApiOrigin() {
        QFETCH(QString, api);
        QFETCH(QString, room);
        QFETCH(QString, expected);
        const QByteArray keptApi = qgetenv("MIVORA_API_ORIGIN");
        const QByteArray keptRoom = qgetenv("MIVORA_LIVEKIT_ORIGIN");
        // qgetenv returns an empty array both for an unset variable and for an empty one, so these
        // flags are needed to restore the right state.
        const bool hadApi = qEnvironmentVariableIsSet("MIVORA_API_ORIGIN");
        const bool hadRoom = qEnvironmentVariableIsSet("MIVORA_LIVEKIT_ORIGIN");
        qputenv("MIVORA_API_ORIGIN", api.toUtf8());
        qputenv("MIVORA_LIVEKIT_ORIGIN", room.toUtf8());
        const EndpointConfig c = Endpoints::builtInConfig();
        hadApi ? qputenv("MIVORA_API_ORIGIN", keptApi) : qunsetenv("MIVORA_API_ORIGIN");
        hadRoom ? qputenv("MIVORA_LIVEKIT_ORIGIN", keptRoom) : qunsetenv("MIVORA_LIVEKIT_ORIGIN");
        Endpoints::setConfigForTesting(c);
        QCOMPARE(Endpoints::livekit(), expected);
    }
};

// The moc output is included below because a Q_OBJECT class defined in a .cpp file needs it in the
// same file, after the class.
QZ_TEST(EndpointsTest)
#include "endpoints_test.moc"
