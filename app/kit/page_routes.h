#pragma once
// Pages by route name: a view that opens a page of another folder asks for it here, and the shell
// registers what makes each one at start-up, so no folder includes a page of a folder beside it.

#include <QString>
#include <QWidget>
#include <any>
#include <functional>

namespace qz {

class QzRoutes {
public:
    // Makes the page from the arguments its route takes (each route names its own type).
    using Maker = std::function<QWidget*(const std::any& args)>;
    static void set(const QString& name, Maker maker);
    static bool has(const QString& name);
    // The page, or null when nothing is registered under that name or the maker refused the
    // arguments.
    static QWidget* make(const QString& name, const std::any& args);
    static void resetForTests();
};

} // namespace qz
