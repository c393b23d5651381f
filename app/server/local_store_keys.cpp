// The settings and the per-account values of the other subsystems; LocalStore only stores and
// returns them.

#include <cmath>
#include <nlohmann/json.hpp>

#include "local_store.h"
#include "prefs_store.h"

namespace qz {

namespace {

PrefsStore& keyStore() { return PrefsStore::instance(); }

// Absent, empty, unparsable and non-object values all come back as {}, so a caller can index the
// result without checks but cannot tell a missing value from a damaged one.
Json readObject(const QString& key) {
    const QString raw = keyStore().getString(key).value_or(QString());
    if (raw.isEmpty()) return Json::object();
    // The parse result is tested before is_object(), since it is empty when the text is not JSON;
    // a stored [1,2] parses but is still answered with {}.
    const auto j = parseJson(raw);
    if (!j || !j->is_object()) return Json::object();
    return *j;
}

// A key that was never written reads as an empty list, the same answer as a stored empty list.
QStringList readList(const QString& key) { return keyStore().getStringList(key).value_or(QStringList()); }

} // namespace

void LocalStore::saveThreads(const QString& uid, const Json& map) {
    // Anything but an object is written as {}, so passing null replaces the stored map instead of
    // leaving it as it was.
    keyStore().setString(QStringLiteral("mivora.box.") + uid, toJsonText(map.is_object() ? map : Json::object()));
}
Json LocalStore::readThreads(const QString& uid) { return readObject(QStringLiteral("mivora.box.") + uid); }

void LocalStore::saveChannels(const QString& uid, const Json& map) {
    keyStore().setString(QStringLiteral("mivora.channels.") + uid, toJsonText(map.is_object() ? map : Json::object()));
}
Json LocalStore::readChannels(const QString& uid) { return readObject(QStringLiteral("mivora.channels.") + uid); }

// The account id is appended straight to the prefix, which keeps accounts apart. Each save and its
// read spell out the same prefix separately, so a change to one must be made in the other or the
// stored lists are no longer found.
void LocalStore::saveErasedPeers(const QString& uid, const QStringList& ids) { keyStore().setStringList(QStringLiteral("mivora.erased.peers.") + uid, ids); }
QStringList LocalStore::readErasedPeers(const QString& uid) { return readList(QStringLiteral("mivora.erased.peers.") + uid); }

void LocalStore::saveLeftGroups(const QString& uid, const QStringList& ids) { keyStore().setStringList(QStringLiteral("mivora.left.groups.") + uid, ids); }
QStringList LocalStore::readLeftGroups(const QString& uid) { return readList(QStringLiteral("mivora.left.groups.") + uid); }
void LocalStore::saveGoneGroups(const QString& uid, const QStringList& ids) { keyStore().setStringList(QStringLiteral("mivora.gone.groups.") + uid, ids); }
QStringList LocalStore::readGoneGroups(const QString& uid) { return readList(QStringLiteral("mivora.gone.groups.") + uid); }

void LocalStore::saveMissingGroups(const QString& uid, const QStringList& ids) {
    keyStore().setStringList(QStringLiteral("mivora.missing.groups.") + uid, ids);
}
QStringList LocalStore::readMissingGroups(const QString& uid) { return readList(QStringLiteral("mivora.missing.groups.") + uid); }

void LocalStore::saveFriendNotices(const QString& uid, const QStringList& keys) {
    keyStore().setStringList(QStringLiteral("mivora.friend.notice.") + uid, keys);
}
QStringList LocalStore::readFriendNotices(const QString& uid) { return readList(QStringLiteral("mivora.friend.notice.") + uid); }

void LocalStore::saveDeviceJoinedAt(const QString& uid, qint64 ms) { keyStore().setInt(QStringLiteral("mivora.device.joined.") + uid, ms); }
// 0 stands for "no time recorded"; it is what a caller gets before the first save.
qint64 LocalStore::deviceJoinedAt(const QString& uid) { return keyStore().getInt(QStringLiteral("mivora.device.joined.") + uid).value_or(0); }
void LocalStore::clearDeviceJoined(const QString& uid) { keyStore().remove(QStringLiteral("mivora.device.joined.") + uid); }

void LocalStore::saveMomentsFeed(const QString& uid, const Json& list) {
    keyStore().setString(QStringLiteral("moments_feed_") + uid, toJsonText(list.is_array() ? list : Json::array()));
}
// Takes a feed that is already serialized and writes it under the same key as saveMomentsFeed, so
// the later of the two writes wins. The bytes are not checked here; readMomentsFeed copes with
// text that is not a JSON array.
void LocalStore::saveMomentsFeedText(const QString& uid, const QByteArray& utf8) {
    keyStore().setTextParts(QStringLiteral("moments_feed_") + uid, {utf8});
}
// Hands out the store's held text for the feed key without parsing it, so none of the filtering
// done by readMomentsFeed applies to it.
std::optional<PrefsStore::HeldText> LocalStore::heldMomentsFeed(const QString& uid) {
    return keyStore().heldText(QStringLiteral("moments_feed_") + uid);
}
Json LocalStore::readMomentsFeed(const QString& uid) {
    Json out = Json::array();
    const QString raw = keyStore().getString(QStringLiteral("moments_feed_") + uid).value_or(QString());
    if (raw.isEmpty()) return out;
    const auto j = parseJson(raw);
    if (!j || !j->is_array()) return out;
    // Elements that are not objects are dropped and the rest keep their order: [{"a":1},5,null]
    // gives [{"a":1}], so callers can treat each element as an object.
    for (const Json& e : *j)
        if (e.is_object()) out.push_back(e);
    return out;
}

void LocalStore::saveAlerts(bool on) { keyStore().setBool(QStringLiteral("mivora.alerts"), on); }
// Alerts and banners count as on until a stored false says otherwise.
bool LocalStore::readAlerts() { return keyStore().getBool(QStringLiteral("mivora.alerts")).value_or(true); }
void LocalStore::saveBanners(bool on) { keyStore().setBool(QStringLiteral("mivora.alert.banner"), on); }
bool LocalStore::readBanners() { return keyStore().getBool(QStringLiteral("mivora.alert.banner")).value_or(true); }
void LocalStore::saveAlertSound(const QString& name) { keyStore().setString(QStringLiteral("mivora.alert.sound"), name); }
QString LocalStore::readAlertSound() { return keyStore().getString(QStringLiteral("mivora.alert.sound")).value_or(QStringLiteral("default")); }
void LocalStore::saveRingSound(const QString& name) { keyStore().setString(QStringLiteral("mivora.ring.sound"), name); }
// Unlike the alert sound, which falls back to "default", a ring sound that was never chosen reads
// as an empty string.
QString LocalStore::readRingSound() { return keyStore().getString(QStringLiteral("mivora.ring.sound")).value_or(QString()); }

void LocalStore::saveListWidth(double width) { keyStore().setDouble(QStringLiteral("mivora.desk.listWidth"), width); }
// Has no fallback of its own: an empty optional tells the caller that no width was stored.
std::optional<double> LocalStore::readListWidth() { return keyStore().getDouble(QStringLiteral("mivora.desk.listWidth")); }

// Stores the number unchecked; readDeskScale decides whether it is usable.
void LocalStore::saveDeskScale(double scale) { keyStore().setDouble(QStringLiteral("mivora.desk.scale"), scale); }
// Compares with a tolerance and returns the listed constant, not the stored number, so callers can
// compare the result with == against the same literals. A stored 1.2 gives 1.2; 1.15, NaN or a
// missing value gives 1.05. A new scale step has to be added to this list, or it reads back as
// 1.05.
double LocalStore::readDeskScale() {
    const auto v = keyStore().getDouble(QStringLiteral("mivora.desk.scale"));
    if (v) {
        for (double allowed : {1.0, 1.05, 1.1, 1.2, 1.3})
            if (std::fabs(*v - allowed) < 1e-9) return allowed;
    }
    return 1.05;
}

void LocalStore::saveTheme(const QString& mode) {
    // Any mode other than the two named ones is stored as "system", so an unknown mode replaces
    // the earlier choice.
    const QString m = (mode == QLatin1String("light") || mode == QLatin1String("dark")) ? mode : QStringLiteral("system");
    keyStore().setString(QStringLiteral("mivora.theme"), m);
}
QString LocalStore::readTheme() {
    const QString v = keyStore().getString(QStringLiteral("mivora.theme")).value_or(QString());
    // The check is repeated on reading, so a value that got into the store by another way still
    // yields one of the three modes.
    if (v == QLatin1String("light") || v == QLatin1String("dark")) return v;
    return QStringLiteral("system");
}

namespace {
// Exact and case-sensitive: "zhHant" passes, "zh-Hant" and "EN" do not. Both saveLang and readLang
// go by this list, so a new language must be added here before it can be stored or read back.
bool knownLang(const QString& s) {
    return s == QLatin1String("en") || s == QLatin1String("zh") || s == QLatin1String("zhHant") || s == QLatin1String("ja");
}
} // namespace

void LocalStore::saveLang(const QString& lang) {
    // An unknown code is ignored and the earlier choice stays, in contrast to saveTheme, which
    // falls back to "system".
    if (!knownLang(lang)) return;
    keyStore().setString(QStringLiteral("mivora.lang"), lang);
}
std::optional<QString> LocalStore::readLang() {
    const QString v = keyStore().getString(QStringLiteral("mivora.lang")).value_or(QString());
    // Missing and unknown codes both give nullopt, leaving the choice of a language to the caller.
    if (!knownLang(v)) return std::nullopt;
    return v;
}

void LocalStore::saveRecentEmoji(const QStringList& emoji) {
    Json arr = Json::array();
    for (const QString& e : emoji) arr.push_back(toStd(e));
    keyStore().setString(QStringLiteral("mivora.emoji.recent"), toJsonText(arr));
}
QStringList LocalStore::readRecentEmoji() {
    QStringList out;
    const QString raw = keyStore().getString(QStringLiteral("mivora.emoji.recent")).value_or(QString());
    if (raw.isEmpty()) return out;
    const auto j = parseJson(raw);
    if (!j || !j->is_array()) return out;
    // Checks the type before get_ref, which throws on a JSON value that is not a string; empty
    // strings are left out as well.
    for (const Json& e : *j)
        if (e.is_string() && !e.get_ref<const std::string&>().empty()) out << fromStd(e.get<std::string>());
    return out;
}

// Version and time go into one JSON value, so a single write changes both and they cannot come
// from different acceptances.
void LocalStore::saveTermsAccepted(const QString& version, qint64 ms) {
    Json o = Json::object();
    o["version"] = toStd(version);
    o["at"] = ms;
    keyStore().setString(QStringLiteral("mivora.terms.accepted"), toJsonText(o));
}
TermsAccepted LocalStore::readTermsAccepted() {
    TermsAccepted t;
    const QString raw = keyStore().getString(QStringLiteral("mivora.terms.accepted")).value_or(QString());
    const auto j = raw.isEmpty() ? std::nullopt : parseJson(raw);
    // With nothing usable stored, the caller gets a default-constructed TermsAccepted.
    if (!j || !j->is_object()) return t;
    t.version = jsonText(*j, "version");
    // contains() comes first because operator[] on a const JSON object requires the key to exist.
    // A time stored as text or as a fraction is skipped and the default stays.
    if (j->contains("at") && (*j)["at"].is_number_integer()) t.at = (*j)["at"].get<qint64>();
    return t;
}

// Runs its cleanup once per store: a missing marker counts as "test", so a store without one is
// cleared too, and any value other than "prod" takes the same path.
QCoro::Task<void> LocalStore::adoptEnvironment() {
    const QString env = keyStore().getString(QStringLiteral("mivora.env")).value_or(QStringLiteral("test"));
    if (env == QLatin1String("prod")) co_return;
    co_await forgetEverything();
    keyStore().removeKeys({QStringLiteral("mivora.email"), QStringLiteral("mivora.password")});
    // The marker is written last. If forgetEverything throws, the old value is still there and the
    // next call starts the cleanup again; written earlier, it would make that call return at once
    // with data left behind.
    keyStore().setString(QStringLiteral("mivora.env"), QStringLiteral("prod"));
}

} // namespace qz
