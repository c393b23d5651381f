// The codes that name a person: user codes in their three forms, contact-card codes, the user
// link and the custom-ID rule, read from texts a camera or a click may hand over.

#include <QTest>

#include "base/l10n.h"
#include "chat/qz_id.h"
#include "qz_test.h"
#include "server/endpoints.h"
#include "server/social_api_records.h"

using namespace qz;

// Feeds texts to the readers of user and card codes and compares each result with the ID the text
// should yield. Qt Test runs a test method once for each row of its _data method; an empty
// expected ID means the text yields none. The rows pin where the forms differ: the characters and
// length of an ID, the scheme and host that count, and whether padding is trimmed. The link test
// goes the other way and reads back a link it has just built.
class QzIdTest : public QObject {
    Q_OBJECT
    static QString site() { return QStringLiteral("https://") + Endpoints::site(); }

private slots:
    // customIdError compares a Chinese error text word for word, so the language is fixed once
    // before the first test runs.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void userCode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("user"); // "" names nobody
        const QString s = site();
        const QString upperSite = QStringLiteral("HTTPS://") + Endpoints::site().toUpper();
        QTest::newRow("prefix") << "mivora:u:abc123" << "abc123";
        QTest::newRow("prefix, ID padded, text padded") << "  mivora:u:  Bob_7 \n" << "Bob_7";
        QTest::newRow("prefix, nothing") << "mivora:u:" << "";
        QTest::newRow("prefix, spaces, then a path form") << "mivora:u:   " << "";
        QTest::newRow("prefix, ID with a space inside") << "mivora:u:ab cd" << "";
        // U+202E reverses the display order of what follows it, so an ID holding it would look
        // like another one. The whole code is refused rather than stripped of the mark.
        QTest::newRow("prefix, ID with a direction mark") << QStringLiteral("mivora:u:ab\u202Ecd") << "";
        QTest::newRow("prefix, ID with a control char") << QStringLiteral("mivora:u:ab\u0007cd") << "";
        QTest::newRow("prefix, 64 units") << "mivora:u:" + QString(64, u'x') << QString(64, u'x');
        QTest::newRow("prefix, 65 units") << "mivora:u:" + QString(65, u'x') << "";
        QTest::newRow("app open, query") << "mivora://open?u=Z9" << "Z9";
        // In a query a plus stands for a space, so the value reads as " Z9 " and is trimmed to Z9.
        QTest::newRow("app open, padded query") << "mivora://open?u=+Z9+" << "Z9";
        QTest::newRow("app, other host") << "mivora://elsewhere?u=Z9" << "";
        // With the app scheme, a host other than open still gives an ID when it holds the product
        // name and the path has the /u/ form. The row above has neither.
        QTest::newRow("app, other host holding the product, user path") << "mivora://mivora-x/u/Z9" << "Z9";
        QTest::newRow("site query") << s + "/?u=Bob42" << "Bob42";
        QTest::newRow("site query, upper-case scheme and host") << upperSite + "/?u=Bob42" << "Bob42";
        QTest::newRow("site query, 33 characters") << s + "/?u=" + QString(33, u'a') << "";
        QTest::newRow("site query with underscore") << s + "/?u=a_b" << "";
        // A query value the site rule refuses does not end the reading: the ID in the /u/ path
        // still counts, a_b here and p7 in the next row.
        QTest::newRow("site query with underscore, user path") << "https://www.mivora.app/u/a_b?u=a_b" << "a_b";
        QTest::newRow("site query, 33 characters, user path") << "https://www.mivora.app/u/p7?u=" + QString(33, u'a') << "p7";
        QTest::newRow("bare path") << "u/carol7" << "carol7";
        QTest::newRow("bare absolute path") << "/u/carol7" << "carol7";
        QTest::newRow("path with more segments") << "https://www.mivora.app/u/carol7/x" << "carol7";
        QTest::newRow("path, empty second segment") << "https://www.mivora.app/u/" << "";
        QTest::newRow("path on another host") << "https://evil.example/u/carol7" << "";
        // The escapes decode to U+200B, a zero-width space. The check has to see the decoded ID,
        // since the escaped form holds only visible characters.
        QTest::newRow("path, ID of spaces and a format char") << "https://mivora.app/u/a%E2%80%8Bb" << "";
        QTest::newRow("path, 65 units") << "https://mivora.app/u/" + QString(65, u'y') << "";
        QTest::newRow("not a URI") << "hello there" << "";
        QTest::newRow("empty") << "" << "";
    }
    void userCode() {
        QFETCH(QString, text);
        QFETCH(QString, user);
        QCOMPARE(qzQrUserID(text).value_or(QString()), user);
    }

    void cardCode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("card");
        const QString s = site();
        QTest::newRow("site path, 12 characters") << s + "/c/abcdefghij12" << "abcdefghij12";
        QTest::newRow("site path, trailing slash") << s + "/c/abcdefghij12/" << "";
        QTest::newRow("site path, 11 characters") << s + "/c/abcdefghij1" << "";
        QTest::newRow("site path, 33 characters") << s + "/c/" + QString(33, u'k') << "";
        QTest::newRow("site query") << s + "/?c=card_code-0001" << "card_code-0001";
        QTest::newRow("site query, upper-case host") << QStringLiteral("HTTPS://") + Endpoints::site().toUpper() + "/?c=card_code-0001"
                                                      << "card_code-0001";
        QTest::newRow("app scheme, any host") << "mivora://whatever?c=card_code-0001" << "card_code-0001";
        // Unlike the user ID in an app link, a card code is not trimmed: the leading plus gets it
        // refused.
        QTest::newRow("app scheme, padded value") << "mivora://open?c=+card_code-0001" << "";
        QTest::newRow("other host, query") << "https://evil.example/?c=card_code-0001" << "";
        QTest::newRow("other host, path") << "https://evil.example/c/card_code-0001" << "";
        QTest::newRow("app scheme, path") << "mivora://open/c/card_code-0001" << "";
    }
    void cardCode() {
        QFETCH(QString, text);
        QFETCH(QString, card);
        QCOMPARE(qzCardCode(text).value_or(QString()), card);
    }

    void publicIdAndLink() {
        QCOMPARE(qzPublicIdOf(QStringLiteral("   "), QStringLiteral("u1")), QStringLiteral("u1"));
        QCOMPARE(qzPublicIdOf(QStringLiteral(" alias9 "), QStringLiteral("u1")), QStringLiteral("alias9"));
        // The outer blanks go first, then the rest is encoded for a query: the inner space becomes
        // a plus and & becomes %26, since a bare & would end the value early.
        QCOMPARE(qzUserLink(QStringLiteral("  a b&c ")), site() + QStringLiteral("/?u=a+b%26c"));
        // The link reads back as the ID it carries.
        QCOMPARE(qzQrUserID(qzUserLink(QStringLiteral(" Bob42 "))).value_or(QString()), QStringLiteral("Bob42"));
    }

    void customIdError_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces") << "   " << false;
        QTest::newRow("4 mixed case") << "aB3z" << false;
        // This is 18 characters as typed and 16 once trimmed, so the length limit applies after
        // trimming.
        QTest::newRow("16, padded") << " " + QString(16, u'Q') + " " << false;
        QTest::newRow("3") << "abc" << true;
        QTest::newRow("17") << QString(17, u'a') << true;
        QTest::newRow("dash") << "abcd-1" << true;
        QTest::newRow("underscore") << "abcd_1" << true;
        QTest::newRow("non-ASCII letter") << QStringLiteral("abcdé") << true;
    }
    void customIdError() {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        const std::optional<QString> error = qzCustomIdError(text);
        QCOMPARE(error.has_value(), refused);
        // A failed QCOMPARE returns from the test, so error is known to hold a value when it is
        // read here.
        if (refused) QCOMPARE(*error, QStringLiteral("自定义 ID 只能用 4 到 16 位英文或数字"));
    }
};
QZ_TEST(QzIdTest)

#include "qz_id_test.moc"
