/*
 * Builds the page for one person and runs the relation actions on it. The constructor copies the
 * opener's flags into members, draws once from them, then starts three server reads; each one that
 * succeeds overwrites part of that state and draws again. Widgets come out of rebuild(), and
 * peerRelation() alone decides which actions it offers. The actions are coroutines that check a
 * QPointer after a wait before they touch the page again: block, unblock and delete end by closing
 * it with a result word, while remark and add-friend leave it open. Route registration and the
 * text dialog shared with the device page follow at the end.
 */
#include "social_pages.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPainterPath>
#include <QPainter>
#include <QVBoxLayout>

#include "accountviews/auth_parts.h"
#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/detached_task.h"
#include "base/person_color.h"
#include "front/moments_routes.h"
#include "info_pages.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_text.h"
#include "kit/kx_style_views.h"
#include "kit/fold_layout.h"
#include "kit/moment_menu.h"
#include "kit/page_routes.h"
#include "profile_pages.h"
#include "qr_card.h"
#include "social_pages_lists.h"
#include "server/chat_api.h"

namespace qz {

namespace {

// The function-local static is built on first use, so an installer called during another unit's
// static initialisation still finds a live object.
PeerTabsMaker& peerTabsMakerRef() {
    static PeerTabsMaker maker;
    return maker;
}

// The moments page opens beside the person page and hands nothing back.
QCoro::Task<void> openPeerMoments(QWidget* from, QWidget* page) {
    const QString name = routes::kUserMoments;
    const Value closed = co_await pushBeside(from, page, name);
    Q_UNUSED(closed);
}

// An empty own ID gives false at once, so a page opened without a known account never counts as
// dropped, whatever the list holds.
bool droppedBy(const Person& p, const QString& myID) { return !myID.isEmpty() && p.dropped.contains(myID); }

ListRow* actionRow(QWidget* parent, const QString& name, const QString& title, ToneFn color, int weight) {
    auto* row = new ListRow(title, parent);
    row->setObjectName(name);
    row->setTitleStyle(std::move(color), weight);
    return row;
}

// The title bar's moments-permissions button: three dots in a round hover tint.
class PeerDotsButton : public KxHoverButton {
public:
    explicit PeerDotsButton(QWidget* parent) : KxHoverButton(parent) {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The disc is filled only under the mouse or while pressed, and before the dots, which
        // would otherwise be covered by it.
        if (underMouse() || isDown()) {
            p.setBrush(Kx::hover(this));
            p.drawEllipse(QRectF(rect()));
        }
        p.setBrush(Kx::ink(this));
        const QPointF c = QRectF(rect()).center();
        // The centres lie 6 px left of, on and 6 px right of the middle. With radius 2 each dot is
        // 4 px wide, which leaves gaps of 2 px.
        for (int i = -1; i <= 1; ++i) p.drawEllipse(c + QPointF(i * 6.0, 0), 2.0, 2.0);
    }
};

// The check box in front of a moments switch, ticked when the switch is on. Drawn in strokes of
// one colour: the menu tints its icons, which would fill a solid box over its tick.
QIcon peerSwitchBox(bool on) {
    QPixmap pm(QSize(48, 48));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8A, 0x8A, 0x8E), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The box runs from 8.75 to 8.75 + 30.5 = 39.25, so it is centred on 24 in the 48 px picture.
    // The 3.5 px stroke adds 1.75 on each side, which puts the outer edge at 7 and 41.
    p.drawRoundedRect(QRectF(8.75, 8.75, 30.5, 30.5), 6, 6);
    if (on) {
        p.setPen(QPen(QColor(0x8A, 0x8A, 0x8E), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(15, 24.5);
        tick.lineTo(21.5, 31);
        tick.lineTo(33, 18);
        p.drawPath(tick);
    }
    // Painting has to end before the pixmap goes into the icon: a QPixmap should not be copied
    // while a painter is active on it.
    p.end();
    return QIcon(pm);
}

} // namespace

// Pure function of its flags, so the rules can be tested without a page. Example: blocked,
// stillFriend and not droppedMe gives blockedChat with shared media; set droppedMe as well and it
// becomes blockedApply without shared media.
PeerRelation peerRelation(bool givenFriend, bool blocked, bool stillFriend, bool droppedMe, bool hasHub, bool deletedName) {
    PeerRelation r;
    // The button needs the friend flag, the row below does not: a stranger who is not blocked gets
    // the moments row but no permissions button. A deleted name takes away the row alone.
    r.momentsButton = hasHub && givenFriend && !blocked;
    r.momentsRow = hasHub && !blocked && !deletedName;
    // Only a blocked person can reach this case. Both server answers must agree, as either side
    // having ended the friendship means that lifting the block needs a new request.
    const bool canOpenChat = blocked && stillFriend && !droppedMe;
    if (blocked) r.actions = canOpenChat ? PeerActions::blockedChat : PeerActions::blockedApply;
    else r.actions = givenFriend ? PeerActions::friendActions : PeerActions::addFriend;
    r.sharedMedia = !blocked || canOpenChat;
    return r;
}

// Takes effect for pages built afterwards. The constructor is the only place that asks the maker,
// so an open page keeps the tabs it has. An empty function uninstalls it.
void setPeerTabsMaker(PeerTabsMaker maker) { peerTabsMakerRef() = std::move(maker); }

namespace {
PeerFollower& peerFollowerRef() {
    static PeerFollower follower;
    return follower;
}
} // namespace

// Like the tabs maker, the follower is consulted once per page, at the end of its constructor;
// pages that are already open are not told about a new one.
void setPeerFollower(PeerFollower follower) { peerFollowerRef() = std::move(follower); }

// The order matters: members first, then the bar with its button, then the column, then rebuild(),
// which reads all of them.
PeerPage::PeerPage(PeerPageArgs args, QWidget* tabs, QWidget* parent) : QWidget(parent), args_(std::move(args)), tabs_(tabs) {
    setObjectName(QStringLiteral("PeerPage"));
    person_ = args_.person;
    blocked_ = args_.blocked;
    friend_ = args_.isFriend;
    // A first guess from the opener. loadRelation() later replaces stillFriend_ but leaves friend_
    // alone, so what an unblocked person is offered follows the opener or followFriends(), not
    // that read.
    stillFriend_ = args_.isFriend;
    autoDeleteDays_ = args_.autoDeleteDays;
    // Tabs passed by the caller win. The maker is tested before the call because calling an empty
    // std::function throws.
    if (!tabs_ && args_.shared && peerTabsMakerRef()) tabs_ = peerTabsMakerRef()(args_);
    if (tabs_) {
        // Reparenting is what makes the page the owner. The tabs stay hidden until rebuild() has
        // decided whether the relation shows them.
        tabs_->setParent(this);
        tabs_->hide();
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new PageTopBar(L(QStringLiteral("个人资料")), this);
    bar->setObjectName(QStringLiteral("PeerPageBar"));
    connect(bar, &PageTopBar::back, this, [this] { closeRoute(this, Value()); });
    // The button is created once, here; rebuild() only shows or hides it. Anything that uses
    // momentsButton_ must therefore allow for null.
    if (args_.moments && args_.isFriend) {
        momentsButton_ = new PeerDotsButton(bar);
        momentsButton_->setObjectName(QStringLiteral("PeerMomentsMenu"));
        momentsButton_->setToolTip(L(QStringLiteral("朋友圈权限")));
        auto* dots = static_cast<QAbstractButton*>(momentsButton_);
        connect(dots, &QAbstractButton::clicked, this, [this, dots] { detachTask(momentsMenu(QPointer<QWidget>(dots))); });
        bar->addAction(momentsButton_);
    }
    outer->addWidget(bar);
    const PageColumn column = addPageColumn(this, 0, QMargins(0, 0, 0, 16));
    col_ = column.col;
    // Draw before the reads start, so the opener's data is on screen while the server is asked.
    // The three reads may finish in any order; loadProfile() and loadRelation() both set
    // droppedMe_, by the same rule from the same lookup.
    rebuild();
    detachTask(loadProfile());
    detachTask(loadBlocked());
    detachTask(loadRelation());
    // Called last, so the follower receives a page whose members and first body are already in
    // place.
    if (peerFollowerRef()) peerFollowerRef()(this, args_);
}

// Only raises the relation: a person missing from the list changes nothing, so this never turns a
// friend into a stranger. The early return avoids a redraw when nothing is new, for instance a
// listed remark "Ann " against a stored "Ann". It also ends the round quickly if a remark saved on
// this page comes back through the list.
void PeerPage::followFriends(const QList<Person>& friends) {
    for (const Person& p : friends) {
        if (p.userID != person_.userID) continue;
        if (friend_ && stillFriend_ && p.remark.trimmed() == person_.remark) return;
        friend_ = true;
        stillFriend_ = true;
        person_.remark = p.remark.trimmed();
        rebuild();
        return;
    }
}

// Worked out on each call and not cached, so it reflects the members as they are at that moment.
// Code that needs one stable answer across a wait must store it, as unblock() does.
PeerRelation PeerPage::relation() const {
    return peerRelation(friend_, blocked_, stillFriend_, droppedMe_, args_.moments != nullptr, isDeletedName(person_.nickname));
}

void PeerPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// Hides QWidget::close() inside this class: a call with a word ends the route, and the word is
// what the opener acts on.
void PeerPage::close(const QString& result) { closeRoute(this, Value(result)); }

// Redraws the body from the members instead of patching single rows, so a change must be written
// to the members before this is called. The lambdas connected below capture this pass's face,
// title and ID; they stay current because a change of the person is followed by another rebuild().
void PeerPage::rebuild() {
    QVBoxLayout* col = renewPageBody(this, col_, body_, tabs_, QStringLiteral("PeerPageBody"), 24);
    const PeerRelation rel = relation();
    // The blocked flag moves once the server's blacklist is read.
    if (momentsButton_) momentsButton_->setVisible(rel.momentsButton);
    const QString title = person_.title();
    const QString face = person_.faceURL.trimmed();
    // The prefix also covers "https". A face given in another form is still handed to the avatar,
    // but offers no large view.
    const bool bigFace = face.startsWith(QLatin1String("http"));

    auto* avatar = new KxAvatar(KxAvatar::Fields{.name = title, .radius = 42, .faceURL = face, .color = personColor(person_.userID)}, body_);
    avatar->setObjectName(QStringLiteral("PeerFace"));
    col->addWidget(avatar, 0, Qt::AlignHCenter);
    if (bigFace) {
        auto* view = new PlainTextButton(L(QStringLiteral("查看大图")), 14, 500, &Kx::accentTone, body_);
        view->setObjectName(QStringLiteral("PeerViewFace"));
        connect(view, &QAbstractButton::clicked, this, [this, face, title] { openFace(this, face, title); });
        col->addWidget(view, 0, Qt::AlignHCenter);
        avatar->setCursor(Qt::PointingHandCursor);
        // The avatar's clicks are caught by the page's eventFilter(), which recognises it by the
        // opensFace property. Without the property the filter would let the click through.
        avatar->installEventFilter(this);
        avatar->setProperty("opensFace", true);
    }
    col->addSpacing(10);
    auto* name = new ToneLabel(title, 22, 700, &Kx::ink, Qt::AlignHCenter, 0, body_);
    name->setObjectName(QStringLiteral("PeerName"));
    name->setTextFormat(Qt::PlainText);
    col->addWidget(name);
    col->addSpacing(6);
    const QString bio = person_.bio.trimmed();
    // An empty or blank bio is replaced by a placeholder in the weaker tone, so it does not read
    // as the person's own words.
    auto* sign = new ToneLabel(bio.isEmpty() ? L(QStringLiteral("没有个性签名")) : bio, 15, 400, bio.isEmpty() ? &Kx::sub : &Kx::ink,
                               Qt::AlignHCenter, 1.35, body_);
    sign->setObjectName(QStringLiteral("PeerBio"));
    sign->setWordWrap(true);
    col->addWidget(sign);
    col->addSpacing(12);

    const QString publicID = person_.publicID();
    auto* idRow = new ListRow(L(QStringLiteral("用户 ID")), body_);
    idRow->setObjectName(QStringLiteral("PeerID"));
    idRow->setSubtitle(publicID, &Kx::sub);
    connect(idRow, &QAbstractButton::clicked, this, [this] { copyID(); });
    auto* qr = new PlainTextButton(L(QStringLiteral("二维码")), 14, 500, &Kx::accentTone, body_);
    qr->setObjectName(QStringLiteral("PeerQr"));
    qr->setToolTip(L(QStringLiteral("二维码")));
    connect(qr, &QAbstractButton::clicked, this, [this, title, publicID] {
        detachTask(showUserQr(this, args_.social, title, publicID, person_.userID));
    });
    col->addLayout(rowWithActions(idRow, {qr}));

    if (rel.momentsRow && momentsRowMaker()) {
        // The callback goes to a row built elsewhere, so it holds a QPointer rather than a bare
        // this and does nothing once the page is gone.
        QPointer<PeerPage> self(this);
        if (QWidget* row = momentsRowMaker()(args_.moments, person_.userID, [self] {
                if (self) self->openMoments();
            })) {
            row->setParent(body_);
            row->setObjectName(QStringLiteral("PeerMoments"));
            col->addWidget(row);
        }
    }
    // The callback doubles as the switch for this row: an opener that passes none gets a page
    // without auto-delete.
    if (args_.onAutoDelete) {
        auto* ad = new ListRow(L(QStringLiteral("自动清理聊天记录")), body_);
        ad->setObjectName(QStringLiteral("PeerAutoDelete"));
        ad->setTrailText(autoDeletePhrase(autoDeleteDays_));
        ad->setTrail(RowTrail::Chevron);
        connect(ad, &QAbstractButton::clicked, this, [this] { detachTask(openAutoDelete()); });
        col->addWidget(ad);
    }
    col->addSpacing(8);
    switch (rel.actions) {
    // This case is blockedApply plus one row in front, hence the fall through to the unblock row.
    // A break here would leave a blocked friend with no way to be unblocked.
    case PeerActions::blockedChat: {
        auto* chat = actionRow(body_, QStringLiteral("PeerOpenChat"), L(QStringLiteral("查看会话记录")), &Kx::accentTone, 600);
        connect(chat, &QAbstractButton::clicked, this, [this] {
            // With an openChat callback the opener handles the chat and this page does not close
            // itself; without one it closes with "chat" and the opener acts on that.
            if (args_.openChat) args_.openChat(person_.userID);
            else close(QStringLiteral("chat"));
        });
        col->addWidget(chat);
        [[fallthrough]];
    }
    case PeerActions::blockedApply: {
        auto* un = actionRow(body_, QStringLiteral("PeerUnblock"), L(QStringLiteral("解除黑名单")), &Kx::accentTone, 400);
        connect(un, &QAbstractButton::clicked, this, [this] { detachTask(unblock()); });
        col->addWidget(un);
        break;
    }
    case PeerActions::addFriend: {
        auto* add = actionRow(body_, QStringLiteral("PeerAddFriend"), L(QStringLiteral("添加好友")), &Kx::accentTone, 600);
        connect(add, &QAbstractButton::clicked, this, [this] { detachTask(addFriend()); });
        col->addWidget(add);
        break;
    }
    case PeerActions::friendActions: {
        auto* rm = new ListRow(L(QStringLiteral("设置备注")), body_);
        rm->setObjectName(QStringLiteral("PeerRemark"));
        const QString remarkNow = person_.remark.trimmed();
        rm->setSubtitle(remarkNow.isEmpty() ? L(QStringLiteral("未设置")) : remarkNow, &Kx::sub);
        connect(rm, &QAbstractButton::clicked, this, [this] { detachTask(remark()); });
        col->addWidget(rm);
        auto* del = actionRow(body_, QStringLiteral("PeerDelete"), L(QStringLiteral("删除好友")), &Kx::dangerTone, 600);
        connect(del, &QAbstractButton::clicked, this, [this] { detachTask(removeFriend()); });
        col->addWidget(del);
        auto* bl = actionRow(body_, QStringLiteral("PeerBlock"), L(QStringLiteral("加入黑名单")), &Kx::dangerTone, 400);
        connect(bl, &QAbstractButton::clicked, this, [this] { detachTask(block()); });
        col->addWidget(bl);
        break;
    }
    }
    // The band has the same condition as the tabs handed over below, so the separator does not
    // appear without them.
    if (tabs_ && rel.sharedMedia) {
        col->addSpacing(8);
        auto* band = new QWidget(body_);
        band->setObjectName(QStringLiteral("PeerBand"));
        band->setFixedHeight(8);
        // A plain QWidget paints its palette's Window colour only with this set; without it the
        // band would be invisible.
        band->setAutoFillBackground(true);
        QPalette pal = band->palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(Kx::darkOf(this) ? 0xFF0E1621 : 0xFFF4F4F5));
        band->setPalette(pal);
        col->addWidget(band);
    }
    // tabs_ is a QPointer, so a tab area deleted elsewhere reads as null here. Null is also passed
    // when the relation hides shared media, while the page keeps the widget for a later rebuild().
    endPageBody(col_, body_, tabs_ && rel.sharedMedia ? tabs_.data() : nullptr);
}

// Acts on the release of any mouse button. The face and title are read from person_ at the time of
// the click. Returning true ends the event here; everything else goes on to the base class.
bool PeerPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->property("opensFace").toBool()) {
        openFace(this, person_.faceURL.trimmed(), person_.title());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Both ways out are silent: no hub, or no page for the route.
void PeerPage::openMoments() {
    if (!args_.moments) return;
    const UserMomentsArgs a{args_.moments, person_.userID, person_.nickname, person_.faceURL, person_.bio, true};
    QWidget* page = QzRoutes::make(routes::kUserMoments, a);
    if (page) detachTask(openPeerMoments(this, page));
}

// Reads the current permissions, shows them as two switches and sends the one that was picked. The
// page, the hub and the button can each go away during a wait, so all three are held by QPointer.
QCoro::Task<void> PeerPage::momentsMenu(QPointer<QWidget> button) {
    QPointer<PeerPage> self(this);
    QPointer<MomentsHub> hub(args_.moments);
    if (!hub || !button) co_return;
    // Measured before the first wait, while the button is known to exist. Afterwards only the
    // rectangle is needed.
    const QRect anchor = momentAnchor(button);
    const QString id = person_.userID;
    MomentPrefs prefs;
    try {
        prefs = co_await hub->prefs();
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    if (!self || !hub) co_return;
    const bool blocks = prefs.blocks(id);
    const bool mutes = prefs.mutes(id);
    QList<MomentMenuItem> items;
    items << MomentMenuItem{QStringLiteral("block"), peerSwitchBox(blocks), L(QStringLiteral("不让他（她）看我的朋友圈")), false};
    items << MomentMenuItem{QStringLiteral("mute"), peerSwitchBox(mutes), L(QStringLiteral("不看他（她）的朋友圈")), false};
    const std::optional<QVariant> chosen = co_await showMomentMenu(self, anchor, items);
    if (!self || !hub || !chosen) co_return;
    const QString value = chosen->toString();
    // Lets only the two known words through, because the choices below treat whatever is not
    // "block" as "mute".
    if (value != u"block" && value != u"mute") co_return;
    // Picking a switch flips it. If the person is blocked already, on is false and the key sent is
    // "blockDel"; if not yet muted, picking mute sends "muteAdd". The value is the person's ID in
    // both cases.
    const bool on = !(value == u"block" ? blocks : mutes);
    Json change = Json::object();
    change[(value + (on ? QStringLiteral("Add") : QStringLiteral("Del"))).toStdString()] = id.toStdString();
    try {
        co_await hub->setPrefs(change);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    if (!self) co_return;
    QString toast;
    if (value == u"block") toast = on ? L(QStringLiteral("他（她）看不到你的朋友圈了")) : L(QStringLiteral("他（她）可以看你的朋友圈了"));
    else toast = on ? L(QStringLiteral("不再看他（她）的朋友圈")) : L(QStringLiteral("会看到他（她）的朋友圈"));
    showCenterToast(self, toast);
}

void PeerPage::copyID() {
    QApplication::clipboard()->setText(person_.publicID());
    showCenterToast(this, L(QStringLiteral("已复制用户 ID")));
}

// Takes the server's profile but keeps what the page knew where the answer is blank: nickname and
// face survive an empty value, the bio does not. The remark is always the page's own, even if the
// loaded person carries one, so a late answer cannot undo one saved here.
void PeerPage::applyProfile(const Person& loaded) {
    const Person before = person_;
    person_ = loaded;
    if (loaded.nickname.trimmed().isEmpty()) person_.nickname = before.nickname;
    if (loaded.faceURL.trimmed().isEmpty()) person_.faceURL = before.faceURL;
    person_.remark = before.remark;
}

// Failure is silent, as the page already shows the opener's data. The local shared_ptr keeps the
// API object alive during the wait even if the page is destroyed.
QCoro::Task<void> PeerPage::loadProfile() {
    QPointer<PeerPage> self(this);
    const std::shared_ptr<SocialApi> api = args_.social;
    if (!api) co_return;
    const QString id = args_.person.userID;
    std::optional<Person> found;
    try {
        found = co_await api->findUser(id);
    } catch (const ChatApiException&) {
        co_return;
    }
    if (!self || !found) co_return;
    applyProfile(*found);
    droppedMe_ = droppedBy(*found, args_.myUserID);
    rebuild();
}

// On failure the opener's flag stands. A successful answer decides both ways: an empty list, or
// one without this person, clears blocked_.
QCoro::Task<void> PeerPage::loadBlocked() {
    QPointer<PeerPage> self(this);
    const std::shared_ptr<SocialApi> api = args_.social;
    if (!api) co_return;
    QList<Person> listed;
    try {
        listed = co_await api->blacklist();
    } catch (const ChatApiException&) {
        co_return;
    }
    if (!self) co_return;
    bool on = false;
    for (const Person& p : listed) on = on || p.userID == person_.userID;
    blocked_ = on;
    rebuild();
}

// Collects both answers in locals and stores them together, so if the second call fails
// stillFriend_ is not changed either. With no own ID the lookup is skipped and the person counts
// as not having dropped the account; a user who is not found counts the same.
QCoro::Task<void> PeerPage::loadRelation() {
    QPointer<PeerPage> self(this);
    const std::shared_ptr<SocialApi> api = args_.social;
    if (!api) co_return;
    const QString id = args_.person.userID;
    const QString me = args_.myUserID;
    bool still = false;
    bool dropped = false;
    try {
        still = co_await api->isStillFriend(id);
        if (!me.isEmpty()) {
            const std::optional<Person> p = co_await api->findUser(id);
            dropped = p && droppedBy(*p, me);
        }
    } catch (const ChatApiException&) {
        co_return;
    }
    if (!self) co_return;
    stillFriend_ = still;
    droppedMe_ = dropped;
    rebuild();
}

// Closes with "block" only after the server has accepted. A refusal shows its message and leaves
// the page open, so the user can try again.
QCoro::Task<void> PeerPage::block() {
    QPointer<PeerPage> self(this);
    const QString title = L(QStringLiteral("加入黑名单"));
    const QString body = L(QStringLiteral("双方都不能再发消息。对方会从聊天列表和好友里消失，聊天记录会保留。"));
    const QString ok = L(QStringLiteral("确定"));
    const bool sure = co_await showKxConfirm(this, body, ok, title);
    if (!sure || !self) co_return;
    const std::shared_ptr<SocialApi> api = args_.social;
    const QString id = person_.userID;
    try {
        co_await api->block(id);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    if (self) close(QStringLiteral("block"));
}

QCoro::Task<void> PeerPage::unblock() {
    QPointer<PeerPage> self(this);
    // Read once, before the dialog. A server read that ends while the dialog is open could change
    // relation(); the stored value keeps the later step in line with the text the user agreed to.
    const bool apply = relation().actions == PeerActions::blockedApply;
    const QString title = L(QStringLiteral("解除黑名单"));
    const QString body = apply ? L(QStringLiteral("对方已将你删除。解除黑名单会同时向对方发出好友申请。"))
                               : L(QStringLiteral("解除后可以继续联系，之前的聊天记录还在。"));
    const QString ok = L(QStringLiteral("确定"));
    const bool sure = co_await showKxConfirm(this, body, ok, title);
    if (!sure || !self) co_return;
    const std::shared_ptr<SocialApi> api = args_.social;
    const QString id = person_.userID;
    try {
        co_await api->unblock(id);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    // Sent only after the unblock has gone through. Whether the request succeeds or is refused,
    // the page still closes with "unblock", because that part is done.
    if (apply) {
        const QString greeting = args_.greeting;
        try {
            co_await api->addFriend(id, greeting);
        } catch (const ChatApiException& e) {
            // The unblock stands; the refused request is only told.
            if (self) showCenterToast(self, e.message());
        }
    }
    if (self) close(QStringLiteral("unblock"));
}

// Asks twice because the chat history goes too. Declining either dialog ends the coroutine before
// the server is contacted.
QCoro::Task<void> PeerPage::removeFriend() {
    QPointer<PeerPage> self(this);
    const KxConfirmStyle danger{.danger = true};
    const QString t1 = L(QStringLiteral("删除好友"));
    const QString b1 = L(QStringLiteral("删除后，对方的好友列表里也不会再有你。"));
    const QString a1 = L(QStringLiteral("删除"));
    const bool first = co_await showKxConfirm(this, b1, a1, t1, danger);
    if (!first || !self) co_return;
    const QString t2 = L(QStringLiteral("再次确认"));
    const QString b2 = L(QStringLiteral("本操作会同时清除聊天记录"));
    const QString a2 = L(QStringLiteral("删除好友"));
    const bool second = co_await showKxConfirm(this, b2, a2, t2, danger);
    if (!second || !self) co_return;
    const std::shared_ptr<SocialApi> api = args_.social;
    const QString id = person_.userID;
    try {
        // The note goes first: once the friendship is gone the peer can no longer be told why.
        co_await api->noteFriendRemoved(id);
        // Both calls share one try block, so a failed note skips the deletion and the friendship
        // stays as it was.
        co_await api->deleteFriend(id);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    if (self) close(QStringLiteral("wipe"));
}

QCoro::Task<void> PeerPage::remark() {
    QPointer<PeerPage> self(this);
    const QString current = person_.remark;
    const std::optional<QString> typed = co_await showRemarkDialog(this, current);
    // No value means cancelled. An empty text is a real answer and clears the remark.
    if (!typed || !self) co_return;
    const std::shared_ptr<SocialApi> api = args_.social;
    const QString id = person_.userID;
    const QString text = *typed;
    try {
        co_await api->setRemark(id, text);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    if (!self) co_return;
    // The page keeps the trimmed text, so an entry of spaces alone becomes empty and is reported
    // as cleared. This is also the form in which followFriends() compares remarks.
    person_.remark = text.trimmed();
    showCenterToast(this, person_.remark.isEmpty() ? L(QStringLiteral("已清除备注")) : L(QStringLiteral("备注已保存")));
    rebuild();
    // The chat's row and header name the friend by the remark now, not once the page is left.
    emit remarkSaved(person_.userID, person_.remark);
}

// The relation members are not touched on success: the other side still has to accept, and
// followFriends() is what turns the page into a friend's page.
QCoro::Task<void> PeerPage::addFriend() {
    QPointer<PeerPage> self(this);
    const std::shared_ptr<SocialApi> api = args_.social;
    const QString id = person_.userID;
    const QString greeting = args_.greeting;
    try {
        co_await api->addFriend(id, greeting);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    if (self) showCenterToast(self, L(QStringLiteral("已发送好友申请")));
}

QCoro::Task<void> PeerPage::openAutoDelete() {
    QPointer<PeerPage> self(this);
    if (!args_.onAutoDelete) co_return;
    AutoDeleteArgs a;
    a.days = autoDeleteDays_;
    a.editable = true;
    a.note = L(QStringLiteral("两个人共用这个时间，到期后消息和小提示都会清掉"));
    // A copy of the callback, so a pick made on the auto-delete page still reaches the chat if
    // this page is gone by then.
    const auto apply = args_.onAutoDelete;
    // The row follows the chat only once the chat has taken the new period.
    a.onPick = [self, apply](int days) -> QCoro::Task<bool> {
        const bool took = co_await apply(days);
        if (took && self) {
            self->autoDeleteDays_ = days;
            self->rebuild();
        }
        co_return took;
    };
    auto* page = new AutoDeletePage(a);
    const QString route = routes::kAutoDelete;
    co_await pushBeside(this, page, route);
}

void installPeoplePages() {
    installSocialSettingsPages();
    // The pointer form of any_cast gives null for a wrong type instead of throwing, so a route
    // opened with other arguments yields no page.
    QzRoutes::set(routes::kPeer, [](const std::any& args) -> QWidget* {
        const auto* a = std::any_cast<PeerPageArgs>(&args);
        return a ? new PeerPage(*a) : nullptr;
    });
    QzRoutes::set(routes::kAutoDelete, [](const std::any& args) -> QWidget* {
        const auto* a = std::any_cast<AutoDeleteArgs>(&args);
        return a ? new AutoDeletePage(*a) : nullptr;
    });
}

// ---- the remark dialog

QCoro::Task<std::optional<QString>> showTextDialog(QWidget* context, TextDialogFields fields) {
    // Without a window to sit on, the dialog reports the same as a cancel.
    if (!context || !context->window()) co_return std::nullopt;
    KxAnswer answer;
    // The dialog receives the address of answer, which lives in this coroutine's frame. The frame
    // therefore has to stay suspended in wait() until the dialog is done with it.
    auto* dialog = new KxDialog(context->window(), &answer, fields.title, QColor::fromRgba(KxRgb::dialogBarrier), true);
    auto* field = new QLineEdit;
    field->setObjectName(fields.fieldName);
    field->setText(fields.text);
    field->setPlaceholderText(fields.placeholder);
    field->setMaxLength(fields.maxLength);
    dialog->addContent(field);
    // Cancel answers with an invalid QVariant. Its toString() is empty and so differs from "save",
    // which sends it down the path for no result.
    dialog->addButton(L(QStringLiteral("取消")), QVariant());
    dialog->addButton(L(QStringLiteral("保存")), QStringLiteral("save"), false, true);
    // The text is kept here: the field goes with the dialog.
    auto text = std::make_shared<QString>(fields.text);
    // The signal is connected after setText(), so it reports only later edits. That is why text
    // starts out as a copy of the initial value: saving without typing returns it unchanged.
    QObject::connect(field, &QLineEdit::textChanged, dialog, [text](const QString& t) { *text = t; });
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog] { dialog->finish(QStringLiteral("save")); });
    dialog->open();
    field->setFocus();
    const QVariant v = co_await answer.wait();
    if (v.toString() != QLatin1String("save")) co_return std::nullopt;
    co_return *text;
}

QCoro::Task<std::optional<QString>> showRemarkDialog(QWidget* context, QString current) {
    TextDialogFields fields{.title = L(QStringLiteral("好友备注")), .fieldName = QStringLiteral("RemarkField"), .text = current,
                            .placeholder = L(QStringLiteral("只有你能看到")), .maxLength = 32};
    std::optional<QString> typed = co_await showTextDialog(context, std::move(fields));
    co_return typed;
}

} // namespace qz
