/*
 * Resolves a group's mentions on the whole text before cutting it, so chunk borders fall in the
 * text as sent.
 */
#include "text_send.h"

namespace qz {

QList<TextChunk> outgoingChunks(const QString& text, bool isGroup, const MentionBook& book) {
    QList<TextChunk> out;
    if (!isGroup) {
        // The book is not consulted, so a typed "@key" stays as is.
        for (const QString& chunk : splitOstrelText(text)) out << TextChunk{chunk, {}};
        return out;
    }
    const MentionBook::Resolved resolved = book.resolve(text);
    for (const QString& chunk : splitOstrelText(resolved.text)) out << TextChunk{chunk, mentionsInChunk(chunk, resolved.mentions)};
    return out;
}

} // namespace qz
