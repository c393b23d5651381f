/*
 * Turns the service's announcement reply into chat messages. A 200 body is parsed into posts, each
 * with its text picked for the app language, and the posts are then sorted and wrapped as messages
 * from one fixed sender. Failure and emptiness stay distinct in fetch() and are merged in load(),
 * which puts the built-in welcome post in place of both. The functions share no state, so they can
 * be called in any order.
 */
#include "announce_api.h"

#include <QNetworkRequest>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "server/endpoints.h"
#include "server/net_client.h"

namespace qz {

bool isAnnounceID(const QString& userID) { return userID == kAnnounceSender; }
bool isAnnounceQuote(const QString& messageID) { return messageID.startsWith(QLatin1String("ann:")); }

QList<AnnouncePost> AnnounceApi::fallback() {
    AnnouncePost p;
    p.id = QStringLiteral("welcome");
    p.text = storeL(QStringLiteral("欢迎使用 Mivora。官方公告会出现在这里。"));
    p.time = kWelcomeTime;
    return {p};
}

QString AnnounceApi::pickText(const Json& post, QzLang lang) {
    static const char* const en[] = {"en", "zh", "zhHant", "ja"};
    static const char* const zh[] = {"zh", "zhHant", "en", "ja"};
    static const char* const zhHant[] = {"zhHant", "zh", "en", "ja"};
    static const char* const ja[] = {"ja", "en", "zh", "zhHant"};
    const char* const* order = en;
    switch (lang) {
    case QzLang::en: order = en; break;
    case QzLang::zh: order = zh; break;
    case QzLang::zhHant: order = zhHant; break;
    case QzLang::ja: order = ja; break;
    }
    const auto texts = post.find("texts");
    if (texts != post.end() && texts->is_object()) {
        for (int i = 0; i < 4; ++i) {
            // A text of blanks only counts as missing, so the next language is tried: for ja with
            // "ja" = " " and "en" = "Hi" the answer is "Hi". The plain "text" member comes last
            // and is returned untrimmed.
            const QString t = jsonText(*texts, order[i]).trimmed();
            if (!t.isEmpty()) return t;
        }
    }
    return jsonText(post, "text");
}

QList<AnnouncePost> AnnounceApi::parsePosts(const Json& body, QzLang lang) {
    if (!body.is_object()) return {};
    const Json* list = nullptr;
    // A top-level "posts" wins even when it is not an array; "data" is then not looked at and the
    // result is empty.
    if (const auto it = body.find("posts"); it != body.end()) {
        list = &*it;
    } else if (const auto data = body.find("data"); data != body.end() && data->is_object()) {
        if (const auto inner = data->find("posts"); inner != data->end()) list = &*inner;
    }
    if (!list || !list->is_array()) return {};
    QList<AnnouncePost> out;
    for (const Json& e : *list) {
        if (!e.is_object()) continue;
        AnnouncePost p;
        p.id = jsonText(e, "id").trimmed();
        p.text = pickText(e, lang);
        if (p.id.isEmpty() && p.text.isEmpty()) continue;
        // The number counts the posts kept so far, not the place in the reply: after one skipped
        // entry and one kept entry, the next one without an ID becomes "p1".
        if (p.id.isEmpty()) p.id = QStringLiteral("p") + QString::number(out.size());
        p.image = jsonText(e, "image");
        if (p.image.isEmpty()) p.image = jsonText(e, "url");
        if (const auto images = e.find("images"); images != e.end() && images->is_array() && !images->empty() &&
                                                  images->front().is_object()) {
            p.width = jsonInt(images->front(), "width", 0);
            p.height = jsonInt(images->front(), "height", 0);
        }
        p.time = jsonInt(e, "time", 0);
        out.append(p);
    }
    return out;
}

QCoro::Task<QList<AnnouncePost>> AnnounceApi::load() {
    const std::optional<QList<AnnouncePost>> posts = co_await fetch();
    co_return posts && !posts->isEmpty() ? *posts : fallback();
}

QCoro::Task<std::optional<QList<AnnouncePost>>> AnnounceApi::fetch() {
    try {
        QNetworkRequest request(Endpoints::call(QStringLiteral("/announce")));
        const QByteArray verb = QByteArrayLiteral("GET");
        const QByteArray noBody;
        const HttpResult r = co_await qzFetch(request, verb, noBody, kTimeoutMs);
        // No content: the service has no posts now, which is an answer, not a failure.
        if (r.ok && r.status == 204) co_return QList<AnnouncePost>{};
        // Success codes other than 200 and 204 count as failures too.
        if (!r.ok || r.status != 200) co_return std::nullopt;
        const std::optional<Json> body = parseJson(QString::fromUtf8(r.body));
        if (!body) co_return std::nullopt;
        // The language is read after the reply has arrived, so a switch made during the request
        // already takes effect.
        co_return parsePosts(*body, qzLang());
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QList<TextMessage> AnnounceApi::toMessages(const QList<AnnouncePost>& posts) {
    QList<AnnouncePost> sorted = posts;
    // Stable, so posts with equal times keep the server's order. Posts without a time hold 0 and
    // therefore come before the dated ones.
    std::stable_sort(sorted.begin(), sorted.end(), [](const AnnouncePost& a, const AnnouncePost& b) { return a.time < b.time; });
    const QString sender = L(QStringLiteral("官方公告"));
    QList<TextMessage> out;
    out.reserve(sorted.size());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const AnnouncePost& p = sorted[i];
        TextMessageFields f;
        // The prefix is added only where it is missing: "5" becomes "ann:5", while "ann:5" stays
        // as it is.
        f.clientMsgID = isAnnounceQuote(p.id) ? p.id : QStringLiteral("ann:") + p.id;
        f.sendID = kAnnounceSender;
        f.text = p.text;
        // Undated posts get their place in the sorted list, 1, 2, 3 and so on. That keeps their
        // times distinct and rising, and far below a present-day time in milliseconds.
        f.sendTime = p.time > 0 ? p.time : qint64(i + 1);
        f.seq = f.sendTime;
        f.isRead = false;
        f.mediaKind = p.image.isEmpty() ? QString() : QStringLiteral("image");
        f.mediaURL = p.image;
        f.mediaWidth = p.width;
        f.mediaHeight = p.height;
        f.senderName = sender;
        out.append(TextMessage(std::move(f)));
    }
    return out;
}

} // namespace qz
