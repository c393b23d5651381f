#pragma once
// The UI language and the look-up of every user-facing text. Every text is written as its
// Simplified-Chinese source and passed through L() where it is shown.

#include <QString>

namespace qz {

// Looks the source text up in the current language's table and fills up to four "%s" in order.
QString L(const QString& source);
QString L(const QString& source, const QString& a1);
QString L(const QString& source, const QString& a1, const QString& a2);
QString L(const QString& source, const QString& a1, const QString& a2, const QString& a3);
QString L(const QString& source, const QString& a1, const QString& a2, const QString& a3, const QString& a4);

} // namespace qz
