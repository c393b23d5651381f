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

} // namespace qz
