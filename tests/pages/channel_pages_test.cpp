// The channel pages driven with clicks over the loopback backend: Alice owns the channels, Bob
// subscribes, Carol visits. The rows each role sees, the owner's changes as the server takes
// them, the subscriber list's paging and removals, leaving, deleting and joining, creating a
// channel with and without its face, and the card bubble and labels as tables.

#include <QBuffer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "../conversation/timeline_fixture.h"
#include "../home/home_apps.h"
#include "base/detached_task.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "kit/media_pages.h"
#include "bridge/net_image.h"
#include "bridge/platform_bridge_io.h"
#include "conversation/timeline.h"
#include "kit/channel_card_bubble.h"
#include "kit/kx_bubble_paint.h"
#include "kit/fold_layout.h"
#include "kit/kx_page.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "kit/page_routes.h"
#include "base/picture_cache.h"
#include "pages/channel_pages.h"
#include "pages_fixture.h"
#include "server/channel_api.h"
#include "server/chat_api.h"
#include "server/invite_api.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// Waits for the menu row with this label, then clicks it. It returns false when the wait runs out,
// so callers wrap it in QVERIFY. The row is looked up again after the pause, so the click goes to
// the row that exists then. The label has to match the language in force, which is zh for the
// tests that call this.
bool tapChannelMenu(const QString& label) {
    if (!waitUntil([&] { return menuRow(label) != nullptr; })) return false;
    QTest::qWait(200);  // the menu fades in before its rows take clicks
    QTest::mouseClick(menuRow(label), Qt::LeftButton);
    return true;
}

// A painted row of the channel's PNG face: what the crop page stands in for closes with it.
QByteArray channelFacePng() {
    // The solid red matters beyond this helper: cardFaceInTimeline finds a painted face by
    // counting pixels that are nearly pure red.
    QImage img(512, 512, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray png;
    // The buffer writes straight into png, so after save() the array holds the encoded file.
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

// The crop page's stand-in: it closes at once with a 512 x 512 PNG.
class ChannelCropAnswer : public QWidget {
public:
    // The zero timer puts the close off until the event loop runs, because inside the constructor
    // the widget has not yet been handed to whoever pushes it. Passing this as context drops the
    // timer if the widget dies first.
    ChannelCropAnswer() { QTimer::singleShot(0, this, [this] { closeRoute(this, Value(channelFacePng())); }); }
};

// Alice's, Bob's and Carol's sessions on one backend, and a navigator the pages are pushed on.
struct ChannelWorld {
    // Members are destroyed in reverse order, so the navigator and the origin scope go before the
    // server, whose address the scope was built from. Keep the server above them.
    StoreSandbox box;
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    QzNavigator nav;
    QTemporaryDir dir;
    // One entry for each closed signal of a page opened through open(). Tests wait on the size to
    // learn that a page has closed, then read last() for the outcome.
    QList<std::optional<ChannelPageResult>> results;
    // What the opened pages passed to their change callback, oldest first.
    QList<ChannelInfo> changes;

    ChannelWorld() {
        // The rail is shared by the whole process, so it is cleared of what an earlier test left
        // before this navigator is registered.
        QzRail::instance().resetForTests();
        QzRail::setNavigator(&nav);
        // A plain bottom page, which popToFirst() leaves in place when it clears the tested pages
        // off.
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.resize(480, 820);
        // The window is really shown, since isVisible() on a child stays false while its window is
        // hidden, and most waits here depend on it.
        nav.QWidget::show();
        installChannelPages();
        // A picked picture comes back cropped with no user action. A test that needs to watch the
        // crop step sets its own factory after building the world, as oversizedFace does.
        QzRoutes::set(routes::kCrop, [](const std::any&) -> QWidget* { return new ChannelCropAnswer; });
        const QString picked = dir.filePath(QStringLiteral("face.png"));
        QFile f(picked);
        f.open(QIODevice::WriteOnly);
        f.write(channelFacePng());
        f.close();
        // The path is copied into the lambda because the chooser is called long after this
        // constructor has returned. The file is already written and closed by then.
        setFileChooserForTesting([picked](QString, QString) -> QCoro::Task<QString> { co_return picked; });
    }
    ~ChannelWorld() {
        // The chooser is set for the whole process and names a file in dir, which is deleted with
        // this object, so it is taken back first.
        setFileChooserForTesting({});
        // The pages hold callbacks into this object and talk to the server, so they are popped
        // while both still exist. The rail is reset after that, while the navigator it was given
        // is still there.
        nav.popToFirst();
        QzRail::instance().resetForTests();
    }
    // Builds a session for a demo account from its id and a sign-in token issued by the test
    // server. The create test takes such a session and spoils its token to make uploads fail.
    Session sessionOf(const char* email) {
        const QString e = QString::fromLatin1(email);
        return Session{srv.userID(e), srv.signInToken(e), {}, e};
    }
    ChannelApi api(const char* email) { return ChannelApi(sessionOf(email)); }
    std::shared_ptr<SocialApi> social(const char* email) { return std::make_shared<SocialApi>(sessionOf(email)); }

    // Opens the information page as the given account and returns it once it is on top and
    // visible. Its change callback fills changes and its closed signal fills results. Both capture
    // this world, so the page must not outlive it. The page may still be loading on return, so
    // call settled() before reading rows.
    ChannelInfoPage* open(const char* email, const ChannelInfo& channel, ChannelShare share = {}) {
        auto* page = new ChannelInfoPage(api(email), social(email), channel, [this](const ChannelInfo& c) { changes << c; }, std::move(share),
                                         [](const ChannelSubscriber&) {});
        // The page announces its result and leaves the closing to its opener. The handler records
        // the result first and then closes the route, which lets the push in pushPage finish. An
        // empty result is recorded too.
        QObject::connect(page, &ChannelInfoPage::closed, page, [this, page](std::optional<ChannelPageResult> r) {
            results << r;
            closeRoute(page);
        });
        // The push finishes when the page closes, so waiting for it here would block the test; it
        // runs detached instead.
        detachTask(pushPage(&nav, page));
        waitUntil([&] { return nav.top() == page && page->isVisible(); });
        return page;
    }
    static QCoro::Task<void> pushPage(QzNavigator* n, QWidget* page) {
        // A named local lives in the coroutine frame, so the route string stays valid for the
        // whole time the push is suspended.
        const QString route = QStringLiteral("/channel/info");
        const Value v = co_await n->push(page, route);
        // The route's value is dropped, because tests receive outcomes through the pages' closed
        // signals.
        Q_UNUSED(v);
    }
    // Waits for the page's first load to settle (its fresh record or its refusal).
    static bool settled(ChannelInfoPage* page) {
        // The pause gives the first load time to begin. Without it busy() could still be false
        // because nothing had started, and the wait would end at once.
        QTest::qWait(50);
        return waitUntil([&] { return !page->busy(); });
    }
};

// Waits for the named part to exist as a button and be visible. When the wait runs out it returns
// the last lookup, which is null for a missing part and the hidden button for one that was not
// shown.
QAbstractButton* channelButton(ChannelInfoPage* page, const QString& name) {
    QAbstractButton* b = nullptr;
    waitUntil([&] {
        b = qobject_cast<QAbstractButton*>(page->part(name));
        return b && b->isVisible();
    });
    return b;
}

// Reads the state at this moment without waiting, so the page should have settled first. A part
// that does not exist and one that is hidden both give false.
bool channelShows(ChannelInfoPage* page, const QString& name) {
    QWidget* w = page->part(name);
    return w && w->isVisible();
}

} // namespace

// Each private slot is a case run by Qt Test, and a slot ending in _data feeds the case of the
// same name. Cases that drive pages build their own ChannelWorld, so they share no channels. The
// interface language is process-wide and the expected strings are mostly Chinese, so a case that
// switches it must put zh back.
class ChannelPagesTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first case, and sets the language the Chinese strings below are
    // compared in.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // ---- labels and the card, as tables

    void labels_data() {
        QTest::addColumn<int>("lang");
        // Qt Test checks the type of each streamed value against its column, hence the LL suffix
        // on the numbers in the rows, which makes them 64-bit.
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("views");
        QTest::addColumn<QString>("subs");
        QTest::newRow("0") << int(QzLang::zh) << 0LL << "0" << "还没有订阅者";
        // The two labels treat a negative count differently: the views label prints it as it is,
        // while the subscriber line reads it as having none.
        QTest::newRow("negative") << int(QzLang::zh) << -3LL << "-3" << "还没有订阅者";
        QTest::newRow("1") << int(QzLang::zh) << 1LL << "1" << "1 位订阅者";
        QTest::newRow("999") << int(QzLang::zh) << 999LL << "999" << "999 位订阅者";
        // Shortening begins here: 999 is printed whole, and 1000 becomes 1K with no ".0". The
        // subscriber line keeps the full number throughout.
        QTest::newRow("1000") << int(QzLang::zh) << 1000LL << "1K" << "1000 位订阅者";
        QTest::newRow("1500") << int(QzLang::zh) << 1500LL << "1.5K" << "1500 位订阅者";
        // 12345 / 1000 is 12.345, which shows as 12.3K with one decimal.
        QTest::newRow("12345") << int(QzLang::zh) << 12345LL << "12.3K" << "12345 位订阅者";
        QTest::newRow("100000") << int(QzLang::zh) << 100000LL << "100K" << "100000 位订阅者";
        // Below a million the unit is K, and 999.999 rounds at one decimal to 1000, so this row
        // expects 1000K and not 1M.
        QTest::newRow("999999") << int(QzLang::zh) << 999999LL << "1000K" << "999999 位订阅者";
        QTest::newRow("2500000") << int(QzLang::zh) << 2500000LL << "2.5M" << "2500000 位订阅者";
        QTest::newRow("en, none") << int(QzLang::en) << 0LL << "0" << "No subscribers yet";
        // English needs its own wording for none and a plural for two; the Chinese line has the
        // same form for one and for many.
        QTest::newRow("en, two") << int(QzLang::en) << 2LL << "2" << "2 subscribers";
    }
    void labels() {
        QFETCH(int, lang);
        QFETCH(qint64, n);
        QFETCH(QString, views);
        QFETCH(QString, subs);
        // Both labels are made first and zh is restored before any comparison. A failing QCOMPARE
        // returns from the function at once, and would otherwise leave the row's language on for
        // the cases that follow.
        qzApplyLang(QzLang(lang));
        const QString gotViews = channelViewsLabel(n);
        const QString gotSubs = channelSubsLine(n);
        qzApplyLang(QzLang::zh);
        QCOMPARE(gotViews, views);
        QCOMPARE(gotSubs, subs);
    }

    void cardBar_data() {
        // The bar is decided in this order: a joined channel says so whoever sent the card, then a
        // public one offers a look, and only for a private one not yet joined does the sender
        // matter. It is muted when joined, or when the sender is waiting on a private invitation.
        // The header follows the kind, and for private cards the side and whether it is joined as
        // well.
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<bool>("muted");
        QTest::newRow("mine, private") << true << false << false << "私有频道邀请" << "等待对方加入" << true;
        QTest::newRow("theirs, private") << false << false << false << "邀请你加入私有频道" << "加入频道" << false;
        QTest::newRow("mine, private, joined") << true << false << true << "私有频道邀请" << "已加入，点开查看" << true;
        // Joining changes the bar but not the header, which still words the card as an invitation.
        QTest::newRow("theirs, private, joined") << false << false << true << "邀请你加入私有频道" << "已加入，点开查看" << true;
        QTest::newRow("mine, public") << true << true << false << "公开频道" << "查看频道" << false;
        QTest::newRow("theirs, public") << false << true << false << "公开频道" << "查看频道" << false;
        QTest::newRow("theirs, public, joined") << false << true << true << "公开频道" << "已加入，点开查看" << true;
    }
    void cardBar() {
        QFETCH(bool, mine);
        QFETCH(bool, isPublic);
        QFETCH(bool, joined);
        ChannelCardLook look;
        look.card.name = QStringLiteral("Birds");
        look.card.isPublic = isPublic;
        look.mine = mine;
        look.joined = joined;
        // The second argument selects the dark theme, which has no bearing on the texts checked
        // here.
        const ChannelCardBubble card(look, true);
        // QTEST compares with the named column of the current row, so header, bar and muted need
        // no QFETCH.
        QTEST(card.header(), "header");
        QTEST(card.barText(), "bar");
        QTEST(card.barMuted(), "muted");
    }

    // The kind and count line shows whole on the card, in both languages and at the card's
    // narrowest and widest: where one line is too short it takes another, and the card grows.
    void cardLineShowsWhole_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<qreal>("rowWidth");
        // Two languages, two kinds and two widths make eight rows, with names such as "en public
        // 250".
        for (const QzLang lang : {QzLang::en, QzLang::zh})
            for (const bool isPublic : {false, true})
                for (const qreal w : {250.0, 600.0})
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(lang == QzLang::en ? "en" : "zh", isPublic ? "public" : "private").arg(w)))
                        << lang << isPublic << w;
    }
    void cardLineShowsWhole() {
        QFETCH(QzLang, lang);
        QFETCH(bool, isPublic);
        QFETCH(qreal, rowWidth);
        qzApplyLang(lang);
        ChannelCardLook look;
        look.card.name = QStringLiteral("Birds");
        look.card.isPublic = isPublic;
        // With zero subscribers the line uses the "No subscribers yet" wording in place of a
        // count.
        look.card.subs = 0;
        const ChannelCardBubble card(look, false);
        // The geometry and the text have to be taken while the row's language is still on, since
        // both depend on the wording.
        const ChannelCardBubble::Geometry g = card.geometryFor(rowWidth);
        const QString line = card.line();
        // Wraps the text again, at the width the card reserved for it, to learn how many lines it
        // needs there.
        const QString wrapped = kxElided(line, Kx::font(13), g.line.width(), 8);
        qzApplyLang(QzLang::zh);
        // U+2026 is the ellipsis, so finding it would mean that words were cut off.
        QVERIFY2(!wrapped.contains(QChar(0x2026)), qPrintable(wrapped));
        const int lines = int(wrapped.count(u'\n')) + 1;
        // Each line needs at least 18 px: a text that wraps once has two lines and needs a
        // rectangle 36 px high or more.
        QVERIFY2(g.line.height() >= 18 * lines, qPrintable(QStringLiteral("%1 lines in %2").arg(lines).arg(g.line.height())));
        QVERIFY(g.box.contains(g.line));
        // When the line grows, the bar has to move down with it instead of being painted over.
        QVERIFY(g.line.bottom() <= g.bar.top());
    }

    // The sender's words are plain text cut to their lines; an empty name reads "频道"; the
    // failed mark answers only with a retry callback; without a tap callback (selecting) the
    // card is inert.
    void cardParts() {
        ChannelCardLook look;
        // A name made of spaces counts as empty once trimmed, so the fallback title is expected.
        look.card.name = QStringLiteral("  ");
        // 400 wide characters cannot fit in two lines of a card at most 280 px wide, so the cut is
        // certain to happen.
        look.card.about = QString(400, u'长');
        look.card.subs = 3;
        look.mine = true;
        // The failed status is what gives the card a retry rectangle, even with no retry callback
        // set.
        look.status = QStringLiteral("failed");
        int retried = 0, tapped = 0;
        look.onTap = [&] { ++tapped; };
        const ChannelCardBubble withoutRetry(look, false);
        QCOMPARE(withoutRetry.shownTitle(), QStringLiteral("频道"));
        QCOMPARE(withoutRetry.line(), QStringLiteral("私有频道 · 3 位订阅者"));
        const qreal w = 600;
        // This geometry is reused for the two cards built below. That holds because they differ
        // from this one in their callbacks alone, which do not move anything.
        const auto& g = withoutRetry.geometryFor(w);
        // One line break means exactly two lines shown.
        QCOMPARE(withoutRetry.aboutShown(g.about.width()).count(u'\n'), 1);
        QVERIFY(g.box.width() >= 220 && g.box.width() <= 280);
        // A row 600 px wide puts the right edge of an own card at 588, which leaves a 12 px
        // margin.
        QCOMPARE(g.box.right(), w - 12);   // mine: on the right
        QVERIFY(!g.retry.isNull());
        // With no retry callback the mark is simply part of the card, so a tap on it counts as a
        // tap on the card.
        QCOMPARE(withoutRetry.partAt(g.retry.center(), w), ChannelCardBubble::Part::Card);
        look.onRetry = [&] { ++retried; };
        const ChannelCardBubble withRetry(look, false);
        // One tap lands on the mark and one on the bar. Both counters ending at 1 shows that the
        // retry tap did not open the card as well, and that the bar tap did not retry.
        QVERIFY(withRetry.tap(g.retry.center(), w));
        QVERIFY(withRetry.tap(g.bar.center(), w));
        QCOMPARE(retried, 1);
        QCOMPARE(tapped, 1);
        look.onTap = {};
        look.onRetry = {};
        const ChannelCardBubble selecting(look, false);
        QCOMPARE(selecting.partAt(g.bar.center(), w), ChannelCardBubble::Part::None);
        // tap() returning false tells the caller that the card did not use the click.
        QVERIFY(!selecting.tap(g.retry.center(), w));
        // An empty about text takes no room; theirs sits on the left.
        look.card.about.clear();
        look.mine = false;
        const ChannelCardBubble plain(look, true);
        QVERIFY(plain.geometryFor(w).about.isNull());
        // The status is still failed here, so the height saved comes from the about text and not
        // from a missing mark alone.
        QVERIFY(plain.geometryFor(w).height < g.height);
        QCOMPARE(plain.geometryFor(w).box.left(), 12.0);
        // The image has the height of the taller card above, so this shorter one fits in it.
        // Painting only has to run through, as no pixels are checked.
        QImage img(int(w), int(g.height), QImage::Format_ARGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        plain.paint(p, w);
    }

    // ---- what each role sees

    void rowsByRole_data() {
        // Only the rows named in seen and unseen are checked. A part in neither list, such as
        // ChannelInfoDelete for the banned owner, is left open by that case.
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QString>("invite");
        QTest::addColumn<bool>("banned");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QStringList>("unseen");
        // The rows an owner has whether the channel is banned or not. The subscriber and the
        // public visitor reuse this list as rows they must not see.
        const QStringList owner{"ChannelInfoProfile", "ChannelInfoFaceRow", "ChannelInfoKind", "ChannelInfoReset",
                                "ChannelInfoForward", "ChannelInfoReact", "ChannelInfoSubscribers"};
        QTest::newRow("owner") << "owner" << true << "abcdefghijkl" << false
                               << (owner + QStringList{"ChannelInfoLink", "ChannelInfoShare", "ChannelInfoDelete"})
                               << QStringList{"ChannelInfoJoin", "ChannelInfoMute", "ChannelInfoLeave", "ChannelInfoBanned"};
        // This channel is private and has no invitation code, so there is no link row, yet sharing
        // is still offered.
        QTest::newRow("banned owner") << "owner" << false << "" << true << (owner + QStringList{"ChannelInfoBanned", "ChannelInfoShare"})
                                      << QStringList{"ChannelInfoLink", "ChannelInfoJoin", "ChannelInfoMute"};
        QTest::newRow("subscriber") << "sub" << true << "abcdefghijkl" << false
                                    << QStringList{"ChannelInfoLink", "ChannelInfoShare", "ChannelInfoMute", "ChannelInfoLeave"}
                                    << (owner + QStringList{"ChannelInfoJoin", "ChannelInfoDelete"});
        QTest::newRow("public visitor") << "" << true << "abcdefghijkl" << false
                                        << QStringList{"ChannelInfoJoin", "ChannelInfoLink", "ChannelInfoShare"}
                                        << (owner + QStringList{"ChannelInfoMute", "ChannelInfoLeave", "ChannelInfoDelete"});
        // Knowing the record of a private channel is not enough to join it: without an invitation
        // not even the join button shows.
        QTest::newRow("private visitor") << "" << false << "" << false << QStringList{}
                                         << QStringList{"ChannelInfoJoin", "ChannelInfoLink", "ChannelInfoShare", "ChannelInfoMute"};
        // A public channel can be joined without a code, but there is no link to show or share.
        QTest::newRow("public, no code") << "" << true << "" << false << QStringList{"ChannelInfoJoin"}
                                         << QStringList{"ChannelInfoLink", "ChannelInfoShare"};
    }
    void rowsByRole() {
        QFETCH(QString, role);
        QFETCH(bool, isPublic);
        QFETCH(QString, invite);
        QFETCH(bool, banned);
        QFETCH(QStringList, seen);
        QFETCH(QStringList, unseen);
        ChannelWorld w;
        ChannelInfo c;
        c.id = QStringLiteral("ch-00000000abcd");   // unknown to the server: the page keeps it
        c.name = QStringLiteral("Birds");
        c.role = role;
        c.isPublic = isPublic;
        c.invite = invite;
        c.banned = banned;
        c.subs = 4;
        // It does nothing and is not called in this test; it is passed because some roles are
        // expected to show a share row.
        ChannelShare share = [](ChannelInfo) -> QCoro::Task<void> { co_return; };
        ChannelInfoPage* page = w.open(demo::kAlice, c, share);
        // The server refuses the unknown id, and that refusal has to be handled before the rows
        // are read.
        QVERIFY(ChannelWorld::settled(page));
        for (const QString& name : seen) QVERIFY2(channelShows(page, name), qPrintable(name));
        for (const QString& name : unseen) QVERIFY2(!channelShows(page, name), qPrintable(name));
        // The record is the same after the refused load, which proves that the rows above came
        // from the table's values.
        QCOMPARE(page->channel(), c);
    }

    // ---- the owner's changes

    void ownerChanges() {
        ChannelWorld w;
        ChannelApi alice = w.api(demo::kAlice);
        // The last argument makes the channel public, so it starts with an invitation code. The
        // steps below all change this one channel, so their order matters.
        const ChannelInfo made = await(alice.create(QStringLiteral("Birds"), QString(), true));
        // Kept from before the switch to private, to show later that the old code no longer gets
        // anyone in.
        const QString oldCode = made.invite;
        QVERIFY(!oldCode.isEmpty());
        ChannelInfoPage* page = w.open(demo::kAlice, made);
        QVERIFY(ChannelWorld::settled(page));

        // Name and about: a name of spaces keeps the dialog open; then both are sent trimmed.
        QTest::mouseClick(channelButton(page, "ChannelInfoProfile"), Qt::LeftButton);
        // The dialog is looked up through the page's window, not among the page's own parts.
        KxDialog* dialog = shownDialog(page->window());
        QVERIFY(dialog);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("ChannelProfileName"));
        auto* about = dialog->findChild<QPlainTextEdit*>(QStringLiteral("ChannelProfileAbout"));
        name->selectAll();
        QTest::keyClicks(name, "   ");
        // The last button is the one that confirms.
        QTest::mouseClick(dialog->buttons().last(), Qt::LeftButton);
        QCOMPARE(centerToastText(), QStringLiteral("请填写频道名称"));
        // A closing dialog can stay visible for a while, so both conditions are needed to show
        // that it was really kept open.
        QVERIFY(dialog->isVisible() && !dialog->closing());
        name->setText(QStringLiteral("  Songbirds "));
        about->setPlainText(QStringLiteral(" all about birds  "));
        QTest::mouseClick(dialog->buttons().last(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->channel().name == u"Songbirds"; }));
        QCOMPARE(page->channel().about, QStringLiteral("all about birds"));
        // Read again through the API, so that the server's own copy is checked and not just the
        // page's.
        QCOMPARE(await(alice.info(made.id)).name, QStringLiteral("Songbirds"));
        QCOMPARE(centerToastText(), QStringLiteral("已保存"));
        // The opener is told as well, through the change callback.
        QCOMPARE(w.changes.last().name, QStringLiteral("Songbirds"));

        // The face: a picked and cropped picture, then back to the letter avatar.
        QTest::mouseClick(channelButton(page, "ChannelInfoFaceRow"), Qt::LeftButton);
        QVERIFY(tapChannelMenu(QStringLiteral("上传图片")));
        QVERIFY(waitUntil([&] { return !page->channel().face.isEmpty() && !page->busy(); }, 8000));
        QVERIFY(!await(alice.info(made.id)).face.isEmpty());
        QTest::mouseClick(channelButton(page, "ChannelInfoFaceRow"), Qt::LeftButton);
        QVERIFY(tapChannelMenu(QStringLiteral("改回文字头像")));
        QVERIFY(waitUntil([&] { return page->channel().face.isEmpty() && !page->busy(); }));

        // Forwarding off reaches the server.
        QTest::mouseClick(channelButton(page, "ChannelInfoForward"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !page->channel().forward && !page->busy(); }));
        QVERIFY(!await(alice.info(made.id)).forward);

        // Choosing the current kind asks nothing more; switching to private drops the old link.
        QTest::mouseClick(channelButton(page, "ChannelInfoKind"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !page->window()->findChildren<KxChoiceRow*>().isEmpty(); }));
        QTest::qWait(200);
        // The last choice is public, the kind the channel already has; the first one, clicked
        // further down, is private.
        QTest::mouseClick(page->window()->findChildren<KxChoiceRow*>().last(), Qt::LeftButton);
        // Time for a confirmation to appear if one were coming. Checked at once, the next line
        // would pass too easily.
        QTest::qWait(300);
        QVERIFY(!shownDialog(page->window()) || shownDialog(page->window())->closing());
        QVERIFY(page->channel().isPublic);
        QTest::mouseClick(channelButton(page, "ChannelInfoKind"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !page->window()->findChildren<KxChoiceRow*>().isEmpty(); }));
        QTest::qWait(200);
        QTest::mouseClick(page->window()->findChildren<KxChoiceRow*>().first(), Qt::LeftButton);
        // A real change of kind asks first, and here the answer is yes.
        QVERIFY(answerDialog(page->window(), true));
        QVERIFY(waitUntil([&] { return !page->channel().isPublic && !page->busy(); }));
        QCOMPARE(centerToastText(), QStringLiteral("已改为私有频道"));
        ChannelApi carol = w.api(demo::kCarol);
        // Looked up by the old code with no id, as Carol, who has not subscribed. The lookup
        // itself returns; it is the join after it that must be refused.
        const ChannelInfo seenByCarol = await(carol.info(QString(), oldCode));
        QVERIFY_THROWS_EXCEPTION(ChatApiException, await(carol.join(seenByCarol.id)));
        QVERIFY(!channelShows(page, "ChannelInfoLink"));

        // Resetting the invitation.
        QTest::mouseClick(channelButton(page, "ChannelInfoReset"), Qt::LeftButton);
        QVERIFY(answerDialog(page->window(), true));
        // The toast is waited for because it follows the server's answer, and it is the only sign
        // of the reset checked here.
        QVERIFY(waitUntil([&] { return centerToastText() == QStringLiteral("已重置，之前的邀请已失效"); }));
    }

    // A face job that fails with no refusal from the server (a time-out on the way) still ends
    // with a message, and the page takes jobs again.
    void faceFailsWithoutRefusal() {
        ChannelWorld w;
        const ChannelInfo made = await(w.api(demo::kAlice).create(QStringLiteral("Birds"), QString(), true));
        ChannelInfoPage* page = w.open(demo::kAlice, made);
        QVERIFY(ChannelWorld::settled(page));
        // Replaces the chooser that ChannelWorld installed, so it has to come after the world is
        // built.
        setFileChooserForTesting([](QString, QString) -> QCoro::Task<QString> {
            throw std::runtime_error("TimeoutException after 60 s");
            // Not reached, but the co_return makes the lambda a coroutine. The exception is then
            // kept in the task and surfaces where the page awaits it, as a failure on the way
            // would, instead of leaving the call itself.
            co_return QString();
        });
        QTest::mouseClick(channelButton(page, "ChannelInfoFaceRow"), Qt::LeftButton);
        QVERIFY(tapChannelMenu(QStringLiteral("上传图片")));
        // The user sees a general message, not the text of the exception.
        QVERIFY(waitUntil([&] { return centerToastText() == QStringLiteral("请求失败"); }, 8000));
        // Being idle again is what lets the page take another job after the failure.
        QVERIFY(waitUntil([&] { return !page->busy(); }));
        QVERIFY(page->channel().face.isEmpty());
        QVERIFY(await(w.api(demo::kAlice).info(made.id)).face.isEmpty());
    }

    // A face over the picker's 24 MiB is refused with a message on the information and the
    // creation page, never read whole: nothing is cropped or uploaded.
    void oversizedFace() {
        ChannelWorld w;
        QFile big(w.dir.filePath(QStringLiteral("big.png")));
        // resize() sets the length without writing any content, so a file 1 KiB over the limit
        // costs almost nothing to make.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(PickedFile::kMaxInMemory + 1024));
        big.close();
        // Static, so the chooser coroutine can read it without a capture, however long it runs. It
        // is assigned separately because a static initializer would run just once.
        static QString chosen;
        chosen = big.fileName();
        setFileChooserForTesting([](QString, QString) -> QCoro::Task<QString> { co_return QString(chosen); });
        int crops = 0;
        QzRoutes::set(routes::kCrop, [&crops](const std::any&) -> QWidget* {
            ++crops;
            return new ChannelCropAnswer;
        });
        static QStringList toasts;
        toasts.clear();
        // Records each toast and passes its text on unchanged. Both pages show the same message,
        // so the current toast alone could not tell the second refusal from the first; counting
        // can.
        setToastTextFilter([](const QString& t) {
            toasts << t;
            return t;
        });
        struct Back {
            // The destructor takes the filter off even when a failing QVERIFY leaves the function
            // early.
            ~Back() { setToastTextFilter({}); }
        } back;
        const QString tooLarge = QStringLiteral("图片不能超过 24 MB");
        const ChannelInfo made = await(w.api(demo::kAlice).create(QStringLiteral("Birds"), QString(), true));
        ChannelInfoPage* page = w.open(demo::kAlice, made);
        QVERIFY(ChannelWorld::settled(page));
        QTest::mouseClick(channelButton(page, "ChannelInfoFaceRow"), Qt::LeftButton);
        QVERIFY(tapChannelMenu(QStringLiteral("上传图片")));
        QVERIFY(waitUntil([&] { return toasts.count(tooLarge) == 1; }, 8000));
        QVERIFY(waitUntil([&] { return !page->busy(); }));
        QVERIFY(await(w.api(demo::kAlice).info(made.id)).face.isEmpty());
        auto* create = new CreateChannelPage(w.api(demo::kAlice), w.social(demo::kAlice));
        detachTask(ChannelWorld::pushPage(&w.nav, create));
        // Focus in the name field is the sign that the pushed page is ready for clicks.
        QVERIFY(waitUntil([&] { return create->nameField()->hasFocus(); }));
        QTest::mouseClick(create->faceButton(), Qt::LeftButton);
        QVERIFY2(waitUntil([&] { return toasts.count(tooLarge) == 2; }, 8000), qPrintable(toasts.join(u'|')));
        QVERIFY(create->facePicture().isEmpty());
        QCOMPARE(crops, 0);
    }

    // At 420 px the rows whose subtitles wrap are as tall as their lines, and the link row stays
    // one line (the link is elided in its middle, never cut after its first line); the channel
    // face row draws a camera.
    void narrowRows() {
        ChannelWorld w;
        // Has to follow the world's constructor, which sets the width to 480.
        w.nav.resize(420, 820);
        // The English subtitles are the ones that wrap at this width.
        qzApplyLang(QzLang::en);
        struct Back {
            // Runs on an early return too, so a failure here does not leave the later cases in
            // English.
            ~Back() { qzApplyLang(QzLang::zh); }
        } back;
        const ChannelInfo made = await(w.api(demo::kAlice).create(QStringLiteral("Birds"), QString(), true));
        ChannelInfoPage* page = w.open(demo::kAlice, made);
        QVERIFY(ChannelWorld::settled(page));
        QVERIFY(waitUntil([&] { return channelShows(page, QStringLiteral("ChannelInfoLink")); }));
        QTest::qWait(50);
        for (const char* name : {"ChannelInfoKind", "ChannelInfoReset"}) {
            QWidget* row = page->part(QLatin1String(name));
            QVERIFY(row && row->isVisible());
            // 66 px is the height of a row with a one-line subtitle. Asking for more proves that
            // the text does wrap here, without which the next check would show little.
            QVERIFY2(row->heightForWidth(row->width()) > 66, name);   // the subtitle takes two lines here
            QVERIFY2(row->height() >= row->heightForWidth(row->width()), name);
        }
        QWidget* link = page->part(QStringLiteral("ChannelInfoLink"));
        QCOMPARE(link->height(), 66);
        // The row names the icon it draws in a property, so no pixels need to be examined.
        QCOMPARE(page->part(QStringLiteral("ChannelInfoFaceRow"))->property("drawnIcon").toString(), QStringLiteral("camera"));
        saveGrab(&w.nav, QStringLiteral("channel-info-420-en"));
    }

    // ---- subscribers

    void subscribersPaging() {
        ChannelWorld w;
        ChannelApi alice = w.api(demo::kAlice);
        const ChannelInfo made = await(alice.create(QStringLiteral("Many"), QString(), true));
        // The rows go straight into the server's database, which spares 120 sign-ins and joins.
        // Zero-padded ids run from u-fan000 to u-fan119, and each has its own joining time.
        for (int i = 0; i < 120; ++i)
            w.srv->db().exec("INSERT INTO svc_channel_subs (channel_id, user_id, role, joined_at) VALUES (?, ?, 'sub', ?)",
                             {made.id, QStringLiteral("u-fan%1").arg(i, 3, 10, QLatin1Char('0')), 1000 + i});
        QList<qint64> counts;
        auto* page = new ChannelSubscribersPage(alice, made, {}, [&](qint64 n) { counts << n; });
        detachTask(ChannelWorld::pushPage(&w.nav, page));
        // The first page holds 50 of the 120. The next holds 50 more, and the last one the
        // remaining 20, which gives the 100 and 120 expected below.
        QVERIFY(waitUntil([&] { return page->listed().size() == 50 && !page->loading(); }));
        QCOMPARE(page->list()->footer(), ChannelRowView::Footer::More);
        QCOMPARE(page->total(), 120);
        for (int expected : {100, 120}) {
            ChannelRowView* list = page->list();
            // The footer comes after the last row, so the list is scrolled to its end to bring the
            // button into the viewport.
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            // The footer button is painted by the list and is not a widget, so the click goes to
            // the viewport at the button's rectangle.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->footerButtonRect().center());
            QVERIFY(waitUntil([&] { return page->listed().size() == expected && !page->loading(); }));
        }
        QVERIFY(!page->more());
        QCOMPARE(page->list()->footer(), ChannelRowView::Footer::None);
        // Each of the three loads reports a count, and it is the total on the server, not the
        // number of rows listed so far.
        QCOMPARE(counts, (QList<qint64>{120, 120, 120}));
    }

    // Bob unsubscribes while Alice's subscribers page is open: the account's next count reaches
    // the info page, and the list is read again without him; the same count reads nothing.
    void subscribersFollowWhoLeaves() {
        ChannelWorld w;
        ChannelApi alice = w.api(demo::kAlice);
        const ChannelInfo made = await(alice.create(QStringLiteral("Birds"), QString(), true));
        ChannelApi bob = w.api(demo::kBob);
        await(bob.join(made.id));
        ChannelInfoPage* info = w.open(demo::kAlice, made);
        // The record was taken before Bob joined, so a count of 1 can only come from the page's
        // own load.
        QVERIFY(waitUntil([&] { return info->channel().subs == 1; }));
        QTest::mouseClick(channelButton(info, "ChannelInfoSubscribers"), Qt::LeftButton);
        ChannelSubscribersPage* subs = nullptr;
        // The top page is read again on each try, since the information page stays on top until
        // the push is done. The assignment inside the condition keeps the pointer for the steps
        // below.
        QVERIFY(waitUntil([&] { return (subs = qobject_cast<ChannelSubscribersPage*>(w.nav.top())) && subs->listed().size() == 1; }));
        await(bob.leave(made.id));
        const qsizetype asked = w.srv->requestsTo(QStringLiteral("/svc/channel/subscribers")).size();
        // Bob has already left, but this repeats the count the page knows, so it must not cause a
        // request. The number of requests taken just before is the baseline.
        info->followCount(1);
        QTest::qWait(50);
        QCOMPARE(w.srv->requestsTo(QStringLiteral("/svc/channel/subscribers")).size(), asked);
        info->followCount(0);
        // The count changes within the call itself, so no wait is needed here, unlike for the
        // list, which is read again from the server.
        QCOMPARE(info->channel().subs, 0);
        QVERIFY2(waitUntil([&] { return subs->listed().isEmpty() && !subs->loading(); }), "the subscribers page still lists who left");
        QCOMPARE(subs->total(), 0);
    }

    // Removing Bob lowers the info page's count and keeps him out; "已移出" lets him back.
    void removeAndLetBack() {
        ChannelWorld w;
        ChannelApi alice = w.api(demo::kAlice);
        const ChannelInfo made = await(alice.create(QStringLiteral("Birds"), QString(), true));
        ChannelApi bob = w.api(demo::kBob);
        await(bob.join(made.id));
        ChannelInfoPage* info = w.open(demo::kAlice, made);
        QVERIFY(waitUntil([&] { return info->channel().subs == 1; }));
        QTest::mouseClick(channelButton(info, "ChannelInfoSubscribers"), Qt::LeftButton);
        ChannelSubscribersPage* subs = nullptr;
        QVERIFY(waitUntil([&] { return (subs = qobject_cast<ChannelSubscribersPage*>(w.nav.top())) && subs->listed().size() == 1; }));
        // Clicking a person's row opens a menu; removal is an entry in it and is confirmed in a
        // dialog.
        QTest::mouseClick(subs->list()->viewport(), Qt::LeftButton, {}, subs->list()->rowRect(0).center());
        QVERIFY(tapChannelMenu(QStringLiteral("移出频道")));
        QVERIFY(answerDialog(subs->window(), true));
        QVERIFY(waitUntil([&] { return subs->listed().isEmpty(); }));
        QCOMPARE(subs->total(), 0);
        QCOMPARE(centerToastText(), QStringLiteral("已移出频道"));
        // Nobody called followCount() here: the page below learns the new number from the
        // subscribers page.
        QCOMPARE(info->channel().subs, 0);
        // Unlike someone who unsubscribed, a removed person cannot simply join again, even though
        // the channel is public.
        QVERIFY_THROWS_EXCEPTION(ChatApiException, await(bob.join(made.id)));

        QTest::mouseClick(subs->removedButton(), Qt::LeftButton);
        ChannelRemovedPage* removed = nullptr;
        // removed() gives nothing until the list has loaded, so it is tested before its size is
        // read.
        QVERIFY(waitUntil([&] { return (removed = qobject_cast<ChannelRemovedPage*>(w.nav.top())) && removed->removed() && removed->removed()->size() == 1; }));
        // The end of the row holds the button that lets the person back, so the click aims there
        // and not at the row's centre.
        QTest::mouseClick(removed->list()->viewport(), Qt::LeftButton, {}, removed->list()->trailRect(0).center());
        QVERIFY(answerDialog(removed->window(), true));
        QVERIFY(waitUntil([&] { return removed->removed()->isEmpty(); }));
        QCOMPARE(centerToastText(), QStringLiteral("已允许"));
        QVERIFY(await(bob.join(made.id)).joined());
    }

    // A second remove of the same person while the first is on its way sends nothing more, and
    // the total goes down once.
    void removeTwiceInFlight() {
        ChannelWorld w;
        ChannelApi alice = w.api(demo::kAlice);
        const ChannelInfo made = await(alice.create(QStringLiteral("Birds"), QString(), true));
        await(w.api(demo::kBob).join(made.id));
        await(w.api(demo::kCarol).join(made.id));
        QList<qint64> counts;
        auto* subs = new ChannelSubscribersPage(alice, made, {}, [&](qint64 n) { counts << n; });
        detachTask(ChannelWorld::pushPage(&w.nav, subs));
        QVERIFY(waitUntil([&] { return subs->listed().size() == 2 && !subs->loading(); }));
        // The order of the two rows is not taken for granted, so Bob's is found by his id.
        int bobRow = subs->listed()[0].userID == QString::fromLatin1(demo::kBobID) ? 0 : 1;
        // The delay holds the first removal open for 2.5 s, long enough to go through the menu and
        // the dialog a second time.
        w.srv->setFault(QStringLiteral("/svc/channel/remove"), dev::Fault::delay(2500));
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(subs->list()->viewport(), Qt::LeftButton, {}, subs->list()->rowRect(bobRow).center());
            QVERIFY(tapChannelMenu(QStringLiteral("移出频道")));
            QVERIFY(answerDialog(subs->window(), true));
        }
        // The row stays until the server has answered, which is why the second round can still
        // click it.
        QCOMPARE(subs->listed().size(), 2);   // still on its way
        w.srv->clearFaults();
        QVERIFY(waitUntil([&] { return subs->listed().size() == 1; }, 8000));
        // Leaves time for a second answer to arrive and lower the total again, if a second request
        // had been sent.
        QTest::qWait(300);
        QCOMPARE(subs->total(), 1);
        QCOMPARE(counts.last(), 1);
        // Loading reports 2 and the removal reports 1. A second decrease would show as another
        // report or as a total of 0.
        QCOMPARE(counts.count(1), 1);
        QCOMPARE(w.srv->requestsTo(QStringLiteral("/svc/channel/remove")).size(), 1);
    }

    // Letting the same person back twice while the first is on its way sends one request.
    void letBackTwiceInFlight() {
        ChannelWorld w;
        ChannelApi alice = w.api(demo::kAlice);
        const ChannelInfo made = await(alice.create(QStringLiteral("Birds"), QString(), true));
        await(w.api(demo::kBob).join(made.id));
        // Removed through the API, so the page opens with exactly one person to let back.
        await(alice.remove(made.id, QString::fromLatin1(demo::kBobID)));
        auto* removed = new ChannelRemovedPage(alice, made);
        detachTask(ChannelWorld::pushPage(&w.nav, removed));
        QVERIFY(waitUntil([&] { return removed->removed() && removed->removed()->size() == 1; }));
        // The same hold as in removeTwiceInFlight, this time on the request that lets a person
        // back.
        w.srv->setFault(QStringLiteral("/svc/channel/letback"), dev::Fault::delay(2500));
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(removed->list()->viewport(), Qt::LeftButton, {}, removed->list()->trailRect(0).center());
            QVERIFY(answerDialog(removed->window(), true));
        }
        QCOMPARE(removed->removed()->size(), 1);   // still on its way
        w.srv->clearFaults();
        QVERIFY(waitUntil([&] { return removed->removed()->isEmpty(); }, 8000));
        QTest::qWait(300);
        QCOMPARE(w.srv->requestsTo(QStringLiteral("/svc/channel/letback")).size(), 1);
        // The one request was enough: Bob gets in again.
        QVERIFY(await(w.api(demo::kBob).join(made.id)).joined());
    }

    // ---- leaving, deleting and joining

    void leaveDeleteJoin() {
        ChannelWorld w;
        ChannelApi alice = w.api(demo::kAlice);
        const ChannelInfo made = await(alice.create(QStringLiteral("Birds"), QString(), true));
        ChannelApi bob = w.api(demo::kBob);
        // The record returned by the join carries Bob's role, so the page opens with a
        // subscriber's rows.
        const ChannelInfo bobs = await(bob.join(made.id));

        // Bob mutes, then unsubscribes.
        ChannelInfoPage* page = w.open(demo::kBob, bobs);
        QVERIFY(ChannelWorld::settled(page));
        QTest::mouseClick(channelButton(page, "ChannelInfoMute"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->channel().muted && !page->busy(); }));
        QCOMPARE(centerToastText(), QStringLiteral("已开启免打扰"));
        QTest::mouseClick(channelButton(page, "ChannelInfoLeave"), Qt::LeftButton);
        QVERIFY(answerDialog(page->window(), true));
        QVERIFY(waitUntil([&] { return w.results.size() == 1; }));
        QCOMPARE(w.results.last(), std::optional<ChannelPageResult>(ChannelPageResult::left));
        // Confirmed with the server, since the result alone only shows how the page closed.
        QVERIFY(!await(bob.info(made.id)).joined());

        // Carol joins from the page: it closes with joined.
        page = w.open(demo::kCarol, await(w.api(demo::kCarol).info(made.id)));
        QVERIFY(ChannelWorld::settled(page));
        QTest::mouseClick(channelButton(page, "ChannelInfoJoin"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.results.size() == 2; }));
        QCOMPARE(w.results.last(), std::optional<ChannelPageResult>(ChannelPageResult::joined));
        // By the time the page has closed, the change callback has already been given the joined
        // record.
        QVERIFY(w.changes.last().joined());

        // Alice deletes it, after two confirmations.
        page = w.open(demo::kAlice, made);
        QVERIFY(ChannelWorld::settled(page));
        QTest::mouseClick(channelButton(page, "ChannelInfoDelete"), Qt::LeftButton);
        // Each call answers one dialog. The second waits for the final question, which opens after
        // the first has been accepted.
        QVERIFY(answerDialog(page->window(), true));
        QVERIFY(answerDialog(page->window(), true));
        QVERIFY(waitUntil([&] { return w.results.size() == 3; }));
        QCOMPARE(w.results.last(), std::optional<ChannelPageResult>(ChannelPageResult::dismissed));
        // Not even the owner can read the channel any more.
        QVERIFY_THROWS_EXCEPTION(ChatApiException, await(alice.info(made.id)));
    }

    // ---- creating

    void create() {
        ChannelWorld w;
        // The outer optional tells whether the page has closed, the inner one whether it closed
        // with a channel. A page that closed without creating anything would still set the outer
        // one.
        std::optional<std::optional<ChannelInfo>> closed;
        auto* page = new CreateChannelPage(w.api(demo::kAlice), w.social(demo::kAlice));
        // Only records the result. The page stays on the navigator until the world's destructor
        // pops it.
        QObject::connect(page, &CreateChannelPage::closed, page, [&](std::optional<ChannelInfo> c) { closed = c; });
        detachTask(ChannelWorld::pushPage(&w.nav, page));
        QVERIFY(waitUntil([&] { return page->nameField()->hasFocus(); }));
        QTest::keyClicks(page->nameField(), "   ");
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        QCOMPARE(centerToastText(), QStringLiteral("请填写频道名称"));
        QVERIFY(!closed);
        // The refused name must not have reached the server, so no channel in Alice's list has a
        // blank name.
        for (const ChannelInfo& c : await(w.api(demo::kAlice).sync({})).channels) QVERIFY(!c.name.trimmed().isEmpty());

        // A private channel (the kind untouched) with a cropped face.
        page->nameField()->setText(QStringLiteral(" Zebras "));
        QTest::mouseClick(page->faceButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !page->facePicture().isEmpty(); }));
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        // Creating and then uploading the face are separate requests, hence the longer limit.
        QVERIFY(waitUntil([&] { return closed.has_value(); }, 8000));
        QVERIFY(closed->has_value());
        const ChannelInfo zebras = **closed;
        QCOMPARE(zebras.name, QStringLiteral("Zebras"));
        QVERIFY(!zebras.isPublic);
        QVERIFY(!zebras.face.isEmpty());

        // Listed first as "自己创建", ahead of a title that sorts before it.
        ChannelInfo other;
        // Aardvarks comes before Zebras by title but is only subscribed to, so the owned channel
        // heading the list shows that ownership outranks the title.
        other.id = QStringLiteral("ch-0000000000aa");
        other.name = QStringLiteral("Aardvarks");
        other.role = QStringLiteral("sub");
        ChannelListPage list({other, zebras}, {}, {}, [] {});
        QCOMPARE(list.shown().first().id, zebras.id);
        // Capitals in the search still find "Aardvarks", so the match ignores case.
        list.search()->setText(QStringLiteral("AARD"));
        QCOMPARE(list.shown().size(), 1);

        // A face that does not upload: the channel exists all the same, and the user is told.
        Session broken = w.sessionOf(demo::kAlice);
        // Only the SocialApi that uploads gets the spoiled token. The ChannelApi keeps a valid
        // one, so the channel is created and just its face is refused.
        broken.token = QStringLiteral("not-a-token");
        // Cleared so that the wait below sees the second page's result and not the first one's.
        closed.reset();
        auto* second = new CreateChannelPage(w.api(demo::kAlice), std::make_shared<SocialApi>(broken));
        QObject::connect(second, &CreateChannelPage::closed, second, [&](std::optional<ChannelInfo> c) { closed = c; });
        detachTask(ChannelWorld::pushPage(&w.nav, second));
        QVERIFY(waitUntil([&] { return second->isVisible(); }));
        second->nameField()->setText(QStringLiteral("Faceless"));
        QTest::mouseClick(second->faceButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !second->facePicture().isEmpty(); }));
        QTest::mouseClick(second->createButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return closed.has_value(); }, 8000));
        QCOMPARE(centerToastText(), QStringLiteral("头像没有上传成功，可以在频道资料里再换"));
        // The page still closes with the channel it created, only without a face.
        QVERIFY(closed->has_value() && (*closed)->face.isEmpty());
        QCOMPARE(await(w.api(demo::kAlice).info((*closed)->id)).name, QStringLiteral("Faceless"));
    }

    // A card in the chat shows the channel's face once it comes from the product's hosts; when it
    // lands, only the rows showing it are made again. A face on another host is never asked for.
    void cardFaceInTimeline() {
        ChannelWorld w;
        // Pictures and the record of their loads outlive a test. Both are cleared so that the face
        // starts out absent and the first frame shows the initials.
        PictureCache::instance().clear();
        forgetPictureLoadsForTesting();
        const ChannelInfo made = await(w.api(demo::kAlice).create(QStringLiteral("Birds"), QString(), true));
        const QString face = await(w.social(demo::kAlice)->uploadChannelBytes(made.id, channelFacePng(), QStringLiteral("image/png"),
                                                                             QStringLiteral("face.png")));
        // The .invalid domain is reserved and does not resolve, so this face could not load even
        // if it were asked for.
        const QString elsewhere = QStringLiteral("https://elsewhere.invalid/face.png");
        // Makes a message from Bob that carries this channel's card with the given face, along
        // with the card's fallback text.
        const auto cardFrom = [&made](const char* id, qint64 seq, const QString& url) {
            ChannelCard c = ChannelCard::of(made);
            c.face = url;
            TextMessageFields f = test::msg(QString::fromLatin1(id), QStringLiteral("bob"), seq).fields();
            f.card = c.toCard();
            f.text = c.fallback();
            return TextMessage(f);
        };
        const QList<TextMessage> chat{test::msg(QStringLiteral("t1"), QStringLiteral("bob"), 1), cardFrom("c1", 2, face),
                                      test::msg(QStringLiteral("t2"), QStringLiteral("me"), 3), cardFrom("c2", 4, elsewhere),
                                      cardFrom("c3", 5, face)};
        Timeline t;
        // Tall enough for all five messages to be laid out in view, so each of them has a live
        // row.
        t.resize(600, 1400);
        t.setInputs(test::inputsOf(chat));
        QImage frame(t.size(), QImage::Format_ARGB32_Premultiplied);
        const auto facePixels = [&frame] {
            int n = 0;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x) {
                    const QColor c = frame.pixelColor(x, y);
                    // Counts nearly pure red pixels, the colour of the uploaded face. The margins
                    // of 16 allow for small changes from scaling, and the comparison adds 0 or 1.
                    n += c.red() > 240 && c.green() < 16 && c.blue() < 16;
                }
            return n;
        };
        frame.fill(Qt::black);
        // Rendering makes the rows and starts the loading of their pictures, so the count of live
        // rows is taken after it.
        t.render(&frame);
        QCOMPARE(facePixels(), 0);   // the initials, until the face lands
        const int live = t.liveRows();
        QVERIFY(live >= chat.size());
        QVERIFY(!netImageSized(elsewhere, 88)->loading());
        // When the face lands, the rows showing it are dropped and are not made again until the
        // next render, so the count falls.
        QVERIFY(waitUntil([&] { return t.liveRows() < live; }, 8000));
        // Exactly c1 and c3 show the uploaded face. The two text rows and the card with the other
        // host's face keep theirs.
        QCOMPARE(live - t.liveRows(), 2);
        frame.fill(Qt::black);
        t.render(&frame);
        // Rendering makes the dropped rows again, now with the picture. More than 2000 red pixels
        // means over 1000 on average for each of the two faces.
        QVERIFY2(facePixels() > 2 * 1000, qPrintable(QString::number(facePixels())));
        if (const QString dir = qEnvironmentVariable("MIVORA_SHOT_DIR"); !dir.isEmpty()) frame.save(dir + QStringLiteral("/channel-card-faces.png"));
        // Asked again after the second render, which painted the c2 card once more, to show that
        // this did not start a load either.
        QVERIFY(!netImageSized(elsewhere, 88)->loading());
    }

    // The pages, a sheet and cards in both themes and both languages: each paints a picture that
    // is not one flat colour (written to MIVORA_SHOT_DIR when set, to be looked at).
    void shots() {
        const QString dir = qEnvironmentVariable("MIVORA_SHOT_DIR");
        // The theme is process-wide, so the one in force before is kept and put back at the end.
        const bool wasDark = KxTheme::instance()->dark();
        for (const bool dark : {false, true})
            for (const QzLang lang : {QzLang::zh, QzLang::en}) {
                qzApplyLang(lang);
                KxTheme::instance()->setDark(dark);
                const QString tag = QStringLiteral("%1-%2").arg(dark ? "dark" : "light", lang == QzLang::zh ? "zh" : "en");
                // Built after the theme and language are set, so that the pages are created with
                // them; each of the four combinations gets a fresh world.
                ChannelWorld w;
                ChannelInfo c;
                // The server does not know this id, so the page goes on showing the record made
                // here.
                c.id = QStringLiteral("ch-00000000abcd");
                c.name = QStringLiteral("Birdwatch 观鸟");
                c.about = QStringLiteral("每天一条观鸟笔记。Daily notes on birds.");
                c.role = QStringLiteral("owner");
                c.isPublic = true;
                c.invite = QStringLiteral("abcdefghijkl");
                c.subs = 1234;
                ChannelShare share = [](ChannelInfo) -> QCoro::Task<void> { co_return; };
                ChannelInfoPage* page = w.open(demo::kAlice, c, share);
                QVERIFY(ChannelWorld::settled(page));
                QList<QPair<QString, QImage>> images;
                images << qMakePair(QStringLiteral("info"), w.nav.grab().toImage());
                JoinSheetArgs a{c.title(), QString(), channelKindLabel(true) + QStringLiteral(" · ") + channelSubsLine(c.subs), c.about,
                                L(QStringLiteral("加入频道")), [] () -> QCoro::Task<void> { co_return; }};
                auto* sheet = new JoinSheet(a);
                // The task is kept in a variable and not awaited, since it would finish only when
                // the sheet closes.
                auto shown = w.nav.push(sheet, routes::kJoinSheet, false);
                QVERIFY(waitUntil([&] { return sheet->isVisible(); }));
                // Lets the sheet settle before the picture is taken.
                QTest::qWait(300);
                images << qMakePair(QStringLiteral("sheet"), w.nav.grab().toImage());
                QImage cards(560, 520, QImage::Format_ARGB32);
                cards.fill(QColor::fromRgba(dark ? KxRgb::wallpaperDark : KxRgb::wallpaperLight));
                QPainter p(&cards);
                ChannelCardLook look;
                look.card = ChannelCard::of(c);
                look.time = QStringLiteral("12:30");
                look.onTap = [] {};
                qreal y = 0;
                for (const bool mine : {false, true}) {
                    look.mine = mine;
                    look.checks = mine ? 2 : 0;
                    // The other person's card is shown as public and the own one as private, so
                    // one picture covers both kinds.
                    look.card.isPublic = !mine;
                    const ChannelCardBubble card(look, dark);
                    p.save();
                    p.translate(0, y);
                    card.paint(p, cards.width());
                    p.restore();
                    // Moves down by the height of the card just painted, so that the next one is
                    // placed below it.
                    y += card.heightFor(cards.width());
                }
                p.end();
                images << qMakePair(QStringLiteral("cards"), cards);
                for (const auto& [name, img] : images) {
                    QVERIFY(!img.isNull());
                    QSet<QRgb> seen;
                    // Looking at one pixel in seven both ways is enough to find more than 8
                    // colours in a real page, and costs about 1/49 of a full scan.
                    for (int y = 0; y < img.height(); y += 7)
                        for (int x = 0; x < img.width(); x += 7) seen.insert(img.pixel(x, y));
                    QVERIFY2(seen.size() > 8, qPrintable(name));
                    if (!dir.isEmpty()) img.save(dir + QStringLiteral("/channel-%1-%2.png").arg(name, tag));
                }
                w.nav.popToFirst();
            }
        KxTheme::instance()->setDark(wasDark);
        qzApplyLang(QzLang::zh);
    }
};
QZ_TEST(ChannelPagesTest)

#include "channel_pages_test.moc"
