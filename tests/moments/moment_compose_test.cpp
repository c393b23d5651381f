// Writing a post and choosing who sees it, driven with real clicks against the loopback backend:
// the compose page's media rules, link preview, mentions and audience; the picker and the people
// lists behind the moments settings; the tags and their editor.

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "base/l10n.h"
#include "clock.h"
#include "kit/fold_layout.h"
#include "kit/kx_page.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/page_routes.h"
#include "moments/moment_compose.h"
#include "moments/moments_page.h"
#include "moments/moments_privacy.h"
#include "moments_views_fixture.h"
#include "server/local_store.h"

using namespace qz;
using namespace qz::test;

// Drives the compose page, its audience and friend pickers, the privacy settings and the tag
// editor with synthesized clicks, then reads the feeds, inbox or prefs for the same world to see
// what really took effect. A test builds a MomentsWorld, then a hub signed in on it, then a page,
// and MomentsNav shows that page. Pages opened later are found through shown.top<T>(), which gives
// null until a page of that type is on top. So nearly every click that opens or closes something
// is followed by a waitUntil on the state the next step relies on.
class MomentComposeTest : public MomentsTestCase {
    Q_OBJECT

private slots:
    // Three pictures, the third dragged onto the first; "部分可见" with a tag holding dave; dave
    // mentioned. The post goes out with the pictures in the new order; dave sees it, erin not.
    void publishesToATagWithMentionsAndOrder() {
        MomentsWorld w;
        const QString dave = w.id(MomentsWorld::kDave);
        // The tag is saved before the page opens, so the audience page has a chip to offer. Dave
        // is its only member, which is what separates him from erin at the end.
        QZ_AWAIT(w.moments(dev::demo::kAlice).saveTag(QString(), {dave}, QStringLiteral("close")));
        MomentsTestHub alice(w, dev::demo::kAlice, {dev::demo::kBob, MomentsWorld::kDave, MomentsWorld::kErin});
        QStringList uploaded;
        // The test media has to be in place before publishing. It fills uploaded in upload order,
        // and the feed's picture addresses are matched against that list.
        alice.hub->setMediaForTesting(momentsStoredMedia(w, &uploaded));
        auto* page = new MomentComposePage(alice.hub.get(), {momentsPictureFile("1.png", Qt::red), momentsPictureFile("2.png", Qt::green),
                                                             momentsPictureFile("3.png", Qt::blue)});
        MomentsNav shown(page);
        // The pictures given to the constructor are added asynchronously. Without this wait the
        // third cell might not exist yet when the press aims at it.
        QVERIFY(waitUntil([&] { return page->images().size() == 3 && !page->busy(); }));
        // A page opened with pictures leaves the text field unfocused; one opened empty focuses
        // it, as privateAudienceAndLeaving checks.
        QVERIFY(!page->field()->hasFocus());
        // Long press lifts the third; dropping it on the first puts it first.
        MomentComposeGrid* grid = page->grid();
        QTest::mousePress(grid, Qt::LeftButton, {}, grid->cellRect(2).center());
        // The button stays down while this polls: the lift needs the press to last. dragging()
        // then gives the index of the lifted cell, 2 for the third picture.
        QVERIFY(waitUntil([&] { return grid->dragging() == 2; }));
        // Built by hand so that the event says what a drag says: no button changed (NoButton)
        // while the left one is still held. sendEvent delivers it synchronously, so hovering() can
        // be checked on the next line.
        QMouseEvent move(QEvent::MouseMove, grid->cellRect(0).center(), grid->mapToGlobal(grid->cellRect(0).center()),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &move);
        QCOMPARE(grid->hovering(), 0);
        QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->cellRect(0).center());
        QCOMPARE(page->images()[0].name, QStringLiteral("3.png"));
        // The second check tells moving from swapping: 1, 2, 3 with the third moved to the front
        // gives 3, 1, 2, whereas a swap would leave 2.png here.
        QCOMPARE(page->images()[1].name, QStringLiteral("1.png"));

        // The audience: "部分可见" with the tag.
        QTest::mouseClick(page->audienceRow(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shown.top<MomentAudiencePage>() != nullptr; }));
        auto* audience = shown.top<MomentAudiencePage>();
        // Option 2 is "部分可见", which comes back as the visibility "include"; option 1, used in
        // privateAudienceAndLeaving, is the private one.
        QTest::mouseClick(audience->options()[2], Qt::LeftButton);
        QAbstractButton* chip = nullptr;
        // Chips are found by the prefix of their object name and only counted once visible, since
        // they may not be there right after the option is chosen. One tag was saved, so there is
        // one chip to find.
        QVERIFY(waitUntil([&] {
            for (QAbstractButton* b : audience->findChildren<QAbstractButton*>())
                if (b->objectName().startsWith(QLatin1String("AudienceTag:")) && b->isVisible()) chip = b;
            return chip != nullptr;
        }));
        QTest::mouseClick(chip, Qt::LeftButton);
        // "完成" is clicked only after the chip's choice has registered; otherwise the page could be
        // closed with no tag chosen.
        QVERIFY(waitUntil([&] { return audience->chosenTags().size() == 1; }));
        QTest::mouseClick(audience->doneButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->audience().visibility == QLatin1String("include"); }));
        QCOMPARE(page->audience().tagNames, QStringList{QStringLiteral("close")});
        // The row's detail joins the kind of audience and the tag names, so it depends on the
        // names coming back together with the choice.
        QCOMPARE(page->audienceRow()->detail(), QStringLiteral("部分可见 · close"));

        // Mentions dave.
        QTest::mouseClick(page->mentionRow(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shown.top<MomentFriendPicker>() != nullptr; }));
        QVERIFY(momentsTapFriend(shown.top<MomentFriendPicker>(), dave));
        QTest::mouseClick(shown.top<MomentFriendPicker>()->doneButton(), Qt::LeftButton);
        // The picker answers with user ids, not names, so the comparison is with dave's id.
        QVERIFY(waitUntil([&] { return page->mentions() == QStringList{dave}; }));

        momentsType(page->field(), QStringLiteral("三张图"));
        QTest::mouseClick(page->publishButton(), Qt::LeftButton);
        // Checked without a wait: the click itself puts the post on the pending list. That also
        // gives the next wait its meaning, because an empty list then says the post has gone out
        // and not that it never started.
        QCOMPARE(alice.hub->pending().size(), 1);
        QVERIFY(waitUntil([&] { return alice.hub->pending().isEmpty(); }));
        QCOMPARE(uploaded.size(), 3);
        const QList<Moment> daves = QZ_AWAIT(w.moments(MomentsWorld::kDave).feed()).items;
        QCOMPARE(daves.size(), 1);
        QCOMPARE(daves[0].images.size(), 3);
        // The first picture in dave's feed is the first one uploaded, so the order survives from
        // upload to post.
        QVERIFY(daves[0].images[0].url.endsWith(uploaded[0]));
        // Erin is not in the tag, so her feed stays empty; below, dave's inbox holds at least one
        // item after he was mentioned.
        QCOMPARE(momentsFeedTexts(w, MomentsWorld::kErin), QStringList());
        QVERIFY(QZ_AWAIT(w.moments(MomentsWorld::kDave).inbox()).items.size() >= 1);
    }

    // The media rules, one batch at a time: what stays, what is toasted.
    void mediaRules_data() {
        // The number of pictures the page starts with. The batch is added on top, and the "images"
        // and "video" columns are what the page holds afterwards.
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("videoSeconds");   // 0: the batch is three pictures
        QTest::addColumn<QString>("videoPath");
        QTest::addColumn<int>("images");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("toast");
        // The batch is cut, not refused: 8 + 3 would be 11, so one of the three is taken to reach
        // 9 and the other two are dropped with the toast.
        QTest::newRow("eight pictures plus three") << 8 << 0 << QString() << 9 << false << QStringLiteral("最多 9 张图片");
        QTest::newRow("a 30 s video is taken") << 0 << 30 << QString() << 0 << true << QString();
        // With no path there is no file to hand to the trim page, so a video one second over is
        // refused outright.
        QTest::newRow("31 s without a path") << 0 << 31 << QString() << 0 << false << QStringLiteral("视频不能超过 30 秒");
        // Ten seconds is well within the limit, so only the mix of kinds can refuse this video;
        // the two pictures stay.
        QTest::newRow("a video after pictures") << 2 << 10 << QString() << 2 << false
                                                << QStringLiteral("图片和视频不能一起发，视频一次只能发一个");
    }
    void mediaRules() {
        QFETCH(int, before);
        QFETCH(int, videoSeconds);
        QFETCH(QString, videoPath);
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice, {});
        QList<PickedFile> first;
        for (int i = 0; i < before; ++i) first << momentsPictureFile(QStringLiteral("p%1.png").arg(i), Qt::gray);
        auto* page = new MomentComposePage(alice.hub.get(), first);
        MomentsNav shown(page);
        // The first pictures must be in before the batch is added, or the nine-picture limit would
        // be tested against a smaller count. With none to start with, this passes as soon as the
        // page is idle.
        QVERIFY(waitUntil([&] { return !page->busy(); }));
        QList<PickedFile> batch;
        if (videoSeconds == 0) {
            for (int i = 0; i < 3; ++i) batch << momentsPictureFile(QStringLiteral("q%1.png").arg(i), Qt::gray);
        } else {
            // The single byte is no playable video, so the length the rules see is the one given
            // here.
            batch << PickedFile{QStringLiteral("v.mp4"), QStringLiteral("video/mp4"), QByteArray("v"), videoSeconds, videoPath, 1};
        }
        // Awaiting _add directly means the whole batch has been decided when it returns, so the
        // checks below need no polling.
        QZ_AWAIT(page->_add(batch));
        QTEST(int(page->images().size()), "images");
        QTEST(page->video().has_value(), "video");
        QFETCH(QString, toast);
        if (!toast.isEmpty()) QCOMPARE(centerToastText(), toast);
        // The add tile is there only without a video and below nine pictures.
        QCOMPARE(page->grid()->hasAddTile(), !page->video() && page->images().size() < 9);
        if (page->video()) QCOMPARE(page->videoSeconds(), qint64(videoSeconds));
    }

    // A typed address shows its card 700 ms after the last change; a closed card's address is not
    // looked up again; a picture drops the card and the draft carries no link.
    void linkPreview() {
        MomentsWorld w;
        // The link rows are seeded by hand, so the title and site on the card are known values to
        // compare with. The image is left empty.
        w.server().db().exec("INSERT OR REPLACE INTO mo_links (url, title, image, site) VALUES (?, ?, '', ?)",
                             {QStringLiteral("https://mivora.test/a"), QStringLiteral("A"), QStringLiteral("mivora.test")});
        w.server().db().exec("INSERT OR REPLACE INTO mo_links (url, title, image, site) VALUES (?, ?, '', ?)",
                             {QStringLiteral("https://mivora.test/b"), QStringLiteral("B"), QStringLiteral("mivora.test")});
        MomentsTestHub alice(w, dev::demo::kAlice, {});
        auto* page = new MomentComposePage(alice.hub.get(), {});
        MomentsNav shown(page);
        // The address stands between other words, so the check on the card's url also shows that
        // only the address is cut out of the text.
        momentsType(page->field(), QStringLiteral("看 https://mivora.test/a 这个"));
        // Nothing is looked up while the text may still change.
        QTest::qWait(MomentComposePage::kLinkDelayMs / 2);
        QVERIFY(!page->link());
        QVERIFY(waitUntil([&] { return page->link().has_value(); }));
        QCOMPARE(page->link()->url + u'|' + page->link()->site + u'|' + page->link()->title, QStringLiteral("https://mivora.test/a|mivora.test|A"));
        QVERIFY(page->linkCard()->isVisible());
        page->closeLink();
        QVERIFY(!page->link());
        // The text changes but still holds the closed address. The wait that follows is 700 + 300
        // = 1000 ms, long enough for a lookup to start and show its card if closing had not been
        // remembered.
        momentsType(page->field(), QStringLiteral("!"));
        QTest::qWait(MomentComposePage::kLinkDelayMs + 300);
        QVERIFY(!page->link());
        // Another address, then a picture.
        page->field()->setPlainText(QStringLiteral("https://mivora.test/b"));
        // A different address gets its card although the first was closed: closing applies to that
        // one address and does not turn previews off.
        QVERIFY(waitUntil([&] { return page->link().has_value(); }));
        QZ_AWAIT(page->_add({momentsPictureFile("x.png", Qt::red)}));
        QVERIFY(!page->link());
        QVERIFY(!page->linkCard()->isVisible());
    }

    // Private empties the mentions, greys the row and refuses new ones; leaving asks only with content.
    void privateAudienceAndLeaving() {
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice, {dev::demo::kBob});
        auto* page = new MomentComposePage(alice.hub.get(), {});
        MomentsNav shown(page);
        // An empty page gives the text field the focus, but not necessarily at once, hence the
        // wait before typing.
        QVERIFY(waitUntil([&] { return page->focusWidget() == page->field(); }));
        momentsType(page->field(), QStringLiteral("   "));
        // Spaces alone do not count as content, neither for publishing here nor for the question
        // on leaving at the end.
        QVERIFY(!page->publishButton()->isEnabled());
        QTest::mouseClick(page->mentionRow(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shown.top<MomentFriendPicker>() != nullptr; }));
        QVERIFY(momentsTapFriend(shown.top<MomentFriendPicker>(), w.id(dev::demo::kBob)));
        QTest::mouseClick(shown.top<MomentFriendPicker>()->doneButton(), Qt::LeftButton);
        // Bob is mentioned first so that turning private has something to empty.
        QVERIFY(waitUntil([&] { return page->mentions().size() == 1; }));
        QTest::mouseClick(page->audienceRow(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shown.top<MomentAudiencePage>() != nullptr; }));
        QTest::mouseClick(shown.top<MomentAudiencePage>()->options()[1], Qt::LeftButton);
        QTest::mouseClick(shown.top<MomentAudiencePage>()->doneButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->audience().isPrivate(); }));
        QVERIFY(page->mentions().isEmpty());
        QTest::mouseClick(page->mentionRow(), Qt::LeftButton);
        QCOMPARE(centerToastText(), QStringLiteral("私密的朋友圈不能提醒别人看"));
        // Spaces only: the close button leaves at once.
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shown.nav.top() == shown.base; }));
    }

    // Written text makes both ways out ask first: the close button, and confirmDropMomentDrafts.
    // "取消" keeps the page and its text, while "不发了" lets it go.
    void leavingWithTextAsks() {
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice, {});
        auto* page = new MomentComposePage(alice.hub.get(), {});
        MomentsNav shown(page);
        momentsType(page->field(), QStringLiteral("写了一半"));
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return momentsButton(QStringLiteral("不发了")) != nullptr; }));
        QTest::mouseClick(momentsButton(QStringLiteral("取消")), Qt::LeftButton);
        // The top page is already the expected one, so a waitUntil would pass at once. The fixed
        // pause gives a wrong close time to happen.
        QTest::qWait(100);
        QCOMPARE(shown.nav.top(), page);
        // Signing out or switching accounts asks the same; declining stops the flow.
        bool answered = false, go = true;
        // The pointers are passed as parameters, not captured: parameters are copied into the
        // coroutine's frame, while captures would die with the temporary lambda once the coroutine
        // suspends. The two locals must outlive the flow, which waiting for answered ensures.
        runMomentTask([](bool* a, bool* g) -> QCoro::Task<void> {
            *g = co_await confirmDropMomentDrafts();
            *a = true;
        }(&answered, &go));
        QVERIFY(waitUntil([&] { return momentsButton(QStringLiteral("不发了")) != nullptr; }));
        QTest::mouseClick(momentsButton(QStringLiteral("取消")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return answered; }));
        // go started as true, so false can only come from the declined question. It is still false
        // when the second round starts, so true there is just as telling.
        QVERIFY(!go);
        QCOMPARE(shown.nav.top(), page);
        // Left at true, this flag would let the next wait for an answer pass before anyone had
        // answered.
        answered = false;
        runMomentTask([](bool* a, bool* g) -> QCoro::Task<void> {
            *g = co_await confirmDropMomentDrafts();
            *a = true;
        }(&answered, &go));
        QVERIFY(waitUntil([&] { return momentsButton(QStringLiteral("不发了")) != nullptr; }));
        QTest::mouseClick(momentsButton(QStringLiteral("不发了")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return answered; }));
        QVERIFY(go);
        // Agreeing does more than return true: the compose page itself is closed.
        QVERIFY(waitUntil([&] { return shown.nav.top() == shown.base; }));
    }

    // alice blocks bob through the settings: his feed loses her posts. A stranger blocked before
    // (the picker cannot show him) stays on the list.
    void blockingThroughTheSettings() {
        MomentsWorld w;
        const QString bob = w.id(dev::demo::kBob), carol = w.id(dev::demo::kCarol);
        QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("alice 的"))));
        Json blockCarol = Json::object();
        blockCarol["block"] = Json::array({carol.toStdString()});
        // Carol is blocked directly on the backend, and she is not among the people given to
        // alice's hub, so only the saved prefs know about her.
        QZ_AWAIT(w.moments(dev::demo::kAlice).setPrefs(blockCarol));
        // Shows that bob can see the post beforehand, so the empty feed later is the work of the
        // block.
        QCOMPARE(momentsFeedTexts(w, dev::demo::kBob), QStringList{QStringLiteral("alice 的")});
        MomentsTestHub alice(w, dev::demo::kAlice, {dev::demo::kBob, MomentsWorld::kDave});
        // Registers the page routes, which must happen before QzRoutes::make can build the privacy
        // page by name.
        installMomentsPages();
        QWidget* made = QzRoutes::make(routes::kMomentsPrivacy, alice.hub.get());
        auto* privacy = qobject_cast<MomentsPrivacyPage*>(made);
        QVERIFY(privacy);
        MomentsNav shown(privacy);
        QVERIFY(waitUntil([&] { return privacy->prefs().has_value() && privacy->row(0)->isVisible(); }));
        QCOMPARE(privacy->row(0)->detail(), QStringLiteral("1"));
        QTest::mouseClick(privacy->row(0), Qt::LeftButton);
        // Waits for the list to finish loading as well as for the page, because the picker opened
        // next starts from the people already on it.
        QVERIFY(waitUntil([&] { return shown.top<MomentPeoplePage>() && !shown.top<MomentPeoplePage>()->loading(); }));
        auto* people = shown.top<MomentPeoplePage>();
        QTest::mouseClick(people->addButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shown.top<MomentFriendPicker>() != nullptr; }));
        auto* picker = shown.top<MomentFriendPicker>();
        // The count is 1 before anything is tapped: carol is carried along as chosen though the
        // picker has no row for her. Tapping bob makes it 2.
        QCOMPARE(picker->doneButton()->text(), QStringLiteral("完成(1)"));
        QVERIFY(momentsTapFriend(picker, bob));
        QCOMPARE(picker->doneButton()->text(), QStringLiteral("完成(2)"));
        QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
        // Two people, bob and carol. If the picker returned only those it could show, carol would
        // be unblocked here without anyone asking for it.
        QVERIFY(waitUntil([&] { return people->people().size() == 2; }));
        QCOMPARE(momentsFeedTexts(w, dev::demo::kBob), QStringList());
        QVERIFY(alice.hub->cachedPrefs()->blocks(carol));
        // Back on the settings, the count follows.
        QTest::mouseClick(people->findChild<KxPageBar*>()->backButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return privacy->row(0)->detail() == QStringLiteral("2"); }));
        // Removing one sends blockDel.
        QTest::mouseClick(privacy->row(0), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shown.top<MomentPeoplePage>() != nullptr; }));
        // The earlier pointer belongs to the page that was left with the back button; this is the
        // one opened now.
        people = shown.top<MomentPeoplePage>();
        QAbstractButton* remove = people->findChild<QAbstractButton*>(QStringLiteral("MomentPeopleRemove:") + bob);
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        // One person is left, carol. Bob then sees the old post again, so the block hid it from
        // him and did not delete it.
        QVERIFY(waitUntil([&] { return people->people().size() == 1; }));
        QCOMPARE(momentsFeedTexts(w, dev::demo::kBob), QStringList{QStringLiteral("alice 的")});
    }

    // Range and strangers: one key each; the range in force sends nothing.
    void rangeAndStrangers() {
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice, {});
        auto* privacy = new MomentsPrivacyPage(alice.hub.get());
        MomentsNav shown(privacy);
        QVERIFY(waitUntil([&] { return privacy->prefs().has_value(); }));
        // A new account lets strangers in, so the single click below turns this off.
        QVERIFY(privacy->prefs()->strangers);
        QTest::mouseClick(privacy->row(3), Qt::LeftButton);
        // The backend is read on the next line, so the save has to be over, not just the value on
        // the page changed.
        QVERIFY(waitUntil([&] { return !privacy->saving() && !privacy->prefs()->strangers; }));
        QVERIFY(!QZ_AWAIT(w.moments(dev::demo::kAlice).prefs()).strangers);
        QTest::mouseClick(privacy->row(2), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return momentsButton(QStringLiteral("最近三天")) != nullptr; }));
        QTest::mouseClick(momentsButton(QStringLiteral("最近三天")), Qt::LeftButton);
        // The button "最近三天" stands for the stored value "3d"; the backend must hold that code, not
        // the label.
        QVERIFY(waitUntil([&] { return privacy->prefs()->range == QLatin1String("3d"); }));
        QCOMPARE(QZ_AWAIT(w.moments(dev::demo::kAlice).prefs()).range, QStringLiteral("3d"));
    }

    // Tags: a name of spaces is refused; a new tag is saved and listed; deleting returns the list without it.
    void tagsAndEditor() {
        MomentsWorld w;
        const QString dave = w.id(MomentsWorld::kDave);
        MomentsTestHub alice(w, dev::demo::kAlice, {MomentsWorld::kDave});
        auto* tags = new MomentTagsPage(alice.hub.get());
        MomentsNav shown(tags);
        QVERIFY(waitUntil([&] { return tags->rows().isEmpty() && shown.nav.top() == tags; }));
        QTest::mouseClick(tags->newButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shown.top<MomentTagEditPage>() != nullptr; }));
        auto* edit = shown.top<MomentTagEditPage>();
        momentsType(edit->nameField(), QStringLiteral("   "));
        QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
        QCOMPARE(centerToastText(), QStringLiteral("先给标签起个名字"));
        // The refused save leaves the editor open, so what was entered is not lost.
        QCOMPARE(shown.nav.top(), edit);
        // setText replaces the spaces left from the refused try.
        edit->nameField()->setText(QStringLiteral("家人"));
        QTest::mouseClick(edit->findChild<QAbstractButton*>(QStringLiteral("MomentTagAddMembers")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shown.top<MomentFriendPicker>() != nullptr; }));
        QVERIFY(momentsTapFriend(shown.top<MomentFriendPicker>(), dave));
        QTest::mouseClick(shown.top<MomentFriendPicker>()->doneButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return edit->members() == QStringList{dave}; }));
        // Members are held as ids, and the label turns an id into the name to show.
        QCOMPARE(edit->_label(dave), QStringLiteral("dave"));
        QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
        // Saving has to do both: close the editor and bring the new tag into the list beneath it.
        QVERIFY(waitUntil([&] { return tags->tags().size() == 1 && shown.nav.top() == tags; }));
        // The row's title is the tag's name and its number of members, here dave alone.
        QCOMPARE(tags->rows()[0]->title(), QStringLiteral("家人 (1)"));
        QTest::mouseClick(tags->rows()[0], Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shown.top<MomentTagEditPage>() != nullptr; }));
        QTest::mouseClick(shown.top<MomentTagEditPage>()->findChild<QAbstractButton*>(QStringLiteral("MomentTagDelete")), Qt::LeftButton);
        // Deleting asks for confirmation first; the tag goes only after the second click.
        QVERIFY(waitUntil([&] { return momentsButton(QStringLiteral("删除")) != nullptr; }));
        QTest::mouseClick(momentsButton(QStringLiteral("删除")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return tags->tags().isEmpty() && shown.nav.top() == tags; }));
    }
};

// The moc include has to follow the class, because a Q_OBJECT class defined in a .cpp needs its
// generated code in the same translation unit.
QZ_TEST(MomentComposeTest)
#include "moment_compose_test.moc"
