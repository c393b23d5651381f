// The friend requests page, the group list and the blacklist.

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include <QCoro/QCoroSignal>

#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/alert_line.h"
#include "base/l10n.h"
#include "base/detached_task.h"
#include "clock.h"
#include "kit/fold_layout.h"
#include "kit/kx_page.h"
#include "kit/kx_style.h"
#include "server/chat_api.h"
#include "server/social_api.h"
#include "social_pages.h"
#include "social_pages_lists.h"

namespace qz {

// Builds the page's outer vertical layout: the bar first, then the centred column that is returned
// for tabs or a search field. The page must not have a layout yet, since the new one is installed
// on it, and barOut is written without a check, so it must point to a variable.
QVBoxLayout* socialPageColumn(QWidget* page, const QString& title, KxPageBar** barOut) {
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new KxPageBar(title, page);
    col->addWidget(bar);
    *barOut = bar;
    // The list scrolls by itself, in the settings pages' centred column.
    QVBoxLayout* column = addKxPageColumn(page, kKxPageColumn, QMargins(), false).col;
    column->setSpacing(0);
    // The list below takes the height.
    col->setStretch(col->count() - 1, 0);
    return column;
}

// Finds the outer layout through page->layout(), so socialPageColumn() has to run first; without a
// QVBoxLayout on the page the list is not added to any layout. Stretch 1 gives the list the height
// that the bar and the column leave.
void addSocialList(QWidget* page, SocialList* list) {
    if (auto* outer = qobject_cast<QVBoxLayout*>(page->layout())) outer->addWidget(list, 1);
}

namespace {

// Draws a magnifying glass in an 18 by 18 logical square, which is 36 pixels at ratio 2. The ring
// is centred at 7.5 with radius 4.5; the handle starts at 10.5, 10.5, about 4.24 from that centre,
// so it begins under the ring's stroke and leaves no gap.
QIcon socialSearchIcon(const QColor& ink) {
    QPixmap pix(36, 36);
    // Set before the painter opens, so that the coordinates below are logical ones and not pixels.
    pix.setDevicePixelRatio(2);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(3, 3, 9, 9));
    p.drawLine(QPointF(10.5, 10.5), QPointF(15, 15));
    return QIcon(pix);
}

} // namespace

void FriendAppliesPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }
void GroupListPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }
void BlacklistPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// ---- friend requests

QString requestStatus(const FriendRequest& r, bool incoming) {
    if (r.handleResult == 1) return incoming ? L(QStringLiteral("已同意")) : L(QStringLiteral("对方已同意"));
    if (r.handleResult == -1) return incoming ? L(QStringLiteral("已拒绝")) : L(QStringLiteral("对方已拒绝"));
    // Every value but 1 and -1 counts as waiting. render() asks for this status just for rows
    // without buttons.
    return incoming ? L(QStringLiteral("待同意")) : L(QStringLiteral("等待验证"));
}

// The sides are told apart by which end of the request is myID. Order is kept, and render() relies
// on that to match rows with requests by index.
QList<FriendRequest> requestsOfTab(const QList<FriendRequest>& all, const QString& myID, bool incoming) {
    QList<FriendRequest> out;
    for (const FriendRequest& r : all)
        if ((incoming ? r.toUserID : r.fromUserID) == myID) out << r;
    return out;
}

// Builds the widgets, then starts the refresh timer and the first load. The load comes last
// because it ends in render(), which uses the tabs and the list.
FriendAppliesPage::FriendAppliesPage(std::shared_ptr<SocialApi> social, QString myID, Answer onAnswer, QWidget* parent)
    : QWidget(parent), social_(std::move(social)), myID_(std::move(myID)), answer_(std::move(onAnswer)) {
    setObjectName(QStringLiteral("FriendAppliesPage"));
    KxPageBar* bar = nullptr;
    QVBoxLayout* col = socialPageColumn(this, L(QStringLiteral("新的朋友")), &bar);
    connect(bar, &KxPageBar::back, this, [this] { closeRoute(this, Value()); });
    tabs_ = new SocialTabs({L(QStringLiteral("别人加我")), L(QStringLiteral("我添加的"))}, this);
    col->addWidget(tabs_);
    list_ = new SocialList(this);
    list_->setObjectName(QStringLiteral("FriendAppliesList"));
    addSocialList(this, list_);
    list_->setLoading(true);
    connect(tabs_, &SocialTabs::changed, this, [this] { render(); });
    // The row index is also an index into shown_, as render() fills both in the same order.
    // answer() takes the request by value, so a refresh that replaces shown_ meanwhile does not
    // change what is being answered.
    connect(list_, &SocialList::filledButtonClicked, this, [this](int i) {
        if (i >= 0 && i < shown_.size()) detachTask(answer(shown_[i], true));
    });
    connect(list_, &SocialList::textButtonClicked, this, [this](int i) {
        if (i >= 0 && i < shown_.size()) detachTask(answer(shown_[i], false));
    });
    timer_ = new Timer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &Timer::timeout, this, [this] {
        // The timer keeps running while the page is hidden, but its ticks do nothing then; a page
        // shown again is refreshed at the next tick, at most 8 seconds later.
        if (isVisible()) detachTask(load());
    });
    timer_->start();
    detachTask(load());
}

// The timer is a child object, deleted by the base destructor after the page's own members are
// gone, so it is stopped here first.
FriendAppliesPage::~FriendAppliesPage() { timer_->stop(); }

// The creation time separates repeated requests between the same two people: "7:9:1000" and
// "7:9:2000" are two rows. The key, unlike an index, still fits after the list is replaced, which
// the busy marks in answering_ depend on.
QString FriendAppliesPage::keyOf(const FriendRequest& r) {
    return r.fromUserID + u':' + r.toUserID + u':' + QString::number(r.createTime);
}

QCoro::Task<void> FriendAppliesPage::load() {
    // A refresh that comes during a load is dropped, not queued.
    if (running_) co_return;
    running_ = true;
    // The page may be destroyed during any co_await below. What is needed across them is copied
    // first: the guarded pointer tells whether the page still exists, and the shared pointer keeps
    // the API object alive for the calls.
    QPointer<FriendAppliesPage> self(this);
    const std::shared_ptr<SocialApi> social = social_;
    const QString me = myID_;
    try {
        const QList<FriendRequest> got = co_await social->friendHistory();
        // Collects the other party of each request once, leaving out empty IDs and my own, so that
        // one lookup covers both tabs.
        QStringList ids;
        for (const FriendRequest& r : got)
            for (const QString& id : {r.fromUserID, r.toUserID})
                if (!id.isEmpty() && id != me && !ids.contains(id)) ids << id;
        QHash<QString, QString> faces;
        if (!ids.isEmpty()) {
            // A try of its own, so that a failed face lookup costs the fresh pictures and not the
            // whole list.
            try {
                const QList<Person> people = co_await social->findUsers(ids);
                for (const Person& p : people)
                    if (!p.faceURL.isEmpty()) faces.insert(p.userID, p.faceURL);
            } catch (const ChatApiException&) {
                // The faces stored in the requests serve.
            }
        }
        // Requests and faces are stored together after both calls, so no render shows new requests
        // with the faces of an older load.
        if (self) {
            self->requests_ = got;
            self->faces_ = faces;
            self->loading_ = false;
            self->error_.reset();
            self->render();
        }
    } catch (const ChatApiException& e) {
        // The old requests_ stay stored, but render() shows the error in their place until a later
        // load succeeds and resets error_.
        if (self) {
            self->loading_ = false;
            self->error_ = e.message();
            self->render();
        }
    }
    if (!self) co_return;
    // Cleared before the signal: a waiter in loadAfterAnswer() tests running_ when it wakes, and
    // would wait for another load if it were still set.
    self->running_ = false;
    Q_EMIT self->loadSettled();
}

QCoro::Task<void> FriendAppliesPage::loadAfterAnswer() {
    QPointer<FriendAppliesPage> self(this);
    // A load that was already running (a timed refresh) read the list before the answer: its
    // result would show the answered row pending again. A load of its own follows it.
    while (running_) {
        // The test is a loop because several answers can wait for the same signal. The first to
        // wake starts its own load, and the next then finds running_ set again and waits for that
        // one too.
        co_await qCoro(this, &FriendAppliesPage::loadSettled);
        if (!self) co_return;
    }
    // Nothing suspends between the test of running_ and this call, so load() does not drop it.
    co_await load();
}

// Runs one answer from click to reloaded list: marks the row busy, calls the callback, waits for a
// list read afterwards, then lifts the mark.
QCoro::Task<void> FriendAppliesPage::answer(FriendRequest request, bool accept) {
    const QString key = keyOf(request);
    // A second click on the same row is ignored while its first answer runs; other rows can be
    // answered at the same time.
    if (answering_.contains(key) || !answer_) co_return;
    answering_.insert(key);
    render();
    QPointer<FriendAppliesPage> self(this);
    // A copy held by this coroutine, so the callable outlives the page if the page closes while
    // the answer is running.
    const Answer fn = answer_;
    try {
        co_await fn(request, accept);
    } catch (const std::exception&) {
        // The answer reports its own failures; the list is read again either way.
    }
    if (!self) co_return;
    // The row stays busy until a list read after the answer shows it.
    co_await self->loadAfterAnswer();
    if (!self) co_return;
    // If the answer failed and the request is still pending, this render makes its buttons
    // clickable again.
    self->answering_.remove(key);
    self->render();
}

// Shows one of three states: the spinner, the error, or the rows of the current tab. Each path
// that sets rows also sets shown_, since the button handlers look requests up there by row index.
void FriendAppliesPage::render() {
    list_->setLoading(loading_);
    if (loading_) return;
    if (error_) {
        shown_.clear();
        list_->setRows({});
        list_->setCentreText(*error_, true);
        return;
    }
    const bool incoming = tabs_->current() == 0;
    shown_ = requestsOfTab(requests_, myID_, incoming);
    QList<SocialRow> rows;
    rows.reserve(shown_.size());
    for (const FriendRequest& r : shown_) {
        SocialRow row;
        row.key = keyOf(r);
        const QString otherID = incoming ? r.fromUserID : r.toUserID;
        const QString publicID = incoming ? r.fromPublicID() : r.toPublicID();
        row.title = incoming ? r.title() : (r.toNickname.trimmed().isEmpty() ? publicID : r.toNickname.trimmed());
        // The looked-up face wins; the one stored in the request is used when the lookup gave none
        // for that user.
        row.face = faces_.value(otherID, incoming ? r.fromFaceURL : r.toFaceURL);
        QStringList lines{QStringLiteral("ID ") + publicID};
        // simplified() turns line breaks inside the greeting into spaces. They would otherwise
        // become extra lines, because the subtitle is split at line breaks.
        if (const QString greeting = r.reqMsg.trimmed(); !greeting.isEmpty()) lines << greetingLine(greeting).simplified();
        // Just an incoming request with result 0 gets buttons; other rows get a status line
        // instead.
        const bool pending = incoming && r.handleResult == 0;
        if (!pending) lines << requestStatus(r, incoming);
        row.subtitle = lines.join(u'\n');
        if (pending) {
            row.textButton = L(QStringLiteral("拒绝"));
            row.filledButton = L(QStringLiteral("同意"));
            row.busy = answering_.contains(row.key);
        }
        rows << row;
    }
    list_->setRows(rows);
    // The empty string removes a message left by an earlier render, such as an error.
    list_->setCentreText(shown_.isEmpty() ? (incoming ? L(QStringLiteral("还没有人加你")) : L(QStringLiteral("还没有添加记录"))) : QString());
}

// ---- my groups

QList<GroupRoom> sortGroups(QList<GroupRoom> groups, const QString& myID) {
    // Owned groups come before the rest, then titles compare by code unit, and equal titles keep
    // their incoming order. With "Zoo" mine and "apple" and "Apple" not, the result is Zoo, Apple,
    // apple, as 'A' (65) is below 'a' (97).
    std::stable_sort(groups.begin(), groups.end(), [&](const GroupRoom& a, const GroupRoom& b) {
        const bool am = a.ownerUserID == myID, bm = b.ownerUserID == myID;
        if (am != bm) return am;
        return QString::compare(a.title(), b.title(), Qt::CaseSensitive) < 0;
    });
    return groups;
}

QList<GroupRoom> matchGroups(const QList<GroupRoom>& sorted, const QString& query) {
    const QString q = query.trimmed().toLower();
    // A query of spaces alone trims to nothing and gives the full list.
    if (q.isEmpty()) return sorted;
    QList<GroupRoom> out;
    for (const GroupRoom& g : sorted)
        if (g.title().toLower().contains(q) || g.groupID.toLower().contains(q)) out << g;
    return out;
}

std::optional<QColor> groupColor(int colorIndex) {
    static const QRgb colours[7] = {0xFFE17076, 0xFFFAA774, 0xFFA695E7, 0xFF7BC862, 0xFF6EC9CB, 0xFF65AADD, 0xFFEE7AAE};
    // The bounds must follow the table's length, as the index is used directly below.
    if (colorIndex < 0 || colorIndex > 6) return std::nullopt;
    return QColor::fromRgba(colours[colorIndex]);
}

// Connects the field and the list, then hands the groups to setGroups(), which needs search_ and
// list_ to exist already.
GroupListPage::GroupListPage(QList<GroupRoom> groups, QString myID, std::function<void(const GroupRoom&)> onPick,
                             std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), myID_(std::move(myID)), onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("GroupListPage"));
    KxPageBar* bar = nullptr;
    QVBoxLayout* col = socialPageColumn(this, L(QStringLiteral("群聊")), &bar);
    if (onClose) connect(bar, &KxPageBar::back, this, [onClose] { onClose(); });
    else bar->backButton()->hide();
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("GroupSearch"));
    search_->setPlaceholderText(L(QStringLiteral("搜索")));
    search_->addAction(socialSearchIcon(Kx::sub(this)), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    auto* field = new QHBoxLayout;
    field->setContentsMargins(12, 4, 12, 8);
    field->addWidget(search_);
    col->addLayout(field);
    list_ = new SocialList(this);
    list_->setObjectName(QStringLiteral("GroupList"));
    addSocialList(this, list_);
    connect(search_, &QLineEdit::textChanged, this, [this] { filter(); });
    connect(list_, &SocialList::tapped, this, [this](int i) {
        if (i < 0 || i >= shown_.size()) return;
        // A copy, because the callback may lead to setGroups(), which replaces shown_ and would
        // leave a reference dangling.
        const GroupRoom g = shown_[i];
        if (onPick_) onPick_(g);
        else closeRoute(this, Value(g.groupID));
    });
    setGroups(groups);
}

// Stores, sorts and shows new groups, or returns early when nothing relevant changed, which spares
// the list a rebuild. The same groups in another order count as a change.
void GroupListPage::setGroups(const QList<GroupRoom>& groups) {
    // While nothing is stored the comparison is skipped. Otherwise an empty list given at
    // construction would equal the empty groups_ and return before filter() sets the text for
    // having no groups.
    if (!sorted_.isEmpty() || !groups_.isEmpty()) {
        bool same = groups.size() == groups_.size();
        // A field that the rows or the sorting start to use has to be added here, or a change in
        // it alone will not reach the screen.
        for (qsizetype i = 0; same && i < groups.size(); ++i)
            same = groups[i].groupID == groups_[i].groupID && groups[i].name == groups_[i].name && groups[i].memberCount == groups_[i].memberCount &&
                   groups[i].status == groups_[i].status && groups[i].faceURL == groups_[i].faceURL &&
                   groups[i].colorIndex == groups_[i].colorIndex && groups[i].ownerUserID == groups_[i].ownerUserID;
        if (same) return;
    }
    groups_ = groups;
    sorted_ = sortGroups(groups, myID_);
    search_->setVisible(!groups_.isEmpty());
    filter();
}

void GroupListPage::filter() {
    // Tests groups_ and not the matches, so having no groups and finding none get different texts.
    if (groups_.isEmpty()) {
        shown_.clear();
        list_->setRows({});
        list_->setCentreText(L(QStringLiteral("还没有群。点右上角加号可以创建。")));
        return;
    }
    // Matching keeps the order of sorted_, so typing does not sort again.
    shown_ = matchGroups(sorted_, search_->text());
    QList<SocialRow> rows;
    rows.reserve(shown_.size());
    const QString mine = L(QStringLiteral("自己创建"));
    const QString allMuted = L(QStringLiteral(" · 全员禁言"));
    for (const GroupRoom& g : shown_) {
        SocialRow row;
        row.key = g.groupID;
        row.title = g.title();
        row.face = g.faceURL;
        row.avatarColor = Kx::groupColor(g.colorIndex, g.groupID);
        // Status 3 adds the text for a group where everyone is muted after the member count.
        row.subtitle = countL(g.memberCount, QStringLiteral("1 位成员"), QStringLiteral("%s 位成员")) + (g.status == 3 ? allMuted : QString());
        if (g.ownerUserID == myID_) row.trailing = mine;
        row.dividerIndent = 56;
        rows << std::move(row);
    }
    list_->setRows(std::move(rows));
    list_->setCentreText(shown_.isEmpty() ? L(QStringLiteral("没有找到")) : QString());
}

// ---- blacklist

BlacklistPage::BlacklistPage(std::shared_ptr<SocialApi> social, QString myID, std::function<void(const QString&)> onOpenChat, QWidget* parent)
    : QWidget(parent), social_(std::move(social)), myID_(std::move(myID)), onOpenChat_(std::move(onOpenChat)) {
    setObjectName(QStringLiteral("BlacklistPage"));
    KxPageBar* bar = nullptr;
    QVBoxLayout* col = socialPageColumn(this, L(QStringLiteral("黑名单")), &bar);
    connect(bar, &KxPageBar::back, this, [this] { closeRoute(this, Value()); });
    list_ = new SocialList(this);
    list_->setObjectName(QStringLiteral("BlacklistList"));
    addSocialList(this, list_);
    list_->setLoading(true);
    connect(list_, &SocialList::tapped, this, [this](int i) {
        // Rows are built one per person in the order of people_, so the row index fits it. The
        // person is passed by value and survives a reload.
        if (i >= 0 && i < people_.size()) detachTask(openPerson(people_[i]));
    });
    detachTask(load());
}

// Reads the blacklist and renders either the people or the error. On failure people_ keeps its old
// content, but render() shows no rows from it while error_ is set.
QCoro::Task<void> BlacklistPage::load() {
    QPointer<BlacklistPage> self(this);
    const std::shared_ptr<SocialApi> social = social_;
    if (!social) co_return;
    try {
        const QList<Person> got = co_await social->blacklist();
        // After the wait the page may be gone, so members are reached through self from here on.
        if (!self) co_return;
        self->people_ = got;
        self->error_.reset();
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        self->error_ = e.message();
    }
    self->loading_ = false;
    self->render();
}

void BlacklistPage::render() {
    list_->setLoading(loading_);
    if (loading_) return;
    if (error_) {
        list_->setRows({});
        list_->setCentreText(*error_);
        return;
    }
    QList<SocialRow> rows;
    for (const Person& p : people_) {
        SocialRow row;
        row.key = p.userID;
        row.title = p.title();
        row.face = p.faceURL;
        row.subtitle = L(QStringLiteral("用户 ID %s"), p.publicID());
        row.chevron = true;
        row.dividerIndent = 56;
        rows << row;
    }
    list_->setRows(rows);
    list_->setCentreText(people_.isEmpty() ? L(QStringLiteral("黑名单是空的")) : QString());
}

// Opens the person's page and waits until it closes, then acts on its result: "unblock" reports
// the user and reloads the list, "chat" opens the chat, and other results leave the list as it is.
QCoro::Task<void> BlacklistPage::openPerson(Person person) {
    QPointer<BlacklistPage> self(this);
    PeerPageArgs a;
    a.social = social_;
    a.person = person;
    a.isFriend = false;
    a.blocked = true;
    a.myUserID = myID_;
    a.greeting = QStringLiteral("申请添加您为好友");
    // No open-chat callback: the person page closes with "chat" first, and the chat opens after.
    auto* page = new PeerPage(a);
    page->setProperty("pageKind", QStringLiteral("PeerPage"));
    QzNavigator* nav = navigatorOf(this);
    if (!nav) {
        // The page was created without a parent and has not been handed to a navigator, so it must
        // be deleted here.
        delete page;
        co_return;
    }
    const QString route = routes::kPeer;
    const Value result = co_await nav->push(page, route);
    if (!self) co_return;
    const QString r = result.toString();
    if (r == QLatin1String("unblock")) {
        // Told before the reload, so the callback still runs if reading the list then fails.
        if (self->onUnblocked_) self->onUnblocked_(person.userID);
        co_await self->load();
    } else if (r == QLatin1String("chat")) {
        const QString id = person.userID;
        // With a callback the blacklist page stays open. Without one it closes itself and passes
        // the request on as its result, "chat:42" for user 42.
        if (self->onOpenChat_) self->onOpenChat_(id);
        else closeRoute(self, Value(QStringLiteral("chat:") + id));
    }
}

} // namespace qz
