// The alert lines of messages that carry a card or a special kind.

#include <QTest>

#include "base/l10n.h"
#include "kit/kx_style_text.h"
#include "qz_test.h"

using namespace qz;

namespace l10nfake {

// Just what an alert line reads of a message; the helpers below stand in for the ones that live
// beside the real message record.
struct Message {
    // Tests fill this aggregate by position, and its four fields are all QString, so reordering
    // them would still compile but feed the wrong values.
    QString text;
    QString serviceKind;
    QString mediaKind;
    QString card;
    QString mediaLabel() const { return QStringLiteral("media:") + mediaKind; }
};

// These free functions sit in the same namespace as Message so that unqualified calls from the
// alertCardLine template find them through argument-dependent lookup.
bool isCallSignal(const Message& m) { return m.serviceKind == u"call"; }
QString callPreview(const Message& m, const QString& myID) { return QStringLiteral("call for ") + myID; }
bool isGroupInvite(const Message& m) { return m.serviceKind == u"group_invite"; }
QString groupInvitePreview(const Message& m, bool mine) {
    return mine ? QStringLiteral("my invite") : QStringLiteral("invite to me");
}

struct Card {
    QString name;
    bool isPublic = false;
    // Needs exactly two parts around one bar: "News|public" gives the name News with isPublic
    // true, while "junk" splits into one part and gives nullopt. A second part other than "public"
    // counts as private.
    static std::optional<Card> from(const QString& text) {
        if (text.isEmpty()) return std::nullopt;
        const QStringList parts = text.split(u'|');
        if (parts.size() != 2) return std::nullopt;
        return Card{parts[0], parts[1] == u"public"};
    }
};

} // namespace l10nfake

class AlertLineTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around every data row, so the language a row applies does not
    // carry over to the next.
    void init() { qzLangResetForTests(); }
    void cleanup() { qzLangResetForTests(); }

    void alertLine_data() {
        QTest::addColumn<QString>("serviceKind");
        QTest::addColumn<QString>("mediaKind");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("expected"); // "-" for none
        QTest::newRow("call beats media") << "call" << "image" << "" << "call for u1";
        QTest::newRow("media") << "" << "voice" << "" << "media:voice";
        // Both kinds are set to pin the precedence: the media label wins over the invite preview.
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
        // The text is fixed at "hi", so the "-" rows also show that a message's own text is not
        // returned as its alert line.
        const l10nfake::Message m{QStringLiteral("hi"), serviceKind, mediaKind, card};
        const auto line = alertCardLine<l10nfake::Message, l10nfake::Card>(m, QStringLiteral("u1"));
        if (expected == u"-") QCOMPARE(line, std::nullopt);
        else QCOMPARE(line, std::optional(expected));
    }

    void alertLineOfTtl() {
        qzApplyLang(QzLang::en);
        const QString text = QStringLiteral("Ann 关闭了自动清理聊天记录");
        // The media kind is set on purpose: if media were considered before "ttl", the result
        // would be "media:image".
        const l10nfake::Message m{text, QStringLiteral("ttl"), QStringLiteral("image"), QString()};
        const auto line = alertCardLine<l10nfake::Message, l10nfake::Card>(m, QString());
        // The expected value comes from ttlLine itself, so this checks which branch is taken, not
        // the wording.
        QCOMPARE(line, std::optional(ttlLine(text)));
    }
};
QZ_TEST(AlertLineTest)

#include "alert_line_test.moc"
