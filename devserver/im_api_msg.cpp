// Message history and read state of the IM server's HTTP API ("/api/msg/..."), over the gateway's
// message store. A user reads and changes only conversations they take part in.

#include "clock.h"
#include "im_api.h"
#include "im_gateway.h"
#include "im_store.h"

namespace qz::dev::im {

namespace {

// Answers the message calls of the API from ImStore, with installMessages registering one POST
// route per call. Each handler first takes the caller's ID from requireSelf, then passes that ID
// on to the store along with what the body asks for. The routes that change something run
// requireMemberOf on the conversation before the store is touched, and errors leave a handler as a
// thrown ApiError. Handlers capture just the server reference and fetch the store anew per
// request, so they share no state beyond the store itself. Of these calls, only a recall also
// pushes something through ImGatewayHub.
void requireMemberOf(ImStore& store, const QString& userID, const QString& conversationID) {
    // Tested before membership, so a forgotten ID is reported as a bad argument and not as a
    // missing right.
    if (conversationID.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("conversationID is empty"));
    if (!store.isMember(userID, conversationID)) throw ApiError(Err::NoPermission);
}

// An absent or null field gives an empty list, not an error, so the caller decides whether empty
// is allowed: mark_conversation_as_read accepts it, delete_msgs refuses it. Order and duplicates
// are kept, and values are not range-checked here.
QList<qint64> seqList(const Json& body, const char* key) {
    QList<qint64> out;
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return out;
    if (!it->is_array()) throw ApiError(Err::Args, {}, QString::fromLatin1(key));
    for (const auto& e : *it) {
        // One wrong element refuses the whole list. A float such as 3.0 or a string such as "3" is
        // not an integer to the JSON library, so neither is converted.
        if (!e.is_number_integer()) throw ApiError(Err::Args, {}, QString::fromLatin1(key));
        out.append(e.get<qint64>());
    }
    return out;
}

Json pullJson(const PullMsgs& p) {
    // Starts as an array so that a pull without messages is sent as [] and not as null.
    Json list = Json::array();
    for (const auto& m : p.msgs) list.push_back(m.toJson());
    Json o = Json::object();
    o["Msgs"] = std::move(list);
    o["isEnd"] = p.isEnd;
    o["endSeq"] = p.endSeq;
    return o;
}

void installMessages(DevServer& s) {
    ensureTables(s);

    s.route("POST", "/api/msg/newest_seq", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        ImStore& store = ImStore::of(s);
        Json max = Json::object(), min = Json::object();
        for (const auto& [conv, seq] : store.maxSeqs(me)) max[s8(conv)] = seq;
        for (const auto& [conv, seq] : store.minSeqs(me)) min[s8(conv)] = seq;
        Json data = Json::object();
        // An empty map is left out of the reply, so a client has to treat a missing field as "no
        // conversations".
        if (!max.empty()) data["maxSeqs"] = std::move(max);
        if (!min.empty()) data["minSeqs"] = std::move(min);
        return Reply::ok(data);
    });

    s.route("POST", "/api/msg/pull_msg_by_seq", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        // The null default makes a missing field fail the array test below, just like one of the
        // wrong type.
        const Json ranges = r.json.value("seqRanges", Json());
        if (!ranges.is_array()) throw ApiError(Err::Args, {}, QStringLiteral("seqRanges"));
        QList<SeqRange> list;
        for (const auto& e : ranges) {
            SeqRange range{str(e, "conversationID"), num(e, "begin"), num(e, "end"), num(e, "num")};
            // A range may start at 0 and may hold a single seq (begin 5, end 5), while begin 5
            // with end 4 is refused. The throw comes before the store is read, so one bad range
            // fails the whole request.
            if (range.conversationID.isEmpty() || range.begin < 0 || range.end < range.begin)
                throw ApiError(Err::Args, {}, QStringLiteral("seqRange"));
            list.append(range);
        }
        const auto pulled = ImStore::of(s).pull(me, list);
        Json msgs = Json::object(), notes = Json::object();
        // The ID prefix picks the target: "n_7" is filed under notificationMsgs, "g_7" under msgs.
        // The conditional yields a reference to one of the two objects, so the index writes into
        // that object and not into a copy.
        for (const auto& [conv, p] : pulled)
            (conv.startsWith(QLatin1String("n_")) ? notes : msgs)[s8(conv)] = pullJson(p);
        Json data = Json::object();
        if (!msgs.empty()) data["msgs"] = std::move(msgs);
        if (!notes.empty()) data["notificationMsgs"] = std::move(notes);
        return Reply::ok(data);
    });

    s.route("POST", "/api/msg/get_conversations_has_read_and_max_seq", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        ImStore& store = ImStore::of(s);
        QStringList convs = strList(r.json, "conversationIDs");
        // No list, or an empty one, means all the conversations the store lists for the caller.
        if (convs.isEmpty()) convs = store.conversationIDs(me);
        Json seqs = Json::object();
        for (const auto& conv : convs) {
            // A conversation the caller is not in is skipped, not refused, so the reply can hold
            // fewer entries than were asked for.
            if (!store.isMember(me, conv)) continue;
            const qint64 max = store.maxSeq(conv);
            // With a max of 0 there is no message to look up. The lookup can also come back empty,
            // and maxSeqTime is 0 in both cases.
            const auto last = max > 0 ? store.message(conv, max) : std::nullopt;
            Json e = Json::object();
            e["maxSeq"] = max;
            e["hasReadSeq"] = store.hasReadSeq(me, conv);
            e["maxSeqTime"] = last ? last->sendTime : 0;
            seqs[s8(conv)] = std::move(e);
        }
        Json data = Json::object();
        if (!seqs.empty()) data["seqs"] = std::move(seqs);
        return Reply::ok(data);
    });

    s.route("POST", "/api/msg/mark_conversation_as_read", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const QString conv = str(r.json, "conversationID");
        ImStore& store = ImStore::of(s);
        requireMemberOf(store, me, conv);
        qint64 top = num(r.json, "hasReadSeq");
        const QList<qint64> seqs = seqList(r.json, "seqs");
        // The read position becomes the highest seq named anywhere in the request: hasReadSeq 5
        // with seqs 3 and 9 gives 9.
        for (qint64 seq : seqs) top = std::max(top, seq);
        // A result of 0 or less leaves the stored position alone, while the seqs are still handed
        // to markReadBy.
        if (top > 0) store.setHasReadSeq(me, conv, top);
        store.markReadBy(me, conv, seqs);
        return Reply::ok();
    });

    // Only the sender recalls a message; in a group the owner and admins may recall others'.
    s.route("POST", "/api/msg/revoke_msg", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const QString conv = str(r.json, "conversationID");
        const qint64 seq = num(r.json, "seq");
        ImStore& store = ImStore::of(s);
        requireMemberOf(store, me, conv);
        const auto msg = store.message(conv, seq);
        if (!msg) throw ApiError(Err::NotFound);
        // Content type 2101 stands for a message already recalled. Testing it before the
        // permission check gives any member who repeats a recall this answer.
        if (msg->contentType == 2101) throw ApiError(Err::AlreadyRevoked);
        if (msg->sendID != me) {
            // The role must be at least kAdmin and also strictly above the sender's, so one admin
            // cannot recall another's message. Outside a group groupID is empty, which ends the
            // test before any role is looked up and leaves the sender alone with the right.
            const bool groupAdmin = !msg->groupID.isEmpty() && roleIn(s, msg->groupID, me) >= kAdmin &&
                                    roleIn(s, msg->groupID, msg->sendID) < roleIn(s, msg->groupID, me);
            if (!groupAdmin) throw ApiError(Err::NoPermission);
        }
        // The participants' clients learn of the recall at once, as a pushed revoke notice.
        if (const auto revoked = store.revoke(conv, seq, me)) ImGatewayHub::of(s).push(*revoked);
        // Also reached when revoke returned nothing; the caller then still gets ok, but no notice
        // goes out.
        return Reply::ok();
    });

    s.route("POST", "/api/msg/delete_msgs", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const QString conv = str(r.json, "conversationID");
        ImStore& store = ImStore::of(s);
        requireMemberOf(store, me, conv);
        const QList<qint64> seqs = seqList(r.json, "seqs");
        if (seqs.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("seqs"));
        // Works under the caller's ID, and unlike a recall it pushes nothing to the other
        // participants.
        store.deleteForUser(me, conv, seqs);
        return Reply::ok();
    });

    s.route("POST", "/api/msg/clear_conversation_msg", Auth::Im, [&s](Request& r) {
        const QString me = requireSelf(r, "userID");
        const QStringList convs = strList(r.json, "conversationIDs");
        if (convs.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("conversationIDs"));
        ImStore& store = ImStore::of(s);
        // Two loops on purpose: all conversations are checked before the first is cleared. In a
        // single loop, a refusal at the second ID would leave the first already cleared.
        for (const auto& conv : convs) requireMemberOf(store, me, conv);
        for (const auto& conv : convs) store.clearForUser(me, conv);
        return Reply::ok();
    });
}

} // namespace

} // namespace qz::dev::im

using qz::dev::im::installMessages;
// The function sits in an unnamed namespace, so other source files cannot call it by name; it is
// handed over here instead.
QZ_DEV_MODULE(installMessages)
