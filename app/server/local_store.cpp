/*
 * Keeps the saved sign-ins by splitting each one: the preferences map gets the account list and
 * the session facts, the credential store gets passwords and tokens. An operation on the list
 * enters the gate, reads through readAccountsLocked, changes its copy and hands the whole list
 * back to write, so the functions named Locked, and write itself, rely on the caller holding the
 * gate. Session values for requests live in process-wide maps beside that, filled at sign-in and
 * emptied at sign-out. The code-send log is a separate list of times, read and written without
 * awaiting.
 */
#include "local_store.h"

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <nlohmann/json.hpp>

#include "async_gate.h"
#include "clock.h"
#include "credential_store.h"
#include "prefs_store.h"
#include "server_clock.h"
#include "base/l10n.h"

namespace qz {

namespace {

// This key matches none of the prefixes that forgetEverythingLocked wipes, so the device ID
// outlives it; the "mivora.device.joined." keys do not.
const QString kDevice = QStringLiteral("mivora.device");
const QString kAccounts = QStringLiteral("mivora.accounts");
const QString kActive = QStringLiteral("mivora.active");
// This and kPassword also form a single saved login, which readAccountsLocked turns into a list
// entry when the list comes out empty. The e-mail further stands in for a missing kActive.
const QString kEmail = QStringLiteral("mivora.email");
const QString kPassword = QStringLiteral("mivora.password");
// The key built from this prefix names both the preferences record and the credential entry of a
// session. forgetEverythingLocked spells the prefix out again in its own table, so the two must
// change together.
const QString kSessionPrefix = QStringLiteral("mivora.session.");
const QString kCodeSends = QStringLiteral("mivora.code.sends.device");

// The fallback that sessionHeaderFor returns for an unknown or empty token. Being a local static,
// it is built on first use and does not depend on the order in which other files initialise.
QString& sessionHeader() {
    static QString v;
    return v;
}

// Session value of each token handed out by a sign-in of this process (never stored).
QHash<QString, QString>& tokenSessions() {
    static QHash<QString, QString> h;
    return h;
}

// Passwords known to be in the credential store, so rewriting the list does not touch it again.
QHash<QString, QString>& knownSecrets() {
    static QHash<QString, QString> h;
    return h;
}

PrefsStore& prefs() { return PrefsStore::instance(); }

// List operations span several awaited steps; they run one after another so that two changes
// started at once never overwrite each other.
AsyncGate& listGate() {
    static AsyncGate g;
    return g;
}

// The password is left out on purpose: write sends it to the credential store, and a "password"
// key in a stored entry makes readAccountsLocked rewrite the list.
Json accountObject(const SavedAccount& a) {
    Json o = Json::object();
    o["email"] = toStd(a.email);
    o["userID"] = toStd(a.userID);
    o["nickname"] = toStd(a.nickname);
    o["faceURL"] = toStd(a.faceURL);
    o["unread"] = a.unread;
    // Only a marked entry carries the key: unmarked ones keep the form they always had.
    if (a.signInNeeded) o["signInNeeded"] = true;
    return o;
}

// The arguments are taken by value because the coroutine may still need them after the caller's
// own strings are gone. The same holds for the other tasks here.
QCoro::Task<void> storePassword(QString email, QString password) {
    auto& known = knownSecrets();
    const auto it = known.constFind(email);
    // The iterator is used only before the await; while this waits, another task may change the
    // hash and invalidate it.
    if (it != known.constEnd() && *it == password) co_return;
    co_await CredentialStore::instance().write(email, password);
    // Recorded only after the write succeeded. If the write throws, the cache still lacks the new
    // password and the next call tries again.
    known.insert(email, password);
}

// The cache entry goes first, so even when the removal throws, a later storePassword writes
// through instead of taking the password as already stored.
QCoro::Task<void> deletePassword(QString email) {
    knownSecrets().remove(email);
    co_await CredentialStore::instance().remove(email);
}

QCoro::Task<QString> loadPassword(QString email) {
    auto& known = knownSecrets();
    const auto it = known.constFind(email);
    if (it != known.constEnd()) co_return *it;
    const std::optional<QString> p = co_await CredentialStore::instance().read(email);
    // A missing entry is not cached, so the next read asks the store again. The empty text
    // returned for it makes readAccountsLocked skip the account.
    if (p) known.insert(email, *p);
    co_return p.value_or(QString());
}

// One saved account per address: the servers tell addresses apart whatever their letter case, and
// so do the session records and the sign-in marks, so the list does too.
QString addressKey(const QString& email) { return email.trimmed().toLower(); }
// Only for finding accounts. Credential entries for passwords are keyed by the e-mail exactly as
// spelled, so "A@m" and "a@m" are one account here but two password entries.
bool sameAddress(const QString& a, const QString& b) { return addressKey(a) == addressKey(b); }

// kActive wins whenever it is present; kEmail is consulted only when the key is missing. The
// result may be empty, which write treats as no active account.
QString activeKeyValue() {
    const auto a = prefs().getString(kActive);
    if (a) return *a;
    return prefs().getString(kEmail).value_or(QString());
}

// The three names must match those that readSession and dropSession look up in the credential
// entry.
Json tokensObject(const QString& imToken, const QString& chatToken, const QString& qzSession) {
    Json t = Json::object();
    t["imToken"] = toStd(imToken);
    t["chatToken"] = toStd(chatToken);
    t["qzSession"] = toStd(qzSession);
    return t;
}

} // namespace

QString SavedAccount::title() const {
    const QString n = nickname.trimmed();
    return n.isEmpty() ? email : n;
}

QString LocalStore::sessionHeaderValue() { return sessionHeader(); }
void LocalStore::setSessionHeaderValue(const QString& value) { sessionHeader() = value; }

QString LocalStore::sessionHeaderFor(const QString& token) {
    if (!token.isEmpty()) {
        const auto it = tokenSessions().constFind(token);
        // A known token returns its own value even if that is empty; the process-wide value is not
        // used in its place.
        if (it != tokenSessions().constEnd()) return *it;
    }
    return sessionHeader();
}

// Both tokens lead to the same session value, so a request finds it by whichever token it carries.
// Binding a token again replaces its earlier value.
void LocalStore::bindSessionTokens(const QString& chatToken, const QString& imToken, const QString& qzSession) {
    if (!chatToken.isEmpty()) tokenSessions().insert(chatToken, qzSession);
    if (!imToken.isEmpty()) tokenSessions().insert(imToken, qzSession);
}

// Clears memory only; what the preferences and the credential store hold stays, as it would across
// a restart.
void LocalStore::resetForTesting() {
    ServerClock::resetForTesting();
    sessionHeader().clear();
    tokenSessions().clear();
    knownSecrets().clear();
    listGate().reset();
}

QString LocalStore::sessionKey(const QString& email) { return kSessionPrefix + addressKey(email); }

// ---------------------------------------------------------------- device and sessions

QString LocalStore::deviceID() {
    // An empty stored ID counts as missing and is replaced by a new one.
    const QString stored = prefs().getString(kDevice).value_or(QString());
    if (!stored.isEmpty()) return stored;
    const qint64 micros = Clock::now() * 1000;
    // The random part, from 0 to 1073741823, tells apart installations that start in the same
    // millisecond. A clock of 5000 and a random 42 give "5000000-42".
    const quint32 random = QRandomGenerator::system()->bounded(1u << 30);
    const QString id = QString::number(micros) + QLatin1Char('-') + QString::number(random);
    prefs().setString(kDevice, id);
    return id;
}

// The process-wide value and the token bindings are set before the first await, so requests
// started while the credential write is pending already carry the new session value.
QCoro::Task<void> LocalStore::saveSession(QString email, QString chatToken, QString imToken, QString qzSession, QString userID) {
    sessionHeader() = qzSession;
    bindSessionTokens(chatToken, imToken, qzSession);
    const QString key = sessionKey(email);
    // The tokens are credentials: they go to the credential store, the record keeps the rest.
    // Arguments are built first: GCC 12 destroys temporaries of a co_await expression twice.
    const QString tokens = toJsonText(tokensObject(imToken, chatToken, qzSession));
    // The tokens go before the record: if this throws, the preferences are left as they were, and
    // no new record points at tokens that were not stored.
    co_await CredentialStore::instance().write(key, tokens);
    Json o = Json::object();
    o["userID"] = toStd(userID);
    o["at"] = Clock::now();
    // The sign-in's time on the server's clock too, when its replies have told it: a password
    // reset the server reports is compared with that.
    if (const std::optional<qint64> serverAt = ServerClock::now()) o["serverAt"] = *serverAt;
    prefs().setString(key, toJsonText(o));
}

// Joins the preferences record with the tokens of the credential entry under the same key. It only
// reports what is stored: the process-wide session value and the token bindings stay unchanged, so
// a caller resuming the session has to set those itself.
QCoro::Task<std::optional<SavedSession>> LocalStore::readSession(QString email) {
    const QString key = sessionKey(email);
    const QString raw = prefs().getString(key).value_or(QString());
    if (raw.isEmpty()) co_return std::nullopt;
    const auto j = parseJson(raw);
    if (!j || !j->is_object()) co_return std::nullopt;
    SavedSession s;
    s.userID = jsonText(*j, "userID");
    // is_number_integer holds for signed and unsigned numbers alike. A time stored as text or as a
    // real gives 0 here, unlike with jsonInt.
    s.at = j->contains("at") && (*j)["at"].is_number_integer() ? (*j)["at"].get<qint64>() : 0;
    s.serverAt = j->contains("serverAt") && (*j)["serverAt"].is_number_integer() ? (*j)["serverAt"].get<qint64>() : 0;
    // One token key is enough to take the record as the plain form; the tokens are then read from
    // it and not from the credential store.
    const bool legacy = j->contains("imToken") || j->contains("chatToken") || j->contains("qzSession");
    if (legacy) {
        // Written by an earlier version with its tokens in plain form: move them out.
        s.imToken = jsonText(*j, "imToken");
        s.chatToken = jsonText(*j, "chatToken");
        s.qzSession = jsonText(*j, "qzSession");
        const QString tokens = toJsonText(tokensObject(s.imToken, s.chatToken, s.qzSession));
        // Stored before the record is rewritten without them. If this throws, the plain record is
        // still whole and the next read repeats the move.
        co_await CredentialStore::instance().write(key, tokens);
        Json o = Json::object();
        o["userID"] = toStd(s.userID);
        // Copied as the JSON value it was, so the move does not alter the time of the sign-in.
        if (j->contains("at")) o["at"] = (*j)["at"];
        if (j->contains("serverAt")) o["serverAt"] = (*j)["serverAt"];
        prefs().setString(key, toJsonText(o));
    } else {
        // A missing or unreadable secret leaves the tokens empty, and the check at the end then
        // reports no session.
        const std::optional<QString> secret = co_await CredentialStore::instance().read(key);
        if (secret) {
            const auto t = parseJson(*secret);
            if (t && t->is_object()) {
                s.imToken = jsonText(*t, "imToken");
                s.chatToken = jsonText(*t, "chatToken");
                s.qzSession = jsonText(*t, "qzSession");
            }
        }
    }
    // The user ID and imToken are required; chatToken and qzSession may come back empty.
    if (s.userID.isEmpty() || s.imToken.isEmpty()) co_return std::nullopt;
    co_return s;
}

QCoro::Task<void> LocalStore::dropSession(QString email) {
    sessionHeader().clear();
    const QString key = sessionKey(email);
    // The dropped session's tokens must not keep their session value for a later request.
    std::optional<QString> secret;
    try {
        // The entry has to be read before it is removed: the token bindings are keyed by token,
        // and only this entry leads from the address to them.
        secret = co_await CredentialStore::instance().read(key);
    } catch (const CredentialError&) {
        secret.reset();  // an unreadable entry is removed below all the same
    }
    if (const auto t = secret ? parseJson(*secret) : std::nullopt; t && t->is_object()) {
        tokenSessions().remove(jsonText(*t, "imToken"));
        tokenSessions().remove(jsonText(*t, "chatToken"));
    }
    // The record goes before the credential entry. Should the removal below throw, readSession
    // already finds no session for this address.
    prefs().remove(key);
    co_await CredentialStore::instance().remove(key);
}

// ---------------------------------------------------------------- saved accounts

QCoro::Task<QList<SavedAccount>> LocalStore::readAccounts() {
    // The gate is held until this object goes out of scope, which covers the rewriting that a read
    // may cause.
    auto held = co_await listGate().enter();
    QList<SavedAccount> list = co_await readAccountsLocked();
    co_return list;
}

// Reads the stored array, fetches each password, merges entries of one address and, if nothing is
// left, takes over the single saved login. It may write the list and delete passwords on the way,
// so the caller must hold the list gate even for a plain read.
QCoro::Task<QList<SavedAccount>> LocalStore::readAccountsLocked() {
    QList<SavedAccount> list;
    bool carriedPasswords = false;
    const QString raw = prefs().getString(kAccounts).value_or(QString());
    if (!raw.isEmpty()) {
        const auto j = parseJson(raw);
        if (j && j->is_array()) {
            for (const Json& e : *j) {
                if (!e.is_object()) continue;
                SavedAccount a;
                a.email = jsonText(e, "email").trimmed();
                if (e.contains("password")) {
                    // Set by the mere presence of the key, even with an empty value, so that the
                    // rewrite below removes it from the preferences.
                    carriedPasswords = true;
                    a.password = jsonText(e, "password");
                    if (!a.email.isEmpty() && !a.password.isEmpty()) co_await storePassword(a.email, a.password);
                } else if (!a.email.isEmpty()) {
                    // An exception from the credential store leaves the whole read before anything
                    // is rewritten, so a failing store does not shorten the saved list.
                    a.password = co_await loadPassword(a.email);
                }
                // A skipped entry is missing from the returned list, and therefore also from the
                // array that the next write stores.
                if (a.email.isEmpty() || a.password.isEmpty()) continue;
                a.userID = jsonText(e, "userID");
                a.nickname = jsonText(e, "nickname");
                a.faceURL = jsonText(e, "faceURL");
                // A count stored as text is accepted: "3" gives 3, and an unreadable value gives
                // 0.
                a.unread = e.contains("unread") ? jsonInt(e["unread"]).value_or(0) : 0;
                // The type is tested first because get<bool> throws on any other kind; only a real
                // true sets the mark.
                a.signInNeeded = e.contains("signInNeeded") && e["signInNeeded"].is_boolean() && e["signInNeeded"].get<bool>();
                list.append(a);
            }
        }
    }
    // Lists written while an address in another letter case made a second account may hold one
    // address twice. The entry of the newest sign-in stays, in the place of the first: the active
    // one, else the later one (a second entry was only ever added by a later sign-in). The other's
    // password entry goes with it.
    QStringList dropped;
    // Read once before the merge, since the write below changes the keys it comes from.
    const QString activeKey = activeKeyValue();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // j advances only when nothing was removed: removeAt moves the next entry into position j,
        // and it must be compared too.
        for (qsizetype j = i + 1; j < list.size();) {
            if (!sameAddress(list[i].email, list[j].email)) {
                ++j;
                continue;
            }
            // Compared by exact spelling, as both are the same address by now. With "A@m" then
            // "a@m" stored and "A@m" active, the first stays and "a@m" is dropped; with "a@m"
            // active, or neither, the second moves into the first place and "A@m" is dropped.
            const bool keepFirst = list[i].email == activeKey && list[j].email != activeKey;
            SavedAccount gone = keepFirst ? list[j] : std::exchange(list[i], list[j]);
            list.removeAt(j);
            // Two entries spelled alike share one password entry, which the kept one still needs.
            if (gone.email != list[i].email) dropped << gone.email;
        }
    }
    if (carriedPasswords || !dropped.isEmpty()) {
        const std::optional<QString> active = activeKey;
        co_await write(list, active);
    }
    // Deleted only after the merged list is stored, so that a failing removal does not bring the
    // second entry back.
    for (const QString& email : dropped) co_await deletePassword(email);
    // Also reached when a stored array had no usable entry. The write removes kPassword, so the
    // same login is not taken over a second time.
    if (list.isEmpty()) {
        const QString email = prefs().getString(kEmail).value_or(QString()).trimmed();
        const QString password = prefs().getString(kPassword).value_or(QString());
        if (!email.isEmpty() && !password.isEmpty()) {
            SavedAccount a;
            a.email = email;
            a.password = password;
            list.append(a);
            const std::optional<QString> active = email;
            co_await write(list, active);
        }
    }
    co_return list;
}

// Replaces the stored list as a whole and sets the active account with it. Passing no active
// account, or an empty one, clears the active keys, so a caller that only changes an entry must
// pass the current one along.
QCoro::Task<void> LocalStore::write(QList<SavedAccount> list, std::optional<QString> active) {
    Json arr = Json::array();
    for (const SavedAccount& a : list) arr.push_back(accountObject(a));
    // Passwords first: a list entry is never stored without its password reachable.
    for (const SavedAccount& a : list)
        if (!a.password.isEmpty()) co_await storePassword(a.email, a.password);
    // Collected and applied in one call after the last await, so no other task runs between the
    // change of the list and that of the active keys.
    QList<std::pair<QString, std::optional<PrefValue>>> changes;
    changes.append({kAccounts, PrefValue(toJsonText(arr))});
    if (active && !active->isEmpty()) {
        changes.append({kActive, PrefValue(*active)});
        for (const SavedAccount& a : list) {
            // kEmail takes the spelling used in the list, while kActive keeps the one passed in.
            // If the active address is not listed, kEmail is left as it is.
            if (!sameAddress(a.email, *active)) continue;
            changes.append({kEmail, PrefValue(a.email)});
            break;
        }
        if (prefs().contains(kPassword)) changes.append({kPassword, std::nullopt});
    } else {
        changes.append({kActive, std::nullopt});
        changes.append({kEmail, std::nullopt});
        // All three keys go together: an e-mail and password left here would return as an account
        // on the next read of the empty list.
        changes.append({kPassword, std::nullopt});
    }
    prefs().apply(changes);
}

// The given account replaces an existing entry entirely, so its unread count, profile and sign-in
// mark come from the argument and not from the stored entry. The saved account becomes the active
// one.
QCoro::Task<std::optional<QString>> LocalStore::saveAccount(SavedAccount account) {
    auto held = co_await listGate().enter();
    account.email = account.email.trimmed();
    if (account.email.isEmpty() || account.password.isEmpty()) co_return L(QStringLiteral("请填写邮箱和密码"));
    QList<SavedAccount> list = co_await readAccountsLocked();
    int found = -1;
    for (int i = 0; i < list.size(); ++i)
        if (sameAddress(list[i].email, account.email)) {
            found = i;
            break;
        }
    // The limit applies to new addresses only: with three accounts saved a fourth is refused,
    // while signing in again to one of the three goes through.
    if (found < 0 && list.size() >= kMaxAccounts) co_return L(QStringLiteral("最多同时登录 %s 个账号"), QString::number(kMaxAccounts));
    // The address as this sign-in typed it replaces the entry in its place, whatever its case.
    QString replaced;
    if (found >= 0) {
        // With unchanged spelling nothing may be deleted later, because the new password is stored
        // under that very e-mail.
        if (list[found].email != account.email) replaced = list[found].email;
        list[found] = account;
    } else {
        list.append(account);
    }
    const std::optional<QString> active = account.email;
    co_await write(list, active);
    // Only once the list names the new spelling with its password stored.
    if (!replaced.isEmpty()) co_await deletePassword(replaced);
    co_return std::nullopt;
}

// An active key that matches no entry, or is empty, falls back to the first listed account;
// nullopt means that the list is empty.
QCoro::Task<std::optional<SavedAccount>> LocalStore::readActive() {
    auto held = co_await listGate().enter();
    const QList<SavedAccount> list = co_await readAccountsLocked();
    if (list.isEmpty()) co_return std::nullopt;
    const QString key = activeKeyValue();
    for (const SavedAccount& a : list)
        if (sameAddress(a.email, key)) co_return a;
    co_return list.first();
}

// Reads the stored array directly, without the gate or any await, so it can answer at once. It
// therefore also sees entries that readAccountsLocked would skip for lack of a password.
QString LocalStore::activeUserID() {
    const auto j = parseJson(prefs().getString(kAccounts).value_or(QString()));
    if (!j || !j->is_array() || j->empty()) return {};
    const QString active = activeKeyValue();
    for (const Json& e : *j)
        if (e.is_object() && sameAddress(jsonText(e, "email"), active)) return jsonText(e, "userID");
    // As readActive: the first account when none is marked.
    return (*j)[0].is_object() ? jsonText((*j)[0], "userID") : QString();
}

QCoro::Task<void> LocalStore::readLoginAhead() {
    // With no list stored the credential store is not opened; a single saved login is left for the
    // later read to take over.
    if (!prefs().contains(kAccounts)) co_return;
    try {
        // The result is dropped: what counts is that loadPassword fills the cache, from which the
        // later sign-in read is served.
        co_await readAccounts();
    } catch (const std::exception&) {
    }
}

QCoro::Task<std::optional<SavedLogin>> LocalStore::readLogin() {
    const std::optional<SavedAccount> a = co_await readActive();
    if (!a) co_return std::nullopt;
    co_return SavedLogin{a->email, a->password};
}

// An address that is not listed changes nothing and causes no write of its own. A negative count
// is stored as 0.
QCoro::Task<void> LocalStore::setUnread(QString email, qint64 count) {
    auto held = co_await listGate().enter();
    QList<SavedAccount> list = co_await readAccountsLocked();
    for (int i = 0; i < list.size(); ++i) {
        if (!sameAddress(list[i].email, email)) continue;
        list[i].unread = qMax<qint64>(0, count);
        const auto active = prefs().getString(kActive);
        const std::optional<QString> keep = active ? *active : email;
        co_await write(list, keep);
        co_return;
    }
}

// All three fields are overwritten, also by empty values, so the caller must pass the complete
// profile and not just the changed part.
QCoro::Task<void> LocalStore::rememberProfile(QString email, QString faceURL, QString nickname, QString userID) {
    auto held = co_await listGate().enter();
    QList<SavedAccount> list = co_await readAccountsLocked();
    for (int i = 0; i < list.size(); ++i) {
        if (!sameAddress(list[i].email, email)) continue;
        list[i].userID = userID;
        list[i].nickname = nickname;
        list[i].faceURL = faceURL;
        const auto active = prefs().getString(kActive);
        const std::optional<QString> keep = active ? *active : email;
        co_await write(list, keep);
        co_return;
    }
}

// Removes the entry, its password and its session, and returns the account that is active
// afterwards, or nullopt when none is left.
QCoro::Task<std::optional<SavedAccount>> LocalStore::removeAccount(QString email) {
    std::optional<SavedAccount> next;
    {
        // The gate covers only this block. It is free again before dropSession, which does not
        // touch the list.
        auto held = co_await listGate().enter();
        QList<SavedAccount> list = co_await readAccountsLocked();
        // Passwords are keyed by exact spelling, so both the e-mail as given and the one listed
        // have to be removed.
        QStringList stored{email};
        for (const SavedAccount& a : list)
            if (sameAddress(a.email, email) && !stored.contains(a.email)) stored << a.email;
        list.removeIf([&](const SavedAccount& a) { return sameAddress(a.email, email); });
        for (const QString& e : stored) co_await deletePassword(e);
        // With a marked B and an unmarked C left, C comes next; if both are marked, it is B, the
        // first listed.
        for (const SavedAccount& a : list)
            if (!a.signInNeeded) {
                next = a;
                break;
            }
        if (!next && !list.isEmpty()) next = list.first();
        const std::optional<QString> active = next ? std::optional<QString>(next->email) : std::nullopt;
        co_await write(list, active);
    }
    co_await dropSession(email);
    co_return next;
}

QCoro::Task<void> LocalStore::markSignInNeeded(QString email) {
    auto held = co_await listGate().enter();
    QList<SavedAccount> list = co_await readAccountsLocked();
    for (int i = 0; i < list.size(); ++i) {
        if (!sameAddress(list[i].email, email)) continue;
        // An entry already marked ends here, so repeated notices do not rewrite the list.
        if (list[i].signInNeeded) co_return;
        list[i].signInNeeded = true;
        // Includes the kEmail fallback, so marking one account does not change which one is
        // active.
        const std::optional<QString> keep = activeKeyValue();
        co_await write(list, keep);
        co_return;
    }
}

bool LocalStore::signInNeeded(const QString& email) {
    // Two empty addresses compare equal, so without this check an empty argument would match a
    // stored entry that has no e-mail.
    if (addressKey(email).isEmpty()) return false;
    const auto j = parseJson(prefs().getString(kAccounts).value_or(QString()));
    if (!j || !j->is_array()) return false;
    for (const Json& e : *j) {
        if (!e.is_object() || !sameAddress(jsonText(e, "email"), email)) continue;
        const auto it = e.find("signInNeeded");
        return it != e.end() && it->is_boolean() && it->get<bool>();
    }
    return false;
}

// Unlike removeAccount, this leaves the session record, its tokens and the process-wide session
// value alone.
QCoro::Task<void> LocalStore::forgetAccount(QString email) {
    auto held = co_await listGate().enter();
    QList<SavedAccount> list = co_await readAccountsLocked();
    QStringList stored{email};
    for (const SavedAccount& a : list)
        if (sameAddress(a.email, email) && !stored.contains(a.email)) stored << a.email;
    list.removeIf([&](const SavedAccount& a) { return sameAddress(a.email, email); });
    for (const QString& e : stored) co_await deletePassword(e);
    std::optional<QString> active = activeKeyValue();
    // The active account moves only if it is the one forgotten, and then to the first listed,
    // whether or not that one is marked. The optional always holds a value at this point, possibly
    // an empty text.
    if (sameAddress(*active, email)) active = list.isEmpty() ? std::nullopt : std::optional<QString>(list.first().email);
    co_await write(list, active);
}

QCoro::Task<void> LocalStore::forgetEverything() {
    auto held = co_await listGate().enter();
    co_await forgetEverythingLocked();
}

// Clears the session values in memory, then passwords, list, keys by prefix and finally the
// session credentials. A credential failure does not stop the steps after it: the first one is
// kept and thrown at the end. The caller must hold the list gate.
QCoro::Task<void> LocalStore::forgetEverythingLocked() {
    sessionHeader().clear();
    tokenSessions().clear();
    std::exception_ptr credentialFailure;
    // Every listed e-mail, read straight from the stored array (also entries the list would skip).
    QStringList emails;
    // Going through readAccountsLocked would need the very credential reads that may be failing,
    // and would miss entries without a password.
    if (const auto j = parseJson(prefs().getString(kAccounts).value_or(QString())); j && j->is_array())
        for (const Json& e : *j)
            if (const QString m = jsonText(e, "email").trimmed(); !m.isEmpty()) emails << m;
    for (const QString& m : emails) {
        try {
            co_await deletePassword(m);
        } catch (const CredentialError&) {
            if (!credentialFailure) credentialFailure = std::current_exception();
        }
    }
    const QList<SavedAccount> none;
    const std::optional<QString> noActive;
    // An empty list stores no passwords, so this step does not touch the credential store; it also
    // removes the single saved login.
    co_await write(none, noActive);
    static const char* const prefixes[] = {"mivora.session.", "mivora.box.", "mivora.device.joined.", "mivora.left.groups.", "mivora.gone.groups.",
                                           "mivora.missing.groups.", "mivora.friend.notice.", "mivora.erased.peers.", "mivora.channels.", "moments_feed_",
                                           "mivora.code.sends"};
    QStringList doomed, sessions;
    for (const QString& key : prefs().keys()) {
        for (const char* p : prefixes) {
            if (!key.startsWith(QLatin1String(p))) continue;
            doomed << key;
            // Session keys are noted separately because they also name credential entries, and
            // those names are lost once the preferences keys are gone.
            if (key.startsWith(kSessionPrefix)) sessions << key;
            // One matching prefix is enough; stopping here keeps a key from being listed twice.
            break;
        }
    }
    prefs().removeKeys(doomed);
    for (const QString& key : sessions) {
        try {
            co_await CredentialStore::instance().remove(key);
        } catch (const CredentialError&) {
            if (!credentialFailure) credentialFailure = std::current_exception();
        }
    }
    // The local sign-out is done; a credential entry that could not be removed is still reported.
    if (credentialFailure) std::rethrow_exception(credentialFailure);
}

// ---------------------------------------------------------------- code-send log

QList<qint64> LocalStore::codeTimes() {
    // Returns the usable times in stored order. Numbers and numeric texts count, and whatever else
    // does not give a positive number is left out: [5000, "7000", null, -1] gives 5000 and 7000.
    QList<qint64> out;
    const QString raw = prefs().getString(kCodeSends).value_or(QString());
    if (raw.isEmpty()) return out;
    const auto j = parseJson(raw);
    if (!j || !j->is_array()) return out;
    for (const Json& e : *j) {
        qint64 t = 0;
        if (e.is_number())
            t = jsonInt(e).value_or(0);
        else if (e.is_string())
            t = jsonInt(e).value_or(0);
        else
            t = jsonInt(Json(jsonText(e).toStdString())).value_or(0);
        if (t > 0) out.append(t);
    }
    return out;
}

void LocalStore::saveCodeTimes(QList<qint64> times) {
    // Two hours are kept, more than the one hour codeHourCount looks back, so pruning does not
    // change its result.
    const qint64 since = Clock::now() - kCodeLogKeepMs;
    Json arr = Json::array();
    for (qint64 t : times)
        if (t > since) arr.push_back(t);
    // An empty log is stored as no key at all, which codeTimes reads as an empty list.
    if (arr.empty())
        prefs().remove(kCodeSends);
    else
        prefs().setString(kCodeSends, toJsonText(arr));
}

int LocalStore::codeHourCount() {
    const qint64 since = Clock::now() - 3600000;
    int n = 0;
    // A send exactly one hour old still counts.
    for (qint64 t : codeTimes())
        if (t >= since) ++n;
    return n;
}

int LocalStore::codeCooldownLeft() {
    const QList<qint64> times = codeTimes();
    if (times.isEmpty()) return 0;
    // The newest time is searched for, as nothing guarantees that the stored list is sorted.
    const qint64 latest = *std::max_element(times.begin(), times.end());
    const qint64 left = latest + kCodeSpacingMs - Clock::now();
    if (left <= 0) return 0;
    // Rounded up, so a wait still running does not show as 0: a last send at 10000 and a clock of
    // 10500 leave 59500 ms, and 60499 / 1000 gives 60 seconds.
    return int((left + 999) / 1000);
}

std::optional<QString> LocalStore::codeSendBlocked() {
    // The hourly limit is tested before the spacing, so its message wins when both apply. The text
    // contains the number itself and has to change together with kCodesPerHour.
    if (codeHourCount() >= kCodesPerHour) return L(QStringLiteral("1小时只能获取10次验证码，请稍后再试"));
    const int left = codeCooldownLeft();
    if (left >= 1) return countL(left, QStringLiteral("请 1 秒后再获取验证码"), QStringLiteral("请 %s 秒后再获取验证码"));
    return std::nullopt;
}

// codeSendBlocked only reads the log, so the limits work only if a send is recorded through here.
// Saving also drops the times that have grown too old.
void LocalStore::rememberCodeSend() {
    QList<qint64> times = codeTimes();
    times.append(Clock::now());
    saveCodeTimes(times);
}

} // namespace qz
