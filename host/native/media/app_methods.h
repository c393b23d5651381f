#pragma once
// The methods of "mivora/media" that concern the program itself: the app's folders, self-update
// and the methods that only answer.

namespace qz {

// Tests: what a started installer posts to the UI queue in place of quitting (null
// restores quitting).
void SetQuitActionForTest(void (*action)());

} // namespace qz
