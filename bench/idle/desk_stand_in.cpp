// What a desktop gives the idle benchmark on a bare X server: a status-notifier tray to hide the
// window to, and the window manager's close button.
//
//   idle_desk tray            serves org.kde.StatusNotifierWatcher on the session bus until killed
//                             (prints "ready" once the name is held)
//   idle_desk close WINDOW    asks the X window to close (WM_DELETE_WINDOW), as a title bar's
//                             close button does
//   idle_desk grab FILE       writes the screen's picture to FILE (a PPM), to look at what a
//                             benchmark's clicks opened

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

class Watcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QStringList items;
};

class WatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
public:
    explicit WatcherAdaptor(Watcher* w) : QDBusAbstractAdaptor(w), watcher_(w) {}
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return watcher_->items; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) {
        watcher_->items << service;
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    Watcher* watcher_;
};

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

int closeWindow(const char* id) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "idle_desk: no X server\n");
        return 1;
    }
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = xcb_window_t(std::strtoul(id, nullptr, 0));
    ev.type = atom(c, "WM_PROTOCOLS");
    ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, ev.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
    xcb_disconnect(c);
    return 0;
}

// The root window's pixels (24-bit depth, 32 bits a pixel, as Xvfb's usual screens) as a PPM.
int grabScreen(const char* path) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "idle_desk: no X server\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, uint16_t(w), uint16_t(h), ~0u), nullptr);
    int status = 1;
    if (r && xcb_get_image_data_length(r) >= w * h * 4) {
        if (FILE* f = std::fopen(path, "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", w, h);
            const uint8_t* px = xcb_get_image_data(r);
            for (int i = 0; i < w * h; ++i) {
                const uint8_t rgb[3] = {px[4 * i + 2], px[4 * i + 1], px[4 * i]};
                std::fwrite(rgb, 1, 3, f);
            }
            status = std::fclose(f) == 0 ? 0 : 1;
        }
    }
    if (status) std::fprintf(stderr, "idle_desk: the screen was not grabbed\n");
    std::free(r);
    xcb_disconnect(c);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) return closeWindow(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "grab") == 0) return grabScreen(argv[2]);
    if (argc != 2 || std::strcmp(argv[1], "tray") != 0) {
        std::fprintf(stderr, "usage: idle_desk tray | idle_desk close WINDOW | idle_desk grab FILE\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    Watcher watcher;
    new WatcherAdaptor(&watcher);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher)
        || !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "idle_desk: the watcher's name is taken or there is no session bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "desk_stand_in.moc"
