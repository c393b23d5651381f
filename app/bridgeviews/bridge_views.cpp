/*
 * Hands the widget-free bridge its on-screen parts as callbacks: file choosers and a notice toast.
 */
#include "bridge_views.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "bridge/platform_bridge.h"
#include "bridge/platform_bridge_io.h"
#include "kit/kx_style.h"

namespace qz {

void installBridgeViews() {
    setSystemFileChoosers(
        [](QString, QString filter) -> QCoro::Task<QString> {
            // Runs a modal dialog, so the task finishes without suspending. A cancelled dialog
            // gives an empty string.
            co_return QFileDialog::getOpenFileName(nullptr, QString(), QDir::homePath(), filter);
        },
        [](QString, QString filter) -> QCoro::Task<QStringList> {
            co_return QFileDialog::getOpenFileNames(nullptr, QString(), QDir::homePath(), filter);
        });
    setBridgeNotice([](const QString& text) { showCenterToast(QApplication::activeWindow(), text); });
}

} // namespace qz
