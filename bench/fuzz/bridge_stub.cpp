// What the QR content reader uses from the host bridge, which the fuzz target does not build: the
// rule of the links the launcher takes, as the bridge has it.
#include <QUrl>

#include "bridge/platform_bridge.h"

namespace qz {

bool isOpenableLink(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::TolerantMode);
    if (!u.isValid()) return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("mailto")) return !u.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

} // namespace qz
