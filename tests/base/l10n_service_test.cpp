// Stored service notices rendered anew in the reader's language.

#include <QTest>

#include "qz_test.h"
#include "base/alert_line.h"
#include "base/l10n.h"

using namespace qz;

// Checks that a service notice, in whichever language it was stored, is rebuilt in the language
// now applied. Each row of the table names a language, a stored text and the text expected; the
// test applies the language first, because relocalizeService() takes only the text and reads the
// language from shared state. That state is reset before and after each row. The last test joins
// the two ends: it stores a notice under one language and reads it under another.
class L10nServiceTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qzLangResetForTests(); }
    void cleanup() { qzLangResetForTests(); }

    void relocalize_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // Both lines are translated and the names kept. The marks follow the language too: 「」
        // becomes “” and the list mark 、 becomes a comma with a space.
        QTest::newRow("created with members, en")
            << QzLang::en << QStringLiteral("Ann 创建了群组「Team」\n群成员：Bob、Carol")
            << QStringLiteral("Ann created group “Team”\nMembers: Bob, Carol");
        QTest::newRow("created with members, ja") << QzLang::ja << QStringLiteral("Ann 创建了群组\n群成员：Bob、Carol")
                                                  << QStringLiteral("Annがグループを作成しました\nメンバー：Bob、Carol");
        QTest::newRow("invited two, en") << QzLang::en << QStringLiteral("Ann 邀请 Bob、Carol 加入了群组")
                                         << QStringLiteral("Ann invited Bob, Carol to the group");
        // "Groups" is the English entry of 群组, which stands where the title would when a group has
        // no name. It is read as that word and not as a title, so the result has no 「」 around it.
        QTest::newRow("english unnamed group, zh") << QzLang::zh << QStringLiteral("Ann created Groups")
                                                   << QStringLiteral("Ann 创建了群组");
        QTest::newRow("japanese creation, zhHant") << QzLang::zhHant << QStringLiteral("Annがグループ「Team」を作成しました")
                                                   << QStringLiteral("Ann 創建了羣組「Team」");
        // A title without quotation marks is carried over as it stands, and no marks are added.
        QTest::newRow("created, title not wrapped") << QzLang::en << QStringLiteral("Ann 创建了Team")
                                                    << QStringLiteral("Ann created Team");
        // Only a second line that is a member list is translated; another one follows the new
        // first line word for word.
        QTest::newRow("created, other detail kept")
            << QzLang::ja << QStringLiteral("Ann 创建了群组\n随便说说") << QStringLiteral("Annがグループを作成しました\n随便说说");
        QTest::newRow("legacy friends line") << QzLang::en << QStringLiteral("你们现在成为了好友")
                                             << QStringLiteral("You're friends now");
        // A fixed line fits only as the whole text. With a second line the notice is unknown and
        // even its first line stays Chinese, though the row above translates it.
        QTest::newRow("fixed line with a detail stays")
            << QzLang::en << QStringLiteral("你们现在成为了好友\n小明") << QStringLiteral("你们现在成为了好友\n小明");
        QTest::newRow("fixed line from english, ja") << QzLang::ja << QStringLiteral("Cleared chat history")
                                                     << QStringLiteral("チャット履歴を削除しました");
        QTest::newRow("welcome, zh") << QzLang::zh << QStringLiteral("Welcome to Mivora. Official announcements will appear here.")
                                     << QStringLiteral("欢迎使用 Mivora。官方公告会出现在这里。");
        // The member line is dropped here, although the same kind of line is kept and translated
        // after a creation.
        QTest::newRow("ttl set drops details")
            << QzLang::en << QStringLiteral("Ann 设置了 1 周后自动清理聊天记录\n群成员：Bob")
            << QStringLiteral("Ann set auto-delete after 1 week");
        QTest::newRow("ttl set from english, ja") << QzLang::ja << QStringLiteral("Ann set auto-delete after 30 days")
                                                  << QStringLiteral("Annが30日後にチャットを自動削除するよう設定しました");
        // The sentence is translated around a period that has no translation: 2 天 stays as stored,
        // where 1 周 above became "1 week".
        QTest::newRow("ttl set unknown period kept")
            << QzLang::en << QStringLiteral("Ann 设置了 2 天后自动清理聊天记录") << QStringLiteral("Ann set auto-delete after 2 天");
        QTest::newRow("ttl off, zhHant") << QzLang::zhHant << QStringLiteral("Ann 关闭了自动清理聊天记录")
                                         << QStringLiteral("Ann 關閉了自動清理聊天記錄");
        QTest::newRow("invited") << QzLang::en << QStringLiteral("Ann 邀请 Bob 加入了群组")
                                 << QStringLiteral("Ann invited Bob to the group");
        // Spaces around each line and lines of spaces alone go before the text is matched, so the
        // members count as the second line.
        QTest::newRow("joined with members, blank lines")
            << QzLang::en << QStringLiteral("  Ann 加入了群组\n\n   \n群成员：Bob、Carol  \n")
            << QStringLiteral("Ann joined the group\nMembers: Bob, Carol");
        QTest::newRow("pinned from ja, en") << QzLang::en << QStringLiteral("Annが「hi」をピン留めしました")
                                            << QStringLiteral("Ann pinned “hi”");
        QTest::newRow("made public, en") << QzLang::en << QStringLiteral("Ann 把本群改为公开群，拿到群链接的人都能加入")
                                         << QStringLiteral("Ann made this a public group: anyone with the group link can join");
        QTest::newRow("made private from en, zh")
            << QzLang::zh << QStringLiteral("Ann made this a private group: earlier group links and invites no longer work")
            << QStringLiteral("Ann 把本群改为私有群，之前的群链接和邀请都已失效");
        QTest::newRow("made public from ja, zhHant")
            << QzLang::zhHant << QStringLiteral("Ann がこのグループを公開グループにしました。グループリンクを持つ人は誰でも参加できます")
            << QStringLiteral("Ann 把本群改為公開群，拿到群連結的人都能加入");
        // Nothing stands between the marks, and an empty value is no fit. The notice comes back as
        // stored, not as an English sentence with empty quotation marks.
        QTest::newRow("empty pinned text unchanged") << QzLang::en << QStringLiteral("Ann 置顶了「」")
                                                     << QStringLiteral("Ann 置顶了「」");
        QTest::newRow("unknown, blank lines removed") << QzLang::en << QStringLiteral("hello\n\n  world  ")
                                                      << QStringLiteral("hello\nworld");
        QTest::newRow("blank") << QzLang::en << QStringLiteral("  \n ") << QString();
    }
    void relocalize() {
        QFETCH(QzLang, lang);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        qzApplyLang(lang);
        QCOMPARE(relocalizeService(stored), expected);
    }

    // What one reader stores, a reader in another language reads back in its own.
    void roundTrip() {
        qzApplyLang(QzLang::ja);
        // storeL() leaves the pattern Chinese, but the inner L() has already turned 群组 into グループ,
        // so the stored text mixes two languages. Reading it in English must translate both the
        // sentence and that word.
        const QString stored = storeL(QStringLiteral("%s 创建了%s"), QStringLiteral("Ann"), L(QStringLiteral("群组")));
        qzApplyLang(QzLang::en);
        QCOMPARE(relocalizeService(stored), QStringLiteral("Ann created Groups"));
    }
};
QZ_TEST(L10nServiceTest)

#include "l10n_service_test.moc"
