#pragma once
// The desktop scale as Qt's own high-DPI factor: every screen's factor is the platform's own times
// the app's scale, so every window of the app (pages, menus, dialogs, tooltips) lays out in a space
// smaller by the scale and paints at full resolution into the same native pixels, and the device
// pixel ratio that pages see is the platform's times the scale.

namespace qz {

// Sets the scale on every screen (and on screens attached later) and brings every shown window to
// its new logical size at once; the windows keep their native size. 1.0 is the platform's own.
void setScreenScale(double scale);
double screenScale();

} // namespace qz
