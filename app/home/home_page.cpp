#include "home_page.h"
#include "front/account_flows.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include "account/app_lock.h"
#include "accountviews/auth_account_pages.h"
#include "accountviews/auth_page.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "chat/alert_center.h"
#include "chat/home_account.h"
#include "front/navigation.h"
#include "chat/presence_tracker.h"
#include "chat/read_cursors.h"
#include "chat/shadow_inbox.h"
#include "front/side_pages.h"
#include "home_page_keys.h"
#include "in_app_banner.h"
#include "kit/fold_layout.h"
#include "kit/frame_pacer.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_views.h"
#include "open_chat.h"
#include "pages/channel_pages.h"
#include "pages/info_pages_group.h"
#include "pages/social_pages.h"
#include "prefs_pages.h"
#include "server/local_store.h"
#include "shared_tabs.h"

namespace qz {

void installHomePage() {
    installPrefsPages();
    installChannelPages();
    setHomePageMaker([](const Session& session, bool freshSignIn, QWidget* parent) -> QWidget* {
        return new HomePage(session, &openAddAccount, QString(), freshSignIn, parent);
    });
}

HomePage::HomePage(Session session, AddAccount onAddAccount, QString openKey, bool freshSignIn, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), onAddAccount_(std::move(onAddAccount)), openKey_(std::move(openKey)),
      freshSignIn_(freshSignIn) {
    setObjectName(QStringLiteral("HomePage"));
    list_ = new QWidget(this);
    list_->setObjectName(QStringLiteral("HomeList"));
    auto* slot = new QVBoxLayout(list_);
    slot->setContentsMargins(0, 0, 0, 0);
    home_ = new HomeSession(session_, this);
    home_->account().setFreshSignIn(freshSignIn_);
    connect(home_, &HomeSession::changed, this, &HomePage::onSessionChanged);
    // The person page's shared-media tabs come from the session of the page's account.
    registerSharedTabsSession(home_);
    setPeerTabsMaker(&peerSharedTabs);
    setPeerFollower(&followPeerPage);
    setGroupTabsMaker(&groupSharedTabs);
    setChannelTabsMaker(&channelSharedTabs);
    home_->nav().pickListWidth(LocalStore::readListWidth());
    if (!openKey_.isEmpty()) home_->sidePages().holdOpen(openKey_);
    // A click on an alert: the session opens this account's chat and the window comes up;
    // another account's chat switches accounts first.
    connect(home_, &HomeSession::openAsked, this, [this](const QString&) {
        if (QWidget* w = window()) {
            w->show();
            w->raise();
            w->activateWindow();
        }
    });
    // The open chat is back on screen once the lock is gone: read, and its friend told, as when
    // the app comes to the front.
    connect(&AppLock::instance(), &AppLock::changed, this, [this, wasLocked = AppLock::instance().locked()]() mutable {
        const bool locked = std::exchange(wasLocked, AppLock::instance().locked());
        home_->tellOnScreen();
        if (!locked || wasLocked || !home_->mounted()) return;
        if (const Thread* open = home_->active(); open && home_->watching(*open)) home_->reads().readOpenChat();
        home_->presence().tickPresence(true);
    });
    buildShell();
    mountPane();
    detachTask(home_->start());
    // The network notices of the host reach the session while this page shows it.
    QPointer<HomeSession> live(home_);
    detachTask(bridgeListenNetwork([live](bool online) {
        if (live) live->onNetwork(online);
    }));
    // A key comes from the host while it handles the click: it is opened in a later turn.
    detachTask(bridgeListenAlert([live](const QString& key) {
        QMetaObject::invokeMethod(
            live.data(),
            [live, key] {
                if (live) live->sidePages().openFromAlert(key);
            },
            Qt::QueuedConnection);
    }));
    // A chat read on another device (the host's "pushRead"): the latest home page takes it.
    setPushReadHook([live](const QString& thread, const QString& to) {
        if (live) live->reads().onRemoteRead(thread, to);
    });
    // Pointer input tells the push service the desktop is in use (keys through deskKey).
    qApp->installEventFilter(this);
}

bool HomePage::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (home_ && watched->isWidgetType()) home_->alertCenter().noteInput();
        break;
    case QEvent::Resize:
        // A chat's info page or the moments feed pushed over this page on a narrow window goes
        // to the right pane once the window is wide enough for one.
        if (home_ && !isVisible() && watched == QzRail::navigator())
            QMetaObject::invokeMethod(this, [this] {
                moveInfoAside();
                moveMomentsAside();
            }, Qt::QueuedConnection);
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void HomePage::showEvent(QShowEvent* event) {
    // A burst of messages changes the list, the tabs and the open chat in every turn: the window
    // paints them once a frame.
    FramePacer::pace(window());
    QWidget::showEvent(event);
    home_->tellOnScreen();
}

void HomePage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    home_->tellOnScreen();
}

HomePage::~HomePage() {
    // No key or pointer event reaches a page half taken apart.
    delete keys_;
    keys_ = nullptr;
    QzRail::instance().detach(this);
    // The call screen may lie on the navigator, which outlives the page; it shows this page's call.
    delete callOverlay_.data();
    // The banner lies on the window, which outlives the page.
    delete bannerEntry_.data();
    // The session's last save and the gateway's close outlive the page.
    HomeSession::retire(home_);
}

QString HomePage::onScreen() const {
    // Behind the lock screen no chat is on screen: nothing is read, and no friend is told or
    // asked about presence.
    if (!chatOpen() || !isVisible() || pageCovers() || AppLock::instance().locked()) return {};
    return *home_->model().activeKey();
}

bool HomePage::inFront() const { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

bool HomePage::chatOpen() const {
    const bool two = twoPanes();
    return home_->model().activeKey() && home_->model().threads().contains(*home_->model().activeKey()) &&
           (two || home_->nav().chatShown()) && !home_->nav().rightPaneBusy(two);
}

bool HomePage::openChat(const QString& key) { return chat_->open(key); }

void HomePage::closeChat() {
    if (twoPanes()) home_->nav().closeChat();
    else home_->nav().leaveChat();
}

void HomePage::toast(const QString& text) { showCenterToast(this, text); }

QCoro::Task<void> HomePage::notice(QString title, QString text) { co_await showKxNotice(this, text, title); }

QCoro::Task<bool> HomePage::confirm(QString title, QString message, QString action, bool danger) {
    KxConfirmStyle style;
    style.danger = danger;
    const bool chosen = co_await showKxConfirm(this, message, action, title, style);
    co_return chosen;
}

void HomePage::replaceWith(HomePage* home) {
    QzNavigator* nav = QzRail::navigator();
    if (!nav) {
        delete home;
        return;
    }
    nav->popToFirst();
    nav->replaceTop(home, QStringLiteral("/home"));
}

QCoro::Task<void> HomePage::signOut(QPointer<HomePage> self) {
    if (!self || self->busy_) co_return;
    self->busy_ = true;
    // The session asks, tears down, then puts the next account's home or the sign-in page here.
    QPointer<HomeSession> session(self->home_);
    co_await session->accountFlows().logout();
    if (self) self->busy_ = false;
}

QCoro::Task<void> HomePage::addAccount(QPointer<HomePage> self) {
    if (!self || !self->home_) co_return;
    QPointer<HomeSession> session(self->home_);
    co_await session->accountFlows().addAccount();
}

} // namespace qz
