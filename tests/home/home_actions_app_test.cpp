// The messaging actions in whole apps on one backend, with real clicks: Alice deletes her message
// from the selection bar and Bob's app stops showing it; she forwards one through the picker and
// Bob's app shows the copy; a reaction shows as a chip until it is sent again; the pin bar opens a
// pin.

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include "chat/chat_pins.h"
#include "front/composer.h"
#include "chat/home_reload.h"
#include "front/home_session.h"
#include "chat/channels.h"
#include "front/message_actions.h"
#include "chat/group_rights.h"
#include "front/navigation.h"
#include "conversation/conversation.h"
#include "conversation/timeline.h"
#include "conversation/timeline_bars.h"
#include "home/forward_picker.h"
#include "home_apps.h"
#include "kit/kx_style_dialogs.h"
#include "server/channel_api.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
bool shows(HomePage& page, const QString& text) {
    OpenChat* chat = page.openChatView();
    if (!chat) return false;
    for (const TextMessage& m : chat->timeline()->model().messages())
        if (m.text() == text && chat->timeline()->model().visibleMessage(m)) return true;
    return false;
}
} // namespace

class HomeActionsAppTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void deleteAndForwardFromTheSelection() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        HomeSession* a = w.alice->homeSession();
        const QString gone = w.sendAtAlice(QStringLiteral("delete me"));
        QVERIFY(!gone.isEmpty());
        QVERIFY(openComposer(*w.bob, w.key));
        QVERIFY(waitUntil([&] { return shows(*w.bob, u"delete me"_qs); }));
        // The message menu's "选择" puts it in the selection; the bar's delete asks, "删除" confirms.
        a->composer().pickThese({gone});
        QVERIFY(waitUntil([&] { return w.chat()->view()->bottomKind() == u"selection"; }));
        QTest::mouseClick(w.chat()->view()->findPart(QStringLiteral("DeleteSelected")), Qt::LeftButton);
        QAbstractButton* confirm = nullptr;
        QVERIFY(waitUntil([&] { return (confirm = buttonIn(w.alice.get(), u"删除"_qs)) != nullptr; }));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !shows(*w.alice, u"delete me"_qs) && a->composer().picked().isEmpty(); }, 8000));
        QVERIFY(waitUntil([&] { return !shows(*w.bob, u"delete me"_qs); }, 8000));

        // Forward one to the group itself through the picker.
        await(a->reloader().reload(true));
        const QString kept = w.sendAtAlice(QStringLiteral("pass it on"));
        a->composer().pickThese({kept});
        QVERIFY(waitUntil([&] { return w.chat()->view()->bottomKind() == u"selection"; }));
        QTest::mouseClick(w.chat()->view()->findPart(QStringLiteral("ForwardSelected")), Qt::LeftButton);
        ForwardPicker* picker = nullptr;
        QVERIFY(waitUntil([&] { return (picker = w.alice->findChild<ForwardPicker*>()) != nullptr; }));
        const int row = int(picker->rowTexts().indexOf(u"Weekend hikers"_qs));
        QVERIFY(row >= 0);
        QVERIFY(waitUntil([&] { return !picker->rowRect(row).isEmpty(); }));
        QTest::mouseClick(picker->list(), Qt::LeftButton, {}, picker->rowRect(row).center());
        QTest::mouseClick(picker->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] {
            int copies = 0;
            for (const TextMessage& m : w.bob->openChatView()->timeline()->model().messages())
                copies += m.text() == u"pass it on" && m.quoteName() == u"转发自 Alice";
            return copies == 1;
        }, 8000));
    }

    // A reaction shows as a chip and goes when sent again; the group's pin shows in the bar, whose
    // tap jumps to the message.
    void reactionChipAndPinBar() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        HomeSession* a = w.alice->homeSession();
        const QString id = w.sendAtAlice(QStringLiteral("pin and like me"));
        QVERIFY(!id.isEmpty());
        const TextMessage m = a->model().thread(w.key)->messages()[ChatModel::indexOfId(*a->model().thread(w.key), id)];
        await(a->actions().toggleReaction(m, QStringLiteral("👍")));
        QVERIFY(waitUntil([&] { return w.chat()->timeline()->model().reactions(id) != nullptr; }));
        await(a->actions().toggleReaction(m, QStringLiteral("👍")));
        QVERIFY(waitUntil([&] { return w.chat()->timeline()->model().reactions(id) == nullptr; }));
        // The group's pin shows in the bar; a tap asks the timeline to jump to it.
        await(a->reloader().reload(true));
        await(a->groupRights().loadPinRole(w.groupID));
        await(a->pins().pinMessage(m));
        PinBar* bar = w.chat()->view()->pinBar();
        QVERIFY(waitUntil([&] { return bar->isVisible() && bar->line().contains(u"pin and like me"_qs); }, 8000));
        QVERIFY(bar->closeShown());
        const int asks = a->nav().jumpAsk();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(60, 28));
        QVERIFY(waitUntil([&] { return a->nav().jumpAsk() == asks + 1; }));
        saveGrab(w.alice.get(), QStringLiteral("home-pin-bar"));
    }

    // Under a channel's posts a subscriber's tap on a chip reacts with its emoji; the pin bar
    // offers the unpin to the channel's owner alone, and the owner's click takes the pin down.
    void channelChipsAndTheOwnersUnpin() {
        TwoApps w;
        QVERIFY(linkUp(*w.alice) && linkUp(*w.bob));
        ChannelApi owner(w.alice->homeSession()->session());
        ChannelApi sub(w.bob->homeSession()->session());
        const ChannelInfo c = await(owner.create(QStringLiteral("Birds"), QString(), true));
        const ChannelPost post = await(owner.post(c.id, QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("look, a heron")));
        await(owner.pin(c.id, post.seq));
        await(sub.join(c.id));
        await(owner.react(c.id, post.seq, QStringLiteral("👍")));
        const QString key = "u:" + c.id;
        for (HomePage* page : {w.alice.get(), w.bob.get()}) {
            HomeSession* s = page->homeSession();
            await(s->channels().syncChannelsWait());
            QVERIFY(s->model().thread(key));
            s->nav().openThread(*s->model().thread(key));
            QVERIFY(waitUntil([&] { return page->chatOpen() && page->openChatView()->key() == key; }));
        }

        Timeline* t = w.bob->openChatView()->timeline();
        std::optional<QPointF> chip;
        QVERIFY(waitUntil([&] { return (chip = t->findPart(QStringLiteral("c1"), int(RowHit::Kind::Chip))).has_value(); }));
        const int reacts = int(w.srv->requestsTo(QStringLiteral("/svc/channel/react")).size());
        w.bob->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.bob.get()));
        QTest::mouseClick(t, Qt::LeftButton, {}, chip->toPoint());
        QVERIFY(waitUntil([&] {
            return w.bob->homeSession()->channels().channelState().reacts().value(c.id).value(QStringLiteral("c1")).mine == u"👍";
        }));
        QCOMPARE(int(w.srv->requestsTo(QStringLiteral("/svc/channel/react")).size()), reacts + 1);

        PinBar* subsBar = w.bob->openChatView()->view()->pinBar();
        QVERIFY(waitUntil([&] { return subsBar->isVisible(); }));
        QVERIFY(!subsBar->closeShown());
        PinBar* bar = w.alice->openChatView()->view()->pinBar();
        QVERIFY(waitUntil([&] { return bar->isVisible() && bar->line().contains(u"look, a heron"_qs); }));
        QVERIFY(bar->closeShown());
        w.alice->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.alice.get()));
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 26, bar->height() / 2));
        QVERIFY(waitUntil([&] { return !bar->isVisible(); }));
        QCOMPARE(await(owner.info(c.id)).pin, 0);
    }
};

QZ_TEST(HomeActionsAppTest)
#include "home_actions_app_test.moc"
