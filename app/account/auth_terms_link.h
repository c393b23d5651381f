#pragma once
// What the sign-in page uses of the terms and update services: the consent question before a
// typed sign-in, the legal page, the built-in version and the update bar.

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace qz {

// True when the user agreed (agreeing records the current terms as accepted).
QCoro::Task<bool> authConfirmTerms(QWidget* context, bool registration);
// Opens "terms" or "privacy" in the system browser.
void authOpenLegalPage(const QString& kind);
// The built-in version shown under the title ("1.1.4").
QString authVersionText();
// The update bar along the page's bottom edge (no space while there is no update).
QWidget* makeUpdateBar(QWidget* parent);

} // namespace qz
