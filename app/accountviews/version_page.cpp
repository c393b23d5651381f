/*
 * Builds the about page once in the constructor; after that only a few parts change with outside
 * state. Signals from AppUpdate and TermsGate lead to syncUpdate and syncTerms, which read the
 * current values from those two, and the constructor calls both once for the first fill. A click
 * on the check row goes through check into the coroutine runCheck, which marks the page busy
 * through setChecking and ends in a toast or a confirm dialog. The static functions make the
 * agreement line, the mail link and the change log without needing a page.
 */
#include "version_page.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "accountviews/app_update_views.h"
#include "server/endpoints.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "base/l10n.h"
#include "server/account_guard.h"
#include "bridge/platform_bridge.h"
#include "accountviews/terms_views.h"
#include "terms_parts.h"

namespace qz {

namespace {
QColor versionInk(const QWidget* w) { return Kx::ink(w); }
QColor versionSub(const QWidget* w) { return Kx::sub(w); }
QColor versionAccent(const QWidget*) { return Kx::accent(); }

constexpr QRgb kDividerDark = 0xFF0E1621;
constexpr QRgb kDividerLight = 0xFFF4F4F5;

// An 8 px high band with its own colour pair. The brightness is looked up during painting, so a
// repaint is enough to follow a theme change.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(Kx::darkOf(this) ? kDividerDark : kDividerLight));
    }
};

// One change-log line: the bullet and the text wrapping beside it.
QWidget* bulletLine(const QString& text, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* bullet = new ToneLabel(QStringLiteral("·  "), 14, 400, versionSub, Qt::AlignLeft, 1.45, w);
    // Without wrapping, the bullet keeps its one-line width and the text label, with stretch 1,
    // takes the rest of the row. Wrapped lines therefore start under the text and not under the
    // bullet.
    bullet->setWordWrap(false);
    row->addWidget(bullet, 0, Qt::AlignTop);
    row->addWidget(new ToneLabel(text, 14, 400, versionSub, Qt::AlignLeft, 1.45, w), 1);
    return w;
}

// The host name out of the API root. QUrl finds no host in a root written without a scheme, so
// such a root falls back to Endpoints::host() just as an empty one does.
QString serviceHost() {
    const QString root = Endpoints::apiRoot();
    if (root.isEmpty()) return Endpoints::host();
    const QString host = QUrl(root).host();
    return host.isEmpty() ? Endpoints::host() : host;
}
} // namespace

// The one support-address setting, the one the restriction notices name too.
QString VersionPage::supportAddress() { return AccountGuard::supportEmail(); }

// Needs both a time and a version; a time below 1 counts as not agreed, which also keeps a 1970
// date off the page. The stored moment is in milliseconds and is turned into the device's local
// date, so it can read a day apart in another time zone.
QString VersionPage::termsAgreement() {
    const TermsGate& g = TermsGate::instance();
    if (g.acceptedAt() < 1 || g.accepted().isEmpty()) return L(QStringLiteral("这台设备还没有确认过协议"));
    const QString date = QDateTime::fromMSecsSinceEpoch(g.acceptedAt()).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    return L(QStringLiteral("%s 已同意 %s 版"), date, g.accepted());
}

// Name "Ann" with ID "u1" gives the subject "Ann (u1)", which ends up in the link as "Ann%20(u1)".
// With only one of the two, that one stands alone; when both are blank after trimming, the link
// carries no subject part.
QString VersionPage::supportMail(const QString& userID, const QString& name) {
    const QString id = userID.trimmed(), n = name.trimmed();
    QString subject;
    if (!n.isEmpty() && !id.isEmpty()) subject = n + QStringLiteral(" (") + id + u')';
    else if (!n.isEmpty()) subject = n;
    else subject = id;
    QString link = QStringLiteral("mailto:") + supportAddress();
    // Encoded as a URI component: only letters, digits and -_.!~*'() stay as they are.
    if (!subject.isEmpty()) link += QStringLiteral("?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject, "!*'()"));
    return link;
}

// The page lists versions in the order given here, so a new one goes on top. The lines stay in the
// source language and go through L only when the constructor makes their labels.
QList<ChangeLogEntry> VersionPage::changeLog() {
    return {
        {QStringLiteral("1.1.4"),
         {QStringLiteral("测试版改成独立的「Mivora 测试」App：单独的包名和图标，可以和正式版装在同一台设备上"),
          QStringLiteral("版本信息里显示这是测试服务还是正式服务")}},
        {QStringLiteral("1.1.3"), {QStringLiteral("协议条款改为在官网查看；协议更新后需要重新勾选同意；版本信息里可以看到协议版本")}},
        {QStringLiteral("1.1.2"), {QStringLiteral("更新用户协议和隐私政策")}},
        {QStringLiteral("1.1.1"),
         {QStringLiteral("安装时「开机时自动启动」单独一项；关闭窗口后始终在托盘继续收消息，这一点不能关")}},
        {QStringLiteral("1.1.0"),
         {QStringLiteral("首个 Windows 版，功能和 Mac 版对齐；关闭窗口后留在托盘，继续收消息"),
          QStringLiteral("系统通知带发送人头像，点通知直接打开会话；任务栏和托盘显示未读数"),
          QStringLiteral("拖文件到窗口发送、Ctrl+V 粘贴图片、复制图片和视频、另存为、语音消息、视频剪辑"),
          QStringLiteral("锁屏密码可用 Windows Hello 解锁；安装时可选开机自动启动；新版本在应用内下载后自动安装")}},
    };
}

// Works on copies and keeps the order. A version with two lines, one of them holding the marker,
// keeps the other line; a version left with no lines is dropped whole, so the page shows no
// heading without text under it. The marker is matched with case.
QList<ChangeLogEntry> VersionPage::shownChangeLog(const QList<ChangeLogEntry>& log) {
    QList<ChangeLogEntry> out;
    for (const ChangeLogEntry& e : log) {
        ChangeLogEntry shown{e.version, {}};
        for (const QString& line : e.lines)
            if (!line.contains(QLatin1String("mivora-test"))) shown.lines.append(line);
        if (!shown.lines.isEmpty()) out.append(shown);
    }
    return out;
}

// The user's ID and name are only kept for the subject of the support mail. The widgets are owned
// through their Qt parents, so the member pointers are plain references for the sync functions and
// setChecking.
VersionPage::VersionPage(QString userID, QString name, QWidget* parent)
    : QWidget(parent), userID_(std::move(userID)), name_(std::move(name)) {
    setObjectName(QStringLiteral("VersionPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new PageTopBar(L(QStringLiteral("版本信息")), this);
    outer->addWidget(bar);
    connect(bar, &PageTopBar::back, this, [this] { closeRoute(this); });

    const PageColumn column = addPageColumn(this, kKxPageColumn, QMargins());
    QWidget* body = column.box;
    QVBoxLayout* col = column.col;

    col->addSpacing(36);
    col->addWidget(new ToneLabel(QStringLiteral("Mivora"), 28, 700, versionInk, Qt::AlignHCenter, 0, body));
    col->addSpacing(8);
    auto* build = new ToneLabel(qzBuildVersion(), 15, 400, versionSub, Qt::AlignHCenter, 0, body);
    build->setObjectName(QStringLiteral("VersionBuild"));
    col->addWidget(build);
    col->addSpacing(4);
    auto* service = new ToneLabel(L(QStringLiteral("正式服务")) + QStringLiteral(" · ") + serviceHost(), 13, 400, versionSub, Qt::AlignHCenter, 0, body);
    service->setObjectName(QStringLiteral("VersionService"));
    col->addWidget(service);

    // The update bar and the latest-version line share one container, so syncUpdate can hide both
    // with one call. A hidden widget takes no room in the layout, while the 28 px below belong to
    // the column and stay.
    updateBlock_ = new QWidget(body);
    updateBlock_->setObjectName(QStringLiteral("VersionUpdateBlock"));
    auto* ub = new QVBoxLayout(updateBlock_);
    ub->setContentsMargins(0, 0, 0, 0);
    ub->setSpacing(0);
    ub->addWidget(new AppUpdateBar(QMargins(16, 18, 16, 6), updateBlock_));
    latestLine_ = new ToneLabel(QString(), 13, 400, versionSub, Qt::AlignHCenter, 0, updateBlock_);
    latestLine_->setObjectName(QStringLiteral("VersionLatest"));
    ub->addWidget(latestLine_);
    col->addWidget(updateBlock_);
    col->addSpacing(28);

    auto* site = new ListRow(L(QStringLiteral("访问官网")), body);
    site->setObjectName(QStringLiteral("VersionRowSite"));
    site->setSubtitle(Endpoints::page(QStringLiteral("/")), versionSub);
    site->setTrail(RowTrail::OpenInNew);
    col->addWidget(site);
    connect(site, &QAbstractButton::clicked, this, [] { openExternal(Endpoints::page(QStringLiteral("/"))); });

    auto* support = new ListRow(L(QStringLiteral("官方客服")), body);
    support->setObjectName(QStringLiteral("VersionRowSupportMail"));
    support->setSubtitle(supportAddress(), versionAccent);
    support->setTrail(RowTrail::Chevron);
    col->addWidget(support);
    // The link is put together at the click, not here. With the page as context object the
    // connection ends with the page, so the captured pointer is not used after it.
    connect(support, &QAbstractButton::clicked, this, [this] { openExternal(supportMail(userID_, name_)); });

    termsRow_ = new ListRow(L(QStringLiteral("协议版本")), body);
    termsRow_->setObjectName(QStringLiteral("VersionRowTerms"));
    // This row gets no click handler, and the plain arrow keeps it from looking like the link rows
    // around it.
    termsRow_->setCursor(Qt::ArrowCursor);
    col->addWidget(termsRow_);

    // The key serves three times: in the object name, as the path in the subtitle, and as the kind
    // handed to openLegalPage. Changing it changes all three.
    for (const auto& [title, key] : {std::pair{QStringLiteral("用户协议"), QStringLiteral("terms")},
                                     std::pair{QStringLiteral("隐私政策"), QStringLiteral("privacy")}}) {
        auto* row = new ListRow(L(title), body);
        row->setObjectName(QStringLiteral("VersionRowLegal_") + key);
        row->setSubtitle(Endpoints::site() + u'/' + key, versionSub);
        row->setTrail(RowTrail::OpenInNew);
        col->addWidget(row);
        // The pairs live in the loop's temporary list, which is gone when a click comes; the
        // handler carries its own string.
        const QString kind = key;
        connect(row, &QAbstractButton::clicked, this, [kind] { openLegalPage(kind); });
    }

    auto* tech = new ListRow(L(QStringLiteral("技术支持")), body);
    tech->setObjectName(QStringLiteral("VersionRowTech"));
    tech->setSubtitle(Endpoints::site() + QStringLiteral("/support"), versionSub);
    tech->setTrail(RowTrail::OpenInNew);
    col->addWidget(tech);
    connect(tech, &QAbstractButton::clicked, this, [] { openExternal(Endpoints::page(QStringLiteral("/support"))); });

    checkRow_ = new ListRow(L(QStringLiteral("检查更新")), body);
    checkRow_->setObjectName(QStringLiteral("VersionRowCheck"));
    checkRow_->setTrail(RowTrail::Chevron);
    col->addWidget(checkRow_);
    connect(checkRow_, &QAbstractButton::clicked, this, &VersionPage::check);

    col->addSpacing(8);
    col->addWidget(new Divider(body));
    col->addSpacing(18);
    auto* logBox = new QWidget(body);
    auto* log = new QVBoxLayout(logBox);
    log->setContentsMargins(16, 0, 16, 0);
    log->setSpacing(0);
    log->addWidget(new ToneLabel(L(QStringLiteral("更新日志")), 16, 700, versionSub, Qt::AlignLeft, 0, logBox));
    log->addSpacing(12);
    // The list from changeLog() is gone before the first pass, which does no harm because
    // shownChangeLog returns a list of its own that lives as long as the loop.
    for (const ChangeLogEntry& e : shownChangeLog(changeLog())) {
        log->addWidget(new ToneLabel(QStringLiteral("Z") + e.version, 16, 700, versionInk, Qt::AlignLeft, 0, logBox));
        log->addSpacing(4);
        for (const QString& line : e.lines) log->addWidget(bulletLine(L(line), logBox));
        log->addSpacing(8 + 6);
    }
    col->addWidget(logBox);
    col->addSpacing(24);
    // Takes up spare height, so the content stays at the top of a tall window.
    col->addStretch(1);

    connect(&AppUpdate::instance(), &AppUpdate::infoChanged, this, &VersionPage::syncUpdate);
    connect(&TermsGate::instance(), &TermsGate::changed, this, &VersionPage::syncTerms);
    // paintEvent reads the surface colour only while painting, so a change of brightness has to
    // ask for a new paint.
    connect(KxTheme::instance(), &KxTheme::changed, this, [this] { update(); });
    // The signals above report later changes only. Until these two calls the latest-version line
    // is empty and the terms row has no subtitle.
    syncUpdate();
    syncTerms();
}

// While no update is known the block is hidden and its old text simply stays; the same call that
// shows the block again also rewrites the line.
void VersionPage::syncUpdate() {
    const auto info = AppUpdate::info();
    updateBlock_->setVisible(info.has_value());
    if (info) latestLine_->setPlain(L(QStringLiteral("最新版本：%s"), info->latest));
}

// Two versions meet in this row: the subtitle names the one agreed to on this device, the trailing
// text the current one, or a dash when none is known. They can differ until the user agrees again.
void VersionPage::syncTerms() {
    termsRow_->setSubtitle(termsAgreement(), versionSub);
    const QString current = TermsGate::instance().current();
    termsRow_->setTrailText(current.isEmpty() ? QStringLiteral("—") : current);
}

// Changes the flag and the row's look together. Disabling the row stops clicks, while checking_
// also stops calls to check() made from code.
void VersionPage::setChecking(bool on) {
    checking_ = on;
    checkRow_->setTitle(on ? L(QStringLiteral("正在检查")) : L(QStringLiteral("检查更新")));
    checkRow_->setBusy(on);
    checkRow_->setTrail(on ? RowTrail::None : RowTrail::Chevron);
    checkRow_->setEnabled(!on);
}

// QCoro starts a task at the call, so runCheck has set checking_ before it first waits, and a
// second call during the wait returns here. Dropping the returned task does not stop it.
void VersionPage::check() {
    if (checking_) return;
    runCheck(this);
}

// Static, with a QPointer in place of this, because the page can be closed while the coroutine
// waits. The pointer turns null then, so it must be tested after a co_await before the page is
// touched.
QCoro::Task<void> VersionPage::runCheck(QPointer<VersionPage> self) {
    if (!self || self->checking_) co_return;
    self->setChecking(true);
    const std::optional<QString> latest = co_await AppUpdate::check(true);
    if (!self) co_return;
    // The busy state ends before any result is shown, so it does not last through the toast or the
    // dialog.
    self->setChecking(false);
    // An empty result means the check got no answer. With an answer, AppUpdate::info() decides:
    // empty means up to date, otherwise it holds the version to offer.
    if (!latest) {
        showCenterToast(self, L(QStringLiteral("没连上，过一会再试")));
        co_return;
    }
    const auto info = AppUpdate::info();
    if (!info) {
        showCenterToast(self, L(QStringLiteral("已经是最新版了")));
        co_return;
    }
    const QString body = L(QStringLiteral("最新版本是 %s，现在去更新吗？"), info->latest);
    const QString action = L(QStringLiteral("去更新"));
    const QString title = L(QStringLiteral("有新版本"));
    const bool go = co_await showKxConfirm(self, body, action, title);
    // Nothing from here on touches the page, so self needs no further test.
    if (go) co_await AppUpdate::open();
}

void VersionPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
}

} // namespace qz
