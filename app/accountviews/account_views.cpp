/*
 * Gives the update and lock services their on-screen parts as callbacks, which they have once
 * installAccountViews has run.
 */
#include "account_views.h"

#include <QApplication>
#include <QWidget>

#include "account/app_lock.h"
#include "account/app_update.h"
#include "base/l10n.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_dialogs.h"

namespace qz {

namespace {
QCoro::Task<bool> askToInstall() {
    QzNavigator* nav = QzRail::navigator();
    // The top page, or the navigator itself while it has none. Without either, or with the window
    // hidden, the answer is no, and the downloaded update is not started.
    QWidget* screen = nav ? (nav->top() ? nav->top() : nav) : nullptr;
    if (!screen || !screen->window() || !screen->window()->isVisible()) co_return false;
    const QString body = L(QStringLiteral("点「安装」后 Mivora 会关闭，装好新版本后自动重新打开。"));
    const QString action = L(QStringLiteral("安装"));
    const QString title = L(QStringLiteral("新版本已下载"));
    const KxConfirmStyle style{.cancel = L(QStringLiteral("稍后"))};
    co_return co_await showKxConfirm(screen, body, action, title, style);
}
} // namespace

void installAccountViews() {
    AppUpdate::setInstallPrompt(&askToInstall);
    AppLock::setFocusTaker([] {
        if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
    });
}

} // namespace qz
