/*
 * Resolves the widget's theme to a dark flag and forwards to the overloads taking that flag.
 */
#include "kx_style_text.h"

#include <QWidget>

#include "base/kx_palette.h"

namespace qz {

QColor linkColor(const QWidget* context, bool mine) { return linkColor(Kx::darkOf(context), mine); }

QColor mentionColor(const QWidget* context, bool mine) { return mentionColor(Kx::darkOf(context), mine); }

} // namespace qz
