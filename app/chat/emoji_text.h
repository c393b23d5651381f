#pragma once
// Emoji without a widget: the picker's table, the recently picked list, and the rules every view
// uses to draw emoji (which code points are emoji, how a text splits into plain and emoji runs,
// the emoji font).

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include "server/message_text.h"

namespace qz {

// Category name (a source text, shown through L) to its glyphs, in the picker's order.
using EmojiCategory = QPair<QString, QStringList>;
const QList<EmojiCategory>& emojiTable();

// What the recent tab shows while nothing was picked yet.
const QStringList& defaultRecentEmoji();

// Any code point of the text (surrogate pairs joined) is emoji.
bool hasEmoji(QStringView text);

// Plain and emoji runs in text order (grapheme clusters are never split): plain runs in style,
// emoji runs in emojiGlyphStyle(style). A text without emoji is one span, never split into clusters.
QList<KxSpan> emojiSpans(const QString& text, const QTextCharFormat& style);

// A style of its own for an emoji run: the given colour, size, weight and decoration, the emoji
// font with its fallbacks, nothing else of the surrounding style.
QTextCharFormat emojiGlyphStyle(const QTextCharFormat& style);
QString emojiFamily();
// emojiFamily() and the fallbacks, in the order they are tried.
QStringList emojiFamilies();

// ---- the recently picked list ----

constexpr int kRecentEmojiMax = 32;

// The list after a pick: the glyph, then the earlier list (the defaults while it is empty) without
// it, at most 32.
QStringList pickedRecentEmoji(const QString& glyph, const QStringList& before);

// The recent list of this process, newest first: every panel starts from it. Empty at start.
QStringList& recentEmojiMemory();
// A pick: the memory becomes pickedRecentEmoji and is stored (not waited for).
void rememberPickedEmoji(const QString& glyph);

} // namespace qz
