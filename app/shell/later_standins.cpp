#include "later_standins.h"

#include <QLabel>
#include <QVBoxLayout>

#include "kx_style.h"
#include "l10n.h"
#include "qz_logo.h"

namespace qz {

namespace {
bool g_callListening = false;

// A layer that shows its one child filling it.
void fill(QWidget* layer, QWidget* child) {
    auto* box = new QVBoxLayout(layer);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (child) box->addWidget(child);
}
} // namespace

void CallNative::listen() { g_callListening = true; }
bool CallNative::listening() { return g_callListening; }

StandInAppLock& StandInAppLock::instance() {
    static StandInAppLock lock;
    return lock;
}

QCoro::Task<void> StandInAppLock::load() {
    loaded_ = true;
    co_return;
}

AppUpdate& AppUpdate::instance() {
    static AppUpdate update;
    return update;
}

void AppUpdate::start() {
    instance().started_ = true;
    check(false); // runs on its own
}

QCoro::Task<void> AppUpdate::check(bool force) {
    Q_UNUSED(force);
    auto fn = instance().check_;
    if (!fn) co_return;
    try {
        instance().info_ = co_await fn();
    } catch (...) {
        // Any failure counts as no update.
    }
}

void AppUpdate::setCheckForTesting(std::function<QCoro::Task<std::optional<UpdateInfo>>()> fn) {
    instance().check_ = std::move(fn);
    instance().info_.reset();
}

TermsGate& TermsGate::instance() {
    static TermsGate gate;
    return gate;
}

StandInLockLayer::StandInLockLayer(QWidget* child, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AppLockLayer"));
    fill(this, child);
}

TermsLayer::TermsLayer(QWidget* child, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TermsLayer"));
    fill(this, child);
}

ForceUpdatePage::ForceUpdatePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ForceUpdatePage"));
    auto* box = new QVBoxLayout(this);
    box->setAlignment(Qt::AlignCenter);
    box->addWidget(new QzLogo(88, this), 0, Qt::AlignHCenter);
}

} // namespace qz
