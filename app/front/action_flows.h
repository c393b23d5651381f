#pragma once
// What the account's actions ask on screen before the data side acts (action_flows.cpp). The
// session owns one (flows()).

#include <QObject>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "chat/thread.h"
#include "front/group_pages.h"
#include "server/social_api.h"

namespace qz {

class HomeCore;

class ActionFlows : public QObject {
public:
    explicit ActionFlows(HomeCore& session);

    // Deletes the peer of a direct chat as a friend, clearing the chat, after asking twice.
    QCoro::Task<void> deleteFriendFromChat(Thread chat);
    // Blacklists the peer of a direct chat after asking twice.
    QCoro::Task<void> blockFromChat(Thread chat);
    // Clears a chat's history after asking (twice for a group or a direct chat; a group only by
    // its owner or an admin allowed to).
    QCoro::Task<void> historyChoices(Thread chat);
    // Deletes a chat from the list: a channel is left, a group left or (mine) dismissed, a direct
    // chat deleted with or without the friend, each after asking.
    QCoro::Task<void> deleteThread(Thread chat);
    QCoro::Task<void> deleteDirectThread(Thread chat, bool friendOnly = false);
    // A voice or video call to the open direct chat, once the person allowed the devices.
    QCoro::Task<void> startCall(QString kind);
    // Removes a member after asking twice.
    QCoro::Task<void> kickMember(GroupRoom room, GroupMember member);
    // The report dialog, then the report of a group message.
    QCoro::Task<void> reportMessage(QString groupID, TextMessage message);
    // The auto-delete page of a chat.
    QCoro::Task<void> openAutoDelete(QString key);
    // What the auto-delete page of the chat shows and does (none when the chat can't have one).
    QCoro::Task<std::optional<AutoDeleteArgs>> autoDeleteArgs(QString key);

private:
    HomeCore& session_;
};

} // namespace qz
