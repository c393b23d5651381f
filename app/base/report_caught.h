#pragma once
// Logging a caught exception where there is nobody to hand it to.

namespace qz {

// Logs the exception being handled, inside a catch block of a callback the kit calls (menu rows,
// taps, retries, the link opener, gestures, the toast filter): the kit goes on, but a failure is
// never silent. `what` names the callback.
void kxReportCaught(const char* what) noexcept;

} // namespace qz
