// The message menu in whole apps on one backend, opened with real right clicks and long presses:
// its reaction row reacts for Bob to see, "复制" fills the clipboard, the readers' line of five
// faces and "..." opens the full list, and an open menu closes when another chat opens.

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "base/l10n.h"
#include "chat/model_edit.h"
#include "front/composer.h"
#include "front/home_session.h"
#include "front/navigation.h"
#include "conversation/timeline.h"
#include "home/home_menus.h"
#include "home_apps.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_views.h"
#include "conversation/timeline_rows.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// The shown menu's rows and lines, and its reaction targets.
KxMenuRow* row(QWidget* window, const QString& label) {
    for (KxMenuRow* r : window->findChildren<KxMenuRow*>())
        if (r->isVisible() && r->action().label == label) return r;
    return nullptr;
}
QStringList lines(QWidget* window) {
    QStringList out;
    for (KxMenuLine* l : window->findChildren<KxMenuLine*>())
        if (l->isVisible()) out << l->text();
    return out;
}
QuickReactions* reactions(QWidget* window) {
    for (QuickReactions* r : window->findChildren<QuickReactions*>())
        if (r->isVisible()) return r;
    return nullptr;
}
bool menuShown(QWidget* window) {
    for (KxOverlay* o : window->findChildren<KxOverlay*>())
        if (o->isVisible() && !o->closing()) return true;
    return false;
}

bool menuSettled(QWidget* window) {
    for (KxOverlay* o : window->findChildren<KxOverlay*>())
        if (o->isVisible() && !o->closing() && o->shown() >= 1) return true;
    return false;
}

// A right click on the message's bubble in Alice's open chat.
bool rightClick(TwoApps& w, const QString& id) {
    Timeline* t = w.chat()->timeline();
    const auto at = t->findPart(id, int(RowHit::Kind::Content));
    if (!at) return false;
    QTest::mouseClick(t, Qt::RightButton, {}, at->toPoint());
    return true;
}

// A finger held on the bubble until the staged menu opens.
bool longPress(TwoApps& w, const QString& id) {
    static QPointingDevice* finger = QTest::createTouchDevice();
    Timeline* t = w.chat()->timeline();
    const auto at = t->findPart(id, int(RowHit::Kind::Content));
    if (!at) return false;
    QWindow* window = w.alice->windowHandle();
    const QPoint inWindow = t->mapTo(w.alice.get(), at->toPoint());
    QTest::touchEvent(window, finger).press(0, inWindow, window);
    const bool opened = waitUntil([&] { return menuShown(w.alice.get()); });
    QTest::touchEvent(window, finger).release(0, inWindow, window);
    return opened;
}

// Users of the backend who have read a group up to seq 1,000,000.
QStringList readersOf(TwoApps& w, const QString& groupID, int n) {
    QStringList ids;
    for (int i = 1; i <= n; ++i) {
        const QString name = QStringLiteral("Reader%1").arg(i);
        const QString ex = QStringLiteral("{\"reads\":{\"%1\":1000000}}").arg(groupID);
        ids << w.srv->users().create(name.toLower() + QStringLiteral("@mivora.test"), QStringLiteral("pw123456"), name, {}, {}, ex).userID;
    }
    return ids;
}

} // namespace

class HomeMenusAppTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // "复制" writes the clipboard; a tap in the reaction row closes the menu and reacts, and
    // Bob's app gets the reaction. Nobody has read my message yet.
    void copyAndReact() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        const QString id = w.sendAtAlice(QStringLiteral("menu me"));
        QVERIFY(!id.isEmpty());
        QGuiApplication::clipboard()->clear();
        QVERIFY(rightClick(w, id));
        QVERIFY(waitUntil([&] { return row(w.alice.get(), u"复制"_qs) != nullptr; }));
        QVERIFY(lines(w.alice.get()).contains(u"还没有其他人看过"_qs));
        QTest::mouseClick(row(w.alice.get(), u"复制"_qs), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("menu me"));
        QVERIFY(waitUntil([&] { return !menuShown(w.alice.get()); }));

        QVERIFY(rightClick(w, id));
        QuickReactions* strip = nullptr;
        QVERIFY(waitUntil([&] { return (strip = reactions(w.alice.get())) != nullptr && menuSettled(w.alice.get()); }));
        QCOMPARE(strip->emoji().size(), 58);
        // The card gives the strip room for five whole targets; none shows cut at the edge.
        int whole = 0;
        for (const QString& e : strip->emoji()) {
            const QRect r = strip->targetRect(e);
            if (r.isEmpty()) continue;
            QVERIFY2(strip->rect().contains(r), qPrintable(e));
            ++whole;
        }
        QVERIFY2(whole >= 5, qPrintable(QString::number(whole)));
        // The wheel brings the last targets into sight; a tap on one reacts.
        QVERIFY(strip->targetRect(u"🎁"_qs).isEmpty());
        QWheelEvent wheel(QPointF(20, 20), strip->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -12000), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(strip, &wheel);
        QVERIFY(!strip->targetRect(u"🎁"_qs).isEmpty());
        QWheelEvent back(QPointF(20, 20), strip->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, 12000), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(strip, &back);
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->targetRect(u"❤️"_qs).center());
        QVERIFY(waitUntil([&] { return !menuShown(w.alice.get()); }));
        QVERIFY(waitUntil([&] {
            for (const TextMessage& m : w.atBob)
                if (m.serviceKind() == u"react" && m.text().contains(u"❤️"_qs) && m.text().contains(id)) return true;
            return false;
        }, 8000));
        QVERIFY(waitUntil([&] { return w.chat()->timeline()->model().reactions(id) != nullptr; }));
    }

    // Seven members have read my message: the line shows five faces and "...", and a tap on it
    // opens the list of all seven.
    void readersList() {
        TwoApps w;
        QVERIFY(w.start());
        HomeSession* a = w.alice->homeSession();
        // A group of Alice, Bob and seven readers, in place of the fixture's.
        const QString name = QStringLiteral("Readers");
        const QString groupID = await(a->social().createGroup({QString::fromLatin1(demo::kBobID)}, name)).groupID;
        const QStringList readers = readersOf(w, groupID, 7);
        await(a->social().inviteToGroup(groupID, readers));
        w.key = HomeSession::key(groupID, true);
        w.groupID = groupID;
        a->setState([&] { ModelEdit::model(*a).putThread(Thread(groupID, true, name)); });
        QVERIFY(waitUntil([&] { return listsChat(*w.alice, w.key); }));
        QVERIFY(w.openAtAlice());
        const QString id = w.sendAtAlice(QStringLiteral("who read this"));
        QVERIFY(!id.isEmpty());
        QVERIFY(rightClick(w, id));
        KxMenuRow* line = nullptr;
        QVERIFY(waitUntil([&] { return (line = row(w.alice.get(), u"..."_qs)) != nullptr; }, 8000));
        QCOMPARE(line->findChildren<KxAvatar*>(QStringLiteral("ReaderFace")).size(), 5);
        QVERIFY(lines(w.alice.get()).contains(u"谁看过"_qs));
        QTest::mouseClick(line, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return row(w.alice.get(), u"Reader7"_qs) != nullptr; }));
        QStringList listed;
        for (int i = 1; i <= 7; ++i)
            if (KxMenuRow* r = row(w.alice.get(), QStringLiteral("Reader%1").arg(i)); r && r->leadingView()) listed << r->action().label;
        QCOMPARE(listed.size(), 7);
        QVERIFY(lines(w.alice.get()).contains(u"谁看过"_qs));
        // A tap outside closes the list.
        KxOverlay* list = nullptr;
        for (KxOverlay* o : w.alice->findChildren<KxOverlay*>())
            if (o->isVisible() && !o->closing()) list = o;
        QVERIFY(list);
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(waitUntil([&] { return !menuShown(w.alice.get()); }));
    }

    // A long press opens the staged menu; opening another chat closes it, and its rows no longer
    // act.
    void menuClosesWithItsChat() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        HomeSession* a = w.alice->homeSession();
        const QString id = w.sendAtAlice(QStringLiteral("stay with me"));
        QVERIFY(longPress(w, id));
        QVERIFY(waitUntil([&] { return row(w.alice.get(), u"选择"_qs) != nullptr; }));
        a->nav().openThread(Thread(QString::fromLatin1(demo::kBobID), false, QStringLiteral("Bob")));
        QVERIFY(waitUntil([&] { return !menuShown(w.alice.get()); }));
        QVERIFY(a->composer().picked().isEmpty());
    }

    // The menu as a person sees it: anchored (right click) and staged (long press), light and
    // dark, in Chinese and English.
    void screenshots_data() {
        QTest::addColumn<bool>("staged");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::newRow("anchored light zh") << false << false << int(QzLang::zh);
        QTest::newRow("anchored dark en") << false << true << int(QzLang::en);
        QTest::newRow("staged light en") << true << false << int(QzLang::en);
        QTest::newRow("staged dark zh") << true << true << int(QzLang::zh);
    }
    void screenshots() {
        QFETCH(bool, staged);
        QFETCH(bool, dark);
        QFETCH(int, lang);
        const bool wasDark = KxTheme::instance()->dark();
        qzApplyLang(QzLang(lang));
        KxTheme::instance()->setDark(dark);
        {
            TwoApps w;
            QVERIFY(w.start());
            QVERIFY(w.openAtAlice());
            const QString id = w.sendAtAlice(QStringLiteral("Dinner at seven?"));
            QVERIFY(!id.isEmpty());
            if (staged) QVERIFY(longPress(w, id));
            else QVERIFY(rightClick(w, id));
            const QString forward = L(QStringLiteral("转发"));
            // Rows show once the menu's entrance has ended.
            QVERIFY(waitUntil([&] { return row(w.alice.get(), forward) != nullptr && menuSettled(w.alice.get()); }));
            QCOMPARE(blankMenuIcons(w.alice.get()), QStringList());
            saveGrab(w.alice.get(), QStringLiteral("home-message-menu-%1-%2-%3")
                                        .arg(staged ? "staged" : "anchored", dark ? "dark" : "light", lang == int(QzLang::zh) ? "zh" : "en"));
        }
        KxTheme::instance()->setDark(wasDark);
        qzApplyLang(QzLang::zh);
    }
};

QZ_TEST(HomeMenusAppTest)

// The reaction strip shows a few of its 58 targets, each one whole: at any width only as many as
// fit show, centred, and a small chevron in the margin says more lie beyond that end. Scrolled to
// the far end, the last target is whole too.
class QuickReactionsLookTest : public QObject {
    Q_OBJECT
    static int inkIn(const QImage& img, int x, QColor card) {
        int ink = 0;
        for (int y = 0; y < img.height(); ++y) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - card.red()) + std::abs(c.green() - card.green()) + std::abs(c.blue() - card.blue()) > 36) ++ink;
        }
        return ink;
    }
    static QImage shot(QuickReactions& strip) {
        QImage img(strip.size(), QImage::Format_ARGB32);
        img.fill(Kx::raisedCard(&strip));
        strip.render(&img, {}, {}, QWidget::DrawChildren);
        return img;
    }
    // The targets shown now, each checked whole inside the strip; their rectangles' union.
    static QRect shownTargets(const QuickReactions& strip, int* count) {
        QRect all;
        *count = 0;
        for (const QString& e : strip.emoji()) {
            const QRect r = strip.targetRect(e);
            if (r.isEmpty()) continue;
            if (!strip.rect().contains(r)) return {};
            all |= r;
            ++*count;
        }
        return all;
    }
    // Ink only over whole targets, or in an end's margin as the chevron (narrow, centred there).
    static bool inkOnlyOnWholeTargets(const QImage& img, const QRect& shown, QColor card) {
        for (int x = 0; x < img.width(); ++x) {
            if (x >= shown.left() && x <= shown.right()) continue;
            const double margin = x < shown.left() ? shown.left() / 2.0 : (shown.right() + 1 + img.width()) / 2.0;
            if (std::abs(x + 0.5 - margin) <= 4) continue;
            if (inkIn(img, x, card) > 0) return false;
        }
        return true;
    }
private slots:
    void onlyWholeTargetsShow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("shown");
        QTest::newRow("four and a half targets, light") << 44 * 4 + 22 << false << 3;
        QTest::newRow("the menu card's strip, dark") << 244 << true << 5;
        QTest::newRow("its natural width, light") << 376 << false << 8;
    }
    void onlyWholeTargetsShow() {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(int, shown);
        const bool wasDark = KxTheme::instance()->dark();
        KxTheme::instance()->setDark(dark);
        const auto back = qScopeGuard([wasDark] { KxTheme::instance()->setDark(wasDark); });
        QuickReactions strip([](const QString&) {});
        strip.resize(width, 44);
        const QColor card = Kx::raisedCard(&strip);
        int count = 0;
        QRect targets = shownTargets(strip, &count);
        QVERIFY(!targets.isEmpty());
        QCOMPARE(count, shown);
        QVERIFY(!strip.targetRect(u"👍"_qs).isEmpty());
        QImage img = shot(strip);
        QVERIFY(inkIn(img, strip.targetRect(u"👍"_qs).center().x(), card) > 0);
        QVERIFY(inkOnlyOnWholeTargets(img, targets, card));
        // The wheel to the far end: the last target shows whole, and only whole ones with it.
        QWheelEvent wheel(QPointF(20, 20), QPointF(20, 20), {}, QPoint(0, -12000), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&strip, &wheel);
        targets = shownTargets(strip, &count);
        QVERIFY(!targets.isEmpty());
        QCOMPARE(count, shown);
        QVERIFY(!strip.targetRect(u"🎁"_qs).isEmpty());
        img = shot(strip);
        QVERIFY(inkOnlyOnWholeTargets(img, targets, card));
        // A small step of the wheel back moves by one whole target.
        QWheelEvent step(QPointF(20, 20), QPointF(20, 20), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&strip, &step);
        targets = shownTargets(strip, &count);
        QCOMPARE(count, shown);
        QVERIFY(strip.targetRect(u"🎁"_qs).isEmpty());
        QVERIFY(inkOnlyOnWholeTargets(shot(strip), targets, card));
    }
};
QZ_TEST(QuickReactionsLookTest)
#include "home_menus_app_test.moc"
