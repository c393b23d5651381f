#pragma once
// The one place where raw failure texts (server error names, server messages, platform errors)
// become user-facing texts in the current UI language.

#include <QString>

namespace qz {

// The user-facing text for a raw failure text; the empty text means "show nothing" (a cancel).
QString friendlyError(const QString& raw);
// True when the text is one that L() gives in the current language, also with its "%s" values
// filled in: a text already made for the user.
bool isFinishedText(const QString& text);
// True when the whole text is one of the seven account or group restriction messages (source text
// or its translation in the current language).
bool isRestrictionText(const QString& text);
// True when the text says that this device needs an e-mail code to sign in.
bool isNewDeviceLogin(const QString& text);

} // namespace qz
