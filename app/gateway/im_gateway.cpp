#include "im_gateway.h"

#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <cmath>

#include <QCoro/QCoroSignal>
#include <nlohmann/json.hpp>

#include "clock.h"
#include "gateway/gateway_socket.h"
#include "gateway/im_gateway_waiter.h"
#include "server/endpoints.h"
#include "server/json_util.h"
#include "server/token_refusals.h"
#include "base/l10n.h"

namespace qz {

using gateway_detail::Frame;
using gateway_detail::Waiter;
using Json = nlohmann::ordered_json;

namespace {
constexpr qint64 kHeartbeatMs = 10000;
constexpr qint64 kDialTimeoutMs = 8000;
constexpr qint64 kSilentPingMs = 8000;
constexpr qint64 kStableMs = 10000;
constexpr qint64 kGraceMs = 1500;
constexpr qint64 kFailedOfflineMs = 8000;
constexpr qint64 kHoldOnlineMs = 800;
constexpr qint64 kCheckMs = 3000;
constexpr qint64 kBackoffMs[] = {1000, 2000, 4000, 8000, 15000};

} // namespace

// The request number of a frame: integers as they are, fractions rounded, integer texts parsed.
int gateway_detail::reqOf(const Json& frame) {
    const auto it = frame.find("reqIdentifier");
    if (it == frame.end()) return -1;
    if (it->is_number_unsigned()) {
        const quint64 v = it->get<quint64>();
        return v > quint64(INT_MAX) ? -1 : int(v);
    }
    if (it->is_number_integer()) {
        const qint64 v = it->get<qint64>();
        return v > INT_MAX || v < INT_MIN ? -1 : int(v);
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 2e9) return -1;
        return int(std::lround(d));
    }
    if (it->is_string()) {
        bool ok = false;
        const int v = QString::fromStdString(it->get<std::string>()).trimmed().toInt(&ok);
        return ok ? v : -1;
    }
    return -1;
}

// ---- Waiter ----

void gateway_detail::Waiter::armTimeout(qint64 ms) {
    if (!timer_) {
        timer_ = new Timer(this);
        timer_->setSingleShot(true);
        QObject::connect(timer_, &Timer::timeout, this, [this] { finish(State::timedOut); });
    }
    timer_->start(ms);
}

void gateway_detail::Waiter::finish(State state, QString error) {
    if (abandoned_ || state_ != State::pending) return;
    state_ = state;
    error_ = std::move(error);
    if (timer_) timer_->stop();
    Q_EMIT settled();
}

void gateway_detail::Waiter::abandon() {
    abandoned_ = true;
    if (timer_) timer_->stop();
}

QCoro::Task<void> gateway_detail::Waiter::wait() {
    if (state_ == State::pending) co_await qCoro(this, &Waiter::settled);
    // The resume comes a turn after the settle: a gateway that went meanwhile (abandoned) must
    // not be run on, so the coroutine stays suspended as if the waiter had never settled.
    if (abandoned_) co_await qCoro(this, &Waiter::settled);
}

// ---- ImGateway ----

ImGateway::ImGateway(Session session, QObject* parent)
    : QObject(parent), session_(std::move(session)), random_(QRandomGenerator::system()->generate()) {
    nickname_ = session_.userID;
    heartbeatTimer_ = new Timer(this);
    heartbeatTimer_->setInterval(kHeartbeatMs);
    QObject::connect(heartbeatTimer_, &Timer::timeout, this, [this] { beat(); });
    retryTimer_ = new Timer(this);
    retryTimer_->setSingleShot(true);
    QObject::connect(retryTimer_, &Timer::timeout, this, [this] { kick(); });
    holdTimer_ = new Timer(this);
    holdTimer_->setSingleShot(true);
    QObject::connect(holdTimer_, &Timer::timeout, this, [this] { publish(); });
}

ImGateway::~ImGateway() {
    closed_ = true;
    // Coroutines of this gateway wait on these; a later time-out or socket event must not resume
    // one of them on a freed gateway. They stay suspended instead.
    for (const auto& w : waiters_)
        if (w) w->abandon();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

void ImGateway::track(Waiter* waiter) {
    waiters_.removeIf([](const QPointer<Waiter>& w) { return w.isNull(); });
    waiters_.append(waiter);
}

void ImGateway::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

QString ImGateway::nextId(const QString& prefix) {
    ++idCounter_;
    return prefix + QLatin1Char('-') + QString::number(Clock::now() * 1000) + QLatin1Char('-') +
           QString::number(random_.bounded(1048576)) + QLatin1Char('-') + QString::number(idCounter_);
}

QByteArray ImGateway::makeFrame(int reqIdentifier, const QString& operationID, const QString& msgIncr,
                                const QString& data) const {
    Json f = Json::object();
    f["reqIdentifier"] = reqIdentifier;
    f["token"] = session_.token.toStdString();
    f["sendID"] = session_.userID.toStdString();
    f["operationID"] = operationID.toStdString();
    f["msgIncr"] = msgIncr.toStdString();
    f["data"] = data.toStdString();
    const std::string s = f.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QCoro::Task<void> ImGateway::connect() {
    if (closed_) co_return;
    wanted_ = true;
    if (!alive_) {
        if (!offlineSince_) offlineSince_ = Clock::now();
        co_await dial();
    }
    co_await Clock::sleep(kGraceMs);
}

void ImGateway::wake() {
    if (closed_ || !wanted_) return;
    if (alive_) {
        checkQuietly();
        return;
    }
    attempts_ = 0;
    graceUntil_ = Clock::now() + kGraceMs;
    publish();
    dialQuietly();
}

void ImGateway::networkChanged(bool available) {
    networkUp_ = available;
    if (available) wake();
    else if (alive_) checkQuietly();
    else publish();
}

QCoro::Task<void> ImGateway::close() {
    if (closed_) co_return;
    closed_ = true;
    TokenRefusals::answered(session_.token);
    markAlive(false);
    heartbeatTimer_->stop();
    retryTimer_->stop();
    holdTimer_->stop();
    QPointer<GatewaySocket> sock = socket_;
    socket_ = nullptr;
    ++generation_;
    if (sock) {
        sock->disconnect(this);
        sock->close();
        // The close handshake with a live peer is quick; a dead one must not hold us up. The close
        // and the deadline settle one waiter that owns both connections: whichever comes second
        // reaches nothing. (QCoro's own wait with a deadline queues the signal's call, which can
        // land after the deadline ended the wait, on an awaiter already gone.)
        if (sock && sock->state() != QAbstractSocket::UnconnectedState) {
            Waiter closedOrLate;
            track(&closedOrLate);
            QObject::connect(sock, &GatewaySocket::disconnected, &closedOrLate, [&closedOrLate] { closedOrLate.finish(Waiter::State::done); });
            QTimer::singleShot(2000, &closedOrLate, [&closedOrLate] { closedOrLate.finish(Waiter::State::timedOut); });
            co_await closedOrLate.wait();
        }
        if (sock) sock->deleteLater();
    }
    // A dial in flight ends now and is awaited: its coroutine must not resume on a deleted gateway.
    if (dialReady_) dialReady_->finish(Waiter::State::failed, QStringLiteral("closed"));
    if (const WaiterPtr dialing = dialing_) co_await dialing->wait();
    // Waiting sends and checks end now instead of at their time limits.
    for (const auto& w : frameWaiters_)
        if (w) w->finish(Waiter::State::failed, QStringLiteral("closed"));
    for (const auto& w : linkWaiters_)
        if (w) w->finish(Waiter::State::failed, QStringLiteral("closed"));
    frameWaiters_.clear();
    linkWaiters_.clear();
    streamsClosed_ = true;
    post([this] { Q_EMIT streamsClosed(); });
}

// ---- attempts ----

QCoro::Task<void> ImGateway::dial() {
    // A token the server refused for good is refused at every handshake: no dial is made with it.
    if (const TokenEnd end = TokenRefusals::of(session_.token); end != TokenEnd::none)
        throw GatewayException(TokenRefusals::text(end));
    WaiterPtr attempt = dialing_;
    if (!attempt) {
        attempt = std::make_shared<Waiter>();
        track(attempt.get());
        dialing_ = attempt;
        retryTimer_->stop();
        runDial(attempt);
    }
    co_await attempt->wait();
    if (attempt->state() == Waiter::State::failed) throw GatewayException(attempt->error());
}

QCoro::Task<void> ImGateway::runDial(WaiterPtr attempt) {
    QString error;
    bool failed = false;
    try {
        co_await open();
    } catch (const GatewayException& e) {
        failed = true;
        error = e.message();
    } catch (const std::exception& e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    }
    if (dialing_ == attempt) dialing_.reset();
    // After a kick frame this dial was the one to ask: refused, the refusal is noted by now;
    // otherwise what waited on it goes on.
    TokenRefusals::answered(session_.token);
    if (failed) {
        if (!closed_) {
            ++attempts_;
            publish();
            later();
        }
        attempt->finish(Waiter::State::failed, error);
    } else {
        if (!alive_) later();
        attempt->finish(Waiter::State::done);
    }
}

QCoro::Task<void> ImGateway::dialQuietly() {
    try {
        co_await dial();
    } catch (...) {
    }
}

QCoro::Task<void> ImGateway::open() {
    const qint64 gen = ++generation_;
    heartbeatTimer_->stop();
    markAlive(false);
    if (socket_) {
        GatewaySocket* old = socket_;
        socket_ = nullptr;
        shut(old);
    }

    QUrl url(Endpoints::webSocket());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sendID"), session_.userID);
    query.addQueryItem(QStringLiteral("token"), session_.token);
    // The platform the token was issued for: a token is refused on any other.
    query.addQueryItem(QStringLiteral("platformID"), QString::number(ChatApi::tokenPlatform(session_.token).value_or(5)));
    query.addQueryItem(QStringLiteral("operationID"), nextId(QStringLiteral("conn")));
    query.addQueryItem(QStringLiteral("sdkType"), QStringLiteral("js"));
    query.addQueryItem(QStringLiteral("isBackground"), QStringLiteral("false"));
    // The server then upgrades a dial it refuses too and says why in its first message; without
    // it, a refusal is a plain HTTP answer that only tells the dial failed.
    query.addQueryItem(QStringLiteral("isMsgResp"), QStringLiteral("true"));
    url.setQuery(query);

    auto* sock = new GatewaySocket(this);
    socket_ = sock;
    // Settled by the server's answer, the first message (onFrame), not by the upgrade.
    Waiter ready;
    track(&ready);
    QObject::connect(sock, &GatewaySocket::errorOccurred, &ready,
                     [&ready](const QString& error) { ready.finish(Waiter::State::failed, error); });
    QObject::connect(sock, &GatewaySocket::disconnected, &ready,
                     [&ready] { ready.finish(Waiter::State::failed, QStringLiteral("connection closed")); });
    ready.armTimeout(kDialTimeoutMs);
    // Heard from the start: the server's answer comes with the handshake, and a refusal's close
    // right after it.
    QObject::connect(sock, &GatewaySocket::binaryMessageReceived, this,
                     [this, gen](const QByteArray& bytes) { onFrame(gen, &bytes, nullptr); });
    QObject::connect(sock, &GatewaySocket::textMessageReceived, this,
                     [this, gen](const QString& text) { onFrame(gen, nullptr, &text); });
    // close() ends this wait too, so no dial outlives the gateway; the socket may be gone by then.
    const QPointer<GatewaySocket> guard(sock);
    dialReady_ = &ready;
    sock->open(url);
    co_await ready.wait();
    if (dialReady_ == &ready) dialReady_ = nullptr;

    // A connection the server closed again before this attempt resumed is no connection.
    const bool gone = guard && ready.state() == Waiter::State::done && sock->state() != QAbstractSocket::ConnectedState;
    if (ready.state() != Waiter::State::done || !guard || gone) {
        if (socket_ == sock) socket_ = nullptr;
        if (guard) shut(sock);
        throw GatewayException(ready.state() == Waiter::State::timedOut ? QStringLiteral("connection timed out")
                               : guard && !gone                         ? ready.error()
                                                                        : QStringLiteral("connection closed"));
    }
    if (closed_ || generation_ != gen) {
        if (socket_ == sock) socket_ = nullptr;
        shut(sock);
        co_return;
    }

    const qint64 now = Clock::now();
    lastFrame_ = now;
    connectedAt_ = now;
    lastPing_.reset();
    offlineSince_.reset();
    networkUp_ = true;

    auto ended = [this, gen] {
        if (gen == generation_ && !closed_) lost();
    };
    QObject::connect(sock, &GatewaySocket::errorOccurred, this, ended);
    QObject::connect(sock, &GatewaySocket::disconnected, this, ended);

    markAlive(true);
    publish();
    heartbeatTimer_->start(kHeartbeatMs);
    ping();
}

bool ImGateway::refused() const { return TokenRefusals::of(session_.token) != TokenEnd::none; }

void ImGateway::kick() {
    if (!closed_ && wanted_ && !alive_ && !refused()) dialQuietly();
}

void ImGateway::later() {
    if (closed_ || !wanted_ || alive_ || dialing_ || refused()) return;
    const int n = qBound(1, attempts_, 5);
    const double factor = 0.8 + random_.generateDouble() * 0.4;
    retryTimer_->start(qRound64(double(kBackoffMs[n - 1]) * factor));
}

void ImGateway::lost() {
    if (closed_) return;
    const std::optional<qint64> was = connectedAt_;
    ++generation_;
    GatewaySocket* old = socket_;
    socket_ = nullptr;
    connectedAt_.reset();
    lastPing_.reset();
    heartbeatTimer_->stop();
    if (old) shut(old);
    const qint64 now = Clock::now();
    if (!offlineSince_) offlineSince_ = now;
    markAlive(false);
    if (was && now - *was >= kStableMs) {
        attempts_ = 0;
        publish();
        kick();
    } else {
        ++attempts_;
        publish();
        later();
    }
}

void ImGateway::beat() {
    if (!alive_ || !socket_ || closed_) return;
    if (lastPing_ && lastFrame_ < *lastPing_ && Clock::now() - *lastPing_ > kSilentPingMs) {
        lost();
        return;
    }
    ping();
}

void ImGateway::ping() {
    if (!socket_) return;
    lastPing_ = Clock::now();
    const QByteArray frame = makeFrame(1001, nextId(QStringLiteral("ping")), nextId(QStringLiteral("ping")), QString());
    if (!write(frame)) lost();
}

QCoro::Task<void> ImGateway::check() {
    WaiterPtr done = checking_;
    if (!done) {
        done = std::make_shared<Waiter>();
        track(done.get());
        checking_ = done;
        runCheck(done);
    }
    co_await done->wait();
}

QCoro::Task<void> ImGateway::runCheck(WaiterPtr done) {
    if (alive_ && socket_) {
        const qint64 start = Clock::now();
        auto next = std::make_unique<Waiter>();
        track(next.get());
        frameWaiters_.append(next.get());
        next->armTimeout(kCheckMs);
        ping();
        co_await next->wait();
        if (alive_ && lastFrame_ < start) lost();
    }
    if (checking_ == done) checking_.reset();
    done->finish(Waiter::State::done);
}

QCoro::Task<void> ImGateway::checkQuietly() {
    try {
        co_await check();
    } catch (...) {
    }
}

void ImGateway::publish() {
    if (closed_) return;
    LinkState next = LinkState::connecting;
    if (alive_) {
        holdTimer_->stop();
        next = LinkState::online;
    } else {
        const qint64 now = Clock::now();
        const qint64 offline = offlineSince_ ? now - *offlineSince_ : 0;
        const bool grace = graceUntil_ && now < *graceUntil_;
        if (!grace && attempts_ > 0 && (!networkUp_ || attempts_ >= 3 || offline >= kFailedOfflineMs)) {
            holdTimer_->stop();
            next = LinkState::failed;
        } else if (linkState_ == LinkState::online && offline < kHoldOnlineMs) {
            // A short drop that heals at once is not shown.
            if (!holdTimer_->isActive()) holdTimer_->start(kHoldOnlineMs - offline);
            return;
        }
    }
    if (next == linkState_) return;
    linkState_ = next;
    Q_EMIT linkStateChanged(next);
}

void ImGateway::markAlive(bool value) {
    if (alive_ == value) return;
    alive_ = value;
    if (!streamsClosed_) post([this, value] { Q_EMIT link(value); });
    if (value) {
        const auto waiters = linkWaiters_;
        linkWaiters_.clear();
        for (const auto& w : waiters)
            if (w) w->finish(Waiter::State::done);
    }
}

void ImGateway::shut(GatewaySocket* socket) {
    if (!socket) return;
    socket->disconnect(this);
    QObject::connect(socket, &GatewaySocket::disconnected, socket, &QObject::deleteLater);
    socket->close();
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
}

bool ImGateway::write(const QByteArray& bytes) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return false;
    return socket_->sendBinaryMessage(bytes) == bytes.size();
}

// ---- incoming frames ----

void ImGateway::onFrame(qint64 generation, const QByteArray* bytes, const QString* text) {
    if (generation != generation_) return;
    lastFrame_ = Clock::now();
    if (dialReady_ && dialReady_->pending()) {
        takeAnswer(*dialReady_, text);
        return;
    }
    try {
        QString decoded;
        if (text) {
            decoded = *text;
        } else {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            decoded = utf8.decode(*bytes);
            if (utf8.hasError()) return;
        }
        const std::string s = decoded.toStdString();
        Frame frame{parseReceivedJson(s)};
        if (!frame.json.is_object()) return;
        handleFrame(frame);
    } catch (...) {
        // A frame that cannot be handled is dropped; the link stays.
    }
}

void ImGateway::takeAnswer(Waiter& ready, const QString* text) {
    // The dial's answer is a text message {errCode, errMsg, errDlt}; anything else is no gateway
    // that answers as this one was asked to.
    const std::optional<Json> answer = text ? parseJson(*text) : std::nullopt;
    const auto code = answer && answer->is_object() && answer->contains("errCode") ? jsonInt((*answer)["errCode"]) : std::nullopt;
    if (!code) {
        ready.finish(Waiter::State::failed, QStringLiteral("unexpected first message from the gateway"));
        return;
    }
    if (*code == 0) {
        ready.finish(Waiter::State::done);
        return;
    }
    // Kicked or expired: noted once for the token, so no dial or request is made with it again.
    const TokenEnd end = TokenRefusals::endOfReply(*answer);
    TokenRefusals::note(session_.token, end);
    const QString name = jsonText(*answer, "errMsg");
    ready.finish(Waiter::State::failed, end != TokenEnd::none ? TokenRefusals::text(end)
                                        : QStringLiteral("refused: %1 %2").arg(*code).arg(name).trimmed());
}

void ImGateway::handleFrame(const Frame& frame) {
    // A reply may still say the token is no longer good.
    TokenRefusals::noteReply(session_.token, frame.json);
    if (!streamsClosed_) {
        const auto waiters = frameWaiters_;
        for (const auto& w : waiters) {
            if (!w || !w->pending()) continue;
            if (w->match && !w->match(frame)) continue;
            w->frame = frame;
            w->finish(Waiter::State::done);
        }
        frameWaiters_.removeIf([](const QPointer<Waiter>& w) { return !w || !w->pending(); });
    }
    const int req = gateway_detail::reqOf(frame.json);
    if (req == 2001) emitPushed(frame);
    else if (req == 2002 && !streamsClosed_) {
        // The server ended the link, most likely for a sign-in elsewhere: its next dial finds out,
        // and until then no request asks the same with this token.
        TokenRefusals::question(session_.token);
        post([this] { Q_EMIT kicked(); });
    }
}

void ImGateway::emitPushed(const Frame& frame) {
    const auto it = frame.json.find("data");
    if (it == frame.json.end() || !it->is_string() || streamsClosed_) return;
    const std::string& data = it->get_ref<const std::string&>();
    if (data.empty()) return;
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(data.data(), qsizetype(data.size())),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return;
    QList<TextMessage> messages;
    QList<RevokeNotice> revokes;
    try {
        messages = decodePushedText(*decoded);
        revokes = decodeRevokeNotices(*decoded);
    } catch (const ProtoFormatException&) {
        return;
    }
    post([this, messages, revokes] {
        for (const TextMessage& m : messages) Q_EMIT this->messages(m);
        for (const RevokeNotice& n : revokes) Q_EMIT revoked(n);
    });
}

} // namespace qz
