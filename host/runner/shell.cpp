#include "shell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "command_line.h"
#include "ui_queue.h"

namespace qz {
namespace {

struct ShellState {
    QPointer<QWidget> window;
    LinkCallback onLink;
    int badge = 0;
    bool maximized = false;
    bool shown = false;
};
ShellState& shell() {
    static ShellState s;
    return s;
}

void showWindow(QWidget* w) {
    if (shell().maximized)
        w->showMaximized();
    else
        w->showNormal();
}

} // namespace

void InitShell(QWidget* mainWindow, LinkCallback onLink) {
    shell().window = mainWindow;
    shell().onLink = std::move(onLink);
}

void ShutdownShell() {
    shell().window = nullptr;
}

void HandleSecondInstance(const QString& commandLine) {
    if (HasSwitch(commandLine, QStringLiteral("--quit"))) {
        PostToUi(&QuitApp);
        return;
    }
    if (!HasSwitch(commandLine, QStringLiteral("--autostart"))) ShowMainWindow();
    const QString link = FindLinkArg(commandLine);
    if (!link.isEmpty() && shell().onLink) shell().onLink(link);
}

bool ShellCloseRequested() {
    // Without a tray icon a hidden window could never be reached again.
    SavePlacement();
    return false;
}

void ShowOnFirstFrame(QWidget* window) {
    ShellState& s = shell();
    if (!window || s.shown || HasSwitch(ProcessCommandLine(), QStringLiteral("--autostart"))) return;
    s.shown = true;
    showWindow(window);
    window->raise();
    window->activateWindow();
}

void ShowMainWindow() {
    ShellState& s = shell();
    QWidget* w = s.window;
    if (!w) return;
    if (!s.shown) {
        s.shown = true;
        showWindow(w);
    } else if (w->isMinimized()) {
        w->showNormal();
        if (s.maximized) w->showMaximized();
    } else if (!w->isVisible()) {
        showWindow(w);
    }
    w->raise();
    w->activateWindow();
}

void RaiseForIncomingCall() {
    ShellState& s = shell();
    QWidget* w = s.window;
    if (!w) return;
    if (!s.shown || w->isMinimized() || !w->isVisible()) {
        s.shown = true;
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        showWindow(w);
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    if (!w->isActiveWindow()) QApplication::alert(w);
}

void StopFlash() {
    // The attention request ends by itself once the window is activated.
}

void QuitApp() {
    SavePlacement();
    if (QWidget* w = shell().window) w->hide();
    QCoreApplication::quit();
}

void RestorePlacement(QWidget*) {}

void SavePlacement() {}

void SetBadge(int count) { shell().badge = std::max(0, count); }
int Badge() { return shell().badge; }

QString BadgeText(int count) {
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

QString LaunchLink() { return FindLinkArg(ProcessCommandLine()); }

bool ShellShownOnce() { return shell().shown; }

void ResetShellForTest() { shell() = ShellState{}; }

} // namespace qz
