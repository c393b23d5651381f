#include "auth_terms_link.h"

#include <QUrl>
#include <QUrlQuery>

#include "server/endpoints.h"
#include "shell/l10n.h"
#include "shell/platform_bridge.h"

namespace qz {

// Until the terms service is in place, every sign-in goes ahead without the consent question.
QCoro::Task<bool> authConfirmTerms(QWidget* context, bool registration) {
    Q_UNUSED(context);
    Q_UNUSED(registration);
    co_return true;
}

void authOpenLegalPage(const QString& kind) {
    Q_UNUSED(kind);
}

QString authVersionText() { return QStringLiteral("1.1.4"); }

QWidget* makeUpdateBar(QWidget* parent) {
    Q_UNUSED(parent);
    return nullptr;
}

} // namespace qz
