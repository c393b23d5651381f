/*
 * Builds the widget for a chosen settings section. Downloads has its own page class;
 * notifications, appearance and language get an empty page under their title, and the remaining
 * sections share one empty page without a title. The empty pages lay a top bar over a padded
 * column, and the bar's back signal closes the route with an empty Value.
 */
#include "settings_pane_pages.h"

#include <QPainter>
#include <QVBoxLayout>

#include "account/auth_parts.h"
#include "account/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "media/files.h"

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
        // This layout is the one that line() and settingsStandIn() add to, so rows land inside the
        // padding set here and not beside the bar.
        body = addPageColumn(this, kKxPageColumn, QMargins()).col;
        body->setContentsMargins(16, 8, 16, 16);
        body->setSpacing(10);
    }
    void line(const QString& text) { body->addWidget(new ToneLabel(text, 14, 400, paneSub, Qt::AlignLeft, 0, this)); }
    QVBoxLayout* body;

protected:
    // The colour is asked for at each paint, so a changed palette shows with the next repaint.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Kx::surface(this)); }
};

} // namespace

// The page is made without a parent: the caller has to take it over.
QWidget* settingsStandIn(const HomeSession::SettingsChoice& c) {
    using S = HomeSession::SettingsSection;
    switch (c.section) {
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
    // These leave the switch to reach the shared page below. They are listed instead of caught by
    // a default, so a compiler can warn when a new section is not handled.
    case S::profile:
    case S::security:
    case S::devices:
    case S::privacy:
    case S::blacklist:
    case S::version: break;
    }
    auto* page = new SettingsStandInPage(QStringLiteral("SettingsStandIn"), QString());
    page->body->addStretch(1);
    return page;
}

} // namespace qz
