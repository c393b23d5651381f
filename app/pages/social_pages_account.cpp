// The privacy page and the login devices page, and the routes of the account's list pages.

#include <QDateTime>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/detached_task.h"
#include "clock.h"
#include "kit/fold_layout.h"
#include "kit/kx_page.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/page_routes.h"
#include "server/chat_api.h"
#include "server/device_label.h"
#include "server/social_api.h"
#include "social_pages_lists.h"

namespace qz {

namespace {

// Tap handlers recognise a row by its key, not its position, since rows come and go. On the device
// page the fixed keys share one space with device IDs, which render() uses as keys too, so the
// fixed ones are compared first.
const QString kPrivacyFindableKey = QStringLiteral("findable");
const QString kPrivacyMomentsKey = QStringLiteral("moments");
const QString kDropOthersKey = QStringLiteral("drop-others");
const QString kDropStaleKey = QStringLiteral("drop-stale");
// Key of the stand-alone row drawn when the own device is not in the list. The tap handler has no
// branch of its own for it.
const QString kThisDeviceKey = QStringLiteral("this-device");

// A platform number outside the four tested here, 0 included, gets the computer icon, so an
// unfamiliar value still draws a row.
SocialRow::Icon deviceIconOf(int platform) {
    if (platform == 1 || platform == 9) return SocialRow::Icon::applePhone;
    if (platform == 2 || platform == 8) return SocialRow::Icon::androidPhone;
    return SocialRow::Icon::computer;
}

} // namespace

// ---- privacy

PrivacyPage::PrivacyPage(PrivacyArgs args, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), findable_(args_.findable), policy_(args_.addPolicy), groupInvite_(args_.invitePolicy) {
    setObjectName(QStringLiteral("PrivacyPage"));
    // An empty setting gets a default here because render() marks a choice by comparing strings:
    // with an empty value no option in the group would appear chosen.
    if (policy_.isEmpty()) policy_ = QStringLiteral("verify");
    if (groupInvite_.isEmpty()) groupInvite_ = QStringLiteral("open");
    KxPageBar* bar = nullptr;
    QVBoxLayout* col = socialPageColumn(this, L(QStringLiteral("隐私")), &bar);
    connect(bar, &KxPageBar::back, this, [this] { closeRoute(this, Value()); });
    list_ = new SocialList(this);
    list_->setObjectName(QStringLiteral("PrivacyList"));
    addSocialList(this, list_);
    connect(list_, &SocialList::tapped, this, [this](int i) {
        // The index belongs to the list as it was drawn, so it is checked against the present rows
        // before use.
        if (i < 0 || i >= list_->rows().size()) return;
        const QString key = list_->rows()[i].key;
        if (key == kPrivacyFindableKey) {
            // The toggle sends the opposite of the stored value. Each nullopt means "leave as it
            // is", and save() fills in the current value.
            if (!saving_) detachTask(save(!findable_, std::nullopt, std::nullopt));
        } else if (key.startsWith(QLatin1String("policy:"))) {
            // A choice made while a save runs is dropped, not kept for later.
            if (!saving_) detachTask(save(std::nullopt, key.mid(7), std::nullopt));
        } else if (key.startsWith(QLatin1String("invite:"))) {
            // Both prefixes, "policy:" and "invite:", are 7 characters long, so mid(7) leaves the
            // bare value: "invite:ask" becomes "ask". A prefix of another length needs its own
            // offset.
            if (!saving_) detachTask(save(std::nullopt, std::nullopt, key.mid(7)));
        } else if (key == kPrivacyMomentsKey) {
            if (QzNavigator* nav = navigatorOf(this))
                if (QWidget* page = QzRoutes::make(args_.momentsRoute, args_.momentsHub)) {
                    const QString route = args_.momentsRoute;
                    // The lambda captures nothing and takes its values as parameters, which a
                    // coroutine copies into its frame. Captures would be lost with the temporary
                    // lambda at the end of this statement, while the push is still waiting.
                    detachTask([](QzNavigator* n, QWidget* p, QString name) -> QCoro::Task<void> {
                        const Value result = co_await n->push(p, name);
                        Q_UNUSED(result);
                    }(nav, page, route));
                }
        }
    });
    render();
}

void PrivacyPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// Makes the full row list anew from the members. During a save only the toggle is drawn as
// disabled; the choices look the same, and the tap handler is what ignores them.
void PrivacyPage::render() {
    QList<SocialRow> rows;
    SocialRow toggle;
    toggle.kind = SocialRow::Kind::toggle;
    toggle.key = kPrivacyFindableKey;
    toggle.title = L(QStringLiteral("允许通过用户 ID 找到我"));
    toggle.subtitle = L(QStringLiteral("关掉之后，别人用你的 ID 也搜索不到你。"));
    toggle.on = findable_;
    toggle.enabled = !saving_;
    rows << toggle;
    SocialRow line;
    line.kind = SocialRow::Kind::divider;
    line.dividerIndent = 56;
    rows << line;
    auto heading = [&](const QString& text) {
        SocialRow h;
        h.kind = SocialRow::Kind::heading;
        h.title = text;
        h.textPx = 13;
        rows << h;
    };
    // The key is prefix plus value, which the tap handler splits again, so "policy:" and "closed"
    // come back as the value "closed". A stored value that matches none of the options leaves the
    // whole group unmarked.
    auto choice = [&](const QString& prefix, const QString& value, const QString& current, const QString& title, const QString& note) {
        SocialRow c;
        c.kind = SocialRow::Kind::choice;
        c.key = prefix + value;
        c.title = title;
        c.subtitle = note;
        c.on = value == current;
        rows << c;
    };
    heading(L(QStringLiteral("别人添加我")));
    const QString policy = QStringLiteral("policy:");
    choice(policy, QStringLiteral("verify"), policy_, L(QStringLiteral("需要我同意")),
           L(QStringLiteral("对方的打招呼会留在申请里，同意后成为第一条消息。")));
    choice(policy, QStringLiteral("open"), policy_, L(QStringLiteral("不需要同意，直接加我")),
           L(QStringLiteral("打开应用后会自动通过，打招呼成为第一条消息。")));
    choice(policy, QStringLiteral("closed"), policy_, L(QStringLiteral("拒绝所有申请")), L(QStringLiteral("别人不能把你加为好友。")));
    heading(L(QStringLiteral("别人拉我进群")));
    const QString invite = QStringLiteral("invite:");
    choice(invite, QStringLiteral("open"), groupInvite_, L(QStringLiteral("可以直接拉我进群")),
           L(QStringLiteral("好友邀请后，你会马上出现在群里。")));
    choice(invite, QStringLiteral("ask"), groupInvite_, L(QStringLiteral("要我点邀请才进群")),
           L(QStringLiteral("对方会把邀请发到你们的聊天里，你点气泡后才加入。")));
    choice(invite, QStringLiteral("closed"), groupInvite_, L(QStringLiteral("不允许邀请我进群")),
           L(QStringLiteral("别人邀请时会看到你开启了进群保护。")));
    // The moments entry shows once something is there to open.
    if (QzRoutes::has(args_.momentsRoute)) {
        SocialRow full;
        full.kind = SocialRow::Kind::divider;
        full.dividerIndent = 0;
        rows << full;
        SocialRow link;
        link.kind = SocialRow::Kind::link;
        link.key = kPrivacyMomentsKey;
        link.title = L(QStringLiteral("朋友圈"));
        link.subtitle = L(QStringLiteral("不让他看、不看他、可以看的范围、陌生人"));
        rows << link;
    }
    list_->setRows(rows);
}

// Sends all three settings each time: the one that was changed and the current value of the
// others. Example: with findable on and invites "open", picking "closed" for requests sends on,
// "closed", "open". Without an API object it does nothing.
QCoro::Task<void> PrivacyPage::save(std::optional<bool> findable, std::optional<QString> policy, std::optional<QString> groupInvite) {
    if (saving_ || !args_.social) co_return;
    const bool f = findable.value_or(findable_);
    const QString p = policy.value_or(policy_);
    const QString g = groupInvite.value_or(groupInvite_);
    // Set before the first wait, so a second tap finds it and cannot start an overlapping save
    // that would send older values for the other two settings.
    saving_ = true;
    render();
    QPointer<PrivacyPage> self(this);
    const std::shared_ptr<SocialApi> social = args_.social;
    SocialApi::ProfileParts parts;
    parts.findable = f;
    parts.addPolicy = p;
    parts.groupInvite = g;
    try {
        co_await social->updatePrivacy(parts);
        // The controls follow only once the server has taken the values.
        if (self) {
            self->findable_ = f;
            self->policy_ = p;
            self->groupInvite_ = g;
        }
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
    }
    if (!self) co_return;
    // Reached after success and after a reported refusal alike, so the controls are released in
    // both cases. After a refusal the members still hold the old values, and render() shows those.
    self->saving_ = false;
    self->render();
}

// ---- login devices

bool isStaleDevice(const LoginDevice& device, qint64 now) { return device.at > 0 && now - device.at > kStaleDeviceMs; }

// Times are in milliseconds and shown in local time. A missing time, 0 or less, gives the general
// "recent login" wording instead of a date in 1970.
QString seenLabel(qint64 at, qint64 now) {
    if (at < 1) return L(QStringLiteral("最近登录"));
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(at);
    const QDateTime n = QDateTime::fromMSecsSinceEpoch(now);
    const QString clock = t.toString(QStringLiteral("HH:mm"));
    // Compares calendar days, not elapsed time: a login at 23:50 looked at from 00:10 the next day
    // is 20 minutes old, yet it gets a date and not "today".
    if (t.date() == n.date()) return L(QStringLiteral("今天 %s"), clock);
    // The flag passed on is true only when the two years differ, so a login from last December
    // viewed in January asks for the year and one from last week within the same year does not.
    return qzDate(t, t.date().year() != n.date().year()) + u' ' + clock;
}

QString deviceLine(const LoginDevice& d, bool current, qint64 now) {
    QStringList parts;
    // The order of the tests sets the precedence: the own device is named as such even if its time
    // is old, and a stale one shows the warning in place of its time.
    parts << (current ? L(QStringLiteral("这台")) : isStaleDevice(d, now) ? L(QStringLiteral("可能已失效")) : seenLabel(d.at, now));
    if (!d.os.isEmpty()) parts << d.os;
    parts << L(QStringLiteral("编号 %s"), d.shortCode());
    if (!d.country.isEmpty()) parts << countryLabel(d.country);
    if (!d.ip.isEmpty()) parts << d.ip;
    return parts.join(QStringLiteral(" · "));
}

// The long form for the device dialog, one fact per line, with country and address sharing a line.
// Unlike deviceLine() it gives the last login time of another device even when that device is
// stale.
QString deviceDetail(const LoginDevice& d, bool current, qint64 now) {
    QStringList lines;
    if (current) lines << L(QStringLiteral("当前这台设备"));
    // The model is listed only when it differs from the title, which the dialog already shows
    // above this text.
    if (!d.name.isEmpty() && d.name != d.title()) lines << L(QStringLiteral("型号 %s"), d.name);
    if (!d.os.isEmpty()) lines << d.os;
    lines << L(QStringLiteral("编号 %s"), d.shortCode());
    if (!d.ver.isEmpty()) lines << L(QStringLiteral("应用 %s"), d.ver);
    QStringList place;
    if (!d.country.isEmpty()) place << countryLabel(d.country);
    if (!d.ip.isEmpty()) place << d.ip;
    if (!place.isEmpty()) lines << place.join(QStringLiteral(" · "));
    // Guarded here because seenLabel() turns a missing time into "recent login", which would be a
    // wrong statement about the first record.
    if (d.first > 0) lines << L(QStringLiteral("首次记录 %s"), seenLabel(d.first, now));
    lines << (current ? L(QStringLiteral("当前会话")) : seenLabel(d.at, now));
    // The isEmpty() tests above let a value of spaces through; this drops such lines, so the
    // dialog shows no blank ones.
    lines.removeIf([](const QString& l) { return l.trimmed().isEmpty(); });
    return lines.join(u'\n');
}

// Gives the text as typed, or no value when cancelled. An empty text is therefore a real answer,
// and rename() passes it on to the server.
QCoro::Task<std::optional<QString>> showDeviceNameDialog(QWidget* context, QString name) {
    TextDialogFields fields{.title = L(QStringLiteral("设备名称")), .fieldName = QStringLiteral("DeviceNameField"), .text = name,
                            .placeholder = L(QStringLiteral("例如家里的、公司 iPad")), .maxLength = 24};
    std::optional<QString> typed = co_await showTextDialog(context, std::move(fields));
    co_return typed;
}

// Starts in the loading state, loads once with errors shown, and then reloads quietly on a timer.
DevicesPage::DevicesPage(std::shared_ptr<SocialApi> social, QString deviceID, QWidget* parent)
    : QWidget(parent), social_(std::move(social)), deviceID_(std::move(deviceID)) {
    setObjectName(QStringLiteral("DevicesPage"));
    KxPageBar* bar = nullptr;
    QVBoxLayout* col = socialPageColumn(this, L(QStringLiteral("登录设备")), &bar);
    connect(bar, &KxPageBar::back, this, [this] { closeRoute(this, Value()); });
    list_ = new SocialList(this);
    list_->setObjectName(QStringLiteral("DevicesList"));
    addSocialList(this, list_);
    list_->setLoading(true);
    connect(list_, &SocialList::tapped, this, [this](int i) {
        if (i < 0 || i >= list_->rows().size()) return;
        // A copy of the key, not a reference into the rows, as those are replaced whenever
        // render() runs.
        const QString key = list_->rows()[i].key;
        if (key == kDropOthersKey) detachTask(dropOthers());
        else if (key == kDropStaleKey) detachTask(dropStale());
        else
            for (const LoginDevice& d : devices_)
                if (d.id == key) detachTask(openDevice(d, d.id == deviceID_));
    });
    // Only rows of other devices are given a text button, so this path does not reach the current
    // one.
    connect(list_, &SocialList::textButtonClicked, this, [this](int i) {
        if (i < 0 || i >= list_->rows().size()) return;
        const QString key = list_->rows()[i].key;
        // dropOne() takes the device by value. Its copy lives in the coroutine, so a reload that
        // replaces devices_ while the confirmation is open does no harm to it.
        for (const LoginDevice& d : devices_)
            if (d.id == key) detachTask(dropOne(d));
    });
    timer_ = new Timer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &Timer::timeout, this, [this] {
        // The timer keeps running while the page is hidden, but such ticks ask the server nothing.
        // After the page is shown again the list is refreshed at the next tick.
        if (isVisible()) detachTask(load(true));
    });
    timer_->start();
    detachTask(load(false));
}

// Stopped while the members still exist, so no tick can reach a page that is partly destroyed.
DevicesPage::~DevicesPage() { timer_->stop(); }

void DevicesPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

QCoro::Task<void> DevicesPage::load(bool quiet) {
    // One load at a time; a tick that comes during one is dropped.
    if (running_) co_return;
    // Set before the wait and cleared after it on success and on a reported error; if it stayed
    // set, every later tick would be dropped.
    running_ = true;
    // Remembers the change counter as the request leaves. If it has moved by the time the answer
    // arrives, the answer may describe the account before a rename or a drop, and the list is
    // thrown away.
    const quint64 startedAt = changes_;
    QPointer<DevicesPage> self(this);
    const std::shared_ptr<SocialApi> social = social_;
    try {
        const Person me = co_await social->myself();
        // A rename or a drop that began meanwhile has the newer list.
        if (self && self->changes_ == startedAt) self->devices_ = me.devices;
    } catch (const ChatApiException& e) {
        // Timer reloads pass quiet, so a lost connection does not raise the same message at every
        // tick.
        if (self && !quiet) showCenterToast(self, e.message());
    }
    if (!self) co_return;
    self->running_ = false;
    // Loading ends after a failure too. render() then works with the devices it has; if the first
    // load failed that is an empty list, which draws the stand-alone row for this device.
    self->loading_ = false;
    self->render();
}

// Takes the list that a rename or drop returned, which saves another load. It also ends the
// loading state, in case the first load has not come back yet.
void DevicesPage::adopt(const QList<LoginDevice>& devices) {
    devices_ = devices;
    loading_ = false;
    render();
}

void DevicesPage::render() {
    list_->setLoading(loading_);
    if (loading_) return;
    // One reading of the clock for the whole pass, so each row and the stale test below judge by
    // the same moment.
    const qint64 now = Clock::now();
    QList<SocialRow> rows;
    auto heading = [&](const QString& text) {
        SocialRow h;
        h.kind = SocialRow::Kind::heading;
        h.title = text;
        h.textPx = 13;
        rows << h;
    };
    auto tile = [&](const LoginDevice& d, bool current) {
        SocialRow row;
        row.key = d.id;
        row.icon = deviceIconOf(d.platform);
        row.iconAccent = current;
        row.title = d.title();
        row.subtitle = deviceLine(d, current, now);
        // The current device gets no end button: ending the session in use is not offered from
        // this list.
        if (!current) {
            row.textButton = L(QStringLiteral("结束"));
            row.dangerButton = true;
        }
        rows << row;
    };
    heading(L(QStringLiteral("当前设备")));
    bool haveCurrent = false;
    QList<LoginDevice> others;
    for (const LoginDevice& d : devices_) {
        // With an empty own ID nothing matches, even an entry whose ID is empty, and the devices
        // are all listed as others.
        if (!deviceID_.isEmpty() && d.id == deviceID_) {
            tile(d, true);
            haveCurrent = true;
        } else {
            others << d;
        }
    }
    // The server's list may lack this device, for example before a first successful load. The row
    // keeps the current section from standing empty under its heading.
    if (!haveCurrent) {
        SocialRow fixed;
        fixed.key = kThisDeviceKey;
        fixed.icon = SocialRow::Icon::computer;
        fixed.iconAccent = true;
        fixed.title = L(QStringLiteral("这台设备"));
        fixed.subtitle = L(QStringLiteral("当前会话"));
        rows << fixed;
    }
    heading(L(QStringLiteral("其他设备")));
    SocialRow note;
    note.kind = SocialRow::Kind::note;
    if (others.isEmpty()) {
        note.title = L(QStringLiteral("没有其他设备登录这个账号。最多 %s 台设备可以同时在线，消息都会收到。"), 5);
        note.textPx = 14;
        rows << note;
    } else {
        bool stale = false;
        for (const LoginDevice& d : others) {
            tile(d, false);
            stale = stale || isStaleDevice(d, now);
        }
        // The 5 and 6 only fill the sentence: five devices at once, and the sixth login pushes out
        // the earliest. Nothing on this page enforces the limit, so both texts must be kept in
        // step with the server.
        note.title = L(QStringLiteral("同一账号最多同时登录 %s 台设备。第 %s 台登录时，最早登录的那台会退出。"), 5, 6);
        note.textPx = 13;
        rows << note;
        SocialRow band;
        band.kind = SocialRow::Kind::band;
        rows << band;
        SocialRow end;
        end.kind = SocialRow::Kind::action;
        end.key = kDropOthersKey;
        end.title = L(QStringLiteral("结束其他会话"));
        rows << end;
        if (stale) {
            // Starts as a copy of the row above, so it has the same look, and changes only key and
            // title. It is added when at least one other device is stale; an old time on the
            // current device does not count.
            SocialRow clear = end;
            clear.key = kDropStaleKey;
            clear.title = L(QStringLiteral("清理 30 天未活跃的设备"));
            rows << clear;
        }
    }
    list_->setRows(rows);
}

// Takes a copy of the device, since devices_ can be replaced while the dialog is open. The current
// device can be renamed but is not offered the drop.
QCoro::Task<void> DevicesPage::openDevice(LoginDevice device, bool current) {
    QPointer<DevicesPage> self(this);
    QList<KxChoice<QString>> choices{{QStringLiteral("rename"), L(QStringLiteral("改个名字"))}};
    if (!current) choices.append({QStringLiteral("drop"), L(QStringLiteral("结束这个会话")), true});
    const QString title = device.title();
    const QString body = deviceDetail(device, current, Clock::now());
    const std::optional<QString> chosen = co_await showKxChoices<QString>(this, choices, title, body);
    if (!self || !chosen) co_return;
    if (*chosen == QLatin1String("rename")) co_await self->rename(device);
    else if (*chosen == QLatin1String("drop")) co_await self->dropOne(device);
}

// The common path of renames and drops. It takes a function and not a task already under way, so
// that beginChange() runs before the request leaves. The function is held by value in this
// coroutine, which keeps its captures alive until the call has ended.
QCoro::Task<void> DevicesPage::change(std::function<QCoro::Task<QList<LoginDevice>>()> call) {
    QPointer<DevicesPage> self(this);
    beginChange();
    try {
        const QList<LoginDevice> got = co_await call();
        if (!self) co_return;
        // Called a second time, because a load can also have begun while this call was running;
        // its answer may predate the change and must not replace the list adopted next.
        self->beginChange();
        self->adopt(got);
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        // A refused change is marked as well, so a load begun during it is dropped and the next
        // one brings the list. The rows on screen stay as they are.
        self->beginChange();
        showCenterToast(self, e.message());
    }
}

QCoro::Task<void> DevicesPage::rename(LoginDevice device) {
    QPointer<DevicesPage> self(this);
    // The field starts with the name the user gave, or with the shown title when there is none, so
    // there is something to edit.
    const QString start = device.alias.isEmpty() ? device.title() : device.alias;
    const std::optional<QString> typed = co_await showDeviceNameDialog(this, start);
    if (!typed || !self) co_return;
    const std::shared_ptr<SocialApi> social = social_;
    const QString alias = *typed;
    const QString id = device.id;
    // Captures the API pointer and plain values, not this, so the request does not depend on the
    // page staying open.
    const std::function<QCoro::Task<QList<LoginDevice>>()> call = [social, alias, id] { return social->renameDevice(alias, id); };
    co_await self->change(call);
}

QCoro::Task<void> DevicesPage::dropOne(LoginDevice device) {
    QPointer<DevicesPage> self(this);
    const QString body = L(QStringLiteral("「%s」会退出这个账号，需要重新登录。"), device.title());
    const QString title = L(QStringLiteral("结束会话"));
    const bool sure = co_await confirmTwice(this, body, title);
    if (!sure || !self) co_return;
    const std::shared_ptr<SocialApi> social = social_;
    // Two IDs go along: the own device, to be kept, and the one to end. dropOthers() makes the
    // same call with no single device named.
    const QString keep = deviceID_;
    const std::optional<QString> only = device.id;
    const std::function<QCoro::Task<QList<LoginDevice>>()> call = [social, keep, only] { return social->dropDevices(keep, only); };
    co_await self->change(call);
}

QCoro::Task<void> DevicesPage::dropOthers() {
    QPointer<DevicesPage> self(this);
    const QString body = L(QStringLiteral("其他设备会退出这个账号。这台设备保持登录。"));
    const QString title = L(QStringLiteral("结束其他会话"));
    const bool sure = co_await confirmTwice(this, body, title);
    if (!sure || !self) co_return;
    const std::shared_ptr<SocialApi> social = social_;
    const QString keep = deviceID_;
    // An empty optional in the place where dropOne() names its device, so the request is not
    // limited to one.
    const std::optional<QString> none;
    const std::function<QCoro::Task<QList<LoginDevice>>()> call = [social, keep, none] { return social->dropDevices(keep, none); };
    co_await self->change(call);
}

QCoro::Task<void> DevicesPage::dropStale() {
    QPointer<DevicesPage> self(this);
    const QString body = L(QStringLiteral("超过 30 天没有活跃的设备会从这个列表里去掉。这台设备会保留。"));
    const QString title = L(QStringLiteral("清理未活跃设备"));
    const bool sure = co_await confirmTwice(this, body, title);
    if (!sure || !self) co_return;
    const std::shared_ptr<SocialApi> social = social_;
    const QString keep = deviceID_;
    // 2592000 seconds are 30 days; times 1000 that is 2,592,000,000 ms, more than a 32-bit int can
    // hold, hence the qint64 on the first factor. It is taken after the confirmation, so the 30
    // days count back from the moment the user agreed.
    const qint64 cutoff = Clock::now() - qint64(2592000) * 1000;
    const std::function<QCoro::Task<QList<LoginDevice>>()> call = [social, keep, cutoff] { return social->dropStaleDevices(keep, cutoff); };
    co_await self->change(call);
}

// ---- routes

void installSocialSettingsPages() {
    // In all three routes a wrong argument type makes any_cast give null, and the route then
    // yields no page instead of throwing.
    QzRoutes::set(routes::kSettingsPrivacy, [](const std::any& args) -> QWidget* {
        const auto* a = std::any_cast<PrivacyArgs>(&args);
        return a ? new PrivacyPage(*a) : nullptr;
    });
    QzRoutes::set(routes::kSettingsDevices, [](const std::any& args) -> QWidget* {
        const auto* a = std::any_cast<DevicesArgs>(&args);
        return a ? new DevicesPage(a->social, a->deviceId) : nullptr;
    });
    QzRoutes::set(routes::kSettingsBlacklist, [](const std::any& args) -> QWidget* {
        const auto* a = std::any_cast<BlacklistArgs>(&args);
        if (!a) return nullptr;
        auto* page = new BlacklistPage(a->social, a->myID, a->onOpen);
        // Set before the page is handed out, so the callback is in place before the user can
        // unblock anyone.
        page->setOnUnblocked(a->onUnblocked);
        return page;
    });
}

} // namespace qz
