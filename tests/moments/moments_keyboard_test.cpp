// The feed by keyboard alone: Tab goes from the bar's actions through each post as it reads (the
// card, its author, each picture, its menu), with a ring around the part it reached, and on round
// the page; Enter or Space acts there as a tap does.

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "base/l10n.h"
#include "kit/media_pages.h"
#include "kit/fold_layout.h"
#include "kit/kx_focus.h"
#include "kit/kx_style_dialogs.h"
#include "kit/page_routes.h"
#include "moments/moment_detail.h"
#include "moments/moments_page.h"
#include "moments_views_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

QWidget* keyboardAt() { return QApplication::focusWidget(); }

void pressKey(QWidget* window, Qt::Key key) { QTest::keyClick(keyboardAt() ? keyboardAt() : window, key); }

QString hitName(const MomentHit& h) {
    switch (h.kind) {
    case MomentHit::card: return QStringLiteral("card");
    case MomentHit::person: return QStringLiteral("person");
    case MomentHit::media: return QStringLiteral("media%1").arg(h.index);
    case MomentHit::more: return QStringLiteral("more");
    case MomentHit::cover: return QStringLiteral("cover");
    case MomentHit::avatar: return QStringLiteral("avatar");
    default: return QStringLiteral("hit%1").arg(int(h.kind));
    }
}

// Where the keyboard is, named: a bar action, or a part of a post ("post1 media2") or of the list.
QString placeOf(MomentsPage* page) {
    QWidget* f = keyboardAt();
    if (f == page->bar()) return QStringLiteral("bar %1").arg(page->bar()->keyboardAction());
    if (f != page->view()) return f ? QStringLiteral("other ") + f->metaObject()->className() : QStringLiteral("none");
    const auto part = page->view()->keyboardPart();
    if (!part) return QStringLiteral("list ?");
    for (int i = 0; i < page->list()->posts().size(); ++i)
        if (page->view()->rowRect(MomentListView::RowKind::post, i).contains(part->first.center()))
            return QStringLiteral("post%1 ").arg(i) + hitName(part->second);
    return QStringLiteral("list ") + hitName(part->second);
}

// The ring shows around the part the keyboard reached.
bool ringAround(MomentsPage* page) {
    QWidget* ring = kxFocusRing();
    if (!ring || kxKeyboardFocus() != keyboardAt()) return false;
    QRect part;
    if (keyboardAt() == page->bar()) {
        part = page->bar()->actionRect(MomentsBar::Action(page->bar()->keyboardAction()));
        part.moveTopLeft(page->bar()->mapTo(ring->window(), part.topLeft()));
    } else {
        const auto p = page->view()->keyboardPart();
        if (!p) return false;
        part = QRect(page->view()->viewport()->mapTo(ring->window(), p->first.topLeft()), p->first.size());
        part = part.intersected(QRect(page->view()->viewport()->mapTo(ring->window(), QPoint()), page->view()->viewport()->size()));
    }
    return !part.isEmpty() && ring->geometry().contains(part);
}

// The part of a post's page the keyboard is on (-1: none).
int placeOfDetail(MomentDetailPage* page) { return keyboardAt() == page->view() ? kxPartAt(page->view()) : -1; }

} // namespace

class MomentsKeyboardTest : public MomentsTestCase {
    Q_OBJECT
private slots:
    void tabWalksThePostsAndEnterActs() {
        MomentsWorld w;
        momentsPostPictures(w, 3);
        QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("只有文字"))));
        MomentsTestHub bob(w, dev::demo::kBob);
        QList<MediaViewerArgs> viewers;
        momentsRecordViewers(viewers);
        QStringList details;
        QzRoutes::set(routes::kMomentDetail, [&](const std::any& a) -> QWidget* {
            details << std::any_cast<MomentDetailArgs>(a).id;
            return new QWidget;
        });
        auto* page = new MomentsPage(bob.hub.get(), QStringLiteral("hello"));
        MomentsNav shown(page, QSize(700, 900));
        QVERIFY(waitUntil([&] { return page->list()->posts().size() == 2; }));
        shown.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.nav));

        // Round the page once: the bar from the left, then the list from the top down.
        QStringList chain;
        for (int i = 0; i < 40; ++i) {
            pressKey(&shown.nav, Qt::Key_Tab);
            const QString at = placeOf(page);
            QVERIFY2(ringAround(page), qPrintable(at + " after " + chain.join(", ")));
            if (chain.contains(at)) break;
            chain << at;
        }
        QVERIFY2(chain.first().startsWith(QLatin1String("bar")), qPrintable(chain.join(", ")));
        const QStringList posts{"post0 card", "post0 person", "post0 more", "post1 card", "post1 person",
                                "post1 media0", "post1 media1", "post1 media2", "post1 more"};
        const qsizetype from = chain.indexOf(posts.first());
        QVERIFY2(from > 0, qPrintable(chain.join(", ")));
        QCOMPARE(chain.mid(from), posts);
        // Past the last post Tab went round to the bar; Shift+Tab comes back the same way.
        QVERIFY(placeOf(page).startsWith(QLatin1String("bar")));
        pressKey(&shown.nav, Qt::Key_Backtab);
        QCOMPARE(placeOf(page), QStringLiteral("post1 more"));
        pressKey(&shown.nav, Qt::Key_Backtab);
        QCOMPARE(placeOf(page), QStringLiteral("post1 media2"));

        // Enter on a picture opens the viewer on it.
        pressKey(&shown.nav, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return viewers.size() == 1; }));
        QCOMPARE(viewers[0].index, 2);
        shown.nav.pop();
        QVERIFY(waitUntil([&] { return shown.nav.top() == page && page->view()->isVisible(); }));

        // Space on a post's menu opens it; the keyboard picks "赞" there and likes the post.
        page->view()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 10 && placeOf(page) != u"post0 more"; ++i) pressKey(&shown.nav, Qt::Key_Tab);
        QCOMPARE(placeOf(page), QStringLiteral("post0 more"));
        pressKey(&shown.nav, Qt::Key_Space);
        QVERIFY(waitUntil([&] { return momentsMenuRow(L(QStringLiteral("赞"))) != nullptr; }));
        // The menu fades in before its rows take keys.
        QVERIFY(waitUntil([&] {
            QWidget* up = momentsMenuRow(L(QStringLiteral("赞")));
            while (up && !qobject_cast<KxOverlay*>(up)) up = up->parentWidget();
            return up && static_cast<KxOverlay*>(up)->shown() >= 1.0;
        }));
        for (int i = 0; i < 10 && keyboardAt() != momentsMenuRow(L(QStringLiteral("赞"))); ++i) pressKey(&shown.nav, Qt::Key_Tab);
        QCOMPARE(keyboardAt(), momentsMenuRow(L(QStringLiteral("赞"))));
        pressKey(&shown.nav, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->list()->posts()[0].liked; }));
        // The menu closed (faded out), the keyboard back on the list.
        QVERIFY(waitUntil([&] {
            for (KxOverlay* o : shown.nav.findChildren<KxOverlay*>())
                if (o->isVisible()) return false;
            return true;
        }));

        // Enter on a card opens the post.
        QVERIFY(waitUntil([&] { return keyboardAt() == page->view(); }));
        for (int i = 0; i < 10 && placeOf(page) != u"post1 card"; ++i) pressKey(&shown.nav, Qt::Key_Tab);
        QCOMPARE(placeOf(page), QStringLiteral("post1 card"));
        saveGrab(&shown.nav, "moments-keyboard");
        pressKey(&shown.nav, Qt::Key_Enter);
        QVERIFY(waitUntil([&] { return details.size() == 1; }));
        QCOMPARE(details[0], page->list()->posts()[1].id);
    }

    // A post's own page: the bar, the card's parts as they read, then the comment bar.
    void detailPageWalksItsCard() {
        MomentsWorld w;
        momentsPostPictures(w, 2);
        MomentsTestHub bob(w, dev::demo::kBob);
        QList<MediaViewerArgs> viewers;
        momentsRecordViewers(viewers);
        const QList<Moment> feed = await(w.moments(dev::demo::kBob).feed()).items;
        QCOMPARE(feed.size(), 1);
        auto* page = new MomentDetailPage(MomentDetailArgs{bob.hub.get(), feed[0].id, feed[0]});
        MomentsNav shown(page, QSize(700, 900));
        QVERIFY(waitUntil([&] { return page->view()->card() != nullptr; }));
        shown.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.nav));
        QStringList chain;
        for (int i = 0; i < 20; ++i) {
            pressKey(&shown.nav, Qt::Key_Tab);
            QWidget* f = keyboardAt();
            QString at = f == page->bar()         ? QStringLiteral("bar %1").arg(page->bar()->keyboardAction())
                         : f == page->commentBar() ? QStringLiteral("comment bar")
                         : f == page->view()       ? QStringLiteral("card %1").arg(kxPartAt(f))
                                                   : QStringLiteral("other");
            QVERIFY2(kxFocusRing() && kxKeyboardFocus() == f, qPrintable(at + " after " + chain.join(", ")));
            if (chain.contains(at)) break;
            chain << at;
        }
        // The author, two pictures, the menu; then the comment bar under the card.
        const QStringList card{"card 0", "card 1", "card 2", "card 3", "comment bar"};
        QVERIFY2(chain.mid(chain.indexOf(card.first())) == card, qPrintable(chain.join(", ")));
        QVERIFY(chain.first().startsWith(QLatin1String("bar")));
        // Enter on the second picture opens the viewer there.
        for (int i = 0; i < 10 && placeOfDetail(page) != 2; ++i) pressKey(&shown.nav, Qt::Key_Backtab);
        QCOMPARE(placeOfDetail(page), 2);
        pressKey(&shown.nav, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return viewers.size() == 1; }));
        QCOMPARE(viewers[0].index, 1);
    }

    // The notices' inbox: the bar, then each notice as it reads (the notice, then its sender's
    // face); Enter on a notice opens its post, on a face the sender.
    void inboxWalksItsNotices() {
        MomentsWorld w;
        const Moment post = QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("山顶"))));
        MomentsApi bobs = w.moments(dev::demo::kBob);
        QZ_AWAIT(bobs.like(post.id, true));
        QZ_AWAIT(bobs.comment(post.id, QStringLiteral("真好看")));
        MomentsTestHub alice(w, dev::demo::kAlice);
        QStringList details;
        QzRoutes::set(routes::kMomentDetail, [&](const std::any& a) -> QWidget* {
            details << std::any_cast<MomentDetailArgs>(a).id;
            return new QWidget;
        });
        auto* page = new MomentsInboxPage(alice.get());
        MomentsNav shown(page, QSize(500, 800));
        QVERIFY(waitUntil([&] { return page->inbox()->notices().size() == 2 && !page->inbox()->loading(); }));
        shown.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.nav));
        const auto placeAt = [&] {
            QWidget* f = keyboardAt();
            if (f != page->view()) return f ? QString::fromLatin1(f->metaObject()->className()) : QStringLiteral("none");
            const int part = kxPartAt(f);
            return QStringLiteral("notice%1 ").arg(part / 2) + (part % 2 ? QStringLiteral("face") : QStringLiteral("row"));
        };
        QStringList chain;
        for (int i = 0; i < 20; ++i) {
            pressKey(&shown.nav, Qt::Key_Tab);
            const QString at = placeAt();
            QVERIFY2(kxFocusRing() && kxKeyboardFocus() == keyboardAt(), qPrintable(at + " after " + chain.join(", ")));
            if (chain.contains(at)) break;
            chain << at;
        }
        const QStringList notices{"notice0 row", "notice0 face", "notice1 row", "notice1 face"};
        const qsizetype from = chain.indexOf(notices.first());
        QVERIFY2(from > 0, qPrintable(chain.join(", ")));
        QCOMPARE(chain.mid(from), notices);
        // The ring lies on the part reached: the face, inside its notice.
        for (int i = 0; i < 10 && placeAt() != u"notice1 face"; ++i) pressKey(&shown.nav, Qt::Key_Tab);
        QCOMPARE(placeAt(), QStringLiteral("notice1 face"));
        const QRect face = kxFocusRing()->geometry();
        const QRect row = page->view()->rowRect(1);
        QVERIFY(face.width() < row.width() / 2);
        saveGrab(&shown.nav, "moments-inbox-keyboard");
        pressKey(&shown.nav, Qt::Key_Space);
        QCOMPARE(alice.opened, QStringList{w.id(dev::demo::kBob)});
        pressKey(&shown.nav, Qt::Key_Backtab);
        pressKey(&shown.nav, Qt::Key_Backtab);
        pressKey(&shown.nav, Qt::Key_Backtab);
        QCOMPARE(placeAt(), QStringLiteral("notice0 row"));
        pressKey(&shown.nav, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return details.size() == 1; }));
        QCOMPARE(details[0], post.id);
        QCOMPARE(alice.opened.size(), 1);
    }
};

QZ_TEST(MomentsKeyboardTest)
#include "moments_keyboard_test.moc"
