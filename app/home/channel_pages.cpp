/*
 * Builds three channel pages: a searchable list, a form that creates a channel, and an information
 * page whose actions depend on whether the user owns, has joined or has not joined the channel.
 * Each page keeps its own copy of the channel data and reports back through callbacks or signals,
 * so the opener decides what happens next. Server calls are coroutines started from button clicks;
 * since a page may be destroyed while one waits, they hold a QPointer and check it before touching
 * the page again. The information page has one routine that rebuilds all its widgets, and it runs
 * again whenever the data it shows changes.
 */
#include "channel_pages.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "base/l10n.h"
#include "chat/home_session.h"
#include "kit/kx_style.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style_dialogs.h"

namespace qz {

namespace {

QLabel* line(const QString& text, QWidget* parent, bool strong = false) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    // Channel titles, descriptions and server messages pass through here. QLabel's default guesses
    // the format, so a title such as "<b>x</b>" would otherwise be shown as markup.
    l->setTextFormat(Qt::PlainText);
    if (strong) {
        QFont f = l->font();
        f.setPixelSize(17);
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// ---- the list of my channels

ChannelListPage::ChannelListPage(QList<ChannelInfo> channels, std::function<void(const ChannelInfo&)> pick,
                                 std::function<void()> back, std::function<void()> create, QWidget* parent)
    : QWidget(parent), all_(std::move(channels)), pick_(std::move(pick)) {
    setObjectName(QStringLiteral("ChannelListPage"));
    // Owned first, then by title; equal ones keep their order.
    std::stable_sort(all_.begin(), all_.end(), [](const ChannelInfo& a, const ChannelInfo& b) {
        // Ownership decides first; the title is compared only between two owned channels or two
        // that are not owned.
        if (a.mine() != b.mine()) return a.mine();
        return a.title() < b.title();
    });
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    // An empty callback means no button at all. The click handler holds its own copy of the
    // callback, since the constructor's parameter is gone by the time of a click.
    if (back) {
        auto* b = button(L(QStringLiteral("返回")), QStringLiteral("ChannelListBack"), this);
        connect(b, &QPushButton::clicked, this, [back] { back(); });
        top->addWidget(b);
    }
    top->addWidget(line(L(QStringLiteral("频道")), this, true), 1);
    if (create) {
        auto* c = button(L(QStringLiteral("新建频道")), QStringLiteral("ChannelListCreate"), this);
        connect(c, &QPushButton::clicked, this, [create] { create(); });
        top->addWidget(c);
    }
    column->addLayout(top);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(L(QStringLiteral("搜索")));
    column->addWidget(search_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    rows_ = new QVBoxLayout(body);
    // This stretch stays the last item of the column for the page's whole life. It keeps a short
    // list at the top, and refill() counts on it when it removes and inserts rows.
    rows_->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    connect(search_, &QLineEdit::textChanged, this, &ChannelListPage::refill);
    refill();
}

// Rebuilds the rows from all_ on each change of the search text. all_ is already sorted and is
// only filtered here, so the matches keep that order.
void ChannelListPage::refill() {
    // Stops at one item, the stretch. takeAt() only detaches an item from the layout, so the row
    // widget and the layout item each have to be deleted.
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        delete item->widget();
        delete item;
    }
    const QString q = search_->text().trimmed().toLower();
    shown_.clear();
    // A blank query matches every channel; otherwise the text must occur in the lower-cased title
    // or in the ID.
    for (const ChannelInfo& c : all_)
        if (q.isEmpty() || c.title().toLower().contains(q) || c.id.contains(q)) shown_ << c;
    for (const ChannelInfo& c : shown_) {
        const QString sub = channelKindLabel(c.isPublic) + QStringLiteral(" · ") + channelSubsLine(c.subs);
        auto* row = button(c.title() + QLatin1Char('\n') + sub, QStringLiteral("ChannelRow"), rows_->parentWidget());
        row->setProperty("channelID", c.id);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
        // The handler captures a copy of the channel, because shown_ is cleared by the next
        // refill.
        connect(row, &QPushButton::clicked, this, [this, c] {
            if (pick_) pick_(c);
            else Q_EMIT picked(c);
        });
        // Inserts just before the stretch: with only the stretch present the index is 0, for the
        // next row 1, and so on, which keeps the rows in the order of shown_.
        rows_->insertWidget(rows_->count() - 1, row);
    }
}

// ---- creating a channel

CreateChannelPage::CreateChannelPage(Session session, QWidget* parent) : QWidget(parent), api_(std::move(session)) {
    setObjectName(QStringLiteral("CreateChannelPage"));
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* cancel = button(L(QStringLiteral("取消")), QStringLiteral("CreateChannelCancel"), this);
    connect(cancel, &QPushButton::clicked, this, &CreateChannelPage::cancelled);
    top->addWidget(cancel);
    top->addWidget(line(L(QStringLiteral("新建频道")), this, true), 1);
    column->addLayout(top);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("CreateChannelName"));
    name_->setPlaceholderText(L(QStringLiteral("频道名称")));
    name_->setMaxLength(64);
    about_ = new QLineEdit(this);
    about_->setObjectName(QStringLiteral("CreateChannelAbout"));
    about_->setPlaceholderText(L(QStringLiteral("频道简介（可选）")));
    public_ = new QCheckBox(L(QStringLiteral("公开频道：拿到频道名片的人都能查看和加入")), this);
    public_->setObjectName(QStringLiteral("CreateChannelPublic"));
    error_ = line(QString(), this);
    error_->setStyleSheet(QStringLiteral("color: #E53935;"));
    auto* create = button(L(QStringLiteral("创建")), QStringLiteral("CreateChannelButton"), this);
    create_ = create;
    create->setEnabled(false);
    // A name of spaces alone keeps the button disabled. submit() tests the same thing again, as it
    // can also be called directly.
    connect(name_, &QLineEdit::textChanged, this, [create](const QString& t) { create->setEnabled(!t.trimmed().isEmpty()); });
    connect(create, &QPushButton::clicked, this, [this] { HomeSession::detach(submit()); });
    column->addWidget(name_);
    column->addWidget(about_);
    column->addWidget(public_);
    column->addWidget(error_);
    column->addWidget(create);
    column->addStretch(1);
}

// Reads the fields before it waits, so later edits do not change the running request. Success is
// reported through created(), a server error in the page's error line, with the typed text left
// for another try.
QCoro::Task<void> CreateChannelPage::submit() {
    const QString name = name_->text().trimmed();
    // busy_ makes a second tap during a running request do nothing, so one form does not create
    // two channels.
    if (busy_ || name.isEmpty()) co_return;
    busy_ = true;
    QPointer<CreateChannelPage> self(this);
    const QString about = about_->text().trimmed();
    const bool isPublic = public_->isChecked();
    try {
        const ChannelInfo made = co_await api_.create(name, about, isPublic);
        if (!self) co_return;
        // Cleared before the signal, because a handler of created() may delete the page; no member
        // is touched after the emit.
        busy_ = false;
        Q_EMIT created(made);
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        busy_ = false;
        error_->setText(e.message());
    }
}

// ---- a channel's information

ChannelInfoPage::ChannelInfoPage(Session session, ChannelInfo channel, std::function<void(const ChannelInfo&)> onChange,
                                 std::function<void(const ChannelInfo&)> onShare,
                                 std::function<void(const ChannelSubscriber&)> onSubscriber, QWidget* parent)
    : QWidget(parent), api_(std::move(session)), channel_(std::move(channel)), onChange_(std::move(onChange)),
      onShare_(std::move(onShare)), onSubscriber_(std::move(onSubscriber)) {
    setObjectName(QStringLiteral("ChannelInfoPage"));
    // The page is shown at once from the channel it was given; an owner's subscribers are added by
    // a second build() when they arrive.
    build();
    if (channel_.mine()) HomeSession::detach(loadSubscribers());
}

QCoro::Task<void> ChannelInfoPage::loadSubscribers() {
    QPointer<ChannelInfoPage> self(this);
    if (!channel_.mine()) co_return;
    const QString id = channel_.id;
    SubscriberPage page;
    try {
        page = co_await api_.subscribers(id, 1);
    } catch (const ChatApiException&) {
        // The list is a courtesy of the page; without it the rest still works.
        co_return;
    }
    if (!self) co_return;
    subscribers_ = page.people;
    subscriberTotal_ = page.total;
    build();
}

// Removes the old content and lays the page out again from channel_ and subscribers_. It runs at
// construction, after the subscribers load and after a mute change, so what must survive a rebuild
// belongs in members, not in widgets.
void ChannelInfoPage::build() {
    if (layout()) {
        QLayoutItem* item;
        while ((item = layout()->takeAt(0))) {
            // Deleted later, not at once: a click on one of these buttons can lead here through
            // run(), and the button may still be emitting its signal.
            if (item->widget()) item->widget()->deleteLater();
            if (item->layout())
                while (QLayoutItem* inner = item->layout()->takeAt(0)) {
                    if (inner->widget()) inner->widget()->deleteLater();
                    delete inner;
                }
            delete item;
        }
        // A widget holds one layout at a time, so the old one has to go before the new one is
        // created on this page.
        delete layout();
    }
    auto* column = new QVBoxLayout(this);
    auto* back = button(L(QStringLiteral("返回")), QStringLiteral("ChannelInfoBack"), this);
    connect(back, &QPushButton::clicked, this, [this] { Q_EMIT closed(std::nullopt); });
    column->addWidget(back, 0, Qt::AlignLeft);
    column->addWidget(line(channel_.title(), this, true));
    column->addWidget(line(channelKindLabel(channel_.isPublic) + QStringLiteral(" · ") + channelSubsLine(channel_.subs), this));
    if (!channel_.about.trimmed().isEmpty()) column->addWidget(line(channel_.about, this));
    if (!channel_.link().isEmpty()) column->addWidget(line(channel_.link(), this));
    // The helper uses the local column by reference and is called only within build(). The click
    // handler outlives it and therefore copies the action name.
    auto add = [&](const QString& label, const QString& name, const QString& action) {
        auto* b = button(label, name, this);
        connect(b, &QPushButton::clicked, this, [this, action] { HomeSession::detach(run(this, action)); });
        column->addWidget(b);
    };
    if (onShare_)
        add(channel_.isPublic ? L(QStringLiteral("分享频道")) : L(QStringLiteral("邀请好友加入")), QStringLiteral("ChannelInfoShare"),
            QStringLiteral("share"));
    // Tested in this order: someone who has not joined can only join, the owner can only delete,
    // and any other member can mute or leave.
    if (!channel_.joined()) {
        add(L(QStringLiteral("加入频道")), QStringLiteral("ChannelInfoJoin"), QStringLiteral("join"));
    } else if (channel_.mine()) {
        add(L(QStringLiteral("删除频道")), QStringLiteral("ChannelInfoDelete"), QStringLiteral("dismiss"));
    } else {
        add(channel_.muted ? L(QStringLiteral("打开通知")) : L(QStringLiteral("免打扰")), QStringLiteral("ChannelInfoMute"),
            QStringLiteral("mute"));
        add(L(QStringLiteral("退订频道")), QStringLiteral("ChannelInfoLeave"), QStringLiteral("leave"));
    }
    if (channel_.mine() && !subscribers_.isEmpty()) {
        // Shows the larger of the reported total and the rows loaded: a total of 230 with 50 rows
        // gives 230, a total of 0 with 12 rows gives 12.
        column->addWidget(line(L(QStringLiteral("订阅者 %s"), QString::number(std::max<qint64>(subscriberTotal_, subscribers_.size()))),
                               this, true));
        column->addWidget(line(L(QStringLiteral("只有你能看到这个列表。订阅者之间互相看不到，也不知道频道是谁创建的。")), this));
        // A page holds up to fifty: they scroll below the channel's own lines.
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("ChannelSubscribers"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        kxUseScrollBars(scroll);
        auto* box = new QWidget;
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 0);
        for (const ChannelSubscriber& who : subscribers_) {
            const QString name = who.nickname.trimmed().isEmpty() ? who.userID : who.nickname;
            auto* b = button(name, QStringLiteral("ChannelSubscriber"), box);
            b->setProperty("userID", who.userID);
            b->setFlat(true);
            b->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 4px;"));
            connect(b, &QPushButton::clicked, this, [this, who] {
                if (onSubscriber_) onSubscriber_(who);
            });
            rows->addWidget(b);
        }
        rows->addStretch(1);
        scroll->setWidget(box);
        // The scroll area takes the remaining height, so this branch returns before the closing
        // stretch, which would share that height with it.
        column->addWidget(scroll, 1);
        return;
    }
    column->addStretch(1);
}

// Static, with the page passed as a QPointer, so the coroutine does not rely on this after a wait.
// The ID is copied first for the same reason, and self is tested after each co_await.
QCoro::Task<void> ChannelInfoPage::run(QPointer<ChannelInfoPage> self, QString action) {
    if (!self) co_return;
    const QString id = self->channel_.id;
    try {
        if (action == u"share") {
            if (self->onShare_) self->onShare_(self->channel_);
        } else if (action == u"join") {
            const ChannelInfo joined = co_await self->api_.join(id);
            if (!self) co_return;
            self->channel_ = joined;
            if (self->onChange_) self->onChange_(joined);
            Q_EMIT self->closed(ChannelPageResult::joined);
        } else if (action == u"mute") {
            // The new state is worked out first but stored only once the server has accepted it.
            // After an error the page still shows the old state, and a toast gives the reason.
            const bool muted = !self->channel_.muted;
            co_await self->api_.mute(id, muted);
            if (!self) co_return;
            self->channel_ = self->channel_.copyWith(muted);
            if (self->onChange_) self->onChange_(self->channel_);
            self->build();
        } else if (action == u"leave" || action == u"dismiss") {
            const bool owner = action == u"dismiss";
            const QString title = owner ? L(QStringLiteral("删除频道")) : L(QStringLiteral("退订频道"));
            const QString body = owner ? L(QStringLiteral("删除后所有订阅者都看不到这个频道和里面的内容。"))
                                       : L(QStringLiteral("退订后不再收到这个频道的内容。"));
            const QString act = owner ? L(QStringLiteral("删除")) : L(QStringLiteral("退订"));
            const KxConfirmStyle red{.danger = true};
            // Deleting goes through confirmTwice(), leaving through one red dialog. The two
            // helpers take the title and the button text in opposite order.
            const bool sure = owner ? co_await confirmTwice(self, body, title, act) : co_await showKxConfirm(self, body, act, title, red);
            if (!self || !sure) co_return;
            if (owner) co_await self->api_.dismiss(id);
            else co_await self->api_.leave(id);
            if (!self) co_return;
            // The page closes only after the server call succeeded; a declined dialog or an error
            // leaves it open. onChange_ is not called here, so the opener learns of the removal
            // from this result.
            Q_EMIT self->closed(owner ? ChannelPageResult::dismissed : ChannelPageResult::left);
        }
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
    }
}

} // namespace qz
