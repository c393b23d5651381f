/*
 * Turns a user ID into a preferences key and hands each read or write to the shared PrefsStore.
 * Nothing is cached here, so the text, UTF-8 and piecewise calls for one user meet at the same
 * key, apart from the copy keepBadThreads sets aside.
 */
#include "chat_box_store.h"

#include "server/prefs_store.h"

namespace qz {

// A missing entry and a stored empty text look alike to the caller.
QString readThreadsText(const QString& uid) {
    return PrefsStore::instance().getString(QStringLiteral("mivora.box.") + uid).value_or(QString());
}

QByteArray readThreadsUtf8(const QString& uid) {
    return PrefsStore::instance().getUtf8(QStringLiteral("mivora.box.") + uid).value_or(QByteArray());
}

std::function<std::optional<QByteArray>()> threadsUtf8Job(const QString& uid) {
    return PrefsStore::instance().utf8Job(QStringLiteral("mivora.box.") + uid);
}

void saveThreadsText(const QString& uid, const QString& text) {
    PrefsStore::instance().setString(QStringLiteral("mivora.box.") + uid, text);
}

void saveThreadsParts(const QString& uid, const QByteArrayList& utf8Parts) {
    PrefsStore::instance().setTextParts(QStringLiteral("mivora.box.") + uid, utf8Parts);
}

void holdThreadsParts(const QString& uid, const QByteArrayList& utf8Parts) {
    PrefsStore::instance().holdTextParts(QStringLiteral("mivora.box.") + uid, utf8Parts);
}

void keepBadThreads(const QString& uid, const QString& text) {
    PrefsStore::instance().setString(QStringLiteral("mivora.box.bad.") + uid, text);
}

} // namespace qz
