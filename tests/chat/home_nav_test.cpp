// The home session's navigation core: the one order of the chat list.

#include <QTest>

#include "account/announce_api.h"
#include "base/l10n.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// "key:title:flags:baseAt" with flags p (pinned), h (hidden); the key's prefix says group or not.
Thread chatFrom(const QString& spec) {
    // The key holds a colon itself, so "u:b1:Bob:h:100" splits into five parts: u, b1, Bob, h,
    // 100. Empty flags keep their place as an empty part; a spec with fewer colons would index
    // past the end.
    const QStringList f = spec.split(u':');
    const bool group = f[0] == u'g';
    Thread t(f[1], group, f[2]);
    t.pinned = f[3].contains(u'p');
    t.hidden = f[3].contains(u'h');
    t.baseAt = f[4].toLongLong();
    return t;
}

// Keeps the list's order, so one comparison checks both which chats are listed and where.
QStringList keysOf(const QList<Thread*>& list) {
    QStringList keys;
    for (const Thread* t : list) keys << t->key();
    return keys;
}

} // namespace

class HomeNavTest : public QObject {
    Q_OBJECT
private slots:
    // The rows expect Chinese titles, as in the search for "收藏", so the language is set before any
    // of them runs.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void sortedThreads_data() {
        QTest::addColumn<QStringList>("chats");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The two fixed chats have no activity: they come last, "官方公告" before "收藏夹" by code unit.
        const QString announce = QStringLiteral("u:") + kAnnounceSender;
        const QString saved = QStringLiteral("u:") + QString::fromLatin1(demo::kAliceID);
        // Pinned chats at 60 and 50 lead although Carol is at 300; activity, newest first, orders
        // each part.
        QTest::newRow("activity, then pinned first")
            << QStringList{"u:b1:Bob::100", "u:c1:Carol::300", "g:g1:Team:p:50", "g:g2:Club:p:60"} << QString()
            << QStringList{"g:g2", "g:g1", "u:c1", "u:b1", announce, saved};
        // "B" (0x42) comes before "a" (0x61); an order that ignores case would put u:x3 first.
        QTest::newRow("equal activity by title in code units")
            << QStringList{"u:x2:b::100", "u:x1:B::100", "u:x3:a::100"} << QString()
            << QStringList{"u:x1", "u:x3", "u:x2", announce, saved};
        // The channel at 500 and Bob at 100 would both stand above Carol at 10 if they were let
        // in.
        QTest::newRow("hidden and channel previews left out")
            << QStringList{"u:b1:Bob:h:100", "u:ch-0123456789ab:News::500", "u:c1:Carol::10"} << QString()
            << QStringList{"u:c1", announce, saved};
        // The spaces around the query don't count, and the fixed chats drop out because they don't
        // match.
        QTest::newRow("search in any case on titles") << QStringList{"u:b1:Bobby::100", "u:c1:Carol::300"} << QStringLiteral("  BOB ")
                                                      << QStringList{"u:b1"};
        QTest::newRow("search on IDs as they are")
            << QStringList{"u:zed-Q7:Zed::100", "u:q7:Quinn::50"} << QStringLiteral("q7") << QStringList{"u:q7"};
        // The ID holds exactly "Q7" and is still not found, while "bob" typed in capitals finds a
        // title.
        QTest::newRow("upper case never matches an ID part")
            << QStringList{"u:zed-Q7:Zed::100"} << QStringLiteral("Q7") << QStringList{};
        QTest::newRow("a hidden chat matching the search stays out")
            << QStringList{"u:b1:Bob:h:100"} << QStringLiteral("bob") << QStringList{};
        QTest::newRow("the fixed chats match the search") << QStringList{} << QStringLiteral("收藏") << QStringList{saved};
    }
    void sortedThreads() {
        QFETCH(QStringList, chats);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        // These chats hold no messages, so baseAt alone gives their activity.
        for (const QString& c : chats) s.model().threads.put(chatFrom(c));
        s.listQuery = query;
        QCOMPARE(keysOf(s.sortedThreads()), expected);
    }

    // The fixed chats are made once and kept with the chats; a removed saved-messages chat stays out.
    void sortedThreadsMakesTheFixedChatsOnce() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        HomeSession& s = *alice.session;
        const QString saved = QStringLiteral("u:") + QString::fromLatin1(demo::kAliceID);
        // Called for its side effect: the lookups of the saved chat below use the result
        // unchecked.
        s.sortedThreads();
        // The chats reach the box some time after the call, hence the wait.
        QVERIFY(waitUntil([&] { return s.lastBoxText().contains(kAnnounceSender); }));
        const int size = s.model().threads.size();
        s.model().threads.find(saved)->hidden = true;
        s.model().threads.find(saved)->dismissedAt = 5;
        QVERIFY(!keysOf(s.sortedThreads()).contains(saved));
        // The hidden chat still counts here, so an equal size means that nothing was added or
        // dropped.
        QCOMPARE(s.model().threads.size(), size);
    }
};

QZ_TEST(HomeNavTest)
#include "home_nav_test.moc"
