#pragma once
// Stored service notices in the reader's language, and the alert line of a shared channel card.
// The alert line of the other special messages (alertCardLine) is in server/message_text.h.
//
// Service notices travel and are stored in the source language (filled with storeL), but a
// notice may also hold parts, or the whole text, already written in another language by the
// sender. Each reader recognises the notice in any language and renders it anew with L.

#include <QString>
#include <optional>

#include "l10n.h"

namespace qz {

// The notice in the current language. Never fails: a text that fits no known notice comes back
// trimmed, with its blank lines removed.
QString relocalizeService(const QString& stored);

// An announcement's text as shown: the built-in welcome post (stored in the source language) in
// the current language, any other post as the service wrote it.
QString announceLine(const QString& text);

// A friend request's greeting as shown: the built-in ones ("申请添加您为好友", "来自朋友圈",
// "来自群 %s"),
// stored in the source language or the sender's, in the current language; any other as written.
QString greetingLine(const QString& text);

// The line of a shared channel card: "[公开频道] %s" for a public channel, else the private invite.
QString channelCardAlertLine(bool isPublic, const QString& name);

} // namespace qz
