#include "home_page.h"

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "account/auth_account_pages.h"
#include "account/auth_page.h"
#include "account/auth_parts.h"
#include "bridge/platform_bridge.h"
#include "chat/alert_center.h"
#include "chat/shadow_inbox.h"
#include "server/local_store.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_views.h"
#include "home_page_keys.h"
#include "in_app_banner.h"
#include "join_sheet.h"
#include "open_chat.h"
#include "prefs_pages.h"
#include "base/l10n.h"
#include "kit/kx_scroll_bar.h"

namespace qz {

void installHomePage() {
    installPrefsPages();
    installJoinSheet();
    setHomePageMaker([](const Session& session, bool freshSignIn) -> QWidget* {
        return new HomePage(session, &openAddAccount, QString(), freshSignIn);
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
    overview_ = new QWidget(list_);
    overview_->setObjectName(QStringLiteral("HomeOverview"));
    slot->addWidget(overview_);
    auto* scroll = new QScrollArea(overview_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kxUseScrollBars(scroll);
    auto* scrolled = new QWidget;
    scroll->setWidget(scrolled);
    // The column lies on the page's surface colour (setWidget turns the filling on).
    scrolled->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* frame = new QVBoxLayout(overview_);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scroll);
    auto* outer = new QVBoxLayout(scrolled);
    outer->setContentsMargins(16, 24, 16, 24);
    outer->addStretch(1);
    auto* colW = new QWidget(scrolled);
    colW->setMaximumWidth(400);
    auto* col = new QVBoxLayout(colW);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* avatar = new KxAvatar({.name = session_.email, .radius = 40}, colW);
    col->addWidget(avatar, 0, Qt::AlignHCenter);
    title_ = authText(QString(), 24, 700, false, colW);
    title_->setObjectName(QStringLiteral("HomeTitle"));
    title_->setAlignment(Qt::AlignHCenter);
    col->addWidget(title_);
    who_ = authText(QString(), 15, 400, true, colW);
    who_->setObjectName(QStringLiteral("HomeAccount"));
    who_->setAlignment(Qt::AlignHCenter);
    who_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(who_);
    note_ = authText(QString(), 13, 400, true, colW);
    note_->setAlignment(Qt::AlignHCenter);
    col->addWidget(note_);
    auto* listW = new QWidget(colW);
    listW->setObjectName(QStringLiteral("HomeChatList"));
    chatList_ = new QVBoxLayout(listW);
    chatList_->setContentsMargins(0, 4, 0, 0);
    chatList_->setSpacing(2);
    col->addWidget(listW);
    col->addSpacing(18);
    devices_ = authText(QString(), 13, 400, true, colW);
    devices_->setObjectName(QStringLiteral("HomeDevices"));
    devices_->setAlignment(Qt::AlignHCenter);
    col->addWidget(devices_);
    auto* rowsW = new QWidget(colW);
    rowsW->setObjectName(QStringLiteral("HomeAccountRows"));
    accountRows_ = new QVBoxLayout(rowsW);
    accountRows_->setContentsMargins(0, 0, 0, 0);
    accountRows_->setSpacing(2);
    col->addWidget(rowsW);
    auto* security = new FlatTextButton(16, 500, colW);
    security->setObjectName(QStringLiteral("HomeSecurity"));
    security_ = security;
    col->addWidget(security_, 0, Qt::AlignHCenter);
    auto* add = new FlatTextButton(16, 500, colW);
    add->setObjectName(QStringLiteral("HomeAddAccount"));
    add_ = add;
    col->addWidget(add_, 0, Qt::AlignHCenter);
    auto* out = brandButton(48, colW);
    out->setObjectName(QStringLiteral("HomeSignOut"));
    signOut_ = out;
    col->addSpacing(8);
    col->addWidget(signOut_);
    outer->addWidget(colW, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    connect(security_, &QAbstractButton::clicked, this, [this] { openSecurity(this); });
    connect(add_, &QAbstractButton::clicked, this, [this] { addAccount(this); });
    connect(signOut_, &QAbstractButton::clicked, this, [this] { signOut(this); });
    connect(&qzLangTick(), &QzLangTick::changed, this, &HomePage::retranslate);
    title_->setText(session_.email);
    note_->setObjectName(QStringLiteral("HomeChatsLine"));
    home_ = new HomeSession(session_, this);
    home_->freshSignIn = freshSignIn_;
    connect(home_, &HomeSession::changed, this, &HomePage::onSessionChanged);
    home_->listWidthPick = LocalStore::readListWidth();
    if (!openKey_.isEmpty()) home_->pendingOpen = openKey_;
    // A click on an alert: the session opens this account's chat and the window comes up;
    // another account's chat switches accounts first.
    connect(home_, &HomeSession::openAsked, this, [this](const QString&) {
        if (QWidget* w = window()) {
            w->show();
            w->raise();
            w->activateWindow();
        }
    });
    chat_ = new OpenChat(home_, this);
    buildShell();
    mountPane();
    retranslate();
    showTitle(this);
    HomeSession::detach(home_->start());
    // The network notices of the host reach the session while this page shows it.
    QPointer<HomeSession> live(home_);
    HomeSession::detach(bridgeListenNetwork([live](bool online) {
        if (live) live->onNetwork(online);
    }));
    // A key comes from the host while it handles the click: it is opened in a later turn.
    HomeSession::detach(bridgeListenAlert([live](const QString& key) {
        QMetaObject::invokeMethod(
            live.data(),
            [live, key] {
                if (live) live->openFromAlert(key);
            },
            Qt::QueuedConnection);
    }));
    // A chat read on another device (the host's "pushRead"): the latest home page takes it.
    setPushReadHook([live](const QString& thread, const QString& to) {
        if (live) live->onRemoteRead(thread, to);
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
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

HomePage::~HomePage() {
    // No key or pointer event reaches a page half taken apart.
    delete keys_;
    keys_ = nullptr;
    QzRail::instance().detach(this);
    // The banner lies on the window, which outlives the page.
    delete bannerEntry_.data();
    // The session's last save and the gateway's close outlive the page.
    HomeSession::retire(home_);
}

bool HomePage::showing(const QString& key) const {
    return chatOpen() && !key.isEmpty() && home_->model().activeKey == key && isVisible() && pageOnTop();
}

bool HomePage::chatOpen() const {
    const bool two = twoPanes();
    return home_->model().activeKey && home_->model().threads.contains(*home_->model().activeKey) &&
           (two || home_->chatShown) && !home_->rightPaneBusy(two);
}

bool HomePage::openChat(const QString& key) { return chat_->open(key); }

void HomePage::closeChat() {
    if (twoPanes()) home_->closeChat();
    else home_->leaveChat();
}

QAbstractButton* HomePage::chatButton(const QString& key) const {
    for (QAbstractButton* b : overview_->findChildren<QAbstractButton*>(QStringLiteral("HomeChat")))
        if (b->property("threadKey").toString() == key) return b;
    return nullptr;
}

void HomePage::refreshChatList() {
    // One plain line per listed chat (title and unread count), in the list's order.
    QStringList keys;
    QStringList labels;
    for (const Thread* chat : home_->sortedThreads()) {
        const Thread& t = *chat;
        keys << t.key();
        const QString title = t.title.trimmed().isEmpty() ? t.id : t.title.trimmed();
        labels << (t.unread > 0 ? QStringLiteral("%1 (%2)").arg(title).arg(t.unread) : title);
    }
    const QStringList shown = keys + labels;
    if (shown == listedKeys_) return;
    listedKeys_ = shown;
    while (QLayoutItem* item = chatList_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < keys.size(); ++i) {
        auto* b = new FlatTextButton(15, 500, chatList_->parentWidget());
        b->setObjectName(QStringLiteral("HomeChat"));
        b->setProperty("threadKey", keys[i]);
        b->setText(labels[i]);
        const QString key = keys[i];
        connect(b, &QAbstractButton::clicked, this, [this, key] { openChat(key); });
        chatList_->addWidget(b, 0, Qt::AlignHCenter);
    }
}

void HomePage::toast(const QString& text) { showCenterToast(this, text); }

QCoro::Task<void> HomePage::notice(QString title, QString text) { co_await showKxNotice(this, text, title); }

QCoro::Task<bool> HomePage::confirm(QString title, QString message, QString action, bool danger) {
    KxConfirmStyle style;
    style.danger = danger;
    const bool chosen = co_await showKxConfirm(this, message, action, title, style);
    co_return chosen;
}

QCoro::Task<void> HomePage::showTitle(QPointer<HomePage> self) {
    QList<SavedAccount> accounts;
    try {
        accounts = co_await LocalStore::readAccounts();
    } catch (const std::exception&) {
    }
    if (!self) co_return;
    for (const SavedAccount& a : accounts)
        if (a.email == self->session_.email) self->title_->setText(a.title());
    self->retranslate();
}

QString HomePage::linkLabel(LinkState link, bool syncing) {
    switch (link) {
    case LinkState::failed: return L(QStringLiteral("网络异常"));
    case LinkState::connecting: return L(QStringLiteral("连接中…"));
    case LinkState::online: return syncing ? L(QStringLiteral("收取中…")) : QString();
    }
    return {};
}

void HomePage::retranslate() {
    // The address once: under the title only when the title is a name.
    const QString id = QStringLiteral("ID %1").arg(session_.userID);
    who_->setText(title_->text() == session_.email ? id : QStringLiteral("%1\n%2").arg(session_.email, id));
    qint64 listed = 0;
    qint64 unread = 0;
    home_->model().threads.forEach([&](const Thread& t) {
        if (t.hidden) return;
        ++listed;
        unread += t.unread;
    });
    QString line = L(QStringLiteral("%s 个会话 · %s 条未读"), QString::number(listed), QString::number(unread));
    const QString link = linkLabel(home_->gateway().linkState(), home_->syncing);
    if (!link.isEmpty()) line += QStringLiteral(" · ") + link;
    note_->setText(line);
    devices_->setText(home_->deviceSettingsLine());
    refreshChatList();
    refreshAccountRows();
    security_->setText(L(QStringLiteral("账号与安全")));
    add_->setText(L(QStringLiteral("添加账号")));
    signOut_->setText(L(QStringLiteral("退出登录")));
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
    co_await session->logout();
    if (self) self->busy_ = false;
}

QCoro::Task<void> HomePage::addAccount(QPointer<HomePage> self) {
    if (!self || !self->home_) co_return;
    QPointer<HomeSession> session(self->home_);
    co_await session->addAccount();
}

QCoro::Task<void> HomePage::openSecurity(QPointer<HomePage> self) {
    if (!self) co_return;
    const Session session = self->session_;
    const std::optional<QString> newEmail = co_await openAccountSecurity(session);
    if (!newEmail || !self) co_return;
    // The same account under its new address.
    Session moved = self->session_;
    moved.email = *newEmail;
    replaceWith(new HomePage(moved, self->onAddAccount_, QString(), false));
}

} // namespace qz
