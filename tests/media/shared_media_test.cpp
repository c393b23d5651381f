// The shared-media tabs over a chat's messages, driven with real clicks: what each tab lists and
// in which order, the pinned bar inside the page's scroll, taps, the item menu, the common-groups
// lookup (once, a failure told as one and retried), and the two small info pages.

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QLayout>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include "../server/server_fixture.h"
#include "base/l10n.h"
#include "chat/voice_engine_io.h"
#include "chat/voice_playback.h"
#include "clock.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_menu.h"
#include "kit/media_origin.h"
#include "media/shared_media.h"
#include "qz_test.h"
#include "server/channel_api_records.h"
#include "server/chat_api.h"

using namespace qz;
using namespace qz::test;

namespace {

const QString kSharedOrigin = QStringLiteral("http://127.0.0.1:9");

qint64 sharedAt(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(12, 0)).toMSecsSinceEpoch(); }

TextMessage sharedMsg(const QString& id, const QString& kind, qint64 t, const QString& sender = QStringLiteral("bob"),
                      const QString& status = {}, const QString& service = {}) {
    TextMessageFields f;
    f.clientMsgID = id;
    f.sendID = sender;
    f.sendTime = t;
    f.mediaKind = kind;
    f.localStatus = status;
    f.serviceKind = service;
    if (kind == u"image" || kind == u"video" || kind == u"voice" || kind == u"file")
        f.mediaURL = kSharedOrigin + QStringLiteral("/object/") + id;
    if (kind == u"file") {
        f.mediaName = id + QStringLiteral(".pdf");
        f.mediaSize = 2048;
    }
    return TextMessage(f);
}

TextMessage sharedText(const QString& id, const QString& text, qint64 t) {
    TextMessageFields f;
    f.clientMsgID = id;
    f.sendID = QStringLiteral("bob");
    f.sendTime = t;
    f.text = text;
    return TextMessage(f);
}

TextMessage withSeconds(TextMessage m, qint64 s) {
    TextMessageFields f = m.fields();
    f.mediaSeconds = s;
    return TextMessage(f);
}

QCoro::Task<QList<GroupRoom>> sharedGroupsAnswer(int* calls, bool* fail, QList<GroupRoom> rooms) {
    ++*calls;
    const std::chrono::milliseconds pause(1);
    co_await QCoro::sleepFor(pause);
    if (*fail) throw ChatApiException(QStringLiteral("members"));
    co_return rooms;
}

// The tabs at the end of a scrolling page, as an info page holds them.
// The host's player answering at once: a clip plays until it is told otherwise.
struct InstantVoice : VoiceEngine {
    QCoro::Task<void> play(QString) override { co_return; }
    QCoro::Task<void> playBytes(QByteArray, QString) override { co_return; }
    QCoro::Task<VoiceHostState> state() override { co_return VoiceHostState{true, 1, 4, {}}; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
};

struct SharedPage {
    QScrollArea scroll;
    QWidget* body = new QWidget;
    SharedMediaTabs* tabs = nullptr;
    QList<TextMessage> messages;
    QStringList calls;
    VoicePlayback voice{std::make_unique<InstantVoice>()};

    explicit SharedPage(QList<TextMessage> ms, std::function<void(SharedMediaTabs::Args&)> adjust = {}, int header = 0) : messages(std::move(ms)) {
        SharedMediaTabs::Args a;
        a.messages = [this] { return messages; };
        a.nameOf = [](const QString& id) { return id == u"bob" ? QStringLiteral("Bob") : id; };
        a.openMedia = [this](const TextMessage& m) { calls << QStringLiteral("open:") + m.clientMsgID(); };
        a.playback = &voice;
        a.forward = [this](const TextMessage& m) { calls << QStringLiteral("forward:") + m.clientMsgID(); };
        a.show = [this](const TextMessage& m) { calls << QStringLiteral("show:") + m.clientMsgID(); };
        a.canDelete = [](const TextMessage&) { return true; };
        a.remove = [this](TextMessage m) { return removeOne(this, m); };
        a.closePage = [this](QWidget*) { calls << QStringLiteral("close"); };
        if (adjust) adjust(a);
        tabs = new SharedMediaTabs(std::move(a));
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        if (header > 0) {
            auto* top = new QWidget;
            top->setFixedHeight(header);
            col->addWidget(top);
        }
        col->addWidget(tabs);
        scroll.setWidgetResizable(true);
        scroll.setWidget(body);
        scroll.resize(420, 640);
        scroll.show();
    }
    static QCoro::Task<void> removeOne(SharedPage* page, TextMessage m) {
        page->calls << QStringLiteral("delete:") + m.clientMsgID();
        page->messages.removeIf([&](const TextMessage& x) { return x.clientMsgID() == m.clientMsgID(); });
        co_return;
    }
    // A click where the pointer is: on the long-press layer over the tabs, as a window sends it.
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* target = tabs->childAt(at);
        if (!target) target = tabs;
        QTest::mouseClick(target, button, {}, target->mapFrom(tabs, at));
    }
    void pick(Shelf s) { click(tabs->tabRect(s).center()); }
    QStringList ids() const {
        QStringList out;
        for (const TextMessage& m : tabs->picks()) out << m.clientMsgID();
        return out;
    }
};

KxMenuRow* sharedMenuRow(const QString& label) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (KxMenuRow* r : top->findChildren<KxMenuRow*>())
            if (r->isVisible() && r->text() == label) return r;
    return nullptr;
}
// The shown menu's lines in order: each row's label, "|" for a divider.
QStringList sharedMenuLabels() {
    QStringList out;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (KxMenuRow* r : top->findChildren<KxMenuRow*>()) {
            if (!r->isVisible() || !r->parentWidget() || !r->parentWidget()->layout()) continue;
            QLayout* card = r->parentWidget()->layout();
            for (int i = 0; i < card->count(); ++i) {
                QWidget* w = card->itemAt(i)->widget();
                if (!w) continue;
                auto* row = qobject_cast<KxMenuRow*>(w);
                out << (row ? row->text() : QStringLiteral("|"));
            }
            return out;
        }
    return out;
}

// Captures what openExternal hands to the desktop.
class SharedLinkCatcher : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url.toString(); }
};

} // namespace

class SharedMediaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        qzLangResetForTests();
        qzApplyLang(QzLang::zh);
    }
    void cleanup() {
        qzLangResetForTests();
    }

    // Failed and service messages show nowhere, pending ones do; a sender filter keeps only that
    // sender's messages; newest first.
    void listedMessages_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("all") << QString() << QStringList{"pending", "carol", "ok"};
        QTest::newRow("one sender") << QStringLiteral("carol") << QStringList{"carol"};
    }
    void listedMessages() {
        QFETCH(QString, sender);
        QFETCH(QStringList, ids);
        const qint64 t = sharedAt(2026, 5, 1);
        const QList<TextMessage> ms{
            sharedMsg("ok", "image", t), sharedMsg("carol", "image", t + 1, "carol"), sharedMsg("failed", "image", t + 2, "bob", "failed"),
            sharedMsg("service", "image", t + 3, "bob", {}, "join"), sharedMsg("pending", "video", t + 4, "bob", "pending")};
        SharedPage page(ms, [&](SharedMediaTabs::Args& a) { a.senderID = sender; });
        QCOMPARE(page.ids(), ids);
    }

    // Every tab of a chat without its kind shows its own empty text; the groups tab exists only
    // with a lookup.
    void emptyTabs() {
        SharedPage page({sharedText("t", "hello", sharedAt(2026, 5, 1))});
        QCOMPARE(page.tabs->shelves(), (QList<Shelf>{Shelf::media, Shelf::files, Shelf::voice, Shelf::links}));
        const QList<std::pair<Shelf, QString>> expected{{Shelf::media, "还没有图片和视频"},
                                                        {Shelf::files, "还没有文件"},
                                                        {Shelf::voice, "还没有语音"},
                                                        {Shelf::links, "还没有链接"}};
        for (const auto& [shelf, text] : expected) {
            page.pick(shelf);
            QCOMPARE(page.tabs->shelf(), shelf);
            QCOMPARE(page.tabs->emptyText(), text);
            QVERIFY(!page.tabs->noteRect().isEmpty());
        }
    }

    // The grid: newest first, 3 to a row; a tap opens the tapped message; the cells in view are
    // registered as origins under their message with the grid's radius.
    void grid() {
        QList<TextMessage> ms;
        for (int i = 0; i < 7; ++i) ms << sharedMsg(QStringLiteral("p%1").arg(i), i % 2 ? "video" : "image", sharedAt(2026, 5, 1) + i);
        ms[1] = withSeconds(ms[1], 75);
        SharedPage page(ms);
        QCOMPARE(page.ids().first(), QStringLiteral("p6"));
        const QRect a = page.tabs->itemRect(0), b = page.tabs->itemRect(1), c = page.tabs->itemRect(2), d = page.tabs->itemRect(3);
        QCOMPARE(a.top(), b.top());
        QCOMPARE(b.top(), c.top());
        QVERIFY(d.top() > a.bottom());
        QCOMPARE(a.width(), a.height());
        QCOMPARE(b.left() - a.right() - 1, SharedMediaTabs::kGap);
        page.click(page.tabs->itemRect(4).center());
        QCOMPARE(page.calls, QStringList{"open:p2"});
        QVERIFY(waitUntil([&] { return page.tabs->anchors() == 7; }));
        const std::optional<MediaOrigin> origin = peekMediaOrigin(QStringLiteral("p2"), QSize(4000, 4000));
        QVERIFY(origin);
        QCOMPARE(origin->radius, MediaOriginRadius::grid);
        QCOMPARE(origin->rect.toRect(), page.tabs->itemRect(4).translated(page.tabs->mapToGlobal(QPoint(0, 0))));
    }

    // Files come under month headers, newest month first; last year's day shows its year.
    void monthHeaders() {
        const qint64 now = Clock::now();
        const QDate today = QDateTime::fromMSecsSinceEpoch(now).date();
        const QDate thisMonth(today.year(), today.month(), 1);
        const QDate lastMonth = thisMonth.addMonths(-1);
        const QDate lastYear(today.year() - 1, 3, 10);
        auto at = [](QDate d) { return QDateTime(d, QTime(12, 0)).toMSecsSinceEpoch(); };
        SharedPage page({sharedMsg("old", "file", at(lastYear)), sharedMsg("f1", "file", at(lastMonth)),
                         sharedMsg("f2", "file", at(thisMonth)), sharedMsg("f3", "file", at(thisMonth) + 1000)});
        page.pick(Shelf::files);
        QStringList shape;
        for (const SharedLine& l : page.tabs->lines()) shape << (l.header() ? l.month : page.tabs->picks()[l.index].clientMsgID());
        const QStringList expected{qzMonth(QDateTime(thisMonth, QTime(12, 0))), "f3", "f2", qzMonth(QDateTime(lastMonth, QTime(12, 0))), "f1",
                                   qzMonth(QDateTime(lastYear, QTime(12, 0))), "old"};
        QCOMPARE(shape, expected);
        QVERIFY(sharedDay(at(lastYear), now).contains(QString::number(lastYear.year())));
        QVERIFY(!sharedDay(at(thisMonth), now).contains(QString::number(today.year())));
        QVERIFY(page.tabs->headerRect(0).bottom() < page.tabs->itemRect(0).top());
    }

    // A voice row shows pause only while its own clip plays; a tap toggles that clip.
    void voiceRows() {
        OriginScope origin(kSharedOrigin);
        const qint64 t = sharedAt(2026, 5, 1);
        SharedPage page({withSeconds(sharedMsg("v1", "voice", t), 5), withSeconds(sharedMsg("v2", "voice", t + 1), 9),
                         TextMessage([&] {
                             TextMessageFields f = sharedMsg("noUrl", "voice", t + 2).fields();
                             f.mediaURL.clear();
                             return f;
                         }())});
        page.pick(Shelf::voice);
        QCOMPARE(page.ids(), (QStringList{"v2", "v1"}));
        QVERIFY(!page.tabs->voicePlaying(0) && !page.tabs->voicePlaying(1));
        // The player acts once the host answers.
        page.click(page.tabs->itemRect(1).center());
        QVERIFY(waitUntil([&] { return page.tabs->voicePlaying(1); }));
        QVERIFY(!page.tabs->voicePlaying(0));
        page.click(page.tabs->itemRect(0).center());
        QVERIFY(waitUntil([&] { return page.tabs->voicePlaying(0); }));
        QVERIFY(!page.tabs->voicePlaying(1));
        page.click(page.tabs->itemRect(0).center());
        QVERIFY(waitUntil([&] { return !page.tabs->voicePlaying(0); }));
    }

    // Links: the host's first letter, the first three of five links each opening its own target,
    // the row opening the first; a message that is just a link has no second line.
    void links() {
        SharedLinkCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        const qint64 t = sharedAt(2026, 5, 1);
        SharedPage page({sharedText("five", "see https://alpha.example/a https://b.example https://c.example https://d.example https://e.example", t),
                         sharedText("bare", "https://solo.example/x", t + 1), sharedText("plain", "no links here", t + 2)});
        page.pick(Shelf::links);
        QCOMPARE(page.ids(), (QStringList{"bare", "five"}));
        const std::optional<SharedLinkRow> five = sharedLinkRow(page.tabs->picks()[1]);
        QVERIFY(five);
        QCOMPARE(five->host, QStringLiteral("alpha.example"));
        QCOMPARE(five->letter, QStringLiteral("A"));
        QCOMPARE(five->links.size(), 5);
        QVERIFY(!page.tabs->linkRect(1, 2).isEmpty());
        QVERIFY(page.tabs->linkRect(1, 3).isEmpty());
        QVERIFY(sharedLinkRow(page.tabs->picks()[0])->line.isEmpty());
        QVERIFY(!five->line.isEmpty());
        page.click(page.tabs->linkRect(1, 1).center());
        page.click(page.tabs->itemRect(1).topLeft() + QPoint(30, 30));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.opened, (QStringList{"https://b.example", "https://alpha.example/a"}));
    }

    // A shared channel's row reads as the chat list's line in the reader's language, not as the
    // source-language text it travels with.
    void sharedChannelCardLine() {
        ChannelCard card;
        card.channelID = QStringLiteral("ch-0123456789ab");
        card.name = QStringLiteral("Tour News");
        card.isPublic = true;
        card.code = QStringLiteral("tournews2026");
        TextMessageFields f;
        f.clientMsgID = QStringLiteral("card");
        f.sendID = QStringLiteral("bob");
        f.sendTime = sharedAt(2026, 5, 1);
        f.text = card.fallback();
        f.card = card.toCard();
        const TextMessage m(f);
        QVERIFY(f.text.startsWith(QStringLiteral("[公开频道] Tour News")));
        qzApplyLang(QzLang::en);
        const std::optional<SharedLinkRow> row = sharedLinkRow(m);
        qzApplyLang(QzLang::zh);
        QVERIFY(row);
        QCOMPARE(row->line, QStringLiteral("[Public channel] Tour News"));
        QCOMPARE(row->links, QStringList{card.link()});
    }

    // The item menu, as a table: forward only with its callback; delete only with the right (and
    // its divider); show closes the page first; delete removes the item from the tab.
    void itemMenu_data() {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("forward") << true << false << "转发" << QStringList{"转发", "显示消息"} << QStringList{"forward:m2"};
        QTest::newRow("no forward") << false << false << "显示消息" << QStringList{"显示消息"} << QStringList{"close", "show:m2"};
        QTest::newRow("delete") << true << true << "删除" << QStringList{"转发", "显示消息", "|", "删除"} << QStringList{"delete:m2"};
    }
    void itemMenu() {
        QFETCH(bool, forward);
        QFETCH(bool, right);
        QFETCH(QString, pick);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, calls);
        const qint64 t = sharedAt(2026, 5, 1);
        SharedPage page({sharedMsg("m1", "file", t), sharedMsg("m2", "file", t + 1)}, [&](SharedMediaTabs::Args& a) {
            if (!forward) a.forward = nullptr;
            a.canDelete = [right](const TextMessage&) { return right; };
        });
        page.scroll.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.scroll));
        page.pick(Shelf::files);
        QCOMPARE(page.ids().first(), QStringLiteral("m2"));
        page.click(page.tabs->itemRect(0).center(), Qt::RightButton);
        QVERIFY(waitUntil([&] { return sharedMenuRow(pick) != nullptr; }));
        QCOMPARE(sharedMenuLabels(), labels);
        QTest::qWait(200); // the menu fades in before its rows take clicks
        QTest::mouseClick(sharedMenuRow(pick), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page.calls.size() == calls.size(); }));
        QCOMPARE(page.calls, calls);
        if (pick == u"删除") QVERIFY(waitUntil([&] { return page.ids() == QStringList{"m1"}; }));
    }

    // The bar stays pinned at the top of the page's scroll view, and a tap on it there switches.
    void pinnedBar() {
        QList<TextMessage> ms;
        for (int i = 0; i < 60; ++i) ms << sharedMsg(QStringLiteral("p%1").arg(i), "image", sharedAt(2026, 5, 1) + i);
        SharedPage page(ms, {}, 200);
        QVERIFY(waitUntil([&] { return page.scroll.verticalScrollBar()->maximum() > 600; }));
        QCOMPARE(page.tabs->barTop(), 0);
        page.scroll.verticalScrollBar()->setValue(500);
        QCOMPARE(page.tabs->barTop(), 300);
        QVERIFY(page.tabs->paintedRange().first > 0 || waitUntil([&] { return page.tabs->paintedRange().first > 0; }));
        page.pick(Shelf::files);
        QCOMPARE(page.tabs->shelf(), Shelf::files);
        // Short content still fills the view below the bar.
        QVERIFY(page.tabs->height() >= page.scroll.viewport()->height() - 200);
    }

    // Common groups: asked once however often the tab is entered; a failure is told as one and a
    // tap retries; only a real empty answer says there are none.
    void commonGroups() {
        int calls = 0;
        bool fail = true;
        GroupRoom room;
        room.groupID = QStringLiteral("g1");
        room.name = QStringLiteral("Hikers");
        room.memberCount = 3;
        QList<GroupRoom> answer{room};
        QList<QString> opened;
        SharedPage page({}, [&](SharedMediaTabs::Args& a) {
            a.commonGroups = [&] { return sharedGroupsAnswer(&calls, &fail, answer); };
            a.openGroup = [&](const GroupRoom& g) { opened << g.groupID; };
        });
        QCOMPARE(page.tabs->shelves().last(), Shelf::groups);
        page.pick(Shelf::groups);
        QVERIFY(waitUntil([&] { return page.tabs->groupsState() == SharedMediaTabs::GroupsState::failed; }));
        QVERIFY(page.tabs->emptyText() != QStringLiteral("没有共同的群组"));
        QVERIFY(!page.tabs->emptyText().isEmpty());
        fail = false;
        page.click(page.tabs->noteRect().center());
        QVERIFY(waitUntil([&] { return page.tabs->groupsState() == SharedMediaTabs::GroupsState::done; }));
        QCOMPARE(calls, 2);
        for (int i = 0; i < 3; ++i) {
            page.pick(Shelf::media);
            page.pick(Shelf::groups);
        }
        QCOMPARE(calls, 2);
        QCOMPARE(page.tabs->groups().size(), 1);
        page.click(page.tabs->groupRect(0).center());
        QCOMPARE(page.calls, QStringList{"close"});
        QCOMPARE(opened, QList<QString>{"g1"});

        answer.clear();
        int emptyCalls = 0;
        bool never = false;
        SharedPage none({}, [&](SharedMediaTabs::Args& a) { a.commonGroups = [&] { return sharedGroupsAnswer(&emptyCalls, &never, answer); }; });
        none.pick(Shelf::groups);
        QVERIFY(waitUntil([&] { return none.tabs->emptyText() == QStringLiteral("没有共同的群组"); }));
    }

    // The two small pages: their counts, the mute switch calling back and showing what its caller
    // gives, and a scroll that scrolls even when the chat is empty.
    void infoPages() {
        auto tabsOf = [] { return new SharedMediaTabs(SharedMediaTabs::Args{.messages = [] { return QList<TextMessage>{}; }}); };
        SavedInfoPage saved(7, tabsOf());
        saved.resize(420, 700);
        saved.show();
        QVERIFY(waitUntil([&] { return saved.scroll()->verticalScrollBar()->maximum() > 0; }));

        QList<bool> asked;
        AnnounceInfoPage announce(3, tabsOf(), false, [&](bool v) { asked << v; });
        announce.resize(420, 700);
        announce.show();
        QVERIFY(waitUntil([&] { return announce.scroll()->verticalScrollBar()->maximum() > 0; }));
        QTest::mouseClick(announce.muteSwitch(), Qt::LeftButton);
        QCOMPARE(asked, QList<bool>{true});
        QCOMPARE(announce.muted(), false); // shows what it was given until the caller answers
        announce.setMuted(true);
        QTest::mouseClick(announce.muteSwitch(), Qt::LeftButton);
        QCOMPARE(asked, (QList<bool>{true, false}));
    }
};

QZ_TEST(SharedMediaTest)
#include "shared_media_test.moc"
