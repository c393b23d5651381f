// Media uploads: reserve with the server, post the form straight to the storage URL it hands out,
// then report completion. A file given by path is streamed from disk, never read whole.

#include <chrono>
#include <QFile>
#include <QCoro/QCoroSignal>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "server/endpoints.h"
#include "server/net_client.h"
#include "server/social_api.h"
#include "server/social_api_read.h"
#include "server/social_api_upload.h"
#include "base/l10n.h"

namespace qz {

using namespace socialread;

namespace {
// Overwritten by each upload just before its form is posted, so with overlapping uploads it holds
// the one that got that far last. A post that then fails leaves its trace behind.
UploadFormTrace lastTrace;
}

UploadFormTrace lastUploadFormForTesting() { return lastTrace; }

// Replaces every UTF-16 unit outside ASCII letters, digits, dot, underscore and hyphen, so the
// length stays the same: "报告 v2.pdf" becomes "___v2.pdf", and an emoji made of two units becomes
// two underscores. A slash is replaced too, so the name adds no level to an object path. An empty
// name stays empty.
QString uploadSafeName(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_' || u == '-';
        if (!keep) c = QLatin1Char('_');
    }
    return out;
}

QCoro::Task<QString> SocialApi::uploadBytes(QByteArray bytes, QString contentType, QString name, UploadOptions options) {
    const QString safe = uploadSafeName(name);
    // Taken and raised before the first await, so overlapping uploads never share a number.
    const int counter = uploadCount++;
    // System time rather than qz::Clock. The counter in the object name still tells two uploads
    // apart when both read the same microsecond.
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // For user u1, the fourth upload (counter 3) of "a b.png" gives "u1/<micros>-3-a_b.png".
    const QString objectName = session.userID + QLatin1Char('/') + QString::number(micros) + QLatin1Char('-') +
                               QString::number(counter) + QLatin1Char('-') + safe;
    Json reserve = Json::object();
    reserve["name"] = js(objectName);
    reserve["contentType"] = js(contentType);
    reserve["group"] = "";
    Json complete = Json::object();
    const QUrl reserveUrl = Endpoints::im(QStringLiteral("/object/initiate_form_data"));
    const QUrl completeUrl = Endpoints::im(QStringLiteral("/object/complete_form_data"));
    co_return co_await uploadForm(std::move(bytes), options.path, safe, options.size, options.timeoutMs, reserveUrl,
                                  std::move(reserve), completeUrl, std::move(complete));
}

// Differs from uploadBytes in the endpoints and in sending the bare cleaned name, with no user
// prefix, time or counter. The channel ID goes into both the reservation and the completion body.
QCoro::Task<QString> SocialApi::uploadChannelBytes(QString channelID, QByteArray bytes, QString contentType, QString name,
                                                   UploadOptions options) {
    const QString safe = uploadSafeName(name);
    Json reserve = Json::object();
    reserve["channelID"] = js(channelID);
    reserve["name"] = js(safe);
    reserve["contentType"] = js(contentType);
    Json complete = Json::object();
    complete["channelID"] = js(channelID);
    const QUrl reserveUrl = Endpoints::call(QStringLiteral("/channel/upload"));
    const QUrl completeUrl = Endpoints::call(QStringLiteral("/channel/upload/done"));
    co_return co_await uploadForm(std::move(bytes), options.path, safe, options.size, options.timeoutMs, reserveUrl,
                                  std::move(reserve), completeUrl, std::move(complete));
}

// Both public uploads end here. The parameters are taken by value because the coroutine still
// needs them after it has suspended, when a caller's temporaries may be gone.
QCoro::Task<QString> SocialApi::uploadForm(QByteArray bytes, QString path, QString safeName, qint64 size, qint64 timeoutMs,
                                           QUrl reserveUrl, Json reserveBody, QUrl completeUrl, Json completeBody) {
    // Bytes in memory count for themselves. For a path the size is the caller's figure, so a path
    // given without a size of at least 1 is refused below as nothing to upload.
    qint64 uploadSize = bytes.isEmpty() ? size : bytes.size();
    if (uploadSize < 1) uploadSize = 0;
    // Bytes win when both bytes and a path are given; the path is then not opened.
    const bool fromDisk = bytes.isEmpty() && !path.isEmpty();
    if (uploadSize == 0 || (bytes.isEmpty() && !fromDisk))
        throw ChatApiException(L(QStringLiteral("没有可以上传的文件")));
    // A path that cannot be read is caught before a reservation is made for it.
    auto file = std::make_unique<QFile>(path);
    // The file stays open in the coroutine's frame until the upload ends, since the form part only
    // borrows a pointer to it.
    if (fromDisk && !file->open(QIODevice::ReadOnly)) throw ChatApiException(L(QStringLiteral("没有可以上传的文件")));

    reserveBody["size"] = uploadSize;
    const Json reserved = co_await data(reserveUrl, std::move(reserveBody), session.token);
    const QString url = textAt(reserved, "url");
    const QString fileField = reserved.contains("file") ? textAt(reserved, "file") : QStringLiteral("file");
    // An iterator into reserved, which must therefore outlive the last use of formData, the key
    // lookup at the end. The end() test below has to come before the dereference.
    auto formData = reserved.find("formData");
    if (url.isEmpty() || formData == reserved.end() || !formData->is_object())
        throw ChatApiException(L(QStringLiteral("上传没有准备好")));
    const QUrl target(Endpoints::media(url));
    // Only a web address ever receives the user's file.
    if (!target.isValid() || (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https")))
        throw ChatApiException(L(QStringLiteral("上传没有准备好")));

    // The server's fields are passed on as they were given, each value turned into text, and the
    // file part is added after them.
    QList<HttpFormPart> parts;
    for (const auto& [key, value] : formData->items()) {
        HttpFormPart part;
        part.name = qs(key).toUtf8();
        part.data = text(value).toUtf8();
        parts.append(part);
    }
    HttpFormPart filePart;
    filePart.name = fileField.toUtf8();
    filePart.fileName = safeName.toUtf8();
    // The real content type was told to the server in the reservation; the part itself is always
    // sent as plain binary.
    filePart.contentType = "application/octet-stream";
    if (fromDisk) {
        lastTrace = {true, file->size()};
        filePart.device = file.get();
    } else {
        lastTrace = {false, bytes.size()};
        filePart.data = bytes;
    }
    parts.append(filePart);

    // A connection of its own: no app headers, no token, not the shared pool.
    const FormResult sent = co_await qzPostForm(target, parts, timeoutMs);
    const int status = sent.status;
    const bool timedOut = sent.timedOut;
    const QString error = sent.errorText;

    if (timedOut || status == 0) throw ChatApiException(L(QStringLiteral("连不上 %s（%s）"), target.toString(), error));
    // Any 2xx counts, so 204 passes while 302 and 403 fail. Failing here means completion is not
    // reported for a file the storage did not accept.
    if (status < 200 || status > 299) throw ChatApiException(L(QStringLiteral("上传失败")));

    // Added to the caller's body, so a channel upload keeps its channelID beside the reservation's
    // id.
    completeBody["id"] = js(textAt(reserved, "id"));
    const Json completed = co_await data(completeUrl, std::move(completeBody), session.token);
    // The object key from the form fields takes precedence over the URL in the completion reply.
    // Either is used only after the completion call has returned, and with neither the upload
    // counts as failed although the file was sent.
    const QString key = textAt(*formData, "key");
    if (!key.isEmpty()) co_return Endpoints::objectUrl(key);
    const QString publicUrl = textAt(completed, "url");
    if (!publicUrl.isEmpty()) co_return publicUrl;
    throw ChatApiException(L(QStringLiteral("上传没有返回地址")));
}

} // namespace qz

