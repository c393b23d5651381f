#pragma once
// What the account's services show on screen, installed into them at start-up: the services have
// no widget, so the question before an update installs and the focus the lock takes come from here.

namespace qz {

// The install question of a downloaded update (a confirmation over the navigator's top page, asked
// only while its window shows) and the lock's taking of the keyboard focus.
void installAccountViews();

} // namespace qz
