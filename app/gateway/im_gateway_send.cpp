// Sending over the gateway: the serial send queue, the exchange with acknowledgement (a liveness
// check after a time-out), and the unacknowledged typing and presence signals.

#include <nlohmann/json.hpp>

#include "clock.h"
#include "gateway/im_gateway.h"
#include "gateway/im_gateway_waiter.h"
#include "server/friendly_error.h"
#include "base/l10n.h"

namespace qz {

using gateway_detail::Frame;
using gateway_detail::Waiter;
using Json = nlohmann::ordered_json;

namespace {
// Milliseconds. An acknowledgement limit starts in roundTrip once the link is up, so the waits add
// up: a text sent while offline may spend up to 15000 waiting for the link and then 8000 for its
// answer. Time spent queued behind other sends counts towards neither.
constexpr qint64 kTextAckMs = 8000;
constexpr qint64 kMediaAckMs = 20000;
constexpr qint64 kLinkWaitMs = 15000;

// Doubles as the marker by which isTimeout recognises a time-out, so roundTrip must throw exactly
// this text, translated or not.
const char* const kTimeoutSource = "发送超时";

// Gives a JSON value as plain text: a string without its quotes, null as empty, anything else as
// compact JSON, so the number 42 becomes "42" and can still equal a string id. The replace handler
// keeps dump from throwing on invalid UTF-8.
QString textOf(const Json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return {};
    return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Tells a time-out from a link lost while waiting. Both carry Sent::unanswered, so only the
// message separates them; it is compared in source and translated form because roundTrip throws
// the translated one.
bool isTimeout(const GatewayException& e) {
    const QString source = QString::fromUtf8(kTimeoutSource);
    return e.message() == source || e.message() == L(source);
}
} // namespace

// Builds the frame, waits for its turn and its acknowledgement, then returns a local record of
// what was sent. The parameters are taken by value because the coroutine still reads them after it
// has been suspended. Nothing is awaited before deliverQueued, so the place in the queue is taken
// during the call itself.
QCoro::Task<TextMessage> ImGateway::sendText(QString text, SendTextOptions o) {
    if (o.recvUserID.isEmpty() && o.groupID.isEmpty()) throw GatewayException(L(QStringLiteral("没有发送对象")));
    // Taken once, before any waiting, so the encoded message and the returned one carry the same
    // time however long the queue takes.
    const qint64 sendTime = Clock::now();
    // A caller that passes its own clientMsgID keeps it in the frame and in the result, and can
    // find the message again by it.
    const QString id = o.clientMsgID.isEmpty() ? nextId(QStringLiteral("m")) : o.clientMsgID;
    // A group takes precedence: with recvUserID "u1" and groupID "g1" the message goes out with an
    // empty recvID and sessionType 3.
    const bool group = !o.groupID.isEmpty();
    const QString recv = group ? QString() : o.recvUserID;
    const QByteArray bytes = encodeTextMessage({.clientMsgID = id,
                                                .groupID = o.groupID,
                                                .nickname = nickname_,
                                                .recvID = recv,
                                                .sendID = session_.userID,
                                                .sendTime = sendTime,
                                                .sessionType = group ? 3 : 1,
                                                .text = text,
                                                .card = o.card,
                                                .contentType = 101,
                                                .faceURL = faceURL_,
                                                .mentions = o.mentions,
                                                .onlineOnly = false,
                                                .quoteMsgID = o.quoteMsgID,
                                                .quoteName = o.quoteName,
                                                .quoteText = o.quoteText,
                                                .serviceKind = o.serviceKind});
    // The id travels twice, inside the encoded message and as msgIncr of the frame. roundTrip
    // matches the answer by msgIncr, so this must be the same id that is handed to deliverQueued.
    QByteArray frame = makeFrame(1003, nextId(QStringLiteral("send")), id, QString::fromLatin1(bytes.toBase64()));
    // The task is made first: arguments built inside a co_await expression are destroyed twice by
    // the compiler in use.
    auto delivery = deliverQueued(id, std::move(frame), kTextAckMs);
    const Ack ack = co_await std::move(delivery);
    requireAccepted(ack);
    co_return TextMessage({.clientMsgID = id,
                           .sendID = session_.userID,
                           .recvID = recv,
                           .text = text,
                           .sendTime = sendTime,
                           .groupID = o.groupID,
                           .quoteName = o.quoteName,
                           .quoteText = o.quoteText,
                           .quoteMsgID = o.quoteMsgID,
                           .serviceKind = o.serviceKind,
                           .mentions = o.mentions,
                           .card = o.card});
}

// Follows the same path as sendText and shares its queue, so a slow media send holds back the
// texts behind it. It has the longer acknowledgement limit, and the caption becomes the text of
// the returned message.
QCoro::Task<TextMessage> ImGateway::sendMedia(SendMediaArgs a) {
    if (a.recvUserID.isEmpty() && a.groupID.isEmpty()) throw GatewayException(L(QStringLiteral("没有发送对象")));
    const qint64 sendTime = Clock::now();
    const QString id = a.clientMsgID.isEmpty() ? nextId(QStringLiteral("m")) : a.clientMsgID;
    const bool group = !a.groupID.isEmpty();
    const QString recv = group ? QString() : a.recvUserID;
    const QByteArray bytes = encodeMediaMessage({.clientMsgID = id,
                                                 .sendID = session_.userID,
                                                 .recvID = recv,
                                                 .groupID = a.groupID,
                                                 .sessionType = group ? 3 : 1,
                                                 .sendTime = sendTime,
                                                 .nickname = nickname_,
                                                 .faceURL = faceURL_,
                                                 .mediaKind = a.mediaKind,
                                                 .url = a.url,
                                                 .fileName = a.fileName,
                                                 .size = a.size,
                                                 .seconds = a.seconds,
                                                 .width = a.width,
                                                 .height = a.height,
                                                 .caption = a.caption,
                                                 .quoteName = a.quoteName,
                                                 .quoteText = a.quoteText,
                                                 .quoteMsgID = a.quoteMsgID,
                                                 .albumId = a.albumId,
                                                 .albumIndex = a.albumIndex,
                                                 .albumCount = a.albumCount});
    QByteArray frame = makeFrame(1003, nextId(QStringLiteral("send")), id, QString::fromLatin1(bytes.toBase64()));
    auto delivery = deliverQueued(id, std::move(frame), kMediaAckMs);
    const Ack ack = co_await std::move(delivery);
    requireAccepted(ack);
    co_return TextMessage({.clientMsgID = id,
                           .sendID = session_.userID,
                           .recvID = recv,
                           .text = a.caption,
                           .sendTime = sendTime,
                           .groupID = a.groupID,
                           .quoteName = a.quoteName,
                           .quoteText = a.quoteText,
                           .quoteMsgID = a.quoteMsgID,
                           .mediaKind = a.mediaKind,
                           .mediaURL = a.url,
                           .mediaName = a.fileName,
                           .mediaSize = a.size,
                           .mediaSeconds = a.seconds,
                           .mediaWidth = a.width,
                           .mediaHeight = a.height,
                           .mediaAlbumID = a.albumId,
                           .mediaAlbumIndex = a.albumIndex,
                           .mediaAlbumCount = a.albumCount});
}

// Turns a refusal into an exception. The generic text fills in twice: when the server gave no
// reason, and when friendlyError yields nothing to show. The one-argument constructor leaves
// Sent::no, since a refused message was answered.
void ImGateway::requireAccepted(const Ack& ack) {
    if (ack.accepted) return;
    QString raw = ack.errMsg;
    if (raw.isEmpty()) raw = L(QStringLiteral("发送失败"));
    QString shown = friendlyError(raw);
    if (shown.isEmpty()) shown = L(QStringLiteral("发送失败"));
    throw GatewayException(shown);
}

// Deliveries run one at a time in call order; an outcome never affects the ones behind it.
QCoro::Task<ImGateway::Ack> ImGateway::deliverQueued(QString clientMsgID, QByteArray frame, qint64 limitMs) {
    // The queue is a chain of waiters, with sendTail_ as its last link. For sends A, B and C, A
    // finds no predecessor, B waits on A and C on B. Reading the old tail and storing the new one
    // must stay together before the first co_await, or two sends could wait on the same
    // predecessor.
    WaiterPtr previous = sendTail_;
    WaiterPtr mine = std::make_shared<Waiter>();
    track(mine.get());
    sendTail_ = mine;
    if (previous) co_await previous->wait();
    // Runs on return and on exception alike, so a failed send still lets the next one start. The
    // tail is cleared only if it is still this send's: when A ends while C is last, sendTail_
    // stays with C.
    struct Release {
        WaiterPtr w;
        ImGateway* gw;
        ~Release() {
            if (gw->sendTail_ == w) gw->sendTail_.reset();
            w->finish(Waiter::State::done);
        }
    } release{mine, this};
    auto delivery = deliver(std::move(clientMsgID), std::move(frame), limitMs);
    co_return co_await std::move(delivery);
}

// Makes one exchange and adds a liveness check after a time-out. Other failures pass through
// unchanged, keeping their Sent value.
QCoro::Task<ImGateway::Ack> ImGateway::deliver(QString clientMsgID, QByteArray frame, qint64 limitMs) {
    bool timedOut = false;
    try {
        auto first = roundTrip(clientMsgID, frame, limitMs);
        co_return co_await std::move(first);
    } catch (const GatewayException& e) {
        if (!isTimeout(e)) throw;
        // C++ forbids co_await inside a catch handler, so the handler only notes the time-out and
        // the check follows after it.
        timedOut = true;
    }
    Q_ASSERT(timedOut);
    // The acknowledgement may have been lost with a dead link: the check finds out before the
    // sends behind this one go out. The same frame is not written again: the server stores every
    // copy it gets, and only the sender can look for the one it may already hold.
    co_await check();
    throw GatewayException(L(QString::fromUtf8(kTimeoutSource)), GatewayException::Sent::unanswered);
}

// Waits until the link is up or kLinkWaitMs has passed, and reports neither outcome: the caller
// must test the link again. On a closed gateway it returns at once.
QCoro::Task<void> ImGateway::waitOnline() {
    if (closed_ || alive_) co_return;
    wanted_ = true;
    // Set only when empty, so a later send does not move the start of the offline period.
    if (!offlineSince_) offlineSince_ = Clock::now();
    auto up = std::make_unique<Waiter>();
    track(up.get());
    // Registered before wake(), so that a link coming up during that call would still find this
    // waiter.
    linkWaiters_.append(up.get());
    up->armTimeout(kLinkWaitMs);
    wake();
    co_await up->wait();
}

// Writes one frame and waits for the answer carrying its id. Failures before the write succeeds
// are thrown as Sent::no, later ones as Sent::unanswered, which tells the caller whether the
// server may hold the message.
QCoro::Task<ImGateway::Ack> ImGateway::roundTrip(QString clientMsgID, QByteArray frame, qint64 limitMs) {
    if (!alive_ || !socket_) co_await waitOnline();
    // Tested again because waitOnline also returns on a time-out or a closed gateway.
    if (!socket_ || !alive_) throw GatewayException(L(QStringLiteral("还没有连上消息网关")));

    auto ack = std::make_unique<Waiter>();
    track(ack.get());
    // The request number alone is not enough, as typing and presence frames use 1003 too; msgIncr
    // ties the answer to this send. The id is captured by copy.
    ack->match = [clientMsgID](const Frame& f) {
        if (gateway_detail::reqOf(f.json) != 1003) return false;
        const auto incr = f.json.find("msgIncr");
        return incr != f.json.end() && textOf(*incr) == clientMsgID;
    };
    // The waiter is in place before the write, so an answer cannot arrive unnoticed.
    frameWaiters_.append(ack.get());
    ack->armTimeout(limitMs);
    if (!write(frame)) {
        // Destroyed before lost() runs, which empties its QPointer in frameWaiters_; this send
        // then fails with the exception below.
        ack.reset();
        lost();
        throw GatewayException(L(QStringLiteral("还没有连上消息网关")));
    }
    co_await ack->wait();
    switch (ack->state()) {
    case Waiter::State::done: break;
    case Waiter::State::timedOut:
        throw GatewayException(L(QString::fromUtf8(kTimeoutSource)), GatewayException::Sent::unanswered);
    // The link ended while the written frame waited for its answer.
    default: throw GatewayException(L(QStringLiteral("还没有连上消息网关")), GatewayException::Sent::unanswered);
    }
    const Json& f = ack->frame->json;
    Ack out;
    // The code may come as a number or a string: 0 and "0" both mean accepted. A missing code or
    // one of another type leaves accepted false, so the send counts as refused.
    const auto code = f.find("errCode");
    if (code != f.end()) {
        if (code->is_number()) out.accepted = code->get<double>() == 0.0;
        else if (code->is_string()) out.accepted = code->get<std::string>() == "0";
    }
    const auto msg = f.find("errMsg");
    if (msg != f.end()) out.errMsg = textOf(*msg);
    co_return out;
}

void ImGateway::sendTyping(QString peerUserID, QString groupID) { sendSignal(peerUserID, groupID, QString()); }

void ImGateway::sendPresence(QString peerUserID, QString presence) { sendSignal(peerUserID, QString(), presence); }

// Bypasses the send queue and registers no waiter, so a signal can overtake messages still waiting
// there. Typing is the case with an empty presence.
void ImGateway::sendSignal(const QString& peerUserID, const QString& groupID, const QString& presence) {
    if (!socket_ || !alive_ || (peerUserID.isEmpty() && groupID.isEmpty())) return;
    const QString id = nextId(QStringLiteral("t"));
    const bool group = !groupID.isEmpty();
    const QByteArray bytes = encodeTextMessage({.clientMsgID = id,
                                                .groupID = groupID,
                                                .nickname = nickname_,
                                                .recvID = group ? QString() : peerUserID,
                                                .sendID = session_.userID,
                                                .sendTime = Clock::now(),
                                                .sessionType = group ? 3 : 1,
                                                .text = nickname_,
                                                .contentType = 113,
                                                .onlineOnly = true,
                                                .presence = presence});
    const QByteArray frame = makeFrame(1003, nextId(QStringLiteral("type")), id, QString::fromLatin1(bytes.toBase64()));
    // A signal that cannot be written means the link is gone, as for a ping.
    if (!write(frame)) lost();
}

} // namespace qz
