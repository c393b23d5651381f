// How a channel chat looks: posts with reaction chips, view counts, an edit mark and the pinned
// post, the owner's and a subscriber's post menus and the header menu, in both themes and both
// languages (pictures into KX_GRAB_DIR). The post menu's reaction row fits its menu and scrolls
// under the wheel.

#include <QTest>
#include <QWheelEvent>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "chat/channels.h"
#include "chat/mention_draft.h"
#include "front/navigation.h"
#include "conversation/timeline.h"
#include "home/home_menus.h"
#include "home_apps.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "look_rows.h"
#include "server/channel_api.h"
#include "server/invite_api.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// Closes whatever overlay (menu, sheet) lies over the page, and waits until none is left.
bool closeOverlays(HomePage& page) {
    for (KxOverlay* o : page.window()->findChildren<KxOverlay*>())
        if (o->isVisible() && !o->closing()) o->finish();
    return waitUntil([&] {
        for (KxOverlay* o : page.window()->findChildren<KxOverlay*>())
            if (o->isVisible()) return false;
        return true;
    });
}

// A menu opens with a short animation that draws a picture of its card; the card itself, with
// its rows and the reaction row, shows once the animation has ended. A fixed wait for it runs
// out on a busy machine.
bool menuCardShown(HomePage& page) {
    for (QWidget* card : page.window()->findChildren<QWidget*>(QStringLiteral("kxAnchoredCard")))
        if (card->isVisible()) return true;
    return false;
}

} // namespace

class ChannelLookTest : public QObject {
    Q_OBJECT
private slots:
    void pictures_data() { lookRows(); }
    void pictures() {
        const RowLook look;
        const QString tag = look.tag();
        TwoApps apps;
        QVERIFY(apps.start());
        ChannelApi alice(apps.alice->homeSession()->session());
        ChannelApi bob(apps.bob->homeSession()->session());
        const ChannelInfo c = await(alice.create(QStringLiteral("观鸟频道 Birds"), QStringLiteral("每天的鸟"), true));
        const QStringList texts{QStringLiteral("早上好！今天公园里来了一群白鹭。"), QStringLiteral("Photos from the lake\nat sunrise"),
                                QStringLiteral("下周六一起去湿地吗？")};
        for (int i = 0; i < texts.size(); ++i) await(alice.post(c.id, QStringLiteral("c%1").arg(i), QStringLiteral("text"), texts[i]));
        await(alice.edit(c.id, 2, texts[1] + QStringLiteral(" (edited)")));
        await(bob.join(c.id));
        await(bob.react(c.id, 1, QStringLiteral("👍")));
        await(alice.react(c.id, 1, QStringLiteral("❤️")));
        await(bob.react(c.id, 3, QStringLiteral("🎉")));
        await(bob.views(c.id, {1, 2, 3}));
        await(alice.pin(c.id, 3));
        const QString key = "u:" + c.id;

        // Bob's view: a subscription, read only, with chips, counts and the pin.
        HomeSession* b = apps.bob->homeSession();
        await(b->channels().syncChannelsWait());
        b->nav().openThread(*b->model().thread(key));
        QVERIFY(waitUntil([&] { return apps.bob->openChatView()->key() == key; }));
        await(b->channels().refreshViews(key, true));
        // The right pane cross-fades from the empty pane: the picture waits for the fade's end.
        QVERIFY(waitUntil([&] { return !apps.bob->rightPane()->animating(); }));
        QCOMPARE(apps.bob->openChatView()->view()->bottomKind(), QStringLiteral("readOnly"));
        saveGrab(apps.bob.get(), "channel_sub_" + tag);
        const TextMessage post = b->model().thread(key)->messages()[0];
        MessagePeek peek;
        peek.anchor = QRect(apps.bob->width() / 2, 200, 300, 60);
        apps.bob->openChatView()->timeline()->inputs().onMessageMenu(post, peek);
        QVERIFY(waitUntil([&] { return menuCardShown(*apps.bob); }));
        QCOMPARE(blankMenuIcons(apps.bob.get()), QStringList());
        saveGrab(apps.bob.get(), "channel_sub_menu_" + tag);
        {
            auto* row = apps.bob->window()->findChild<QuickReactions*>(QStringLiteral("QuickReactions"));
            QVERIFY(row && row->isVisible());
            // Inside its menu card, not cut off by it.
            QWidget* card = row->parentWidget();
            while (card && card->objectName() != u"kxAnchoredCard") card = card->parentWidget();
            QVERIFY(card);
            const QRect inCard(row->mapTo(card, QPoint(0, 0)), row->size());
            QVERIFY2(card->rect().contains(inCard), qPrintable(QStringLiteral("%1 in %2").arg(inCard.width()).arg(card->width())));
            const QPointF at(row->width() / 2.0, row->height() / 2.0);
            QWheelEvent wheel(at, row->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(row, &wheel);
            QVERIFY(row->offset() > 0);
        }
        QVERIFY(closeOverlays(*apps.bob));

        // Alice's view as the owner, her post menu and the header menu.
        HomeSession* a = apps.alice->homeSession();
        await(a->channels().syncChannelsWait());
        a->nav().openThread(*a->model().thread(key));
        QVERIFY(waitUntil([&] { return apps.chat()->key() == key; }));
        QVERIFY(waitUntil([&] { return !apps.alice->rightPane()->animating(); }));
        saveGrab(apps.alice.get(), "channel_owner_" + tag);
        apps.chat()->timeline()->inputs().onMessageMenu(a->model().thread(key)->messages()[0], peek);
        QVERIFY(waitUntil([&] { return menuCardShown(*apps.alice); }));
        QCOMPARE(blankMenuIcons(apps.alice.get()), QStringList());
        saveGrab(apps.alice.get(), "channel_owner_menu_" + tag);
        QVERIFY(closeOverlays(*apps.alice));
        apps.chat()->view()->inputs().onChatMenu(QRect(apps.alice->mapToGlobal(QPoint(apps.alice->width() - 60, 10)), QSize(40, 40)));
        QVERIFY(waitUntil([&] { return menuCardShown(*apps.alice); }));
        QCOMPARE(blankMenuIcons(apps.alice.get()), QStringList());
        saveGrab(apps.alice.get(), "channel_header_menu_" + tag);
        QVERIFY(closeOverlays(*apps.alice));
    }
};
QZ_TEST(ChannelLookTest)

#include "channel_look_test.moc"
