// Uploads through the reservation, the multipart POST to storage and completion, against the
// backend's object store; large files streamed from disk.

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QTest>

#include <QCoro/QCoroNetworkReply>
#include <nlohmann/json.hpp>

#include "qz_test.h"
#include "server/channel_api.h"
#include "server/endpoints.h"
#include "server/social_api_upload.h"
#include "base/l10n.h"
#include "social_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
// A failed request raises no error here: the caller gets whatever body arrived, possibly none, so
// tests compare the returned bytes. The reply is declared after the manager, which makes it go
// first when the coroutine ends.
QCoro::Task<QByteArray> fetch(QString url) {
    QNetworkAccessManager nam;
    // The braces matter: with round brackets this line would declare a function instead of a
    // request.
    const QNetworkRequest request{QUrl(url)};
    std::unique_ptr<QNetworkReply> reply(co_await nam.get(request));
    co_return reply->readAll();
}
// Goes around SocialApi, so a test can send a hand-written body under any user's token, such as
// Bob completing an upload that Alice reserved.
QCoro::Task<nlohmann::ordered_json> rawPost(QString url, QString token, QByteArray body) {
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("Content-Type", "application/json");
    req.setRawHeader("operationID", "1");
    req.setRawHeader("token", token.toUtf8());
    std::unique_ptr<QNetworkReply> reply(co_await nam.post(req, body));
    // With exceptions off, a body that isn't JSON gives a discarded value instead of throwing
    // inside the coroutine.
    co_return nlohmann::ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
}
} // namespace

// Each test builds its own SocialWorld, uploads through the client API and then checks both ends:
// the URL or failure text the caller gets, and the requests the backend logged. An upload is a
// reservation, a POST of the bytes to storage and a completion, so a count of zero on a later path
// shows where a refused upload stopped. The server's fault hooks break one step at a time, and raw
// posts stand in for a second user where the client API has no such call.
class SocialUploadTest : public QObject {
    Q_OBJECT
private slots:
    void smallBytesRoundTrip() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        const QByteArray bytes = "hello object store";
        const QString url = QZ_AWAIT(alice.uploadBytes(bytes, "text/plain", "my note.txt"));
        QVERIFY2(url.startsWith(Endpoints::objectOrigin() + "/openim/openim/" + demo::kAliceID + "/"), qPrintable(url));
        // The 0 is the upload counter before its first use, and the space in the name has become
        // an underscore.
        QVERIFY(url.endsWith("-0-my_note.txt"));
        QVERIFY(!lastUploadFormForTesting().streamedFromDisk);
        QCOMPARE(QZ_AWAIT(fetch(url)), bytes);
        QCOMPARE(w.requestsTo("/api/object/complete_form_data"), 1);
        const auto reserve = w.srv()->requestsTo("/api/object/initiate_form_data").last().json();
        // The size, 18 bytes here, is announced in the reservation, before any content is sent.
        QCOMPARE(reserve["size"].get<qint64>(), bytes.size());
        QCOMPARE(QString::fromStdString(reserve["group"].get<std::string>()), QString());
        // The storage POST carries no app header.
        const auto post = w.srv()->requestsTo("/objectstore/upload").last();
        QVERIFY(!post.headers.contains("token"));
        QVERIFY(!post.headers.contains("operationid"));
        // The counter goes up per upload.
        QVERIFY(QZ_AWAIT(alice.uploadBytes("x", "text/plain", "a.txt")).endsWith("-1-a.txt"));
        QCOMPARE(alice.uploadCount, 2);
    }

    void largeFileIsStreamedFromDisk() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        QTemporaryFile file;
        QVERIFY(file.open());
        // 26,214,417 bytes: 25 whole chunks of 1 MiB and a last part of 17, so the size is not a
        // multiple of the chunk.
        const qint64 size = 25LL * 1024 * 1024 + 17;
        QByteArray chunk(1024 * 1024, 0);
        // The product wraps at 256, giving a pattern in which neighbouring bytes differ; a file of
        // equal bytes would hide shifted or swapped content from the hash.
        for (int i = 0; i < chunk.size(); ++i) chunk[i] = char(i * 7);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // The expected hash grows along with the file, so the full content never has to be held in
        // memory on the writing side.
        for (qint64 left = size; left > 0;) {
            const QByteArray part = chunk.left(int(std::min<qint64>(left, chunk.size())));
            file.write(part);
            hash.addData(part);
            left -= part.size();
        }
        // Closing flushes the buffered writes, so a reader opening the path sees the full size.
        // The file stays on disk until the QTemporaryFile object is destroyed, which keeps the
        // path valid for the upload.
        file.close();
        UploadOptions options;
        options.path = file.fileName();
        options.size = size;
        options.timeoutMs = 120000;
        // The bytes argument is empty on purpose: the content comes from options.path. Without a
        // path, the same empty argument is refused, as refusals() shows.
        const QString url = QZ_AWAIT(alice.uploadBytes({}, "video/mp4", "大 video.mp4", options));
        const UploadFormTrace trace = lastUploadFormForTesting();
        QVERIFY(trace.streamedFromDisk);
        QCOMPARE(trace.partBytes, size);
        // Two underscores, one for the Chinese character and one for the space: the replacement
        // works per character, not per UTF-8 byte, which would give four.
        QVERIFY(url.endsWith("-0-__video.mp4"));
        const QByteArray back = QZ_AWAIT(fetch(url));
        QCOMPARE(back.size(), size);
        QCOMPARE(QCryptographicHash::hash(back, QCryptographicHash::Sha256), hash.result());
    }

    void refusals() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        QCOMPARE(failureOf(alice.uploadBytes({}, "text/plain", "a.txt")), L("没有可以上传的文件"));
        // The refusal comes before the reservation, yet it still uses up a counter value, as the
        // next check shows.
        QCOMPARE(w.requestsTo("/api/object/initiate_form_data"), 0);
        QCOMPARE(alice.uploadCount, 1);

        // One-shot faults are spent by the next matching request, so the uploads further down
        // reach the real route again.
        w.srv()->setFault("/objectstore/upload", dev::Fault::status(403, "AccessDenied").oneShot());
        QCOMPARE(failureOf(alice.uploadBytes("abc", "text/plain", "a.txt")), L("上传失败"));
        QCOMPARE(w.requestsTo("/api/object/complete_form_data"), 0);

        // The reservation reports success but has no URL to post to. The next case has one with a
        // file scheme. Both end in the same failure text, so a success code alone does not make a
        // reservation usable.
        w.srv()->setFault("/api/object/initiate_form_data",
                          dev::Fault::status(200, R"({"errCode":0,"data":{"id":"1","formData":{}}})").oneShot());
        QCOMPARE(failureOf(alice.uploadBytes("abc", "text/plain", "a.txt")), L("上传没有准备好"));
        w.srv()->setFault("/api/object/initiate_form_data",
                          dev::Fault::status(200, "{\"errCode\":0,\"data\":{\"id\":\"1\",\"url\":\"file:///etc/x\",\"formData\":{}}}").oneShot());
        QCOMPARE(failureOf(alice.uploadBytes("abc", "text/plain", "a.txt")), L("上传没有准备好"));

        // Another user's upload cannot be completed.
        QZ_AWAIT(alice.uploadBytes("abc", "text/plain", "a.txt"));
        // The ID is read from the completion request Alice's client just sent, so the upload above
        // must succeed first.
        const std::string id = w.srv()->requestsTo("/api/object/complete_form_data").last().json()["id"];
        const auto reply = QZ_AWAIT(rawPost(w.srv().origin() + "/api/object/complete_form_data",
                                            w.srv().signInToken(demo::kBob), R"({"id":")" + QByteArray::fromStdString(id) + R"("})"));
        QCOMPARE(reply["errCode"].get<int>(), 1002);
    }

    // A channel's media: the owner uploads through the service's channel reservation and gets the
    // object's URL; a subscriber is refused, and cannot complete the owner's upload.
    void channelMedia() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        SocialApi& bob = w.api(demo::kBob);
        ChannelApi owner(w.session(demo::kAlice));
        ChannelApi reader(w.session(demo::kBob));
        const ChannelInfo ch = QZ_AWAIT(owner.create("Birds", "", true));
        // Bob joins first, so the refusal below is about a subscriber's rights and not about being
        // a stranger to the channel.
        QZ_AWAIT(reader.join(ch.id));

        const QByteArray bytes = "channel photo bytes";
        const QString url = QZ_AWAIT(alice.uploadChannelBytes(ch.id, bytes, "image/png", "频道 photo.png"));
        QCOMPARE(QZ_AWAIT(fetch(url)), bytes);
        // Channel uploads leave the personal upload counter alone.
        QCOMPARE(alice.uploadCount, 0);
        const auto reserve = w.srv()->requestsTo("/svc/channel/upload").last().json();
        // Three underscores: two Chinese characters and the space.
        QCOMPARE(QString::fromStdString(reserve["name"].get<std::string>()), QStringLiteral("___photo.png"));
        QCOMPARE(QString::fromStdString(reserve["channelID"].get<std::string>()), ch.id);
        QCOMPARE(w.requestsTo("/svc/channel/upload/done"), 1);

        QCOMPARE(failureOf(bob.uploadChannelBytes(ch.id, bytes, "image/png", "x.png")), L("没有这个权限"));
        // Takes the last completion in the log as the owner's, so no other channel upload may
        // complete before this line.
        const std::string id = w.srv()->requestsTo("/svc/channel/upload/done").last().json()["id"];
        const QByteArray body = "{\"channelID\":\"" + ch.id.toUtf8() + "\",\"id\":\"" + QByteArray::fromStdString(id) + "\"}";
        const auto reply = QZ_AWAIT(rawPost(w.srv().origin() + "/svc/channel/upload/done", w.srv().signInToken(demo::kBob), body));
        QCOMPARE(reply["errCode"].get<int>(), 1002);
    }
};

QZ_TEST(SocialUploadTest)
#include "social_upload_test.moc"
