/*
 * Builds a group's information page and runs the actions behind its rows. The page keeps its own
 * copy of the group, and rebuild() draws the body from that copy plus the role answers, so the
 * flows change fields first and redraw afterwards. A row tap usually starts a detached coroutine
 * that asks the user, calls the server, updates the copy and may post a notice through the
 * opener's callback. The page can be closed during any wait, which is why the flows hold a
 * QPointer to it and test it before touching members again. One flag keeps the type switch, invite
 * reset and mute-everyone requests apart, and another queues settings saves. The tabs maker has to
 * be installed before a page is constructed, and the sub-page routes before a row opens them.
 */
#include "info_pages_group.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include "accountviews/auth_parts.h"
#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "kit/media_pages.h"
#include "bridge/platform_bridge_io.h"
#include "base/detached_task.h"
#include "info_pages.h"
#include "kit/kx_focus.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_text.h"
#include "kit/kx_style_views.h"
#include "kit/page_routes.h"
#include "qr_card.h"
#include "server/chat_api.h"
#include "server/invite_api.h"

namespace qz {

namespace {

// QRgb is laid out as alpha, red, green, blue, so the leading FF makes the colour fully opaque.
constexpr QRgb kGroupLeaveRed = 0xFFE53935;

// The function-local static is created on first use, so installing a maker does not depend on the
// initialisation order of other globals. It starts empty, which is why the page constructor tests
// it before calling it.
GroupTabsMaker& groupTabsMakerRef() {
    static GroupTabsMaker maker;
    return maker;
}

// A free coroutine taking the QPointer by value: the pointer is copied into the coroutine frame,
// so it stays valid even if the callback that started it is gone. A closed page answers false, the
// same as a refused save.
QCoro::Task<bool> groupAutoDeleteOf(QPointer<GroupInfoPage> page, int days) {
    if (!page) co_return false;
    co_return co_await page->setAutoDelete(days);
}

// The widget parameter is there to fit the tone function that setTitleStyle takes. It is ignored,
// so the red does not vary with the widget.
QColor groupLeaveTone(const QWidget*) { return QColor::fromRgba(kGroupLeaveRed); }

// A plain QWidget paints its palette's Window colour only with autoFillBackground on, so both
// settings are needed for the line to show.
QWidget* groupDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, Kx::line(parent));
    line->setPalette(pal);
    return line;
}

} // namespace

// Affects only pages constructed afterwards; a page asks for its tabs once, in its constructor.
void setGroupTabsMaker(GroupTabsMaker maker) { groupTabsMakerRef() = std::move(maker); }

// Being checkable, the button has already flipped its own state by the time clicked is emitted.
// The handler in rebuild() relies on that.
GroupSwitch::GroupSwitch(bool on, QWidget* parent) : KxHoverButton(parent) {
    setCheckable(true);
    setChecked(on);
    setFixedSize(44, 26);
    setCursor(Qt::PointingHandCursor);
}

void GroupSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // With the fixed 44 x 26 size the track is 42 x 20 at (1, 3), and the knob is 20 - 4 = 16
    // wide. Off, the knob starts at x = 1 + 2 = 3; on, at 43 - 2 - 16 = 25. That leaves a gap of 2
    // on either side.
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    p.setBrush(isChecked() ? Kx::accent() : Kx::line(this));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

// Tabs passed in by the caller win; the installed maker is asked only when none were given and
// args_.shared is set. The args parameter has been moved from by the time the body runs, so the
// code below reads args_ only.
GroupInfoPage::GroupInfoPage(GroupInfoArgs args, QWidget* tabs, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), tabs_(tabs) {
    setObjectName(QStringLiteral("GroupInfoPage"));
    group_ = args_.group;
    muted_ = args_.muted;
    if (!tabs_ && args_.shared && groupTabsMakerRef()) tabs_ = groupTabsMakerRef()(args_);
    if (tabs_) {
        // Taking the tabs as a child makes the page their owner. They stay hidden until the page
        // body is laid out with them.
        tabs_->setParent(this);
        tabs_->hide();
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new PageTopBar(L(QStringLiteral("群组资料")), this);
    bar->setObjectName(QStringLiteral("GroupInfoBar"));
    connect(bar, &PageTopBar::back, this, [this] { closeRoute(this, Value()); });
    outer->addWidget(bar);
    const PageColumn column = addPageColumn(this, 0, QMargins(0, 0, 0, 16));
    col_ = column.col;
    // The first draw uses the group the opener passed, with no members and no link code yet. The
    // two reads below run independently, and each redraws the page when it succeeds, so either may
    // finish first.
    rebuild();
    detachTask(load());
    detachTask(loadLink());
    // Members who join or leave elsewhere: the list (and its count) is read again.
    recordCount_ = group_.memberCount;
    if (args_.follow)
        args_.follow(this, [this](int count) {
            // Compared with the last reported count and not with group_.memberCount, which load()
            // rewrites. If two people are invited to a group of 10, load() may already show 12,
            // but a report of 12 still differs from the recorded 10 and causes one more read.
            if (count == recordCount_) return;
            recordCount_ = count;
            detachTask(load());
            // The member list opened from here follows too, not only the count above it.
            if (auto* browser = qobject_cast<MemberBrowser*>(memberView_.data())) detachTask(browser->reload());
        });
}

void GroupInfoPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// A nickname made only of spaces counts as missing, because it is trimmed before the test.
QString GroupInfoPage::who() const {
    const QString name = args_.myName.trimmed();
    return name.isEmpty() ? L(QStringLiteral("有人")) : name;
}

// Redraws the whole body from group_, muted_, busy_, linkCode_ and the member list. Row widgets
// belong to one build of the body, so don't keep pointers to them across a call; the code at the
// end finds them again by object name.
void GroupInfoPage::rebuild() {
    QVBoxLayout* col = renewPageBody(this, col_, body_, tabs_, QStringLiteral("GroupInfoBody"), 24);
    // A snapshot for this build: rows() decides which rows appear. The click handlers don't use
    // it, because their flows ask roles() again when they run.
    const GroupRoles roles = this->roles();
    const GroupRows rows = roles.rows();
    const QString title = group_.title();

    auto* avatar = new KxAvatar(KxAvatar::Fields{.name = title, .radius = 36, .faceURL = group_.faceURL,
                                                 .color = Kx::groupColor(group_.colorIndex, group_.groupID)},
                                body_);
    avatar->setObjectName(QStringLiteral("GroupFace"));
    // The avatar is made clickable by hand. The event filter handles the mouse, recognising the
    // widget by this property, and kxTabStop supplies the keyboard route to the same menu.
    if (rows.admin) {
        avatar->setCursor(Qt::PointingHandCursor);
        avatar->installEventFilter(this);
        avatar->setProperty("opensAvatarMenu", true);
        kxTabStop(avatar, [this] { detachTask(avatarMenu()); });
    }
    col->addWidget(avatar, 0, Qt::AlignHCenter);
    col->addSpacing(10);
    auto* name = new ToneLabel(title, 22, 700, &Kx::ink, Qt::AlignHCenter, 0, body_);
    name->setObjectName(QStringLiteral("GroupName"));
    // The title is shown literally, so characters that look like markup stay visible as typed.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    col->addWidget(name);
    col->addSpacing(4);
    const QString kind = group_.isPublic ? L(QStringLiteral("公开群")) : L(QStringLiteral("私有群"));
    // Status 3 is the state in which everyone is muted; toggleMute() writes 3 or 0. A public group
    // of 12 in that state reads "公开群 · 12 位成员 · 全员禁言".
    const QString muteAll = group_.status == 3 ? L(QStringLiteral(" · 全员禁言")) : QString();
    const QString line = kind + QStringLiteral(" · ") + countL(group_.memberCount, QStringLiteral("1 位成员"), QStringLiteral("%s 位成员")) + muteAll;
    auto* sub = new ToneLabel(line, 14, 400, &Kx::sub, Qt::AlignHCenter, 0, body_);
    sub->setObjectName(QStringLiteral("GroupLine"));
    sub->setTextFormat(Qt::PlainText);
    col->addWidget(sub);
    if (!group_.introduction.isEmpty()) {
        col->addSpacing(8);
        auto* intro = new ToneLabel(group_.introduction, 15, 400, &Kx::ink, Qt::AlignHCenter, 1.35, body_);
        intro->setObjectName(QStringLiteral("GroupIntro"));
        // The label escapes the text itself and wraps it in markup only for the line height: the
        // introduction, typed by anyone in the group, is never read as markup.
        intro->setWordWrap(true);
        intro->setContentsMargins(24, 0, 24, 0);
        col->addWidget(intro);
    }
    col->addSpacing(16);

    // Which row comes first depends on the role, so this flag tracks it: each row puts a divider
    // above itself unless nothing precedes it. Rows built without add() have to repeat the same
    // two steps, or the dividers go wrong.
    bool first = true;
    auto add = [&](const QString& objectName, const QString& rowTitle) {
        if (!first) col->addWidget(groupDivider(body_));
        first = false;
        auto* row = new ListRow(rowTitle, body_);
        row->setObjectName(objectName);
        col->addWidget(row);
        return row;
    };
    if (rows.invite) {
        auto* r = add(QStringLiteral("GroupInvite"), L(QStringLiteral("邀请好友")));
        connect(r, &QAbstractButton::clicked, this, [this] { detachTask(invite()); });
    }
    if (rows.link) {
        if (!first) col->addWidget(groupDivider(body_));
        first = false;
        // Built without add() because the row goes into a shared layout with its two buttons.
        // Tapping the row does the same as tapping the copy button.
        auto* r = new ListRow(L(QStringLiteral("群链接")), body_);
        r->setObjectName(QStringLiteral("GroupLink"));
        r->setSubtitle(roles.link(), &Kx::sub);
        connect(r, &QAbstractButton::clicked, this, [this] { copyLink(); });
        auto* qr = new PlainTextButton(L(QStringLiteral("二维码")), 14, 500, &Kx::accentTone, body_);
        qr->setObjectName(QStringLiteral("GroupLinkQr"));
        qr->setToolTip(L(QStringLiteral("二维码")));
        connect(qr, &QAbstractButton::clicked, this, [this] { detachTask(showQr()); });
        auto* copy = new PlainTextButton(L(QStringLiteral("复制")), 14, 500, &Kx::accentTone, body_);
        copy->setObjectName(QStringLiteral("GroupLinkCopy"));
        copy->setToolTip(L(QStringLiteral("复制")));
        connect(copy, &QAbstractButton::clicked, this, [this] { copyLink(); });
        col->addLayout(rowWithActions(r, {qr, copy}));
    }
    if (rows.inviteCard) {
        auto* r = add(QStringLiteral("GroupInviteCard"), L(QStringLiteral("发送邀请卡片")));
        connect(r, &QAbstractButton::clicked, this, [this] { detachTask(share()); });
    }
    // Runs the same flow as the invitation card row above; only the label and the role flag
    // differ.
    if (rows.share) {
        auto* r = add(QStringLiteral("GroupShare"), L(QStringLiteral("分享群聊")));
        connect(r, &QAbstractButton::clicked, this, [this] { detachTask(share()); });
    }
    // One flag shows both the type row and the reset row, since both act on how people may join.
    if (rows.type) {
        auto* r = add(QStringLiteral("GroupType"), L(QStringLiteral("群类型")));
        r->setTrailText(kind);
        r->setTrail(RowTrail::Chevron);
        connect(r, &QAbstractButton::clicked, this, [this] { detachTask(setMode()); });
        auto* reset = add(QStringLiteral("GroupReset"), L(QStringLiteral("重置邀请")));
        connect(reset, &QAbstractButton::clicked, this, [this] { detachTask(resetInvites()); });
    }
    // One flag covers three rows. The first edits the name and introduction together, and the
    // second opens the same menu as a tap on the avatar.
    if (rows.profile) {
        auto* r = add(QStringLiteral("GroupProfile"), L(QStringLiteral("群资料")));
        r->setTrail(RowTrail::Chevron);
        connect(r, &QAbstractButton::clicked, this, [this] { detachTask(rename()); });
        auto* pic = add(QStringLiteral("GroupPicture"), L(QStringLiteral("群头像")));
        pic->setTrail(RowTrail::Chevron);
        connect(pic, &QAbstractButton::clicked, this, [this] { detachTask(avatarMenu()); });
        auto* perm = add(QStringLiteral("GroupPermissions"), L(QStringLiteral("权限")));
        perm->setTrail(RowTrail::Chevron);
        connect(perm, &QAbstractButton::clicked, this,
                [this] { openSubPage(routes::kGroupPermissions, L(QStringLiteral("权限"))); });
    }
    if (rows.muteAll) {
        const QString t = group_.status == 3 ? L(QStringLiteral("解除全员禁言")) : L(QStringLiteral("全员禁言"));
        auto* r = add(QStringLiteral("GroupMuteAll"), t);
        connect(r, &QAbstractButton::clicked, this, [this] { detachTask(toggleMute()); });
    }
    {
        if (!first) col->addWidget(groupDivider(body_));
        first = false;
        auto* r = new ListRow(L(QStringLiteral("免打扰")), body_);
        r->setObjectName(QStringLiteral("GroupMuted"));
        auto* sw = new GroupSwitch(muted_, body_);
        sw->setObjectName(QStringLiteral("GroupMutedSwitch"));
        // Both ways of changing the switch end here. A tap on the switch has already toggled it,
        // so its new state is passed on; a tap on the row leaves the switch alone, so the opposite
        // of muted_ is passed. Starting from off, both give true. setChecked does not emit
        // clicked, so there is no loop, and no redraw is needed.
        auto flip = [this, sw](bool on) {
            muted_ = on;
            sw->setChecked(on);
            if (args_.setMuted) args_.setMuted(on);
        };
        connect(sw, &QAbstractButton::clicked, this, [sw, flip] { flip(sw->isChecked()); });
        connect(r, &QAbstractButton::clicked, this, [this, flip] { flip(!muted_); });
        col->addLayout(rowWithActions(r, {sw}));
    }
    // Shown whatever the role; openHistory() decides whether the setting can be edited or only
    // read.
    auto* ad = add(QStringLiteral("GroupAutoDelete"), L(QStringLiteral("自动清理聊天记录")));
    ad->setTrailText(autoDeletePhrase(group_.autoDeleteDays));
    ad->setTrail(RowTrail::Chevron);
    connect(ad, &QAbstractButton::clicked, this, [this] { detachTask(openHistory()); });
    auto* pins = add(QStringLiteral("GroupPins"), L(QStringLiteral("置顶消息")));
    pins->setTrailText(QString::number(group_.pins.size()));
    pins->setTrail(RowTrail::Chevron);
    connect(pins, &QAbstractButton::clicked, this, [this] { openPins(); });
    auto* mem = add(QStringLiteral("GroupMembers"), L(QStringLiteral("成员")));
    mem->setTrailText(QString::number(group_.memberCount));
    mem->setTrail(RowTrail::Chevron);
    connect(mem, &QAbstractButton::clicked, this, [this] { openSubPage(routes::kGroupMembers, L(QStringLiteral("成员"))); });

    col->addSpacing(24);
    // The owner dissolves the group and others leave it. leave() asks for the role again when
    // tapped, so its dialog doesn't depend on this label.
    auto* leaveRow = new ListRow(rows.owner ? L(QStringLiteral("解散群组")) : L(QStringLiteral("退出群组")), body_);
    leaveRow->setObjectName(QStringLiteral("GroupLeave"));
    leaveRow->setTitleStyle(&groupLeaveTone, 600);
    connect(leaveRow, &QAbstractButton::clicked, this, [this] { detachTask(leave()); });
    col->addWidget(leaveRow);
    // tabs_ is a QPointer and reads as null if the tabs widget was destroyed, in which case the
    // spacing is left out.
    if (tabs_) col->addSpacing(24);
    endPageBody(col_, body_, tabs_);
    // A busy page takes no second type switch, reset or mute-everyone.
    for (const char* n : {"GroupType", "GroupReset", "GroupMuteAll"})
        if (auto* w = body_->findChild<QWidget*>(QLatin1String(n))) w->setEnabled(!busy_);
}

// Works from the property, not from a stored pointer, because the avatar is created anew on each
// redraw. Returning true consumes the release so that the avatar itself does not handle it too.
bool GroupInfoPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->property("opensAvatarMenu").toBool()) {
        detachTask(avatarMenu());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- loads

QCoro::Task<void> GroupInfoPage::load() {
    QPointer<GroupInfoPage> self(this);
    // The shared pointer is copied into the coroutine frame, which keeps the API object alive
    // during the call even if the page and its args_ are destroyed.
    const std::shared_ptr<SocialApi> api = args_.social;
    if (!api) co_return;
    const QString id = group_.groupID;
    QList<GroupMember> loaded;
    try {
        loaded = co_await api->members(id);
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        // A hidden member list is no news to a member who is not its owner.
        const bool quiet = group_.ownerUserID != args_.myUserID && group_.hidesOtherMembers();
        if (!quiet) showCenterToast(self, e.message());
        co_return;
    }
    if (!self) co_return;
    // Has to be set before roles() is asked below, because the role answers are worked out from
    // members_. An empty list leaves the old member count standing.
    members_ = sortedMembers(loaded);
    // The count in the header follows the list just read (after an invite or a removal made
    // here, the group record still holds the old count), where the list is the whole group.
    if (!members_.isEmpty() && (!group_.hidesOtherMembers() || roles().admin())) group_.memberCount = int(members_.size());
    rebuild();
}

// Fetches the link code and the server's view of whether the group is public. A failure is silent:
// the page keeps what it already shows.
QCoro::Task<void> GroupInfoPage::loadLink() {
    QPointer<GroupInfoPage> self(this);
    const std::shared_ptr<InviteApi> api = args_.invites;
    if (!api) co_return;
    const QString id = group_.groupID;
    GroupLinkState state;
    try {
        state = co_await api->groupLink(id);
    } catch (const ChatApiException&) {
        co_return;
    }
    if (!self) co_return;
    linkCode_ = state.code;
    // A differing type goes through changed(), which redraws and also tells the opener. When only
    // the code is new, a redraw is enough.
    if (state.isPublic != group_.isPublic) {
        GroupRoom::Changes c;
        c.isPublic = state.isPublic;
        changed(group_.copyWith(c));
    } else {
        rebuild();
    }
}

// ---- shared operations

QCoro::Task<void> GroupInfoPage::saveGroup(GroupRoom::Changes changes) {
    QPointer<GroupInfoPage> self(this);
    // One save at a time, in the order asked: each one reads what the last one left.
    while (saving_) {
        co_await qCoro(this, &GroupInfoPage::saveSettled);
        if (!self) co_return;
    }
    saving_ = true;
    const std::shared_ptr<SocialApi> api = args_.social;
    const QString id = group_.groupID;
    GroupRoom saved;
    // The error is held back and not thrown from the handler, because saving_ must be cleared and
    // saveSettled emitted first. Otherwise one refused save would leave later ones waiting
    // forever.
    std::optional<ChatApiException> failed;
    try {
        // The settings travel as one record: written from this page's copy, a pin or policy
        // another admin set since the page opened would be undone. The server's current record
        // is read first and only this change's fields are written onto it.
        const QList<GroupRoom> all = co_await api->groups();
        GroupRoom base = group_;
        for (const GroupRoom& g : all)
            if (g.groupID == id) base = g;
        saved = base.copyWith(changes);
        co_await api->saveGroupPrefs(saved);
    } catch (const ChatApiException& e) {
        failed = e;
    }
    // With the page gone there is no state left to reset, but the caller still learns of a
    // failure.
    if (!self) {
        if (failed) throw *failed;
        co_return;
    }
    saving_ = false;
    if (!failed) {
        // Takes over the whole merged record, so changes made by other admins and read along the
        // way appear here too. On failure the page keeps its old copy.
        group_ = saved;
        rebuild();
    }
    // Emitted after group_ is updated and on failure as well, so the next waiter starts from the
    // settled state. Only the local error is used after this.
    Q_EMIT saveSettled();
    if (failed) throw *failed;
}

// Does nothing when the opener supplied no callback. The text is taken by value so that it lives
// in the coroutine frame while the post is pending.
QCoro::Task<void> GroupInfoPage::tell(QString text) {
    if (args_.postNotice) co_await args_.postNotice(text);
}

// For changes the opener has to hear about; loadLink() and setMode() use it when the group's type
// changes. Other flows assign group_ and redraw without this callback.
void GroupInfoPage::changed(const GroupRoom& room) {
    group_ = room;
    rebuild();
    if (args_.changed) args_.changed(room);
}

// ---- the rows

void GroupInfoPage::copyLink() {
    // The link is worked out at the moment of the tap, so a code changed by a reset or a type
    // switch is the one copied. Without a link nothing happens, not even a message.
    const QString link = roles().link();
    if (link.isEmpty()) return;
    QApplication::clipboard()->setText(link);
    showCenterToast(this, L(QStringLiteral("链接已复制")));
}

QCoro::Task<void> GroupInfoPage::showQr() {
    const QString link = roles().link();
    if (link.isEmpty()) co_return;
    // The caption can be fixed because only a public group has a link, as the choices in setMode()
    // tell the user.
    const QString caption = L(QStringLiteral("公开群"));
    const QString title = group_.title();
    co_await showChannelQr(this, caption, link, title);
}

QCoro::Task<void> GroupInfoPage::share() {
    if (!args_.share) co_return;
    // A copy, so the group being shared stays the same while the call waits, even if a load
    // replaces fields of group_ in the meantime.
    const GroupRoom room = group_;
    co_await args_.share(room);
}

QCoro::Task<void> GroupInfoPage::toggleMute() {
    QPointer<GroupInfoPage> self(this);
    if (!roles().owner() || busy_) co_return;
    // One request at a time (the row is disabled meanwhile), and the answer sets the state it
    // asked for: a second tap read from the unchanged status would send "mute" again and a
    // flip would then show the opposite of what the server holds.
    busy_ = true;
    rebuild();
    const std::shared_ptr<SocialApi> api = args_.social;
    const QString id = group_.groupID;
    // The target is fixed before the wait and reused for the result: from status 0 it is true and
    // success stores 3; from status 3 it is false and success stores 0.
    const bool mute = group_.status != 3;
    std::optional<QString> failure;
    try {
        co_await api->setGroupMuted(id, mute);
    } catch (const ChatApiException& e) {
        failure = e.message();
    }
    if (!self) co_return;
    busy_ = false;
    if (!failure) group_.status = mute ? 3 : 0;
    rebuild();
    if (failure) showCenterToast(self, *failure);
}

QCoro::Task<void> GroupInfoPage::setMode() {
    QPointer<GroupInfoPage> self(this);
    if (!roles().owner() || busy_) co_return;
    QList<KxChoice<bool>> choices;
    choices << KxChoice<bool>{false, L(QStringLiteral("私有群：没有群链接，只能由成员发邀请卡片"))};
    choices << KxChoice<bool>{true, L(QStringLiteral("公开群：拿到群链接或群名片的人都能直接加入"))};
    const QString title = L(QStringLiteral("群类型"));
    const std::optional<bool> choice = co_await showKxChoices<bool>(this, choices, title);
    // An empty optional means dismissed, while a held false means private, so the two need
    // separate tests. Picking the current type ends here. busy_ is tested again after each dialog
    // because another flow may have set it in the meantime.
    if (!self || !choice || *choice == group_.isPublic || busy_) co_return;
    const QString confirmTitle = *choice ? L(QStringLiteral("改为公开群")) : L(QStringLiteral("改为私有群"));
    const QString body = L(QStringLiteral("切换后，之前发出的群链接、二维码和邀请卡片全部失效，别人再点会提示邀请已过期。群里的成员不受影响。"));
    const QString action = L(QStringLiteral("切换"));
    const bool sure = co_await showKxConfirm(this, body, action, confirmTitle);
    if (!self || !sure || busy_ || !args_.invites) co_return;
    busy_ = true;
    rebuild();
    const std::shared_ptr<InviteApi> api = args_.invites;
    const QString id = group_.groupID;
    const bool wanted = *choice;
    try {
        const GroupLinkState state = co_await api->groupMode(id, wanted);
        if (self) {
            linkCode_ = state.code;
            GroupRoom::Changes c;
            c.isPublic = state.isPublic;
            // Cleared before changed(), whose redraw then enables the rows again without waiting
            // for the notice to be posted. The texts follow state.isPublic, the server's answer,
            // and not the value that was asked for.
            busy_ = false;
            changed(group_.copyWith(c));
            const QString notice = state.isPublic ? storeL(QStringLiteral("%s 把本群改为公开群，拿到群链接的人都能加入"), who())
                                                  : storeL(QStringLiteral("%s 把本群改为私有群，之前的群链接和邀请都已失效"), who());
            showCenterToast(self, state.isPublic ? L(QStringLiteral("已改为公开群")) : L(QStringLiteral("已改为私有群")));
            co_await tell(notice);
        }
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
    }
    if (self && busy_) {
        busy_ = false;
        rebuild();
    }
}

QCoro::Task<void> GroupInfoPage::resetInvites() {
    QPointer<GroupInfoPage> self(this);
    if (!roles().owner() || busy_) co_return;
    const QString title = L(QStringLiteral("重置邀请"));
    // A public group gets a new link, so the link and QR code are named; a private one has only
    // invitation cards to invalidate.
    const QString body = group_.isPublic ? L(QStringLiteral("群会换一个新链接，之前的链接、二维码和群名片都会失效。群里的成员不受影响。"))
                                         : L(QStringLiteral("之前发出的邀请卡片都会失效。群里的成员不受影响。"));
    const QString action = L(QStringLiteral("重置"));
    const KxConfirmStyle danger{.danger = true};
    const bool sure = co_await showKxConfirm(this, body, action, title, danger);
    if (!self || !sure || busy_ || !args_.invites) co_return;
    busy_ = true;
    rebuild();
    const std::shared_ptr<InviteApi> api = args_.invites;
    const QString id = group_.groupID;
    try {
        const GroupLinkState state = co_await api->groupReset(id);
        if (self) {
            linkCode_ = state.code;
            showCenterToast(self, L(QStringLiteral("已重置，之前的邀请已失效")));
        }
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
    }
    // Success and failure meet here, so busy_ is released on both paths before the final redraw
    // shows the new code or the unchanged one.
    if (!self) co_return;
    busy_ = false;
    rebuild();
}

QCoro::Task<void> GroupInfoPage::avatarMenu() {
    QPointer<GroupInfoPage> self(this);
    if (!roles().admin()) co_return;
    QList<KxMenuAction> rows;
    // The number is what the menu closes with and what the tests at the end of this method
    // compare. It is captured by value because the tap comes long after this call has returned.
    auto entry = [&rows](const QString& label, int value) {
        KxMenuAction a;
        a.label = label;
        a.onTap = [value](KxMenuHost& menu) { menu.close(value); };
        rows << a;
    };
    entry(L(QStringLiteral("上传图片")), 1);
    entry(L(QStringLiteral("更换背景色")), 2);
    // Offered only while a picture is set, since otherwise the letter avatar is already showing.
    if (!group_.faceURL.isEmpty()) entry(L(QStringLiteral("改回文字头像")), 3);
    const std::optional<int> chosen = co_await showCenterMenu<int>(this, std::move(rows));
    if (!self || !chosen) co_return;
    if (*chosen == 1) co_await uploadGroupPhoto();
    else if (*chosen == 2) co_await pickGroupColor();
    else if (*chosen == 3) co_await letterAvatar();
}

// The shared last step of the three avatar flows. saveGroup() does the redraw, and the notice is
// posted only after the server has accepted the change.
QCoro::Task<void> GroupInfoPage::pictureChange(GroupRoom::Changes changes) {
    QPointer<GroupInfoPage> self(this);
    try {
        co_await saveGroup(changes);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    if (!self) co_return;
    const QString notice = storeL(QStringLiteral("%s 更换了群头像"), who());
    co_await tell(notice);
}

// Picks, crops, uploads and only then saves the address, so the group record never points to a
// picture that failed to upload. Dismissing either of the first two steps ends the flow without a
// message.
QCoro::Task<void> GroupInfoPage::uploadGroupPhoto() {
    QPointer<GroupInfoPage> self(this);
    const QPointer<QWidget> host(this);
    const std::optional<QByteArray> bytes = co_await pickFacePicture(host);
    if (!self || !bytes) co_return;
    CropPageArgs crop;
    crop.bytes = *bytes;
    crop.title = QStringLiteral("裁剪头像");
    const std::optional<QByteArray> png = co_await openCropPage(crop);
    if (!self || !png) co_return;
    const std::shared_ptr<SocialApi> api = args_.social;
    const QByteArray pngBytes = *png;
    const QString type = QStringLiteral("image/png");
    const QString name = QStringLiteral("group.png");
    QString url;
    try {
        url = co_await api->uploadBytes(pngBytes, type, name);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    if (!self) co_return;
    GroupRoom::Changes c;
    c.faceURL = url;
    co_await pictureChange(c);
}

QCoro::Task<void> GroupInfoPage::pickGroupColor() {
    QPointer<GroupInfoPage> self(this);
    const std::optional<int> index = co_await showGroupColorDialog(this);
    if (!self || !index) co_return;
    GroupRoom::Changes c;
    c.colorIndex = *index;
    // The picture is cleared together with the colour change, as in letterAvatar(), so that the
    // chosen colour shows behind the letter.
    c.faceURL = QString();
    co_await pictureChange(c);
}

QCoro::Task<void> GroupInfoPage::letterAvatar() {
    GroupRoom::Changes c;
    c.faceURL = QString();
    co_await pictureChange(c);
}

// The answer goes back to the page opened by openHistory(). Not being an admin and a refused save
// both give false, and the refusal also shows a message here.
QCoro::Task<bool> GroupInfoPage::setAutoDelete(int days) {
    QPointer<GroupInfoPage> self(this);
    if (!roles().admin()) co_return false;
    GroupRoom::Changes c;
    c.autoDeleteDays = days;
    try {
        co_await saveGroup(c);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return false;
    }
    if (!self) co_return true;
    const QString notice = autoDeleteNotice(args_.myName, days);
    co_await tell(notice);
    co_return true;
}

QCoro::Task<void> GroupInfoPage::openHistory() {
    QPointer<GroupInfoPage> self(this);
    const GroupRoles roles = this->roles();
    AutoDeleteArgs a;
    a.days = group_.autoDeleteDays;
    a.editable = roles.admin();
    // Captures the QPointer and not this, because the pick may come after the group page has
    // closed; groupAutoDeleteOf() then answers false.
    a.onPick = [self](int days) { return groupAutoDeleteOf(self, days); };
    // Needs both the role and a callback from the opener. Otherwise onClear stays unset.
    if (roles.canClearMessages() && args_.clearHistory) a.onClear = args_.clearHistory;
    auto* page = new AutoDeletePage(a);
    const QString route = routes::kAutoDelete;
    co_await pushBeside(this, page, route);
}

QCoro::Task<void> GroupInfoPage::leave() {
    QPointer<GroupInfoPage> self(this);
    // Read once, so the title, the warning and the server call agree even if a load changes the
    // role while the dialogs are open.
    const bool owner = roles().owner();
    const QString title = owner ? L(QStringLiteral("解散群组")) : L(QStringLiteral("退出群组"));
    const QString body = owner ? L(QStringLiteral("解散后所有成员都会离开这个群。")) : L(QStringLiteral("退出后需要被重新邀请才能回来。"));
    const QString action = owner ? L(QStringLiteral("解散")) : L(QStringLiteral("退出"));
    const bool sure = co_await confirmTwice(this, body, title, action);
    if (!self || !sure) co_return;
    const std::shared_ptr<SocialApi> api = args_.social;
    const QString id = group_.groupID;
    try {
        if (owner) co_await api->dismissGroup(id);
        else co_await api->quitGroup(id);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    // The true value lets the opener tell a group that was left or dissolved from a plain back,
    // which closes with an empty Value. After a failure the page stays open.
    if (self) closeRoute(self, Value(true));
}

QCoro::Task<void> GroupInfoPage::rename() {
    QPointer<GroupInfoPage> self(this);
    if (!roles().admin()) co_return;
    // Kept from before the dialog: they fill its fields and later decide which notices to post, by
    // which time group_ already holds the new text.
    const QString oldName = group_.name;
    const QString oldIntro = group_.introduction;
    const std::optional<GroupProfileEdit> edit = co_await showGroupProfileDialog(this, oldName, oldIntro);
    // An empty name drops the whole edit, including any change to the introduction.
    if (!self || !edit || edit->name.isEmpty()) co_return;
    const std::shared_ptr<SocialApi> api = args_.social;
    const QString id = group_.groupID;
    SocialApi::GroupInfoSet set;
    set.name = edit->name;
    set.introduction = edit->intro;
    try {
        co_await api->setGroupInfo(id, set);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    if (!self) co_return;
    // The name and introduction go through their own server call and not through saveGroup(), so
    // the page's copy is updated by hand here.
    GroupRoom::Changes c;
    c.name = edit->name;
    c.introduction = edit->intro.trimmed();
    group_ = group_.copyWith(c);
    rebuild();
    const QString name = edit->name;
    // Both sides are trimmed, so adding a trailing space to "Hi" does not count as a change and
    // posts no notice.
    const bool introChanged = edit->intro.trimmed() != oldIntro.trimmed();
    const QString by = who();
    if (name != oldName) {
        const QString notice = storeL(QStringLiteral("%s 修改了群名称为「%s」"), by, name);
        co_await tell(notice);
    }
    // Posting the first notice may have taken long enough for the page to close, and tell() reads
    // args_, so the page is tested again.
    if (!self) co_return;
    if (introChanged) {
        const QString notice = storeL(QStringLiteral("%s 修改了群简介"), by);
        co_await tell(notice);
    }
}

QCoro::Task<void> GroupInfoPage::invite() {
    QPointer<GroupInfoPage> self(this);
    if (!roles().canInvite()) co_return;
    // Membership goes into a set so that each friend is checked by one hash lookup and not by a
    // scan of the member list. The friends keep their original order.
    QSet<QString> inGroup;
    for (const GroupMember& m : members_) inGroup.insert(m.userID);
    QList<Person> candidates;
    for (const Person& p : args_.friends)
        if (!inGroup.contains(p.userID)) candidates << p;
    if (candidates.isEmpty()) {
        showCenterToast(this, L(QStringLiteral("好友都已经在群里")));
        co_return;
    }
    const std::optional<QStringList> chosen = co_await showInviteDialog(this, candidates);
    if (!self || !chosen || chosen->isEmpty() || !args_.invite) co_return;
    const QStringList ids = *chosen;
    try {
        co_await args_.invite(ids);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    // Reads the members again so that the list and the count include the people just invited.
    if (self) co_await load();
}

void GroupInfoPage::openPins() {
    QPointer<GroupInfoPage> self(this);
    // The tap callback is written before the page it must close exists, so it shares this holder,
    // which is filled in just after construction. The inner QPointer turns null if the pins page
    // is destroyed first.
    auto pinsPage = std::make_shared<QPointer<QWidget>>();
    // A tap leaves both pages and opens the chat at the pin; closing the group page is what its
    // back action does, so the opener reloads as it does then.
    auto* page = new GroupPinsPage(pinsInChatOrder(group_.pins), [self, pinsPage](QString id) {
        if (*pinsPage) closeRoute(*pinsPage, Value());
        if (!self) return;
        // Copied out before the close, because closing may destroy the page and args_ with it. The
        // pins page closes first, then this one, and only then does the chat jump to the message.
        const std::function<void(QString)> jump = self->args_.jump;
        closeRoute(self, Value());
        if (jump) jump(id);
    });
    *pinsPage = page;
    // The lambda captures nothing and takes parameters instead: parameters are copied into the
    // coroutine frame, while captures would die with the temporary lambda at the first suspension.
    detachTask([](QPointer<GroupInfoPage> from, QWidget* p) -> QCoro::Task<void> {
        const QString route = QStringLiteral("/group/pins");
        co_await pushBeside(from, p, route);
    }(self, page));
}

void GroupInfoPage::openSubPage(const QString& route, const QString& title) {
    Q_UNUSED(title);
    // Filled by position, so the order must follow the fields of GroupSubPageArgs. The last value
    // is a guarded pointer to this page, which the route factories cast back to build the sub-page
    // from it.
    GroupSubPageArgs a{args_.social, group_, members_, args_.myUserID, args_.mutedMembers, QPointer<QObject>(this)};
    QWidget* page = QzRoutes::make(route, a);
    // A factory may decline, as the permissions one does for someone who is not an admin; then
    // nothing opens.
    if (!page) return;
    detachTask([](QPointer<GroupInfoPage> self, QWidget* p, QString name) -> QCoro::Task<void> {
        co_await pushBeside(self, p, name);
    }(QPointer<GroupInfoPage>(this), page, route));
}

void installGroupPages() {
    QzRoutes::set(routes::kGroupMembers, [](const std::any& args) -> QWidget* {
        // The pointer form of any_cast gives null for another type where the reference form would
        // throw. A wrong argument and an already closed group page both end as a null page.
        const auto* a = std::any_cast<GroupSubPageArgs>(&args);
        auto* page = a ? qobject_cast<GroupInfoPage*>(a->owner.data()) : nullptr;
        return page ? page->makeMemberBrowser() : nullptr;
    });
    QzRoutes::set(routes::kGroupPermissions, [](const std::any& args) -> QWidget* {
        const auto* a = std::any_cast<GroupSubPageArgs>(&args);
        auto* page = a ? qobject_cast<GroupInfoPage*>(a->owner.data()) : nullptr;
        // The role is asked again at opening time, since it may have changed after the row was
        // drawn.
        return page && page->roles().admin() ? page->makePermissions() : nullptr;
    });
}

} // namespace qz
