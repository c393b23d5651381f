#pragma once
// The account's view-facing domains: the one list to extend when one is added (a data domain goes
// into chat/home_domains.h). Each entry names the class and its accessor on HomeCore; from it the
// core declares the class, its accessors and its slot, and the session owns, makes and destroys
// it. They are made after the data domains, with the same rule (constructors only keep the core;
// nothing is used before all are made), and destroyed in reverse order before any data domain
// goes: they listen to the data side and drive it, never the other way round.

// X(Class, accessor)
#define QZ_FRONT_DOMAINS(X)                                                                         \
    /* ---- flows that open the pickers and sheets: forward, delete and save, join */               \
    X(Forwarding, forwarding)                                                                       \
    X(MessageActions, actions)                                                                      \
    X(GroupJoins, joins)                                                                            \
    X(ActionFlows, flows)                                                                           \
    X(AccountFlows, accountFlows)                                                                   \
    /* ---- the composer, panes, pages, menus and rows */                                        \
    X(Composer, composer)                                                                           \
    X(MomentPages, momentPages)                                                                     \
    X(MessageMenus, menus)                                                                          \
    X(ConversationBindings, bindings)                                                               \
    X(Navigation, nav)                                                                              \
    X(HomeSettings, homeSettings)                                                                   \
    X(ChatListRows, listRows)                                                                       \
    X(ChatMenus, chatMenus)                                                                         \
    X(SidePages, sidePages)                                                                         \
    X(ChannelPages, channelPages)
