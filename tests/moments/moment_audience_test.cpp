// Who may see a post and the friend picker's rules: the audience page's answer, the chooser's tag
// clean-up and names, the picker's search, limit and answer, and the people lists after a pick.

#include <QTest>

#include "base/l10n.h"
#include "moments/moment_audience.h"
#include "qz_test.h"

using namespace qz;

namespace {

// The remark is empty unless a test passes one, so most of these friends are known by nickname
// alone.
Person audienceFriend(const QString& id, const QString& nick, const QString& remark = {}) {
    Person p;
    p.userID = id;
    p.nickname = nick;
    p.remark = remark;
    return p;
}

MomentTag audienceTag(const QString& id, const QString& name) {
    MomentTag t;
    t.id = id;
    t.name = name;
    return t;
}

} // namespace

// Each test builds its own values and calls the audience and picker functions directly, with no
// window, hub or store. The only state they share is the loaded language, so they can run in any
// order.
class MomentAudienceTest : public QObject {
    Q_OBJECT

private slots:
    // The label checks compare with Chinese literals, so the language must be loaded before the
    // first test runs.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void chosen_data() {
        QTest::addColumn<QString>("visibility");
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("outUsers");
        QTest::addColumn<QStringList>("outTags");
        QTest::addColumn<QStringList>("names");
        const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("public drops kept people") << "public" << ab << QStringList{"t1"} << true << QStringList() << QStringList() << QStringList();
        QTest::newRow("private drops kept people") << "private" << ab << QStringList() << true << QStringList() << QStringList() << QStringList();
        // A refused row still has to fill the three output columns, but chosen() returns before
        // reading them.
        QTest::newRow("include with nobody refused") << "include" << QStringList() << QStringList() << false << QStringList() << QStringList() << QStringList();
        QTest::newRow("include with a tag only") << "include" << QStringList() << QStringList{"t2"} << true << QStringList() << QStringList{"t2"} << QStringList{"family"};
        // Excluding nobody is a valid answer, whereas including nobody is refused.
        QTest::newRow("exclude with nobody accepted") << "exclude" << QStringList() << QStringList() << true << QStringList() << QStringList() << QStringList();
        // Names follow the loaded order; an ID whose tag was not loaded adds no name.
        QTest::newRow("names in loaded order") << "exclude" << ab << QStringList{"t2", "gone", "t1"} << true << ab
                                               << QStringList{"t2", "gone", "t1"} << QStringList{"close", "family"};
    }
    void chosen() {
        QFETCH(QString, visibility);
        QFETCH(QStringList, users);
        QFETCH(QStringList, tags);
        QFETCH(bool, accepted);
        const QList<MomentTag> loaded{audienceTag("t1", "close"), audienceTag("t2", "family")};
        const auto a = MomentAudience::chosen(visibility, users, tags, loaded);
        // Compared before the early return, so an answer wrongly refused fails here instead of
        // skipping the checks below.
        QCOMPARE(a.has_value(), accepted);
        if (!a) return;
        QCOMPARE(a->visibility, visibility);
        QTEST(a->users, "outUsers");
        QTEST(a->tags, "outTags");
        QTEST(a->tagNames, "names");
    }

    void labelsAndNames() {
        MomentAudience a;
        QCOMPARE(a.label(), QStringLiteral("公开"));
        // Dereferencing without a check relies on chosen() accepting these inputs: include has two
        // tags here, and exclude passes even when empty.
        a = *MomentAudience::chosen("include", {}, {"t1", "t2"}, {audienceTag("t1", "close"), audienceTag("t2", "family")});
        QCOMPARE(a.label(), QStringLiteral("部分可见 · close、family"));
        // Only tag names are added to the label; a chosen person such as u1 leaves it bare.
        a = *MomentAudience::chosen("exclude", {"u1"}, {}, {});
        QCOMPARE(a.label(), QStringLiteral("不给谁看"));
        // A deleted tag leaves the chosen IDs; the rest keep their order.
        QCOMPARE(momentTagsStillThere({"t3", "t1", "t2"}, {audienceTag("t1", "x"), audienceTag("t3", "y")}), (QStringList{"t3", "t1"}));
        // Chosen people who are no longer friends show as their bare IDs.
        const QList<Person> friends{audienceFriend("u1", "Ann", "Annie")};
        // Compared with title() rather than a literal, so this does not settle whether the remark
        // or the nickname is shown.
        QCOMPARE(momentFriendName(friends, "u1"), friends[0].title());
        QCOMPARE(momentFriendName(friends, "u9"), QStringLiteral("u9"));
    }

    void pickerSearch() {
        const QList<Person> friends{audienceFriend("u1", "Abby"), audienceFriend("xab2", "Zed"), audienceFriend("XAB3", "Yan"),
                                    audienceFriend("u4", QStringLiteral("该账号已注销")), audienceFriend("u5", "Bob")};
        auto ids = [](const QList<Person>& l) {
            QStringList out;
            for (const Person& p : l) out << p.userID;
            return out;
        };
        // An empty search lists everyone except u4, whose nickname is the notice for a closed
        // account.
        QCOMPARE(ids(MomentPick::shown(friends, QString())), (QStringList{"u1", "xab2", "XAB3", "u5"}));
        // The spaces are ignored and "AB" finds "Abby" whatever the case. It also matches the ID
        // xab2 but not XAB3, so letter case still counts in IDs.
        QCOMPARE(ids(MomentPick::shown(friends, QStringLiteral(" AB "))), (QStringList{"u1", "xab2"}));
        QCOMPARE(ids(MomentPick::shown(friends, QStringLiteral("nobody"))), QStringList());
    }

    void pickerLimitAndResult() {
        MomentPick pick{{}, 10};
        for (int i = 0; i < 10; ++i) QVERIFY(pick.toggle(QStringLiteral("u%1").arg(i)));
        // u0 to u9 fill the limit of 10, so an eleventh pick returns false and must leave the set
        // unchanged.
        QVERIFY(!pick.toggle(QStringLiteral("u10")));
        QCOMPARE(pick.picked.size(), 10);
        // Toggling someone already picked removes them, which has to work at the limit too; it
        // frees the place u10 then takes.
        QVERIFY(pick.toggle(QStringLiteral("u3")));
        QVERIFY(pick.toggle(QStringLiteral("u10")));
        QCOMPARE(pick.picked.size(), 10);
        // The answer keeps friend-list order and leaves out non-friends counted in "完成(n)".
        MomentPick start{{"stranger", "u2", "u1"}, 0};
        QCOMPARE(start.picked.size(), 3);
        // Picked as stranger, u2, u1, the answer comes back as u1, u2: the order is that of the
        // friends passed in, and the stranger counts in picked but not here.
        QCOMPARE(start.result({audienceFriend("u1", "A"), audienceFriend("u2", "B"), audienceFriend("u3", "C")}), (QStringList{"u1", "u2"}));
    }

    void peopleListKeepsNonFriends() {
        const QList<MomentPerson> before{{"u1", "A", {}, false}, {"stranger", "S", {}, false}, {"u2", "B", {}, false}};
        const QList<Person> friends{audienceFriend("u1", "A"), audienceFriend("u2", "B"), audienceFriend("u3", "C")};
        // u2 unpicked goes; the stranger the picker could not show stays.
        QCOMPARE(momentListAfterPick(before, {"u1", "u3"}, friends), (QStringList{"u1", "u3", "stranger"}));
        QCOMPARE(momentListAfterPick({}, {}, friends), QStringList());
    }
};

QZ_TEST(MomentAudienceTest)
#include "moment_audience_test.moc"
