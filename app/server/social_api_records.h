#pragma once
// The records the IM server's HTTP API hands out and the whole app passes around: people, groups,
// members, friend requests, login devices, pinned messages and read cursors. Plain values; the
// lenient readers that build them from server JSON live in social_api_read.h.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace qz {

// A map from a key (a group ID) to a seq that keeps the order in which the keys were read, so a
// profile written back keeps its key order.
using SeqMap = QList<QPair<QString, qint64>>;
qint64 seqIn(const SeqMap& map, const QString& key);   // 0 when absent
void setSeqIn(SeqMap& map, const QString& key, qint64 seq);

// The custom ID trimmed when it is not blank, else the fallback unchanged.
QString qzPublicIdOf(const QString& customID, const QString& fallback);

// The nickname to show: trimmed; the server's deleted-account placeholder in the reader's language.
QString shownNickname(const QString& nickname);

struct LoginDevice {
    QString id;
    QString name;
    int platform = 0;
    qint64 at = 0;
    QString ip;
    QString country;
    QString os;
    QString code;
    QString ver;
    qint64 first = 0;
    QString alias;

    QString title() const;
    QString shortCode() const;
    bool operator==(const LoginDevice&) const = default;
};

struct Person {
    QString userID;
    QString customID;
    QString nickname;
    QString remark;
    QString bio;
    bool findable = true;
    QString addPolicy = QStringLiteral("verify");
    QString groupInvite = QStringLiteral("open");
    QString faceURL;
    QStringList dropped;
    QStringList wiped;
    SeqMap reads;
    QList<LoginDevice> devices;
    QStringList blocked;
    qint64 lastSeen = 0;

    QString publicID() const;
    QString title() const;
    Person withCustom(const QString& custom) const;
    bool operator==(const Person&) const = default;
};

struct GroupPin {
    QString id;
    QString text;
    QString name;
    qint64 seq = 0;
    bool operator==(const GroupPin&) const = default;
};

struct GroupRoom {
    QString groupID;
    QString name;
    int memberCount = 0;
    QString ownerUserID;
    QString introduction;
    int status = 0;
    QString faceURL;
    int colorIndex = -1;
    QString memberPrivacy = QStringLiteral("open");
    QString invitePolicy = QStringLiteral("admin");
    QList<GroupPin> pins;
    bool allowReactions = true;
    int autoDeleteDays = 0;
    bool allowEdits = true;
    QString kickPolicy = QStringLiteral("owner");
    QString mutePolicy = QStringLiteral("admin");
    QString clearPolicy = QStringLiteral("owner");
    bool isPublic = false;

    QString title() const;
    bool showMemberID() const { return memberPrivacy == QLatin1String("open"); }
    bool hidesOtherMembers() const { return memberPrivacy == QLatin1String("hidden"); }

    // The named values of a copy; groupID, memberCount and ownerUserID never change.
    struct Changes {
        std::optional<bool> allowEdits;
        std::optional<bool> allowReactions;
        std::optional<int> autoDeleteDays;
        std::optional<QString> clearPolicy;
        std::optional<int> colorIndex;
        std::optional<QString> faceURL;
        std::optional<QString> introduction;
        std::optional<QString> invitePolicy;
        std::optional<bool> isPublic;
        std::optional<QString> kickPolicy;
        std::optional<QString> memberPrivacy;
        std::optional<QString> mutePolicy;
        std::optional<QString> name;
        std::optional<QList<GroupPin>> pins;
        std::optional<int> status;
    };
    GroupRoom copyWith(const Changes& c) const;
    bool operator==(const GroupRoom&) const = default;
};

struct GroupMember {
    QString userID;
    QString customID;
    QString nickname;
    int roleLevel = 20;
    qint64 muteEndTime = 0;
    QString faceURL;

    QString publicID() const;
    QString title() const;
    bool isMuted() const;   // against qz::Clock::now()
    QString roleLabel() const;
    QString muteLabel() const;
    bool operator==(const GroupMember&) const = default;
};

struct FriendRequest {
    QString fromUserID;
    QString fromNickname;
    QString toUserID;
    QString toNickname;
    QString fromFaceURL;
    QString toFaceURL;
    QString reqMsg;
    int handleResult = 0;
    qint64 createTime = 0;
    QString fromCustomID;
    QString toCustomID;

    QString fromPublicID() const;
    QString toPublicID() const;
    QString title() const;
    bool operator==(const FriendRequest&) const = default;
};

struct ReadCursor {
    qint64 hasReadSeq = 0;
    bool operator==(const ReadCursor&) const = default;
};

// What a group-invitation card says (the card JSON of a "group_invite" message).
struct GroupInvitePayload {
    QString face;
    QString groupID;
    int members = 0;
    QString name;
    bool open = false;
};

// Pinned messages in chat order: pins with a known seq first, ascending, then the rest in stored
// order. msgSeqs/msgTimes come from the loaded messages (client message ID to seq and send time).
struct PinMessageRef {
    QString clientMsgID;
    qint64 seq = 0;
    qint64 sendTime = 0;
};
QList<GroupPin> pinsInChatOrder(const QList<GroupPin>& pins, const QList<PinMessageRef>& messages = {});

} // namespace qz
