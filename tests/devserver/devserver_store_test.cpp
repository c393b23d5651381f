// Users, tokens and the database under the routes: what modules build on.

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "dev_fixture.h"
#include "dev_server.h"
#include "im_store.h"
#include "im_store_msg.h"
#include "qz_test.h"

using namespace qz::dev;

// Checks accounts, sign-in tokens and the database by calling the backend's objects directly,
// reached through TestServer's arrow operator, and not by requesting routes. A test builds its own
// server, whose seed provides Alice, Bob and Carol. The restart test builds two in turn on one
// database file, and the demo test compares a plain server with one given a seed file. Expected
// failures are checked by error code or exception type.
class DevServerStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seededAccounts();
    void passwordsAreSaltedHashes();
    void createUser();
    void tokenPayloadCarriesUserAndPlatform();
    void newSignInKicksItsPlatformOnly();
    void revokeByPlatform();
    void tokensAndDataSurviveARestart();
    void queriesBindValues();
    void transactionRollsBack();
    void demoSeedOnlyWhenAsked();
};

void DevServerStoreTest::seededAccounts() {
    TestServer srv;
    QVERIFY(srv->freshDatabase());
    // The address is looked up with spaces around it and in mixed case, and must still match the
    // stored lower-case form.
    const auto alice = srv->users().byEmail(QStringLiteral("  ALICE@Mivora.TEST "));
    QVERIFY(alice);
    QCOMPARE(alice->userID, QString::fromLatin1(demo::kAliceID));
    QCOMPARE(alice->email, QString::fromLatin1(demo::kAlice));
    QVERIFY(srv->users().checkPassword(demo::kAliceID, demo::kAlicePassword));
    QVERIFY(!srv->users().checkPassword(demo::kAliceID, demo::kBobPassword));
    QVERIFY(srv->users().checkPassword(demo::kBobID, demo::kBobPassword));
    QCOMPARE(srv.userID(demo::kCarol), QString::fromLatin1(demo::kCarolID));
    // The friendship pairs are there for the module that keeps friends.
    const Json& friends = srv->seed()["friends"];
    QVERIFY(friends.is_array() && !friends.empty());
    QCOMPARE(friends[0], Json::array({demo::kAliceID, demo::kBobID}));
    QCOMPARE(srv->users().byID(demo::kBobID)->publicInfo()["nickname"], "Bob");
    // What other users may see of an account leaves out its e-mail address.
    QVERIFY(!srv->users().byID(demo::kBobID)->publicInfo().contains("email"));
}

void DevServerStoreTest::passwordsAreSaltedHashes() {
    TestServer srv;
    // The second account gets Alice's password on purpose: only a salt of its own can make the two
    // stored hashes differ.
    srv->users().create(QStringLiteral("twin@mivora.test"), demo::kAlicePassword, QStringLiteral("Twin"));
    // The query sets no order, which does no harm because both rows hold the same password and the
    // checks suit either one.
    const auto rows = srv->db().rows(QStringLiteral("SELECT email, password_hash FROM users WHERE email IN (?, ?)"),
                                     {QString::fromLatin1(demo::kAlice), QStringLiteral("twin@mivora.test")});
    QCOMPARE(rows.size(), 2);
    const QString a = rows[0].value(QStringLiteral("password_hash")).toString();
    const QString b = rows[1].value(QStringLiteral("password_hash")).toString();
    QVERIFY(a.startsWith(QStringLiteral("pbkdf2-sha256$")));
    QVERIFY(!a.contains(QLatin1String(demo::kAlicePassword)));
    QVERIFY(a != b);  // same password, different salt
    // Stored text that can't be read as a hash has to give false. The second sample has the right
    // prefix but a negative number after it, so the prefix alone is not enough.
    QVERIFY(!Users::verifyPassword(QStringLiteral("x"), QStringLiteral("garbage")));
    QVERIFY(!Users::verifyPassword(QStringLiteral("x"), QStringLiteral("pbkdf2-sha256$-5$AA==$AA==")));
}

void DevServerStoreTest::createUser() {
    TestServer srv;
    const User u = srv->users().create(QStringLiteral(" New@Mivora.test"), QStringLiteral("pw123456"), QStringLiteral("新人"));
    QCOMPARE(u.userID.size(), 10);
    QCOMPARE(u.email, QStringLiteral("new@mivora.test"));
    QCOMPARE(srv->users().byID(u.userID)->nickname, QStringLiteral("新人"));
    // A try block is used instead of the throw macro, because the error code matters and not just
    // the exception type: 1003 for a taken address, 1001 for a missing password.
    try {
        srv->users().create(QStringLiteral("NEW@mivora.test"), QStringLiteral("x"), QString());
        QFAIL("a second account with the same e-mail");
    } catch (const ApiError& e) {
        QCOMPARE(e.errCode, 1003);
    }
    try {
        srv->users().create(QStringLiteral("x@mivora.test"), QString(), QString());
        QFAIL("an account without a password");
    } catch (const ApiError& e) {
        QCOMPARE(e.errCode, 1001);
    }
    srv->users().setEmail(u.userID, QStringLiteral("Moved@mivora.test"));
    QVERIFY(srv->users().byEmail(QStringLiteral("moved@mivora.test")));
    // Changing an address obeys the same uniqueness as creating an account: Bob's is taken.
    QVERIFY_THROWS_EXCEPTION(ApiError, srv->users().setEmail(u.userID, QString::fromLatin1(demo::kBob)));
    srv->users().setPassword(u.userID, QStringLiteral("other999"));
    QVERIFY(srv->users().checkPassword(u.userID, QStringLiteral("other999")));
}

void DevServerStoreTest::tokenPayloadCarriesUserAndPlatform() {
    TestServer srv;
    const QString token = srv.signInToken(demo::kAlice, 5);
    const QList<QByteArray> parts = token.toLatin1().split('.');
    QCOMPARE(parts.size(), 3);
    // The token has three parts separated by dots, and the middle one is base64url-encoded JSON.
    // It can be read without a key, so this looks at the contents only; checkToken() does the
    // verifying.
    const auto payload = Json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding).toStdString());
    QCOMPARE(payload["UserID"], demo::kAliceID);
    QCOMPARE(payload["PlatformID"], 5);
    const TokenCheck ok = srv->checkToken(token, TokenKind::Im);
    QVERIFY(ok.ok());
    QCOMPARE(ok.platformID, 5);
    // The same valid token fails with 1502 when checked as the other kind, while an empty one
    // gives 1507, so callers can tell the cases apart.
    QCOMPARE(srv->checkToken(token, TokenKind::Account).errCode, 1502);
    QCOMPARE(srv->checkToken(QString(), TokenKind::Im).errCode, 1507);
    // Two sign-ins in a row for the same account and platform must still give different tokens;
    // otherwise the older could not be ended without the newer.
    QVERIFY(srv.newSignInToken(demo::kAlice) != srv.newSignInToken(demo::kAlice));
}

// One sign-in per platform: a new IM token kicks the account's earlier IM tokens of its platform
// and nothing else (another platform, the account API's token, another account).
void DevServerStoreTest::newSignInKicksItsPlatformOnly() {
    TestServer srv;
    const QString desktop = srv.signInToken(demo::kAlice, 5);
    const QString phone = srv.signInToken(demo::kAlice, 2);
    const QString chat = srv.accountToken(demo::kAlice, 5);
    const QString bob = srv.signInToken(demo::kBob, 5);
    // This is the second IM sign-in for Alice on platform 5. Only desktop shares its account,
    // platform and kind; phone, chat and bob each differ in one of them.
    const QString again = srv.newSignInToken(demo::kAlice, 5);
    QCOMPARE(srv->checkToken(desktop, TokenKind::Im).errCode, 1506);
    for (const QString& live : {again, phone, bob}) QVERIFY(srv->checkToken(live, TokenKind::Im).ok());
    QVERIFY(srv->checkToken(chat, TokenKind::Account).ok());
    // The same again on platform 2: now phone ends with 1506, while the newer token of platform 5
    // stays valid.
    const QString phoneAgain = srv.newSignInToken(demo::kAlice, 2);
    QCOMPARE(srv->checkToken(phone, TokenKind::Im).errCode, 1506);
    for (const QString& live : {again, phoneAgain}) QVERIFY(srv->checkToken(live, TokenKind::Im).ok());
}

void DevServerStoreTest::revokeByPlatform() {
    TestServer srv;
    const QString desktop = srv.signInToken(demo::kAlice, 5);
    const QString phone = srv.signInToken(demo::kAlice, 2);
    const QString chat = srv.accountToken(demo::kAlice, 5);
    const QString bob = srv.signInToken(demo::kBob, 5);
    // The result is the number of tokens ended. It is 1, since the account token of the same user
    // and platform is of another kind and not counted.
    QCOMPARE(srv->revokeTokens(demo::kAliceID, 5, TokenKind::Im), 1);
    QCOMPARE(srv->checkToken(desktop, TokenKind::Im).errCode, 1506);
    QVERIFY(srv->checkToken(phone, TokenKind::Im).ok());
    QVERIFY(srv->checkToken(chat, TokenKind::Account).ok());
    QVERIFY(srv->checkToken(bob, TokenKind::Im).ok());
    // Ends one token by its own text, with no need to name the user or platform.
    QVERIFY(srv->tokens().revokeToken(phone));
    QCOMPARE(srv->checkToken(phone, TokenKind::Im).errCode, 1506);
}

void DevServerStoreTest::tokensAndDataSurviveARestart() {
    QTemporaryDir dir;
    DevServerOptions opts;
    // The "db" folder does not exist yet, so opening the database has to create it.
    opts.databasePath = dir.filePath(QStringLiteral("db/dev.sqlite"));
    QString token;
    {
        // The block destroys the first server before the second opens the same file, so whatever
        // the second one knows was read from disk.
        TestServer first(opts);
        QVERIFY(first->freshDatabase());
        token = first.signInToken(demo::kBob);
        first->users().update(demo::kBobID, QStringLiteral("Bobby"));
    }
    TestServer second(opts);
    // An existing database is not reported as fresh, and the nickname changed above must not be
    // overwritten by the seed.
    QVERIFY(!second->freshDatabase());
    QVERIFY(second->checkToken(token, TokenKind::Im).ok());
    QCOMPARE(second->users().byID(demo::kBobID)->nickname, QStringLiteral("Bobby"));
    QCOMPARE(second->users().all().size(), 3);  // the seed is not applied twice
}

void DevServerStoreTest::queriesBindValues() {
    TestServer srv;
    // Pasted into a statement, this text would close the string and drop the table. As a bound
    // value it is stored and read back unchanged.
    const QString evil = QStringLiteral("x'); DROP TABLE users; --");
    srv->users().update(demo::kCarolID, evil);
    QCOMPARE(srv->users().byID(demo::kCarolID)->nickname, evil);
    QVERIFY(srv->db().hasTable(QStringLiteral("users")));
    // The same idea for a lookup: pasted in, the condition would be true for all rows and return
    // an account, but as a value it matches nobody.
    QVERIFY(!srv->users().byEmail(QStringLiteral("' OR '1'='1")));
    QVERIFY_THROWS_EXCEPTION(DbError, srv->db().exec(QStringLiteral("SELECT * FROM no_such_table")));
}

void DevServerStoreTest::transactionRollsBack() {
    TestServer srv;
    Db& db = srv->db();
    db.exec(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.transaction([&] {
        db.exec(QStringLiteral("INSERT INTO t VALUES (?)"), {1});
        // The inner transaction ends normally, but the outer one then throws. Both rows have to
        // vanish, so an inner transaction must not commit on its own.
        db.transaction([&] { db.exec(QStringLiteral("INSERT INTO t VALUES (?)"), {2}); });
        throw std::runtime_error("abort");
    }));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
    // A new transaction has to work after the rollback. The count is then 1, the row with 3,
    // because 1 and 2 were undone.
    db.transaction([&] { db.exec(QStringLiteral("INSERT INTO t VALUES (?)"), {3}); });
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1);
}

// The demo seed is for local runs: a group of the three seeded users and a few messages in it and
// between Alice and Bob; a backend not asked for it (every test's) has none of them.
void DevServerStoreTest::demoSeedOnlyWhenAsked() {
    const QString alice = QString::fromLatin1(demo::kAliceID);
    const QString bob = QString::fromLatin1(demo::kBobID);
    const QString carol = QString::fromLatin1(demo::kCarolID);
    {
        TestServer plain;
        // ImStore::of() takes the backend by reference, while the fixture hands it out as a
        // pointer through its arrow operator, hence the explicit call.
        QVERIFY(ImStore::of(*plain.operator->()).maxSeqs(alice).empty());
        QCOMPARE(plain->db().scalar(QStringLiteral("SELECT COUNT(*) FROM im_groups")).toInt(), 0);
    }
    DevServerOptions options;
    options.demoSeedPath = QStringLiteral(MIVORA_DEVSERVER_DATA "/demo_seed.json");
    TestServer srv(options);
    ImStore& store = ImStore::of(*srv.operator->());
    const QString group = ImStore::groupConversationID(QStringLiteral("3000000001"));
    const QString direct = ImStore::singleConversationID(alice, bob);
    const auto seqs = store.maxSeqs(alice);
    QCOMPARE(seqs.at(group), 4);
    QCOMPARE(seqs.at(direct), 4);
    // Carol has just the group conversation, as the direct messages are between Alice and Bob.
    QCOMPARE(store.maxSeqs(carol).size(), size_t(1));
    QCOMPARE(srv->db().scalar(QStringLiteral("SELECT COUNT(*) FROM im_group_members WHERE group_id = '3000000001'")).toInt(), 3);
    // Sent in the past, oldest first, and each as the app reads a text.
    const auto first = store.message(direct, 1);
    // Numbers within a conversation start at 1, so 1 is the oldest message and 4, the highest
    // number found above, is the newest.
    const auto last = store.message(direct, 4);
    QVERIFY(first && last);
    QVERIFY(first->sendTime < last->sendTime && last->sendTime <= qz::Clock::now());
    // The stored content is itself a JSON text whose "content" field holds the words, so it is
    // parsed before comparing.
    QCOMPARE(QString::fromStdString(Json::parse(last->content.toStdString())["content"].get<std::string>()), QStringLiteral("明天见，别迟到哦"));
}

QZ_TEST(DevServerStoreTest)
#include "devserver_store_test.moc"
