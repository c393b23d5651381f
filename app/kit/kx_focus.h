#pragma once
// The keyboard's way around a window: Tab stops for painted controls, the ring that shows which
// control the keyboard reached, and the order Tab takes through a page, as the page reads: side by
// side parts from left to right, each from the top down, a row of controls from left to right.

#include <QList>
#include <QWidget>
#include <functional>

namespace qz {

// Makes a painted control a Tab stop. A click never gives it the focus (the pointer leaves the
// keyboard where it was); Enter, Return and Space run `activate`.
void kxTabStop(QWidget* control, std::function<void()> activate);

// A control that draws its own focus (a list's current row): the ring leaves it alone.
void kxDrawsOwnFocus(QWidget* control);

// The Tab stops under `root` in reading order: shown, enabled, taking the focus from Tab.
QList<QWidget*> kxReadingOrder(QWidget* root);

// Moves the keyboard to the next (or previous) stop under `root` in reading order, from the last
// one after the focused widget, and shows where it went. False when `root` has no stop.
bool kxFocusNextInReadingOrder(QWidget* root, bool next);

// Whether a Tab or Shift+Tab press is moving the focus now (not a focused widget hiding, which
// Qt also answers by moving the focus on). Watching starts with the first navigator, surface or
// Tab stop made.
bool kxTabMoving();
void kxWatchTabKeys();

// For a control that paints several parts (a bar's actions, a list's rows and their buttons) and
// walks them itself: the ring around `part` (in the control's coordinates) of the focused
// control, until the focus moves on. Called again as the part moves (a scroll).
void kxShowFocusPart(QWidget* control, const QRect& part);

// The same for a painted control whose parts need no more than their places (a list's rows and
// their buttons): one Tab stop; Tab and Shift+Tab walk `parts` (rectangles in the control's
// coordinates as they lie now, in reading order) before going on, `reveal` brings one into view
// (without it, a list scrolls it into view), Enter or Space runs `act` on the one reached, and
// the ring shows it.
void kxPartStops(QWidget* control, std::function<QList<QRect>()> parts, std::function<void(int)> act,
                 std::function<void(int)> reveal = {});
// The part of such a control the keyboard is on (-1: none, or the control has not the keyboard).
int kxPartAt(const QWidget* control);

// Where the keyboard went by Tab: the ring around it (none for a text field, whose caret shows,
// or a control that draws its own focus) until the focus moves on. The control, or null.
QWidget* kxKeyboardFocus();
// The ring's widget while it shows (tests).
QWidget* kxFocusRing();

} // namespace qz
