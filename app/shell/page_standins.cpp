// Stand-ins for pages that later parts of the app provide: a person's page and a chat's
// auto-delete page. Each takes the arguments its route names and answers
// what its opener waits for, with the least behaviour that keeps the actions behind it usable.

#include "page_standins.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "account/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "chat/group_pages.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/page_routes.h"

namespace qz {

namespace {

QColor subOf(const QWidget* w) { return Kx::sub(w); }

// Pops page, with result, from the nearest navigator above it. Does nothing when page is not on
// top, so a callback that has already closed it or opened another page over it does not cost the
// user a different page.
void closeWith(QWidget* page, const Value& result) {
    for (QWidget* w = page->parentWidget(); w; w = w->parentWidget())
        if (auto* nav = qobject_cast<QzNavigator*>(w)) {
            if (nav->top() == page) nav->pop(result);
            return;
        }
}

// A surface-coloured page with a top bar whose back button closes it without a result.
class StandInPage : public QWidget {
public:
    StandInPage(const QString& name, const QString& title) {
        setObjectName(name);
        column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new PageTopBar(title, this);
        QObject::connect(bar, &PageTopBar::back, this, [this] { closeWith(this, Value()); });
        column->addWidget(bar);
        body = addKxPageColumn(this, kKxPageColumn, QMargins(), false).col;
        body->setContentsMargins(16, 8, 16, 16);
        body->setSpacing(10);
    }
    QVBoxLayout* column;
    // Content goes into body, which has side margins; column has none, so the top bar spans the
    // full width.
    QVBoxLayout* body;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Kx::surface(this)); }
};

QWidget* peerPage(const PeerPageArgs& a) {
    auto* page = new StandInPage(QStringLiteral("PeerPage"), a.person.title());
    page->body->addWidget(new ToneLabel(L(QStringLiteral("用户 ID %s"), a.person.publicID()), 14, 400, subOf, Qt::AlignLeft, 0, page));
    page->body->addStretch(1);
    return page;
}

// page is a weak pointer because it can be destroyed during either wait. If it goes during the
// questions, nothing is cleared; if it goes during clear, only the toast is dropped. clear is
// taken by value, so the coroutine's copy outlives the button that started it.
QCoro::Task<void> clearTwice(QPointer<QWidget> page, std::function<QCoro::Task<void>()> clear) {
    if (!page) co_return;
    const QString body = L(QStringLiteral("这个群在你这边的聊天记录会被清掉。"));
    const QString title = L(QStringLiteral("清空聊天记录"));
    const bool sure = co_await confirmTwice(page, body, title);
    if (!sure || !page) co_return;
    co_await clear();
    if (page) showCenterToast(page, L(QStringLiteral("已清空聊天记录")));
}

QWidget* autoDeletePage(const AutoDeleteArgs& a) {
    auto* page = new StandInPage(QStringLiteral("AutoDeletePage"), L(QStringLiteral("自动清理聊天记录")));
    QList<std::pair<int, QString>> choices{{0, QStringLiteral("关闭")}, {1, QStringLiteral("1 天")}};
    // A week is offered only where it is already the setting: days 7 gives the rows 0, 1, 7, 15
    // and 30, while days 15 gives 0, 1, 15 and 30. A value outside the list marks no row as
    // current.
    if (a.days == 7) choices.append({7, QStringLiteral("1 周")});
    choices.append({15, QStringLiteral("15 天")});
    choices.append({30, QStringLiteral("30 天")});
    for (const auto& [days, label] : choices) {
        const bool current = days == a.days;
        auto* row = new KxFilledButton(L(label) + (current ? QStringLiteral("  ✓") : QString()), 44, 10, 15, current ? 700 : 500,
                                       current ? Kx::accent() : Kx::sub(page), page);
        row->setObjectName(QStringLiteral("AutoDelete%1").arg(days));
        row->setEnabled(a.editable);
        // a belongs to the caller and may be gone by the time of the click, so the handler is
        // copied.
        const auto pick = a.onPick;
        const int d = days;
        // The current row just closes the page; another row reports its days first and then closes
        // it.
        QObject::connect(row, &QAbstractButton::clicked, page, [page, pick, d, current] {
            if (!current && pick) pick(d);
            closeWith(page, Value());
        });
        page->body->addWidget(row);
    }
    if (a.onClear && a.editable) {
        auto* clear = new KxFilledButton(L(QStringLiteral("全部清理")), 44, 10, 15, 600, Kx::danger(), page);
        clear->setObjectName(QStringLiteral("AutoDeleteClear"));
        const auto run = a.onClear;
        QObject::connect(clear, &QAbstractButton::clicked, page, [page, run] { clearTwice(page, run); });
        page->body->addWidget(clear);
    }
    // The caller's note wins; without one, the text depends on whether this user may change the
    // setting.
    const QString note = !a.note.isEmpty() ? a.note
                         : a.editable      ? L(QStringLiteral("到期后，消息和小提示都会清掉"))
                                           : L(QStringLiteral("自动清理由群主或管理员设置，到期后消息和小提示都会清掉"));
    page->body->addWidget(new ToneLabel(note, 13, 400, subOf, Qt::AlignLeft, 1.4, page));
    page->body->addStretch(1);
    return page;
}

// Adapts a typed page builder to the route table. The std::any must hold exactly Args: any_cast
// throws std::bad_any_cast for another type, so an opener's argument type and the one registered
// below have to change together.
template <typename Args> QzRoutes::Maker maker(QWidget* (*make)(const Args&)) {
    return [make](const std::any& args) -> QWidget* { return make(std::any_cast<const Args&>(args)); };
}

} // namespace

void installPageStandIns() {
    QzRoutes::set(routes::kPeer, maker<PeerPageArgs>(&peerPage));
    QzRoutes::set(routes::kAutoDelete, maker<AutoDeleteArgs>(&autoDeletePage));
}

} // namespace qz
