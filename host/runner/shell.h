#pragma once
// Everything of the program outside the app's view: showing, hiding and quitting the main window,
// its remembered placement, the badge, the "mivora:" link on the command line. UI thread only.

#include <QString>
#include <functional>

class QWidget;

namespace qz {

using LinkCallback = std::function<void(const QString& link)>;

// Keeps the main window and the callback that receives links forwarded by a second instance.
void InitShell(QWidget* mainWindow, LinkCallback onLink);
void ShutdownShell();

// A later instance's command line: "--quit" ends this one (queued, so the sender is answered
// first); otherwise the window comes up unless "--autostart" is given, and a "mivora:" link goes
// to the link callback.
void HandleSecondInstance(const QString& commandLine);

// The window's close button: true when the shell kept the program running (the window went to the
// tray); false when the program should quit because there is nowhere to hide to.
bool ShellCloseRequested();

// Shows the window once the app has drawn, unless it was shown already or "--autostart" is given.
void ShowOnFirstFrame(QWidget* window);
// Brings the window up from hidden or minimised and to the front.
void ShowMainWindow();
// Shows the window without taking the focus and asks for attention.
void RaiseForIncomingCall();
void StopFlash();
// Saves the placement and ends the event loop; start-up's tail then releases everything.
void QuitApp();

// The remembered geometry, applied while the window is hidden; and saved while it is visible.
void RestorePlacement(QWidget* window);
void SavePlacement();

// The unread count shown on the tray icon (negative counts as 0).
void SetBadge(int count);
int Badge();
// The count in decimal below 100, else "99+".
QString BadgeText(int count);

// The "mivora:" link of the program's own command line; empty when none.
QString LaunchLink();

// Tests: whether the window was shown once, and a fresh start.
bool ShellShownOnce();
void ResetShellForTest();

} // namespace qz
