#include "shadow_inbox.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <coroutine>
#include <memory>
#include <nlohmann/json.hpp>

#include <QCoro/QCoroFuture>

#include "account/announce_api.h"
#include "account/app_lock.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "chat/call_signal.h"
#include "chat/chat_model.h"
#include "chat/read_marks.h"
#include "chat/row_rules.h"
#include "clock.h"
#include "gateway/im_gateway.h"
#include "server/chat_box_store.h"
#include "server/json_util.h"
#include "server/local_store.h"
#include "server/push_sync.h"
#include "server/social_api.h"
#include "server/token_refusals.h"

namespace qz {

std::optional<QString> messageAlertLine(const TextMessage& message, const QString& myID);

namespace {

struct Watch {
    SavedAccount account;
    Session session;
    ImGateway* gate = nullptr;
    Timer* recheck = nullptr;
    int bumps = 0;  // messages counted live, for recounts that began before one of them
};

struct State {
    QHash<QString, qint64> unread;
    QHash<QString, std::shared_ptr<Watch>> watches;
    QHash<QString, QSet<QString>> muted;
    QHash<QString, QSet<QString>> left;   // e-mail -> the group IDs it left
    QHash<QString, std::optional<Person>> people;
    QString activeEmail;
    int generation = 0;
    Timer* refreshTimer = nullptr;
    // The saved accounts other than the active one, as the last start read them.
    QHash<QString, SavedAccount> accounts;
    QSet<QString> signingIn;
    // Accounts whose silent sign-in got no answer (time-out, network): tried again.
    QSet<QString> retry;
    QPointer<QObject> hookOwner;
    ShadowInbox::AlertHook onAlert;
    ShadowInbox::GoneHook onGone;
};

State& st() {
    static State s;
    return s;
}

QString norm(const QString& email) { return email.trimmed().toLower(); }

void publish() { emit ShadowInbox::instance().unreadChanged(); }

QCoro::Task<void> swallowInShadow(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}
void detach(QCoro::Task<void>&& task) { swallowInShadow(std::move(task)); }

// Settles on the first of a lookup's end and its time limit.
class Settle {
public:
    void settle() {
        if (done_) return;
        done_ = true;
        if (waiter_) std::exchange(waiter_, {}).resume();
    }
    struct Awaiter {
        Settle* s;
        bool await_ready() const noexcept { return s->done_; }
        void await_suspend(std::coroutine_handle<> h) { s->waiter_ = h; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }
    std::optional<Person> person;
    bool answered = false;

private:
    bool done_ = false;
    std::coroutine_handle<> waiter_;
};

QCoro::Task<void> lookInto(std::shared_ptr<SocialApi> api, QString userID, std::shared_ptr<Settle> out) {
    try {
        std::optional<Person> p = co_await api->findUser(userID);
        out->person = std::move(p);
        out->answered = true;
    } catch (const std::exception&) {
    }
    out->settle();
}

// The sender as the background account knows them; nobody found is remembered, a failure not.
QCoro::Task<std::optional<Person>> personOf(Session session, QString userID) {
    const QString cacheKey = session.userID + QLatin1Char(':') + userID;
    if (const auto it = st().people.constFind(cacheKey); it != st().people.constEnd()) co_return *it;
    auto out = std::make_shared<Settle>();
    auto api = std::make_shared<SocialApi>(session);
    detach(lookInto(api, userID, out));
    Clock::singleShot(ShadowInbox::kLookupMs, &ShadowInbox::instance(), [weak = std::weak_ptr<Settle>(out)] {
        if (const auto s = weak.lock()) s->settle();
    });
    co_await out->wait();
    if (!out->answered) co_return std::nullopt;
    st().people.insert(cacheKey, out->person);
    co_return std::optional<Person>(out->person);
}

// Closes a watcher already taken out of the list.
QCoro::Task<void> closeWatch(std::shared_ptr<Watch> w) {
    if (w->recheck) w->recheck->deleteLater();
    QPointer<ImGateway> gate = w->gate;
    if (!gate) co_return;
    QObject::disconnect(gate, nullptr, &ShadowInbox::instance(), nullptr);
    try {
        co_await gate->close();
    } catch (...) {
    }
    if (gate) gate->deleteLater();
}

QCoro::Task<void> drop(QString email) {
    const std::shared_ptr<Watch> w = st().watches.take(email);
    if (!w) co_return;
    co_await closeWatch(w);
}

QCoro::Task<void> recount(QString email, Session session);

QCoro::Task<void> checkGone(SavedAccount account, bool signInFailed) {
    std::optional<AccountStanding> standing = co_await AccountGuard::ofEmail(account.email);
    if ((!standing || !standing->gone()) && signInFailed && !account.userID.isEmpty()) {
        const std::optional<AccountStanding> byUser = co_await AccountGuard::ofUser(account.userID);
        if (byUser) standing = byUser;
    }
    const bool reset = signInFailed && standing && standing->reset > 0;
    const QString email = norm(account.email);
    if (!standing || !(standing->gone() || reset) || email == st().activeEmail) co_return;
    co_await drop(email);
    st().retry.remove(email);
    st().accounts.remove(email);
    if (st().unread.remove(email)) publish();
    try {
        co_await LocalStore::forgetAccount(account.email);
    } catch (const std::exception&) {
    }
    if (st().onGone && st().hookOwner) st().onGone(account, *standing);
}

QCoro::Task<void> bump(std::shared_ptr<Watch> w, TextMessage message) {
    const QString email = norm(w->account.email);
    if (!w->recheck) {
        w->recheck = new Timer(&ShadowInbox::instance());
        w->recheck->setSingleShot(true);
        w->recheck->setInterval(ShadowInbox::kRecountMs);
        QObject::connect(w->recheck, &Timer::timeout, &ShadowInbox::instance(), [email, session = w->session] {
            if (st().watches.contains(email)) detach(recount(email, session));
        });
    }
    w->recheck->start();
    ++w->bumps;
    // Without an entry the count is the stored one until the first recount, then that recount's.
    const qint64 count = st().unread.value(email, w->account.unread) + 1;
    st().unread.insert(email, count);
    publish();
    try {
        co_await LocalStore::setUnread(w->account.email, count);
    } catch (const std::exception&) {
    }

    const QString uid = w->session.userID;
    // A shared moment reads its line from the card, in the user's language.
    QString text = messageAlertLine(message, uid).value_or(momentShareLine(message.card()).value_or(message.text()));
    text = ShadowInbox::clipText(text);
    const QString title = w->account.title();
    const QString sender = message.sendID();
    const std::optional<Person> person = co_await personOf(w->session, sender);
    QString name = message.senderName().trimmed();
    if (name.isEmpty() || name == sender) name = person ? person->title() : sender;
    QString shown;
    if (AppLock::instance().enabled())
        shown = name.isEmpty() ? L(QStringLiteral("有新消息")) : L(QStringLiteral("%s："), name) + L(QStringLiteral("有新消息"));
    else if (text.isEmpty()) shown = L(QStringLiteral("发来一条消息"));
    else shown = name.isEmpty() ? text : L(QStringLiteral("%s："), name) + text;
    const QString key = QStringLiteral("account:") + w->account.email + QLatin1Char('|') + ShadowInbox::threadOf(message, uid);
    const QString icon = person ? person->faceURL : QString();
    if (st().onAlert && st().hookOwner) st().onAlert(title, shown, icon, key, name);
    else showAlert(title, shown, name, icon, QStringLiteral("default"), key);
}

void onMessage(const QString& email, ImGateway* gate, const TextMessage& message) {
    const std::shared_ptr<Watch> w = st().watches.value(email);
    // A watcher kept across a second start goes on: it is the same link, still in the background.
    if (!w || w->gate != gate || email == st().activeEmail) return;
    const QString uid = w->session.userID;
    if (!ShadowInbox::counts(message, uid)) return;
    if (st().muted.value(email).contains(ShadowInbox::threadOf(message, uid))) return;
    // A group the account left counts nothing in its home.
    if (!message.groupID().isEmpty() && st().left.value(email).contains(message.groupID())) return;
    detach(bump(w, message));
}

bool background(const QString& email) {
    return !st().activeEmail.isEmpty() && email != st().activeEmail && st().accounts.contains(email);
}

QCoro::Task<void> watch(SavedAccount account);

// An expired token of a background account: signed in again as a start would, at most once a
// minute; one that expires sooner waits for the rest of its minute. The account stays counted.
void renewExpired(QString email, SavedAccount account) {
    if (const qint64 wait = TokenRefusals::renewalWait(email); wait > 0) {
        Clock::singleShot(wait, &ShadowInbox::instance(), [email, account] { renewExpired(email, account); });
        return;
    }
    if (!background(email) || st().watches.contains(email) || st().signingIn.contains(email)) return;
    TokenRefusals::noteRenewal(email);
    detach(watch(st().accounts.value(email, account)));
}

// A background account whose token the server refused for good. Kicked: its inbox stops, its count
// goes, and it waits for the user's own sign-in (the saved password would take it back from the
// computer that has it now). Expired: renewed.
QCoro::Task<void> tokenRefused(QString token, TokenEnd end) {
    for (auto it = st().watches.cbegin(); it != st().watches.cend(); ++it) {
        if (it.value()->session.token != token) continue;
        const QString email = it.key();
        const SavedAccount account = it.value()->account;
        st().retry.remove(email);
        // Marked before the link's close is awaited: a wake or refresh meanwhile finds the account
        // waiting for its user, where it would otherwise sign it in again with the saved password.
        if (end != TokenEnd::expired) TokenRefusals::markSignInNeeded(email, end);
        co_await drop(email);
        if (end == TokenEnd::expired) {
            renewExpired(email, account);
            co_return;
        }
        st().unread.remove(email);
        publish();
        co_return;
    }
}

QCoro::Task<void> watch(SavedAccount account) {
    const QString email = norm(account.email);
    if (st().watches.contains(email) || st().signingIn.contains(email)) co_return;
    if (account.signInNeeded || TokenRefusals::signInNeeded(email) != TokenEnd::none) co_return;
    st().signingIn.insert(email);
    st().retry.remove(email);
    Session session;
    std::optional<ChatApiException> failed;
    bool broken = false;
    try {
        ChatApi api;
        session = co_await api.resume(account.email, account.password);
    } catch (const ChatApiException& e) {
        failed = e;
    } catch (const std::exception&) {
        broken = true;
    }
    st().signingIn.remove(email);
    if (failed || broken) {
        // Only a refused credential may mean a changed password; a sign-in that got no answer is
        // tried again at the next refresh or wake.
        if ((broken || failed->serverCode() == 0) && background(email)) st().retry.insert(email);
        const bool refused = failed && failed->refusedCredential();
        if (failed) co_await checkGone(account, refused);
        co_return;
    }
    if (!background(email) || st().watches.contains(email)) co_return;
    auto w = std::make_shared<Watch>();
    w->account = st().accounts.value(email, account);
    w->session = session;
    w->gate = new ImGateway(session, &ShadowInbox::instance());
    ImGateway* gate = w->gate;
    st().watches.insert(email, w);
    QObject::connect(gate, &ImGateway::kicked, &ShadowInbox::instance(), [account] { detach(checkGone(account, false)); });
    detach(PushSync::registerDevice(session));
    QObject::connect(gate, &ImGateway::messages, &ShadowInbox::instance(),
                     [email, gate](const TextMessage& m) { onMessage(email, gate, m); });
    try {
        co_await gate->connect();
    } catch (const std::exception&) {
        // The link retries by itself.
    }
    if (st().watches.value(email) != w) co_return;
    co_await recount(email, session);
}

void retryFailed() {
    const QSet<QString> failed = st().retry;
    for (const QString& email : failed)
        if (background(email)) detach(watch(st().accounts.value(email)));
}

QCoro::Task<void> recount(QString email, Session session) {
    const auto started = st().watches.value(email);
    const int bumpsBefore = started ? started->bumps : 0;
    try {
        const QByteArray text = readThreadsUtf8(session.userID);
        // The box may be large: it is read off the UI thread.
        ShadowInbox::BoxMarks marks = co_await QtConcurrent::run(&ShadowInbox::readBoxMarks, text);
        for (const QString& id : LocalStore::readLeftGroups(session.userID)) marks.leftGroups.insert(id);
        st().muted.insert(email, marks.muted);
        st().left.insert(email, marks.leftGroups);
        const auto api = std::make_shared<SocialApi>(session);
        try {
            const QHash<QString, ReadCursor> cursors = co_await api->readCursors();
            for (auto it = cursors.cbegin(); it != cursors.cend(); ++it) {
                const QString key = ShadowInbox::threadOfConversation(it.key(), session.userID);
                if (key.isEmpty()) continue;
                marks.readSeq.insert(key, std::max(marks.readSeq.value(key, 0), it->hasReadSeq));
            }
        } catch (const ChatApiException&) {
        }
        const ChatHistory history = co_await api->recentMessages();
        const qint64 count = ShadowInbox::countUnread(history, marks, session.userID);
        const auto w = st().watches.value(email);
        if (email == st().activeEmail || !w || w->session.userID != session.userID) co_return;
        // A message counted while this recount was on its way may be missing from what it read:
        // the count it made is older than the one shown, and the recount that message's arrival
        // scheduled will replace it.
        if (w == started && w->bumps != bumpsBefore) co_return;
        if (count == 0) st().unread.remove(email);
        else st().unread.insert(email, count);
        // A later bump starts from this count, not from the one stored before it.
        w->account.unread = count;
        publish();
        co_await LocalStore::setUnread(w->account.email, count);
    } catch (const std::exception&) {
        // The counts stay as they were.
    }
}

} // namespace

ShadowInbox& ShadowInbox::instance() {
    static ShadowInbox* inbox = [] {
        auto* made = new ShadowInbox;
        QObject::connect(&TokenRefusals::instance(), &TokenRefusals::refused, made,
                         [](const QString& token, TokenEnd end) { detach(tokenRefused(token, end)); }, Qt::QueuedConnection);
        return made;
    }();
    return *inbox;
}

QCoro::Task<void> ShadowInbox::resetForTesting() {
    co_await stop();
    State& s = st();
    s.unread.clear();
    s.muted.clear();
    s.people.clear();
    s.accounts.clear();
    s.retry.clear();
    s.signingIn.clear();
    s.hookOwner = nullptr;
    s.onAlert = {};
    s.onGone = {};
}

QCoro::Task<void> ShadowInbox::start(QString email) {
    // Signing out everywhere stops the background inboxes too.
    PushSync::hooks().stopInboxes = [] { return ShadowInbox::stop(); };
    const int generation = ++st().generation;
    st().activeEmail = norm(email);
    QList<SavedAccount> saved;
    try {
        saved = co_await LocalStore::readAccounts();
    } catch (const std::exception&) {
    }
    if (st().generation != generation) co_return;
    QHash<QString, SavedAccount> others;
    QHash<QString, qint64> seeded;
    for (const SavedAccount& a : saved) {
        const QString e = norm(a.email);
        if (e == st().activeEmail) continue;
        others.insert(e, a);
        // An account waiting for its user's sign-in has no count: nothing is heard for it.
        const bool ended = a.signInNeeded || TokenRefusals::signInNeeded(e) == TokenEnd::kicked;
        if (a.unread >= 1 && !ended) seeded.insert(e, a.unread);
    }
    st().accounts = others;
    st().unread = seeded;
    publish();
    const QStringList watched = st().watches.keys();
    for (const QString& e : watched)
        if (!others.contains(e)) co_await drop(e);
    if (st().generation != generation) co_return;
    st().retry.clear();
    for (const SavedAccount& a : saved)
        if (others.contains(norm(a.email)) && !a.password.isEmpty()) detach(watch(a));
    if (!st().refreshTimer) {
        st().refreshTimer = new Timer(&instance());
        connect(st().refreshTimer, &Timer::timeout, &instance(), [] { detach(refresh()); });
    }
    st().refreshTimer->setInterval(kRefreshMs);
    st().refreshTimer->start();
}

QCoro::Task<void> ShadowInbox::stop() {
    ++st().generation;
    st().activeEmail.clear();
    if (st().refreshTimer) st().refreshTimer->stop();
    st().retry.clear();
    // All out of the list before the first close is awaited: a start meanwhile then watches its
    // accounts anew instead of finding them still listed and losing them to this stop.
    const QHash<QString, std::shared_ptr<Watch>> watched = std::exchange(st().watches, {});
    for (const std::shared_ptr<Watch>& w : watched) co_await closeWatch(w);
}

QCoro::Task<void> ShadowInbox::stopFor(QString email) {
    if (norm(email) == st().activeEmail) co_await stop();
}

QCoro::Task<void> ShadowInbox::refresh(QString userID) {
    retryFailed();
    const auto watches = st().watches;
    for (auto it = watches.cbegin(); it != watches.cend(); ++it) {
        const QString email = it.key();
        const Session session = it.value()->session;
        if (userID.isEmpty() || session.userID == userID) co_await recount(email, session);
    }
}

void ShadowInbox::wake() {
    for (const auto& w : std::as_const(st().watches))
        if (w->gate) w->gate->wake();
    retryFailed();
}

QCoro::Task<void> ShadowInbox::clear(QString email) {
    if (st().unread.remove(norm(email))) publish();
    try {
        co_await LocalStore::setUnread(email, 0);
    } catch (const std::exception&) {
    }
}

QHash<QString, qint64> ShadowInbox::unread() { return st().unread; }

qint64 ShadowInbox::total() {
    qint64 sum = 0;
    for (qint64 n : std::as_const(st().unread)) sum += std::max<qint64>(n, 0);
    return sum;
}

QString ShadowInbox::activeEmail() { return st().activeEmail; }

bool ShadowInbox::watching(const QString& email) { return st().watches.contains(norm(email)); }

ImGateway* ShadowInbox::gatewayOf(const QString& email) {
    const auto w = st().watches.value(norm(email));
    return w ? w->gate : nullptr;
}

void ShadowInbox::setHooks(QObject* owner, AlertHook onAlert, GoneHook onGone) {
    st().hookOwner = owner;
    st().onAlert = std::move(onAlert);
    st().onGone = std::move(onGone);
}

void ShadowInbox::clearHooks(QObject* owner) {
    if (st().hookOwner != owner && st().hookOwner) return;
    st().hookOwner = nullptr;
    st().onAlert = {};
    st().onGone = {};
}

QString ShadowInbox::threadOf(const TextMessage& message, const QString& userID) {
    if (!message.groupID().isEmpty()) return QStringLiteral("g:") + message.groupID();
    return QStringLiteral("u:") + (message.sendID() == userID ? message.recvID() : message.sendID());
}

QString ShadowInbox::threadOfConversation(const QString& conversationID, const QString& userID) {
    if (conversationID.startsWith(QLatin1String("sg_"))) return QStringLiteral("g:") + conversationID.mid(3);
    if (!conversationID.startsWith(QLatin1String("si_"))) return {};
    const QStringList parts = conversationID.split(u'_');
    if (parts.size() < 3) return {};
    if (parts[1] == userID) return QStringLiteral("u:") + parts.mid(2).join(u'_');
    return QStringLiteral("u:") + parts[1];
}

bool ShadowInbox::counts(const TextMessage& message, const QString& userID) {
    if (message.sendID() == userID) return false;
    static const QStringList quiet{QStringLiteral("typing"), QStringLiteral("presence"), QStringLiteral("react"),
                                   QStringLiteral("created"), QStringLiteral("edit"),     QStringLiteral("pin"),
                                   QStringLiteral("hide")};
    if (quiet.contains(message.serviceKind())) return false;
    if (isGroupJoin(message) || isGroupKick(message) || isHiddenCall(message) || isAnnounceID(message.sendID())) return false;
    return true;
}

QString ShadowInbox::clipText(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(u'\n', u' ');
    t.replace(u'\r', u' ');
    if (t.size() <= kClipChars) return t;
    qsizetype cut = kClipChars;
    if (t.at(cut - 1).isHighSurrogate()) --cut;
    return t.left(cut) + QStringLiteral("…");
}

qint64 ShadowInbox::countUnread(const ChatHistory& history, const BoxMarks& marks, const QString& userID) {
    // The chats the home would hold after the same pull, in the order their messages came.
    ThreadMap chats;
    const auto chatOf = [&](const QString& key) -> Thread& {
        if (Thread* t = chats.find(key)) return *t;
        const bool group = key.startsWith(QLatin1String("g:"));
        Thread& made = chats.put(Thread(key.mid(2), group, QString()));
        ReadMarks::restore(made, {.readSeq = marks.readSeq.value(key, 0), .greetAlert = marks.greetAlert.contains(key)});
        made.setWipeAt(marks.wipeAt.value(key, 0));
        return made;
    };
    for (const TextMessage& m : history.messages) {
        // What the home never keeps: typing, presence, member removals, a group it left, the
        // service's announcements (they come from the service, not here).
        if (m.serviceKind() == QLatin1String("typing") || m.serviceKind() == QLatin1String("presence") || isGroupKick(m) ||
            isAnnounceID(m.sendID()))
            continue;
        if (!m.groupID().isEmpty() && marks.leftGroups.contains(m.groupID())) continue;
        const QString key = threadOf(m, userID);
        if (key.size() <= 2) continue;
        ChatModel::insertByTime(chatOf(key), m);
    }
    for (auto it = history.unpulled.cbegin(); it != history.unpulled.cend(); ++it) {
        const QString key = threadOfConversation(it.key(), userID);
        if (key.size() <= 2 || (key.startsWith(QLatin1String("g:")) && marks.leftGroups.contains(key.mid(2)))) continue;
        ReadMarks::takeUnpulled(chatOf(key), it->first, it->second);
    }
    const ChatModel model(userID);
    qint64 count = 0;
    chats.forEach([&](Thread& chat) {
        if (marks.muted.contains(chat.key())) return;
        if (!chat.isGroup()) {
            ChatModel::pinGreetings(chat);
            model.applyDirectWipe(chat);
        }
        model.replayThread(chat);
        count += unreadOf(chat, userID);
    });
    return count;
}

namespace {

// A stored read position as the main box reader reads it: a number no integer can hold reads as 0.
qint64 boxMarkReadSeq(const Json& seq) {
    if (seq.is_number_unsigned()) return qint64(std::min<quint64>(seq.get<quint64>(), quint64(INT64_MAX)));
    if (seq.is_number_integer()) return seq.get<qint64>();
    if (seq.is_number_float()) {
        const double d = seq.get<double>();
        return std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18 ? qint64(d) : 0;
    }
    if (seq.is_string()) return QString::fromStdString(seq.get<std::string>()).trimmed().toLongLong();
    return 0;
}

// Walks a box's text for the two marks of each chat without building its document: the box of a
// large account holds thousands of messages, and the document of 200 chats x 80 messages took
// some 50 MB on every recount. Reads what the document would hold: a repeated key's last value,
// a chat that is no object left out, nothing at all from a text that is no JSON object (or nests
// deeper than received JSON may).
class BoxMarksReader {
public:
    using string_t = Json::string_t;
    ShadowInbox::BoxMarks marks;
    bool topIsObject = false;

    bool null() { return scalar(Json()); }
    bool boolean(bool v) { return scalar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
    bool number_float(Json::number_float_t v, const string_t&) { return scalar(Json(v)); }
    bool string(string_t& v) { return scalar(Json(std::move(v))); }
    bool binary(Json::binary_t&) { return scalar(Json()); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& k) {
        if (depth_ == 1) chat_ = QString::fromStdString(k);
        else if (depth_ == 2) field_ = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    int depth_ = 0;
    QString chat_;
    std::string field_;
    qint64 read_ = 0;
    qint64 wipeAt_ = 0;
    bool muted_ = false;
    bool greetAlert_ = false;
    bool chatIsObject_ = false;

    void dropChat() {
        marks.readSeq.remove(chat_);
        marks.muted.remove(chat_);
        marks.greetAlert.remove(chat_);
        marks.wipeAt.remove(chat_);
    }
    // A value of the chat's own keys (a nested one counts as "no number", "not true").
    void field(const Json& v) {
        if (field_ == "readSeq") read_ = boxMarkReadSeq(v);
        else if (field_ == "muted") muted_ = v.is_boolean() && v.get<bool>();
        else if (field_ == "greetAlert") greetAlert_ = v.is_boolean() && v.get<bool>();
        else if (field_ == "wipeAt") wipeAt_ = std::max<qint64>(0, boxMarkReadSeq(v));
    }
    bool scalar(const Json& v) {
        if (depth_ == 1) dropChat();
        else if (depth_ == 2) field(v);
        return true;
    }
    bool open(bool object) {
        if (depth_ == 0) topIsObject = object;
        else if (depth_ == 1 && object) {
            chatIsObject_ = true;
            read_ = 0;
            wipeAt_ = 0;
            muted_ = false;
            greetAlert_ = false;
        } else if (depth_ == 1) {
            dropChat();
        } else if (depth_ == 2) {
            field(Json());
        }
        return ++depth_ <= kMaxJsonDepth;
    }
    bool close() {
        // A chat's value ends: an object gives its marks (an array was dropped as it began).
        if (--depth_ == 1 && chatIsObject_) {
            marks.readSeq.insert(chat_, read_);
            if (muted_) marks.muted.insert(chat_);
            else marks.muted.remove(chat_);
            if (greetAlert_) marks.greetAlert.insert(chat_);
            else marks.greetAlert.remove(chat_);
            if (wipeAt_ > 0) marks.wipeAt.insert(chat_, wipeAt_);
            else marks.wipeAt.remove(chat_);
            chatIsObject_ = false;
        }
        return true;
    }
};

} // namespace

ShadowInbox::BoxMarks ShadowInbox::readBoxMarks(const QByteArray& boxUtf8) {
    if (boxUtf8.isEmpty()) return {};
    BoxMarksReader reader;
    const char* begin = boxUtf8.constData();
    if (!Json::sax_parse(begin, begin + boxUtf8.size(), &reader)) {
        // Bytes that are no UTF-8 read as the text a string read makes of them (each bad sequence
        // one replacement character), as the box was always read.
        const QByteArray repaired = QString::fromUtf8(boxUtf8).toUtf8();
        return repaired != boxUtf8 ? readBoxMarks(repaired) : BoxMarks{};
    }
    if (!reader.topIsObject) return {};
    return std::move(reader.marks);
}

} // namespace qz
