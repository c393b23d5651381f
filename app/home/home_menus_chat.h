#pragma once
// Menus the session fills with plain entries (front/menu_entry.h), shown with the kit's anchored
// menu: a row closes the menu, then hands its id to run.

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

#include <QCoro/QCoroTask>

#include "front/menu_entry.h"

namespace qz {

struct KxMenuAction;

// The icon of an entry's icon name (a kit glyph where the kit has one).
QIcon menuEntryIcon(const QString& name);
// The kit's rows for the entries; a divider entry gets a divider row above it.
QList<KxMenuAction> menuActions(const QList<MenuEntry>& entries, std::function<void(const QString& id)> run);
// The anchored menu beside a rectangle in global coordinates; ends when it is closed.
QCoro::Task<void> showMenuEntries(QPointer<QWidget> context, QRect global, QList<MenuEntry> entries,
                                  std::function<void(const QString& id)> run);

} // namespace qz
