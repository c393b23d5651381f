// The object store answers Range requests, so a player streaming a video can seek in it.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include "clock.h"
#include "dev_fixture.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::dev;
using namespace qz::test;

// Fetches a ten-byte object over HTTP with different Range values and checks the status, the bytes
// and the headers that come back. The rows of spans_data() feed spans(), which starts a fresh
// server per row, writes the object straight into the database and then requests it, so no upload
// route is involved. Offsets are zero-based and inclusive, so the last valid one is 9.
class DevServerObjectRangeTest : public QObject {
    Q_OBJECT
private slots:
    void spans_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentRange");
        // An empty range here means that no Range header is sent, not that an empty one is.
        QTest::newRow("none") << QByteArray() << 200 << QByteArray("0123456789") << QByteArray();
        QTest::newRow("a to b") << QByteArray("bytes=2-5") << 206 << QByteArray("2345") << QByteArray("bytes 2-5/10");
        QTest::newRow("from a") << QByteArray("bytes=7-") << 206 << QByteArray("789") << QByteArray("bytes 7-9/10");
        QTest::newRow("the last n") << QByteArray("bytes=-3") << 206 << QByteArray("789") << QByteArray("bytes 7-9/10");
        QTest::newRow("past the end is cut") << QByteArray("bytes=8-99") << 206 << QByteArray("89") << QByteArray("bytes 8-9/10");
        // A span that covers the whole object is expected as a plain 200 without Content-Range,
        // unlike "bytes=7-".
        QTest::newRow("all of it") << QByteArray("bytes=0-") << 200 << QByteArray("0123456789") << QByteArray();
        QTest::newRow("beyond the end") << QByteArray("bytes=10-") << 416 << QByteArray() << QByteArray("bytes */10");
        QTest::newRow("backwards") << QByteArray("bytes=5-2") << 416 << QByteArray() << QByteArray("bytes */10");
        QTest::newRow("not bytes") << QByteArray("items=1-2") << 416 << QByteArray() << QByteArray("bytes */10");
        QTest::newRow("two spans") << QByteArray("bytes=0-1,4-5") << 416 << QByteArray() << QByteArray("bytes */10");
    }
    void spans() {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentRange);
        TestServer srv;
        // The stored key has no "/openim/" in front; the request below adds that prefix.
        srv->db().exec(QStringLiteral("INSERT OR REPLACE INTO im_objects (key, content_type, owner_id, data, create_time) VALUES (?, ?, ?, ?, ?)"),
                       {QStringLiteral("clips/a.mp4"), QStringLiteral("video/mp4"), QStringLiteral("1"), QByteArray("0123456789"), Clock::now()});
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(srv.origin() + QStringLiteral("/openim/clips/a.mp4")));
        if (!range.isEmpty()) req.setRawHeader("Range", range);
        QPointer<QNetworkReply> reply = nam.get(req);
        QVERIFY(waitUntil([&] { return reply && reply->isFinished(); }));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        // For a 416 the body is left out of the comparison, so the empty body in those rows is not
        // an expectation.
        if (status != 416) QCOMPARE(reply->readAll(), body);
        QCOMPARE(reply->rawHeader("Content-Range"), contentRange);
        if (status != 416) QCOMPARE(reply->rawHeader("Accept-Ranges"), QByteArray("bytes"));
        reply->deleteLater();
    }
};

QZ_TEST(DevServerObjectRangeTest)
#include "devserver_object_range_test.moc"
