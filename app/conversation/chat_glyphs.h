#pragma once
// The conversation view's icons, drawn as paths so they take any colour at any size.

#include <QColor>
#include <QRectF>

class QPainter;

namespace qz {

enum class ChatGlyph { Back, Folder, Megaphone, MegaphoneOutline, Star, More, Clip, Smiley, Mic, MicOutline, Send, Check, Edit, Reply, Close, Delete, Forward, Refresh };

// Paints the glyph into the square (a 24 x 24 design scaled to it).
void paintChatGlyph(QPainter& p, ChatGlyph glyph, const QRectF& square, const QColor& color);

} // namespace qz
