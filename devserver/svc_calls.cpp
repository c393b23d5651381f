// The call service of the service API ("/svc/call/..."): room tokens for the two parties of a call,
// and the ring and push-token notices, which are checked and only kept in the request log (there
// are no phones to ring here).

#include <QRegularExpression>

#include "im_api.h"
#include "svc_api.h"

namespace qz::dev::svc {

namespace {

using im::str;
using im::s8;

// A call's room is "call-" + the two user IDs in order + "-" + the time it was made: only its two
// parties get a token for it.
bool roomOf(const QString& room, const QString& a, const QString& b) {
    const QString lo = std::min(a, b), hi = std::max(a, b);
    const QString head = QStringLiteral("call-") + lo + u'-' + hi + u'-';
    if (!room.startsWith(head)) return false;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
    return digits.match(room.mid(head.size())).hasMatch();
}

void installCalls(DevServer& s) {
    s.route("POST", "/svc/call/token", Auth::Im, [&s](Request& r) {
        const QString me = im::requireSelf(r, "userID");
        const QString peer = str(r.json, "peerID");
        const QString room = str(r.json, "room");
        if (peer.isEmpty() || peer == me || !roomOf(room, me, peer)) throw ApiError(Err::NoPermission, {}, QStringLiteral("room"));
        Json data = Json::object();
        data["url"] = s8(QStringLiteral("ws://127.0.0.1:") + QString::number(s.port()) + QStringLiteral("/room"));
        data["token"] = s8(s.tokens().issueRoom(me, room));
        return Reply::ok(data);
    });

    s.route("POST", "/svc/call/ring", Auth::Im, [](Request& r) {
        im::requireSelf(r, "userID");
        if (str(r.json, "peerID").isEmpty() || str(r.json, "callID").isEmpty() || str(r.json, "action").isEmpty())
            throw ApiError(Err::Args);
        return Reply::ok();
    });

    s.route("POST", "/svc/call/voip", Auth::Im, [](Request& r) {
        im::requireSelf(r, "userID");
        if (str(r.json, "token").isEmpty()) throw ApiError(Err::Args);
        return Reply::ok();
    });
}

} // namespace

QZ_DEV_MODULE(installCalls)

} // namespace qz::dev::svc
