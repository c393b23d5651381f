// The announcements chat against the backend's announcement endpoint: the first refresh reads
// every post, a new post shows the chat again and alerts once (not in the background, not when
// watched), a failed request keeps the posts the chat holds, and a language change refreshes it.

#include <QScopeGuard>
#include <QTest>
#include <nlohmann/json.hpp>

#include "chat/read_marks.h"
#include "front/chat_list_rows.h"
#include "account/announce_api.h"
#include "release_api.h"
#include "chat/announcements.h"
#include "chat/group_mentions.h"
#include "chat/model_edit.h"
#include "session_fixture.h"
#include "base/l10n.h"
#include "kit/kx_style_text.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
const QString kKey = QStringLiteral("u:mivora-official");

void setPosts(SessionWorld& w, const QList<std::pair<const char*, qint64>>& posts) {
    dev::Json list = dev::Json::array();
    for (const auto& [id, time] : posts) list.push_back({{"id", id}, {"texts", {{"zh", std::string("公告 ") + id}}}, {"time", time}});
    dev::release::setAnnouncements(w.srv.server(), dev::Json{{"posts", list}});
}

QStringList idsOf(const Thread& t) {
    QStringList out;
    for (const TextMessage& m : t.messages()) out << m.clientMsgID();
    return out;
}
} // namespace

class HomeAnnounceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void newPosts_data() {
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("alerts");
        QTest::newRow("in front, another chat shown") << true << false << 1 << 1;
        QTest::newRow("in the background") << false << false << 1 << 0;
        QTest::newRow("watched") << true << true << 0 << 0;
    }
    void newPosts() {
        QFETCH(bool, foreground);
        QFETCH(bool, watched);
        QFETCH(int, unread);
        QFETCH(int, alerts);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        setPosts(w, {{"p1", 2000000000000LL}, {"p2", 2100000000000LL}});
        await(s.announcements().refreshAnnounce());
        Thread* chat = ModelEdit::model(s).thread(kKey);
        QVERIFY(chat);
        QCOMPARE(chat->title(), QStringLiteral("官方公告"));
        // The first refresh on a device: everything there counts as read, no alert.
        QCOMPARE(chat->unread(), 0);
        QCOMPARE(chat->readSeq(), 2100000000000LL);
        QCOMPARE(bob.alerts.size(), 0);

        // The user removed the chat; a new post comes.
        chat->setHidden(true);
        chat->setDismissedAt(5);
        s.setForegroundForTest(foreground);
        if (watched) {
            showOn(bob, kKey);
            ModelEdit::model(s).setActiveKey(kKey);
        }
        setPosts(w, {{"p1", 2000000000000LL}, {"p2", 2100000000000LL}, {"p3", 2200000000000LL}});
        await(s.announcements().refreshAnnounce());
        chat = ModelEdit::model(s).thread(kKey);
        QCOMPARE(chat->unread(), unread);
        // Shown again only with something unread.
        QCOMPARE(chat->hidden(), unread == 0);
        QCOMPARE(bob.alerts.size(), alerts);
        if (alerts) {
            QCOMPARE(std::get<0>(bob.alerts[0]), kKey);
            QCOMPARE(std::get<2>(bob.alerts[0]), QStringLiteral("公告 p3"));
            QCOMPARE(chat->dismissedAt(), 0);
        }
        // Known now: the next refresh raises nothing again.
        await(s.announcements().refreshAnnounce());
        QCOMPARE(bob.alerts.size(), alerts);
    }

    // A failed request keeps the posts held (and raises nothing when they come back); with nothing
    // held the chat gets the welcome post.
    void failedRequestKeepsThePosts() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        dev::Fault down;
        down.httpStatus = 503;
        w.srv->setFault(QStringLiteral("/svc/announce"), down);
        await(s.announcements().refreshAnnounce());
        QCOMPARE(idsOf(*s.model().thread(kKey)), QStringList{QStringLiteral("ann:welcome")});

        w.srv->clearFaults();
        setPosts(w, {{"p1", 2000000000000LL}});
        await(s.announcements().refreshAnnounce());
        ReadMarks::restore(*ModelEdit::model(s).thread(kKey), {.readSeq = 1900000000000LL});   // p1 not read yet
        w.srv->setFault(QStringLiteral("/svc/announce"), down);
        await(s.announcements().refreshAnnounce());
        const Thread* chat = s.model().thread(kKey);
        QCOMPARE(idsOf(*chat), QStringList{QStringLiteral("ann:p1")});
        w.srv->clearFaults();
        const int before = int(bob.alerts.size());
        await(s.announcements().refreshAnnounce());
        QCOMPARE(int(bob.alerts.size()), before);
    }

    // The built-in welcome post is stored in the source language and read in the UI language, in
    // the chat list and in the chat; a post of the service's shows as it came.
    void welcomeInTheUiLanguage_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en") << int(QzLang::en) << "Welcome to Mivora. Official announcements will appear here.";
        QTest::newRow("ja") << int(QzLang::ja) << "Mivoraへようこそ。公式アナウンスはここに表示されます。";
        QTest::newRow("zh_Hant") << int(QzLang::zhHant) << "歡迎使用 Mivora。官方公告會出現在這裡。";
        QTest::newRow("zh") << int(QzLang::zh) << "欢迎使用 Mivora。官方公告会出现在这里。";
    }
    void welcomeInTheUiLanguage() {
        QFETCH(int, lang);
        QFETCH(QString, shown);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        dev::Fault down;
        down.httpStatus = 503;
        w.srv->setFault(QStringLiteral("/svc/announce"), down);
        const auto back = qScopeGuard([] { qzApplyLang(QzLang::zh); });
        qzApplyLang(QzLang(lang));
        await(s.announcements().refreshAnnounce());
        const Thread* chat = s.model().thread(kKey);
        QVERIFY(chat && chat->messages().size() == 1);
        QCOMPARE(chat->messages()[0].text(), QStringLiteral("欢迎使用 Mivora。官方公告会出现在这里。"));
        QCOMPARE(s.listRows().rowPreview(*chat), shown);
        QCOMPARE(s.mentions().mentionView(*chat, chat->messages()[0]).text, shown);

        w.srv->clearFaults();
        setPosts(w, {{"p1", 2000000000000LL}});
        await(s.announcements().refreshAnnounce());
        chat = s.model().thread(kKey);
        QCOMPARE(s.listRows().rowPreview(*chat), QStringLiteral("公告 p1"));
    }

    // Switching the app's language refreshes the chat by itself: its title and the posts follow.
    void languageChangeRefreshes() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        dev::Json post = {{"id", "p1"}, {"texts", {{"zh", "新版本"}, {"en", "New version"}}}, {"time", 2000000000000LL}};
        dev::release::setAnnouncements(w.srv.server(), dev::Json{{"posts", dev::Json::array({post})}});
        await(s.announcements().refreshAnnounce());
        const auto back = qScopeGuard([] { qzApplyLang(QzLang::zh); });
        w.srv->clearLog();
        qzApplyLang(QzLang::en);
        QVERIFY(waitUntil([&] {
            const Thread* chat = s.model().thread(kKey);
            return chat && !chat->messages().isEmpty() && chat->messages().first().text() == u"New version";
        }));
        QCOMPARE(s.model().thread(kKey)->title(), QStringLiteral("Official Announcements"));
        QCOMPARE(w.requestsTo("/svc/announce"), 1);
    }
};
QZ_TEST(HomeAnnounceTest)

#include "announcements_test.moc"
