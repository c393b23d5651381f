// Clean-up after the sync against the backend: auto-delete by a chat's period (what it may remove,
// on the server first and all or nothing per chat), the pins of removed messages taken down (a
// group's pin list re-read, so pins made elsewhere since survive), and group member names learnt
// once per group where a sender shows a bare ID.

#include <QTest>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/home_reload.h"
#include "chat/groups.h"
#include "home_fixture.h"
#include "session_fixture.h"
#include "chat/inbound.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
constexpr qint64 kHour = 3600 * 1000;

TextMessage aged(const QString& id, qint64 sendTime, qint64 seq, const QString& groupID = {}, const QString& kind = {},
                 const QString& status = {}, const QString& sender = kAliceID) {
    const QString peer = sender == kBobID ? kAliceID : kBobID;
    return TextMessage({.clientMsgID = id, .sendID = sender, .recvID = groupID.isEmpty() ? peer : QString(),
                        .text = kind.isEmpty() ? QStringLiteral("text") : QStringLiteral("{}"), .sendTime = sendTime,
                        .groupID = groupID, .seq = seq, .serviceKind = kind, .localStatus = status});
}

QStringList cleanupIdsOf(const Thread& t) {
    QStringList out;
    for (const TextMessage& m : t.messages()) out << m.clientMsgID();
    return out;
}

QList<qint64> deletedSeqs(SessionWorld& w) {
    QList<qint64> out;
    for (const dev::LoggedRequest& r : w.srv->requestsTo(QStringLiteral("/api/msg/delete_msgs"))) {
        const auto j = r.json();
        for (const auto& s : j["seqs"]) out << s.get<qint64>();
    }
    return out;
}
} // namespace

class HomeCleanupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // A direct chat with a 1-day period: what goes (on the server by seq, then here) and what stays.
    // A failing server deletion removes nothing.
    void autoDelete_data() {
        QTest::addColumn<bool>("failing");
        QTest::newRow("deleted") << false;
        QTest::newRow("server refuses") << true;
    }
    void autoDelete() {
        QFETCH(bool, failing);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        const qint64 now = Clock::now();
        const QString key = "u:" + kAliceID;
        seedFromAlice(w, 6);  // the seqs the server deletes for me
        s.setState([&] {
            s.inbound().stage(aged("old", now - 25 * kHour, 1), false);
            s.inbound().stage(aged("recent", now - 23 * kHour, 2), false);
            s.inbound().stage(aged("oldEdit", now - 30 * kHour, 3, {}, "edit"), false);
            s.inbound().stage(aged("oldNotice", now - 30 * kHour, 4, {}, "notice"), false);
            s.inbound().stage(aged("oldPending", now - 30 * kHour, 0, {}, {}, "pending", kBobID), false);
            s.inbound().stage(aged("timeless", 0, 0), false);
            ModelEdit::model(s).thread(key)->setAutoDeleteDays(1);
        });
        // The chat with myself never auto-deletes.
        s.setState([&] {
            s.inbound().stage(TextMessage({.clientMsgID = "memo", .sendID = kBobID, .recvID = kBobID, .text = "memo",
                                 .sendTime = now - 30 * kHour, .seq = 5}),
                    false);
            ModelEdit::model(s).thread("u:" + kBobID)->setAutoDeleteDays(7);
        });
        if (failing) w.srv->setFault(QStringLiteral("/api/msg/delete_msgs"), dev::Fault::error(500, QStringLiteral("boom")));
        w.srv->clearLog();
        await(s.reloader().applyAutoDelete());
        const QStringList all{"timeless", "oldEdit", "oldNotice", "oldPending", "old", "recent"};
        QStringList kept = cleanupIdsOf(*s.model().thread(key));
        std::sort(kept.begin(), kept.end());
        QStringList expected = failing ? all : QStringList{"timeless", "oldEdit", "oldPending", "recent"};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(kept, expected);
        QList<qint64> seqs = deletedSeqs(w);
        std::sort(seqs.begin(), seqs.end());
        QCOMPARE(seqs, (QList<qint64>{1, 4}));
        QCOMPARE(s.model().thread("u:" + kBobID)->messages().size(), 1);
    }

    // A pinned message of a direct chat that auto-delete removes sends one quiet removal of its pin.
    void directPinTakenDown() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        QVERIFY(w.connect(bob));
        const QString key = "u:" + kAliceID;
        seedFromAlice(w, 1);
        s.setState([&] {
            s.inbound().stage(aged("old", Clock::now() - 2 * 24 * kHour, 1), false);
            Thread* t = ModelEdit::model(s).thread(key);
            t->setAutoDeleteDays(1);
            t->mutablePins() << GroupPin{"old", "text", "Alice", 1};
        });
        await(s.reloader().applyAutoDelete());
        const Thread* chat = s.model().thread(key);
        QVERIFY(chat->pins().isEmpty());
        int removals = 0;
        for (const TextMessage& m : chat->messages())
            if (m.serviceKind() == u"pin") {
                ++removals;
                const auto p = pinPayload(m.text());
                QVERIFY(p && p->remove && p->id == u"old");
            }
        QCOMPARE(removals, 1);
        QVERIFY(bob.view.toasts.isEmpty());
    }

    // A group with a 7-day period: its expired pin leaves the group's pin list, read again from the
    // server, so a pin added elsewhere since the last reload stays.
    void groupPinTakenDown() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        GroupRoom room = await(s.social().createGroup({kAliceID}, QStringLiteral("读书会")));
        const GroupPin oldPin{"old", "old text", "Alice", 1};
        const GroupPin newPin{"new", "new text", "Alice", 2};
        room.autoDeleteDays = 7;
        room.pins = {oldPin};
        await(s.social().saveGroupPrefs(room));
        await(s.reloader().reload());
        seedFromAlice(w, 2, room.groupID);
        room.pins = {oldPin, newPin};
        await(s.social().saveGroupPrefs(room));  // from another device
        s.setState([&] {
            s.inbound().stage(aged("old", Clock::now() - 8 * 24 * kHour, 1, room.groupID), false);
            s.inbound().stage(aged("new", Clock::now() - 1 * 24 * kHour, 2, room.groupID), false);
        });
        await(s.reloader().applyAutoDelete());
        QCOMPARE(cleanupIdsOf(*s.model().thread("g:" + room.groupID)), QStringList{"new"});
        for (const GroupRoom& g : await(s.social().groups()))
            if (g.groupID == room.groupID) QCOMPARE(g.pins, QList<GroupPin>{newPin});
        QCOMPARE(s.groups().groups().first().pins, QList<GroupPin>{newPin});
    }

    // Member names: a group whose senders all have names asks nothing; one with a bare ID asks for
    // the member page once and learns the names.
    void groupNames() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        ChatSession& s = *bob.session;
        const QString known = await(s.social().createGroup({kAliceID}, QStringLiteral("熟人"))).groupID;
        const QString strangers = await(s.social().createGroup({kAliceID, kCarolID}, QStringLiteral("生人"))).groupID;
        s.setState([&] {
            ModelEdit::model(s).setNickname(kAliceID, QStringLiteral("Alice"));
            s.inbound().stage(aged("a", 1700000000000LL, 1, known), false);
            s.inbound().stage(aged("c", 1700000000000LL, 1, strangers, {}, {}, kCarolID), false);
        });
        QCOMPARE(s.people().nameOf(kCarolID), kCarolID);
        QVERIFY(s.reloader().namingGroups().isEmpty());
        w.srv->clearLog();
        await(s.reloader().reload());
        await(s.reloader().reload());
        QCOMPARE(w.requestsTo("/api/group/get_group_member_list"), 1);
        QVERIFY(s.people().nameOf(kCarolID) != kCarolID);
        QVERIFY(s.reloader().namingGroups().contains(known) && s.reloader().namingGroups().contains(strangers));
    }
};
QZ_TEST(HomeCleanupTest)

#include "home_cleanup_test.moc"
