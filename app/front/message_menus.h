#pragma once
// The menus of a pressed message: which rows a message, a notice or an announcement offers for the
// chat and my role, and what each row starts. A menu keeps the chat it opened in: after its waits
// it opens only while that chat is still the open one and still holds the message, and its rows
// never act on a chat opened meanwhile. The session owns one (menus()).

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/chat_model.h"
#include "front/menu_entry.h"
#include "chat/read_cursors.h"

namespace qz {

class HomeCore;

class MessageMenus : public QObject {
public:
    explicit MessageMenus(HomeCore& session);

    // One row of a message menu: its action's ID, its label (through L), its icon's name, red for
    // destructive ones; with divider a line goes before it. IDs: "resend", "delete", "reply",
    // "forward", "copy", "save", "copyMedia", "edit", "readers" (the block of who read it), "pin",
    // "select", "kick", "mute", "report".
    using MenuEntry = qz::MenuEntry;
    // A menu as it opened: its rows and everything they act on, taken when it opened, so that a
    // later change of the open chat never turns an entry onto another chat.
    struct MessageMenu {
        QString key;                        // the chat it was opened in
        TextMessage message;                // that chat's own copy
        QString groupId;                    // "" unless a group
        bool channel = false;               // a channel post: the channel's post menu takes over
        bool notice = false;                // a notice's menu: its "delete" asks in a group
        bool reactions = false;             // the quick-reaction row over the rows
        QList<MenuEntry> entries;
        bool pinned = false;
        QList<ReadCursors::Seen> readers;   // for the "readers" entry
        std::optional<GroupRoom> room;
        std::optional<GroupMember> member;  // the sender, not me
        QString copyText;
        QList<TextMessage> album;
        bool has(const QString& id) const;
    };
    // The 58 emoji of the quick-reaction row, in order.
    static const QStringList& quickReactions();
    // A notice kind the notice menu deletes: "notice", "ttl", "create", "wipe", "invite", "created".
    static bool serviceNotice(const TextMessage& message);
    // The menu of an ordinary message, a media message or an invite card of the open chat, after
    // its waits (a group's member list, my message's readers). None when nothing may open: the
    // screen is gone, or the chat is no longer the open one or no longer holds the message.
    QCoro::Task<std::optional<MessageMenu>> messageMenu(TextMessage message);
    // The same from what is known now, without waiting.
    MessageMenu menuOf(const Thread& chat, const TextMessage& message) const;
    // A notice's or call record's menu (one red "delete"); none without an open chat or, in a
    // group, without the right to clear it.
    QCoro::Task<std::optional<MessageMenu>> noticeMenu(TextMessage message);
    // The official announcements' menu: "forward", and "copy" for a text.
    MessageMenu announceMenu(const TextMessage& message) const;
    // A tapped entry or reaction. Entries that work in the open chat (reply, edit, select,
    // delete, pin, resend, react) do nothing once another chat is open.
    void runMenuEntry(const MessageMenu& menu, const QString& id);
    QCoro::Task<void> runNoticeDelete(MessageMenu menu);
    // The media copy row: the picture or video onto the clipboard, then the toast of how it went.
    QCoro::Task<void> copyMenuMedia(MessageMenu menu);
    void reactFromMenu(const MessageMenu& menu, const QString& emoji);
    // The menu's chat is still the open one and holds the message.
    bool menuLive(const MessageMenu& menu) const;

private:
    HomeCore& session_;
};

} // namespace qz
