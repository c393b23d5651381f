#pragma once
// Joining groups and channels by public share code or by one-chat invite ticket, and the group card
// that shares a group inside a chat.

#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "server/channel_api.h"

namespace qz {

class GroupInvite {
public:
    QString groupID;
    QString name;
    QString face;
    QString intro;
    qint64 members = 0;
    bool joined = false;

    static GroupInvite fromJson(const Json& map);
    QString title() const;
};

struct InviteTarget {
    std::optional<ChannelInfo> channel;
    std::optional<GroupInvite> group;
};

struct GroupLinkState {
    QString code;
    bool isPublic = false;
};

class GroupCard {
public:
    QString groupID;
    QString name;
    QString face;
    qint64 members = 0;
    bool isPublic = false;
    QString code;
    QString ticket;

    static std::optional<GroupCard> from(const QString& text);
    QString toText() const;
    bool open() const { return isPublic && !code.isEmpty(); }
    QString link() const;
    QString copyText() const;
};

class InviteApi {
public:
    explicit InviteApi(Session session) : session_(std::move(session)) {}

    // kind "channel" or "group"; to: the thread key of the receiving chat ("g:..." or "u:...").
    QCoro::Task<QString> ticket(QString id, QString kind, QString to);
    QCoro::Task<InviteTarget> ticketInfo(QString ticket);
    QCoro::Task<InviteTarget> ticketAccept(QString ticket);
    QCoro::Task<GroupLinkState> groupLink(QString groupID);
    QCoro::Task<GroupLinkState> groupReset(QString groupID);
    QCoro::Task<GroupLinkState> groupMode(QString groupID, bool isPublic);
    QCoro::Task<GroupInvite> groupPublicInfo(QString code);
    QCoro::Task<QString> groupPublicJoin(QString code);

    static InviteTarget target(const Json& reply);
    static GroupLinkState mode(const Json& reply);

private:
    QCoro::Task<Json> send(QString path, QString key, QString value);
    Session session_;
};

} // namespace qz
