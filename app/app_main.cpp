// The app library's one exported entry: the host hands over its messenger end and the view.

#include "app_entry.h"
#include "shell/main.h"

extern "C" Q_DECL_EXPORT bool mivora_app_start(const qz::AppStartInfo* info) {
    if (!info || info->abiVersion != qz::kAppAbiVersion) return false;
    return qz::mivoraStart(info->messenger, info->view);
}
