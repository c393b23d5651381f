/*
 * Runs the IM WebSocket gateway: it checks dials, keeps the open links, answers their frames and
 * pushes stored messages to the users concerned. A dial passes gate before the upgrade and accept
 * after it, and both judge it with readHandshake. Requests then arrive in onBinary, and a sent
 * message goes on through handleSend to ImStore, the acknowledgement and push. All of this shares
 * conns_, where a link that ends is first marked closing and erased in a later event loop turn, so
 * loops over conns_ may drop links as they go. Switches such as silent_ and dropAcks_ make the
 * gateway misbehave on purpose.
 */
#include "im_gateway.h"

#include <QLoggingCategory>
#include <QUrlQuery>
#include <QWebSocket>

#include "clock.h"
#include "dev_request.h"
#include "dev_server.h"
#include "im_api.h"
#include "im_store.h"

Q_LOGGING_CATEGORY(lcDevGateway, "mivora.devserver.gateway")

namespace qz::dev {

namespace {

// Absent and null read as empty. Anything else that is not a string comes back as its JSON text,
// so the number 7 gives "7".
QString jsonText(const Json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// Returns nothing for an absent or unknown word, so the caller decides: the handshake refuses a
// bad isBackground but takes a bad isMsgResp as false. Case matters, so "True" is not accepted.
std::optional<bool> parseBool(const QString& s) {
    if (s == QLatin1String("true") || s == QLatin1String("1")) return true;
    if (s == QLatin1String("false") || s == QLatin1String("0")) return false;
    return std::nullopt;
}

// Invalid UTF-8, which can come in with a client's own text, is replaced by U+FFFD. The default
// error handler would throw instead.
QByteArray dumpBytes(const Json& j) {
    const std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

// One open link. conns_ holds it through a unique_ptr, so its address stays the same while the
// container grows; the socket and timer lambdas depend on that, as they keep a raw Conn pointer.
// Once closing is set it is not cleared, and nothing more is sent on the link.
struct ImGatewayHub::Conn {
    Connection info;
    std::unique_ptr<Timer> deadline;
    bool closing = false;
};

// One hub per server, kept as its direct child. The first call creates it and thereby installs the
// WebSocket handler; the server, as parent, deletes it.
ImGatewayHub& ImGatewayHub::of(DevServer& server) {
    if (auto* h = server.findChild<ImGatewayHub*>(QString(), Qt::FindDirectChildrenOnly)) return *h;
    return *new ImGatewayHub(server, &server);
}

ImGatewayHub::ImGatewayHub(DevServer& server, QObject* parent) : QObject(parent), server_(server) {
    server_.setWebSocketHandler([this](QWebSocket* ws) { accept(ws); }, [this](const Request& req) { return gate(req.query); });
}

// conns_ is destroyed before QObject's own destructor cuts the signal connections. Cutting them
// here keeps a socket from calling a lambda whose Conn is already gone.
ImGatewayHub::~ImGatewayHub() {
    for (auto& c : conns_)
        if (c->info.socket) c->info.socket->disconnect(this);
}

// Checks run in the order they were added, and the first to return a refusal decides.
void ImGatewayHub::addSendCheck(std::function<std::optional<Refusal>(const MsgData&)> check) {
    checks_.push_back(std::move(check));
}

// Returns copies, for every user if userID is empty. Links that are closing are left out even
// though they may still be in conns_.
QList<ImGatewayHub::Connection> ImGatewayHub::connections(const QString& userID) const {
    QList<Connection> out;
    for (const auto& c : conns_)
        if (!c->closing && c->info.socket && (userID.isEmpty() || c->info.userID == userID)) out << c->info;
    return out;
}

// What a dial asks, read from its query, and the refusal it gets (none: accepted).
struct ImGatewayHub::Handshake {
    QString token;
    QString sendID;
    QString operationID;
    int platformID = 0;
    bool background = false;
    bool msgResp = false;
    int errCode = 0;
    QString detail;
    bool tokenRefused = false;   // refused for its token (not its arguments)

    // Also serves as the message of success: with errCode 0 both texts are empty.
    Json envelope() const {
        return {{"errCode", errCode},
                {"errMsg", errCode ? errorName(errCode).toStdString() : std::string()},
                {"errDlt", detail.toStdString()}};
    }
};

// Reads the query and changes nothing in the hub, so gate and accept can each call it for the same
// dial. Arguments are checked before the token, so a malformed dial is never reported as a refused
// token.
ImGatewayHub::Handshake ImGatewayHub::readHandshake(const QUrlQuery& q) const {
    Handshake h;
    h.token = q.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    h.sendID = q.queryItemValue(QStringLiteral("sendID"), QUrl::FullyDecoded);
    h.operationID = q.queryItemValue(QStringLiteral("operationID"), QUrl::FullyDecoded);
    // Read before the first refusal, because the callers need it to choose how the client is told.
    h.msgResp = parseBool(q.queryItemValue(QStringLiteral("isMsgResp"))).value_or(false);
    bool platformOk = false;
    h.platformID = q.queryItemValue(QStringLiteral("platformID")).toInt(&platformOk);
    const auto background = parseBool(q.queryItemValue(QStringLiteral("isBackground")));
    h.background = background.value_or(false);
    // A dial without sdkType counts as "go" and is refused further down, so a client has to name
    // "js" itself.
    const QString sdkType = q.hasQueryItem(QStringLiteral("sdkType")) ? q.queryItemValue(QStringLiteral("sdkType"))
                                                                      : QStringLiteral("go");
    // Returns a copy of all that has been read so far, msgResp included.
    const auto refuse = [&h](int code, const QString& detail) {
        h.errCode = code;
        h.detail = detail;
        return h;
    };
    if (h.token.isEmpty()) return refuse(Err::ConnArgs, QStringLiteral("token is empty"));
    if (h.sendID.isEmpty()) return refuse(Err::ConnArgs, QStringLiteral("sendID is empty"));
    if (h.operationID.isEmpty()) return refuse(Err::ConnArgs, QStringLiteral("operationID is empty"));
    if (!platformOk || h.platformID < 1 || h.platformID > 11) return refuse(Err::ConnArgs, QStringLiteral("platformID is invalid"));
    if (!background) return refuse(Err::ConnArgs, QStringLiteral("isBackground is invalid"));
    // Only the JSON frames are spoken here; the binary gob frames of other SDKs are not.
    if (sdkType != QLatin1String("js")) return refuse(Err::ConnArgs, QStringLiteral("sdkType %1 is not served").arg(sdkType));
    if (q.hasQueryItem(QStringLiteral("compression"))) return refuse(Err::ConnArgs, QStringLiteral("compression is not served"));
    const TokenCheck tc = server_.checkToken(h.token, TokenKind::Im);
    if (!tc.ok()) {
        h.tokenRefused = true;
        return refuse(tc.errCode, QStringLiteral("token check failed"));
    }
    // A valid token is not enough; it must have been issued for this very user and platform.
    // tokenRefused stays false in this case, so no tokenRefused signal follows.
    if (tc.userID != h.sendID || tc.platformID != h.platformID)
        return refuse(Err::TokenInvalid, QStringLiteral("token does not belong to this user and platform"));
    return h;
}

// Runs before the upgrade. Returning nothing lets the dial through, a Reply ends it as plain HTTP:
// 400 for bad arguments, 401 for the token.
std::optional<Reply> ImGatewayHub::gate(const QUrlQuery& query) {
    if (down_) return std::nullopt;   // dropped once upgraded
    const Handshake h = readHandshake(query);
    // With isMsgResp even a refused dial is upgraded, so that accept can send the reason as a
    // message. A browser's WebSocket API does not show a page the HTTP status of a failed
    // handshake.
    if (!h.errCode || h.msgResp) return std::nullopt;
    if (h.tokenRefused) emit server_.tokenRefused(h.errCode, QStringLiteral("gateway"));
    return Reply::json(h.errCode == Err::ConnArgs ? 400 : 401, h.envelope());
}

void ImGatewayHub::accept(QWebSocket* ws) {
    if (down_) {
        ws->abort();
        return;
    }
    // Judged a second time from the URL, since the token's standing may have changed after gate.
    const Handshake h = readHandshake(QUrlQuery(ws->requestUrl()));
    const QByteArray envelope = dumpBytes(h.envelope());
    if (h.errCode) {
        // Without isMsgResp the gate has refused it already, unless the token was refused since.
        if (h.msgResp) {
            if (h.tokenRefused) emit server_.tokenRefused(h.errCode, QStringLiteral("gateway"));
            ws->sendTextMessage(QString::fromUtf8(envelope));
        }
        ws->close(QWebSocketProtocol::CloseCodePolicyViolated, errorName(h.errCode));
        return;
    }
    // Sent before the link joins conns_, so that no push can arrive ahead of it.
    if (h.msgResp) ws->sendTextMessage(QString::fromUtf8(envelope));
    const QString& token = h.token;
    const QString& sendID = h.sendID;
    const int platformID = h.platformID;
    const QString& operationID = h.operationID;

    // One sign-in per platform: the new token's link ends the older links of the platform, whose
    // tokens the new sign-in has already kicked (they are refused from now on, so the ended app
    // cannot take the account back by dialling again). Other platforms stay connected.
    for (auto& c : conns_) {
        if (c->closing || !c->info.socket || c->info.userID != sendID || c->info.platformID != platformID) continue;
        // A second dial with the same token is not a new sign-in, so both links stay open.
        if (c->info.token == token) continue;
        // The kick frame has to go first: drop marks the link as closing, and answer then sends
        // nothing.
        answer(c.get(), 2002, QString(), QString(), 0, QString(), QByteArray());
        drop(c.get(), QStringLiteral("kicked by a new sign-in"));
    }

    auto conn = std::make_unique<Conn>();
    conn->info = {ws, sendID, platformID, token, h.background, operationID};
    conn->deadline = std::make_unique<Timer>();
    conn->deadline->setSingleShot(true);
    Conn* c = conn.get();
    // Fires only after readDeadlineMs_ without a message, because touch restarts the timer on
    // every text or binary message.
    QObject::connect(conn->deadline.get(), &Timer::timeout, this, [this, c] { drop(c, QStringLiteral("read deadline")); });
    conns_.push_back(std::move(conn));
    touch(c);

    connect(ws, &QWebSocket::binaryMessageReceived, this, [this, c](const QByteArray& b) { onBinary(c, b); });
    connect(ws, &QWebSocket::textMessageReceived, this, [this, c](const QString& t) { onText(c, t); });
    connect(ws, &QWebSocket::disconnected, this, [this, c] {
        const QString user = c->info.userID;
        const int platform = c->info.platformID;
        // Needed here too, as the peer may hang up without drop having run. The entry outlives
        // this signal for a while and must not be written to.
        c->closing = true;
        c->deadline->stop();
        // Removed in a later turn: the socket is still inside its own signal here.
        QMetaObject::invokeMethod(this, [this, c] {
            std::erase_if(conns_, [c](const std::unique_ptr<Conn>& p) { return p.get() == c; });
        }, Qt::QueuedConnection);
        emit connectionClosed(user, platform);
    });
    emit connectionOpened(sendID, platformID);
}

// start() on a running timer begins the interval anew. A deadline of 0 or less means links are
// never timed out.
void ImGatewayHub::touch(Conn* conn) {
    if (!conn->closing && readDeadlineMs_ > 0) conn->deadline->start(readDeadlineMs_);
}

// Starts the closing and leaves the entry in conns_; the disconnected handler has it erased later.
// closing is set first, so a second call does nothing. The reason is also sent to the peer in the
// close frame.
void ImGatewayHub::drop(Conn* conn, const QString& why) {
    if (conn->closing) return;
    conn->closing = true;
    conn->deadline->stop();
    qCDebug(lcDevGateway) << "closing connection of" << conn->info.userID << ":" << why;
    if (conn->info.socket) conn->info.socket->close(QWebSocketProtocol::CloseCodeNormal, why);
}

// Builds every regular frame: replies, pushes (2001) and kicks (2002), the last two with empty
// msgIncr and operationID. The JSON travels as a binary message with data in Base64, or null if
// there is none. An error without its own text gets the name of its code.
void ImGatewayHub::answer(Conn* conn, int req, const QString& msgIncr, const QString& operationID, int errCode,
                          const QString& errMsg, const QByteArray& data) {
    if (!conn->info.socket || conn->closing) return;
    Json f = Json::object();
    f["reqIdentifier"] = req;
    f["msgIncr"] = msgIncr.toStdString();
    f["operationID"] = operationID.toStdString();
    f["errCode"] = errCode;
    f["errMsg"] = (errCode && errMsg.isEmpty() ? errorName(errCode) : errMsg).toStdString();
    f["data"] = data.isEmpty() ? Json(nullptr) : Json(data.toBase64().toStdString());
    conn->info.socket->sendBinaryMessage(dumpBytes(f));
}

void ImGatewayHub::onText(Conn* conn, const QString& text) {
    if (conn->closing) return;
    touch(conn);
    // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
    // ends the link below.
    const Json j = Json::parse(text.toStdString(), nullptr, false);
    if (!j.is_object() || jsonText(j, "type") != QLatin1String("ping")) return drop(conn, QStringLiteral("unexpected text message"));
    // The silence comes after touch, so an unanswered ping still keeps the link from timing out.
    if (silent_) return;
    Json pong = Json::object();
    pong["type"] = "pong";
    pong["body"] = j.contains("body") ? j["body"] : Json(nullptr);
    conn->info.socket->sendTextMessage(QString::fromUtf8(dumpBytes(pong)));
}

// Two kinds of failure are kept apart: a frame whose envelope is wrong costs the client its link,
// while a request that fails inside a sound envelope is answered with an error and the link stays.
void ImGatewayHub::onBinary(Conn* conn, const QByteArray& bytes) {
    if (conn->closing) return;
    touch(conn);
    const Json j = Json::parse(bytes.toStdString(), nullptr, false);
    if (!j.is_object()) return drop(conn, QStringLiteral("frame does not decode"));
    // Recorded before the remaining checks, so the list also holds frames that then end the link.
    received_ << j;
    const auto reqIt = j.find("reqIdentifier");
    if (reqIt == j.end() || !reqIt->is_number_integer()) return drop(conn, QStringLiteral("frame does not decode"));
    const int req = reqIt->get<int>();
    if (jsonText(j, "sendID") != conn->info.userID) return drop(conn, QStringLiteral("sendID is not the connection's user"));
    const QString msgIncr = jsonText(j, "msgIncr");
    const QString operationID = jsonText(j, "operationID");
    const QString data64 = jsonText(j, "data");
    // By default Qt skips characters that are not Base64; this option makes them an error. Missing
    // data decodes to an empty body and passes.
    const auto data = QByteArray::fromBase64Encoding(data64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!data) return drop(conn, QStringLiteral("data is not Base64"));
    emit frameReceived(conn->info.userID, req);

    ImStore& store = ImStore::of(server_);
    try {
        switch (req) {
        case 1001: {
            if (silent_) return;
            // The result is not used; decoding only makes a malformed body throw PbError.
            GetMaxSeqReq::decode(*data);
            GetMaxSeqResp resp;
            resp.maxSeqs = store.maxSeqs(conn->info.userID);
            resp.minSeqs = store.minSeqs(conn->info.userID);
            return answer(conn, req, msgIncr, operationID, 0, {}, resp.encode());
        }
        case 1002: {
            const auto pullReq = PullMessageBySeqsReq::decode(*data);
            // An empty userID is taken to mean the link's own user; naming another is refused.
            if (!pullReq.userID.isEmpty() && pullReq.userID != conn->info.userID)
                return answer(conn, req, msgIncr, operationID, Err::NoPermission, {}, {});
            PushMessages resp;
            for (auto& [id, msgs] : store.pull(conn->info.userID, pullReq.seqRanges)) {
                // Conversations whose ID starts with "n_" travel in a map of their own.
                if (id.startsWith(QLatin1String("n_"))) resp.notificationMsgs[id] = msgs;
                else resp.msgs[id] = msgs;
            }
            return answer(conn, req, msgIncr, operationID, 0, {}, resp.encode());
        }
        case 1003: return handleSend(conn, msgIncr, operationID, *data);
        case 2003:
            // Answered before the drop, since a closing link gets no more frames.
            answer(conn, req, msgIncr, operationID, 0, {}, {});
            return drop(conn, QStringLiteral("logout"));
        case 2004: {
            pb::Reader r(*data);
            int f, w;
            while (r.next(f, w)) {
                // Field 2 with wire type 0, a varint, is the background flag; unknown fields are
                // skipped. The new value shows at once in connections(), and so in
                // get_users_status.
                if (f == 2 && w == 0) conn->info.background = r.varint() != 0;
                else r.skip(w);
            }
            return answer(conn, req, msgIncr, operationID, 0, {}, {});
        }
        case 2005: return answer(conn, req, msgIncr, operationID, 0, {}, {});
        default: return drop(conn, QStringLiteral("unknown reqIdentifier"));
        }
    } catch (const PbError& e) {
        answer(conn, req, msgIncr, operationID, Err::Args, {}, {});
    } catch (const ApiError& e) {
        answer(conn, req, msgIncr, operationID, e.errCode, e.errMsg, {});
    } catch (const std::exception& e) {
        qCWarning(lcDevGateway) << "request failed:" << e.what();
        // The exception's text goes to the log, and the client sees just the general server error.
        answer(conn, req, msgIncr, operationID, Err::Server, {}, {});
    }
}

// The order matters: the sender is verified, then the test switches and the added checks run, then
// membership, blacklist and mutes. Only a message that passes them all is stored, acknowledged and
// pushed, so a refused one leaves no trace in the store.
void ImGatewayHub::handleSend(Conn* conn, const QString& msgIncr, const QString& operationID, const QByteArray& data) {
    MsgData msg = MsgData::decode(data);
    if (msg.sendID != conn->info.userID) return answer(conn, 1003, msgIncr, operationID, Err::NoPermission, {}, {});
    // Taken from the link, whatever the client wrote into the message.
    msg.senderPlatformID = conn->info.platformID;
    // Neither stored nor answered, as if lost on the way. With a count of 2 the next two sends
    // vanish and the third goes through.
    if (swallowCount_ > 0) {
        --swallowCount_;
        return;
    }
    if (refuseCount_ > 0) {
        --refuseCount_;
        return answer(conn, 1003, msgIncr, operationID, refusal_.errCode, refusal_.errMsg, {});
    }
    for (const auto& check : checks_) {
        if (auto refusal = check(msg)) return answer(conn, 1003, msgIncr, operationID, refusal->errCode, refusal->errMsg, {});
    }
    ImStore& store = ImStore::of(server_);
    if (msg.sessionType == SessionType::Group && !store.groupMembers(msg.groupID).contains(msg.sendID))
        return answer(conn, 1003, msgIncr, operationID, Err::NoPermission, {}, QByteArray());
    if (const auto refusal = standingRefusal(msg))
        return answer(conn, 1003, msgIncr, operationID, refusal->errCode, refusal->errMsg, QByteArray());
    const MsgData stored = store.send(msg);
    emit messageStored(stored);
    // Here the message is stored and pushed but its sender hears nothing, as when the
    // acknowledgement is lost.
    if (dropAcks_ > 0) {
        --dropAcks_;
    } else {
        SendMsgResp resp;
        resp.serverMsgID = stored.serverMsgID;
        resp.clientMsgID = stored.clientMsgID;
        resp.sendTime = stored.sendTime;
        const QByteArray data = resp.encode();
        if (ackDelayMs_ > 0) {
            // The connection may be gone when the delay ends: look it up again by its socket.
            QPointer<QWebSocket> socket = conn->info.socket;
            Clock::singleShot(ackDelayMs_, this, [this, socket, msgIncr, operationID, data] {
                for (auto& c : conns_)
                    if (socket && c->info.socket == socket) answer(c.get(), 1003, msgIncr, operationID, 0, {}, data);
            });
        } else {
            answer(conn, 1003, msgIncr, operationID, 0, {}, data);
        }
    }
    // Leaves out just the sending link, not the sender's other devices. With a delayed
    // acknowledgement the push goes out first.
    push(stored, conn->info.socket);
}

std::optional<ImGatewayHub::Refusal> ImGatewayHub::standingRefusal(const MsgData& msg) const {
    // As the real server: nothing reaches someone who blacklisted the sender, and a group takes
    // nothing from a muted member, nor from anyone below an admin while the whole group is muted.
    if (msg.sessionType == SessionType::Single) {
        // The recipient comes first: the question is whether they blocked the sender.
        if (!msg.recvID.isEmpty() && im::hasBlocked(server_, msg.recvID, msg.sendID))
            return Refusal{Err::BlockedByPeer, errorName(Err::BlockedByPeer)};
    } else if (msg.sessionType == SessionType::Group) {
        // A mute is kept as its end time, so it lapses by itself: once the clock reaches mute_end
        // the member may write again.
        if (im::muteEndOf(server_, msg.groupID, msg.sendID) > Clock::now())
            return Refusal{Err::MutedInGroup, errorName(Err::MutedInGroup)};
        if (im::groupStatus(server_, msg.groupID) == im::kGroupMuted && im::roleIn(server_, msg.groupID, msg.sendID) < im::kAdmin)
            return Refusal{Err::GroupMuted, errorName(Err::GroupMuted)};
    }
    return std::nullopt;
}

// Encodes the message once and sends it to every open link of the participants and of alsoTo. A
// user named in both still gets one frame per link. The result counts links, not users: two users
// with two links each and one link excepted give 3.
int ImGatewayHub::push(const MsgData& msg, const QWebSocket* except, const QStringList& alsoTo) {
    ImStore& store = ImStore::of(server_);
    const QString conversationID = ImStore::conversationIDOf(msg);
    PushMessages body;
    PullMsgs one;
    one.msgs << msg;
    if (msg.sessionType == SessionType::Notification) body.notificationMsgs[conversationID] = one;
    else body.msgs[conversationID] = one;
    const QByteArray data = body.encode();
    QStringList users = store.participantsOf(msg);
    users += alsoTo;
    int sent = 0;
    for (auto& c : conns_) {
        if (c->closing || !c->info.socket || c->info.socket == except || !users.contains(c->info.userID)) continue;
        answer(c.get(), 2001, QString(), QString(), 0, {}, data);
        ++sent;
    }
    return sent;
}

// Puts data into the frame exactly as given, without the Base64 that answer applies, so a frame
// can carry data that does not decode.
int ImGatewayHub::pushRawData(const QString& userID, const QString& data) {
    Json f = Json::object();
    f["reqIdentifier"] = 2001;
    f["msgIncr"] = "";
    f["operationID"] = "";
    f["errCode"] = 0;
    f["errMsg"] = "";
    f["data"] = data.toStdString();
    return sendRaw(userID, dumpBytes(f));
}

// Sends the bytes unchecked to each open link of the user and returns how many there were, 0 if
// the user is not connected.
int ImGatewayHub::sendRaw(const QString& userID, const QByteArray& bytes) {
    int n = 0;
    for (auto& c : conns_) {
        if (c->closing || !c->info.socket || c->info.userID != userID) continue;
        c->info.socket->sendBinaryMessage(bytes);
        ++n;
    }
    return n;
}

// Closes without a kick frame, so the client sees a lost connection and not the end of its
// sign-in.
int ImGatewayHub::closeConnections(const QString& userID) {
    int n = 0;
    for (auto& c : conns_) {
        if (c->closing || c->info.userID != userID) continue;
        drop(c.get(), QStringLiteral("closed by the test switch"));
        ++n;
    }
    return n;
}

// Without a platformID every platform of the user is kicked. As in accept, the 2002 frame goes out
// before the link is dropped.
int ImGatewayHub::kick(const QString& userID, std::optional<int> platformID) {
    int n = 0;
    for (auto& c : conns_) {
        if (c->closing || c->info.userID != userID || (platformID && c->info.platformID != *platformID)) continue;
        answer(c.get(), 2002, QString(), QString(), 0, {}, {});
        drop(c.get(), QStringLiteral("kicked"));
        ++n;
    }
    return n;
}

namespace {
// Asking for the hub is enough to start the gateway, as its constructor registers the WebSocket
// handler.
void installImGateway(DevServer& s) {
    ImStore::of(s);
    ImGatewayHub::of(s);
}
} // namespace

QZ_DEV_MODULE(installImGateway)

} // namespace qz::dev
