#pragma once
// Everything of the program outside the app's view: the tray icon with its menu and one-time
// notice, closing to the tray, the unread badge, the remembered placement, the "mivora:" link on
// the command line and the answers to a later instance. UI thread only.

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>

class QMenu;
class QPainter;
class QWidget;

namespace qz {

using LinkCallback = std::function<void(const QString& link)>;

// Keeps the main window and the callback that receives links forwarded by a later instance, and
// adds the tray icon when the desktop has a tray.
void InitShell(QWidget* mainWindow, LinkCallback onLink);
// Removes the tray icon and forgets the window.
void ShutdownShell();

// A later instance's command line: "--quit" ends this one (queued, so the sender is answered
// first); otherwise the window comes up unless "--autostart" is given, and a "mivora:" link goes
// to the link callback.
void HandleSecondInstance(const QString& commandLine);

// The window's close button: true when the window went to the tray and the program keeps running;
// false when there is no tray icon to come back from, and the program should quit.
bool ShellCloseRequested();

// Shows the window once the app has drawn, unless it was shown already or "--autostart" is given.
void ShowOnFirstFrame(QWidget* window);
// Brings the window up from hidden or minimised and to the front.
void ShowMainWindow();
// Shows the window without taking the focus; when another window has the focus, lifts it above
// the others and asks for attention until the window is activated or StopFlash.
void RaiseForIncomingCall();
void StopFlash();

// How the window asks for the user's attention. The system's lifts it with the window manager's
// stacking and asks with the urgency hint; tests install a recorder.
class WindowAttention {
public:
    virtual ~WindowAttention() = default;
    // Above the other windows, without taking the focus.
    virtual void lift(QWidget* window) = 0;
    virtual void flash(QWidget* window) = 0;
    virtual void stopFlash(QWidget* window) = 0;
};
void SetWindowAttention(WindowAttention* attention); // null restores the system's
// Saves the placement, hides the tray icon and the window and ends the event loop; start-up's
// tail then releases the channels, the window (the app writes its drafts and chats as it goes)
// and the tray icon.
void QuitApp();
// Every way out (the tray's menu, a later "--quit", the session ending, a signal) asks for QuitApp
// in a later turn of the event loop: whatever asked is done with its own handling by then.
void RequestQuit();
// SIGTERM, SIGINT and SIGHUP end the program through RequestQuit; a second one ends it at once.
void QuitOnTerminationSignals();

// The remembered placement ("Window", a 44-byte record), applied while the window is hidden;
// saved only while it is visible, so a window in the tray never overwrites it.
void RestorePlacement(QWidget* window);
void SavePlacement();
// The record's layout: length 44, flags (2 = comes back maximized), show command (1 normal,
// 2 minimised, 3 maximised), minimised and maximised positions, the normal rectangle as left,
// top, right, bottom; all little-endian 32-bit.
QByteArray EncodePlacement(const QRect& normal, int showCommand, bool restoreMaximized);
// False for anything but a well-formed record.
bool DecodePlacement(const QByteArray& record, QRect* normal, bool* maximized);

// The launcher entry signal that carries the badge to docks and launchers.
inline constexpr const char* kLauncherEntryPath = "/com/mivora/desktop/LauncherEntry";
inline constexpr const char* kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";

// The unread count on the tray icon and the launcher (negative counts as 0; the same count again changes nothing).
void SetBadge(int count);
int Badge();
// The count in decimal below 100, else "99+".
QString BadgeText(int count);
// The tray tooltip: "Mivora", or "Mivora (n)" with the count uncapped.
QString TrayTip(int count);
// A red circle (or pill when wider than high) with the white count, fitted into the rectangle.
void DrawBadge(QPainter& painter, const QRectF& rect, int count);
// The base icon at size x size with the badge in its lower right corner (none for count 0).
QImage TrayIconWithBadge(const QIcon& base, int count, int size);
// The sizes the tray icon is published at (logical pixels; each also at the screen's pixel ratio).
inline constexpr int kTrayIconSizes[] = {16, 20, 22, 24, 32, 40, 48, 64};
// The tray icon: the program's icon with the badge, at every tray size.
QIcon TrayIcon(int count);
// The program's icon, drawn.
QIcon ProgramIcon();

// The tray menu's and the one-time notice's texts in the desktop's language ("open", "quit",
// "tipTitle", "tipText"): Simplified or Traditional Chinese, Japanese, else English.
QString ShellText(const QString& which, const QString& localeName);

// The "mivora:" link of the program's own command line; empty when none.
QString LaunchLink();

// Tests: whether the window was shown once, whether a tray icon is up, and a fresh start.
bool ShellShownOnce();
bool TrayIconAdded();
// The tray's menu; null without a tray (a stand-in tray has one).
QMenu* TrayMenuForTest();
// Tests: the shell acts as if a tray icon were up, and its notices go to `notice` (null: no tray).
using TrayNotice = std::function<void(const QString& title, const QString& text)>;
void SetTrayStandInForTest(TrayNotice notice);
void ResetShellForTest();

} // namespace qz
