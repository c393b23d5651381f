#pragma once
// Alice and Bob signed in as friends on the fake clock, Alice's chat with Bob open, Carol on hand
// for groups; with the small helpers the sending suites share.

#include <QTest>
#include <functional>
#include <memory>

#include "base/detached_task.h"
#include "front/composer.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/mention_draft.h"
#include "front/navigation.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "home_fixture.h"
#include "im_gateway.h"
#include "im_store.h"
#include "session_fixture.h"

namespace qz::test {

inline const QString kPending = QStringLiteral("pending");
inline const QString kFailed = QStringLiteral("failed");

inline QCoro::Task<void> flagged(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *done = true;
}

// Runs a task nobody awaits and answers the flag it sets when it ends.
inline std::shared_ptr<bool> started(QCoro::Task<void>&& task) {
    auto done = std::make_shared<bool>(false);
    detachTask(flagged(std::move(task), done));
    return done;
}

inline Person friendOf(const QString& id, const QString& nickname, const QString& remark = {}) {
    Person p;
    p.userID = id;
    p.nickname = nickname;
    p.remark = remark;
    return p;
}

// Alice and Bob signed in and friends, Alice's chat with Bob open; Carol on hand for groups.
struct Sending : SessionWorld {
    Account& alice = open(dev::demo::kAlice);
    Account& bob = open(dev::demo::kBob);
    HomeSession* a = alice.session.get();
    const QString bobKey = HomeSession::key(kBobID, false);
    QString groupID;
    QString groupKey;

    bool start() {
        if (!connect(alice) || !connect(bob)) return false;
        a->setState([&] {
            a->account().setMyNameForTest(QStringLiteral("Alice"));
            a->people().setFriendsForTest({friendOf(kBobID, QStringLiteral("Bob"))});
            ModelEdit::model(*a).putThread(Thread(kBobID, false, QStringLiteral("Bob")));
        });
        bob.session->setState([&] { bob.session->people().setFriendsForTest({friendOf(kAliceID, QStringLiteral("Alice"))}); });
        openAt(alice, bobKey);
        return true;
    }
    // A group of the three made by Alice, open at Alice with its members known.
    bool startGroup() {
        if (!start()) return false;
        const QString name = QStringLiteral("Hikers");
        const GroupRoom room = await(a->social().createGroup({kBobID, kCarolID}, name));
        groupID = room.groupID;
        groupKey = HomeSession::key(groupID, true);
        a->setState([&] {
            a->groups().applyReload({room});
            ModelEdit::model(*a).putThread(Thread(groupID, true, name));
        });
        await(a->groupRights().loadPinRole(groupID));
        openAt(alice, groupKey);
        return a->groups().rosters().value(groupID).size() == 3;
    }
    static void openAt(Account& acc, const QString& key) {
        acc.session->setState([&] { ModelEdit::model(*acc.session).setActiveKey(key); });
        showOn(acc, key);
    }
    Thread& chat(Account& acc, const QString& key) { return *ModelEdit::model(*acc.session).thread(key); }
    QList<TextMessage> mine(const QString& key) {
        QList<TextMessage> out;
        for (const TextMessage& m : chat(alice, key).messages())
            if (m.sendID() == kAliceID && !m.isService()) out << m;
        return out;
    }
    // Texts that reached Bob's chat with Alice (or the group), in order.
    QStringList atBob(const QString& key) {
        QStringList out;
        if (const Thread* t = bob.session->model().thread(key))
            for (const TextMessage& m : t->messages())
                if (m.sendID() == kAliceID && !m.isService()) out << m.text();
        return out;
    }
    void type(const QString& text) { a->composer().setText(text); }
    dev::ImGatewayHub& hub() { return dev::ImGatewayHub::of(srv.server()); }
};

// Alice and Bob connected, named and each in the other's friend list, both sessions at hand; a
// group of Alice's (its owner) with Bob and Carol, known to both with its member list; texts
// stored straight on the backend.
struct TwoFriends : SessionWorld {
    Account& alice = open(dev::demo::kAlice);
    Account& bob = open(dev::demo::kBob);
    HomeSession* a = alice.session.get();
    HomeSession* b = bob.session.get();
    QString groupID;
    QString groupKey;
    qint64 at = 1700000000000LL;

    // Bob is under that remark in Alice's list when one is given.
    bool befriend(const QString& bobRemark = {}) {
        if (!connect(alice) || !connect(bob)) return false;
        a->setState([&] {
            a->account().setMyNameForTest(QStringLiteral("Alice"));
            a->people().setFriendsForTest({friendOf(kBobID, QStringLiteral("Bob"), bobRemark)});
        });
        b->setState([&] {
            b->account().setMyNameForTest(QStringLiteral("Bob"));
            b->people().setFriendsForTest({friendOf(kAliceID, QStringLiteral("Alice"))});
        });
        return true;
    }
    // "Hikers"; its chat put in both sessions when asked for.
    void makeGroup(bool withChats) {
        const GroupRoom room = await(a->social().createGroup({kBobID, kCarolID}, QStringLiteral("Hikers")));
        groupID = room.groupID;
        groupKey = HomeSession::key(groupID, true);
        for (HomeSession* s : {a, b}) {
            s->setState([&] {
                s->groups().applyReload({room});
                if (withChats) ModelEdit::model(*s).putThread(Thread(groupID, true, QStringLiteral("Hikers")));
            });
            await(s->groupRights().loadPinRole(groupID));
        }
    }
    dev::ImStore& store() { return dev::ImStore::of(srv.server()); }
    // A text stored on the backend (to the peer, or to the group when inGroup), with a service
    // kind when given; its seq.
    qint64 put(const QString& from, const QString& to, bool inGroup, const QString& id, const QString& kind = {}) {
        dev::MsgData m;
        m.sendID = from;
        m.recvID = inGroup ? QString() : to;
        m.groupID = inGroup ? groupID : QString();
        m.clientMsgID = id;
        m.senderPlatformID = 5;
        m.sessionType = inGroup ? 3 : 1;
        m.msgFrom = 100;
        m.contentType = 101;
        m.content = kind.isEmpty() ? QStringLiteral("{\"content\":\"%1\"}").arg(id).toUtf8()
                                   : QStringLiteral("{\"content\":\"%1\",\"service\":\"%2\"}").arg(id, kind).toUtf8();
        m.sendTime = ++at;
        return store().send(m).seq;
    }
    static void openAt(Account& acc, const QString& key) { Sending::openAt(acc, key); }
};

// Refuses the first send whose content holds the text (signals and other texts pass).
inline void refuseText(dev::ImGatewayHub& hub, const char* text, int errCode, const QString& errMsg = {}) {
    auto left = std::make_shared<int>(1);
    const QByteArray needle(text);
    hub.addSendCheck([left, needle, errCode, errMsg](const dev::MsgData& m) -> std::optional<dev::ImGatewayHub::Refusal> {
        if (*left < 1 || !m.content.contains(needle)) return std::nullopt;
        --*left;
        return dev::ImGatewayHub::Refusal{errCode, errMsg};
    });
}

} // namespace qz::test
