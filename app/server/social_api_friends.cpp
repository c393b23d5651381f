// Friends, friend requests and the blacklist, plus the custom IDs that the service API keeps.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "server/social_api.h"
#include "server/social_api_memo.h"
#include "server/social_api_read.h"
#include "base/l10n.h"

namespace qz {

using namespace socialread;

namespace {
// page(1, 200) gives {"pageNumber": 1, "showNumber": 200}; the list reads below each ask for page
// 1 alone.
Json page(int number, int size) {
    Json p = Json::object();
    p["pageNumber"] = number;
    p["showNumber"] = size;
    return p;
}
} // namespace

// ---- custom IDs ----

QCoro::Task<QHash<QString, QString>> SocialApi::customIDsOf(QStringList userIDs, bool fresh) {
    // IDs are trimmed and kept once: " u1", "u1" and "" become just "u1". The result's keys are
    // these trimmed IDs, so callers must look them up trimmed.
    QStringList ids;
    for (const auto& raw : userIDs) {
        const QString id = raw.trimmed();
        if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
    }
    // A custom ID read while reads are shared is as fresh as this lookup needs, and so is one
    // being read.
    const std::shared_ptr<ReadMemo> memo = readMemo_.lock();
    QStringList fetch;
    QList<std::shared_ptr<SharedReply>> joined;
    for (const auto& id : ids) {
        // Without fresh, a cached ID is enough. With fresh it is enough only if it was read under
        // the current memo; with no memo held, a fresh lookup asks for every ID again.
        if (customIds.contains(id) && !(fresh && !(memo && memo->customsRead.contains(id)))) continue;
        if (const std::shared_ptr<SharedReply> asked = memo ? memo->customsAsked.value(id) : nullptr) {
            // One running request may cover several of these IDs, so its reply is listed once and
            // awaited once.
            if (!joined.contains(asked)) joined.append(asked);
        } else {
            fetch.append(id);
        }
    }
    if (!fetch.isEmpty()) {
        // Taken before the request goes out. If the memo's generation has changed by the time the
        // reply is here, the values still go into customIds but are not marked as read, so the
        // next fresh lookup asks again.
        const quint64 generation = memo ? memo->generation : 0;
        // One reply object stands for the whole batch and is registered under each of its IDs
        // before the first wait, so lookups that overlap only partly can still join it.
        const auto asking = std::make_shared<SharedReply>();
        if (memo)
            for (const auto& id : fetch) memo->customsAsked.insert(id, asking);
        try {
            Json body = Json::object();
            Json arr = Json::array();
            for (const auto& id : fetch) arr.push_back(js(id));
            body["userIDs"] = std::move(arr);
            const QString route = QStringLiteral("/alias/of");
            const Json reply = co_await svc(route, body);
            auto map = reply.find("map");
            if (map != reply.end() && map->is_object())
                for (const auto& id : fetch) {
                    // Every ID asked for gets an entry, also one the map does not list, so a later
                    // lookup without fresh does not ask again. When the reply has no map at all,
                    // nothing is cached.
                    customIds.insert(id, textAt(*map, id.toStdString().c_str()));
                    if (memo && memo->generation == generation) memo->customsRead.insert(id);
                }
        } catch (const ChatApiException&) {
            // Lookups go on without custom IDs while the service is down.
        } catch (...) {
            // ApiGone ends up here. It is kept until the registrations are removed and the waiting
            // lookups are woken, and is then rethrown before this client's members are used again.
            asking->error = std::current_exception();
        }
        // An ID may have been registered anew by a later request while this one was out; only
        // entries that still point to this reply are removed.
        if (memo)
            for (const auto& id : fetch)
                if (memo->customsAsked.value(id) == asking) memo->customsAsked.remove(id);
        asking->finish();
        if (asking->error) std::rethrow_exception(asking->error);
    }
    // What the reads joined found is in customIds once they end (a failed one found nothing); one
    // that ended because the client went away unwinds this read too, before it touches the client.
    for (const std::shared_ptr<SharedReply>& asked : joined) {
        co_await asked->wait();
        if (asked->error) std::rethrow_exception(asked->error);
    }
    // Each ID gets an entry, empty when nothing is cached for it. After a failed request a caller
    // therefore cannot tell "has no custom ID" from "could not be read".
    QHash<QString, QString> out;
    for (const auto& id : ids) out.insert(id, customIds.value(id));
    co_return out;
}

// Resolves what the user typed to a user ID. When the service finds nobody or fails with a
// ChatApiException, the trimmed text itself is returned, so a plain user ID passes through and the
// caller must still check that the user exists.
QCoro::Task<QString> SocialApi::lookupID(QString typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) co_return QString();
    try {
        Json body = Json::object();
        body["q"] = js(text);
        const QString route = QStringLiteral("/alias/lookup");
        const Json reply = co_await svc(route, body);
        const QString user = textAt(reply, "userID");
        if (!user.isEmpty()) {
            customIds.insert(user, textAt(reply, "customID"));
            co_return user;
        }
    } catch (const ChatApiException&) {
    }
    co_return text;
}

// Caches and returns the ID the server's reply names, not the wish, so the two may differ. A
// refusal throws before the cache is touched.
QCoro::Task<QString> SocialApi::setCustomID(QString wish) {
    Json body = Json::object();
    body["customID"] = js(wish.trimmed());
    const QString route = QStringLiteral("/alias");
    const Json reply = co_await svc(route, body);
    const QString accepted = textAt(reply, "customID");
    customIds.insert(session.userID, accepted);
    co_return accepted;
}

// Unlike lookupID, a code without an owner is an error here: the code is no user ID that could be
// passed on in its place.
QCoro::Task<QString> SocialApi::cardOwner(QString code) {
    Json body = Json::object();
    body["code"] = js(code);
    const QString route = QStringLiteral("/card/resolve");
    const Json reply = co_await svc(route, body);
    const QString user = textAt(reply, "userID");
    if (user.isEmpty()) throw ChatApiException(L(QStringLiteral("这张名片已失效")));
    customIds.insert(user, textAt(reply, "customID"));
    co_return user;
}

// Gathers users from three sources: answers already in the memo, requests of other lookups still
// running, and one request for the rest. The people come back grouped by source (newly asked,
// known, joined), not in the order of userIDs, so match them by userID. Users the server does not
// return are left out.
QCoro::Task<QList<Person>> SocialApi::findUsers(QStringList userIDs) {
    QStringList ids;
    for (const auto& raw : userIDs) {
        const QString id = raw.trimmed();
        if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
    }
    if (ids.isEmpty()) co_return QList<Person>{};
    // While reads are shared, a user read already, or being read, is not asked for again.
    const std::shared_ptr<ReadMemo> memo = readMemo_.lock();
    // The entries are copied out before any wait, since the memo may be dropped while this lookup
    // is suspended.
    QHash<QString, Json> known;
    QStringList ask;
    QList<std::shared_ptr<SharedReply>> joined;
    for (const auto& id : ids) {
        if (memo && memo->users.contains(id)) {
            known.insert(id, memo->users.value(id));
        } else if (const std::shared_ptr<SharedReply> asked = memo ? memo->usersAsked.value(id) : nullptr) {
            if (!joined.contains(asked)) joined.append(asked);
        } else {
            ask.append(id);
        }
    }
    QList<Json> entries;
    if (!ask.isEmpty()) {
        // As in customIDsOf, the answer goes into the memo only if the generation is still this
        // one when it arrives; this call uses the answer either way.
        const quint64 generation = memo ? memo->generation : 0;
        Json body = Json::object();
        Json arr = Json::array();
        for (const auto& id : ask) arr.push_back(js(id));
        body["userIDs"] = std::move(arr);
        const QString route = QStringLiteral("/user/get_users_info");
        const auto asking = std::make_shared<SharedReply>();
        if (memo)
            for (const auto& id : ask) memo->usersAsked.insert(id, asking);
        try {
            asking->json = co_await im(route, body);
        } catch (...) {
            // Every failure is kept and rethrown below, an ordinary ChatApiException included:
            // without the users there is no result, whereas customIDsOf can go on without custom
            // IDs.
            asking->error = std::current_exception();
        }
        if (memo)
            for (const auto& id : ask)
                if (memo->usersAsked.value(id) == asking) memo->usersAsked.remove(id);
        asking->finish();
        if (asking->error) std::rethrow_exception(asking->error);
        const Json& reply = asking->json;
        entries = mapList(reply, {"usersInfo"});
        if (memo && memo->generation == generation) {
            // Null marks a user who was asked for but not returned. Asking for u1 and u2 and
            // getting only u1 stores u1's entry and null for u2, so the next lookup under this
            // memo does not ask for u2 again.
            for (const auto& id : ask) memo->users.insert(id, Json());
            for (const Json& entry : entries) {
                const QString id = textAt(entry, "userID");
                if (ask.contains(id)) memo->users.insert(id, entry);
            }
        }
    }
    // The null marks are skipped here: such a user is known to be absent and gives no Person.
    for (const auto& id : ids)
        if (known.contains(id) && !known.value(id).is_null()) entries.append(known.value(id));
    for (const std::shared_ptr<SharedReply>& asked : joined) {
        co_await asked->wait();
        if (asked->error) std::rethrow_exception(asked->error);
        // The joined request was made for another lookup's IDs and may hold users this one did not
        // ask for, hence the filter.
        for (const Json& entry : mapList(asked->json, {"usersInfo"}))
            if (ids.contains(textAt(entry, "userID"))) entries.append(entry);
    }
    QList<Person> people;
    for (const Json& entry : entries)
        if (!textAt(entry, "userID").isEmpty()) people.append(personFromUser(entry, session.userID));
    co_return co_await withCustoms(std::move(people));
}

// Asks with fresh set, so custom IDs changed elsewhere show up; while reads are shared, each is
// still read only once. The list keeps its order and length.
QCoro::Task<QList<Person>> SocialApi::withCustoms(QList<Person> people) {
    QStringList ids;
    for (const auto& p : people) ids.append(p.userID);
    const auto customs = co_await customIDsOf(ids, true);
    QList<Person> out;
    for (const auto& p : people) out.append(p.withCustom(customs.value(p.userID.trimmed())));
    co_return out;
}

// Both sides of every request are gathered first, so a single lookup serves the whole list.
// Requests without any user ID come back unchanged and nothing is sent.
QCoro::Task<QList<FriendRequest>> SocialApi::withRequestCustoms(QList<FriendRequest> requests) {
    QStringList ids;
    for (const auto& r : requests)
        for (const QString& id : {r.fromUserID, r.toUserID})
            if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
    if (ids.isEmpty()) co_return requests;
    const auto customs = co_await customIDsOf(ids, true);
    for (auto& r : requests) {
        r.fromCustomID = customs.value(r.fromUserID.trimmed());
        r.toCustomID = customs.value(r.toUserID.trimmed());
    }
    co_return requests;
}

// ---- friends ----

QCoro::Task<QList<Person>> SocialApi::friends() {
    Json body = Json::object();
    body["userID"] = js(session.userID);
    body["pagination"] = page(1, 200);
    const QString route = QStringLiteral("/friend/get_friend_list");
    const Json reply = co_await im(route, body);
    QList<Person> people;
    // Entries that personFromFriend cannot turn into a Person are left out.
    for (const Json& entry : mapList(reply, {"friendsInfo"}))
        if (auto p = personFromFriend(entry)) people.append(*p);
    co_return co_await withCustoms(std::move(people));
}

// Reads the friend list and searches it. A failed read throws instead of returning false, so a
// network error is not mistaken for a lost friend. While shareReads holds, the answer may come
// from a list read earlier.
QCoro::Task<bool> SocialApi::isStillFriend(QString userID) {
    const auto list = co_await friends();
    co_return std::any_of(list.begin(), list.end(), [&](const Person& p) { return p.userID == userID; });
}

QCoro::Task<QList<FriendRequest>> SocialApi::incomingRequests() {
    Json body = Json::object();
    body["userID"] = js(session.userID);
    body["pagination"] = page(1, 100);
    const QString route = QStringLiteral("/friend/get_friend_apply_list");
    const Json reply = co_await im(route, body);
    QList<FriendRequest> out;
    // Only requests addressed to this account and still unanswered remain: respondToRequest writes
    // 1 or -1 as the result, and 0 is neither.
    for (const auto& r : friendRequestsFrom(reply))
        if (r.handleResult == 0 && r.toUserID == session.userID) out.append(r);
    co_return co_await withRequestCustoms(std::move(out));
}

QCoro::Task<QList<FriendRequest>> SocialApi::outgoingRequests() {
    Json body = Json::object();
    body["userID"] = js(session.userID);
    body["pagination"] = page(1, 100);
    const QString route = QStringLiteral("/friend/get_self_friend_apply_list");
    const Json reply = co_await im(route, body);
    QList<FriendRequest> out;
    for (const auto& r : friendRequestsFrom(reply))
        if (r.fromUserID == session.userID) out.append(r);
    co_return co_await withRequestCustoms(std::move(out));
}

QCoro::Task<QList<FriendRequest>> SocialApi::friendHistory() {
    Json body = Json::object();
    body["userID"] = js(session.userID);
    body["pagination"] = page(1, 100);
    const QString toMe = QStringLiteral("/friend/get_friend_apply_list");
    // The two directions are read one after the other, and a failure of either ends the whole
    // call; no half history is returned.
    const Json in = co_await im(toMe, body);
    const QString fromMe = QStringLiteral("/friend/get_self_friend_apply_list");
    const Json out = co_await im(fromMe, body);
    QList<FriendRequest> all;
    QSet<QString> seen;
    for (const Json* reply : {&in, &out})
        for (const auto& r : friendRequestsFrom(*reply)) {
            // A request that both lists return is kept once. The key joins sender, receiver, time
            // and result, as in "u1|u2|1700|1", so a second request between the same two at
            // another time stays a separate entry.
            const QString key = QStringList{r.fromUserID, r.toUserID, QString::number(r.createTime),
                                            QString::number(r.handleResult)}
                                    .join(QLatin1Char('|'));
            if (seen.contains(key)) continue;
            seen.insert(key);
            all.append(r);
        }
    // Newest first. The sort is stable: requests with equal times keep their order, those from the
    // incoming list before those from the outgoing one.
    std::stable_sort(all.begin(), all.end(),
                     [](const FriendRequest& a, const FriendRequest& b) { return a.createTime > b.createTime; });
    co_return co_await withRequestCustoms(std::move(all));
}

QCoro::Task<void> SocialApi::addFriend(QString userID, QString greeting) {
    const QString id = userID.trimmed();
    // Checked before anything is sent, on the trimmed ID, so spaces around one's own ID do not get
    // past it.
    if (id == session.userID) throw ChatApiException(L(QStringLiteral("不能添加自己")));
    const auto target = co_await findUser(id);
    const Person me = co_await myself();
    // An unknown user, one who is not findable and a block in either direction all give the same
    // text, so the message does not reveal which of them applies. The refusal by policy comes
    // after this and has its own text.
    if (!target || !target->findable || me.blocked.contains(id) || target->blocked.contains(session.userID))
        throw ChatApiException(L(QStringLiteral("没有这个用户 ID")));
    if (target->addPolicy == QLatin1String("closed")) throw ChatApiException(L(QStringLiteral("对方拒绝好友申请")));
    // Awaited before the request is sent: if it fails, the exception leaves here and no friend
    // request goes out.
    co_await clearFriendBreak(id);
    QString msg = greeting.trimmed();
    // Sent to the other side: the built-in greeting goes in the source language.
    if (msg.isEmpty()) msg = storeL(QStringLiteral("申请添加您为好友"));
    Json body = Json::object();
    body["fromUserID"] = js(session.userID);
    body["toUserID"] = js(id);
    body["reqMsg"] = js(msg);
    body["ex"] = "";
    const QString route = QStringLiteral("/friend/add_friend");
    co_await im(route, body);
}

QCoro::Task<void> SocialApi::respondToRequest(FriendRequest request, bool accept) {
    Json body = Json::object();
    body["fromUserID"] = js(request.fromUserID);
    // The receiver is this account, whatever the request's own toUserID says; only the sender is
    // taken from the request.
    body["toUserID"] = js(session.userID);
    body["handleResult"] = accept ? 1 : -1;
    body["handleMsg"] = "";
    const QString route = QStringLiteral("/friend/add_friend_response");
    co_await im(route, body);
    // Runs only once the server has taken the acceptance: im throws on failure, so a response that
    // did not go through changes nothing here. If this step fails, the method throws although the
    // request is already accepted.
    if (accept) co_await clearFriendBreak(request.fromUserID);
}

QCoro::Task<void> SocialApi::ensureFriend(QString userID) {
    Json body = Json::object();
    body["ownerUserID"] = js(session.userID);
    // The route takes a list of users; this call sends a list of one.
    body["friendUserIDs"] = Json::array({js(userID)});
    const QString route = QStringLiteral("/friend/import_friend");
    co_await im(route, body);
}

QCoro::Task<void> SocialApi::deleteFriend(QString userID) {
    Json body = Json::object();
    body["ownerUserID"] = js(session.userID);
    body["friendUserID"] = js(userID);
    // delete_friend does not count as a read, so data drops the shared answers before sending, and
    // a later friends() asks the server again.
    const QString route = QStringLiteral("/friend/delete_friend");
    co_await im(route, body);
}

QCoro::Task<void> SocialApi::setRemark(QString userID, QString remark) {
    Json body = Json::object();
    body["ownerUserID"] = js(session.userID);
    body["friendUserID"] = js(userID);
    // A remark of spaces only is sent as an empty string.
    body["remark"] = js(remark.trimmed());
    const QString route = QStringLiteral("/friend/set_friend_remark");
    co_await im(route, body);
}

// The people are returned without a custom ID lookup, unlike those from friends.
QCoro::Task<QList<Person>> SocialApi::blacklist() {
    Json body = Json::object();
    body["userID"] = js(session.userID);
    body["pagination"] = page(1, 100);
    const QString route = QStringLiteral("/friend/get_black_list");
    const Json reply = co_await im(route, body);
    QList<Person> out;
    for (const Json& entry : mapList(reply, {"blacks"}))
        if (auto p = personFromBlack(entry)) out.append(*p);
    co_return out;
}

QCoro::Task<void> SocialApi::block(QString userID) {
    Json body = Json::object();
    body["ownerUserID"] = js(session.userID);
    body["blackUserID"] = js(userID);
    const QString route = QStringLiteral("/friend/add_black");
    co_await im(route, body);
    // The server's blacklist is changed first and the block is recorded second, so a refused block
    // is never recorded. If the recording fails, the method throws while the server's block
    // stands.
    co_await rememberBlocked(userID, true);
}

QCoro::Task<void> SocialApi::unblock(QString userID) {
    Json body = Json::object();
    body["ownerUserID"] = js(session.userID);
    body["blackUserID"] = js(userID);
    const QString route = QStringLiteral("/friend/remove_black");
    co_await im(route, body);
    // Same order as in block, with false to take the user off the record again.
    co_await rememberBlocked(userID, false);
}

} // namespace qz
