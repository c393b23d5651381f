#pragma once
// The account's domains: the one list to extend when a domain is added. Each entry names the
// class and its accessor on the core; from it the core declares the class, its accessors and its
// slot, and the session owns, makes and destroys it (the session's source includes the class's
// header). The order is the order of making:
// - every constructor only keeps the core, and no domain is used before all are made (the session
//   wires them and starts the account afterwards), so a domain may use any other, made before or
//   after it;
// - they are destroyed in reverse order, after the parts made on first use (calls, moments,
//   voice) and before the core's model, gateway and services; no domain reaches another while it
//   is destroyed. The view-facing ones come last, so they go first: news flows from the data
//   domains at the top of the list to the view-facing ones at its end, never back.

// X(Class, accessor)
#define QZ_HOME_DOMAINS(X)                                                                          \
    /* ---- data: the box, history, sync and the account's people, groups and channels */        \
    X(HomeStore, store)                                                                             \
    X(GroupMentions, mentions)                                                                      \
    X(AlertPrefs, alertPrefs)                                                                       \
    X(HomeHistory, history)                                                                         \
    X(ReadCursors, reads)                                                                           \
    X(HomeReload, reloader)                                                                         \
    /* the single door of every message into the chat model */                                     \
    X(Inbound, inbound)                                                                             \
    X(ServiceMessages, serviceMessages)                                                             \
    X(Announcements, announcements)                                                                 \
    X(GroupRights, groupRights)                                                                     \
    X(Channels, channels)                                                                           \
    X(Groups, groups)                                                                               \
    X(GroupJoins, joins)                                                                            \
    X(HistoryClearing, clearing)                                                                    \
    X(People, people)                                                                               \
    X(HomeAccount, account)                                                                         \
    /* typing and presence */                                                                       \
    X(PresenceTracker, presence)                                                                    \
    /* ---- sending and acting on messages */                                                      \
    X(TextSending, sending)                                                                         \
    X(MediaSending, mediaSending)                                                                   \
    X(MessageActions, actions)                                                                      \
    X(ChatPins, pins)                                                                               \
    X(Forwarding, forwarding)                                                                       \
    /* ---- view-facing: the composer, panes, pages, menus, rows and alerts */                     \
    X(Composer, composer)                                                                           \
    X(MomentPages, momentPages)                                                                     \
    X(MessageMenus, menus)                                                                          \
    X(ConversationBindings, bindings)                                                               \
    X(Navigation, nav)                                                                              \
    X(HomeSettings, homeSettings)                                                                   \
    X(ChatListRows, listRows)                                                                       \
    X(ChatMenus, chatMenus)                                                                         \
    X(SidePages, sidePages)                                                                         \
    X(ChannelPages, channelPages)                                                                   \
    /* alerts, badge and push */                                                                    \
    X(AlertCenter, alertCenter)
