// The app library's one exported entry: the host hands over its messenger end and the view.

#include <QVBoxLayout>
#include <QWidget>

#include "app_entry.h"

extern "C" Q_DECL_EXPORT bool mivora_app_start(const qz::AppStartInfo* info) {
    if (!info || info->abiVersion != qz::kAppAbiVersion || !info->messenger || !info->view) return false;
    // The root view fills the host's view widget.
    auto* root = new QWidget(info->view);
    root->setObjectName(QStringLiteral("MivoraRoot"));
    auto* layout = info->view->layout() ? info->view->layout() : new QVBoxLayout(info->view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    return true;
}
