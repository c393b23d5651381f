// Stored service notices rendered anew in the reader's language, and the alert lines of
// messages that carry a card or a special kind.

#include <QTest>

#include "qz_test.h"
#include "shell/alert_line.h"
#include "shell/l10n.h"

using namespace qz;

// Makes QzLang known to Qt's meta-type system for use as a test-data column. The macro specialises
// a Qt template, so it has to stand at global scope, outside namespace qz.
Q_DECLARE_METATYPE(qz::QzLang)

namespace l10nfake {

// Just what an alert line reads of a message; the helpers below stand in for the ones that live
// beside the real message record.
struct Message {
    QString text;
    QString serviceKind;
    QString mediaKind;
    QString card;
    // The prefix marks which branch produced a line. It is there even for an empty kind, so a
    // non-empty label does not prove that there is media.
    QString mediaLabel() const { return QStringLiteral("media:") + mediaKind; }
};

// alertCardLine is a template that is not handed these helpers; it finds them by
// argument-dependent lookup through Message. They have to stay in the same namespace as Message,
// with these names and parameters.
bool isCallSignal(const Message& m) { return m.serviceKind == u"call"; }
// Echoes the reader's ID, so a test sees that it was passed through.
QString callPreview(const Message& m, const QString& myID) { return QStringLiteral("call for ") + myID; }
bool isGroupInvite(const Message& m) { return m.serviceKind == u"group_invite"; }
QString groupInvitePreview(const Message& m, bool mine) {
    return mine ? QStringLiteral("my invite") : QStringLiteral("invite to me");
}

struct Card {
    QString name;
    bool isPublic = false;
    // Accepts exactly two parts around one "|". "News|public" gives the name News and a public
    // card, any other second word a private one, and "junk" splits into a single part and gives
    // nullopt.
    static std::optional<Card> from(const QString& text) {
        if (text.isEmpty()) return std::nullopt;
        const QStringList parts = text.split(u'|');
        if (parts.size() != 2) return std::nullopt;
        return Card{parts[0], parts[1] == u"public"};
    }
};

} // namespace l10nfake

class L10nServiceTest : public QObject {
    Q_OBJECT
private slots:
    // The language set by qzApplyLang outlives a test function. Qt Test runs init and cleanup
    // around each data row, so no row inherits the language of the one before.
    void init() { qzLangResetForTests(); }
    void cleanup() { qzLangResetForTests(); }

    void relocalize_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // Only the fixed wording and the quotation marks change; the title and the list of names,
        // with its "、" separator, are carried over as stored.
        QTest::newRow("created with members, en")
            << QzLang::en << QStringLiteral("Ann 创建了群组「Team」\n群成员：Bob、Carol")
            << QStringLiteral("Ann created Group “Team”\nMembers: Bob、Carol");
        // Without a title the sentence ends in the general word for groups, "Groups" in English,
        // and that word is translated back as well.
        QTest::newRow("english unnamed group, zh") << QzLang::zh << QStringLiteral("Ann created Groups")
                                                   << QStringLiteral("Ann 创建了群组");
        QTest::newRow("japanese creation, zhHant") << QzLang::zhHant << QStringLiteral("Annがグループ「Team」を作成しました")
                                                   << QStringLiteral("Ann 創建了羣組「Team」");
        // A title without quotation marks is kept bare and gets no word for group in front.
        QTest::newRow("created, title not wrapped") << QzLang::en << QStringLiteral("Ann 创建了Team")
                                                    << QStringLiteral("Ann created Team");
        // A second line that is not a member list stays untranslated under the translated first
        // line.
        QTest::newRow("created, other detail kept")
            << QzLang::ja << QStringLiteral("Ann 创建了群组\n随便说说") << QStringLiteral("Annがグループを作成しました\n随便说说");
        QTest::newRow("legacy friends line") << QzLang::en << QStringLiteral("你们现在成为了好友")
                                             << QStringLiteral("You're friends now");
        // A fixed line is recognised only when it is the whole text, so the extra line leaves both
        // as stored.
        QTest::newRow("fixed line with a detail stays")
            << QzLang::en << QStringLiteral("你们现在成为了好友\n小明") << QStringLiteral("你们现在成为了好友\n小明");
        QTest::newRow("fixed line from english, ja") << QzLang::ja << QStringLiteral("Cleared chat history")
                                                     << QStringLiteral("チャット履歴を削除しました");
        QTest::newRow("welcome, zh") << QzLang::zh << QStringLiteral("Welcome to Mivora. Official announcements will appear here.")
                                     << QStringLiteral("欢迎使用 Mivora。官方公告会出现在这里。");
        // Unlike creating or joining a group, this notice loses its second line.
        QTest::newRow("ttl set drops details")
            << QzLang::en << QStringLiteral("Ann 设置了 1 周后自动清理聊天记录\n群成员：Bob")
            << QStringLiteral("Ann set auto-delete after 1 week");
        QTest::newRow("ttl set from english, ja") << QzLang::ja << QStringLiteral("Ann set auto-delete after 30 days")
                                                  << QStringLiteral("Annが30日後にチャットを自動削除するよう設定しました");
        // "2 天" is not a period with a translation, so it is put into the English sentence
        // unchanged.
        QTest::newRow("ttl set unknown period kept")
            << QzLang::en << QStringLiteral("Ann 设置了 2 天后自动清理聊天记录") << QStringLiteral("Ann set auto-delete after 2 天");
        QTest::newRow("ttl off, zhHant") << QzLang::zhHant << QStringLiteral("Ann 关闭了自动清理聊天记录")
                                         << QStringLiteral("Ann 關閉了自動清理聊天記錄");
        QTest::newRow("invited") << QzLang::en << QStringLiteral("Ann 邀请 Bob 加入了群组")
                                 << QStringLiteral("Ann invited Bob to the group");
        // Lines are trimmed and blank ones dropped before matching, so the member list still
        // counts as the second line.
        QTest::newRow("joined with members, blank lines")
            << QzLang::en << QStringLiteral("  Ann 加入了群组\n\n   \n群成员：Bob  \n")
            << QStringLiteral("Ann joined the group\nMembers: Bob");
        QTest::newRow("pinned from ja, en") << QzLang::en << QStringLiteral("Annが「hi」をピン留めしました")
                                            << QStringLiteral("Ann pinned “hi”");
        // Nothing stands between the quotation marks, so the text does not count as a pin notice.
        QTest::newRow("empty pinned text unchanged") << QzLang::en << QStringLiteral("Ann 置顶了「」")
                                                     << QStringLiteral("Ann 置顶了「」");
        // The clean-up of spaces and blank lines applies even when no notice is recognised.
        QTest::newRow("unknown, blank lines removed") << QzLang::en << QStringLiteral("hello\n\n  world  ")
                                                      << QStringLiteral("hello\nworld");
        QTest::newRow("blank") << QzLang::en << QStringLiteral("  \n ") << QString();
    }
    void relocalize() {
        QFETCH(QzLang, lang);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        // The result is rendered in the language current at the call, so the language has to be
        // set first.
        qzApplyLang(lang);
        QCOMPARE(relocalizeService(stored), expected);
    }

    // What one reader stores, a reader in another language reads back in its own.
    void roundTrip() {
        qzApplyLang(QzLang::ja);
        // The word for the group is looked up while Japanese is current, so reading it back in
        // English has to translate the argument as well as the sentence around it.
        const QString stored = storeL(QStringLiteral("%s 创建了%s"), QStringLiteral("Ann"), L(QStringLiteral("群组")));
        qzApplyLang(QzLang::en);
        QCOMPARE(relocalizeService(stored), QStringLiteral("Ann created Groups"));
    }

    void alertLine_data() {
        QTest::addColumn<QString>("serviceKind");
        QTest::addColumn<QString>("mediaKind");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("expected"); // "-" for none
        // The rows fix the precedence: a call comes before media, and media before a group invite.
        QTest::newRow("call beats media") << "call" << "image" << "" << "call for u1";
        QTest::newRow("media") << "" << "voice" << "" << "media:voice";
        QTest::newRow("media beats invite") << "group_invite" << "file" << "" << "media:file";
        QTest::newRow("group invite, not mine") << "group_invite" << "" << "" << "invite to me";
        QTest::newRow("public channel card") << "" << "" << "News|public" << "[Public channel] News";
        QTest::newRow("private channel card") << "" << "" << "News|private" << "[Private channel invite] News";
        QTest::newRow("plain text") << "" << "" << "" << "-";
        QTest::newRow("unreadable card") << "" << "" << "junk" << "-";
    }
    void alertLine() {
        QFETCH(QString, serviceKind);
        QFETCH(QString, mediaKind);
        QFETCH(QString, card);
        QFETCH(QString, expected);
        qzApplyLang(QzLang::en);
        // The text is "hi" in each row, so the "-" rows also show that ordinary text is not handed
        // back as an alert line.
        const l10nfake::Message m{QStringLiteral("hi"), serviceKind, mediaKind, card};
        const auto line = alertCardLine<l10nfake::Message, l10nfake::Card>(m, QStringLiteral("u1"));
        if (expected == u"-") QCOMPARE(line, std::nullopt);
        else QCOMPARE(line, std::optional(expected));
    }

    void alertLineOfTtl() {
        qzApplyLang(QzLang::en);
        const QString text = QStringLiteral("Ann 关闭了自动清理聊天记录");
        // The media kind is set on purpose: the auto-delete notice has to win over it. The
        // expected value comes from ttlLine, so this checks the choice of branch and not the
        // wording.
        const l10nfake::Message m{text, QStringLiteral("ttl"), QStringLiteral("image"), QString()};
        const auto line = alertCardLine<l10nfake::Message, l10nfake::Card>(m, QString());
        QCOMPARE(line, std::optional(ttlLine(text)));
    }
};
QZ_TEST(L10nServiceTest)

#include "l10n_service_test.moc"
