// The UI language, the look-up with its fallbacks, the filling of "%s", taking filled texts apart,
// dates, and the built-in tables themselves.

#include <QFontMetricsF>
#include <QFuture>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "qz_test.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/l10n_tables.h"

using namespace qz;

namespace {

// Restores the language state after each test, so the order of tests never matters.
struct LangGuard {
    // Resetting on entry as well lets a test start from the default state, whatever ran before it.
    LangGuard() { qzLangResetForTests(); }
    ~LangGuard() {
        // The places stand for English, Traditional Chinese and Japanese, in that order. Null
        // gives a language its built-in table back, which the tests after this one count on.
        overrideL10nTablesForTests(nullptr, nullptr, nullptr);
        qzLangResetForTests();
    }
};

} // namespace

// Checks the calls that views use through the texts they return: look-up by sense, filling,
// comparing, taking apart and dates. The language and its change counter are shared by the whole
// process, so init() and cleanup() reset them around each row. Tests that put in tables of their
// own also hold a LangGuard, whose destructor takes them out even when a failed QCOMPARE returns
// early.
class L10nLookupTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qzLangResetForTests(); }
    void cleanup() { qzLangResetForTests(); }

    void lookup_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        const QString group = QStringLiteral("群组");
        QTest::newRow("group en") << QzLang::en << group << QStringLiteral("Groups");
        QTest::newRow("group zhHant") << QzLang::zhHant << group << QStringLiteral("羣組");
        QTest::newRow("group ja") << QzLang::ja << group << QStringLiteral("グループ");
        // Chinese has no table of its own, as tablesAgree() shows, so the key itself is the
        // answer.
        QTest::newRow("group zh is the source") << QzLang::zh << group << group;
        // The space belongs to the key: 已编辑 with and without it are two entries, each with its own
        // spacing in the translation.
        QTest::newRow("edited with its space") << QzLang::en << QStringLiteral("已编辑 ") << QStringLiteral("edited ");
        QTest::newRow("edited without") << QzLang::en << QStringLiteral("已编辑") << QStringLiteral("edited");
        QTest::newRow("leading space key") << QzLang::en << QStringLiteral(" · 禁言") << QStringLiteral(" · muted");
        // Only a whole key counts. 禁言 is part of the key in the row above but has no entry of its
        // own, so it comes back unchanged.
        QTest::newRow("part of a key is no key") << QzLang::en << QStringLiteral("禁言") << QStringLiteral("禁言");
        QTest::newRow("error word en") << QzLang::en << QStringLiteral("密码不对") << QStringLiteral("Wrong passcode");
        QTest::newRow("error word ja") << QzLang::ja << QStringLiteral("密码不对") << QStringLiteral("パスコードが違います");
        QTest::newRow("matched word stays ja") << QzLang::ja << QStringLiteral("超时") << QStringLiteral("超时");
        QTest::newRow("error word zhHant") << QzLang::zhHant << QStringLiteral("密码不对") << QStringLiteral("密碼不對");
        QTest::newRow("not a key ja") << QzLang::ja << QStringLiteral("今天天气不错") << QStringLiteral("今天天气不错");
        // Traditional Chinese goes by its table as well: a text that is no key is not converted
        // character by character.
        QTest::newRow("not a key zhHant") << QzLang::zhHant << QStringLiteral("今天天气不错") << QStringLiteral("今天天气不错");
        QTest::newRow("empty") << QzLang::en << QString() << QString();
        // Without values the placeholder stays, in the place the translation gives it, so a text
        // can be looked up first and filled later.
        QTest::newRow("placeholder kept unfilled") << QzLang::ja << QStringLiteral("%s 位订阅者") << QStringLiteral("登録者 %s 人");
    }
    void lookup() {
        QFETCH(QzLang, lang);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        qzApplyLang(lang);
        QCOMPARE(L(source), expected);
    }

    // "关闭" closes a sheet, is a switch's off state and turns a setting off: each sense has its
    // own entry, and a sense no table knows gives the plain one. "成员" names the member list and
    // is a member's role.
    void senses_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::addColumn<QStringList>("expected"); // plain, off, turn off; the list, the role
        QTest::newRow("en") << QzLang::en << QStringList{"Close", "Off", "Turn off", "Members", "Member"};
        QTest::newRow("ja") << QzLang::ja << QStringList{"閉じる", "オフ", "オフにする", "メンバー", "メンバー"};
        // One word serves all three senses of 关闭 in Traditional Chinese, and one both senses of
        // 成员, so this row holds whether a sense has an entry or falls back to the plain one.
        QTest::newRow("zhHant") << QzLang::zhHant << QStringList{"關閉", "關閉", "關閉", "成員", "成員"};
        QTest::newRow("zh") << QzLang::zh << QStringList{"关闭", "关闭", "关闭", "成员", "成员"};
    }
    void senses() {
        QFETCH(QzLang, lang);
        QFETCH(QStringList, expected);
        qzApplyLang(lang);
        const QString close = QStringLiteral("关闭");
        const QString member = QStringLiteral("成员");
        // The outer parentheses keep the list together as one macro argument; braces alone would
        // not stop the preprocessor from splitting QCOMPARE at its commas.
        QCOMPARE((QStringList{L(close), L(close, LSense::off), L(close, LSense::turnOff), L(member), L(member, LSense::role)}), expected);
        // A text with no entry of that sense.
        QCOMPARE(L(QStringLiteral("保存"), LSense::off), L(QStringLiteral("保存")));
    }

    // The calls differ in the number and types of their values, which a column can't hold. A row
    // therefore gives only the language and the result, and fill() chooses the call by the row's
    // name.
    void fill_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number en") << QzLang::en << QStringLiteral("3 subscribers");
        QTest::newRow("number zh") << QzLang::zh << QStringLiteral("3 位订阅者");
        QTest::newRow("placeholder moved ja") << QzLang::ja << QStringLiteral("登録者 3 人");
        // Values go in one at a time, each into the first "%s" then in the text. "a%s" makes
        // "a%s-%s-%s", and "b" lands in the place that the first value brought along: "ab-%s-%s".
        QTest::newRow("value holding %s takes the next") << QzLang::zh << QStringLiteral("ab-%s-%s");
        // A default LArg ends the filling, so the "c" after it is not moved up into the second
        // place.
        QTest::newRow("missing value stops") << QzLang::zh << QStringLiteral("a-%s-%s");
        QTest::newRow("nullopt stops") << QzLang::zh << QStringLiteral("1-%s-%s");
        QTest::newRow("extra values dropped") << QzLang::zh << QStringLiteral("[1]");
        // The four values are a char literal, a UTF-16 literal, a QLatin1String and a qint64, so
        // the row also checks that each of these types is accepted.
        QTest::newRow("four values") << QzLang::zh << QStringLiteral("abc4");
        // The pattern ends in "%s%": the placeholder takes 42 and the last percent sign, with no s
        // after it, stays as text.
        QTest::newRow("lone percent") << QzLang::en << QStringLiteral("Downloading update 42%");
        // countL() takes a whole text of its own for a count of one, with the number written in
        // it, and fills the other pattern for the rest. English needs this for "subscriber" and
        // "subscribers"; the Chinese text for one reads the same either way.
        QTest::newRow("count of one en") << QzLang::en << QStringLiteral("1 subscriber");
        QTest::newRow("count of one zh") << QzLang::zh << QStringLiteral("1 位订阅者");
        QTest::newRow("count of two en") << QzLang::en << QStringLiteral("2 subscribers");
        QTest::newRow("two values in order ja") << QzLang::ja << QStringLiteral("パスワードは 6〜20 文字にしてください");
        // The pattern stays Chinese though English is applied, so a stored text does not depend on
        // the language of the one who stores it.
        QTest::newRow("storeL never translates") << QzLang::en << QStringLiteral("Ann 设置了 1 周后自动清理聊天记录");
        QTest::newRow("storeL fills two only") << QzLang::zh << QStringLiteral("1 2 %s");
    }
    void fill() {
        QFETCH(QzLang, lang);
        QFETCH(QString, expected);
        qzApplyLang(lang);
        // A row whose name matches no branch below leaves the result empty and fails the
        // comparison, so a row and its branch must be renamed together.
        const QByteArray row = QTest::currentDataTag();
        QString result;
        const QString subs = QStringLiteral("%s 位订阅者");
        const QString three = QStringLiteral("%s-%s-%s");
        // Three rows share this call, so it goes by the start of the name; a new row whose name
        // begins with "number" would land here too.
        if (row.startsWith("number") || row.startsWith("placeholder moved")) result = L(subs, 3);
        else if (row == "value holding %s takes the next") result = L(three, QStringLiteral("a%s"), QStringLiteral("b"));
        else if (row == "missing value stops") result = L(three, QStringLiteral("a"), LArg(), QStringLiteral("c"));
        else if (row == "nullopt stops") result = L(three, 1, std::nullopt, 3);
        else if (row == "extra values dropped") result = L(QStringLiteral("[%s]"), 1, 2, 3, 4);
        else if (row == "four values") result = L(QStringLiteral("%s%s%s%s"), "a", u"b", QLatin1String("c"), qint64(4));
        else if (row.startsWith("count of")) result = countL(row.contains("one") ? 1 : 2, QStringLiteral("1 位订阅者"), subs);
        else if (row == "lone percent") result = L(QStringLiteral("正在下载新版本 %s%"), 42);
        else if (row == "two values in order ja") result = L(QStringLiteral("密码需要 %s 到 %s 位"), 6, 20);
        else if (row == "storeL never translates")
            result = storeL(QStringLiteral("%s 设置了 %s后自动清理聊天记录"), QStringLiteral("Ann"), QStringLiteral("1 周"));
        else if (row == "storeL fills two only") result = storeL(QStringLiteral("%s %s %s"), 1, 2);
        QCOMPARE(result, expected);
    }

    // A language whose table lacks an entry shows English, then the source.
    void fallbackOrder() {
        LangGuard guard;
        const QString onlyEn = QStringLiteral("只有英文");
        const QString inAll = QStringLiteral("都有");
        const QString inNone = QStringLiteral("都没有");
        // The three tables differ on purpose: one key is in English alone, one in all of them and
        // one in none. Each look-up below therefore shows which step of the fallback answered.
        const L10nTable en = L10nTable::fromEntries({{onlyEn, QStringLiteral("English only")}, {inAll, QStringLiteral("all")}});
        const L10nTable ja = L10nTable::fromEntries({{inAll, QStringLiteral("全部")}});
        const L10nTable hant = L10nTable::fromEntries({{inAll, QStringLiteral("都有了")}});
        overrideL10nTablesForTests(&en, &hant, &ja);
        qzApplyLang(QzLang::ja);
        QCOMPARE(L(onlyEn), QStringLiteral("English only"));
        QCOMPARE(L(inAll), QStringLiteral("全部"));
        QCOMPARE(L(inNone), inNone);
        qzApplyLang(QzLang::zhHant);
        QCOMPARE(L(onlyEn), QStringLiteral("English only"));
        QCOMPARE(L(inAll), QStringLiteral("都有了"));
        // Chinese takes no fallback: the key has an English entry, yet the source itself is shown.
        qzApplyLang(QzLang::zh);
        QCOMPARE(L(onlyEn), onlyEn);
    }

    void tickNotifies() {
        // The spy must exist before the first change, as it records only signals sent after it is
        // made. The counter starts at 0 because init() has just reset it.
        QSignalSpy spy(&qzLangTick(), &QzLangTick::changed);
        QCOMPARE(qzLangTick().value(), 0);
        qzApplyLang(QzLang::ja);
        QCOMPARE(qzLang(), QzLang::ja);
        QCOMPARE(qzLangTick().value(), 1);
        qzApplyLang(QzLang::ja); // the same language again still notifies
        // With no language chosen the system's locale decides again. This counts as a change like
        // the others, so the three calls give three signals even if the system is Japanese and the
        // language stays the same.
        qzApplyLang(std::nullopt);
        QCOMPARE(qzLang(), qzLangFrom(QLocale::system()));
        QCOMPARE(spy.count(), 3);
        // The first argument of the third signal is the counter's new value, and the property read
        // by name must give the same number.
        QCOMPARE(spy.at(2).at(0).toInt(), 3);
        QCOMPARE(qzLangTick().property("value").toInt(), 3);
    }

    // The locale passed in stands for the system's. It decides the language only while none has
    // been chosen, and the locale returned belongs to the language in use, not to the one passed
    // in.
    void resolveLocaleFollowsSystemUntilChosen() {
        QSignalSpy spy(&qzLangTick(), &QzLangTick::changed);
        QLocale app = qzResolveLocale(QLocale(QLocale::Japanese, QLocale::Japan));
        QCOMPARE(qzLang(), QzLang::ja);
        QCOMPARE(app.language(), QLocale::Japanese);
        // With no locale to go by, the language falls to English, even though Japanese was in use
        // just before.
        app = qzResolveLocale(std::nullopt);
        QCOMPARE(qzLang(), QzLang::en);
        // The language has gone to Japanese and then to English, but resolving sends no signal;
        // only applying a language does.
        QCOMPARE(spy.count(), 0);

        qzApplyLang(QzLang::zhHant);
        // French alone would give English, as langFrom() shows. The chosen Traditional Chinese
        // stands, and the locale returned is Chinese in the Traditional script, not French.
        app = qzResolveLocale(QLocale(QLocale::French, QLocale::France));
        QCOMPARE(qzLang(), QzLang::zhHant);
        QCOMPARE(app.language(), QLocale::Chinese);
        QCOMPARE(app.script(), QLocale::TraditionalHanScript);

        qzApplyLang(std::nullopt); // back to following the system
        // The choice has been dropped, so the locale passed in decides once more, and
        // qzAppLocale() follows it without another call.
        qzResolveLocale(QLocale(QLocale::Chinese, QLocale::China));
        QCOMPARE(qzLang(), QzLang::zh);
        QCOMPARE(qzAppLocale().script(), QLocale::SimplifiedHanScript);
    }

    void langFrom_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QzLang>("expected");
        QTest::newRow("zh_TW") << QLocale(QLocale::Chinese, QLocale::Taiwan) << QzLang::zhHant;
        QTest::newRow("zh_HK") << QLocale(QLocale::Chinese, QLocale::HongKong) << QzLang::zhHant;
        QTest::newRow("zh_MO") << QLocale(QLocale::Chinese, QLocale::Macao) << QzLang::zhHant;
        // The script alone is enough: China gives Simplified in the next row, but a locale that
        // names the Traditional script gives Traditional.
        QTest::newRow("zh_Hant_CN") << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::China) << QzLang::zhHant;
        QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << QzLang::zh;
        QTest::newRow("zh_SG") << QLocale(QLocale::Chinese, QLocale::Singapore) << QzLang::zh;
        // The territory alone is enough as well, even against the script named. Hong Kong gives
        // Traditional here although the locale says Simplified.
        QTest::newRow("zh_Hans_HK") << QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::HongKong)
                                    << QzLang::zhHant;
        QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan) << QzLang::ja;
        // A language with no table of its own gives English, and so does the C locale below.
        QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France) << QzLang::en;
        QTest::newRow("C") << QLocale::c() << QzLang::en;
        QTest::newRow("from name zh-TW") << QLocale(QStringLiteral("zh_TW")) << QzLang::zhHant;
    }
    void langFrom() {
        QFETCH(QLocale, locale);
        QFETCH(QzLang, expected);
        QCOMPARE(qzLangFrom(locale), expected);
    }

    void langFromName() {
        QCOMPARE(qzLangFromName(QStringLiteral("zh_Hant")), std::optional(QzLang::zhHant));
        // Both separators are read, and spaces around the name are dropped in the next line, but
        // the case counts: "EN" is no name.
        QCOMPARE(qzLangFromName(QStringLiteral("zh-Hant")), std::optional(QzLang::zhHant));
        QCOMPARE(qzLangFromName(QStringLiteral(" ja ")), std::optional(QzLang::ja));
        QCOMPARE(qzLangFromName(QStringLiteral("EN")), std::nullopt);
        QCOMPARE(qzLangFromName(QString()), std::nullopt);
        // Each name written by qzLangName() must be read back as the same language, or a name kept
        // somewhere would lose the choice it stands for.
        for (QzLang lang : {QzLang::en, QzLang::zh, QzLang::zhHant, QzLang::ja})
            QCOMPARE(qzLangFromName(qzLangName(lang)), std::optional(lang));
        QCOMPARE(qzLangOwnName(QzLang::zhHant), QStringLiteral("繁體中文"));
    }

    // Prepared forms answer as matchesL does, and follow tables put in place after their first use.
    void preparedForms() {
        LangGuard guard;
        const QString hello = QStringLiteral("你好");
        const QString bye = QStringLiteral("再见");
        // The forms are prepared before any test table is in place, so a match below can come only
        // from tables looked up later, not from ones fixed at construction.
        const LForms forms({hello, bye});
        const L10nTable en1 = L10nTable::fromEntries({{hello, QStringLiteral("Hello")}, {bye, QStringLiteral("Bye")}});
        // The empty Japanese entry is there on purpose: if it counted as a form, an empty text
        // would match. The list of refused values below begins with one.
        const L10nTable ja1 = L10nTable::fromEntries({{hello, QStringLiteral("こんにちは")}, {bye, QString()}});
        overrideL10nTablesForTests(&en1, nullptr, &ja1);
        for (const QString& v : {hello, bye, QStringLiteral("Hello"), QStringLiteral("Bye"), QStringLiteral("こんにちは")}) {
            QVERIFY2(forms.matches(v), qPrintable(v));
            QVERIFY(matchesL(v, hello) || matchesL(v, bye));
        }
        // A form must match in full and in its own case: a longer text, a shorter one and a small
        // first letter are all refused.
        for (const QString& v : {QString(), QStringLiteral("Hello!"), QStringLiteral("hello"), QStringLiteral("Hell")}) QVERIFY2(!forms.matches(v), qPrintable(v));
        const L10nTable en2 = L10nTable::fromEntries({{hello, QStringLiteral("Hi there")}});
        // The new English table changes one text and lacks the other. "Hello" must stop matching,
        // while 再见 still does, because the source is a form of its own without any table.
        overrideL10nTablesForTests(&en2, nullptr, nullptr);
        QVERIFY(forms.matches(QStringLiteral("Hi there")));
        QVERIFY(!forms.matches(QStringLiteral("Hello")));
        QVERIFY(forms.matches(bye));
    }

    void compare() {
        const QString group = QStringLiteral("群组");
        qzApplyLang(QzLang::zh);
        QVERIFY(isL(group, group));
        QVERIFY(!isL(QStringLiteral("Groups"), group)); // isL knows only the current language
        // matchesL() accepts the form of any language while Chinese is applied, but only as a
        // whole: "Group" is not the entry "Groups".
        QVERIFY(matchesL(QStringLiteral("Groups"), group));
        QVERIFY(matchesL(QStringLiteral("グループ"), group));
        QVERIFY(matchesL(QStringLiteral("羣組"), group));
        QVERIFY(!matchesL(QStringLiteral("Group"), group));
        qzApplyLang(QzLang::en);
        QVERIFY(isL(QStringLiteral("Groups"), group));
        // hasL() looks for the text inside a longer one, in its English form here and in its
        // source form in the next line, with the same language applied.
        QVERIFY(hasL(QStringLiteral("login: Network error here"), QStringLiteral("网络异常")));
        QVERIFY(hasL(QStringLiteral("网络异常，请检查"), QStringLiteral("网络异常")));
        QVERIFY(!hasL(QStringLiteral("all fine"), QStringLiteral("网络异常")));
        // Error words keep their source form in English, so a server's Chinese text still matches.
        QVERIFY(hasL(QStringLiteral("密码不对，请重试"), QStringLiteral("密码不对")));
    }

    // The pattern is given in Chinese, and the value may be in any language's form of it. The rows
    // apply no language, so three forms of one pattern fit under the same state.
    void take_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QStringList>("values");
        const QString created = QStringLiteral("%s 创建了%s");
        QTest::newRow("english form") << QStringLiteral("Ann created Group “X”") << created << true
                                      << QStringList{QStringLiteral("Ann"), QStringLiteral("Group “X”")};
        // Spaces around the whole value are dropped before matching, so the values come out
        // without them.
        QTest::newRow("source form") << QStringLiteral("  Ann 创建了群组「X」 ") << created << true
                                     << QStringList{QStringLiteral("Ann"), QStringLiteral("群组「X」")};
        QTest::newRow("japanese form") << QStringLiteral("AnnがTeamを作成しました") << created << true
                                       << QStringList{QStringLiteral("Ann"), QStringLiteral("Team")};
        QTest::newRow("empty") << QString() << created << false << QStringList{};
        QTest::newRow("blank") << QStringLiteral("   ") << created << false << QStringList{};
        // The pieces around the placeholder fit, but a value must hold at least one character, so
        // the whole is no fit.
        QTest::newRow("empty capture") << QStringLiteral("群组「」") << QStringLiteral("群组「%s」") << false << QStringList{};
        QTest::newRow("empty first capture") << QStringLiteral(" 创建了X") << created << false << QStringList{};
        // A pattern without a placeholder fits only an equal text, and then yields an empty list.
        // No fit is a different answer, as the next row shows.
        QTest::newRow("no placeholder equal") << QStringLiteral("Cleared chat history") << QStringLiteral("清空了聊天记录")
                                              << true << QStringList{};
        QTest::newRow("no placeholder other") << QStringLiteral("Cleared chat history!") << QStringLiteral("清空了聊天记录")
                                              << false << QStringList{};
        // After the piece ending in 「 only 」 is left, and the last piece needs it. The second
        // value would be empty, so this is no fit.
        QTest::newRow("last piece overlaps middle")
            << QStringLiteral("Ann 置顶了「」") << QStringLiteral("%s 置顶了「%s」") << false << QStringList{};
        // The middle piece is taken where it first occurs and the last one at the end of the text.
        // The first 邀请 splits the text, and the second stays inside the value "B 邀请 C".
        QTest::newRow("first occurrence of a middle piece")
            << QStringLiteral("A 邀请 B 邀请 C 加入了群组") << QStringLiteral("%s 邀请 %s 加入了群组") << true
            << QStringList{QStringLiteral("A"), QStringLiteral("B 邀请 C")};
        QTest::newRow("unknown") << QStringLiteral("hello") << created << false << QStringList{};
    }
    void take() {
        QFETCH(QString, value);
        QFETCH(QString, pattern);
        QFETCH(bool, fits);
        QFETCH(QStringList, values);
        const auto got = takeL(value, pattern);
        // Whether there is a list at all tells a fit from no fit, as the list may be empty in both
        // cases; it is read only after a fit.
        QCOMPARE(got.has_value(), fits);
        if (fits) QCOMPARE(*got, values);
    }

    // namedL() takes a text apart in whichever language it is and fills the same pattern in the
    // one applied. "Ann" and "hi" are carried over, while the words and quotation marks around
    // them change.
    void named() {
        qzApplyLang(QzLang::zh);
        QCOMPARE(namedL(QStringLiteral("Ann pinned “hi”"), QStringLiteral("%s 置顶了「%s」")),
                 std::optional(QStringLiteral("Ann 置顶了「hi」")));
        qzApplyLang(QzLang::ja);
        QCOMPARE(namedL(QStringLiteral("Ann 加入了群组"), QStringLiteral("%s 加入了群组")),
                 std::optional(QStringLiteral("Annがグループに参加しました")));
        // A text that does not fit the pattern gives no value, so the caller decides what to show
        // instead.
        QCOMPARE(namedL(QStringLiteral("nothing"), QStringLiteral("%s 加入了群组")), std::nullopt);
    }

    void dates_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::addColumn<QString>("withYear");
        QTest::addColumn<QString>("withoutYear");
        QTest::addColumn<QString>("month");
        QTest::newRow("en") << QzLang::en << QStringLiteral("January 5, 2024") << QStringLiteral("January 5")
                            << QStringLiteral("January 2024");
        QTest::newRow("ja") << QzLang::ja << QStringLiteral("2024年1月5日") << QStringLiteral("1月5日") << QStringLiteral("2024年1月");
        QTest::newRow("zh") << QzLang::zh << QStringLiteral("2024年1月5日") << QStringLiteral("1月5日") << QStringLiteral("2024年1月");
        QTest::newRow("zhHant") << QzLang::zhHant << QStringLiteral("2024年1月5日") << QStringLiteral("1月5日")
                                << QStringLiteral("2024年1月");
    }
    void dates() {
        QFETCH(QzLang, lang);
        QFETCH(QString, withYear);
        QFETCH(QString, withoutYear);
        QFETCH(QString, month);
        qzApplyLang(lang);
        // The day and month have one digit, which shows that no zero is put before them. The late
        // hour would turn into January 6 if the time were moved to a zone further east.
        const QDateTime at(QDate(2024, 1, 5), QTime(23, 30));
        QCOMPARE(qzDate(at, true), withYear);
        QCOMPARE(qzDate(at, false), withoutYear);
        QCOMPARE(qzMonth(at), month);
        // The last day of a year checks that month and year are taken from the same date; only
        // English spells the month out.
        if (lang == QzLang::en) QCOMPARE(qzMonth(QDateTime(QDate(2023, 12, 31), QTime(0, 0))), QStringLiteral("December 2023"));
    }

    // The kit's face sets each language's own punctuation: English quotation marks and
    // apostrophes as narrow as a letter ("After leaving “Alice”, you’ll"), Chinese ones full width.
    void punctuationOfTheFace_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::addColumn<bool>("fullWidth");
        QTest::newRow("en") << QzLang::en << false;
        QTest::newRow("ja") << QzLang::ja << false;
        QTest::newRow("zh") << QzLang::zh << true;
        QTest::newRow("zhHant") << QzLang::zhHant << true;
    }
    void punctuationOfTheFace() {
        QFETCH(QzLang, lang);
        QFETCH(bool, fullWidth);
        qzApplyLang(lang);
        // The font is made after the language is applied, because the width of these marks depends
        // on the language in use.
        const QFontMetricsF fm(Kx::font(16));
        for (const QChar c : {QChar(0x201C), QChar(0x201D), QChar(0x2019)}) {
            // Dividing by the font's size gives the width in em. At 16, full width must be more
            // than 14.4 and narrow less than 9.6, so a width between the two fails in every
            // language.
            const qreal em = fm.horizontalAdvance(c) / 16.0;
            QVERIFY2(fullWidth ? em > 0.9 : em < 0.6, qPrintable(QStringLiteral("U+%1: %2 em").arg(c.unicode(), 0, 16).arg(em)));
        }
    }
};
QZ_TEST(L10nLookupTest)

class L10nTablesTest : public QObject {
    Q_OBJECT
private slots:
    // All three tables: the same keys, none empty, each entry as many "%s" as its key.
    void tablesAgree() {
        const QStringList enKeys = qzTableKeys(QzLang::en);
        // The lower bound keeps the test from passing on tables that failed to load: with no keys
        // the loops below would check nothing.
        QVERIFY2(enKeys.size() > 1000, qPrintable(QString::number(enKeys.size())));
        const QSet<QString> keySet(enKeys.begin(), enKeys.end());
        int withPlaceholder = 0;
        for (QzLang lang : {QzLang::en, QzLang::zhHant, QzLang::ja}) {
            const QStringList keys = qzTableKeys(lang);
            // Sets are compared, so the order of the keys in a table does not matter, only that
            // none is missing or extra.
            QCOMPARE(QSet<QString>(keys.begin(), keys.end()), keySet);
            for (const QString& key : keys) {
                QVERIFY(!key.isEmpty());
                const QString entry = qzEntry(lang, key);
                QVERIFY2(!entry.isEmpty(), qPrintable(key));
                // A translation with fewer places would lose a value, and one with more would show
                // a bare "%s" to the reader.
                QVERIFY2(entry.count(QStringLiteral("%s")) == key.count(QStringLiteral("%s")),
                         qPrintable(qzLangName(lang) + QStringLiteral(": ") + key + QStringLiteral(" -> ") + entry));
                // Counted for English alone, so a key counts once and not once for each table.
                if (lang == QzLang::en && key.contains(QStringLiteral("%s"))) ++withPlaceholder;
            }
        }
        QVERIFY(withPlaceholder > 100);
        QVERIFY(qzTableKeys(QzLang::zh).isEmpty());
    }

    // The English table is English: no entry is its Chinese key, which would show Chinese to an
    // English reader (the words matched in server texts too: a text shown from them would).
    void englishEntriesAreEnglish() {
        static const QRegularExpression chinese(QStringLiteral("[\\x{3400}-\\x{9fff}]"));
        QStringList same;
        // Keys without a Chinese character are passed over, since such a text may well read the
        // same in English. The offenders are gathered first, so one run names them all.
        for (const QString& key : qzTableKeys(QzLang::en))
            if (key.contains(chinese) && qzEntry(QzLang::en, key) == key) same << key;
        QVERIFY2(same.isEmpty(), qPrintable(same.join(QStringLiteral(", "))));
    }

    // A Chinese or Japanese question ends with the full-width mark, in the sources and in the
    // tables alike ("删除这条内容？", not "删除这条内容?").
    void cjkQuestionsEndFullWidth() {
        // The mark must directly follow kana or a Chinese character to be found; a question mark
        // after a Latin letter or a digit is left alone.
        static const QRegularExpression ascii(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{3400}-\\x{9fff}]\\?"));
        QStringList found;
        for (const QString& key : qzTableKeys(QzLang::en)) {
            // The keys are the Chinese sources, so this line checks those, and the inner loop
            // checks the two other languages written in these characters.
            if (key.contains(ascii)) found << key;
            for (QzLang lang : {QzLang::zhHant, QzLang::ja})
                if (qzEntry(lang, key).contains(ascii)) found << qzEntry(lang, key);
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
    }

    // English wording: one name for one thing (the menu's item and the page it opens), the
    // sign-out button signs out rather than leaves, titles in sentence case, a notice of whole
    // sentences ends with a full stop, and "group" mid-sentence is lower case.
    void englishWording_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("signOut"); // read in the sense of signing out
        QTest::addColumn<QString>("expected");
        // 退出 has two meanings in English. Only the sense tells them apart, so this row and the
        // next use the same source and expect different words.
        QTest::newRow("sign out") << QStringLiteral("退出") << true << QStringLiteral("Sign out");
        QTest::newRow("leave stays") << QStringLiteral("退出") << false << QStringLiteral("Leave");
        QTest::newRow("new group menu") << QStringLiteral("创建新群") << false << QStringLiteral("New group");
        QTest::newRow("new group page") << QStringLiteral("创建群组") << false << QStringLiteral("New group");
        QTest::newRow("new channel") << QStringLiteral("新建频道") << false << QStringLiteral("New channel");
        QTest::newRow("passcode title") << QStringLiteral("锁屏密码已开启") << false << QStringLiteral("Passcode lock is on");
        QTest::newRow("named group mid-sentence") << QStringLiteral("群组「%s」") << false << QStringLiteral("group “%s”");
        QTest::newRow("settings title, notifications") << QStringLiteral("通知和声音") << false << QStringLiteral("Notifications & sounds");
        QTest::newRow("settings title, account") << QStringLiteral("账号与安全") << false << QStringLiteral("Account & security");
        QTest::newRow("button to the settings") << QStringLiteral("去设置") << false << QStringLiteral("Go to settings");
        QTest::newRow("picker's media") << QStringLiteral("图片和视频") << false << QStringLiteral("Photos & videos");
        QTest::newRow("a name in quotation marks") << QStringLiteral("「%s」") << false << QStringLiteral("“%s”");
    }
    void englishWording() {
        QFETCH(QString, source);
        QFETCH(bool, signOut);
        QFETCH(QString, expected);
        LangGuard guard;
        qzApplyLang(QzLang::en);
        // Without a sense the plain entry is asked for, which is the call that most rows are
        // about.
        QCOMPARE(signOut ? L(source, LSense::signOut) : L(source), expected);
    }

    // The keyring notices are sentences, and end as sentences in every language.
    void keyringNoticesEndWithAStop() {
        LangGuard guard;
        // Chinese is left out because L() would return the sources themselves, and these are
        // written without a full stop at the end.
        for (QzLang lang : {QzLang::en, QzLang::ja, QzLang::zhHant}) {
            qzApplyLang(lang);
            for (const char* source : {"钥匙环没有解锁，这台电脑记不住你的账号。请解锁钥匙环（还没有钥匙环就新建一个），然后再登录",
                                       "这台电脑没有钥匙环服务，记不住你的账号。请安装并打开钥匙环，然后再登录"}) {
                // The sources are plain char literals in UTF-8, so they are converted to a QString
                // before they can serve as keys.
                const QString text = L(QString::fromUtf8(source));
                QVERIFY2(text.endsWith(u'.') || text.endsWith(u'。'), qPrintable(text));
            }
        }
    }

    // Applying a language starts reading its table (and English, its fallback) on a worker; views
    // on other threads asking for it meanwhile all get the one table, read once and whole.
    void tableReadAheadIsTheOneUsed() {
        LangGuard guard;
        // This must come first: it starts the reading on the worker, so the four askers and this
        // thread may ask while the table is still being read.
        qzApplyLang(QzLang::zhHant);
        QList<QFuture<const L10nTable*>> askers;
        for (int i = 0; i < 4; ++i)
            askers << QtConcurrent::run([] { return &l10nTable(QzLang::zhHant); });
        // The test's own thread asks at the same time as the workers. The same address for all
        // shows that one table was made, and not one for each asker.
        const L10nTable* own = &l10nTable(QzLang::zhHant);
        // result() waits for its worker, so no asker is still running when the test ends.
        for (auto& f : askers) QCOMPARE(f.result(), own);
        QVERIFY(own->size() > 1000);
        // The same number of entries as in English shows that the table was read to its end and
        // not handed out half full.
        QCOMPARE(own->size(), l10nTable(QzLang::en).size());
        QCOMPARE(L(QStringLiteral("用邮箱登录")), *own->find(QStringLiteral("用邮箱登录")));
    }

    // Keys with spaces at their ends survive the compilation of the tables.
    void spacesKept() {
        QCOMPARE(qzEntry(QzLang::en, QStringLiteral("已编辑 ")), QStringLiteral("edited "));
        QCOMPARE(qzEntry(QzLang::en, QStringLiteral(" · 全员禁言")), QStringLiteral(" · everyone muted"));
        QCOMPARE(qzEntry(QzLang::en, QStringLiteral("账号「%s」的密码已被修改，已从这台设备移除")),
                 QStringLiteral("The password of \"%s\" was changed; it was removed from this device"));
        // For a text that is no key qzEntry() gives an empty string, where L() would give the text
        // back. That lets the tests tell a missing entry from one equal to its key.
        QCOMPARE(qzEntry(QzLang::ja, QStringLiteral("禁言")), QString());
    }

    // From the third row on the data begins with the same 16 bytes, so the reader gets past its
    // first check and must stop at the damage the row is named for.
    void damagedQmIsRejected_data() {
        QTest::addColumn<QByteArray>("qm");
        const QByteArray magic = QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd");
        QTest::newRow("empty") << QByteArray();
        // These 40 bytes are more than the 16 compared at the start, so it is their content that
        // is refused, not their length.
        QTest::newRow("wrong magic") << QByteArray(40, 'x');
        QTest::newRow("section past the end") << magic + QByteArray::fromHex("69000000ff0300");
        QTest::newRow("message without end") << magic + QByteArray::fromHex("6900000005030000000a");
        QTest::newRow("odd translation length") << magic + QByteArray::fromHex("690000000a0300000001ff0601");
        QTest::newRow("unknown tag") << magic + QByteArray::fromHex("690000000163");
    }
    void damagedQmIsRejected() {
        QFETCH(QByteArray, qm);
        L10nTable t;
        QVERIFY(!t.loadQm(qm));
        // A refused file must leave nothing behind: entries read before the damage was met may not
        // stay in the table.
        QCOMPARE(t.size(), 0);
    }
};
QZ_TEST(L10nTablesTest)

#include "l10n_test.moc"
