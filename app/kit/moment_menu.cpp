/*
 * Builds the rows of a small menu, shows them beside an anchor and hands back the value of the
 * tapped row. Each row closes the menu with its value, and that value is what the awaiting
 * coroutine resumes with.
 */
#include "kit/moment_menu.h"

#include <QWidget>

namespace qz {

QList<KxMenuAction> momentMenuRows(const QList<MomentMenuItem>& items) {
    int firstDanger = -1;
    for (int i = 0; i < items.size() && firstDanger < 0; ++i)
        if (items[i].danger) firstDanger = i;
    QList<KxMenuAction> rows;
    for (int i = 0; i < items.size(); ++i) {
        // Rows A, B (red), C (red) become A, divider, B, C.
        if (i == firstDanger && i > 0) rows << KxMenuAction::separator();
        KxMenuAction row;
        row.icon = items[i].icon;
        row.label = items[i].label;
        row.danger = items[i].danger;
        const QVariant value = items[i].value;
        row.onTap = [value](KxMenuHost& menu) { menu.close(value); };
        rows << row;
    }
    return rows;
}

QCoro::Task<std::optional<QVariant>> showMomentMenu(QWidget* context, QRect anchor, QList<MomentMenuItem> items) {
    const QList<KxMenuAction> rows = momentMenuRows(items);
    const QVariant chosen = co_await showAnchoredMenuValue(context, anchor, rows);
    // An invalid QVariant stands for a dismissal, so an item's value must be valid to be told
    // apart from it.
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen;
}

QRect momentAnchor(const QWidget* control) { return control ? momentAnchor(control, control->rect()) : QRect(); }

QRect momentAnchor(const QWidget* control, const QRect& part) {
    if (!control || !control->window() || control->size().isEmpty()) return {};
    return QRect(control->mapTo(control->window(), part.topLeft()), part.size());
}

} // namespace qz
