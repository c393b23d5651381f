#pragma once
// One entry of a menu the session fills and a view shows (the chat header's menu, a chat row's
// menu, a friend row's menu, a choice dialog): plain values, so the menus are tested as tables
// without widgets. A tapped entry hands its id back to the session.

#include <QString>

namespace qz {

struct MenuEntry {
    QString id;       // what the session does with it
    QString label;    // shown as it stands (already through L)
    QString icon;     // the view's icon name: "search", "info", "phone", "video", "block", "bell",
                      // "bellOff", "delete", "personMinus", "pin", "eyeOff", "exit", "chat"
    bool danger = false;
    bool divider = false;   // a divider above the entry
    bool operator==(const MenuEntry&) const = default;
};

} // namespace qz
