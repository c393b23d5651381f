/*
 * Keeps one process-wide table of makers by route name, which set fills and make looks up.
 */
#include "page_routes.h"

#include <QHash>

namespace qz {

namespace {
QHash<QString, QzRoutes::Maker>& table() {
    static QHash<QString, QzRoutes::Maker> makers;
    return makers;
}
} // namespace

// A second maker under the same name replaces the first.
void QzRoutes::set(const QString& name, Maker maker) { table().insert(name, std::move(maker)); }

bool QzRoutes::has(const QString& name) { return bool(table().value(name)); }

QWidget* QzRoutes::make(const QString& name, const std::any& args) {
    // A copy, so the maker can change the table while it runs.
    const Maker maker = table().value(name);
    if (!maker) return nullptr;
    try {
        return maker(args);
    } catch (const std::bad_any_cast&) {
        return nullptr;
    }
}

void QzRoutes::resetForTests() { table().clear(); }

} // namespace qz
