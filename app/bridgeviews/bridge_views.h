#pragma once
// What the host bridge shows on screen, installed into it at start-up: the bridge itself has no
// widget, so its file dialogs and its notices come from here.

namespace qz {

// The system's file dialogs behind every pick (opened in the home folder, the pick's filter
// offered) and the bridge's notices as a toast in the active window.
void installBridgeViews();

} // namespace qz
