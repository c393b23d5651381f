#pragma once
// Official announcements: fetched from the service API, shown as a read-only chat from a fixed
// official sender. Loading never fails: without usable posts the chat holds one welcome post.

#include <QList>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "server/proto_min.h"
#include "server/json_util.h"
#include "base/l10n.h"

namespace qz {

struct AnnouncePost {
    QString id;
    QString text;
    QString image;  // the picture URL, empty for none
    qint64 width = 0;
    qint64 height = 0;
    qint64 time = 0;  // ms since the epoch, 0 when not given
    bool operator==(const AnnouncePost&) const = default;
};

class AnnounceApi {
public:
    AnnounceApi() = delete;

    static constexpr qint64 kTimeoutMs = 8000;
    static constexpr qint64 kWelcomeTime = 1792854000000LL;  // 24 October 2026, 15:00 UTC

    // The current posts in the server's order; never empty, never throws.
    static QCoro::Task<QList<AnnouncePost>> load();
    // The same without the welcome post: none when the request failed, empty when the service
    // answered without usable posts.
    static QCoro::Task<std::optional<QList<AnnouncePost>>> fetch();
    // The posts as chat messages of the official sender, oldest first.
    static QList<TextMessage> toMessages(const QList<AnnouncePost>& posts);
    // Only the welcome post.
    static QList<AnnouncePost> fallback();

    // The posts of a reply body (an object with "posts" or "data"."posts"); empty when none usable.
    static QList<AnnouncePost> parsePosts(const Json& body, QzLang lang);
    // A post's text in the language's order of preference.
    static QString pickText(const Json& post, QzLang lang);
};

inline const QString kAnnounceSender = QStringLiteral("mivora-official");

// The official sender's user ID.
bool isAnnounceID(const QString& userID);
// A message ID of an announcement ("ann:...").
bool isAnnounceQuote(const QString& messageID);

} // namespace qz
