/*
 * Accepts call sockets, turns their JSON messages into room state and passes binary media frames
 * from publishers to subscribers. Each socket gets a Member, which must join with a room token
 * before its tracks, subscriptions or frames count. Frames travel through onBinary, enqueue and
 * flush with one queue per receiver, while state changes go to the rest of the room through
 * broadcast. The joined and closing flags decide who is visible, so the order in which they are
 * set around sends matters. While the hub lives, members are erased only from the event loop,
 * which keeps raw Member pointers valid inside handlers.
 */
#include "room_hub.h"

#include <QWebSocket>
#include <algorithm>

#include "clock.h"
#include "dev_server.h"
#include "room_wire.h"

namespace qz::dev {

namespace {

// Above this many unsent bytes a subscriber's frames wait in its own queue, where old video can
// still be dropped.
constexpr qint64 kSocketHighWater = 512 * 1024;

// A missing key and a value that is not a string both read as empty, so callers test for empty
// only.
QString text(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::string s8(const QString& v) { return v.toStdString(); }

// Codes without their own case share the default text, so a refused client still gets a reason.
QString refusalOf(int errCode) {
    switch (errCode) {
    case 1501: return QStringLiteral("token expired");
    case 1504: return QStringLiteral("token not yet valid");
    case 1506: return QStringLiteral("token revoked");
    default: return QStringLiteral("token invalid");
    }
}

} // namespace

// The hub is created as a direct child of the server. Later calls therefore find the same one, and
// Qt deletes it together with the server.
RoomHub& RoomHub::of(DevServer& server) {
    if (auto* h = server.findChild<RoomHub*>(QString(), Qt::FindDirectChildrenOnly)) return *h;
    return *new RoomHub(server, &server);
}

// The quality timer is only wired here. The first join starts it, and reportQuality stops it once
// nobody is joined.
RoomHub::RoomHub(DevServer& server, QObject* parent) : QObject(parent), server_(server) {
    server_.setWebSocketHandler(QStringLiteral("/room"), [this](QWebSocket* ws) { accept(ws); });
    qualityTimer_ = new Timer(this);
    connect(qualityTimer_, &Timer::timeout, this, &RoomHub::reportQuality);
}

// members_ is destroyed before the QObject base drops its connections. Without this, a socket
// signal in between could reach a Member that is already gone.
RoomHub::~RoomHub() {
    for (auto& m : members_)
        if (m->ws) m->ws->disconnect(this);
}

void RoomHub::accept(QWebSocket* ws) {
    // Four times the frame limit, 4 MiB against 1 MiB. A frame of 2 MiB thus still reaches
    // onBinary, which can tell the sender why it is closed.
    ws->setMaxAllowedIncomingMessageSize(quint64(kMaxFrameBytes) * 4);
    auto member = std::make_unique<Member>();
    member->ws = ws;
    // Silence is measured from here until the first message. Left at zero, the member would count
    // as lost at once.
    member->lastPing = Clock::now();
    // The handlers below keep this raw pointer. It stays valid when members_ grows, because the
    // vector moves the unique_ptr and not the Member.
    Member* m = member.get();
    members_.push_back(std::move(member));
    connect(ws, &QWebSocket::textMessageReceived, this, [this, m](const QString& t) { onText(m, t); });
    connect(ws, &QWebSocket::binaryMessageReceived, this, [this, m](const QByteArray& b) { onBinary(m, b); });
    // Written bytes make room in the socket's buffer, so this is what resumes a queue that flush
    // left waiting.
    connect(ws, &QWebSocket::bytesWritten, this, [this, m] { flush(m); });
    connect(ws, &QWebSocket::disconnected, this, [this, m] { leave(m, QString(), false); });
}

// Connections that are closing or still waiting to join are passed over, so a replaced or held one
// is never returned.
RoomHub::Member* RoomHub::find(const QString& room, const QString& identity) const {
    for (const auto& m : members_)
        if (m->joined && !m->closing && m->room == room && m->identity == identity) return m.get();
    return nullptr;
}

RoomHub::Track* RoomHub::trackOf(Member* m, const QString& id) {
    for (Track& t : m->tracks)
        if (t.id == id) return &t;
    return nullptr;
}

// Nothing is sent once closing is set, so a farewell message has to go out before the flag.
void RoomHub::sendTo(Member* m, const Json& message) {
    if (m->closing || !m->ws) return;
    m->ws->sendTextMessage(QString::fromStdString(message.dump()));
}

void RoomHub::broadcast(const QString& room, const Json& message, const Member* except) {
    for (const auto& o : members_)
        if (o.get() != except && o->joined && !o->closing && o->room == room) sendTo(o.get(), message);
}

// The member stays in the list until the socket's disconnected signal runs leave.
void RoomHub::refuse(Member* m, const QString& reason) {
    sendTo(m, Json{{"type", "refused"}, {"reason", s8(reason)}});
    m->closing = true;
    if (m->ws) m->ws->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
}

Json RoomHub::describe(const Member* m) const {
    Json tracks = Json::array();
    for (const Track& t : m->tracks) tracks.push_back({{"track", s8(t.id)}, {"kind", s8(t.kind)}, {"muted", t.muted}});
    return {{"identity", s8(m->identity)}, {"attributes", m->attributes}, {"quality", s8(qualityOf(m))}, {"tracks", tracks}};
}

// Any text message counts as a sign of life, not just a ping. Malformed JSON parses to a discarded
// value, which fails the object check and gets an error reply.
void RoomHub::onText(Member* m, const QString& t) {
    if (m->closing) return;
    m->lastPing = Clock::now();
    Json msg = Json::parse(t.toStdString(), nullptr, false);
    if (!msg.is_object()) return sendTo(m, Json{{"type", "error"}, {"reason", "not a JSON object"}});
    const QString type = text(msg, "type");
    if (type == QLatin1String("ping")) return sendTo(m, Json{{"type", "pong"}});
    // Before joining, only ping and join are accepted. A held join has already set the identity,
    // so a repeated join is ignored instead of being queued twice.
    if (!m->joined) {
        if (type != QLatin1String("join")) return refuse(m, QStringLiteral("join first"));
        if (!m->identity.isEmpty()) return;  // a join is already waiting
        return join(m, text(msg, "token"));
    }
    if (type == QLatin1String("leave")) return leave(m, QString(), false);
    if (type == QLatin1String("publish")) {
        const QString name = text(msg, "track");
        const QString kind = text(msg, "kind");
        // A slash in the name is refused because the ID is "<identity>/<name>" and subscribe takes
        // the owner from the part before the first slash.
        if (name.isEmpty() || name.contains(u'/') || (kind != QLatin1String("audio") && kind != QLatin1String("video")))
            return sendTo(m, Json{{"type", "error"}, {"reason", "bad track"}});
        const QString id = m->identity + u'/' + name;
        if (trackOf(m, id)) return sendTo(m, Json{{"type", "error"}, {"reason", "track exists"}});
        Track track{id, kind, msg.value("muted", false)};
        m->tracks.push_back(track);
        sendTo(m, Json{{"type", "published"}, {"track", s8(id)}});
        return broadcast(m->room, Json{{"type", "trackPublished"}, {"identity", s8(m->identity)},
                                       {"track", {{"track", s8(id)}, {"kind", s8(kind)}, {"muted", track.muted}}}}, m);
    }
    if (type == QLatin1String("unpublish")) {
        const QString id = text(msg, "track");
        if (!trackOf(m, id)) return;
        std::erase_if(m->tracks, [&](const Track& x) { return x.id == id; });
        // Subscriptions go with the track. If the same name is published again, receivers have to
        // subscribe anew.
        for (auto& o : members_) std::erase(o->subscriptions, id);
        return broadcast(m->room, Json{{"type", "trackUnpublished"}, {"identity", s8(m->identity)}, {"track", s8(id)}}, m);
    }
    if (type == QLatin1String("mute")) {
        Track* track = trackOf(m, text(msg, "track"));
        if (!track) return sendTo(m, Json{{"type", "error"}, {"reason", "not your track"}});
        const bool muted = msg.value("muted", false);
        // Repeating the current state is not broadcast, so others hear only real changes.
        if (track->muted == muted) return;
        track->muted = muted;
        return broadcast(m->room, Json{{"type", "trackMuted"}, {"identity", s8(m->identity)}, {"track", s8(track->id)}, {"muted", muted}}, m);
    }
    if (type == QLatin1String("attributes")) {
        const auto it = msg.find("attributes");
        if (it == msg.end() || !it->is_object()) return sendTo(m, Json{{"type", "error"}, {"reason", "bad attributes"}});
        // The new set replaces the old one as a whole, and values that are not strings are
        // dropped: {"a":"1","b":2} leaves only "a".
        Json attributes = Json::object();
        for (auto& [k, v] : it->items())
            if (v.is_string()) attributes[k] = v;
        m->attributes = attributes;
        return broadcast(m->room, Json{{"type", "attributesChanged"}, {"identity", s8(m->identity)}, {"attributes", attributes}}, m);
    }
    if (type == QLatin1String("subscribe")) {
        const QString id = text(msg, "track");
        const bool on = msg.value("on", true);
        // Only tracks of others in the same room.
        Member* owner = find(m->room, id.section(u'/', 0, 0));
        if (!owner || owner == m || !trackOf(owner, id)) return sendTo(m, Json{{"type", "error"}, {"reason", "no such track"}});
        // The check keeps an ID from being listed twice. The reply is sent even when nothing
        // changed.
        const bool had = std::find(m->subscriptions.begin(), m->subscriptions.end(), id) != m->subscriptions.end();
        if (on && !had) m->subscriptions.push_back(id);
        if (!on && had) std::erase(m->subscriptions, id);
        return sendTo(m, Json{{"type", "subscribed"}, {"track", s8(id)}, {"on", on}});
    }
    sendTo(m, Json{{"type", "error"}, {"reason", "unknown type"}});
}

void RoomHub::join(Member* m, const QString& token) {
    if (!refuseReason_.isEmpty()) return refuse(m, refuseReason_);
    const TokenCheck tc = server_.checkToken(token, TokenKind::Room);
    if (!tc.ok()) return refuse(m, refusalOf(tc.errCode));
    if (tc.room.isEmpty()) return refuse(m, QStringLiteral("not a room token"));
    // Set before the hold check, because heldJoins reports this identity and onText uses it to
    // recognize a waiting join. The member stays invisible to the room until joined is set.
    m->identity = tc.userID;
    m->room = tc.room;
    if (hold_) {
        heldJoins_.emplace_back(m, token);
        return;
    }
    // A second join of one identity replaces the first: the room keeps one of each.
    if (Member* old = find(m->room, m->identity)) {
        sendTo(old, Json{{"type", "closed"}, {"reason", "duplicate"}});
        // The room is told only that the old tracks are gone. The identity itself never leaves, so
        // neither a disconnect nor a new connect is announced.
        for (const Track& t : old->tracks)
            broadcast(m->room, Json{{"type", "trackUnpublished"}, {"identity", s8(old->identity)}, {"track", s8(t.id)}}, old);
        for (auto& o : members_)
            for (const Track& t : old->tracks) std::erase(o->subscriptions, t.id);
        old->tracks.clear();
        old->closing = true;
        // With joined cleared, the leave that follows the old socket's disconnect stays silent and
        // does not report the identity as gone while its new connection is in the room.
        old->joined = false;
        if (old->ws) old->ws->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("duplicate"));
        m->joined = true;
    } else {
        m->joined = true;
        broadcast(m->room, Json{{"type", "participantConnected"}, {"participant", describe(m)}}, m);
    }
    Json others = Json::array();
    for (const auto& o : members_)
        if (o.get() != m && o->joined && !o->closing && o->room == m->room) others.push_back(describe(o.get()));
    sendTo(m, Json{{"type", "joined"}, {"identity", s8(m->identity)}, {"room", s8(m->room)}, {"participants", others}});
    if (!qualityTimer_->isActive()) {
        qualityTimer_->setSingleShot(false);
        qualityTimer_->start(kQualityMs);
    }
    emit joined(m->room, m->identity);
}

// Safe to enter twice: joined is cleared first, so when closing the socket triggers another leave,
// the room is not told again.
void RoomHub::leave(Member* m, const QString& reason, bool tellIt) {
    if (tellIt && !reason.isEmpty()) sendTo(m, Json{{"type", "closed"}, {"reason", s8(reason)}});
    const bool wasJoined = m->joined;
    m->joined = false;
    m->closing = true;
    // A connection that goes away while its join is held must not be joined on release.
    std::erase_if(heldJoins_, [m](const auto& h) { return h.first == m; });
    if (wasJoined) {
        for (auto& o : members_)
            for (const Track& t : m->tracks) std::erase(o->subscriptions, t.id);
        broadcast(m->room, Json{{"type", "participantDisconnected"}, {"identity", s8(m->identity)}}, m);
        emit left(m->room, m->identity);
    }
    if (m->ws && m->ws->state() != QAbstractSocket::UnconnectedState)
        m->ws->close(QWebSocketProtocol::CloseCodeNormal, reason);
    remove(m);
}

void RoomHub::remove(Member* m) {
    // Cuts the handlers first, so none of them can run with this pointer after the queued erase
    // has freed the member.
    if (m->ws) m->ws->disconnect(this);
    // Later: the socket may be inside one of its own signals.
    QMetaObject::invokeMethod(this, [this, m] {
        std::erase_if(members_, [m](const std::unique_ptr<Member>& p) { return p.get() == m; });
    }, Qt::QueuedConnection);
}

void RoomHub::onBinary(Member* m, const QByteArray& frame) {
    if (m->closing || !m->joined) return;
    m->lastPing = Clock::now();
    if (frame.size() > kMaxFrameBytes) return leave(m, QStringLiteral("frame too large"), true);
    const std::optional<QString> id = roomwire::trackOf(frame);
    Track* track = id ? trackOf(m, *id) : nullptr;
    // Only a track's publisher may send its frames.
    if (!track) return sendTo(m, Json{{"type", "error"}, {"reason", "not your track"}});
    // Counted before the mute check, so frames on a muted track raise framesIn but are not
    // forwarded.
    ++framesIn_[track->id];
    if (track->muted) return;
    const bool video = track->kind == QLatin1String("video");
    const QString trackID = track->id;
    for (const auto& o : members_) {
        if (o.get() == m || !o->joined || o->closing || o->room != m->room) continue;
        if (std::find(o->subscriptions.begin(), o->subscriptions.end(), trackID) == o->subscriptions.end()) continue;
        // Counted once per subscriber at queueing: one frame with three subscribers adds 1 to
        // framesIn and 3 here, even if a full queue later drops it.
        ++framesOut_[trackID];
        enqueue(o.get(), frame, video);
    }
}

// The 91st waiting frame pushes one out: the oldest video frame, or the oldest frame when all are
// audio. With 90 audio frames waiting, a new video frame is itself the one dropped.
void RoomHub::enqueue(Member* m, const QByteArray& frame, bool video) {
    m->queue.emplace_back(frame, video);
    if (int(m->queue.size()) > kQueueFrames) {
        auto oldVideo = std::find_if(m->queue.begin(), m->queue.end(), [](const auto& f) { return f.second; });
        m->queue.erase(oldVideo != m->queue.end() ? oldVideo : m->queue.begin());
    }
    flush(m);
}

void RoomHub::flush(Member* m) {
    if (m->closing || !m->ws || m->stalled) return;
    // The level is checked before each send, so the last frame may take the buffer past 512 KiB.
    // The rest waits for bytesWritten.
    while (!m->queue.empty() && m->ws->bytesToWrite() < kSocketHighWater) {
        m->ws->sendBinaryMessage(m->queue.front().first);
        m->queue.pop_front();
    }
}

// A forced quality wins over the measured one. Otherwise 1999 ms of silence is still excellent,
// 2000 is poor and 5000 is lost; lost is tested first because such a silence also passes the poor
// limit.
QString RoomHub::qualityOf(const Member* m) const {
    if (m->forcedQuality) return *m->forcedQuality;
    const qint64 silent = Clock::now() - m->lastPing;
    if (silent >= kLostAfterMs) return QStringLiteral("lost");
    if (silent >= kPoorAfterMs) return QStringLiteral("poor");
    return QStringLiteral("excellent");
}

// Builds one map of identity to quality per room, so each room gets a single message about its own
// members only.
void RoomHub::reportQuality() {
    std::map<QString, Json> byRoom;
    for (const auto& m : members_) {
        if (!m->joined || m->closing) continue;
        Json& q = byRoom[m->room];
        if (q.is_null()) q = Json::object();
        q[s8(m->identity)] = s8(qualityOf(m.get()));
    }
    if (byRoom.empty()) return qualityTimer_->stop();
    for (const auto& [room, q] : byRoom) broadcast(room, Json{{"type", "quality"}, {"qualities", q}}, nullptr);
}

// The override is kept on the joined Member. Set before the join it does nothing, and a later
// connection of the same identity starts without it.
void RoomHub::setQuality(const QString& identity, std::optional<QString> quality) {
    bool set = false;
    for (auto& m : members_)
        if (m->identity == identity && m->joined) {
            m->forcedQuality = quality;
            set = true;
        }
    // Reported at once, besides the regular reports: a test can place a change inside a grace.
    if (set) reportQuality();
}

// Only media is held back, since sendTo bypasses the queue. Frames keep queueing up to the limit,
// and on release flush sends what is left.
void RoomHub::stallDelivery(const QString& identity, bool stalled) {
    for (auto& m : members_) {
        if (m->identity != identity || !m->joined) continue;
        m->stalled = stalled;
        flush(m.get());
    }
}

// An abort can run leave at once, inside this loop. That is fine because remove defers the erase,
// so members_ does not change under the iteration.
void RoomHub::dropParticipant(const QString& identity) {
    for (auto& m : members_)
        if (m->identity == identity && m->joined && m->ws) m->ws->abort();
}

// Members go without the left signal, and their subscriptions need no cleanup because everyone who
// could hold them goes too.
void RoomHub::closeRoom(const QString& room) {
    std::vector<Member*> in;
    for (auto& m : members_)
        if (m->joined && !m->closing && m->room == room) in.push_back(m.get());
    for (Member* m : in) {
        sendTo(m, Json{{"type", "closed"}, {"reason", "room closed"}});
        m->joined = false;  // nobody is told of the others leaving a closed room
        m->closing = true;
        if (m->ws) m->ws->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("room closed"));
        remove(m);
    }
}

void RoomHub::holdJoins(bool hold) {
    hold_ = hold;
    if (hold) return;
    // The list is moved out first, because a refused join may end in leave, which erases from
    // heldJoins_ during the loop.
    auto held = std::move(heldJoins_);
    heldJoins_.clear();
    for (auto& [m, token] : held) {
        // leave can no longer take entries out of the moved list, so the closing flag is what
        // skips a member that went away meanwhile.
        if (m->closing) continue;
        m->identity.clear();
        // The whole join runs again, token check included, so a token no longer accepted is
        // refused now.
        join(m, token);
    }
}

// An empty reason lifts the refusal. join tests it before the token, so it also applies to held
// joins when they are released.
void RoomHub::refuseJoins(const QString& reason) { refuseReason_ = reason; }

QStringList RoomHub::heldJoins() const {
    QStringList out;
    for (const auto& [m, token] : heldJoins_) out << m->identity;
    return out;
}

// An unknown track reads as 0. Counts are kept by track ID and are not reset when a track is
// unpublished or published again.
int RoomHub::framesIn(const QString& trackID) const {
    const auto it = framesIn_.find(trackID);
    return it == framesIn_.end() ? 0 : it->second;
}

int RoomHub::framesOut(const QString& trackID) const {
    const auto it = framesOut_.find(trackID);
    return it == framesOut_.end() ? 0 : it->second;
}

QStringList RoomHub::participants(const QString& room) const {
    QStringList out;
    for (const auto& m : members_)
        if (m->joined && !m->closing && m->room == room) out << m->identity;
    return out;
}

namespace {
// Called for its side effect: creating the hub registers the "/room" handler.
void installRoom(DevServer& s) { RoomHub::of(s); }
} // namespace

QZ_DEV_MODULE(installRoom)

} // namespace qz::dev
