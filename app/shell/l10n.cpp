#include "l10n.h"

// Provisional: fills the placeholders of the source text until the translation tables land.
namespace qz {
namespace {
QString fill(QString s, std::initializer_list<QString> args) {
    for (const QString& a : args) {
        const int at = s.indexOf(QLatin1String("%s"));
        if (at < 0) break;
        s.replace(at, 2, a);
    }
    return s;
}
} // namespace
QString L(const QString& s) { return s; }
QString L(const QString& s, const QString& a1) { return fill(s, {a1}); }
QString L(const QString& s, const QString& a1, const QString& a2) { return fill(s, {a1, a2}); }
QString L(const QString& s, const QString& a1, const QString& a2, const QString& a3) { return fill(s, {a1, a2, a3}); }
QString L(const QString& s, const QString& a1, const QString& a2, const QString& a3, const QString& a4) { return fill(s, {a1, a2, a3, a4}); }
} // namespace qz
