#pragma once
// Alice's signed-in app with a recording host (the media and the call channel), and a settings
// page of hers in the right pane's host beside it.

#include <QTest>
#include <any>
#include <memory>

#include "../bridge/bridge_fixture.h"
#include "../shell/shell_fixture.h"
#include "base/detached_task.h"
#include "base/theme_values.h"
#include "front/settings_pages.h"
#include "home/home_panes.h"
#include "home/list_pane.h"
#include "home/prefs_pages.h"
#include "home_apps.h"
#include "kit/fold_layout.h"
#include "kit/page_routes.h"
#include "server/push_sync.h"

namespace qz::test {

struct PrefsApp {
    StoreSandbox box;
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    FakeHost host;
    CallChannel call{host};
    std::unique_ptr<HomePage> page;
    std::unique_ptr<SettingsDetail> detail;

    // Signed in, with the start-up's push preferences settled (pushPrefs() lists only later ones).
    bool start() {
        page = signedIn(srv, dev::demo::kAlice);
        if (!linkUp(*page) || !waitUntil([this] { return home()->pushReady(); })) return false;
        const QString me = home()->session().userID;
        if (!waitUntil([&] { return !PushSync::sentPrefsSignature(me).isEmpty(); })) return false;
        startPrefs_ = srv->requestsTo(QStringLiteral("/svc/push/prefs")).size();
        return true;
    }
    HomeSession* home() const { return page->homeSession(); }
    ChatList* chatList() const { return page->chatPane()->chatList(); }
    // The newest bar of the chat list (older ones may still wait for their deletion).
    AlertsOffBar* bar() const {
        const auto bars = chatList()->findChildren<AlertsOffBar*>();
        return bars.isEmpty() ? nullptr : bars.last();
    }
    // A settings page by its route in a right-pane host of its own, as the wide window shows it.
    QWidget* openRoute(const QString& route, const std::any& args, QSize size = {680, 760}) {
        QWidget* made = QzRoutes::make(route, args);
        if (!made) return nullptr;
        detail = std::make_unique<SettingsDetail>(made, route, [](std::any) {});
        detail->resize(size);
        detail->show();
        if (!QTest::qWaitForWindowExposed(detail.get())) return nullptr;
        return waitUntil([&] { return detail->navigator()->top() == made; }) ? made : nullptr;
    }
    NotificationsPage* openNotifications() {
        return qobject_cast<NotificationsPage*>(openRoute(routes::kSettingsNotifications, std::any(static_cast<HomeCore*>(home()))));
    }
    QList<Json> pushPrefs() {
        QList<Json> out;
        const auto all = srv->requestsTo(QStringLiteral("/svc/push/prefs"));
        for (qsizetype i = startPrefs_; i < all.size(); ++i) out << all[i].json();
        return out;
    }
    QStringList pings() const {
        QStringList out;
        for (const MethodCall& c : host.calls)
            if (c.method == u"ping") out << c.arguments["sound"].toString();
        return out;
    }
    QStringList ringtones() const {
        QStringList out;
        for (const MethodCall& c : call.calls)
            if (c.method == u"setRingtone") out << c.arguments["sound"].toString();
        return out;
    }

private:
    qsizetype startPrefs_ = 0;
};

// The whole app (root view, its scaling layer) with Alice's home page on its navigator, started in
// the language and theme given.
struct RootApp {
    PrefsApp base; // store, backend, host
    QWidget view;
    MivoraApp* app = nullptr;
    HomePage* home = nullptr;

    bool start(QSize size, const QString& lang = QStringLiteral("zh"), const QString& theme = QStringLiteral("light")) {
        LocalStore::saveLang(lang);
        LocalStore::saveTheme(theme);
        view.move(0, 0);
        app = startApp(view, size);
        if (!app) return false;
        const QString e = QString::fromLatin1(dev::demo::kAlice);
        home = new HomePage(Session{base.srv.userID(e), base.srv.signInToken(e), {}, e}, HomePage::AddAccount{}, QString(), false);
        app->navigator()->replaceTop(home, QStringLiteral("/home"));
        return linkUp(*home) && waitUntil([this] { return home->homeSession()->pushReady(); });
    }
    // A page pushed over the home screen, as a narrow window opens settings pages; true once it
    // is on top and shown.
    bool push(QWidget* page) {
        detachTask(pushed(app->navigator(), page));
        return waitUntil([&] { return app->navigator()->top() == page && page->isVisible(); });
    }
    template <typename Page> Page* push() {
        auto* page = new Page;
        return push(page) ? page : nullptr;
    }
    static QCoro::Task<void> pushed(QzNavigator* nav, QWidget* page) { co_await nav->push(page); }
};

// After each test of the whole app: the shell's state cleared and the desktop scale back at 100 %.
inline void cleanupRootApp() {
    cleanupShellState();
    appDeskScale().resetForTests();
}

} // namespace qz::test
