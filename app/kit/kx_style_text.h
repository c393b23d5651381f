#pragma once
// The message text functions (server/message_text.h) and the colours of links and mentions that
// follow a view's theme.

#include <QColor>

#include "server/message_text.h"

class QWidget;

namespace qz {

QColor linkColor(const QWidget* context, bool mine = false);
QColor mentionColor(const QWidget* context, bool mine = false);

} // namespace qz
