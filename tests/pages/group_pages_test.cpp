// The group information page driven with clicks on the seeded apps over the loopback backend:
// Alice owns the group, Bob is its admin, Carol a member, and Dave is Alice's friend outside it.
// The rows each of them gets, the settings saves that keep what another admin set meanwhile, the
// profile and invite dialogs, the group type, mute everyone, leaving and the pins page.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "../home/home_apps.h"
#include "account/terms_parts.h"
#include "base/alert_line.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "media/crop_page.h"
#include "chat/group_roles.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "pages/info_pages_group.h"
#include "server/chat_api.h"
#include "server/invite_api.h"
#include "server/social_api.h"

using namespace qz;
using namespace qz::test;

namespace {

const char* kDaveMail = "dave@mivora.test";

KxDialog* shownDialog(QWidget* window) {
    KxDialog* shown = nullptr;
    waitUntil([&] {
        for (KxDialog* d : window->findChildren<KxDialog*>())
            if (d->isVisible() && !d->closing()) shown = d;
        return shown != nullptr;
    });
    return shown;
}
bool answer(QWidget* window, bool accept) {
    QPointer<KxDialog> d = shownDialog(window);
    if (!d) return false;
    QTest::mouseClick(accept ? d->buttons().last() : d->buttons().first(), Qt::LeftButton);
    return waitUntil([&] { return !d || d->closing() || !d->isVisible(); });
}
bool chooseRow(QWidget* window, int index) {
    KxDialog* d = shownDialog(window);
    if (!d) return false;
    const auto rows = d->findChildren<KxChoiceRow*>();
    if (index >= rows.size()) return false;
    QTest::mouseClick(rows[index], Qt::LeftButton);
    return true;
}
bool noDialog(QWidget* window) {
    QTest::qWait(100);
    for (KxDialog* d : window->findChildren<KxDialog*>())
        if (d->isVisible() && !d->closing()) return false;
    return true;
}

struct GroupWorld : ThreeApps {
    QzNavigator nav;
    std::optional<QCoro::Task<Value>> result;
    QString daveID;
    QStringList notices;   // what the page asked to post, in order
    QStringList jumps;
    QStringList shared;    // the groups the share callback was handed

    GroupWorld() {
        nav.resize(480, 860);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        QzRail::setNavigator(&nav);
        installGroupPages();
        srv->users().create(QString::fromLatin1(kDaveMail), QStringLiteral("dave1234"), QStringLiteral("Dave"));
        daveID = srv.userID(QString::fromLatin1(kDaveMail));
        for (const auto& [o, f] : {std::pair{kAliceID, daveID}, std::pair{daveID, kAliceID}})
            srv->db().exec("INSERT OR IGNORE INTO im_friends (owner_id, friend_id, remark, create_time) VALUES (?, ?, '', 1)", {o, f});
    }
    ~GroupWorld() { QzRail::instance().resetForTests(); }

    bool start() {
        if (!ThreeApps::start()) return false;
        await(alice->homeSession()->social().setMemberRole(groupID, kBobID, true));
        return true;
    }
    HomePage& app(const QString& who) { return who == u"bob" ? *bob : who == u"carol" ? *carol : *alice; }
    QString idOf(const QString& who) { return who == u"bob" ? kBobID : who == u"carol" ? kCarolID : kAliceID; }
    GroupRoom room(const QString& who = QStringLiteral("alice")) {
        for (const GroupRoom& g : await(app(who).homeSession()->social().groups()))
            if (g.groupID == groupID) return g;
        return {};
    }
    Person dave() {
        Person p;
        p.userID = daveID;
        p.nickname = QStringLiteral("Dave");
        return p;
    }
    Person bobPerson() {
        Person p;
        p.userID = kBobID;
        p.nickname = QStringLiteral("Bob");
        return p;
    }
    GroupInfoPage* open(const QString& who, const QString& nickname = QStringLiteral("-"), std::optional<GroupRoom> given = {}) {
        HomeSession* s = app(who).homeSession();
        QPointer<HomeSession> session(s);
        GroupInfoArgs a;
        a.social = s->socialApi();
        a.group = given ? *given : room(who);
        a.invites = std::make_shared<InviteApi>(s->session());
        a.friends = {bobPerson(), dave()};
        a.myUserID = idOf(who);
        a.myName = nickname == u"-" ? s->myName : nickname;
        const QString gid = groupID;
        a.postNotice = [this, session, gid](QString text) -> QCoro::Task<void> {
            notices << text;
            if (session) co_await session->postNotice(gid, text);
        };
        a.jump = [this](QString id) { jumps << id; };
        a.share = [this](GroupRoom room) -> QCoro::Task<void> {
            shared << room.groupID + (room.isPublic ? QStringLiteral(":public") : QStringLiteral(":private"));
            co_return;
        };
        a.invite = [session, gid](QStringList ids) -> QCoro::Task<void> {
            if (session) co_await session->socialApi()->inviteToGroup(gid, ids);
        };
        auto* page = new GroupInfoPage(a);
        result.emplace(nav.push(page, QStringLiteral("/group/info")));
        return page;
    }
    QAbstractButton* row(QWidget* page, const char* name) {
        QAbstractButton* b = nullptr;
        waitUntil([&] {
            b = page->findChild<QAbstractButton*>(QLatin1String(name));
            return b && b->isVisible();
        });
        return b;
    }
    bool shows(QWidget* page, const char* name) {
        auto* b = page->findChild<QAbstractButton*>(QLatin1String(name));
        return b && b->isVisible();
    }
    bool joinsBy(const QString& code) {
        InviteApi dave(Session{daveID, srv.signInToken(QString::fromLatin1(kDaveMail)), {}, QString::fromLatin1(kDaveMail)});
        try {
            await(dave.groupPublicJoin(code));
            return true;
        } catch (const ChatApiException&) {
            return false;
        }
    }
    QStringList groupNoticesAt(HomePage& who) {
        QStringList out;
        if (const Thread* t = who.homeSession()->model().threads.find(key))
            for (const TextMessage& m : t->messages)
                if (m.serviceKind() == u"notice") out << relocalizeService(m.text());
        return out;
    }
};

} // namespace

class GroupPagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // The rows each viewer gets, from the group, the loaded members and the link code.
    void rows_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("myLevel");      // -1: not among the loaded members
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");  // the rows shown, by their letters
        // i invite, l link, c invite card, s share, t type and reset, p profile picture and
        // permissions, m mute everyone, x clear history
        QTest::newRow("owner") << "me" << 100 << "admin" << false << "" << "ictpmx";
        QTest::newRow("owner missing from the members") << "me" << -1 << "admin" << false << "" << "ictpmx";
        QTest::newRow("admin, members loaded") << "alice" << 60 << "admin" << false << "" << "icp";
        QTest::newRow("admin, members not loaded") << "alice" << -1 << "admin" << false << "" << "";
        QTest::newRow("member") << "alice" << 20 << "admin" << false << "" << "";
        QTest::newRow("member, policy all") << "alice" << 20 << "all" << false << "" << "ic";
        QTest::newRow("admin, policy owner") << "alice" << 60 << "owner" << false << "" << "p";
        QTest::newRow("owner, policy owner") << "me" << 100 << "owner" << false << "" << "ictpmx";
        QTest::newRow("public before its link") << "me" << 100 << "admin" << true << "" << "itpmx";
        QTest::newRow("public with its link") << "me" << 100 << "admin" << true << "abc" << "ilstpmx";
        QTest::newRow("placeholder group") << "" << -1 << "admin" << false << "" << "";
    }
    void rows() {
        QFETCH(QString, owner);
        QFETCH(int, myLevel);
        QFETCH(QString, policy);
        QFETCH(bool, isPublic);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        GroupRoles r;
        r.myID = QStringLiteral("me");
        r.group.ownerUserID = owner;
        r.group.invitePolicy = policy;
        r.group.isPublic = isPublic;
        r.linkCode = code;
        GroupMember other;
        other.userID = QStringLiteral("alice");
        other.roleLevel = 100;
        r.members << other;
        if (myLevel >= 0) {
            GroupMember me;
            me.userID = QStringLiteral("me");
            me.roleLevel = myLevel;
            r.members << me;
        }
        const GroupRows g = r.rows();
        QString got;
        if (g.invite) got += u'i';
        if (g.link) got += u'l';
        if (g.inviteCard) got += u'c';
        if (g.share) got += u's';
        if (g.type) got += u't';
        if (g.profile) got += u'p';
        if (g.muteAll) got += u'm';
        if (g.clear) got += u'x';
        QCOMPARE(got, expected);
        QCOMPARE(g.owner, expected.contains(u't'));
    }

    // Colours: 0 to 6 chosen, anything else the title's; members sorted by role, then title.
    void colorsAndOrder() {
        QVERIFY(!groupChosenColor(-1));
        QVERIFY(!groupChosenColor(7));
        QCOMPARE(groupChosenColor(0)->rgba(), 0xFFE17076u);
        QCOMPARE(groupChosenColor(6)->rgba(), 0xFFEE7AAEu);
        GroupMember a, b, c;
        a.userID = "a", a.nickname = "zed", a.roleLevel = 20;
        b.userID = "b", b.nickname = "Amy", b.roleLevel = 20;
        c.userID = "c", c.nickname = "owner", c.roleLevel = 100;
        QStringList ids;
        for (const GroupMember& m : sortedMembers({a, b, c})) ids << m.userID;
        QCOMPARE(ids, (QStringList{"c", "b", "a"}));
    }

    // The real pages: Alice sees the owner's rows; Bob's admin rows come with the member list;
    // Carol gets a member's.
    void pageRows_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("type");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<QString>("leave");
        QTest::newRow("alice") << "alice" << true << true << "解散群组";
        QTest::newRow("bob") << "bob" << false << true << "退出群组";
        QTest::newRow("carol") << "carol" << false << false << "退出群组";
    }
    void pageRows() {
        QFETCH(QString, who);
        QFETCH(bool, type);
        QFETCH(bool, profile);
        QFETCH(QString, leave);
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(who);
        if (who == u"bob") QVERIFY(!w.shows(page, "GroupProfile"));  // before the members load
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        QVERIFY(w.row(page, "GroupMembers"));
        QCOMPARE(w.shows(page, "GroupType"), type);
        QCOMPARE(w.shows(page, "GroupReset"), type);
        QCOMPARE(w.shows(page, "GroupMuteAll"), type);
        QCOMPARE(w.shows(page, "GroupProfile"), profile);
        QCOMPARE(w.shows(page, "GroupPermissions"), profile);
        QCOMPARE(static_cast<ListRow*>(w.row(page, "GroupLeave"))->title(), leave);
        QCOMPARE(page->members().first().userID, kAliceID);
        saveGrab(&w.nav, QStringLiteral("group-info-") + who);
    }

    // A colour chosen on Alice's page keeps the pin Bob set while it was open, drops the photo,
    // and tells the group with "有人" when she has no nickname; Bob's chat shows the notice.
    void colourKeepsPinOfOtherAdmin() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupRoom start = w.room();
        GroupRoom::Changes face;
        face.faceURL = w.srv.origin() + QStringLiteral("/openim/g.png");
        QZ_AWAIT(w.alice->homeSession()->social().saveGroupPrefs(start.copyWith(face)));
        GroupInfoPage* page = w.open(QStringLiteral("alice"), QString());
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        // Bob pins a message meanwhile.
        GroupRoom atBob = w.room(QStringLiteral("bob"));
        GroupRoom::Changes pin;
        pin.pins = QList<GroupPin>{GroupPin{QStringLiteral("m-1"), QStringLiteral("hello"), QStringLiteral("Bob"), 5}};
        QZ_AWAIT(w.bob->homeSession()->social().saveGroupPrefs(atBob.copyWith(pin)));
        HomeSession::detach(page->pickGroupColor());
        KxDialog* d = shownDialog(page->window());
        QVERIFY(d);
        QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("GroupColor3")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !w.notices.isEmpty(); }));
        QCOMPARE(w.notices, QStringList{QStringLiteral("有人 更换了群头像")});
        const GroupRoom after = w.room();
        QCOMPARE(after.colorIndex, 3);
        QVERIFY(after.faceURL.isEmpty());
        QCOMPARE(after.pins.size(), 1);
        QCOMPARE(after.pins.first().id, QStringLiteral("m-1"));
        QCOMPARE(page->group().pins.size(), 1);
        QVERIFY(waitUntil([&] { return w.groupNoticesAt(*w.bob).contains(QStringLiteral("有人 更换了群头像")); }));
    }

    // Alice picks a picture, crops it and uploads it: the group takes its URL, and Bob's chat
    // shows the notice, in his own language when it is not hers.
    void uploadPicture() {
        GroupWorld w;
        QVERIFY(w.start());
        installCropPages();
        QTemporaryDir dir;
        QImage img(300, 200, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = dir.filePath(QStringLiteral("face.png"));
        QVERIFY(img.save(path));
        static QString chosen;
        chosen = path;
        setFileChooserForTesting([](QString, QString) -> QCoro::Task<QString> { co_return chosen; });
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        QTest::mouseClick(w.row(page, "GroupPicture"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return menuRow(QStringLiteral("上传图片")) != nullptr; }));
        QVERIFY(!menuRow(QStringLiteral("改回文字头像")));  // no photo yet
        QTest::qWait(200);
        QTest::mouseClick(menuRow(QStringLiteral("上传图片")), Qt::LeftButton);
        CropPage* crop = nullptr;
        QVERIFY(waitUntil([&] { return (crop = qobject_cast<CropPage*>(w.nav.top())) && crop->decoded(); }, 10000));
        QTest::mouseClick(crop->action(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !page->group().faceURL.isEmpty(); }, 10000));
        setFileChooserForTesting({});
        QCOMPARE(w.room().faceURL, page->group().faceURL);
        QVERIFY(waitUntil([&] { return w.notices == QStringList{QStringLiteral("Alice 更换了群头像")}; }));
        QVERIFY(waitUntil([&] { return w.groupNoticesAt(*w.bob).contains(QStringLiteral("Alice 更换了群头像")); }));
        qzApplyLang(QzLang::en);
        const QStringList inEnglish = w.groupNoticesAt(*w.bob);
        qzApplyLang(QzLang::zh);
        QVERIFY(!inEnglish.isEmpty());
        QVERIFY(inEnglish.last().startsWith(QStringLiteral("Alice ")));
        QVERIFY(!inEnglish.last().contains(QStringLiteral("更换了群头像")));
    }

    // The auto-delete setter answers whether the group took the period; a refused save leaves
    // the page's period as it was and posts nothing.
    void autoDelete() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        QVERIFY(QZ_AWAIT(page->setAutoDelete(7)));
        QCOMPARE(page->group().autoDeleteDays, 7);
        QCOMPARE(w.room().autoDeleteDays, 7);
        QCOMPARE(w.notices.size(), 1);
        w.srv->setFault(QStringLiteral("/api/group/set_group_info"), dev::Fault::error(1002, QStringLiteral("NoPermissionError")).oneShot());
        QVERIFY(!QZ_AWAIT(page->setAutoDelete(30)));
        QCOMPARE(page->group().autoDeleteDays, 7);
        QCOMPARE(w.notices.size(), 1);
        // Carol is no admin: her page changes nothing.
        GroupInfoPage* carols = w.open(QStringLiteral("carol"));
        QVERIFY(waitUntil([&] { return !carols->members().isEmpty(); }));
        QVERIFY(!QZ_AWAIT(carols->setAutoDelete(1)));
        QCOMPARE(w.room().autoDeleteDays, 7);
    }

    // The profile dialog: what changed decides the notices.
    void profile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("intro");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QString>("savedName");
        QTest::newRow("name and intro") << "Hill walkers" << "Saturdays" << QStringList{"Alice 修改了群名称为「Hill walkers」", "Alice 修改了群简介"}
                                        << "Hill walkers";
        QTest::newRow("only the intro") << "Weekend hikers" << "Saturdays" << QStringList{"Alice 修改了群简介"} << "Weekend hikers";
        QTest::newRow("only trailing spaces") << "Weekend hikers" << "   " << QStringList{} << "Weekend hikers";
        QTest::newRow("a name of spaces") << "   " << "Saturdays" << QStringList{} << "Weekend hikers";
    }
    void profile() {
        QFETCH(QString, name);
        QFETCH(QString, intro);
        QFETCH(QStringList, notices);
        QFETCH(QString, savedName);
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QTest::mouseClick(w.row(page, "GroupProfile"), Qt::LeftButton);
        auto* d = qobject_cast<GroupProfileDialog*>(shownDialog(page->window()));
        QVERIFY(d);
        d->nameField()->selectAll();
        QTest::keyClicks(d->nameField(), name);
        d->introField()->selectAll();
        QTest::keyClicks(d->introField(), intro);
        QVERIFY(answer(page->window(), true));
        QTest::qWait(300);
        QVERIFY(waitUntil([&] { return w.notices.size() >= notices.size(); }));
        QCOMPARE(w.notices, notices);
        QCOMPARE(w.room().name, savedName);
        QCOMPARE(page->group().name, savedName);
    }

    // Group type: the current type asks nothing; a switch asks, posts its notice, and the link
    // Dave had stops joining. A reset does the same to the new link.
    void typeAndReset() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QTest::mouseClick(w.row(page, "GroupType"), Qt::LeftButton);
        QVERIFY(chooseRow(page->window(), 0));  // private, as it is
        QVERIFY(noDialog(page->window()));
        QTest::mouseClick(w.row(page, "GroupType"), Qt::LeftButton);
        QVERIFY(chooseRow(page->window(), 1));
        QVERIFY(answer(page->window(), true));
        QVERIFY(waitUntil([&] { return page->group().isPublic && !page->linkCode().isEmpty(); }));
        QVERIFY(waitUntil([&] { return !w.notices.isEmpty(); }));
        QCOMPARE(w.notices.last(), QStringLiteral("Alice 把本群改为公开群，拿到群链接的人都能加入"));
        QVERIFY(w.row(page, "GroupLink"));
        QVERIFY(!w.shows(page, "GroupInviteCard"));
        QTest::mouseClick(w.row(page, "GroupShare"), Qt::LeftButton);
        QCOMPARE(w.shared, QStringList{w.groupID + ":public"});
        const QString first = page->linkCode();
        QTest::mouseClick(w.row(page, "GroupReset"), Qt::LeftButton);
        QVERIFY(answer(page->window(), true));
        QVERIFY(waitUntil([&] { return !page->linkCode().isEmpty() && page->linkCode() != first && !page->busy(); }));
        QVERIFY(!w.joinsBy(first));
        // Back to private: the public code no longer joins either.
        const QString second = page->linkCode();
        QTest::mouseClick(w.row(page, "GroupType"), Qt::LeftButton);
        QVERIFY(chooseRow(page->window(), 0));
        QVERIFY(answer(page->window(), true));
        QVERIFY(waitUntil([&] { return !page->group().isPublic && !page->busy(); }));
        QVERIFY(!w.joinsBy(second));
    }

    // Mute everyone: Carol's next message is refused.
    void muteEveryone() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QTest::mouseClick(w.row(page, "GroupMuteAll"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->group().status == 3; }));
        QCOMPARE(static_cast<ListRow*>(w.row(page, "GroupMuteAll"))->title(), QStringLiteral("解除全员禁言"));
        SendTextOptions o;
        o.groupID = w.groupID;
        bool refused = false;
        try {
            QZ_AWAIT(w.carol->homeSession()->gateway().sendText(QStringLiteral("hi"), o));
        } catch (const GatewayException&) {
            refused = true;
        }
        QVERIFY(refused);
    }

    // Invite: Dave found by part of his ID stays ticked through a new search and joins; with
    // every friend in the group the dialog does not open.
    void invite() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        QTest::mouseClick(w.row(page, "GroupInvite"), Qt::LeftButton);
        auto* d = qobject_cast<InviteDialog*>(shownDialog(page->window()));
        QVERIFY(d);
        QCOMPARE(d->matches().size(), 1);  // Bob is in already
        QTest::keyClicks(d->searchField(), w.daveID.right(4));
        QCOMPARE(d->matches().size(), 1);
        QTest::mouseClick(d->listView(), Qt::LeftButton, {}, d->rowRect(w.daveID).center());
        QCOMPARE(d->chosen(), QStringList{w.daveID});
        d->searchField()->clear();
        QTest::keyClicks(d->searchField(), QStringLiteral("nobody"));
        QVERIFY(d->findChild<QWidget*>(QStringLiteral("InviteNone"))->isVisible());
        d->searchField()->clear();
        QCOMPARE(d->chosen(), QStringList{w.daveID});
        QVERIFY(answer(page->window(), true));
        QVERIFY(waitUntil([&] {
            for (const GroupMember& m : page->members())
                if (m.userID == w.daveID) return true;
            return false;
        }));
        QTest::mouseClick(w.row(page, "GroupInvite"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return centerToastText() == QStringLiteral("好友都已经在群里"); }));
        QVERIFY(noDialog(page->window()));
    }

    // Pins 30, 0, 12 list as 12, 30, 0; a tap closes both pages and asks the jump.
    void pins() {
        GroupWorld w;
        QVERIFY(w.start());
        GroupRoom r = w.room();
        GroupRoom::Changes c;
        c.pins = QList<GroupPin>{GroupPin{"p30", "thirty", "Bob", 30}, GroupPin{"p0", "", "", 0}, GroupPin{"p12", "twelve", "", 12}};
        QZ_AWAIT(w.alice->homeSession()->social().saveGroupPrefs(r.copyWith(c)));
        GroupInfoPage* page = w.open(QStringLiteral("alice"));
        const int depth = w.nav.depth();
        QTest::mouseClick(w.row(page, "GroupPins"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.nav.depth() == depth + 1; }));
        auto* pinsPage = qobject_cast<GroupPinsPage*>(w.nav.top());
        QVERIFY(pinsPage);
        QStringList order;
        for (const GroupPin& p : pinsPage->pins()) order << p.id;
        QCOMPARE(order, (QStringList{"p12", "p30", "p0"}));
        QList<QAbstractButton*> rows;
        for (QAbstractButton* b : pinsPage->findChildren<QAbstractButton*>(QStringLiteral("GroupPin"))) rows << b;
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[2]->text(), QStringLiteral("这条置顶没有预览"));
        saveGrab(&w.nav, QStringLiteral("group-pins"));
        QTest::mouseClick(rows[1], Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.nav.depth() == depth - 1; }));
        QCOMPARE(w.jumps, QStringList{"p30"});
    }

    // Carol leaves and Alice dismisses; a declined first or second confirmation does nothing.
    void leave_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("declineAt");  // 0: accept both
        QTest::newRow("carol declines first") << "carol" << 1;
        QTest::newRow("carol declines second") << "carol" << 2;
        QTest::newRow("carol leaves") << "carol" << 0;
        QTest::newRow("alice declines second") << "alice" << 2;
        QTest::newRow("alice dismisses") << "alice" << 0;
    }
    void leave() {
        QFETCH(QString, who);
        QFETCH(int, declineAt);
        GroupWorld w;
        QVERIFY(w.start());
        GroupInfoPage* page = w.open(who);
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        QTest::mouseClick(w.row(page, "GroupLeave"), Qt::LeftButton);
        QVERIFY(answer(page->window(), declineAt != 1));
        if (declineAt != 1) QVERIFY(answer(page->window(), declineAt != 2));
        if (declineAt) {
            QVERIFY(noDialog(page->window()));
            QCOMPARE(w.nav.top(), page);
            QVERIFY(!w.room(QStringLiteral("alice")).groupID.isEmpty());
            return;
        }
        QCOMPARE(await(std::move(*w.result)).toBool(), true);
        QVERIFY(w.room(who).groupID.isEmpty());
    }

    // The page for the owner and a member, both dialogs and the pins page, light and dark, in
    // Chinese and English (KX_GRAB_DIR keeps the pictures).
    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::newRow("light zh") << false << int(QzLang::zh);
        QTest::newRow("dark en") << true << int(QzLang::en);
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(int, lang);
        const bool wasDark = KxTheme::instance()->dark();
        qzApplyLang(QzLang(lang));
        KxTheme::instance()->setDark(dark);
        const QString tag = QStringLiteral("%1-%2").arg(dark ? "dark" : "light", lang == int(QzLang::zh) ? "zh" : "en");
        {
            GroupWorld w;
            QVERIFY(w.start());
            GroupRoom r = w.room();
            GroupRoom::Changes c;
            c.introduction = QStringLiteral("周六早上八点，山脚集合");
            c.pins = QList<GroupPin>{GroupPin{"p1", "记得带水", "Bob", 3}, GroupPin{"p2", "", "", 0}};
            QZ_AWAIT(w.alice->homeSession()->social().saveGroupPrefs(r.copyWith(c)));
            for (const QString& who : {QStringLiteral("carol"), QStringLiteral("alice")}) {
                GroupInfoPage* page = w.open(who);
                QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
                QTest::qWait(50);
                saveGrab(&w.nav, QStringLiteral("group-page-%1-%2").arg(who, tag));
                if (who == u"carol") w.nav.pop();
            }
            GroupInfoPage* page = qobject_cast<GroupInfoPage*>(w.nav.top());
            QTest::mouseClick(w.row(page, "GroupProfile"), Qt::LeftButton);
            QVERIFY(shownDialog(page->window()));
            QTest::qWait(300);
            saveGrab(&w.nav, QStringLiteral("group-profile-dialog-%1").arg(tag));
            QVERIFY(answer(page->window(), false));
            QTest::mouseClick(w.row(page, "GroupInvite"), Qt::LeftButton);
            QVERIFY(shownDialog(page->window()));
            QTest::qWait(300);
            saveGrab(&w.nav, QStringLiteral("group-invite-dialog-%1").arg(tag));
            QVERIFY(answer(page->window(), false));
            QTest::mouseClick(w.row(page, "GroupPins"), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return qobject_cast<GroupPinsPage*>(w.nav.top()) != nullptr; }));
            QTest::qWait(300);
            saveGrab(&w.nav, QStringLiteral("group-pins-%1").arg(tag));
        }
        KxTheme::instance()->setDark(wasDark);
        qzApplyLang(QzLang::zh);
    }
};

QZ_TEST(GroupPagesTest)
#include "group_pages_test.moc"
