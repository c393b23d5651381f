// The app lock's introduction and settings pages, and the one way into them.

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "account/app_lock.h"
#include "accountviews/lock_screen.h"
#include "accountviews/lock_screen_parts.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "base/l10n.h"
#include "kit/kx_scroll_bar.h"

namespace qz {

namespace {

// Seconds away before the lock closes, one radio row for each. Every value needs its own case in
// awayLabel: a new 600 would fall to the default there and read as 30 minutes.
const int kDelays[] = {0, 60, 300, 1800};
// The two ends of the gradient behind the white lock glyph, shared by the introduction and the
// settings header.
const QRgb kGradTop = 0xFF5AAEF4;
const QRgb kGradBottom = 0xFF2C7BD6;

QLabel* text(const QString& t, double px, int weight, QColor color, QWidget* parent) {
    auto* l = new QLabel(t, parent);
    l->setFont(Kx::font(px, weight));
    l->setWordWrap(true);
    // HexArgb keeps the colour's alpha in the style sheet; the plain name() would drop it and draw
    // a translucent colour solid.
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return l;
}

// A page on the surface colour: the kit's page bar over a body that scrolls, in the kit's page
// column.
class SurfacePage : public QWidget {
public:
    // Here page is the widget that was pushed on the navigator and this object only its child. The
    // back button therefore compares the top route with page, never with this.
    SurfacePage(QWidget* page, const QString& title, QWidget* body, int maxWidth) : QWidget(page) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        auto* bar = new KxPageBar(title, this);
        bar->backButton()->setFocusPolicy(Qt::NoFocus);
        QObject::connect(bar, &KxPageBar::back, page, [page] {
            if (QzNavigator* nav = navigatorOf(page); nav && nav->top() == page) nav->pop();
        });
        box->addWidget(bar);
        const KxPageColumn column = addKxPageColumn(this, maxWidth, QMargins());
        column.col->addWidget(body);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Kx::surface(this));
    }
};

// Gives owner its only layout, so owner must not have one yet. A body made without a parent is
// adopted through the layouts it is put in.
QWidget* wrap(QWidget* owner, const QString& title, QWidget* body, int maxWidth = kKxPageColumn) {
    auto* box = new QVBoxLayout(owner);
    box->setContentsMargins(0, 0, 0, 0);
    auto* page = new SurfacePage(owner, title, body, maxWidth);
    box->addWidget(page);
    return page;
}

} // namespace

QString awayLabel(int seconds) {
    // The cases mirror kDelays; any value not listed gets the label for 30 minutes.
    switch (seconds) {
    case 0: return L(QStringLiteral("立即"));
    case 60: return L(QStringLiteral("离开 1 分钟后"));
    case 300: return L(QStringLiteral("离开 5 分钟后"));
    default: return L(QStringLiteral("离开 30 分钟后"));
    }
}

QCoro::Task<void> openAppLockSettings(QWidget* context) {
    auto& lock = AppLock::instance();
    lock.refreshBio(); // the pages follow when the answer arrives
    // On the navigator the opener lies in: the right pane's own one on a wide window.
    QPointer<QzNavigator> nav = navigatorOf(context);
    if (!nav) co_return;
    // With a passcode set, it must be entered before the settings open. Going back from the check
    // page yields no true, so the function ends there. The navigator is tested again as it may
    // have gone during the wait.
    if (lock.enabled()) {
        QWidget* check = new PasscodeCheckPage;
        const QString checkName = QStringLiteral("/lock/check");
        const auto passed = co_await nav->pushFor<bool>(check, checkName);
        if (!passed || !*passed || !nav) co_return;
        QWidget* settings = new AppLockSettingsPage;
        const QString settingsName = QStringLiteral("/lock/settings");
        co_await nav->push(settings, settingsName);
        co_return;
    }
    auto* intro = new AppLockIntroPage;
    // Carries the settings page from the introduction's signal to the code after the wait. It is
    // shared because the connection ends with the introduction while this coroutine still has to
    // read it; it stays null if no passcode was set.
    auto next = std::make_shared<QPointer<QWidget>>();
    QObject::connect(intro, &AppLockIntroPage::handedOver, intro, [next](QWidget* page) { *next = page; });
    const QString introName = QStringLiteral("/lock/intro");
    co_await nav->push(intro, introName);
    // The introduction gives way to the settings page once a passcode is set.
    const QPointer<QWidget> settings = *next;
    if (settings && nav) co_await nav->whenClosed(settings);
}

// ---- introduction ----

AppLockIntroPage::AppLockIntroPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AppLockIntroPage"));
    // Built without a parent; wrap() at the end of the constructor places it in the page.
    auto* body = new QWidget;
    auto* outer = new QHBoxLayout(body);
    auto* colW = new QWidget(body);
    colW->setMaximumWidth(420);
    outer->addWidget(colW);
    auto* col = new QVBoxLayout(colW);
    col->setSpacing(0);
    col->addSpacing(24);
    col->addWidget(new GlyphLabel(LockGlyph::Lock, 54, Qt::white, QColor::fromRgba(kGradTop), 112, colW, false,
                                  QColor::fromRgba(kGradBottom)),
                   0, Qt::AlignHCenter);
    col->addSpacing(18);
    auto* title = text(L(QStringLiteral("锁屏密码")), 24, 700, Kx::ink(this), colW);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(10);
    // Face and fingerprint are offered only where the host has a verifier; its answer may come
    // after the page shows.
    const auto leadText = [] {
        return AppLock::instance().bioKind().isEmpty()
                   ? L(QStringLiteral("开启后，离开 Mivora 一段时间再回来，需要输入密码解锁。"))
                   : L(QStringLiteral("开启后，离开 Mivora 一段时间再回来，需要输入密码或用面容、指纹解锁。"));
    };
    auto* lead = text(leadText(), 15, 400, Kx::sub(this), colW);
    lead->setObjectName(QStringLiteral("IntroLead"));
    lead->setAlignment(Qt::AlignCenter);
    // The label is the connection's context, so the connection ends with it and the lambda cannot
    // run on a deleted label.
    connect(&AppLock::instance(), &AppLock::changed, lead, [lead, leadText] { lead->setText(leadText()); });
    col->addWidget(lead);
    col->addSpacing(20);
    // The texts are plain UTF-8 literals, so the loop turns them into QString with fromUtf8 before
    // L looks at them.
    const std::pair<LockGlyph, const char*> points[] = {
        {LockGlyph::QuietBell, "通知只显示发消息的人或群名，不显示消息内容。"},
        {LockGlyph::Computer, "密码只保存在这台设备上，不会同步，换手机不会带过去。"},
        {LockGlyph::SignOut, "忘记密码只能退出这台设备上的全部账号，再重新登录。"}};
    for (const auto& [glyph, point] : points) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 7, 0, 7);
        row->addWidget(new GlyphLabel(glyph, 20, Kx::accent(), {}, 22, colW), 0, Qt::AlignTop);
        row->addSpacing(12);
        row->addWidget(text(L(QString::fromUtf8(point)), 14.5, 400, Kx::ink(this), colW), 1);
        col->addLayout(row);
    }
    col->addSpacing(24);
    auto* go = new KxFilledButton(L(QStringLiteral("设置锁屏密码")), 50, 12, 16, 600, Kx::accent(), colW);
    go->setFocusPolicy(Qt::NoFocus);
    go->setObjectName(QStringLiteral("IntroSetPasscode"));
    go->setFixedHeight(50);
    connect(go, &QAbstractButton::clicked, this, [this] { start(QPointer<AppLockIntroPage>(this)); });
    col->addWidget(go);
    col->addStretch(1);
    wrap(this, L(QStringLiteral("锁屏密码")), body);
}

QCoro::Task<void> AppLockIntroPage::start(QPointer<AppLockIntroPage> self) {
    QPointer<QzNavigator> nav = navigatorOf(self);
    if (!nav) co_return;
    QWidget* setPage = new PasscodeSetPage;
    const QString setName = QStringLiteral("/lock/set");
    const auto ok = co_await nav->pushFor<bool>(setPage, setName);
    // Closing the passcode page with back gives no value, and then the introduction simply stays.
    // The page and the navigator are both tested because either may have been deleted during the
    // wait.
    if (!ok || !*ok || !self || !nav) co_return;
    // replaceTop acts on whatever is on top, so if that is no longer the introduction, another
    // page would be replaced.
    if (nav->top() != self) co_return;
    // The settings page takes the introduction's place on the navigator; whoever opened the
    // introduction waits for the settings page instead.
    auto* settings = new AppLockSettingsPage;
    // Must come before replaceTop: closing the introduction lets openAppLockSettings continue, and
    // it then reads the page announced here. In the other order it could find null and finish
    // while the settings are still open.
    emit self->handedOver(settings);
    nav->replaceTop(settings, QStringLiteral("/lock/settings"));
    co_await nav->whenClosed(settings);
}

// ---- settings ----

AppLockSettingsPage::AppLockSettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AppLockSettingsPage"));
    body_ = new QWidget;
    list_ = new QVBoxLayout(body_);
    list_->setContentsMargins(0, 8, 0, 20);
    list_->setSpacing(0);
    wrap(this, L(QStringLiteral("锁屏密码")), body_);
    // Whatever the lock reports as changed, the list is built anew from its current state, so rows
    // need no updating of their own.
    connect(&AppLock::instance(), &AppLock::changed, this, &AppLockSettingsPage::rebuild);
    rebuild();
}

namespace {
// Empties a layout and every layout nested in it, widgets and all. A widget left behind in a
// nested layout would stay a child of the page at its old place, unmanaged: after an unlock
// rebuilt the list, the old header's texts stayed painted over the new header.
void clearLayout(QLayout* layout) {
    // takeAt hands the item over, so it is deleted here; spacers match neither branch and just go.
    // A nested layout is its own item, so it is emptied first and then deleted by the same line.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A rebuild can start inside a signal of one of these rows, where deleting the row at
            // once would pull it from under its own click. Deletion therefore waits for the event
            // loop, and hiding keeps the old row from showing until then.
            w->hide();
            w->deleteLater();
        }
        if (QLayout* l = item->layout()) clearLayout(l);
        delete item;
    }
}
} // namespace

void AppLockSettingsPage::rebuild() {
    clearLayout(list_);
    auto& lock = AppLock::instance();
    // Read on each rebuild, since the texts get their colour as a fixed style sheet.
    const QColor ink = Kx::ink(this), sub = Kx::sub(this);
    // Texts of the list line up with the rows' titles.
    const auto inset = [](QLabel* l) {
        l->setContentsMargins(16, 4, 16, 4);
        return l;
    };
    const auto section = [&](const QString& t) {
        list_->addSpacing(18);
        list_->addWidget(inset(text(t, 14, 600, Kx::accent(), body_)));
        list_->addSpacing(2);
    };
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 10, 16, 6);
    head->setSpacing(14);
    head->addWidget(new GlyphLabel(LockGlyph::Lock, 26, Qt::white, QColor::fromRgba(kGradTop), 52, body_, false,
                                   QColor::fromRgba(kGradBottom)));
    auto* headText = new QVBoxLayout;
    headText->addWidget(text(L(QStringLiteral("锁屏密码已开启")), 17, 600, ink, body_));
    headText->addWidget(text(L(QStringLiteral("%s 位数字密码"), lock.digits()), 14, 400, sub, body_));
    head->addLayout(headText, 1);
    list_->addLayout(head);

    section(L(QStringLiteral("自动锁定")));
    for (int d : kDelays) {
        auto* r = new SettingRow(awayLabel(d), SettingRow::End::Radio, body_);
        r->setObjectName(QStringLiteral("Delay%1").arg(d));
        // Row 300 is checked when after() is 300; a value outside kDelays leaves all the rows
        // unchecked.
        r->setChecked(lock.after() == d);
        // Listens to clicked, not toggled: setChecked and the unchecking of sibling rows also
        // toggle, and those must not write a delay back to the lock.
        connect(r, &QAbstractButton::clicked, this, [d] { AppLock::instance().setAfter(d); });
        list_->addWidget(r);
    }
    list_->addWidget(inset(text(L(QStringLiteral("离开 Mivora（切到后台或别的应用）超过这个时间，回来时要输入密码。")), 13, 400, sub, body_)));
    // The verifier's kind may become known only after the page is built; the section then appears
    // with the rebuild that follows the lock's change signal.
    if (!lock.bioKind().isEmpty()) {
        section(L(QStringLiteral("解锁方式")));
        auto* sw = new SettingRow(L(QStringLiteral("用%s解锁"), lock.bioName()), SettingRow::End::Switch, body_);
        sw->setObjectName(QStringLiteral("BioSwitch"));
        // Set before toggled is connected, so showing the stored state does not call setBio.
        sw->setChecked(lock.bioOn());
        connect(sw, &QAbstractButton::toggled, this, [](bool on) { AppLock::instance().setBio(on); });
        list_->addWidget(sw);
    }
    section(L(QStringLiteral("密码")));
    auto* change = new SettingRow(L(QStringLiteral("修改锁屏密码")), SettingRow::End::Arrow, body_);
    change->setObjectName(QStringLiteral("ChangePasscode"));
    connect(change, &QAbstractButton::clicked, this, [this] {
        // Nothing waits for the result: the passcode page stores the new code itself and pops back
        // to this one.
        if (auto* nav = navigatorOf(this)) nav->push(new PasscodeSetPage, QStringLiteral("/lock/set"));
    });
    list_->addWidget(change);
    auto* off = new SettingRow(L(QStringLiteral("关闭锁屏密码")), SettingRow::End::None, body_, Kx::danger(), 500);
    off->setObjectName(QStringLiteral("TurnOffPasscode"));
    connect(off, &QAbstractButton::clicked, this, [this] { askTurnOff(QPointer<AppLockSettingsPage>(this)); });
    list_->addWidget(off);
    list_->addSpacing(12);
    list_->addWidget(inset(text(L(QStringLiteral("锁屏后，通知只显示发消息的人或群名，不显示内容。密码只保存在这台设备上，不会同步到其他设备。")), 13, 400, sub, body_)));
    // Takes up the spare height, so the rows stay together at the top.
    list_->addStretch(1);
}

// Works through a guarded pointer, since the page can be closed while the question is open or
// while the lock is being turned off; it is tested after each wait.
QCoro::Task<void> AppLockSettingsPage::askTurnOff(QPointer<AppLockSettingsPage> self) {
    KxConfirmStyle style;
    style.danger = true;
    const QString body = L(QStringLiteral("关闭后，打开 Mivora 不再需要密码，通知会重新显示消息内容。"));
    const QString title = L(QStringLiteral("关闭锁屏密码"));
    const QString action = L(QStringLiteral("关闭"), LSense::turnOff);
    const bool yes = co_await showKxConfirm(self, body, action, title, style);
    // Any answer but yes leaves the lock as it was.
    if (!yes || !self) co_return;
    co_await AppLock::instance().turnOff();
    if (!self) co_return;
    auto* nav = navigatorOf(self);
    // With the lock off this page has nothing left to set, so it closes, but only while it is the
    // top route; otherwise pop would take away another page.
    if (nav && nav->top() == self) nav->pop();
}

} // namespace qz
