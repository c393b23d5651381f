// What a desktop gives the idle benchmark (and the tray test) on a bare X server: a tray to hide
// the window to, and the window manager's close button.
//
//   idle_desk tray            serves org.kde.StatusNotifierWatcher on the session bus until killed
//                             (prints "ready" once the name is held)
//   idle_desk xtray           the X system tray of older panels: owns the screen's tray selection
//                             and embeds each icon that asks to dock into a strip at the top right
//                             (prints "ready", then "docked X Y" with each icon's centre)
//   idle_desk close WINDOW    asks the X window to close (WM_DELETE_WINDOW), as a title bar's
//                             close button does

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

} // namespace

// The system tray protocol: the selection "_NET_SYSTEM_TRAY_S<screen>" names the tray, an icon
// asks to dock with the "_NET_SYSTEM_TRAY_OPCODE" message, and the tray reparents it (XEmbed).
int xembedTray() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "idle_desk: no X server\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    constexpr int kStripWidth = 200, kStripHeight = 40, kIcon = 24;
    const xcb_window_t strip = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    const int16_t stripX = int16_t(screen->width_in_pixels - kStripWidth);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, strip, screen->root, stripX, 0, kStripWidth, kStripHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, strip);
    const std::string selectionName = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
    const xcb_atom_t selection = atom(c, selectionName.c_str());
    const xcb_atom_t opcode = atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t xembed = atom(c, "_XEMBED");
    xcb_set_selection_owner(c, strip, selection, XCB_CURRENT_TIME);
    // Told to every client, so icons made before the tray came dock as well.
    xcb_client_message_event_t manager;
    std::memset(&manager, 0, sizeof manager);
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = screen->root;
    manager.type = atom(c, "MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = strip;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);
    int docked = 0;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // Opcode 0: a dock request, the icon's window in the third field.
            if (message->type == opcode && message->data.data32[1] == 0) {
                const xcb_window_t icon = message->data.data32[2];
                const int16_t x = int16_t(8 + docked++ * (kIcon + 8)), y = 8;
                xcb_reparent_window(c, icon, strip, x, y);
                const uint32_t size[] = {kIcon, kIcon};
                xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                xcb_map_window(c, icon);
                xcb_client_message_event_t embedded;
                std::memset(&embedded, 0, sizeof embedded);
                embedded.response_type = XCB_CLIENT_MESSAGE;
                embedded.format = 32;
                embedded.window = icon;
                embedded.type = xembed;
                embedded.data.data32[0] = XCB_CURRENT_TIME;
                embedded.data.data32[1] = 0; // XEMBED_EMBEDDED_NOTIFY
                embedded.data.data32[3] = strip;
                xcb_send_event(c, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&embedded));
                xcb_flush(c);
                std::printf("docked %d %d\n", stripX + x + kIcon / 2, y + kIcon / 2);
                std::fflush(stdout);
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) return closeWindow(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "xtray") == 0) return xembedTray();
    if (argc != 2 || std::strcmp(argv[1], "tray") != 0) {
        std::fprintf(stderr, "usage: idle_desk tray | idle_desk xtray | idle_desk close WINDOW\n");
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
