// The other saved accounts in the background while Alice's session has the screen, against the
// backend on a fake clock: a message to a background account counts and alerts through Alice's
// session, the counts settle on the 15 s recount, muted chats stay quiet, a click asks for the
// account, the app lock hides the text; which messages count and how long a text may be; accounts
// found gone are forgotten with their toast, while a sign-in that got no answer never forgets and
// is tried again.

#include <QScopeGuard>
#include <QTest>

#include "account/app_lock.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/home_account.h"
#include "chat/shadow_inbox.h"
#include "front/side_pages.h"
#include "home_fixture.h"
#include "im_gateway.h"
#include "server/chat_box_store.h"
#include "server/push_sync.h"
#include "session_fixture.h"
#include "svc_api.h"
#include "server/token_refusals.h"
#include <QWebSocket>

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

void save(const QString& email, const char* password, const QString& userID, qint64 unread = 0) {
    SavedAccount a{email, QString::fromLatin1(password), userID};
    a.unread = unread;
    QVERIFY(!await(LocalStore::saveAccount(a)));
}

bool stillSaved(const QString& email) {
    for (const SavedAccount& a : await(LocalStore::readAccounts()))
        if (a.email == email) return true;
    return false;
}

// Alice's session started with the other accounts saved; their links up.
struct Background {
    SessionWorld w;
    Account* alice = nullptr;

    void startAlice() {
        alice = &w.open(demo::kAlice, false);
        detachTask(alice->session->start());
    }
    // The three demo accounts saved, Alice signed in, Bob's and Carol's links up and counted.
    bool startWithAllSaved() {
        save(kAlice, demo::kAlicePassword, kAliceID);
        save(kBob, demo::kBobPassword, kBobID);
        save(kCarol, demo::kCarolPassword, kCarolID);
        startAlice();
        return linked(kBob) && linked(kCarol);
    }
    // The background account's link is up and its first count is in.
    bool linked(const QString& email) {
        if (!waitUntil([&] { return ShadowInbox::gatewayOf(email) && ShadowInbox::gatewayOf(email)->isAlive(); })) return false;
        const std::string userID = ShadowInbox::gatewayOf(email)->session().userID.toStdString();
        // connect()'s 1.5 s wait is armed a turn after the link is up: small steps reach it
        // however late it comes, up to this account's own first count.
        return driveUntil(*w.clock, [&] {
            for (const auto& r : w.srv->requestsTo(QStringLiteral("/api/msg/newest_seq"))) {
                const auto body = r.json();
                if (body.is_object() && body.value("userID", std::string()) == userID) return true;
            }
            return false;
        }, 100);
    }
};


// The account's sign-ins with its password so far.
int signInsOf(SessionWorld& w, const char* email) {
    int n = 0;
    for (const auto& r : w.srv->requestsTo(QStringLiteral("/chat/account/login")))
        if (r.json().value("email", std::string()) == email) ++n;
    return n;
}

// The account's background link is up on a token other than `old`.
bool relinked(const QString& email, const QString& old) {
    const ImGateway* g = ShadowInbox::gatewayOf(email);
    return g && g->isAlive() && g->session().token != old;
}

TextMessage message(const QString& from, const QString& kind, const QString& text = QStringLiteral("x")) {
    TextMessageFields f;
    f.sendID = from;
    f.recvID = kBobID;
    f.serviceKind = kind;
    f.text = text;
    return TextMessage(f);
}
} // namespace

class ShadowInboxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void cleanup() {
        await(ShadowInbox::resetForTesting());
        TokenRefusals::resetForTesting();
    }

    // Bob signs in on another computer while he is in the background here: the kick and the
    // refused redial stop his inbox, he shows as needing a sign-in, and nothing signs him in
    // again behind his back (that would take his account back from the other computer). Alice's
    // session and Carol's inbox go on.
    void backgroundAccountSignedInElsewhereStops() {
        Background b;
        QVERIFY(b.startWithAllSaved());
        const QString token = ShadowInbox::gatewayOf(kBob)->session().token;
        const int signedIn = signInsOf(b.w, demo::kBob);
        const QString fresh = b.w.srv.newSignInToken(demo::kBob);
        QWebSocket otherComputer;
        otherComputer.open(QUrl(b.w.srv.wsOrigin() +
                                QStringLiteral("/ws?sendID=%1&token=%2&platformID=5&operationID=o&sdkType=js&isBackground=false")
                                    .arg(kBobID, fresh)));
        QVERIFY(driveUntil(*b.w.clock, [] { return !ShadowInbox::watching(kBob); }));
        QCOMPARE(TokenRefusals::signInNeeded(kBob), TokenEnd::kicked);
        QVERIFY(stillSaved(kBob));

        // Not again: not at the refresh, a wake or the next start (an account switch).
        const int sent = sentWithToken(b.w, token);
        ShadowInbox::wake();
        await(ShadowInbox::start(kAlice));
        driveUntil(*b.w.clock, [] { return false; }, 1000, 60);
        QVERIFY(!ShadowInbox::watching(kBob));
        QCOMPARE(signInsOf(b.w, demo::kBob), signedIn);
        QCOMPARE(sentWithToken(b.w, token), sent);
        QVERIFY(ShadowInbox::watching(kCarol));
        QVERIFY(!b.alice->session->ended());

        // Kept with the saved account: a new process (nothing of this one's memory) starts the
        // inboxes again, and Bob's is not among them.
        QVERIFY(waitUntil([] { return LocalStore::signInNeeded(kBob); }));
        await(ShadowInbox::stop());
        TokenRefusals::resetForTesting();
        await(ShadowInbox::start(kAlice));
        driveUntil(*b.w.clock, [] { return false; }, 1000, 10);
        QVERIFY(!ShadowInbox::watching(kBob));
        QCOMPARE(signInsOf(b.w, demo::kBob), signedIn);
        QCOMPARE(TokenRefusals::signInNeeded(kBob), TokenEnd::kicked);
    }

    // Bob's token expires in the background: it is renewed at once, as a start would renew it;
    // expiring again within the minute, it is renewed once the minute is over, never given up
    // for the rest of the run.
    void expiredBackgroundTokenIsRenewedOnceAMinute() {
        Background b;
        QVERIFY(b.startWithAllSaved());
        const int before = signInsOf(b.w, demo::kBob);
        const QString first = ShadowInbox::gatewayOf(kBob)->session().token;
        TokenRefusals::note(first, TokenEnd::expired);
        QVERIFY(driveUntil(*b.w.clock, [&] { return relinked(kBob, first); }, 100, 100));
        QCOMPARE(signInsOf(b.w, demo::kBob), before + 1);

        const QString second = ShadowInbox::gatewayOf(kBob)->session().token;
        TokenRefusals::note(second, TokenEnd::expired);
        QVERIFY(waitUntil([] { return !ShadowInbox::watching(kBob); }));
        driveUntil(*b.w.clock, [] { return false; }, 1000, 40);
        QVERIFY(!ShadowInbox::watching(kBob));
        QCOMPARE(signInsOf(b.w, demo::kBob), before + 1);
        QCOMPARE(TokenRefusals::signInNeeded(kBob), TokenEnd::none);
        // The minute ends: the renewal starts then, and its sign-in and link take the real time
        // they take while the clock stands still.
        QVERIFY(TokenRefusals::renewalWait(kBob) > 0);
        b.w.clock->advance(TokenRefusals::renewalWait(kBob));
        QVERIFY(waitUntil([&] { return relinked(kBob, second); }));
        QCOMPARE(signInsOf(b.w, demo::kBob), before + 2);
        QVERIFY(ShadowInbox::watching(kCarol));
    }

    // An account waiting for its user's sign-in has no count: the stored one is stale, nothing
    // is heard for it, and the badge leaves it out.
    void endedAccountHasNoCount() {
        Background b;
        save(kAlice, demo::kAlicePassword, kAliceID);
        save(kBob, demo::kBobPassword, kBobID, 5);
        save(kCarol, demo::kCarolPassword, kCarolID, 2);
        await(LocalStore::markSignInNeeded(kBob));
        b.startAlice();
        QVERIFY(waitUntil([] { return ShadowInbox::activeEmail() == kAlice; }));
        QVERIFY(!ShadowInbox::unread().contains(kBob));
        QCOMPARE(ShadowInbox::unread().value(kCarol), 2);
        QVERIFY(b.linked(kCarol));
        QVERIFY(!ShadowInbox::watching(kBob));
        await(b.alice->session->account().readAccounts());
        QHash<QString, qint64> rows;
        for (const SavedAccount& a : b.alice->session->account().railAccounts()) rows.insert(a.email, a.unread);
        QCOMPARE(rows.value(kBob, -1), 0);
        QVERIFY(rows.contains(kCarol));
    }

    // A background account's alert speaks the user's language: the sender's colon is not the
    // Chinese full-width one in English.
    void backgroundAlertInTheUsersLanguage() {
        Background b;
        QVERIFY(b.startWithAllSaved());
        qzApplyLang(QzLang::en);
        SendTextOptions to;
        to.recvUserID = kBobID;
        await(ShadowInbox::gatewayOf(kCarol)->sendText(QStringLiteral("hi"), to));
        const bool came = waitUntil([&] { return b.alice->alerts.size() == 1; });
        qzApplyLang(QzLang::zh);
        QVERIFY(came);
        QCOMPARE(std::get<2>(b.alice->alerts.first()), QStringLiteral("Carol: hi"));
    }

    void backgroundMessageCountsAndAlerts() {
        Background b;
        save(kAlice, demo::kAlicePassword, kAliceID);
        save(kBob, demo::kBobPassword, kBobID, 5);
        save(kCarol, demo::kCarolPassword, kCarolID);
        b.startAlice();
        QVERIFY(waitUntil([] { return ShadowInbox::activeEmail() == kAlice; }));
        QCOMPARE(ShadowInbox::unread().value(kBob), 5);  // the stored count until the first recount
        QVERIFY(b.linked(kBob));
        QVERIFY(b.linked(kCarol));
        // Bob's first recount finds nothing unread: his entry goes, and the badge with it.
        QVERIFY(waitUntil([] { return !ShadowInbox::unread().contains(kBob); }));
        QCOMPARE(ShadowInbox::total(), 0);

        // A second start keeps the live watchers, and they go on counting and alerting.
        ImGateway* bobLink = ShadowInbox::gatewayOf(kBob);
        await(ShadowInbox::start(kAlice));
        QCOMPARE(ShadowInbox::gatewayOf(kBob), bobLink);

        ImGateway* carol = ShadowInbox::gatewayOf(kCarol);
        SendTextOptions to;
        to.recvUserID = kBobID;
        await(carol->sendText(QStringLiteral("hi\nthere"), to));
        QVERIFY(waitUntil([&] { return b.alice->alerts.size() == 1; }));
        const auto [key, title, text] = b.alice->alerts.first();
        QCOMPARE(key, "account:" + kBob + "|u:" + kCarolID);
        QCOMPARE(title, kBob);  // no nickname saved: the address
        QCOMPARE(text, QStringLiteral("Carol：hi there"));
        QCOMPARE(ShadowInbox::unread(), (QHash<QString, qint64>{{kBob, 1}}));  // Carol's own copy does not count
        QCOMPARE(b.alice->session->alertCenter().total(), 1);
        QVERIFY(waitUntil([] {
            for (const SavedAccount& a : await(LocalStore::readAccounts()))
                if (a.email == kBob) return a.unread == 1;
            return false;
        }));

        // The recount 15 s after the message settles on what the server holds.
        const int before = b.w.srv->requestsTo(QStringLiteral("/api/msg/newest_seq")).size();
        b.w.clock->advance(ShadowInbox::kRecountMs);
        QVERIFY(waitUntil([&] { return b.w.srv->requestsTo(QStringLiteral("/api/msg/newest_seq")).size() > before; }));
        QTest::qWait(50);
        QCOMPARE(ShadowInbox::unread().value(kBob), 1);

        // A click on it asks for Bob's account and the chat with Carol, and the switch to him
        // forgets his count first.
        QString askedEmail, askedKey;
        QObject::connect(b.alice->session.get(), &HomeSession::accountAsked, b.alice->session.get(),
                         [&](const QString& e, const QString& k) { askedEmail = e, askedKey = k; });
        b.alice->session->sidePages().openFromAlert(key);
        QCOMPARE(askedEmail, kBob);
        QCOMPARE(askedKey, "u:" + kCarolID);
        QVERIFY(waitUntil([] { return !ShadowInbox::unread().contains(kBob); }));

        // Signing out everywhere stops them; the counts stay.
        const QHash<QString, qint64> counts = ShadowInbox::unread();
        QVERIFY(bool(PushSync::hooks().stopInboxes));
        await(PushSync::hooks().stopInboxes());
        QVERIFY(!ShadowInbox::watching(kBob) && !ShadowInbox::watching(kCarol));
        QCOMPARE(ShadowInbox::activeEmail(), QString());
        QCOMPARE(ShadowInbox::unread(), counts);
    }

    // Bob, in the background, has 2,000 texts from Alice above the read position the server
    // keeps for him: his count takes every one, not only the 50 its pull fetches.
    void backgroundCountReachesPastThePull() {
        Background b;
        seedFromAlice(b.w, 2005);
        dev::ImStore::of(b.w.srv.server()).setHasReadSeq(kBobID, dev::ImStore::singleConversationID(kAliceID, kBobID), 5);
        QVERIFY(b.startWithAllSaved());
        QVERIFY(waitUntil([] { return ShadowInbox::unread().value(kBob) == 2000; }));
        QCOMPARE(b.alice->session->alertCenter().total(), 2000);
    }

    // A start while a stop still closes its links watches every account again: the stop lets go
    // of all of them at once, so none it has yet to close looks watched to the start. Both links
    // are redialling, so each close waits for its dial to end.
    void startDuringAStop() {
        Background b;
        QVERIFY(b.startWithAllSaved());
        dev::ImGatewayHub& hub = dev::ImGatewayHub::of(b.w.srv.server());
        hub.closeConnections(kBobID);
        hub.closeConnections(kCarolID);
        QVERIFY(waitUntil([] { return !ShadowInbox::gatewayOf(kBob)->isAlive() && !ShadowInbox::gatewayOf(kCarol)->isAlive(); }));
        ShadowInbox::wake();
        QVERIFY(ShadowInbox::gatewayOf(kBob)->isDialing() && ShadowInbox::gatewayOf(kCarol)->isDialing());
        auto stopping = ShadowInbox::stop();
        QVERIFY(!ShadowInbox::watching(kBob) && !ShadowInbox::watching(kCarol));
        auto starting = ShadowInbox::start(kAlice);
        await(std::move(stopping));
        await(std::move(starting));
        QVERIFY(waitUntil([] { return ShadowInbox::watching(kBob) && ShadowInbox::watching(kCarol); }));
        QVERIFY(waitUntil([] { return ShadowInbox::gatewayOf(kBob)->isAlive() && ShadowInbox::gatewayOf(kCarol)->isAlive(); }));
    }

    // Another account's box as stored: a read position no integer holds reads as 0.
    void readSeqOfAnotherBox_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qint64>("readSeq");
        QTest::newRow("integer") << "7" << qint64(7);
        QTest::newRow("text") << "\" 8 \"" << qint64(8);
        QTest::newRow("fraction") << "9.75" << qint64(9);
        QTest::newRow("float beyond the range") << "1e300" << qint64(0);
        QTest::newRow("float below the range") << "-1e300" << qint64(0);
        QTest::newRow("unsigned beyond the range") << "18446744073709551615" << std::numeric_limits<qint64>::max();
        QTest::newRow("not a number") << "true" << qint64(0);
    }
    void readSeqOfAnotherBox() {
        QFETCH(QString, stored);
        QFETCH(qint64, readSeq);
        const ShadowInbox::BoxMarks marks = ShadowInbox::readBoxMarks(QStringLiteral("{\"u:x\":{\"readSeq\":%1}}").arg(stored).toUtf8());
        QCOMPARE(marks.readSeq.value(QStringLiteral("u:x"), -1), readSeq);
    }

    // The marks of a whole box, read as its document holds them: a repeated key's last value, a
    // chat that is no object left out, nothing from a text that is no JSON object.
    void marksOfAWholeBox_data() {
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<QString>("readSeqs"); // "chat=seq" in key order, a trailing * when muted
        QTest::newRow("two chats, messages skipped")
            << QByteArray(R"({"u:a":{"readSeq":3,"messages":[{"seq":9,"muted":true,"readSeq":99}]},"g:b":{"muted":true}})")
            << "g:b=0*,u:a=3";
        QTest::newRow("repeated chat, last wins") << QByteArray(R"({"u:a":{"readSeq":3,"muted":true},"u:a":{"readSeq":4}})") << "u:a=4";
        QTest::newRow("repeated key in a chat") << QByteArray(R"({"u:a":{"readSeq":3,"readSeq":5,"muted":true,"muted":1}})") << "u:a=5";
        QTest::newRow("chat no object") << QByteArray(R"({"u:a":{"readSeq":3},"u:a":[1],"u:b":7,"u:c":{}})") << "u:c=0";
        QTest::newRow("nested values") << QByteArray(R"({"u:a":{"readSeq":{"v":4},"muted":[true]}})") << "u:a=0";
        QTest::newRow("not an object") << QByteArray(R"([{"readSeq":3}])") << "";
        QTest::newRow("not JSON") << QByteArray(R"({"u:a":{"readSeq":3}} trailing)") << "";
        QTest::newRow("bad UTF-8 in a text") << QByteArray("{\"u:a\":{\"draft\":\"\xff\",\"readSeq\":6}}") << "u:a=6";
        QTest::newRow("too deep") << QByteArray(R"({"u:a":{"readSeq":1,"x":)") + QByteArray(200, '[') + QByteArray(200, ']') + "}}" << "";
    }
    void marksOfAWholeBox() {
        QFETCH(QByteArray, box);
        QFETCH(QString, readSeqs);
        const ShadowInbox::BoxMarks marks = ShadowInbox::readBoxMarks(box);
        QStringList got;
        for (auto it = marks.readSeq.cbegin(); it != marks.readSeq.cend(); ++it)
            got << it.key() + u'=' + QString::number(it.value()) + (marks.muted.contains(it.key()) ? QStringLiteral("*") : QString());
        got.sort();
        QCOMPARE(got.join(u','), readSeqs);
        for (const QString& chat : marks.muted) QVERIFY(marks.readSeq.contains(chat));
    }

    // A chat the background account muted (in its own box) neither counts nor alerts.
    void mutedChatOfABackgroundAccountStaysQuiet() {
        Background b;
        save(kAlice, demo::kAlicePassword, kAliceID);
        save(kBob, demo::kBobPassword, kBobID);
        save(kCarol, demo::kCarolPassword, kCarolID);
        saveThreadsText(kBobID, "{\"u:" + kCarolID + "\":{\"muted\":true,\"readSeq\":\"0\"}}");
        b.startAlice();
        QVERIFY(b.linked(kBob));
        QVERIFY(b.linked(kCarol));
        SendTextOptions to;
        to.recvUserID = kBobID;
        await(ShadowInbox::gatewayOf(kCarol)->sendText(QStringLiteral("psst"), to));
        QTest::qWait(200);
        QVERIFY(b.alice->alerts.isEmpty());
        QVERIFY(ShadowInbox::unread().isEmpty());
    }

    // Under the app lock a background account's alert names the sender, never the text.
    void alertUnderTheAppLock() {
        Background b;
        save(kAlice, demo::kAlicePassword, kAliceID);
        save(kBob, demo::kBobPassword, kBobID);
        save(kCarol, demo::kCarolPassword, kCarolID);
        AppLock::resetForTesting();
        const auto unlock = qScopeGuard([] { AppLock::resetForTesting(); });
        await(AppLock::instance().setPasscode(QStringLiteral("1357")));
        b.startAlice();
        QVERIFY(b.linked(kBob));
        QVERIFY(b.linked(kCarol));
        SendTextOptions to;
        to.recvUserID = kBobID;
        await(ShadowInbox::gatewayOf(kCarol)->sendText(QStringLiteral("the secret"), to));
        QVERIFY(waitUntil([&] { return b.alice->alerts.size() == 1; }));
        QCOMPARE(std::get<2>(b.alice->alerts.first()), QStringLiteral("Carol：有新消息"));
    }

    void whatCounts_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("counts");
        const QString call = QStringLiteral("{\"v\":1,\"action\":\"%1\",\"callID\":\"c1\",\"kind\":\"voice\",\"from\":\"%2\",\"to\":\"%3\"}");
        QTest::newRow("a text") << kCarolID << "" << "hi" << true;
        QTest::newRow("my own, from another device") << kBobID << "" << "hi" << false;
        for (const char* k : {"typing", "presence", "react", "created", "edit", "pin", "hide", "group_join"})
            QTest::newRow(k) << kCarolID << k << "x" << false;
        for (const char* k : {"wipe", "ttl", "notice"}) QTest::newRow(k) << kCarolID << k << "x" << true;
        QTest::newRow("a ringing call") << kCarolID << "call" << call.arg("invite", kCarolID, kBobID) << false;
        QTest::newRow("a final call record") << kCarolID << "call" << call.arg("hangup", kCarolID, kBobID) << true;
        QTest::newRow("an announcement") << "mivora-official" << "" << "news" << false;
    }
    void whatCounts() {
        QFETCH(QString, from);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, counts);
        QCOMPARE(ShadowInbox::counts(message(from, kind, text), kBobID), counts);
    }

    // A background count is what the account's home would show of the same pull: a group it
    // left counts nothing, a chat it cleared or wiped counts only what came after, an unpulled
    // range counts only below a message the chat holds, a greeting alert counts at least 1.
    void countsAsTheHomeWould_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("unpulled");
        QTest::addColumn<qint64>("count");
        // Carol's direct texts are seqs 51 and 52 (sent at +200 and +400), her group text seq 11.
        QTest::newRow("three texts") << "{}" << "" << false << qint64(3);
        QTest::newRow("one direct read") << R"({"u:1000000003":{"readSeq":51}})" << "" << false << qint64(2);
        QTest::newRow("muted") << R"({"u:1000000003":{"muted":true}})" << "" << false << qint64(1);
        QTest::newRow("a group left") << "{}" << "g1" << false << qint64(2);
        QTest::newRow("wiped after the first") << R"({"u:1000000003":{"wipeAt":1700000000250}})" << "" << false << qint64(2);
        QTest::newRow("all read, greeting alert") << R"({"u:1000000003":{"readSeq":99,"greetAlert":true}})" << "" << false
                                                  << qint64(2);
        QTest::newRow("unpulled below held messages") << "{}" << "" << true << qint64(2 + 40 + 1 + 10);
        QTest::newRow("unpulled, a group left") << "{}" << "g1" << true << qint64(2 + 40);
    }
    void countsAsTheHomeWould() {
        QFETCH(QString, box);
        QFETCH(QString, left);
        QFETCH(bool, unpulled);
        QFETCH(qint64, count);
        ShadowInbox::BoxMarks marks = ShadowInbox::readBoxMarks(box.toUtf8());
        if (!left.isEmpty()) marks.leftGroups.insert(left);
        const auto text = [](const QString& id, const QString& groupID, qint64 at, qint64 seq) {
            TextMessageFields f;
            f.clientMsgID = id;
            f.sendID = kCarolID;
            f.recvID = groupID.isEmpty() ? kBobID : QString();
            f.groupID = groupID;
            f.text = id;
            f.sendTime = 1700000000000LL + at;
            f.seq = seq;
            return TextMessage(f);
        };
        ChatHistory history;
        history.messages << text("g1-1", "g1", 100, 11) << text("d1", {}, 200, 51) << text("d2", {}, 400, 52);
        if (unpulled) {
            // The direct chat holds seqs 51 and 52: 11..50 were left out; the group holds none above 1..10.
            history.unpulled.insert(QStringLiteral("si_1000000002_1000000003"), {11, 50});
            history.unpulled.insert(QStringLiteral("sg_g1"), {1, 10});
            history.unpulled.insert(QStringLiteral("sg_g2"), {1, 30});   // cleared: nothing above
        }
        QCOMPARE(ShadowInbox::countUnread(history, marks, kBobID), count);
    }

    void alertTextClip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("80 whole") << QString(80, u'a') << QString(80, u'a');
        QTest::newRow("81: 80 and an ellipsis") << QString(81, u'a') << QString(80, u'a') + "…";
        QTest::newRow("line breaks become blanks, not trimmed") << " a\nb " << " a b ";
        QTest::newRow("no half emoji at the cut") << QString(79, u'a') + "😀x" << QString(79, u'a') + "…";
    }
    void alertTextClip() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ShadowInbox::clipText(text), shown);
    }

    void threadKeysOfConversations_data() {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("key");
        QTest::newRow("group") << "sg_g1" << "g:g1";
        QTest::newRow("me first") << "si_" + kBobID + "_" + kCarolID << "u:" + kCarolID;
        QTest::newRow("me second") << "si_" + kAliceID + "_" + kBobID << "u:" + kAliceID;
        QTest::newRow("peer ID with underscores") << "si_" + kBobID + "_a_b" << "u:a_b";
        QTest::newRow("too short") << "si_x" << "";
        QTest::newRow("other form") << "n_1" << "";
    }
    void threadKeysOfConversations() {
        QFETCH(QString, conversation);
        QFETCH(QString, key);
        QCOMPARE(ShadowInbox::threadOfConversation(conversation, kBobID), key);
    }

    // Carol's silent sign-in fails; what her standing says and how the sign-in failed decide
    // whether she is forgotten (with the session's toast) or kept, and tried again on wake or at
    // the 45 s refresh.
    void failedSilentSignIn_data() {
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<QString>("fault");  // on the sign-in: "", "slow" (past its time limit) or "500"
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("reset");
        QTest::addColumn<QString>("toast");  // "" = kept
        QTest::addColumn<QString>("retry");  // how a kept account is tried again: "wake", "refresh" or "" (never)
        QTest::newRow("refused, deleted") << false << "" << "deleted" << qint64(0) << "账号「Carol」已注销，已从这台设备移除" << "";
        QTest::newRow("refused, banned") << false << "" << "banned" << qint64(0) << "账号「Carol」异常，已从这台设备移除" << "";
        QTest::newRow("refused, password reset") << false << "" << "normal" << qint64(1700000000000)
                                                 << "账号「Carol」的密码已被修改，已从这台设备移除" << "";
        QTest::newRow("refused, nothing on record") << false << "" << "normal" << qint64(0) << "" << "";
        QTest::newRow("no answer, password reset on record") << true << "slow" << "normal" << qint64(1700000000000) << "" << "wake";
        QTest::newRow("no answer, tried at the refresh") << true << "slow" << "normal" << qint64(0) << "" << "refresh";
        QTest::newRow("server error, password reset on record") << true << "500" << "normal" << qint64(1700000000000) << "" << "";
    }
    void failedSilentSignIn() {
        QFETCH(bool, rightPassword);
        QFETCH(QString, fault);
        QFETCH(QString, status);
        QFETCH(qint64, reset);
        QFETCH(QString, toast);
        QFETCH(QString, retry);
        Background b;
        save(kAlice, demo::kAlicePassword, kAliceID);
        SavedAccount carol{kCarol, rightPassword ? QString::fromLatin1(demo::kCarolPassword) : QStringLiteral("not-hers-1"), kCarolID,
                           QStringLiteral("Carol")};
        QVERIFY(!await(LocalStore::saveAccount(carol)));
        save(kAlice, demo::kAlicePassword, kAliceID);  // Alice active again
        dev::svc::setStanding(b.w.srv.server(), kCarolID, status, 0, reset);
        if (fault == u"slow") b.w.srv->setFault(QStringLiteral("/chat/account/login"), dev::Fault::delay(60000).oneShot());
        if (fault == u"500") b.w.srv->setFault(QStringLiteral("/chat/account/login"), dev::Fault::error(500, "boom").oneShot());
        b.startAlice();
        if (fault == u"slow") {
            QVERIFY(waitUntil([&] { return b.w.requestsTo("/chat/account/login") >= 1; }));
            b.w.clock->advance(ChatApi::kTimeoutMs);
        }
        QVERIFY(waitUntil([&] { return b.w.requestsTo("/svc/account/state") >= 1; }));
        if (!toast.isEmpty()) {
            QVERIFY(waitUntil([&] { return !b.alice->view.toasts.isEmpty(); }));
            QCOMPARE(b.alice->view.toasts, QStringList{toast});
            QVERIFY(!stillSaved(kCarol));
            // The session's own list (the rail, the settings) lets her go as well.
            const auto listed = [&](const QString& email) {
                for (const SavedAccount& a : b.alice->session->account().accounts())
                    if (a.email == email) return true;
                return false;
            };
            QVERIFY(waitUntil([&] { return listed(kAlice); }));
            QVERIFY(!listed(kCarol));
            return;
        }
        QTest::qWait(200);
        // (Alice's own requests may have timed out too and told her of the network.)
        for (const QString& t : b.alice->view.toasts) QVERIFY2(!t.contains(u"移除"), qPrintable(t));
        QVERIFY(stillSaved(kCarol));
        QVERIFY(!ShadowInbox::watching(kCarol));
        // Up to the refresh (the clock stood at the failed sign-in's time limit), not beyond: the
        // new sign-in's own limit starts there.
        if (retry == u"refresh") b.w.clock->advance(ShadowInbox::kRefreshMs - ChatApi::kTimeoutMs);
        else ShadowInbox::wake();
        if (!retry.isEmpty()) QVERIFY(waitUntil([] { return ShadowInbox::watching(kCarol); }));
        else {
            QTest::qWait(200);
            QVERIFY(!ShadowInbox::watching(kCarol));
        }
    }
};

QZ_TEST(ShadowInboxTest)
#include "shadow_inbox_test.moc"
