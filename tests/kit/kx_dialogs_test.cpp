/*
 * Opens the kit's dialogs inside a real window and checks what answer the caller gets. A test
 * calls a dialog function and keeps the task it returns, finds the dialog through shownDialog,
 * clicks or presses keys, and then awaits the task for the answer. The input has to come before
 * the await, since the await needs a dialog that has been answered or destroyed. The window is
 * made anew for every test row and deleted afterwards. Labels are compared as Chinese text, so the
 * language is set once at the start, and the test that changes it sets it back.
 */
#include "qz_test.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_views.h"
#include "base/kx_palette.h"
#include "base/l10n.h"

using namespace qz;
using qz::test::saveGrab;
using qz::test::waitUntil;

namespace {

// The dialog on show in a window (the last one opened), or null. One that has answered and is
// fading out is no longer on show.
KxDialog* shownDialog(QWidget* w) {
    KxDialog* found = nullptr;
    // A later match overwrites an earlier one, so the loop has to run to its end instead of
    // returning at the first hit. The closing check matters because an answered dialog stays
    // visible while it fades.
    for (KxDialog* d : w->findChildren<KxDialog*>())
        if (d->isVisible() && !d->closing()) found = d;
    return found;
}

// Finds the button by its exact caption, which depends on the language in force; with no match the
// result is null.
KxTextButton* button(KxDialog* d, const QString& text) {
    for (KxTextButton* b : d->buttons())
        if (b->text() == text) return b;
    return nullptr;
}

// Gives the title and then the body, in the order the labels sit in the dialog. Button captions
// are not among them, so comparing the whole list also shows that no extra label was made.
QStringList texts(KxDialog* d) {
    QStringList out;
    for (auto* l : d->findChildren<KxRichLabel*>()) out << l->text();
    return out;
}

// Escape as the focused overlay receives it.
void pressEscape(QWidget* w) {
    // sendEvent delivers straight to the given widget and returns after it was handled, so no
    // focus is needed and the caller can check the effect on the next line.
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A click at a point of the window, delivered to the widget there (QTest hands widget clicks
// straight to the widget it is given).
void clickAt(QWidget* window, QPoint pos, Qt::MouseButton b = Qt::LeftButton) {
    // childAt gives the deepest visible child under the point and passes over widgets that are
    // transparent for the mouse, such as a dialog fading out. It gives null where there is no
    // child, and then the window itself takes the click.
    QWidget* target = window->childAt(pos);
    if (!target) target = window;
    QTest::mouseClick(target, b, {}, target->mapFrom(window, pos));
}

// The window's top left corner has to stay clear of the card; a card that reached (5, 5) would
// take this tap itself.
void tapOutside(QWidget* w) { clickAt(w, QPoint(5, 5)); }

} // namespace

// Qt runs a slot ending in _data first and then the test of the same name once per row, with init
// and cleanup around each row.
class KxDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void init();
    // Deleting null does nothing, so a test may delete the window itself as long as it also clears
    // window_.
    void cleanup() { delete window_; }

    void confirmAnswersOnlyTheAction_data();
    void confirmAnswersOnlyTheAction();
    void confirmShowsBodyOnlyWhenGiven();
    void confirmTwiceNeedsBoth();
    void enterTwiceDeletesNothing();
    void confirmTwiceStopsAfterTheFirstNo();
    void confirmTwiceStopsWhenTheViewWentAway();
    void noticeIgnoresTapsOutside();
    void choicesAnswerTheTappedRow();
    void longChoicesShowWhole_data();
    void longChoicesShowWhole();
    void deleteMessagesReadsTheBoxes();
    void closedWindowGivesTheNeutralAnswer();
    void fadesInAndOut();

private:
    QWidget* window_ = nullptr;
};

void KxDialogsTest::init() {
    window_ = new QWidget;
    window_->resize(720, 520);
    window_->show();
    // Focus changes and grabs need a window that is really on screen. A failure here makes Qt skip
    // the test body for that row.
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

// The word in "how" selects a branch in the test. A new row needs a branch of its own there,
// because with no input the dialog stays open and the await has no answer to take.
void KxDialogsTest::confirmAnswersOnlyTheAction_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("action") << "action" << true;
    QTest::newRow("cancel") << "cancel" << false;
    QTest::newRow("tap outside") << "outside" << false;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("enter: the safe choice has the focus") << "enter" << false;
    QTest::newRow("enter on the cancel button") << "tab enter" << false;
    QTest::newRow("tap on the card") << "card" << false;
}

void KxDialogsTest::confirmAnswersOnlyTheAction() {
    QFETCH(QString, how);
    QFETCH(bool, answer);
    auto task = showKxConfirm(window_, QStringLiteral("确定要退出吗？"), QStringLiteral("退出"), QStringLiteral("退出登录"),
                              {.danger = true});
    KxDialog* d = shownDialog(window_);
    QVERIFY(d);
    // The order is part of what is checked: cancel is button 0 and the action is button 1, and the
    // tests below rely on these indexes.
    QCOMPARE(d->buttons().size(), 2);
    QCOMPARE(d->buttons()[0]->text(), QStringLiteral("取消"));
    QCOMPARE(d->buttons()[1]->text(), QStringLiteral("退出"));
    if (how == u"action") QTest::mouseClick(d->buttons()[1], Qt::LeftButton);
    if (how == u"cancel") QTest::mouseClick(d->buttons()[0], Qt::LeftButton);
    if (how == u"outside") tapOutside(window_);
    if (how == u"escape") pressEscape(d);
    if (how == u"enter") {
        // The focus may arrive a little after the dialog opens, hence the wait. With danger set it
        // goes to cancel, so Return answers false.
        QVERIFY(waitUntil([&] { return d->buttons()[0]->hasFocus(); }));
        QTest::keyClick(d->buttons()[0], Qt::Key_Return);
    }
    if (how == u"tab enter") {
        d->buttons()[0]->setFocus(Qt::TabFocusReason);
        // Key_Enter is the keypad's key and Key_Return the main one; the two rows together cover
        // both.
        QTest::keyClick(d->buttons()[0], Qt::Key_Enter);
    }
    if (how == u"card") {
        // (10, 10) is inside the card's corner, away from the buttons. The dialog must survive
        // this tap, so the false expected for this row comes from the cancel click that follows.
        QTest::mouseClick(d->card(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(d->isVisible()); // a tap on the card itself closes nothing
        QTest::mouseClick(d->buttons()[0], Qt::LeftButton);
    }
    QCOMPARE(QZ_AWAIT(std::move(task)), answer);
    QVERIFY(!shownDialog(window_));
}

void KxDialogsTest::confirmShowsBodyOnlyWhenGiven() {
    // Both the body and the action text are empty: the first leaves out its label, the second
    // falls back to a default caption.
    auto task = showKxConfirm(window_, QString(), QString(), QStringLiteral("清空缓存"));
    KxDialog* d = shownDialog(window_);
    QVERIFY(d);
    QCOMPARE(texts(d), QStringList{QStringLiteral("清空缓存")});
    QVERIFY(button(d, QStringLiteral("确认"))); // the default action text
    saveGrab(window_, QStringLiteral("dialog_confirm"));
    QTest::mouseClick(button(d, QStringLiteral("确认")), Qt::LeftButton);
    QCOMPARE(QZ_AWAIT(std::move(task)), true);
}

void KxDialogsTest::confirmTwiceNeedsBoth() {
    auto task = confirmTwice(window_, QStringLiteral("删除后将清空聊天记录"), QStringLiteral("删除好友"));
    KxDialog* first = shownDialog(window_);
    QVERIFY(first);
    // No action text was passed to confirmTwice, so its button reads 删除.
    QTest::mouseClick(button(first, QStringLiteral("删除")), Qt::LeftButton);
    // The second question follows once the first answer reached the caller.
    QVERIFY(waitUntil([&] { return shownDialog(window_) && shownDialog(window_) != first; }));
    KxDialog* second = shownDialog(window_);
    // The second dialog has a fixed title and builds its body from the first one's title: 删除好友
    // turns into 确定删除好友？ followed by the warning.
    QCOMPARE(texts(second), (QStringList{QStringLiteral("再次确认"), QStringLiteral("确定删除好友？此操作不能撤销。")}));
    saveGrab(window_, QStringLiteral("dialog_confirm_twice"));
    QTest::mouseClick(button(second, QStringLiteral("删除")), Qt::LeftButton);
    QCOMPARE(QZ_AWAIT(std::move(task)), true);

    // Yes, then cancel: no.
    auto again = confirmTwice(window_, QStringLiteral("body"), QStringLiteral("移出群聊"), QStringLiteral("移出"));
    KxDialog* ask = shownDialog(window_);
    QTest::mouseClick(button(ask, QStringLiteral("移出")), Qt::LeftButton);
    // Between the two questions there can be a moment with no dialog on show, so the wait asks for
    // one that exists and is not the first.
    QVERIFY(waitUntil([&] { return shownDialog(window_) && shownDialog(window_) != ask; }));
    QTest::mouseClick(button(shownDialog(window_), QStringLiteral("取消")), Qt::LeftButton);
    QCOMPARE(QZ_AWAIT(std::move(again)), false);
}

// Enter pressed twice over a two-step delete confirms nothing; a plain confirmation's action keeps
// the focus.
void KxDialogsTest::enterTwiceDeletesNothing() {
    auto task = confirmTwice(window_, QStringLiteral("body"), QStringLiteral("删除好友"));
    // Waits until the focus is somewhere inside the given dialog and sends Return to whatever
    // holds it, as a real key press would. It gives false if the focus does not get there in time.
    const auto enter = [](KxDialog* d) {
        if (!waitUntil([&] { return QApplication::focusWidget() && d->isAncestorOf(QApplication::focusWidget()); })) return false;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return true;
    };
    KxDialog* first = shownDialog(window_);
    QVERIFY(first);
    QVERIFY(enter(first));
    // This wait also ends when no dialog is on show. Enter may already have cancelled the first
    // question, and then there is no second one to press Enter on; in both cases the answer must
    // be false.
    QVERIFY(waitUntil([&] { return shownDialog(window_) != first; }));
    if (KxDialog* second = shownDialog(window_)) QVERIFY(enter(second));
    QCOMPARE(QZ_AWAIT(std::move(task)), false);
    QVERIFY(!shownDialog(window_));

    auto plain = showKxConfirm(window_, QStringLiteral("body"), QStringLiteral("好的"), QStringLiteral("title"));
    KxDialog* d = shownDialog(window_);
    // Without danger the action button gets the focus, so the same key that cancels a delete
    // confirms here.
    QVERIFY(waitUntil([&] { return d->buttons()[1]->hasFocus(); }));
    QTest::keyClick(d->buttons()[1], Qt::Key_Return);
    QCOMPARE(QZ_AWAIT(std::move(plain)), true);
}

void KxDialogsTest::confirmTwiceStopsAfterTheFirstNo() {
    auto task = confirmTwice(window_, QStringLiteral("body"), QStringLiteral("解散群聊"));
    tapOutside(window_);
    QCOMPARE(QZ_AWAIT(std::move(task)), false);
    QVERIFY(!shownDialog(window_));
}

void KxDialogsTest::confirmTwiceStopsWhenTheViewWentAway() {
    auto* page = new QWidget(window_);
    page->show();
    auto task = confirmTwice(page, QStringLiteral("body"), QStringLiteral("清空聊天记录"));
    // The dialog was opened through the page but is searched for in the window, and it is still
    // clicked after the page is deleted, so it must not be a child of the page.
    KxDialog* first = shownDialog(window_);
    delete page;
    QTest::mouseClick(button(first, QStringLiteral("删除")), Qt::LeftButton);
    // The first question was answered with yes, yet the result is false and no second question
    // opens, because the widget that asked is gone.
    QCOMPARE(QZ_AWAIT(std::move(task)), false);
    QVERIFY(!shownDialog(window_));
}

void KxDialogsTest::noticeIgnoresTapsOutside() {
    auto task = showKxNotice(window_, QStringLiteral("已发送验证邮件"), QStringLiteral("提示"));
    KxDialog* d = shownDialog(window_);
    QVERIFY(d);
    tapOutside(window_);
    pressEscape(d);
    // Comparing the pointer shows that the same dialog is still open, not a new one in its place.
    QCOMPARE(shownDialog(window_), d);
    QTest::mouseClick(button(d, QStringLiteral("知道了")), Qt::LeftButton);
    QZ_AWAIT(std::move(task));
    QVERIFY(!shownDialog(window_));
}

void KxDialogsTest::choicesAnswerTheTappedRow() {
    // The first member is the value handed back and the second is the caption. The values start at
    // 1, so an index returned by mistake would show: row 1 must answer 2.
    const QList<KxChoice<int>> choices{{1, QStringLiteral("仅自己可见")}, {2, QStringLiteral("所有人")}, {3, QStringLiteral("删除"), true}};
    auto task = showKxChoices<int>(window_, choices, QStringLiteral("谁可以看"));
    KxDialog* d = shownDialog(window_);
    const auto rows = d->findChildren<KxChoiceRow*>();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(texts(d), QStringList{QStringLiteral("谁可以看")}); // no empty body line
    QCOMPARE(d->buttons().size(), 1);
    saveGrab(window_, QStringLiteral("dialog_choices"));
    QTest::mouseClick(rows[1], Qt::LeftButton);
    QCOMPARE(QZ_AWAIT(std::move(task)), std::optional<int>(2));

    auto dismissed = showKxChoices<int>(window_, choices, QStringLiteral("谁可以看"), QStringLiteral("选择范围"));
    QCOMPARE(texts(shownDialog(window_)), (QStringList{QStringLiteral("谁可以看"), QStringLiteral("选择范围")}));
    tapOutside(window_);
    // Dismissing gives an empty optional, which a caller can tell apart from every value a row
    // could carry.
    QCOMPARE(QZ_AWAIT(std::move(dismissed)), std::optional<int>());

    auto cancelled = showKxChoices<QString>(window_, {{QStringLiteral("a"), QStringLiteral("A")}}, QStringLiteral("t"));
    QTest::mouseClick(button(shownDialog(window_), QStringLiteral("取消")), Qt::LeftButton);
    QCOMPARE(QZ_AWAIT(std::move(cancelled)), std::optional<QString>());
}

// A choice longer than the card's width wraps onto more lines and its row grows to hold them,
// in both languages (the group type's two choices are the longest the app offers).
void KxDialogsTest::longChoicesShowWhole_data() {
    QTest::addColumn<QzLang>("lang");
    QTest::newRow("zh") << QzLang::zh;
    QTest::newRow("en") << QzLang::en;
}

void KxDialogsTest::longChoicesShowWhole() {
    QFETCH(QzLang, lang);
    // Has to come before the choices below, since L() is called while they are built.
    qzApplyLang(lang);
    const QList<KxChoice<bool>> choices{{false, L(QStringLiteral("私有群：没有群链接，只能由成员发邀请卡片"))},
                                        {true, L(QStringLiteral("公开群：拿到群链接或群名片的人都能直接加入"))}};
    auto task = showKxChoices<bool>(window_, choices, L(QStringLiteral("群类型")));
    KxDialog* d = shownDialog(window_);
    QVERIFY(d);
    // The card and the rows are both mapped to the window's coordinates, so that they can be
    // compared whatever widgets lie between them.
    const QRect card(d->card()->mapTo(window_, QPoint(0, 0)), d->card()->size());
    const QFontMetrics fm(Kx::font(16, 500));
    for (KxChoiceRow* row : d->findChildren<KxChoiceRow*>()) {
        // The text inside the row's side padding, wrapped at its width.
        const int width = row->width() - 16;
        // The height of 100000 leaves the text free to wrap as often as it needs, so the measured
        // height is what the row must offer. A row 300 wide, for example, is measured at 284.
        const QRect text = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, row->text());
        QVERIFY2(text.width() <= width && text.height() <= row->height(),
                 qPrintable(QStringLiteral("%1: %2x%3 in %4x%5").arg(row->text()).arg(text.width()).arg(text.height()).arg(width).arg(row->height())));
        QVERIFY(card.contains(QRect(row->mapTo(window_, QPoint(0, 0)), row->size())));
    }
    saveGrab(window_, QStringLiteral("dialog_long_choices_") + (lang == QzLang::zh ? QStringLiteral("zh") : QStringLiteral("en")));
    tapOutside(window_);
    QZ_AWAIT(std::move(task));
    // initTestCase ran once for the whole class, so without this the tests that follow would meet
    // English captions.
    qzApplyLang(QzLang::zh);
}

void KxDialogsTest::deleteMessagesReadsTheBoxes() {
    // Both options: the first is on, the second off; tapping a row toggles its box.
    auto both = askDeleteMessages(window_, QStringLiteral("为所有人删除"), QStringLiteral("是否删除所选消息？"),
                                  QStringLiteral("同时删除这些人在本群的全部消息"));
    KxDialog* d = shownDialog(window_);
    // The rows are found in the order of the options: box 0 is for everyone, box 1 for the
    // senders' other messages.
    auto boxes = d->findChildren<KxCheckRow*>();
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes[0]->isChecked());
    QVERIFY(!boxes[1]->isChecked());
    QTest::mouseClick(boxes[1], Qt::LeftButton);
    saveGrab(window_, QStringLiteral("dialog_delete"));
    QTest::mouseClick(button(d, QStringLiteral("删除")), Qt::LeftButton);
    auto r = QZ_AWAIT(std::move(both));
    // Box 0 was left as it opened and box 1 was tapped once, so this checks a default and a toggle
    // together.
    QVERIFY(r && r->forEveryone && r->purgeSenders);

    // Only the second: the first bool is false whatever.
    auto second = askDeleteMessages(window_, std::nullopt, QStringLiteral("是否删除这条消息？"), QStringLiteral("同时删除此人在本群的全部消息"));
    d = shownDialog(window_);
    QCOMPARE(d->findChildren<KxCheckRow*>().size(), 1);
    // An option passed as nullopt makes no row, so the remaining one moves up to index 0.
    QTest::mouseClick(d->findChildren<KxCheckRow*>()[0], Qt::LeftButton);
    QTest::mouseClick(button(d, QStringLiteral("删除")), Qt::LeftButton);
    r = QZ_AWAIT(std::move(second));
    QVERIFY(r && !r->forEveryone && r->purgeSenders);

    // No options: title and buttons only, both false on delete.
    auto none = askDeleteMessages(window_, std::nullopt, QStringLiteral("是否删除这条消息？"), std::nullopt);
    d = shownDialog(window_);
    QVERIFY(d->findChildren<KxCheckRow*>().isEmpty());
    QTest::mouseClick(button(d, QStringLiteral("删除")), Qt::LeftButton);
    r = QZ_AWAIT(std::move(none));
    // The result still holds a value here. That is how deleting with no option set differs from
    // cancelling, which gives an empty result.
    QVERIFY(r && !r->forEveryone && !r->purgeSenders);

    // Cancel and a tap outside give none.
    auto cancelled = askDeleteMessages(window_, QStringLiteral("x"), QStringLiteral("t"), std::nullopt);
    QTest::mouseClick(button(shownDialog(window_), QStringLiteral("取消")), Qt::LeftButton);
    QVERIFY(!QZ_AWAIT(std::move(cancelled)));
    auto outside = askDeleteMessages(window_, QStringLiteral("x"), QStringLiteral("t"), std::nullopt);
    tapOutside(window_);
    QVERIFY(!QZ_AWAIT(std::move(outside)));
}

void KxDialogsTest::closedWindowGivesTheNeutralAnswer() {
    auto task = showKxConfirm(window_, QStringLiteral("b"), QStringLiteral("OK"), QStringLiteral("t"));
    auto choices = showKxChoices<int>(window_, {{1, QStringLiteral("x")}}, QStringLiteral("t"));
    // Two dialogs are open at this moment and go with the window. Their tasks must still finish
    // with the neutral answer, otherwise the awaits below would have nothing to return. window_ is
    // cleared so that cleanup does not delete it again.
    delete window_;
    window_ = nullptr;
    QCOMPARE(QZ_AWAIT(std::move(task)), false);
    QCOMPARE(QZ_AWAIT(std::move(choices)), std::optional<int>());
    // No window at all: the neutral answer at once.
    QCOMPARE(QZ_AWAIT(showKxConfirm(nullptr, {}, {}, QStringLiteral("t"))), false);
}

void KxDialogsTest::fadesInAndOut() {
    // Made before the dialog opens, so that the fade runs on this clock and moves on just by the
    // amounts given to advance.
    FakeClock clock;
    auto task = showKxConfirm(window_, QStringLiteral("body"), QStringLiteral("好"), QStringLiteral("t"));
    KxDialog* d = shownDialog(window_);
    QVERIFY(d);
    QCOMPARE(d->shown(), 0.0);
    QVERIFY(d->graphicsEffect());
    clock.advance(80);
    // 80 of 160 ms is halfway. The wide band around 0.5 leaves room for an easing curve that is
    // not a straight line.
    QVERIFY(d->shown() > 0.3 && d->shown() < 0.7);
    clock.advance(80);
    QCOMPARE(d->shown(), 1.0);
    QVERIFY(!d->graphicsEffect()); // nothing in the way of painting once shown
    // The answer comes at the click; the dialog then fades out without taking input, and goes.
    QTest::mouseClick(d->buttons()[1], Qt::LeftButton);
    QCOMPARE(QZ_AWAIT(std::move(task)), true);
    // Turns null by itself when the dialog is deleted, which makes it possible to see it go
    // without touching a dangling pointer.
    QPointer<KxDialog> leaving(d);
    QVERIFY(d->isVisible() && d->closing());
    // Lets clicks pass through the fading dialog to whatever lies under it.
    QVERIFY(d->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(!shownDialog(window_));
    clock.advance(160);
    // The deletion may need a turn of the event loop after the fade has ended, so this keeps
    // trying instead of checking once.
    QTRY_VERIFY(!leaving);
}

QZ_TEST(KxDialogsTest)

#include "kx_dialogs_test.moc"
