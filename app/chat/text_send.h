#pragma once
// What one send of the composer's text puts on the wire: in a group the mentions resolved (each
// "@key" written as "@name", the named members' IDs collected), the text cut into the chunks the
// gateway takes, and every chunk with only the mentions it holds.

#include <QList>
#include <QString>

#include "chat/mention_book.h"

namespace qz {

struct TextChunk {
    QString text;
    MentionMap mentions;
    bool operator==(const TextChunk&) const = default;
};

// text: the composer's text, already trimmed. Direct chats carry no mentions.
QList<TextChunk> outgoingChunks(const QString& text, bool isGroup, const MentionBook& book);

} // namespace qz
