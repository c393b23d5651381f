#pragma once
// The account's data domains: the one list to extend when a data domain is added (a view-facing
// one goes into front/front_domains.h). Each entry names the class and its accessor on the core;
// from it ChatCore declares the class, its accessors and its slot, and the data root (ChatSession)
// owns, makes and destroys it (its source includes the class's header). The order is the order of
// making:
// - every constructor only keeps the core, and no domain is used before all are made (the session
//   wires them and starts the account afterwards), so a domain may use any other, made before or
//   after it;
// - they are destroyed in reverse order, after the view-facing domains and the parts made on first
//   use (calls, moments, voice) and before the core's model, gateway and services; no domain
//   reaches another while it is destroyed.
// A data domain sees ChatCore only: it can't name a pane, a page or the screen. News flows from
// here to the view-facing side by signals, never back.

// X(Class, accessor)
#define QZ_HOME_DOMAINS(X)                                                                          \
    /* ---- data: the box, history, sync and the account's people, groups and channels */           \
    X(HomeStore, store)                                                                             \
    /* what a screen changes in the chats (the open one, list flags, drafts) */                     \
    X(Chats, chats)                                                                                 \
    X(GroupMentions, mentions)                                                                      \
    X(AlertPrefs, alertPrefs)                                                                       \
    X(HomeHistory, history)                                                                         \
    X(ReadCursors, reads)                                                                           \
    X(HomeReload, reloader)                                                                         \
    /* the single door of every message into the chat model */                                      \
    X(Inbound, inbound)                                                                             \
    X(ServiceMessages, serviceMessages)                                                             \
    X(Announcements, announcements)                                                                 \
    X(GroupRights, groupRights)                                                                     \
    X(Channels, channels)                                                                           \
    X(Groups, groups)                                                                               \
    X(HistoryClearing, clearing)                                                                    \
    X(People, people)                                                                               \
    X(HomeAccount, account)                                                                         \
    /* typing and presence */                                                                       \
    X(PresenceTracker, presence)                                                                    \
    /* ---- sending and acting on messages */                                                       \
    X(TextSending, sending)                                                                         \
    X(ForwardSending, forwardSending)                                                               \
    X(MediaSending, mediaSending)                                                                   \
    X(ChatPins, pins)                                                                               \
    /* alerts, badge and push */                                                                    \
    X(AlertCenter, alertCenter)
