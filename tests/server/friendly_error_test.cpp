/*
 * Checks how raw error texts are turned into the short texts a user sees, and how three yes/no
 * functions classify a text. Tests come in pairs: a _data slot fills a table, and the slot of the
 * same name runs once for each row of it. The display language is process-wide state that the
 * tests share; two tests switch it inside the slot, and cleanup puts it back to zh. Expected texts
 * are written as Chinese source texts, so under another language they must go through L() before
 * being compared.
 */
#include <QRegularExpression>
#include <QTest>

#include "qz_test.h"
#include "base/l10n.h"
#include "server/friendly_error.h"

using namespace qz;

// QtTest runs the private slots as tests, except the reserved names initTestCase and cleanup and
// those ending in _data, which it pairs with their test.
class FriendlyErrorTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    // Runs after each data row, also when a failed check returned early, so a row that switched
    // the language cannot affect the next one.
    void cleanup() { qz::qzApplyLang(qz::QzLang::zh); }
    void rules_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "  " << "";
        // The exact name is found after trimming. The next row has the same name in lower case and
        // expects a different text, because the name lookup respects case and the text falls
        // through to the rule for "token".
        QTest::newRow("name, trimmed") << "  TokenExpiredError " << "登录已过期，请重新登录";
        QTest::newRow("name in other case reaches token rule") << "tokenexpirederror" << "登录已失效，请重新登录";
        QTest::newRow("name table Chinese key") << "服务器繁忙，请稍后操作" << "服务器繁忙，请稍后操作";
        QTest::newRow("name qznewdevice") << "qznewdevice" << "新设备需要邮箱验证码";
        QTest::newRow("name last row") << "新设备需要邮箱验证码" << "新设备需要邮箱验证码";
        QTest::newRow("name AddBlackUserError") << "AddBlackUserError" << "拉黑没有成功";
        QTest::newRow("restriction token any case") << "send failed: QzAccountMuted (until tomorrow)"
                                                    << "账号异常，暂时不能发消息。如有疑问，请联系官方客服邮箱（在「设置 > 版本信息」里）。";
        // Both tokens are present and the group one stands first in the text, yet the deleted
        // account wins. The order in which the tokens are checked decides, not their position.
        QTest::newRow("restriction order") << "qzgroupmuted qzpeerdeleted" << "该账号已注销，不能再给他发消息";
        // A cancelled action is not an error to report, so a non-empty raw text gives an empty
        // result here.
        QTest::newRow("cancel") << "User cancelled the dialog" << "";
        QTest::newRow("no children") << "Picker has no children" << "这里没有可选择的内容";
        QTest::newRow("pick from child") << "cannot pick from child list" << "这里没有可选择的内容";
        QTest::newRow("camera") << "Camera access denied" << "没有相机权限";
        QTest::newRow("photos") << "photo library permission missing" << "没有相册权限";
        // This text also mentions a permission, so the device rules have to be tried before the
        // general permission rule, which would answer with the vaguer text.
        QTest::newRow("microphone") << "microphone: Permission required" << "没有麦克风权限";
        QTest::newRow("permission denied") << "Permission denied" << "没有权限";
        QTest::newRow("not authorized") << "user is not authorized" << "没有权限";
        QTest::newRow("blocked by peer") << "message blocked by peer" << "你已经被对方拉黑";
        QTest::newRow("already black") << "user already in black list" << "已经在黑名单里";
        QTest::newRow("add_black") << "add_black failed" << "拉黑没有成功";
        QTest::newRow("timeout") << "TimeoutException after 0:00:20" << "请求超时，请稍后再试";
        // The raw text holds Chinese but wraps a technical error. The network rule must come
        // before the one that keeps Chinese texts, or the address and exception name would reach
        // the user.
        QTest::newRow("wrapped connect failure") << "连不上 http://x/（SocketException: Connection refused）" << "网络异常，请检查";
        QTest::newRow("failed host lookup") << "Failed host lookup: 'x'" << "网络异常，请检查";
        QTest::newRow("connection reset") << "Connection reset by peer" << "网络异常，请检查";
        QTest::newRow("password wrong") << "password is wrong" << "邮箱或密码不对";
        // The word "password" does not suffice for the wrong-password text. This sentence matches
        // no rule and gets the general one.
        QTest::newRow("password alone") << "please choose a stronger password" << "操作没有完成";
        QTest::newRow("token") << "invalid token" << "登录已失效，请重新登录";
        // The four verification code rows go from specific to general: the frequent, expired and
        // used cases must be tried before the bare code rule, since their texts contain the same
        // words.
        QTest::newRow("verify code frequent") << "verify code sent too frequently" << "发送太频繁，稍后再试";
        QTest::newRow("verifycode expired") << "VerifyCode expired" << "验证码已过期，请重新发送";
        QTest::newRow("verifycode used") << "verifycode was used" << "验证码已使用，请重新发送";
        QTest::newRow("verifycode alone") << "bad verifycode" << "验证码不对";
        QTest::newRow("account not found") << "Account not found" << "这个邮箱还没注册";
        QTest::newRow("email unregistered") << "email unregistered" << "这个邮箱还没注册";
        QTest::newRow("Chinese kept") << " 群已满 " << "群已满";
        // The last three rows fix the fallback: a text with Latin letters is replaced by the
        // general message, while one with only digits or punctuation comes back trimmed, so " 404
        // " gives "404".
        QTest::newRow("Latin letters") << "Something odd happened" << "操作没有完成";
        QTest::newRow("digits only") << " 404 " << "404";
        QTest::newRow("punctuation only") << "--?" << "--?";
    }
    void rules() {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        // The language is zh here, so the result can be compared with the source text directly,
        // without L().
        QCOMPARE(friendlyError(raw), expected);
    }

    // A text that is already friendly passes through the toast's second run unchanged.
    void friendlyTextsAreStable_data() {
        QTest::addColumn<QString>("raw");
        // The last entry becomes an empty text on the first run, so the second run is also tried
        // on empty input.
        for (const char* raw : {"TokenExpiredError", "qzaccountblocked", "VerifyCodeUsed", "connection refused", "User cancelled"})
            QTest::newRow(raw) << QString::fromUtf8(raw);
    }
    void friendlyTextsAreStable() {
        QFETCH(QString, raw);
        // The first result is not checked against a wanted text here; a wrong but stable text
        // passes this test and has to be caught by rules().
        const QString once = friendlyError(raw);
        QCOMPARE(friendlyError(once), once);
    }

    // Every server error name and restriction token reads in English under English: none of the
    // table's texts is left in Chinese (as a missing or self-translated entry leaves it).
    void namesReadInEnglish_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected"); // "": only that it is English
        QTest::newRow("already friends") << "RelationshipAlreadyError" << "You're already friends";
        QTest::newRow("not friends") << "NotFriendError" << "You aren't friends yet";
        QTest::newRow("no such user") << "UserNotExistError" << "No such user";
        QTest::newRow("no permission") << "NoPermissionError" << "You don't have permission to do that";
        QTest::newRow("group muted") << "GroupMutedError" << "The group owner has muted everyone";
        QTest::newRow("signed in elsewhere") << "TokenKickedError" << "This account signed in on another device";
        QTest::newRow("sign-in expired") << "TokenExpiredError" << "Your sign-in has expired. Please sign in again";
        QTest::newRow("server busy") << "DatabaseError" << "The server is busy. Please try again later";
        QTest::newRow("file expired") << "FileUploadedExpiredError" << "The file has expired";
        // These rows leave expected empty, so they prove that a translation exists but not what it
        // says. A new name in the server table needs a row here to be covered.
        for (const char* name :
             {"BlockedByPeer", "AlreadyInBlackList", "AddBlackError", "AddBlackUserError", "CanNotAddYourselfError", "ArgsError",
              "UserNotFoundError", "RecordNotFoundError", "NotInGroupYetError", "DismissedAlreadyError", "GroupNotFoundError",
              "JoinGroupError", "AlreadyInGroupError", "GroupCountLimitError", "GroupMemberMutedError", "DuplicateKeyError",
              "TokenInvalidError", "TokenNotExistError", "ConnOverMaxNumLimit", "ServerInternalError", "CallbackError",
              "ErrVerifyCodeNotMatch", "VerifyCodeNotMatch", "ErrVerifyCodeExpired", "VerifyCodeExpired", "ErrVerifyCodeUsed",
              "VerifyCodeUsed", "ErrVerifyCodeSendFrequently", "VerifyCodeSendFrequently", "ErrAccountNotFound", "AccountNotFound",
              "ErrPassword", "PasswordError", "QzMomentInvalid", "QzMomentGone", "QzMomentNotFriend", "QzMomentBusy", "QzBusy",
              "服务器繁忙，请稍后操作", "qznewdevice", "新设备需要邮箱验证码", "qzaccountmuted", "qzaccountblocked", "qzpeerdeleted",
              "qzsystemlimit", "qzgroupfrozen", "qzgroupmuted", "qzgrouplocked"})
            QTest::newRow(name) << QString::fromUtf8(name) << QString();
    }
    void namesReadInEnglish() {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        // The switch has to be made in the slot. The _data function runs once before all rows, and
        // cleanup returns to zh after each, so a switch there would last for the first row at
        // most.
        qzApplyLang(QzLang::en);
        const QString text = friendlyError(raw);
        // The range covers the common Chinese ideographs but not full-width punctuation, so a
        // leftover "，" alone would go unnoticed. Being static, the pattern is compiled once for
        // all rows.
        static const QRegularExpression chinese(QStringLiteral("[\\x{3400}-\\x{9fff}]"));
        // Emptiness is tested as well because an empty text contains no Chinese and would
        // otherwise pass.
        QVERIFY2(!text.isEmpty() && !text.contains(chinese), qPrintable(raw + QStringLiteral(" -> ") + text));
        if (!expected.isEmpty()) QCOMPARE(text, expected);
    }

    // A text the app already made for the user, in any language and with its values filled in,
    // passes unchanged (the toast runs every text through here once more); raw texts still go by
    // the rules. "made" rows are built with L() in that language; "=" expects the text unchanged,
    // anything else is the source of the expected text.
    void finishedTexts_data() {
        // The language travels through the table as an int and is cast back to QzLang in the slot.
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fill");
        QTest::addColumn<QString>("expected");
        const int en = int(QzLang::en), ja = int(QzLang::ja), hant = int(QzLang::zhHant), zh = int(QzLang::zh);
        QTest::newRow("en whole") << en << true << "已经是最新版了" << QStringList{} << "=";
        // Under English this becomes a text about the microphone, which the rules would rewrite.
        // It stays unchanged only if finished texts are recognised before the rules run.
        QTest::newRow("en whole the rules would change") << en << true << "需要麦克风权限" << QStringList{} << "=";
        QTest::newRow("en whole with a rule word") << en << true << "邮箱或密码不对，请再试一次" << QStringList{} << "=";
        QTest::newRow("en one value") << en << true << "最新版本是 %s，现在去更新吗？" << QStringList{"1.2.0"} << "=";
        QTest::newRow("en two values") << en << true << "%s 已同意 %s 版" << QStringList{"2025-01-05", "3"} << "=";
        QTest::newRow("en value with letters") << en << true << "如有疑问，请联系官方客服：%s" << QStringList{"help@mivora.test"} << "=";
        // This and the next two rows are near misses: they resemble a filled template but must not
        // count as finished, so they end in the general message.
        QTest::newRow("en slot left empty") << en << false << "Agreed on  to version 3" << QStringList{} << "操作没有完成";
        QTest::newRow("en only the start") << en << false << "Agreed on Monday" << QStringList{} << "操作没有完成";
        QTest::newRow("en short template takes nothing") << en << false << "ID card expired" << QStringList{} << "操作没有完成";
        QTest::newRow("en raw") << en << false << "Something odd happened" << QStringList{} << "操作没有完成";
        QTest::newRow("en raw name") << en << false << "TokenExpiredError" << QStringList{} << "登录已过期，请重新登录";
        QTest::newRow("en raw cancel") << en << false << "User cancelled" << QStringList{} << "";
        // An untranslated source text is not finished under English. The wanted result is its
        // translation, since expected goes through L() below.
        QTest::newRow("en Chinese source") << en << false << "已经是最新版了" << QStringList{} << "已经是最新版了";
        QTest::newRow("ja kana and Latin") << ja << true << "更新 Mivora" << QStringList{} << "=";
        QTest::newRow("ja one value") << ja << true << "最新版本是 %s，现在去更新吗？" << QStringList{"1.2.0"} << "=";
        QTest::newRow("ja raw") << ja << false << "Something odd happened" << QStringList{} << "操作没有完成";
        QTest::newRow("zhHant whole") << hant << true << "需要麦克风权限" << QStringList{} << "=";
        QTest::newRow("zh whole") << zh << true << "需要麦克风权限" << QStringList{} << "=";
        QTest::newRow("zh raw English still by the rules") << zh << false << "Microphone access needed" << QStringList{} << "没有麦克风权限";
    }
    void finishedTexts() {
        QFETCH(int, lang);
        QFETCH(bool, made);
        QFETCH(QString, text);
        QFETCH(QStringList, fill);
        QFETCH(QString, expected);
        // Must come before the calls of L(), which give the text in the current language.
        qzApplyLang(QzLang(lang));
        if (made) {
            const QString source = text;
            // The number of fill values picks the form of L(): none, one or two. A row with three
            // values would lose the third.
            text = fill.isEmpty() ? L(source) : fill.size() == 1 ? L(source, fill[0]) : L(source, fill[0], fill[1]);
            // Without a translation L() would hand back the source and the row would no longer
            // test a translated text, so it fails here with a clear message. In zh the two are
            // equal by design.
            if (lang != int(QzLang::zh)) QVERIFY2(text != source, qPrintable(source + " has no translation"));
        }
        // Three cases: "=" wants the text itself, an empty expected wants an empty result, and
        // anything else is translated first. The row "en raw name", for example, wants the English
        // form of its Chinese text.
        const QString want = expected == QLatin1String("=") ? text.trimmed() : (expected.isEmpty() ? QString() : L(expected));
        QCOMPARE(friendlyError(text), want);
        // The classification must agree with the conversion: true for the "=" rows and false for
        // the others, including the Chinese source under English.
        QCOMPARE(isFinishedText(text), expected == QLatin1String("="));
    }

    void restriction_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("whole text") << "全员禁言中" << true;
        QTest::newRow("long text") << "账号异常，请联系官方客服邮箱（在「设置 > 版本信息」里）。" << true;
        // The comparison is with the whole text, so a prefix in front of a restriction text makes
        // it false. The raw token in the next row is not accepted either.
        QTest::newRow("contained only") << "发送失败：全员禁言中" << false;
        QTest::newRow("token is not the text") << "qzgroupmuted" << false;
        QTest::newRow("other") << "网络异常，请检查" << false;
    }
    void restriction() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(isRestrictionText(text), expected);
    }

    // Unlike the restriction check, this one looks for the token or the source text anywhere
    // inside the text, and the token in any case.
    void newDevice_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("token upper case") << "ERR: QZNEWDEVICE" << true;
        QTest::newRow("source text inside") << "登录失败：新设备需要邮箱验证码。" << true;
        // Evaluated while the table is built, when the language is zh, so the row holds the
        // Chinese source text.
        QTest::newRow("friendly of the name") << friendlyError("qznewdevice") << true;
        QTest::newRow("other") << "邮箱或密码不对" << false;
    }
    void newDevice() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(isNewDeviceLogin(text), expected);
    }
};

// The .moc include after this line supplies the meta-object code of a Q_OBJECT class declared in a
// .cpp file, so it has to follow the class.
QZ_TEST(FriendlyErrorTest)
#include "friendly_error_test.moc"
