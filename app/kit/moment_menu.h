#pragma once
// The small menus of the moments screens (a post's "more", a person's moments page, the cover,
// the person page's two moments switches): rows that open beside the control that was tapped and
// resolve to the chosen row's value.

#include <QIcon>
#include <QList>
#include <QRect>
#include <QString>
#include <QVariant>
#include <optional>

#include <QCoro/QCoroTask>

#include "kit/kx_style_menu.h"

class QWidget;

namespace qz {

struct MomentMenuItem {
    QVariant value;
    QIcon icon;
    QString label;   // already through L
    bool danger = false;
};

// The rows: each closes the menu with its value; a divider goes before the first red row unless
// that row is the first.
QList<KxMenuAction> momentMenuRows(const QList<MomentMenuItem>& items);

// Shows the rows beside anchor (window coordinates of context); the chosen row's value, or none
// when the menu was dismissed.
QCoro::Task<std::optional<QVariant>> showMomentMenu(QWidget* context, QRect anchor, QList<MomentMenuItem> items);

// Where a control lies, in its window's coordinates: the whole widget, or a part of it (a painted
// button) given in the widget's own coordinates. The zero rectangle for a widget not laid out yet.
QRect momentAnchor(const QWidget* control);
QRect momentAnchor(const QWidget* control, const QRect& part);

} // namespace qz
