// Steps that belong to other topics of the session (typing and presence, friends, reload, read
// state, alerts, channels, push), called in place. Each moves to its topic's file when built.

#include "home_session.h"

namespace qz {

void HomeSession::syncFriends() {}
QCoro::Task<void> HomeSession::applyFriendBreaks() { co_return; }
QCoro::Task<void> HomeSession::openFriendship(FriendRequest) { co_return; }
QCoro::Task<void> HomeSession::kicked(QList<LoginDevice>) { co_return; }
void HomeSession::noticeNewDevices(const QList<LoginDevice>&) {}
QCoro::Task<void> HomeSession::checkStanding(bool) { co_return; }
QCoro::Task<void> HomeSession::syncDevice() { co_return; }
void HomeSession::syncChannels() {}
bool HomeSession::keepsChannels() const { return false; }
void HomeSession::touchDevice() {}


QString HomeSession::friendTitle(const QString& peer) const {
    for (const Person& p : friends)
        if (p.userID == peer) return p.title();
    return model_.nicknames.value(peer, peer);
}

QString HomeSession::nameOf(const QString& userID) const {
    if (userID == session_.userID && !myName.trimmed().isEmpty()) return myName.trimmed();
    return friendTitle(userID);
}

QString HomeSession::faceOf(const QString& userID) const {
    for (const Person& p : friends)
        if (p.userID == userID) return p.faceURL;
    return {};
}

void HomeSession::saveChannels() {}

} // namespace qz
