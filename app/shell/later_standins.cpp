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

StandInLockLayer::StandInLockLayer(QWidget* child, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AppLockLayer"));
    fill(this, child);
}

AuthPage::AuthPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AuthPage"));
    setAutoFillBackground(true);
    auto* box = new QVBoxLayout(this);
    box->setAlignment(Qt::AlignCenter);
    auto* logo = new QzLogo(96, this);
    box->addWidget(logo, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Mivora"), this);
    title->setFont(Kx::font(24, 700));
    title->setAlignment(Qt::AlignCenter);
    box->addWidget(title);
    auto* line = new QLabel(L(QStringLiteral("登录")), this);
    line->setObjectName(QStringLiteral("AuthPageLine"));
    line->setFont(Kx::font(15));
    line->setAlignment(Qt::AlignCenter);
    box->addWidget(line);
    connect(&qzLangTick(), &QzLangTick::changed, line, [line] { line->setText(L(QStringLiteral("登录"))); });
}

} // namespace qz
