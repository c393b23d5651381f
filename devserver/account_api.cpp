// The account API: sign-in, registration, codes, password reset and e-mail change.
//
// Rules the client relies on (and a real account service enforces):
// - a code is 6 random digits, valid for 10 minutes, for one address and one purpose (1: an
//   address to be bound, 2: the address of an existing account); one per minute per address and
//   purpose; five wrong tries burn it;
// - "/account/code/verify" proves a code without spending it, so a page can retry the step after
//   it; registration, reset, a new-device sign-in and the e-mail change spend the codes they use;
// - the first device an account signs in on is trusted; any other device needs a code of purpose 2
//   ("qznewdevice" until it sends one);
// - the e-mail change needs the current address proven (purpose 2) and the new one (purpose 1)
//   within the last 30 minutes, and only changes the token owner's own account;
// - a password reset or e-mail change kicks every live token of the account.

#include "account_api.h"

#include <QRandomGenerator>
#include <QSet>
#include <cstdio>
#include <memory>

#include "clock.h"
#include "dev_server.h"
#include "dev_request.h"
#include "svc_api.h"

namespace qz::dev {

namespace {

// The limit is inclusive: prove refuses a code only when its age is greater than this, so one
// checked exactly 600,000 ms after sending still passes.
constexpr qint64 kCodeLifeMs = 10 * 60 * 1000;
constexpr qint64 kCodeSpacingMs = 60 * 1000;
// Counted from verified_at, not from sent_at. A code sent at minute 0 and proven at minute 9
// serves an e-mail change until minute 39, although the code itself can no longer be proven after
// minute 10.
constexpr qint64 kProofLifeMs = 30 * 60 * 1000;
constexpr int kMaxTries = 5;

// Leaves the handler by throwing ApiError. Because it is marked noreturn, callers can dereference
// an optional right after a failed check without an else branch.
[[noreturn]] void fail(int code, const char* name, const QString& detail = {}) {
    throw ApiError(code, QString::fromLatin1(name), detail);
}

// Reads a field as text whether the client sent a string or an integer. A missing key, a
// non-object and any other type all give an empty string, so callers can't tell absent from empty.
// A code sent as a number loses its leading zeros: 12345 becomes "12345" and doesn't match the
// stored "012345".
QString text(const Json& obj, const char* key) {
    if (!obj.is_object() || !obj.contains(key)) return QString();
    const Json& v = obj[key];
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer()) return QString::number(v.get<qint64>());
    return QString();
}

// The counterpart of text for integers: accepts a JSON integer or a string holding one, such as
// "2". Anything else, including a string that doesn't parse, gives the fallback, so the caller's
// fallback decides whether bad input passes or fails.
int number(const Json& obj, const char* key, int fallback) {
    if (!obj.is_object() || !obj.contains(key)) return fallback;
    const Json& v = obj[key];
    if (v.is_number_integer()) return int(v.get<qint64>());
    if (v.is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(v.get<std::string>()).toInt(&ok);
        return ok ? n : fallback;
    }
    return fallback;
}

// The one form in which addresses are looked up and stored here. Codes are keyed by it, so an
// address sent with capitals in one request and without them in the next still finds the same code
// row.
QString accountEmail(const QString& e) { return e.trimmed().toLower(); }

// Trims for its own checks only; the caller still has to normalise the address with accountEmail
// before using it.
void checkEmail(const QString& email) {
    const QString e = email.trimmed();
    const int at = e.indexOf(QLatin1Char('@'));
    // The test at <= 0 covers both a missing "@" (-1) and one in first place (0). With "a@b", at
    // is 1 and the last index is 2, so it passes; "ab@" has at equal to the last index, 2, and
    // fails.
    if (e.isEmpty() || e.size() > 64 || at <= 0 || at == e.size() - 1 || e.contains(QLatin1Char(' ')))
        fail(Err::Args, "ArgsError", QStringLiteral("email"));
}

// Applied where a password is set, in registerUser and reset. login doesn't call it and leaves the
// decision to the stored password. The size counts UTF-16 units, so a character outside the basic
// plane counts as two.
void checkPassword(const QString& password) {
    if (password.size() < 6 || password.size() > 32) fail(Err::Args, "ArgsError", QStringLiteral("password must be 6 to 32 characters"));
}

// A missing or unreadable platform becomes 5 and passes; only a number outside 1 to 11 is refused.
// Some handlers call this just for that check and drop the result.
int platformOf(const Json& body) {
    const int p = number(body, "platform", 5);
    if (p < 1 || p > 11) fail(Err::Args, "ArgsError", QStringLiteral("platform"));
    return p;
}

// The fallback 0 is neither purpose, so a missing or unreadable usedFor is refused rather than
// defaulted.
int purposeOf(const Json& body) {
    const int u = number(body, "usedFor", 0);
    if (u != 1 && u != 2) fail(Err::Args, "ArgsError", QStringLiteral("usedFor"));
    return u;
}

// Holds the handlers of the account routes; their lasting state is in the database. A code moves
// through one row of account_codes: sendCode writes it, prove checks it and stamps verified_at,
// spend closes it. login, registerUser and reset prove and spend within one request, while update
// relies on earlier verify calls and asks proven. login and registerUser end in signIn, which
// issues the tokens and records the session. Proving stays outside the transactions and spending
// goes inside them, together with the change it pays for.
class AccountModule {
public:
    explicit AccountModule(DevServer& s) : s_(s) {}

    static void install(DevServer& s) {
        // Each route's lambda holds a copy of this shared pointer, which keeps the module alive
        // after install returns. The tables are created before the first route exists, so no
        // handler can run without them.
        auto m = std::make_shared<AccountModule>(s);
        m->createTables();
        s.route(QStringLiteral("POST"), QStringLiteral("/chat/account/code/send"), Auth::None, [m](Request& r) { return m->sendCode(r); });
        s.route(QStringLiteral("POST"), QStringLiteral("/chat/account/code/verify"), Auth::None, [m](Request& r) { return m->verify(r); });
        s.route(QStringLiteral("POST"), QStringLiteral("/chat/account/login"), Auth::None, [m](Request& r) { return m->login(r); });
        s.route(QStringLiteral("POST"), QStringLiteral("/chat/account/register"), Auth::None, [m](Request& r) { return m->registerUser(r); });
        s.route(QStringLiteral("POST"), QStringLiteral("/chat/account/password/reset"), Auth::None, [m](Request& r) { return m->reset(r); });
        s.route(QStringLiteral("POST"), QStringLiteral("/chat/user/update"), Auth::Account, [m](Request& r) { return m->update(r); });
    }

private:
    void createTables() {
        Db& db = s_.db();
        // The key (email, used_for) allows one code per address and purpose. INSERT OR REPLACE in
        // sendCode depends on it: a new code overwrites the old row, so the earlier code stops
        // working.
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS account_codes (email TEXT NOT NULL, used_for INTEGER NOT NULL, "
                               "code TEXT NOT NULL, sent_at INTEGER NOT NULL, tries INTEGER NOT NULL DEFAULT 0, "
                               "verified_at INTEGER NOT NULL DEFAULT 0, spent INTEGER NOT NULL DEFAULT 0, "
                               "PRIMARY KEY (email, used_for))"));
        // Unlike account_codes, this keeps a row for each code sent. The growing id gives the
        // sending order that mailedCodes and lastMailedCode read.
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS account_mail (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL, "
                               "used_for INTEGER NOT NULL, code TEXT NOT NULL, sent_at INTEGER NOT NULL)"));
        // The primary key lets trustDevice insert with OR IGNORE, so signing in again on a device
        // keeps its original first_seen.
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS account_devices (user_id TEXT NOT NULL, device_id TEXT NOT NULL, "
                               "first_seen INTEGER NOT NULL, PRIMARY KEY (user_id, device_id))"));
        // One row per sign-in, so a device can appear many times. dropEndedDevices reads these
        // rows to learn which other devices used the same platform.
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS account_sessions (session TEXT PRIMARY KEY NOT NULL, user_id TEXT NOT NULL, "
                               "device_id TEXT NOT NULL, platform INTEGER NOT NULL, created INTEGER NOT NULL)"));
    }

    Reply sendCode(Request& r) {
        const int usedFor = purposeOf(r.json);
        platformOf(r.json);
        const QString raw = text(r.json, "email");
        checkEmail(raw);
        const QString email = accountEmail(raw);
        const bool registered = s_.users().byEmail(email).has_value();
        // Purpose 1 needs a free address and purpose 2 a registered one. Both are checked before
        // the spacing rule, so a request with the wrong purpose gets this error even within the
        // minute.
        if (usedFor == 1 && registered) fail(Err::Duplicate, "DuplicateKeyError", QStringLiteral("email already registered"));
        if (usedFor == 2 && !registered) fail(AccountErr::AccountNotFound, "AccountNotFound");
        const qint64 now = Clock::now();
        const auto last = s_.db().row(QStringLiteral("SELECT sent_at FROM account_codes WHERE email = ? AND used_for = ?"), {email, usedFor});
        // At 59,999 ms after the last code a new one is refused, at 60,000 ms it is sent. The
        // row's spent flag isn't looked at, so using a code doesn't shorten the wait.
        if (last && now - last->value(QStringLiteral("sent_at")).toLongLong() < kCodeSpacingMs)
            fail(AccountErr::CodeTooOften, "VerifyCodeSendFrequently");
        // bounded(1000000) gives 0 to 999999, and the padding keeps six digits: 42 becomes
        // "000042". The code is kept as text from here on, since a number would lose those zeros.
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
        // Both writes go together, so the mail log can't list a code that account_codes doesn't
        // hold. Replacing the row also sets tries, verified_at and spent back to 0: a resend gives
        // five new tries but discards an earlier proof.
        s_.db().transaction([&] {
            s_.db().exec(QStringLiteral("INSERT OR REPLACE INTO account_codes (email, used_for, code, sent_at, tries, verified_at, spent) "
                                        "VALUES (?, ?, ?, ?, 0, 0, 0)"),
                         {email, usedFor, code, now});
            s_.db().exec(QStringLiteral("INSERT INTO account_mail (email, used_for, code, sent_at) VALUES (?, ?, ?, ?)"),
                         {email, usedFor, code, now});
        });
        // The loopback backend has no mail: the developer reads the code in the server's log.
        std::fprintf(stderr, "mivora-devserver: mail to %s: verification code %s (usedFor %d)\n", qPrintable(email), qPrintable(code), usedFor);
        std::fflush(stderr);
        return Reply::ok();
    }

    // Checks a code without spending it; marks it proven.
    void prove(const QString& email, int usedFor, const QString& code) {
        const auto row = s_.db().row(QStringLiteral("SELECT code, sent_at, tries, spent FROM account_codes WHERE email = ? AND used_for = ?"),
                                     {email, usedFor});
        // An empty code fails before the comparison, so leaving the field out doesn't use up a
        // try.
        if (!row || code.isEmpty()) fail(AccountErr::CodeNotMatch, "VerifyCodeNotMatch");
        // Comes before the age check, so a spent code is reported as used even after its ten
        // minutes have passed.
        if (row->value(QStringLiteral("spent")).toInt() != 0) fail(AccountErr::CodeUsed, "VerifyCodeUsed");
        const qint64 now = Clock::now();
        // Reads the tries stored before this call. The fifth wrong code raises tries from 4 to 5
        // and is still answered as not matching; from the sixth call on, even the right code is
        // answered as expired.
        if (now - row->value(QStringLiteral("sent_at")).toLongLong() > kCodeLifeMs || row->value(QStringLiteral("tries")).toInt() >= kMaxTries)
            fail(AccountErr::CodeExpired, "VerifyCodeExpired");
        if (row->value(QStringLiteral("code")).toString() != code) {
            s_.db().exec(QStringLiteral("UPDATE account_codes SET tries = tries + 1 WHERE email = ? AND used_for = ?"), {email, usedFor});
            fail(AccountErr::CodeNotMatch, "VerifyCodeNotMatch");
        }
        // Proving again moves the stamp forward, so the 30 minutes that proven allows run from the
        // latest successful check. tries isn't reset, so earlier wrong guesses still count.
        s_.db().exec(QStringLiteral("UPDATE account_codes SET verified_at = ? WHERE email = ? AND used_for = ?"), {now, email, usedFor});
    }

    void spend(const QString& email, int usedFor) {
        // The row is marked, not deleted: prove can then answer that the code was used, and
        // sendCode still finds sent_at for its spacing rule.
        s_.db().exec(QStringLiteral("UPDATE account_codes SET spent = 1 WHERE email = ? AND used_for = ?"), {email, usedFor});
    }

    // A code proven recently and not spent yet.
    bool proven(const QString& email, int usedFor) {
        const auto row = s_.db().row(QStringLiteral("SELECT verified_at, spent FROM account_codes WHERE email = ? AND used_for = ?"), {email, usedFor});
        if (!row || row->value(QStringLiteral("spent")).toInt() != 0) return false;
        const qint64 at = row->value(QStringLiteral("verified_at")).toLongLong();
        // verified_at is 0 until a code has been proven, hence the test for a positive stamp.
        // Without it, the answer for an unproven code would rest on the clock's value alone.
        return at > 0 && Clock::now() - at <= kProofLifeMs;
    }

    // Leaves the code unspent, so the same digits can be sent again with the registration, reset
    // or sign-in that follows. A wrong code here counts towards the same five tries as one sent
    // with those steps.
    Reply verify(Request& r) {
        const int usedFor = purposeOf(r.json);
        const QString email = accountEmail(text(r.json, "email"));
        prove(email, usedFor, text(r.json, "verifyCode").trimmed());
        return Reply::ok();
    }

    // Tells login whether this would be the account's first device, which needs no code.
    bool hasDevices(const QString& userID) {
        return s_.db().scalar(QStringLiteral("SELECT COUNT(*) FROM account_devices WHERE user_id = ?"), {userID}).toInt() > 0;
    }

    void trustDevice(const QString& userID, const QString& deviceID) {
        // A sign-in without a device id stores nothing, so the account keeps counting as one
        // without devices if it had none.
        if (deviceID.isEmpty()) return;
        s_.db().exec(QStringLiteral("INSERT OR IGNORE INTO account_devices (user_id, device_id, first_seen) VALUES (?, ?, ?)"),
                     {userID, deviceID, Clock::now()});
    }

    // One sign-in per platform: this one ends the user's sign-ins of the platform on other devices,
    // whose tokens are refused from now on. The signed-in devices list (the profile's "devices",
    // which the apps keep) lists live sign-ins only, so their entries leave it with them.
    void dropEndedDevices(const QString& userID, int platform, const QString& deviceID) {
        // Collects the other devices' ids from account_sessions, then filters the "devices" array
        // in the user's ex text against them. The current deviceID is excluded by the query, so
        // its own entry stays.
        QSet<QString> ended;
        for (const QVariantMap& row : s_.db().rows(QStringLiteral("SELECT DISTINCT device_id FROM account_sessions WHERE user_id = ? "
                                                                  "AND platform = ? AND device_id != ?"),
                                                   {userID, platform, deviceID}))
            if (const QString id = row.value(QStringLiteral("device_id")).toString(); !id.isEmpty()) ended.insert(id);
        if (ended.isEmpty()) return;
        const auto user = s_.users().byID(userID);
        // ex is free text that may not hold JSON. Anything that doesn't begin with an object is
        // left as it is.
        if (!user || !user->ex.trimmed().startsWith(QLatin1Char('{'))) return;
        // With exceptions turned off, text that doesn't parse gives a discarded value, which fails
        // the is_object test below and leaves the profile unchanged.
        Json doc = Json::parse(user->ex.toStdString(), nullptr, false);
        if (!doc.is_object() || !doc.contains("devices") || !doc["devices"].is_array()) return;
        Json kept = Json::array();
        for (const Json& d : doc["devices"]) {
            // Only an entry with a string id among the ended ones is dropped. Entries of an
            // unexpected shape are kept, since nothing shows which device they belong to.
            const bool gone = d.is_object() && d.contains("id") && d["id"].is_string() &&
                              ended.contains(QString::fromStdString(d["id"].get<std::string>()));
            if (!gone) kept.push_back(d);
        }
        // Equal sizes mean no entry was removed, so the profile isn't written again for nothing.
        if (kept.size() == doc["devices"].size()) return;
        doc["devices"] = std::move(kept);
        s_.users().update(userID, std::nullopt, std::nullopt, QString::fromStdString(doc.dump()));
    }

    // Runs inside the caller's transaction in both login and registerUser, so the session row is
    // stored together with the spent code and the trusted device.
    Json signIn(const User& user, int platform, const QString& deviceID) {
        dropEndedDevices(user.userID, platform, deviceID);
        const QString im = s_.issueToken(TokenKind::Im, user.userID, platform);
        const QString account = s_.issueToken(TokenKind::Account, user.userID, platform);
        // Two 64-bit random numbers in hex after the prefix. They aren't padded, so the length
        // varies, up to 3 + 16 + 16 = 35 characters.
        const QString session = QStringLiteral("qs_") + QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 16)) +
                                QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 16));
        s_.db().exec(QStringLiteral("INSERT INTO account_sessions (session, user_id, device_id, platform, created) VALUES (?, ?, ?, ?, ?)"),
                     {session, user.userID, deviceID, platform, Clock::now()});
        Json data = Json::object();
        data["userID"] = user.userID.toStdString();
        data["imToken"] = im.toStdString();
        data["chatToken"] = account.toStdString();
        data["qzSession"] = session.toStdString();
        return data;
    }

    Reply login(Request& r) {
        const int platform = platformOf(r.json);
        const QString email = accountEmail(text(r.json, "email"));
        const QString password = text(r.json, "password");
        const auto user = s_.users().byEmail(email);
        if (!user) fail(AccountErr::AccountNotFound, "AccountNotFound");
        // The password is checked before the device, so a request for a device code is answered
        // only to someone who already gave the right password.
        if (!s_.users().checkPassword(user->userID, password)) fail(AccountErr::Password, "PasswordError");
        const QString device = QString::fromUtf8(r.header("x-qz-device")).trimmed();
        const bool deviceCheck = !r.json.contains("deviceCheck") || r.json["deviceCheck"] != false;
        // An account without devices skips the code, whatever the device. Once it has one, both an
        // unknown id and a missing x-qz-device header count as a new device.
        const bool newDevice = deviceCheck && hasDevices(user->userID) && (device.isEmpty() || !isKnownDevice(s_, user->userID, device));
        if (newDevice) {
            const QString code = text(r.json, "verifyCode").trimmed();
            if (code.isEmpty()) fail(AccountErr::NewDevice, "qznewdevice", QStringLiteral("this device needs an e-mail code to sign in"));
            // Outside the transaction below, so a wrong try is counted even though the sign-in fails.
            prove(user->email, 2, code);
        }
        Json data;
        // If any step in here throws, the code isn't left spent for a sign-in that didn't happen,
        // and the client can send it again.
        s_.db().transaction([&] {
            if (newDevice) spend(user->email, 2);
            trustDevice(user->userID, device);
            data = signIn(*user, platform, device);
        });
        return Reply::ok(data);
    }

    Reply registerUser(Request& r) {
        const int platform = platformOf(r.json);
        // A missing "user" becomes a null value, which the next line refuses just like one of the
        // wrong type.
        const Json& u = r.json.contains("user") ? r.json["user"] : Json();
        if (!u.is_object()) fail(Err::Args, "ArgsError", QStringLiteral("user"));
        const QString rawEmail = text(u, "email");
        checkEmail(rawEmail);
        const QString email = accountEmail(rawEmail);
        const QString password = text(u, "password");
        checkPassword(password);
        QString nickname = text(u, "nickname").trimmed();
        // Uses the address as typed, with its capitals. checkEmail has already limited it to 64,
        // so this default can't fail the length check below.
        if (nickname.isEmpty()) nickname = rawEmail.trimmed();
        if (nickname.size() > 64) fail(Err::Args, "ArgsError", QStringLiteral("nickname"));
        if (s_.users().byEmail(email)) fail(Err::Duplicate, "DuplicateKeyError", QStringLiteral("email already registered"));
        const QString device = QString::fromUtf8(r.header("x-qz-device")).trimmed();
        // Placed after the cheaper checks, so a bad nickname or a taken address doesn't cost a
        // try. It is also before the transaction, so that a wrong try stays counted when the
        // registration fails.
        prove(email, 1, text(r.json, "verifyCode").trimmed());
        Json data;
        s_.db().transaction([&] {
            spend(email, 1);
            const User created = s_.users().create(email, password, nickname);
            trustDevice(created.userID, device);
            // Only a literal JSON false turns this off; a missing key or any other value signs the
            // new user in. Without it the reply holds just the userID, though the device is
            // trusted either way.
            const bool autoLogin = !r.json.contains("autoLogin") || r.json["autoLogin"] != false;
            if (autoLogin) {
                data = signIn(created, platform, device);
            } else {
                data = Json::object();
                data["userID"] = created.userID.toStdString();
            }
        });
        return Reply::ok(data);
    }

    Reply reset(Request& r) {
        // Called only to refuse a platform out of range; the reset itself covers the whole
        // account.
        platformOf(r.json);
        const QString email = accountEmail(text(r.json, "email"));
        const QString password = text(r.json, "password");
        const auto user = s_.users().byEmail(email);
        if (!user) fail(AccountErr::AccountNotFound, "AccountNotFound");
        // Checked before the code, so a password of the wrong length doesn't use up a try.
        checkPassword(password);
        prove(email, 2, text(r.json, "verifyCode").trimmed());
        // The code is spent and the password set as one step, so a failure leaves the old password
        // and a code that can still be used.
        s_.db().transaction([&] {
            spend(email, 2);
            s_.users().setPassword(user->userID, password);
        });
        // Every device signed in with the old password has to sign in again; the service's standing
        // of the account records when, so a session that missed the kick still learns of it.
        svc::noteReset(s_, user->userID, s_.now());
        s_.revokeTokens(user->userID);
        return Reply::ok();
    }

    Reply update(Request& r) {
        const QString userID = text(r.json, "userID");
        // The body names the account, but it must be the one the request was authenticated as.
        if (userID != r.userID) fail(Err::NoPermission, "NoPermissionError");
        const auto user = s_.users().byID(userID);
        if (!user) fail(Err::UserNotFound, "UserNotFoundError");
        const QString rawEmail = text(r.json, "email");
        checkEmail(rawEmail);
        const QString email = accountEmail(rawEmail);
        // Compares normalised forms, so a change of capitals alone counts as the same address and
        // is refused.
        if (email == user->email) fail(Err::Args, "ArgsError", QStringLiteral("the same address"));
        if (s_.users().byEmail(email)) fail(Err::Duplicate, "DuplicateKeyError", QStringLiteral("email already registered"));
        // The request carries no codes. Both must have been proven through verify beforehand: the
        // stored address with purpose 2, the new one with purpose 1.
        if (!proven(user->email, 2) || !proven(email, 1)) fail(AccountErr::CodeNotMatch, "VerifyCodeNotMatch", QStringLiteral("prove both addresses first"));
        // Spending both proofs along with the change means they can't serve a second one; another
        // change needs new codes for both addresses.
        s_.db().transaction([&] {
            spend(user->email, 2);
            spend(email, 1);
            s_.users().setEmail(userID, email);
        });
        // Names the Account kind, whereas reset passes the user alone.
        s_.revokeTokens(userID, std::nullopt, TokenKind::Account);
        return Reply::ok();
    }

    // Borrowed, not owned: the server has to outlive the module and the handlers that hold it.
    DevServer& s_;
};

// The module's state is shared by its handlers, so it lives as long as the server's routes.
void installAccountApi(DevServer& s) { AccountModule::install(s); }

} // namespace

// Returns the whole mail log, oldest first, including codes that have since been replaced, spent
// or expired.
QList<MailedCode> mailedCodes(DevServer& server) {
    QList<MailedCode> out;
    for (const QVariantMap& row : server.db().rows(QStringLiteral("SELECT email, used_for, code, sent_at FROM account_mail ORDER BY id"))) {
        out.append({row.value(QStringLiteral("email")).toString(), row.value(QStringLiteral("used_for")).toInt(),
                    row.value(QStringLiteral("code")).toString(), row.value(QStringLiteral("sent_at")).toLongLong()});
    }
    return out;
}

// Walks the log from its end, so the first match is the newest code. A usedFor of 0 or less
// matches either purpose, and the result is empty if nothing was sent. The address is normalised
// as in accountEmail, because the log stores it that way.
QString lastMailedCode(DevServer& server, const QString& email, int usedFor) {
    const QString e = email.trimmed().toLower();
    const QList<MailedCode> all = mailedCodes(server);
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->email == e && (usedFor <= 0 || it->usedFor == usedFor)) return it->code;
    return QString();
}

// Matches the pair, so a device trusted for one account is still new to another.
bool isKnownDevice(DevServer& server, const QString& userID, const QString& deviceID) {
    return server.db().scalar(QStringLiteral("SELECT COUNT(*) FROM account_devices WHERE user_id = ? AND device_id = ?"), {userID, deviceID}).toInt() > 0;
}

} // namespace qz::dev

using qz::dev::installAccountApi;
QZ_DEV_MODULE(installAccountApi)
