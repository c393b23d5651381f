// The other saved accounts and this account's login devices: switching and adding accounts,
// alerts that belong to another account, the side rail's account list, this computer's entry in
// the account's device list (full report and refresh), new-device notices, the network place
// and the settings line.

#include "chat/home_account.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QNetworkRequest>
#include <QPointer>
#include <QCoro/QCoroSignal>
#include <nlohmann/json.hpp>

#include "account/app_update.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/call_session.h"
#include "chat/chat_core.h"
#include "chat/shadow_inbox.h"
#include "clock.h"
#include "server/device_label.h"
#include "server/endpoints.h"
#include "server/json_util.h"
#include "server/local_store.h"
#include "server/net_client.h"
#include "server/server_clock.h"

namespace qz {

namespace {
// Keeps the account's saved-account list and this computer's entry in the device list up to date.
// A full report, syncDevice(), looks up the network place, describes the machine and sends the
// entry; once one has succeeded, refreshDevice() sends lighter updates that reuse the stored
// values. Both read the returned list the same way: if this device is missing it was signed out,
// otherwise the list is kept and checked for new devices. Callers share one place lookup, and its
// answer is filtered before use. Waits are followed by a check that the session still exists,
// because this object's state is reached through it.
constexpr int kDevicePlatform = 5;
constexpr qint64 kPlaceReuseMs = 600000;
// syncDevice() waits for the place before it reports, so this limit also bounds how long a slow
// lookup can hold the report back.
constexpr qint64 kPlaceTimeoutMs = 4000;
// A place answer is a few dozen bytes; nothing larger is read.
constexpr qint64 kPlaceBodyCap = 16 * 1024;
constexpr int kCountryChars = 64;
// Compared with the age of a device's entry: one last reported two minutes ago or earlier is not
// announced as a new sign-in.
constexpr qint64 kNewDeviceMs = 120000;

HomeAccount::Hooks& installed() {
    static HomeAccount::Hooks h;
    return h;
}

// The result points into the given list and is valid only until that list changes; null when the
// ID is not in it.
const LoginDevice* entryOf(const QList<LoginDevice>& list, const QString& id) {
    for (const LoginDevice& d : list)
        if (d.id == id) return &d;
    return nullptr;
}

// The place answer's texts enter the device list that every device of the account shows: only
// an address that parses as one, and a country that is short plain text.
QString plainIp(const QString& raw) {
    const QString t = raw.trimmed();
    if (t.isEmpty() || t.size() > 45) return {};
    // Parsing decides, not the look of the text; what is returned is the trimmed input, not a
    // rewritten form of the address.
    QHostAddress a;
    if (!a.setAddress(t)) return {};
    return a.protocol() == QAbstractSocket::IPv4Protocol || a.protocol() == QAbstractSocket::IPv6Protocol ? t : QString();
}

QString plainCountry(const QString& raw) {
    const QString t = raw.simplified();
    if (t.isEmpty() || t.size() > kCountryChars) return {};
    // One character outside the set rejects the whole text instead of being cut out: "Korea,
    // Republic of" passes, while a name containing "<" yields an empty country.
    for (const QChar c : t) {
        if (c.isLetterOrNumber() || c.isMark() || c == u' ' || c == u'-' || c == u'.' || c == u'\'' || c == u',' || c == u'(' ||
            c == u')')
            continue;
        return {};
    }
    return t;
}
} // namespace

HomeAccount::HomeAccount(ChatCore& session)
    : sessionAt_(Clock::now()), sessionServerAt_(ServerClock::now().value_or(0)), session_(session) {}

// The whole set is replaced, so a part that installs one hook has to start from a copy of hooks()
// or the other one is unset.
void HomeAccount::setHooks(Hooks h) { installed() = std::move(h); }
void HomeAccount::resetHooksForTesting() { installed() = {}; }
const HomeAccount::Hooks& HomeAccount::hooks() { return installed(); }

QCoro::Task<void> HomeAccount::leaveCall() {
    // The call object may be destroyed independently of this one, hence the guarded pointer; with
    // no call, or an idle one, there is nothing to wait for.
    QPointer<CallSession> call = session_.madeCall();
    if (!call || call->phase() == CallPhase::idle) co_return;
    try {
        co_await call->leave();
    } catch (const std::exception&) {
        // What follows goes on whether or not the call ended cleanly.
    }
}

// ---- accounts

QCoro::Task<void> HomeAccount::readAccounts() {
    QPointer<ChatCore> self(&session_);
    QList<SavedAccount> list;
    try {
        list = co_await LocalStore::readAccounts();
    } catch (const std::exception&) {
        // A store that cannot be read leaves the list from the last successful read in place.
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    session_.setState([&] { applySavedAccounts(list); });
}







// Builds fresh rows on each call. The unread count comes from the first source that applies: 0 for
// an account that needs a sign-in, else the installed hook, else ShadowInbox; without an answer
// the saved count stays.
QList<SavedAccount> HomeAccount::railAccounts() const {
    QList<SavedAccount> out;
    const auto unread = hooks().inboxUnread;
    for (const SavedAccount& a : accounts_) {
        if (a.email == session_.session().email) continue;
        SavedAccount row = a;
        // Only the copy loses its password; accounts_ keeps it.
        row.password.clear();
        // An account waiting for its user's sign-in hears nothing: a count would be stale.
        if (a.signInNeeded || TokenRefusals::signInNeeded(a.email) == TokenEnd::kicked) {
            row.unread = 0;
            row.signInNeeded = true;
        } else if (unread) {
            // An installed hook replaces ShadowInbox entirely: when it has no number for this
            // account, ShadowInbox is not asked either.
            if (const std::optional<qint64> n = unread(a.email)) row.unread = *n;
        } else if (const QHash<QString, qint64> counts = ShadowInbox::unread(); counts.contains(a.email)) {
            row.unread = counts.value(a.email);
        }
        out << row;
    }
    return out;
}


// ---- this device

QCoro::Task<void> HomeAccount::syncDevice() {
    if (session_.deviceId().isEmpty() || session_.evicted()) co_return;
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    const QString me = session_.session().userID;
    const QString id = session_.deviceId();
    // Until a report has succeeded the join time comes from the local store; afterwards the value
    // in memory is the current one.
    if (!deviceSynced_) deviceJoinedAt_ = LocalStore::deviceJoinedAt(me);
    // Decided before the waits, so a slow place lookup cannot push a fresh device past the 90
    // seconds. After that window, a device counts as new only before its first successful report,
    // and then only with a credential sign-in or no stored join time.
    const bool isNew = justJoined() || (!deviceSynced_ && (freshSignIn_ || deviceJoinedAt_ <= 0));
    const Place place = co_await networkPlace();
    if (!self) co_return;
    const DeviceSnapshot here = co_await describeThisDevice(id);
    if (!self) co_return;
    // Looked up only after the waits, since devices_ may have been replaced during them and the
    // pointer would dangle.
    const LoginDevice* stored = entryOf(devices_, id);
    LoginDevice entry;
    entry.id = id;
    entry.name = here.name;
    entry.platform = kDevicePlatform;
    entry.at = Clock::now();
    entry.ip = place.ip;
    entry.country = place.country;
    entry.os = here.os;
    // Preference order: the code just read from the machine, then the one already in the list,
    // then one derived from the device ID.
    entry.code = here.code.isEmpty() ? (stored && !stored->code.isEmpty() ? stored->code : deviceCodeOf(id)) : here.code;
    entry.ver = qzBuildVersion();
    // The first-seen time and the alias are carried over, so that a report does not blank what the
    // list already holds.
    entry.first = stored ? stored->first : 0;
    entry.alias = stored ? stored->alias : QString();
    QList<LoginDevice> list;
    try {
        list = co_await api->noteDevice(entry, isNew);
    } catch (const ChatApiException&) {
        // deviceSynced_ stays as it was, so after a failed first report refreshDevice() keeps
        // returning early until a later syncDevice() succeeds.
        co_return;
    }
    if (!self) co_return;
    const LoginDevice* now = entryOf(list, id);
    if (!now) {
        Q_EMIT signedOutHere(list);
        co_return;
    }
    // An entry without a first-seen time falls back to its last report: first 0 and at 5000 give a
    // join time of 5000.
    const qint64 joined = now->first >= 1 ? now->first : now->at;
    if (joined != deviceJoinedAt_) {
        deviceJoinedAt_ = joined;
        try {
            // A failed write is ignored: the value in memory serves this session, and the next one
            // reads whatever the store still has.
            LocalStore::saveDeviceJoinedAt(me, joined);
        } catch (const std::exception&) {
        }
    }
    // Set before the mounted check, because the server has accepted the report whether or not the
    // result can still be shown.
    deviceSynced_ = true;
    if (!session_.mounted() || session_.evicted()) co_return;
    session_.setState([&] { devices_ = list; });
    noticeNewDevices(list);
}

bool HomeAccount::justJoined() const {
    // Joined at 1,000,000, the device counts as just joined up to 1,089,999 and no longer at
    // 1,090,000. A join time of 0 means unknown and answers false.
    return deviceJoinedAt_ > 0 && Clock::now() - deviceJoinedAt_ < 90000;
}

void HomeAccount::touchDevice() { detachTask(refreshDevice()); }

QCoro::Task<void> HomeAccount::refreshDevice() {
    // Waits for a first successful syncDevice(), because an update builds on the entry and join
    // time which that report settles.
    if (session_.deviceId().isEmpty() || session_.evicted() || !deviceSynced_) co_return;
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    const QString id = session_.deviceId();
    // Noted before the request goes out, so a refresh that then fails has been noted too.
    session_.noteDeviceTouched();
    // Copied rather than pointed to, as devices_ can be replaced while the machine is being
    // described.
    const std::optional<LoginDevice> stored =
        entryOf(devices_, id) ? std::optional<LoginDevice>(*entryOf(devices_, id)) : std::nullopt;
    QString name = stored ? stored->name : fallbackDeviceName();
    QString os = stored ? stored->os : QString();
    QString code = stored && !stored->code.isEmpty() ? stored->code : deviceCodeOf(id);
    // The machine is described again only when the stored entry is missing, has a generic name or
    // lacks its system; otherwise the refresh goes out without that wait.
    if (!stored || isGenericDeviceName(name) || os.isEmpty()) {
        const DeviceSnapshot here = co_await describeThisDevice(id);
        if (!self) co_return;
        name = here.name;
        os = here.os;
        if (!here.code.isEmpty()) code = here.code;
    }
    LoginDevice entry;
    entry.id = id;
    entry.name = name;
    entry.platform = kDevicePlatform;
    entry.at = Clock::now();
    // The place is reused from the stored entry; a refresh makes no lookup, so a changed network
    // shows only after the next syncDevice().
    entry.ip = stored ? stored->ip : QString();
    entry.country = stored ? stored->country : QString();
    entry.os = os;
    entry.code = code;
    entry.ver = qzBuildVersion();
    entry.first = stored ? stored->first : 0;
    entry.alias = stored ? stored->alias : QString();
    QList<LoginDevice> list;
    try {
        const bool allowNew = justJoined();
        list = co_await api->noteDevice(entry, allowNew);
    } catch (const ChatApiException&) {
        co_return;
    }
    if (!self) co_return;
    if (!entryOf(list, id)) {
        Q_EMIT signedOutHere(list);
        co_return;
    }
    if (!session_.mounted()) co_return;
    session_.setState([&] { devices_ = list; });
    noticeNewDevices(list);
}

// The first list only primes the known IDs, so devices present from the start are not announced.
// Later, a device is announced if it is unknown, is not this one and reported less than two
// minutes ago.
void HomeAccount::noticeNewDevices(const QList<LoginDevice>& list) {
    QSet<QString> ids;
    for (const LoginDevice& d : list) ids.insert(d.id);
    if (!devicesPrimed_) {
        devicesPrimed_ = true;
        knownDevices_ = ids;
        return;
    }
    const qint64 now = Clock::now();
    const LoginDevice* fresh = nullptr;
    for (const LoginDevice& d : list)
        if (!knownDevices_.contains(d.id) && d.id != session_.deviceId() && now - d.at < kNewDeviceMs) {
            fresh = &d;
            break;
        }
    // Replaced by the whole new list, so one call shows at most one toast and other new devices in
    // it are not announced later. A device that drops out of the list becomes unknown again.
    knownDevices_ = ids;
    if (fresh && session_.mounted()) session_.toast(L(QStringLiteral("有一台 %s 刚刚登录"), fresh->title()));
}

// With this device listed and two others the line is its title plus "另有 2 台". When it is not
// listed but others are, the total is shown; with none, a fixed text.
QString HomeAccount::deviceSettingsLine() const {
    const LoginDevice* mine = session_.deviceId().isEmpty() ? nullptr : entryOf(devices_, session_.deviceId());
    const QString title = mine ? mine->title() : QString();
    int others = 0;
    for (const LoginDevice& d : devices_) others += d.id != session_.deviceId();
    if (!title.isEmpty()) return others == 0 ? title : L(QStringLiteral("%s · 另有 %s 台"), title, others);
    return others > 0 ? L(QStringLiteral("%s 台设备同时在线"), int(devices_.size())) : L(QStringLiteral("当前这台设备"));
}

// ---- the network place

QString HomeAccount::placeUrl() {
    const QString configured = qEnvironmentVariable("MIVORA_PLACE_URL").trimmed();
    // A configured value is used as it stands, so it has to include the path; "/geo/ip" is
    // appended only to the built address.
    if (!configured.isEmpty()) return configured;
    const QString root = Endpoints::apiRoot();
    return (root.isEmpty() ? QStringLiteral("http://") + Endpoints::host() : root) + QStringLiteral("/geo/ip");
}

// Callers already waiting hold their own reference and still get the old answer; the next caller
// starts a new lookup.
void HomeAccount::forgetPlace() { placeLookup_.reset(); }

QCoro::Task<HomeAccount::Place> HomeAccount::networkPlace() {
    const qint64 now = Clock::now();
    std::shared_ptr<PlaceLookup> lookup = placeLookup_;
    // Age counts from the start of the lookup: one begun at 0 is still shared at 600,000 ms and
    // replaced at 600,001.
    if (!lookup || now - placeAt_ > kPlaceReuseMs) {
        placeAt_ = now;
        lookup = std::make_shared<PlaceLookup>();
        // Stored before the task starts, because a failing lookup withdraws itself only if it
        // finds itself in placeLookup_; stored later, a quick failure could stay shared for ten
        // minutes.
        placeLookup_ = lookup;
        detachTask(lookUpPlace(lookup));
    }
    // The lookup the callers of ten minutes share.
    Place place = co_await *lookup;
    co_return place;
}

QCoro::Task<void> HomeAccount::lookUpPlace(std::shared_ptr<PlaceLookup> lookup) {
    QPointer<ChatCore> self(&session_);
    Place place;
    bool ok = false;
    const QNetworkRequest request{QUrl(placeUrl())};
    const QByteArray verb("GET");
    const QByteArray none;
    const HttpResult r = co_await qzFetch(request, verb, none, kPlaceTimeoutMs, kPlaceBodyCap);
    if (r.ok && r.status >= 200 && r.status <= 299)
        if (const std::optional<Json> j = parseJson(r.body); j && j->is_object()) {
            const auto success = j->find("success");
            // Only an explicit false counts as refusal; an answer without "success" is accepted.
            // The two texts are filtered separately, so an unusable address still leaves the
            // country.
            if (success == j->end() || *success != false) {
                ok = true;
                place.country = plainCountry(jsonText(*j, "country"));
                place.ip = plainIp(jsonText(*j, "ip"));
            }
        }
    // A failed lookup is asked again by the next caller.
    if (!ok && self && placeLookup_ == lookup) placeLookup_.reset();
    // Reached on failure as well, with an empty place, or the waiting callers would never resume.
    // A failed lookup is withdrawn before this, so a caller that asks again at once gets a new
    // one.
    lookup->finish(ok ? place : Place{});
}

bool HomeAccount::applyProfile(const Person& profile) {
    bool changed = false;
    // Assigns only on a difference, so the result tells the caller whether anything shown has to
    // be redrawn.
    const auto take = [&changed](auto& field, const auto& value) {
        if (field == value) return;
        field = value;
        changed = true;
    };
    take(myName_, profile.nickname);
    take(myBio_, profile.bio);
    take(myFace_, profile.faceURL);
    take(myPublicId_, profile.customID);
    // The list is taken without going through noticeNewDevices(), so a device first seen here can
    // still be announced by the next report or refresh.
    take(devices_, profile.devices);
    take(findable_, profile.findable);
    take(addPolicy_, profile.addPolicy);
    take(invitePolicy_, profile.groupInvite);
    return changed;
}

void HomeAccount::applySavedAccounts(QList<SavedAccount> list) { accounts_ = std::move(list); }

void HomeAccount::forgetSavedAccount(const QString& email) {
    // Only the list in memory shrinks; readAccounts() brings the account back if the store still
    // has it.
    accounts_.removeIf([&](const SavedAccount& a) { return a.email == email; });
}

} // namespace qz
