#include "shell.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>
#include <QSocketNotifier>
#include <QtEndian>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <private/qhighdpiscaling_p.h>
#include <qpa/qplatformscreen.h>
#include <sys/socket.h>
#include <unistd.h>

#include "command_line.h"
#include "host_window.h"
#include "link_scheme.h"
#include "host_utils.h"

namespace qz {
namespace {

struct ShellState {
    QPointer<QWidget> window;
    LinkCallback onLink;
    std::unique_ptr<QSystemTrayIcon> tray;
    std::unique_ptr<QMenu> trayMenu;
    int badge = 0;
    // The badge the tray's icon shows ("" none; unset until first drawn), the count the launcher
    // was last told, and whether showing the count outside the window waits for its frame.
    std::optional<QString> trayBadgeDrawn;
    int launcherBadge = 0;
    bool badgeOutPending = false;
    bool maximized = false;
    bool shown = false;
    bool linkSchemeDone = false;
    TrayNotice standIn; // tests: a tray that records its notices
};
ShellState& shell() {
    static ShellState s;
    return s;
}

bool trayUp() { return shell().tray || shell().standIn; }

// Once per run, a while after the window's first frame or at the end at the latest: on a first
// start it draws and encodes the icon, which would hold up the first page by tens of milliseconds.
constexpr int kLinkSchemeDelayMs = 1500;
void registerLinkSchemeOnce() {
    if (std::exchange(shell().linkSchemeDone, true)) return;
    RegisterLinkScheme();
}

void showWindow(QWidget* w) {
    if (shell().maximized)
        w->showMaximized();
    else
        w->showNormal();
}

} // namespace

QIcon TrayIcon(int count) {
    // Trays draw their icons from 16 to 64 pixels (and twice that on a doubled screen); one picture
    // for each keeps the badge's digits sharp where a single small one would be scaled up.
    qreal dpr = 1.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) dpr = std::max<qreal>(1.0, screen->devicePixelRatio());
    QIcon icon;
    for (const int size : kTrayIconSizes) {
        for (const int pixels : {size, int(std::lround(size * dpr))}) {
            if (!icon.availableSizes().contains(QSize(pixels, pixels))) {
                const QImage badged = TrayIconWithBadge(ProgramIcon(), count, pixels);
                if (!badged.isNull()) icon.addPixmap(QPixmap::fromImage(badged));
            }
        }
    }
    return icon.isNull() ? ProgramIcon() : icon;
}

namespace {

void updateTrayIcon() {
    ShellState& s = shell();
    if (!s.tray) return;
    // The icon is a picture of every size, drawn and sent to the tray whole: it is drawn again
    // only when the badge it shows changes (no badge, 1 to 99, "99+"), not with every count.
    const QString shown = s.badge > 0 ? BadgeText(s.badge) : QString();
    if (s.trayBadgeDrawn != shown) {
        s.trayBadgeDrawn = shown;
        s.tray->setIcon(TrayIcon(s.badge));
    }
    s.tray->setToolTip(TrayTip(s.badge));
}


void addTrayIcon() {
    ShellState& s = shell();
    if (s.trayMenu) return;
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    // A test's stand-in tray gets the real menu, so its actions run as a tray's click runs them.
    if (!available && !s.standIn) return;
    const QString locale = QLocale::system().name();
    s.trayMenu = std::make_unique<QMenu>();
    QAction* open = s.trayMenu->addAction(ShellText(QStringLiteral("open"), locale), [] { ShowMainWindow(); });
    s.trayMenu->addSeparator();
    // The menu is still handling this click when its action runs: the quit comes in a later turn.
    s.trayMenu->addAction(ShellText(QStringLiteral("quit"), locale), [] { RequestQuit(); });
    s.trayMenu->setDefaultAction(open);
    if (!available) return;
    s.tray = std::make_unique<QSystemTrayIcon>();
    s.tray->setContextMenu(s.trayMenu.get());
    QObject::connect(s.tray.get(), &QSystemTrayIcon::activated, [](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) ShowMainWindow();
    });
    updateTrayIcon();
    s.tray->show();
}

// Only once the event loop has ended, or from a test: the menu may be on the stack until then.
void removeTrayIcon() {
    ShellState& s = shell();
    s.tray.reset();
    s.trayMenu.reset();
    s.trayBadgeDrawn.reset();
}

// Once ever: tells the user the program keeps running after the window is closed.
void showTrayTipOnce() {
    ShellState& s = shell();
    if (!trayUp()) return;
    const auto settings = ProductSettings();
    if (settings->value(QStringLiteral("TrayTipShown"), 0).toInt() != 0) return;
    settings->setValue(QStringLiteral("TrayTipShown"), 1);
    const QString locale = QLocale::system().name();
    const QString title = ShellText(QStringLiteral("tipTitle"), locale).left(63);
    const QString text = ShellText(QStringLiteral("tipText"), locale).left(255);
    if (s.tray) s.tray->showMessage(title, text, s.tray->icon());
    else s.standIn(title, text);
}

// The unread count on the dock or launcher: docks that show counts listen for this signal.
void publishLauncherBadge(int count) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage update = QDBusMessage::createSignal(QLatin1String(kLauncherEntryPath), QLatin1String(kLauncherEntryInterface),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), qint64(count));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    update << QStringLiteral("application://") + QLatin1String(kDesktopFileId) << properties;
    bus.send(update);
}

// A burst moves the count with every message: the tray and the launcher follow the last one,
// once a frame (each showing is drawn, or sent over the bus, whole).
constexpr int kBadgeFrameMs = 16;
void showBadge() {
    ShellState& s = shell();
    s.badgeOutPending = false;
    updateTrayIcon();
    if (s.launcherBadge != s.badge) {
        s.launcherBadge = s.badge;
        publishLauncherBadge(s.badge);
    }
}
void showBadgeSoon() {
    if (!qApp) return showBadge();
    if (std::exchange(shell().badgeOutPending, true)) return;
    QTimer::singleShot(kBadgeFrameMs, qApp, [] {
        if (shell().badgeOutPending) showBadge();
    });
}

} // namespace

void InitShell(QWidget* mainWindow, LinkCallback onLink) {
    shell().window = mainWindow;
    shell().onLink = std::move(onLink);
    if (qApp) QTimer::singleShot(kLinkSchemeDelayMs, qApp, &registerLinkSchemeOnce);
    else registerLinkSchemeOnce();
    // The session ending quits as every other way out does: the placement, the drafts and the
    // chats are written by the one clean end.
    static bool sessionHooked = false;
    if (!sessionHooked && qApp) {
        sessionHooked = true;
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [] {
            SavePlacement();
            RequestQuit();
        }, Qt::DirectConnection);
    }
    addTrayIcon();
}

void ShutdownShell() {
    registerLinkSchemeOnce();
    removeTrayIcon();
    shell().window = nullptr;
}

void HandleSecondInstance(const QString& commandLine) {
    if (HasSwitch(commandLine, QStringLiteral("--quit"))) {
        RequestQuit();
        return;
    }
    if (!HasSwitch(commandLine, QStringLiteral("--autostart"))) ShowMainWindow();
    const QString link = FindLinkArg(commandLine);
    if (!link.isEmpty() && shell().onLink) shell().onLink(link);
}

bool ShellCloseRequested() {
    ShellState& s = shell();
    SavePlacement();
    // Without a tray icon a hidden window could never be reached again: then closing quits.
    if (!trayUp() || !s.window) return false;
    s.window->hide();
    showTrayTipOnce();
    return true;
}

void ShowOnFirstFrame(QWidget* window) {
    ShellState& s = shell();
    if (!window || s.shown || HasSwitch(ProcessCommandLine(), QStringLiteral("--autostart"))) return;
    s.shown = true;
    showWindow(window);
    // Showing posts the layouts' requests behind the window's first paint: handled now, the first
    // frame shows the page laid out as it stays, not shifted for one frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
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
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        w->show();
    } else if (!w->isVisible()) {
        showWindow(w);
    }
    w->raise();
    w->activateWindow();
}

namespace {

class SystemAttention : public WindowAttention {
public:
    void lift(QWidget* window) override { window->raise(); }
    void flash(QWidget* window) override { QApplication::alert(window, 0); }
    void stopFlash(QWidget* window) override {
        // QWindow offers only a timed end of the hint; its own slot for that end lowers it now.
        if (QWindow* handle = window->windowHandle()) QMetaObject::invokeMethod(handle, "_q_clearAlert");
    }
};

WindowAttention*& installedAttention() {
    static WindowAttention* attention = nullptr;
    return attention;
}

WindowAttention& attention() {
    static SystemAttention system;
    WindowAttention* a = installedAttention();
    return a ? *a : system;
}

} // namespace

void SetWindowAttention(WindowAttention* attention) { installedAttention() = attention; }

void RaiseForIncomingCall() {
    ShellState& s = shell();
    QWidget* w = s.window;
    if (!w) return;
    if (!s.shown || w->isMinimized() || !w->isVisible()) {
        s.shown = true;
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        showWindow(w);
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    // A window already up may lie under others: it is lifted as well, still without the focus.
    if (!w->isActiveWindow()) {
        attention().lift(w);
        attention().flash(w);
    }
}

void StopFlash() {
    if (QWidget* w = shell().window) attention().stopFlash(w);
}

void QuitApp() {
    ShellState& s = shell();
    SavePlacement();
    // Hidden, not deleted: QuitApp may run inside a handler of the tray or its menu; both go in
    // ShutdownShell, after the event loop.
    if (s.tray) s.tray->hide();
    if (s.trayMenu) s.trayMenu->hide();
    if (QWidget* w = s.window) w->hide();
    QCoreApplication::quit();
}

void RequestQuit() {
    if (QCoreApplication* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, &QuitApp, Qt::QueuedConnection);
}

namespace {
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int signal) {
    // A second signal while the clean end runs ends the program the system's way.
    std::signal(signal, SIG_DFL);
    const char byte = char(signal);
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}
} // namespace

void QuitOnTerminationSignals() {
    if (g_signalPipe[0] >= 0 || !QCoreApplication::instance()) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char drained[16];
        while (::read(g_signalPipe[0], drained, sizeof drained) > 0) {
        }
        RequestQuit();
    });
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

QByteArray EncodePlacement(const QRect& normal, int showCommand, bool restoreMaximized) {
    QByteArray out(44, '\0');
    char* p = out.data();
    const auto put = [&p](qint32 v) {
        qToLittleEndian(v, p);
        p += 4;
    };
    put(44);
    put(restoreMaximized ? 2 : 0);
    put(showCommand);
    put(-1), put(-1); // minimised position: the system's choice
    put(-1), put(-1); // maximised position: the system's choice
    put(normal.left()), put(normal.top()), put(normal.left() + normal.width()), put(normal.top() + normal.height());
    return out;
}

bool DecodePlacement(const QByteArray& record, QRect* normal, bool* maximized) {
    if (record.size() != 44) return false;
    const char* p = record.constData();
    const auto at = [p](int offset) { return qFromLittleEndian<qint32>(p + offset); };
    if (at(0) != 44) return false;
    const qint32 left = at(28), top = at(32), right = at(36), bottom = at(40);
    if (right <= left || bottom <= top) return false;
    const QRect rect(QPoint(left, top), QSize(right - left, bottom - top));
    // A rectangle on a monitor that is no longer attached would put the window out of reach.
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->handle()->geometry().intersects(rect)) onScreen = true;
    if (!onScreen) return false;
    *normal = rect;
    *maximized = at(8) == 3 || (at(4) & 2);
    return true;
}

void RestorePlacement(QWidget* window) {
    if (!window) return;
    const auto settings = ProductSettings();
    QRect rect;
    bool maximized = false;
    if (!DecodePlacement(settings->value(QStringLiteral("Window")).toByteArray(), &rect, &maximized)) return;
    shell().maximized = maximized;
    // The record is in the screen's own pixels; the window is placed in Qt's logical ones, on the
    // screen that holds the record's centre.
    const QScreen* on = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->handle()->geometry().contains(rect.center())) on = screen;
    if (!on) return;
    // Fitted to the screen's available area as the first placement is, in the screen's own
    // pixels: the record may come from a larger screen or a smaller scale, and the app's scale,
    // applied after this, keeps the window's own pixels.
    rect = FitIntoArea(rect, on->handle()->availableGeometry());
    rect = QHighDpi::fromNative(rect, on, on->geometry().topLeft());
    window->setGeometry(rect); // stays hidden
}

void SavePlacement() {
    ShellState& s = shell();
    QWidget* w = s.window;
    if (!w || !w->isVisible()) return;
    const Qt::WindowStates state = w->windowState();
    const int show = state & Qt::WindowMinimized ? 2 : state & Qt::WindowMaximized ? 3 : 1;
    const bool restoreMaximized = (state & Qt::WindowMinimized) && (state & Qt::WindowMaximized);
    s.maximized = show == 3 || restoreMaximized;
    QRect normal = state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)
                       ? w->normalGeometry()
                       : w->geometry();
    // Kept in the screen's own pixels: the app's desktop scale changes the window's logical size
    // while it runs, and a logical record would bring the window back smaller by the scale.
    if (const QWindow* handle = w->windowHandle()) normal = QHighDpi::toNativeWindowGeometry(normal, handle);
    ProductSettings()->setValue(QStringLiteral("Window"), EncodePlacement(normal, show, restoreMaximized));
}

void SetBadge(int count) {
    count = std::max(0, count);
    if (count == shell().badge) return;
    shell().badge = count;
    showBadgeSoon();
}

int Badge() { return shell().badge; }

QString BadgeText(int count) { return count < 100 ? QString::number(count) : QStringLiteral("99+"); }

QString TrayTip(int count) {
    return count > 0 ? QStringLiteral("Mivora (%1)").arg(count) : QStringLiteral("Mivora");
}

void DrawBadge(QPainter& painter, const QRectF& rect, int count) {
    const QString text = BadgeText(count);
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    QPainterPath shape;
    if (w <= h + 0.5) {
        shape.addEllipse(rect);
    } else { // a pill: two half circles joined
        shape.arcMoveTo(QRectF(x, y, h, h), 90);
        shape.arcTo(QRectF(x, y, h, h), 90, 180);
        shape.arcTo(QRectF(x + w - h, y, h, h), 270, 180);
        shape.closeSubpath();
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillPath(shape, QColor::fromRgba(0xFFE53935));

    QFont font = painter.font();
    font.setBold(true);
    qreal em = h * 0.5 * (text.size() == 1 ? 1.35 : 1.15);
    for (int step = 0; step < 6; ++step) {
        font.setPixelSize(std::max(1, int(std::lround(em))));
        const qreal measured = QFontMetricsF(font).horizontalAdvance(text);
        if (measured <= 0.98 * w || measured <= 0) break;
        em = em * 0.95 * w / measured;
    }
    font.setPixelSize(std::max(1, int(std::lround(em))));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, y + 0.04 * h, w, h), Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

QImage TrayIconWithBadge(const QIcon& base, int count, int size) {
    if (size <= 0) return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!base.isNull()) painter.drawPixmap(QRect(0, 0, size, size), base.pixmap(size, size));
    if (count > 0) {
        const qreal h = 0.62 * size;
        const qreal w = BadgeText(count).size() == 1 ? h : std::min(1.45 * h, qreal(size));
        DrawBadge(painter, QRectF(size - w, size - h, w, h), count);
    }
    painter.end();
    return image;
}

QIcon ProgramIcon() {
    static const QIcon icon = [] {
        QIcon out;
        for (int size : {16, 20, 24, 32, 40, 48, 64, 96, 128, 256}) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x2B, 0x7C, 0xF6));
            p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
            QFont f = p.font();
            f.setBold(true);
            f.setPixelSize(std::max(1, int(size * 0.62)));
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("M"));
            p.end();
            out.addPixmap(QPixmap::fromImage(image));
        }
        return out;
    }();
    return icon;
}

QString ShellText(const QString& which, const QString& localeName) {
    return HostText({
        {"open", {"Open Mivora", "打开 Mivora", "開啟 Mivora", "Mivora を開く"}},
        {"quit", {"Quit Mivora", "退出 Mivora", "結束 Mivora", "Mivora を終了"}},
        {"tipTitle", {"Mivora is still running", "Mivora 仍在运行", "Mivora 仍在執行", "Mivora は実行中です"}},
        {"tipText",
         {"Messages keep coming with the window closed. Click the Mivora icon in the panel's notification area "
          "to open it; right-click it to quit.",
          "关闭窗口后会继续收消息。点面板通知区域里的 Mivora 图标打开，右键点它可以退出。",
          "關閉視窗後會繼續收訊息。點面板通知區域裡的 Mivora 圖示開啟，在圖示上按右鍵可以結束。",
          "ウィンドウを閉じてもメッセージを受け取ります。パネルの通知領域にある Mivora アイコンをクリックすると開き、右クリックで終了できます。"}},
    }, which, localeName);
}

QString LaunchLink() { return FindLinkArg(ProcessCommandLine()); }

bool ShellShownOnce() { return shell().shown; }
bool TrayIconAdded() { return trayUp(); }
QMenu* TrayMenuForTest() { return shell().trayMenu.get(); }

void SetTrayStandInForTest(TrayNotice notice) { shell().standIn = std::move(notice); }

void ResetShellForTest() {
    removeTrayIcon();
    shell().standIn = {};
    shell().window = nullptr;
    shell().onLink = {};
    shell().badge = 0;
    shell().launcherBadge = 0;
    shell().badgeOutPending = false;
    shell().maximized = false;
    shell().shown = false;
}

} // namespace qz
