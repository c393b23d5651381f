#include "settings_pane_pages.h"

#include <QCheckBox>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "account/auth_parts.h"
#include "account/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "media/files.h"
#include "server/social_api.h"

namespace qz {

namespace {

QColor paneSub(const QWidget* w) { return Kx::sub(w); }

class SettingsStandInPage : public QWidget {
public:
    SettingsStandInPage(const QString& name, const QString& title) {
        setObjectName(name);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new PageTopBar(title, this);
        bar->setObjectName(QStringLiteral("SettingsStandInBar"));
        QObject::connect(bar, &PageTopBar::back, this, [this] { closeRoute(this, Value()); });
        column->addWidget(bar);
        body = addPageColumn(this, kKxPageColumn, QMargins()).col;
        body->setContentsMargins(16, 8, 16, 16);
        body->setSpacing(10);
    }
    void line(const QString& text) { body->addWidget(new ToneLabel(text, 14, 400, paneSub, Qt::AlignLeft, 0, this)); }
    QVBoxLayout* body;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Kx::surface(this)); }
};

// The findable switch saves at once: the profile as the server has it, with the new flag.
QCoro::Task<void> saveFindable(std::shared_ptr<SocialApi> social, bool on) {
    if (!social) co_return;
    try {
        const Person me = co_await social->myself();
        SocialApi::ProfileParts parts;
        parts.findable = on;
        co_await social->updateProfile(me.bio, me.nickname, parts);
    } catch (const std::exception&) {
        // The real page shows its own failures; the stand-in keeps what it could.
    }
}

QWidget* privacyPage(const PrivacyArgs& a) {
    auto* page = new SettingsStandInPage(QStringLiteral("PrivacyPage"), L(QStringLiteral("隐私")));
    auto* findable = new QCheckBox(L(QStringLiteral("可被搜索")), page);
    findable->setObjectName(QStringLiteral("PrivacyFindable"));
    findable->setChecked(a.findable);
    QPalette ink = findable->palette();
    ink.setColor(QPalette::WindowText, Kx::ink(page));
    findable->setPalette(ink);
    page->body->addWidget(findable);
    page->line(HomeSession::privacyLine(a.addPolicy, a.findable));
    page->body->addStretch(1);
    const std::shared_ptr<SocialApi> social = a.social;
    QObject::connect(findable, &QCheckBox::toggled, page, [social](bool on) { HomeSession::detach(saveFindable(social, on)); });
    return page;
}

QCoro::Task<void> listBlocked(QPointer<SettingsStandInPage> page, BlacklistArgs a) {
    if (!a.social) co_return;
    QList<Person> people;
    try {
        people = co_await a.social->blacklist();
    } catch (const std::exception&) {
        co_return;
    }
    if (!page) co_return;
    for (const Person& p : people) {
        auto* row = new FlatTextButton(15, 500, page);
        row->setObjectName(QStringLiteral("BlacklistPerson"));
        row->setProperty("userID", p.userID);
        row->setText(p.title());
        const QString id = p.userID;
        const auto open = a.onOpen;
        QObject::connect(row, &QAbstractButton::clicked, page, [page, id, open] {
            if (open) open(id);
            else if (page) closeRoute(page, Value(QStringLiteral("chat:") + id));
        });
        page->body->insertWidget(page->body->count() - 1, row, 0, Qt::AlignLeft);
    }
}

} // namespace

QWidget* settingsStandIn(const HomeSession::SettingsChoice& c) {
    using S = HomeSession::SettingsSection;
    switch (c.section) {
    case S::devices: {
        auto* page = new SettingsStandInPage(QStringLiteral("DevicesPage"), L(QStringLiteral("登录设备")));
        if (const auto* a = std::any_cast<DevicesArgs>(&c.args)) page->line(a->deviceId);
        page->body->addStretch(1);
        return page;
    }
    case S::privacy:
        if (const auto* a = std::any_cast<PrivacyArgs>(&c.args)) return privacyPage(*a);
        break;
    case S::blacklist: {
        auto* page = new SettingsStandInPage(QStringLiteral("BlacklistPage"), L(QStringLiteral("黑名单")));
        page->body->addStretch(1);
        if (const auto* a = std::any_cast<BlacklistArgs>(&c.args)) HomeSession::detach(listBlocked(page, *a));
        return page;
    }
    case S::downloads: return new DownloadsPage;
    case S::notifications: {
        auto* page = new SettingsStandInPage(QStringLiteral("NotificationsPage"), L(QStringLiteral("通知和声音")));
        page->body->addStretch(1);
        return page;
    }
    case S::appearance: {
        auto* page = new SettingsStandInPage(QStringLiteral("AppearancePage"), L(QStringLiteral("外观")));
        page->body->addStretch(1);
        return page;
    }
    case S::language: {
        auto* page = new SettingsStandInPage(QStringLiteral("LanguagePage"), L(QStringLiteral("语言")));
        page->body->addStretch(1);
        return page;
    }
    case S::profile:
    case S::security:
    case S::version: break;
    }
    auto* page = new SettingsStandInPage(QStringLiteral("SettingsStandIn"), QString());
    page->body->addStretch(1);
    return page;
}

} // namespace qz
