#pragma once
// Alice and Bob as data roots with the loopback room client installed, a fake clock and a fake
// host that grants the media: the world of tests that run a call's media.

#include <nlohmann/json.hpp>

#include "../bridge/bridge_fixture.h"
#include "../server/seeded_users.h"
#include "bridge/call_native.h"
#include "calls/loopback_room_client.h"
#include "chat/call_session.h"
#include "dev_tokens.h"
#include "im_store.h"
#include "room_hub.h"
#include "server/endpoints.h"
#include "../chat/session_fixture.h"

namespace qz::test {

struct RoomWorld {
    SessionWorld w;
    FakeHost host;
    CallChannel native{host};
    Account* alice = nullptr;
    Account* bob = nullptr;

    RoomWorld() {
        CallNative::resetForTests();
        setRoomClientMaker([] { return std::make_shared<LoopbackRoomClient>(); });
        EndpointConfig c = Endpoints::config();
        c.livekit = w.srv.wsOrigin() + QStringLiteral("/room");
        Endpoints::setConfigForTesting(c);
        native.answers[QStringLiteral("mediaStatus")] = Value::map({{"mic", "granted"}, {"cam", "granted"}});
        alice = &w.open(dev::demo::kAlice, false);
        bob = &w.open(dev::demo::kBob, false);
        for (Account* a : {alice, bob}) {
            a->session->callSession();
            if (!w.connect(*a)) qFatal("no link");
        }
    }
    ~RoomWorld() {
        setRoomClientMaker({});
        CallNative::resetForTests();
    }
    static CallSession& call(Account* a) { return a->session->callSession(); }
    dev::RoomHub& hub() { return dev::RoomHub::of(w.srv.server()); }
    void grant(const char* mic, const char* cam) {
        native.answers[QStringLiteral("mediaStatus")] = Value::map({{"mic", mic}, {"cam", cam}});
    }
    // The call signals stored between alice and bob: "alice:invite", "bob:drop:12", ...
    QStringList stored() {
        dev::ImStore& store = dev::ImStore::of(w.srv.server());
        const QString conv = dev::ImStore::singleConversationID(kAliceID, kBobID);
        QStringList out;
        for (qint64 seq = 1; seq <= store.maxSeq(conv); ++seq) {
            const auto m = store.message(conv, seq);
            if (!m) continue;
            const auto j = nlohmann::ordered_json::parse(m->content.toStdString(), nullptr, false);
            if (!j.is_object()) continue;
            for (const auto& [key, value] : j.items()) {
                if (!value.is_string()) continue;
                const auto sig = CallSignal::decode(QString::fromStdString(value.get<std::string>()));
                if (!sig) continue;
                QString line = (m->sendID == kAliceID ? QStringLiteral("alice:") : QStringLiteral("bob:")) + sig->action;
                if (sig->encode().contains(QLatin1String("\"seconds\""))) line += u':' + QString::number(sig->seconds);
                out << line;
            }
        }
        return out;
    }
    int tokenRequests(const QString& userID) {
        int n = 0;
        // By the body: a request the fault switch answers is logged before its token is read.
        for (const auto& r : w.srv->requestsTo(QStringLiteral("/svc/call/token")))
            n += QString::fromStdString(r.json().value("userID", std::string())) == userID;
        return n;
    }
    // bob answers alice's call and keeps joining while the test moves the clock.
    bool ringBob(const QString& kind) {
        await(call(alice).invite(kind, {}, kBobID, QStringLiteral("Bob")));
        return settle([&] { return call(bob).phase() == CallPhase::incoming; });
    }
    bool settle(const std::function<bool()>& pred) { return waitUntil(pred, 10000); }
    // alice calls, bob answers, both go live in the room.
    bool goLive(const QString& kind) {
        await(call(alice).invite(kind, {}, kBobID, QStringLiteral("Bob")));
        if (!settle([&] { return call(bob).phase() == CallPhase::incoming; })) return false;
        await(call(bob).accept());
        return settle([&] { return call(alice).phase() == CallPhase::live && call(bob).phase() == CallPhase::live; });
    }
};

} // namespace qz::test
