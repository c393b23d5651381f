#pragma once
// Stored service notices in the reader's language, and the one-line alert text of messages that
// carry a card or a special kind instead of plain text.
//
// Service notices travel and are stored in the source language (filled with storeL), but a
// notice may also hold parts, or the whole text, already written in another language by the
// sender. Each reader recognises the notice in any language and renders it anew with L.

#include <QString>
#include <optional>

#include "kx_style_text.h"
#include "l10n.h"

namespace qz {

// The notice in the current language. Never fails: a text that fits no known notice comes back
// trimmed, with its blank lines removed.
QString relocalizeService(const QString& stored);

// The line of a shared channel card: "[公开频道] %s" for a public channel, else the private invite.
QString channelCardAlertLine(bool isPublic, const QString& name);

namespace detail {
template <class Card> bool cardIsPublic(const Card& card) {
    if constexpr (requires { card.isPublic; })
        return bool(card.isPublic);
    else if constexpr (requires { card.public_; })
        return bool(card.public_);
    else
        return bool(card.isPublic());
}
} // namespace detail

struct ChannelCard;

// The alert line of a message that is a call signal, an auto-delete notice, a media message, a
// group invitation or a shared channel card; none for anything else (the caller then shows a line
// of its own). A template so that the message record, the call and group helpers and the channel
// card (all owned by the subsystems that define them) are only needed where it is used:
// isCallSignal(m), callPreview(m, myID), isGroupInvite(m), groupInvitePreview(m, mine) are found
// next to the message type, m.mediaLabel() is its getter, Card::from(text) reads a card payload.
template <class Message, class Card = ChannelCard>
std::optional<QString> alertCardLine(const Message& m, const QString& myID) {
    if (isCallSignal(m)) return QString(callPreview(m, myID));
    if (m.serviceKind == QLatin1String("ttl")) return ttlLine(m.text);
    if (!m.mediaKind.isEmpty()) return QString(m.mediaLabel());
    if (isGroupInvite(m)) return QString(groupInvitePreview(m, false));
    if (const auto card = Card::from(m.card)) return channelCardAlertLine(detail::cardIsPublic(*card), card->name);
    return std::nullopt;
}

} // namespace qz
