#pragma once
// The official announcements chat: posts fetched from the service, not the IM server, put in
// place of the chat's previous posts; what is new decides the unread count and one alert. The
// session owns one (announcements()).

#include <QObject>
#include <QCoro/QCoroTask>

namespace qz {

class ChatCore;
class Thread;

class Announcements : public QObject {
public:
    explicit Announcements(ChatCore& session);

    // The official chat, made when missing; its title follows the language.
    const Thread& ensureAnnounce(bool reveal = false) { return announceChat(reveal); }
    // The service's posts in place of the chat's; new ones show the chat again and alert once.
    QCoro::Task<void> refreshAnnounce(bool reveal = false);

private:
    Thread& announceChat(bool reveal);
    ChatCore& session_;
};

} // namespace qz
