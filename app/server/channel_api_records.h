#pragma once
// The forms around channels that several parts of the app share: the channel and post records as
// the service API sends them (and as the channels cache keeps them), channel and quote IDs, the
// channel card that shares a channel in a chat, and the share links with their readers. All of it
// is pure: nothing here touches the network, and nothing throws on odd input.

#include <QMap>
#include <QString>
#include <optional>

#include "server/json_util.h"

namespace qz {

class TextMessage;

class ChannelInfo {
public:
    QString id;
    QString name;
    QString about;
    QString face;
    bool isPublic = false;   // "public"
    bool forward = true;
    bool react = true;
    qint64 subs = 0;
    qint64 seq = 0;
    qint64 ver = 0;
    qint64 pin = 0;
    QString pinText;
    QString pinKind;
    qint64 at = 0;
    QString role;
    bool muted = false;
    qint64 read = 0;
    qint64 unread = 0;
    QString invite;
    qint64 joinedAt = 0;
    bool banned = false;

    static ChannelInfo fromJson(const Json& map);
    Json toJson() const;
    ChannelInfo copyWith(std::optional<bool> muted, std::optional<qint64> read = std::nullopt,
                         std::optional<qint64> subs = std::nullopt, std::optional<qint64> unread = std::nullopt) const;

    QString title() const;
    bool joined() const { return role == QLatin1String("owner") || role == QLatin1String("sub"); }
    bool mine() const { return role == QLatin1String("owner"); }
    QString link() const;
    bool operator==(const ChannelInfo&) const = default;
};

// Reaction emoji to count; only counts of 1 or more are kept. Ordered as the server sent them.
using ReactCounts = QList<QPair<QString, qint64>>;

class ChannelPost {
public:
    qint64 seq = 0;
    QString id;
    bool gone = false;
    qint64 at = 0;
    QString kind = QStringLiteral("text");
    QString text;
    qint64 edited = 0;
    ReactCounts reacts;
    QString my;
    QString url;
    QString name;
    qint64 size = 0;
    qint64 secs = 0;
    qint64 w = 0;
    qint64 h = 0;
    QString albumID;
    qint64 albumIndex = 0;
    qint64 albumCount = 0;
    qint64 views = 0;

    static ChannelPost fromJson(const Json& map);
    qint64 reactCount(const QString& emoji) const;
    TextMessage toMessage(const QString& senderID) const;
    bool operator==(const ChannelPost&) const = default;
};

// "ch-" and exactly 12 lower-case hexadecimal digits.
bool isChannelID(const QString& text);
QString channelQuoteID(const QString& channelID, qint64 seq);
struct ChannelQuote {
    QString channelID;
    qint64 seq = 0;
};
std::optional<ChannelQuote> channelQuoteOf(const QString& text);
// 10 to 32 of A-Z a-z 0-9 _ -.
bool isInviteCode(const QString& text);

class ChannelCard {
public:
    QString channelID;
    QString name;
    QString face;
    qint64 subs = 0;
    bool isPublic = false;
    QString code;
    QString ticket;
    QString about;

    static std::optional<ChannelCard> from(const QString& text);
    static ChannelCard of(const ChannelInfo& info, const QString& ticket = {});
    QString toCard() const;
    QString fallback() const;
    QString link() const;
    bool legacy() const { return isPublic ? code.isEmpty() : ticket.isEmpty(); }
};

QString qzChannelLinkOf(const QString& code);
QString qzGroupLinkOf(const QString& code);

struct InviteLink {
    QString code;
    QString kind;   // "channel", "group" or "expired"
    bool operator==(const InviteLink&) const = default;
};
// The invite in one of the product's share links, or none.
std::optional<InviteLink> qzInviteLink(const QString& text);
// The invite of a text pasted into the composer (a link, or a public card's label and link).
std::optional<InviteLink> pastedInvite(const QString& text);

namespace channelrec {
// True when a line begins with the label of a public channel or group card in any UI language.
bool isCardLabel(const QString& line);
}

// "公开频道" or "私有频道".
QString channelKindLabel(bool isPublic);
// "%s 位订阅者", or "还没有订阅者" below 1.
QString channelSubsLine(qint64 count);
// A post's view count in at most four characters and a unit: 999, 1.5K, 12.3K, 100K, 2.5M. The
// unit follows the count, not the rounding, so 999,999 reads 1000K.
QString channelViewsLabel(qint64 views);

// One subscriber as the owner's list gives it.
struct ChannelSubscriber {
    QString userID;
    QString nickname;
    QString face;
    qint64 at = 0;
};

} // namespace qz
