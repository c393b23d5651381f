// The notifications page, the sound picker and the alerts-off bar, with the rows they share.

#include "prefs_pages.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>

#include "accountviews/terms_parts.h"
#include "base/detached_task.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "bridge/sounds.h"
#include "chat/alert_prefs.h"
#include "front/home_core.h"
#include "front/home_settings.h"
#include "front/settings_pages.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/page_routes.h"
#include "list_pane.h"
#include "server/local_store.h"

namespace qz {

namespace {

// Settings rows painted by hand, the notifications page, the sound picker it pushes and the bar
// that asks for notifications above the chat list. Page and bar work alike: a coroutine asks the
// platform for its notification status, stores the answer in the widget if that still lives, and
// calls sync(), which works out texts and visibility from the stored fields. The check runs on
// construction and again when the app returns to the front, so a change made in the system's
// settings is picked up. Choices on the page go out through the callbacks in its arguments; the
// bar's closed flag is shared by all bars of the process.
constexpr int kSide = 16;

// The system's answer on notifications, asked for first when `request`; a refusal opens the
// system's settings, the one place left where it can be granted.
QCoro::Task<QString> systemNotifyStatus(bool request) {
    // The request's answer serves just to decide whether to open the settings; it is not what the
    // caller gets back.
    if (request) {
        const QString answer = co_await bridgeRequestNotifications();
        if (answer == u"denied") co_await bridgeOpenNotificationSettings();
    }
    // Read afresh after a request too, so callers handle one kind of value. If the settings were
    // just opened, this may still be the old status; the check on resume brings the later one.
    const QString status = co_await bridgeNotificationStatus();
    co_return status;
}

// "去设置": where the desktop has no notification settings page to open, a toast over the page
// that asked says so rather than the button seeming dead.
QCoro::Task<void> openNotifySettings(QPointer<QWidget> from) {
    // The page may be closed while this waits, so it is held by QPointer and the toast is dropped
    // when it has gone.
    const bool opened = co_await bridgeOpenNotificationSettings();
    if (!opened && from) showCenterToast(from, L(QStringLiteral("这台设备没有系统的通知设置")));
}

// Takes over a page that has no parent yet: if the navigator is already gone nobody else would
// free it, so it is deleted here. The name is taken by value because the coroutine can outlive the
// caller's string.
QCoro::Task<void> pushPage(QPointer<QzNavigator> nav, QWidget* page, QString name) {
    if (!nav) {
        delete page;
        co_return;
    }
    co_await nav->push(page, name);
}

// Runs f whenever the app comes back to the front, while owner lives.
void onResume(QObject* owner, std::function<void()> f) {
    // Without a GUI application there is no signal to connect to, and f is never run.
    if (!qGuiApp) return;
    // The owner is the connection's context object, so Qt drops the connection when it is
    // destroyed and f may capture the owner's raw pointer.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, owner, [f = std::move(f)](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) f();
    });
}

// A bell outline, struck through when off.
void paintBell(QPainter& p, const QRectF& r, const QColor& color, bool off) {
    // The shape is drawn on a 24-unit grid and scaled by the width alone, so r should be square.
    // In a 20 px box the scale is 20 / 24 = 0.83, which also thins the 1.8 pen to 1.5 px.
    const qreal s = r.width() / 24.0;
    p.save();
    p.translate(r.topLeft());
    p.scale(s, s);
    QPainterPath bell;
    bell.moveTo(6, 17);
    bell.lineTo(6, 11);
    bell.cubicTo(6, 7.7, 8.7, 5, 12, 5);
    bell.cubicTo(15.3, 5, 18, 7.7, 18, 11);
    bell.lineTo(18, 17);
    bell.lineTo(20, 19);
    bell.lineTo(4, 19);
    bell.closeSubpath();
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bell);
    p.drawLine(QPointF(12, 3), QPointF(12, 5));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 180 and sweeping 180 more gives the lower half of the ellipse, the clapper under
    // the bell.
    p.drawArc(QRectF(10, 19, 4, 3), 180 * 16, 180 * 16);
    if (off) p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
    p.restore();
}

// Draws a mark 6 px wide and 12 px high around the centre. It leaves its pen set on the painter,
// unlike paintBell, which saves and restores the state.
void paintChevron(QPainter& p, const QPointF& centre, const QColor& color) {
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(centre + QPointF(-3, -6), centre + QPointF(3, 0));
    p.drawLine(centre + QPointF(3, 0), centre + QPointF(-3, 6));
}

// A band across the list in a palette colour.
class Band : public QWidget {
public:
    Band(int height, ToneFn color, QWidget* parent) : QWidget(parent), color_(std::move(color)) { setFixedHeight(height); }

protected:
    // The colour function is asked on each paint rather than once, so a repaint after a palette
    // change uses the new colour.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_(this)); }

private:
    ToneFn color_;
};

// A bar enters the set in its constructor and leaves it in its destructor, so the raw pointers
// here belong to living bars. Being a local static, the set is built on first use.
QSet<AlertsOffBar*>& liveBars() {
    static QSet<AlertsOffBar*> bars;
    return bars;
}
// Kept outside the bars because a list gets a new bar whenever it is shown again; a flag in the
// bar would be lost with it. It is not stored, so a restart clears it.
bool g_barClosed = false;

// Puts a fresh bar into the chat list each time the list comes on screen.
class BarKeeper : public QObject {
public:
    // The keeper is a child of the list, so it needs no other owner and goes when the list goes.
    explicit BarKeeper(ChatList* list) : QObject(list), list_(list) { list->installEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Spontaneous show events come from the window system, for example when a minimised window
        // is restored, and do not replace the bar. A new bar starts its own status check.
        if (o == list_ && e->type() == QEvent::Show && !e->spontaneous()) list_->setAlertsBar(new AlertsOffBar);
        // False lets the event go on to the list, which still has to handle its own showing.
        return false;
    }

private:
    ChatList* list_;
};

} // namespace

// Call it once for a page: it installs the page's layout, and a widget can have just one. The
// outer margins are zero so the top bar reaches the edges; the given margins apply to the column
// below it.
SettingsFrame addSettingsFrame(QWidget* page, const QString& objectName, const QString& title, const QMargins& margins) {
    page->setObjectName(objectName);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    SettingsFrame f;
    f.bar = new PageTopBar(title, page);
    QObject::connect(f.bar, &PageTopBar::back, page, [page] { closeRoute(page); });
    outer->addWidget(f.bar);
    f.column = addPageColumn(page, kKxPageColumn, margins);
    return f;
}

void setTopBarTitle(PageTopBar* bar, const QString& title) {
    if (bar) bar->setTitle(title);
}

// Just these two answers lead to a hint or a bar; with any other answer both stay hidden.
bool notifyStatusAsks(const QString& status) { return status == u"denied" || status == u"default"; }

void installAlertsOffBar(ChatList* list) {
    if (!list) return;
    new BarKeeper(list);
    // A list already on screen has had its show event before the keeper was installed, so it is
    // given its first bar here.
    if (list->isVisible()) list->setAlertsBar(new AlertsOffBar);
}

// ---- PrefRow

PrefRow::PrefRow(End end, const QString& title, QWidget* parent) : KxHoverButton(parent), end_(end), title_(title) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // paintEvent looks at underMouse(), so the row has to be repainted when the pointer enters or
    // leaves; this attribute makes Qt do that.
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The second line wraps, so the row's height depends on its width; the flag makes layouts ask
    // heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(title);
}

void PrefRow::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

// The wrapped line decides the row's height, so the layout must measure again, not just repaint.
void PrefRow::setLine(const QString& line) {
    if (line == line_) return;
    line_ = line;
    updateGeometry();
    update();
}

// A longer value leaves less width for the text at the left, which can wrap the line once more and
// make the row taller; hence the geometry update.
void PrefRow::setValue(const QString& value) {
    if (value == value_) return;
    value_ = value;
    updateGeometry();
    update();
}

// The toggle, radio and check marks take the same room on or off, so a repaint is enough.
void PrefRow::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

// Gives the x where the text must stop, leaving room for the right inset, the control and a gap.
// At a width of 360 a toggle row gives 360 - 16 - 40 - 12 = 292; a value row also subtracts the
// measured width of its value. Both the measuring and the painting use it, so a control drawn
// wider needs its number changed here too.
int PrefRow::textRight(int width) const {
    switch (end_) {
    case End::toggle: return width - kSide - 40 - 12;
    case End::radio: return width - kSide - 20 - 12;
    case End::check: return width - kSide - 24 - 8;
    case End::value: {
        const int valueWidth = QFontMetrics(Kx::font(15)).horizontalAdvance(value_);
        return width - kSide - 20 - 4 - valueWidth - 12;
    }
    case End::none: break;
    }
    return width - kSide;
}

QSize PrefRow::sizeHint() const { return {240, heightForWidth(360)}; }

int PrefRow::heightForWidth(int width) const {
    // The floor of 40 keeps the wrap width positive in a very narrow row or beside a very long
    // value; the text may then run into the control.
    const int textWidth = std::max(40, textRight(width) - kSide);
    int h = QFontMetrics(Kx::font(16)).height();
    if (!line_.isEmpty())
        h += 2 + QFontMetrics(Kx::font(13)).boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, line_).height();
    // The 24 is 12 px above and below the text. With a title 22 px high and one line of 17, the
    // row is 22 + 2 + 17 + 24 = 65; the title alone gives 46 and is raised to 48.
    return std::max(48, h + 24);
}

void PrefRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hoverTint_ && underMouse()) p.fillRect(rect(), Kx::hover(this));
    const int right = textRight(width());
    const int textWidth = std::max(40, right - kSide);
    const QFont titleFont = Kx::font(16);
    const QFont lineFont = Kx::font(13);
    const int titleH = QFontMetrics(titleFont).height();
    // Must measure with the same font, width and flags as heightForWidth(), or the line is cut off
    // or sits off centre. The 2 px gap under the title is counted in.
    const int lineH = line_.isEmpty()
                          ? 0
                          : 2 + QFontMetrics(lineFont).boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, line_).height();
    // Centres title and line as one block: in a row of 65 with a title of 22 and a line part of
    // 19, the text starts at (65 - 22 - 19) / 2 = 12.
    int y = (height() - titleH - lineH) / 2;
    p.setFont(titleFont);
    p.setPen(Kx::ink(this));
    // The title stays on one line and is shortened with an ellipsis, which is why it adds a fixed
    // height; the line below wraps instead.
    p.drawText(QRect(kSide, y, textWidth, titleH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(title_, Qt::ElideRight, textWidth));
    if (!line_.isEmpty()) {
        p.setFont(lineFont);
        p.setPen(Kx::sub(this));
        p.drawText(QRect(kSide, y + titleH + 2, textWidth, lineH), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, line_);
    }
    const qreal cy = height() / 2.0;
    const qreal end = width() - kSide;
    const QColor accent = Kx::accent();
    switch (end_) {
    case End::toggle: {
        const QRectF track(end - 40, cy - 11, 40, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(on_ ? accent : Kx::line(this));
        p.drawRoundedRect(track, 11, 11);
        p.setBrush(Qt::white);
        // The knob's centre lies 11 px, half the track's height, from the end it rests at, and its
        // radius of 8.5 leaves a rim of 2.5 px. In a row 360 wide the track runs from 304 to 344,
        // so the knob sits at 333 when on and 315 when off.
        p.drawEllipse(QPointF(on_ ? track.right() - 11 : track.left() + 11, cy), 8.5, 8.5);
        break;
    }
    case End::radio:
        p.setPen(QPen(on_ ? accent : Kx::sub(this), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(end - 10, cy), 9, 9);
        if (on_) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(QPointF(end - 10, cy), 5, 5);
        }
        break;
    case End::check:
        // An unticked row draws nothing here, but textRight() keeps the room free anyway, so
        // titles do not shift when the tick moves.
        if (on_) {
            p.setPen(QPen(accent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c(end - 12, cy);
            p.drawLine(c + QPointF(-6, 0), c + QPointF(-2, 4.5));
            p.drawLine(c + QPointF(-2, 4.5), c + QPointF(6, -5));
        }
        break;
    case End::value: {
        const QFont valueFont = Kx::font(15);
        p.setFont(valueFont);
        p.setPen(Kx::sub(this));
        const int w = QFontMetrics(valueFont).horizontalAdvance(value_);
        // The value ends about 24 px before the right inset; the chevron, centred 9 px from that
        // inset and 6 px wide, fits in the space left over.
        p.drawText(QRectF(end - 20 - 4 - w, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignRight, value_);
        paintChevron(p, QPointF(end - 9, cy), Kx::sub(this));
        break;
    }
    case End::none: break;
    }
}

// ---- PillButton

PillButton::PillButton(const QString& text, QColor color, QWidget* parent) : KxHoverButton(parent), color_(color) {
    setText(text);
    setFont(Kx::font(13, 500));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillButton::setColor(QColor color) {
    color_ = color;
    update();
}

// Leaves 12 px at each side of the text. The fixed size policy makes this the button's real size
// in a layout, so a new text changes its width.
QSize PillButton::sizeHint() const { return {QFontMetrics(font()).horizontalAdvance(text()) + 24, 30}; }

void PillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    // The background is the text's own colour at 12% opacity, 20% while hovered or pressed, so
    // setColor() changes both together.
    fill.setAlphaF(underMouse() || isDown() ? 0.2 : 0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setFont(font());
    p.setPen(color_);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- NotificationsPage

// The row that asks to allow the system's notifications: a red bell struck through, what is
// wrong, what to do, and the button that does it.
class NotificationsPage::Hint : public QWidget {
public:
    explicit Hint(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("NotifyHint"));
        auto* row = new QHBoxLayout(this);
        // The left margin, 16 + 24 + 12 = 52, keeps the texts clear of the 24 px bell that
        // paintEvent draws at the row's inset.
        row->setContentsMargins(kSide + 24 + 12, 12, kSide, 12);
        row->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title = new ToneLabel(QString(), 15, 500, [](const QWidget* w) { return Kx::ink(w); }, Qt::AlignLeft, 0, this);
        line = new ToneLabel(QString(), 13, 400, [](const QWidget* w) { return Kx::sub(w); }, Qt::AlignLeft, 0, this);
        title->setWordWrap(true);
        line->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(line);
        row->addLayout(texts, 1);
        button = new PillButton(QString(), Kx::accent(), this);
        button->setObjectName(QStringLiteral("NotifyHintButton"));
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    // Any status but a refusal gets the wording for permission not yet given, so sync() calls this
    // just for a status that asks for a hint.
    void set(const QString& status) {
        const bool denied = status == u"denied";
        title->setPlain(denied ? L(QStringLiteral("系统已关闭 Mivora 的通知")) : L(QStringLiteral("系统通知还没开启")));
        line->setPlain(denied ? L(QStringLiteral("点「去设置」，打开「允许通知」。"))
                              : L(QStringLiteral("开启后，不在 Mivora 里也能收到新消息通知。")));
        button->setText(denied ? L(QStringLiteral("去设置")) : L(QStringLiteral("开启")));
        button->updateGeometry();
    }
    ToneLabel* title;
    ToneLabel* line;
    PillButton* button;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBell(p, QRectF(kSide, (height() - 24) / 2.0, 24, 24), Kx::danger(), true);
    }
};

// The switches and sounds are copied out of the arguments into fields of their own: taps change
// the fields, while args_ keeps what the session last handed over. setArgs() depends on that
// difference. The rows start without titles, which retranslate() fills in at the end.
NotificationsPage::NotificationsPage(NotifyPageArgs args, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), sound_(args_.msgSound), ring_(args_.ringSound), alertsOn_(args_.alerts),
      bannersOn_(args_.banners) {
    const SettingsFrame frame = addSettingsFrame(this, QStringLiteral("NotificationsPage"), QString(), QMargins());
    bar_ = frame.bar;
    const PageColumn& column = frame.column;
    alerts_ = new PrefRow(PrefRow::End::toggle, QString(), column.box);
    alerts_->setObjectName(QStringLiteral("NotifyAlerts"));
    banners_ = new PrefRow(PrefRow::End::toggle, QString(), column.box);
    banners_->setObjectName(QStringLiteral("NotifyBanners"));
    hint_ = new Hint(column.box);
    soundRow_ = new PrefRow(PrefRow::End::value, QString(), column.box);
    soundRow_->setObjectName(QStringLiteral("NotifySound"));
    ringRow_ = new PrefRow(PrefRow::End::value, QString(), column.box);
    ringRow_->setObjectName(QStringLiteral("NotifyRing"));
    column.col->addWidget(alerts_);
    column.col->addWidget(banners_);
    column.col->addWidget(hint_);
    column.col->addWidget(new Band(8, [](const QWidget* w) { return Kx::line(w); }, column.box));
    column.col->addWidget(soundRow_);
    column.col->addWidget(ringRow_);
    column.col->addStretch(1);

    // The row shows the new state at once; the session stores it and tells the servers.
    connect(alerts_, &QAbstractButton::clicked, this, [this] {
        alertsOn_ = !alertsOn_;
        sync();
        if (args_.onAlerts) args_.onAlerts(alertsOn_);
    });
    connect(banners_, &QAbstractButton::clicked, this, [this] {
        // Switching banners off also hides the hint through sync(), since a permission the user
        // does not want used need not be asked for.
        bannersOn_ = !bannersOn_;
        sync();
        if (args_.onBanners) args_.onBanners(bannersOn_);
    });
    connect(soundRow_, &QAbstractButton::clicked, this, [this] { openPicker(false); });
    connect(ringRow_, &QAbstractButton::clicked, this, [this] { openPicker(true); });
    connect(hint_->button, &QAbstractButton::clicked, this, [this] {
        // After a refusal the button goes straight to the settings without asking again. No status
        // is read here; the check on resume does that when the user comes back.
        if (status_ == u"denied") {
            detachTask(openNotifySettings(this));
            return;
        }
        detachTask(askSystem(this, true));
    });
    connect(&qzLangTick(), &QzLangTick::changed, this, &NotificationsPage::retranslate);
    // Back from the system's settings, the status may have changed.
    onResume(this, [this] { detachTask(askSystem(this)); });
    // Fills in the titles and the stored states before the status is asked for, so the page is
    // complete while the answer is under way.
    retranslate();
    detachTask(askSystem(this));
}

QAbstractButton* NotificationsPage::hintButton() const { return hint_->button; }
QWidget* NotificationsPage::hintRow() const { return hint_; }

// Compares with the previous arguments, not with what the page shows, so a refresh that still
// carries the old value does not undo a tap. If alerts came in as true and the user has just
// turned them off, another true changes nothing; a later false differs from the stored true and is
// taken over.
void NotificationsPage::setArgs(NotifyPageArgs args) {
    if (args.msgSound != args_.msgSound) sound_ = args.msgSound;
    if (args.ringSound != args_.ringSound) ring_ = args.ringSound;
    if (args.alerts != args_.alerts) alertsOn_ = args.alerts;
    if (args.banners != args_.banners) bannersOn_ = args.banners;
    // Has to come after the comparisons, which need the old arguments.
    args_ = std::move(args);
    sync();
}

// Awaiting this returns once the status has been taken in and shown, or once the page turns out to
// be gone.
QCoro::Task<void> NotificationsPage::checkSystem() {
    const QPointer<NotificationsPage> self(this);
    co_await askSystem(self);
}

QCoro::Task<void> NotificationsPage::askSystem(QPointer<NotificationsPage> self, bool request) {
    const QString status = co_await systemNotifyStatus(request);
    // The page can be destroyed while the platform answers, so no member is touched before this
    // test. When two checks overlap, the one that finishes last sets the status.
    if (!self) co_return;
    self->status_ = status;
    self->sync();
}

void NotificationsPage::retranslate() {
    setTopBarTitle(bar_, L(QStringLiteral("通知和声音")));
    alerts_->setTitle(L(QStringLiteral("提示声音")));
    alerts_->setLine(L(QStringLiteral("新消息播放提示音。会话免打扰时不会响。")));
    banners_->setTitle(L(QStringLiteral("系统通知")));
    banners_->setLine(L(QStringLiteral("在通知栏显示横幅。关掉后仍能在会话里看到新消息。")));
    soundRow_->setTitle(L(QStringLiteral("提示音")));
    ringRow_->setTitle(L(QStringLiteral("来电铃声")));
    ringRow_->setLine(L(QStringLiteral("别人打给你、你打给别人时都用这首。")));
    // The hint's texts and the sound names are looked up in sync(), so it must run after a
    // language change as well.
    sync();
}

// Brings the widgets in line with the fields. Code that changes a field calls this afterwards
// instead of setting widgets itself.
void NotificationsPage::sync() {
    alerts_->setOn(alertsOn_);
    banners_->setOn(bannersOn_);
    // Both are needed: the user wants banners and the system does not yet allow them. With banners
    // off, even a refused permission shows no hint.
    const bool hint = bannersOn_ && notifyStatusAsks(status_);
    if (hint) hint_->set(status_);
    hint_->setVisible(hint);
    soundRow_->setValue(qzSoundName(sound_));
    ringRow_->setValue(qzSoundName(ring_));
}

void NotificationsPage::openPicker(bool ring) {
    // Pushed where this page lies: inside the right pane on a wide window. Not waited for.
    QzNavigator* nav = navigatorOf(this);
    if (!nav) return;
    // Copied, so a pick still reaches the session if this page is destroyed while the picker is
    // open; the page's own field is updated just while the page lives.
    const auto report = ring ? args_.onRingSound : args_.onMsgSound;
    QPointer<NotificationsPage> self(this);
    auto* picker = new SoundPickerPage(ring ? L(QStringLiteral("来电铃声")) : L(QStringLiteral("提示音")),
                                       ring ? qzRingSounds() : qzMessageSounds(), ring ? ring_ : sound_,
                                       [self, ring, report](const QString& key) {
                                           if (self) {
                                               (ring ? self->ring_ : self->sound_) = key;
                                               self->sync();
                                           }
                                           if (report) report(key);
                                       });
    // The picker has no parent at this point; pushPage() either hands it to the navigator or
    // deletes it.
    detachTask(pushPage(nav, picker, QStringLiteral("sound-picker")));
}

void NotificationsPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// ---- SoundPickerPage

SoundPickerPage::SoundPickerPage(const QString& title, QStringList keys, QString current,
                                 std::function<void(const QString&)> onPick, QWidget* parent)
    : QWidget(parent), keys_(std::move(keys)), selected_(std::move(current)), onPick_(std::move(onPick)) {
    const PageColumn column = addSettingsFrame(this, QStringLiteral("SoundPickerPage"), title, QMargins(0, 0, 0, 12)).column;
    for (const QString& key : keys_) {
        auto* row = new PrefRow(PrefRow::End::check, qzSoundName(key), column.box);
        row->setObjectName(QStringLiteral("SoundRow"));
        row->setProperty("key", key);
        row->setHoverTint(false);
        connect(row, &QAbstractButton::clicked, this, [this, key] { pick(key); });
        column.col->addWidget(row);
        // Rows are added in the order of keys_; rowOf() and sync() match the two lists by index,
        // so they must stay in step.
        rows_ << row;
    }
    column.col->addStretch(1);
    sync();
}

SoundPickerPage::~SoundPickerPage() {
    // Whatever a tap started playing stops with the picker.
    bridgePing(QStringLiteral("none"));
}

// Gives null for a key that is not in the list, so callers have to check.
PrefRow* SoundPickerPage::rowOf(const QString& key) const {
    const qsizetype i = keys_.indexOf(key);
    return i < 0 ? nullptr : rows_.value(i);
}

void SoundPickerPage::pick(const QString& key) {
    // Played before the test below, so tapping the chosen sound again lets the user hear it once
    // more without reporting a change.
    bridgePing(key);
    if (key == selected_) return;
    selected_ = key;
    sync();
    if (onPick_) onPick_(key);
}

void SoundPickerPage::sync() {
    // If the current sound is not among the keys, no row is ticked until the user picks one.
    for (qsizetype i = 0; i < rows_.size(); ++i) rows_[i]->setOn(keys_.value(i) == selected_);
}

void SoundPickerPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// ---- AlertsOffBar

class AlertsOffBar::Close : public KxHoverButton {
public:
    explicit Close(QWidget* parent) : KxHoverButton(parent) {
        setObjectName(QStringLiteral("AlertsOffClose"));
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::hover(this));
            p.drawEllipse(QRectF(rect()));
        }
        p.setPen(QPen(Kx::sub(this), 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        p.drawLine(c + QPointF(4, -4), c + QPointF(-4, 4));
    }
};

namespace {
// The bar's rounded box inside its margins.
constexpr int kBarInsetX = 10;
constexpr int kBarInsetY = 4;
} // namespace

AlertsOffBar::AlertsOffBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AlertsOffBar"));
    setCursor(Qt::PointingHandCursor);
    auto* grid = new QGridLayout(this);
    // The left margin is 10 + 12 + 20 + 10 = 52: the box's inset, a gap, the 20 px bell and a gap
    // before the note. paintEvent places the bell by the same numbers, so change them together.
    grid->setContentsMargins(kBarInsetX + 12 + 20 + 10, kBarInsetY + 8, kBarInsetX + 6, kBarInsetY + 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    text_ = new ToneLabel(QString(), 13, 400, [](const QWidget* w) { return Kx::ink(w); }, Qt::AlignLeft, 0, this);
    text_->setWordWrap(true);
    button_ = new PillButton(QString(), Kx::accent(), this);
    button_->setObjectName(QStringLiteral("AlertsOffAction"));
    close_ = new Close(this);
    // This is what first puts the three widgets into the grid. It measures the note and both
    // buttons, so they must exist by now.
    arrange();
    connect(button_, &QAbstractButton::clicked, this, [this] { act(); });
    connect(close_, &QAbstractButton::clicked, this, [] {
        // Closed for the rest of this run of the app, in every chat list.
        g_barClosed = true;
        // sync() hides the bars but does not delete them, so the set is not changed during the
        // loop.
        for (AlertsOffBar* bar : liveBars()) bar->sync();
    });
    connect(&qzLangTick(), &QzLangTick::changed, this, [this] { sync(); });
    onResume(this, [this] { detachTask(run(this, false)); });
    liveBars().insert(this);
    // Stays hidden until the first answer arrives, so nothing flashes up for a user who has
    // already allowed notifications.
    hide();
    detachTask(run(this, false));
}

AlertsOffBar::~AlertsOffBar() { liveBars().remove(this); }

// The width left for the note when both buttons stand beside it. For a bar of 400 and an action
// button of 52 that is 400 - 52 - 16 - 52 - 24 - 2 * 8 = 240. It can turn negative in a very
// narrow bar, which underAt() catches first.
int AlertsOffBar::besideWidth(int w) const {
    const auto* grid = static_cast<const QGridLayout*>(layout());
    const QMargins m = grid->contentsMargins();
    return w - m.left() - m.right() - button_->sizeHint().width() - close_->width() - 2 * grid->horizontalSpacing();
}

bool AlertsOffBar::underAt(int w) const {
    // The button sits beside the note while the note takes two lines there at most (a wide list);
    // in a narrow one the note keeps the whole width and the button and the close mark go under it.
    const int beside = besideWidth(w);
    const int line = std::max(1, text_->fontMetrics().lineSpacing());
    // With a line spacing of 17, less than 68 px beside the buttons sends them under the note at
    // once. Otherwise the limit is 34 + 8 = 42: two lines, 34 high, still fit beside, three lines,
    // 51 high, do not. The half line allows for small differences in the label's measured height.
    return beside < 4 * line || text_->heightForWidth(beside) > 2 * line + line / 2;
}

// Must count the same arrangement that arrange() builds for this width. With controls 30 high and
// margins of 12 above and below, a note of 34 beside them gives 34 + 24 = 58; a note of 51 with
// the buttons under it gives 51 + 6 + 30 + 24 = 111.
int AlertsOffBar::heightForWidth(int w) const {
    const auto* grid = static_cast<const QGridLayout*>(layout());
    const QMargins m = grid->contentsMargins();
    const int controls = std::max(button_->sizeHint().height(), close_->height());
    const int body = underAt(w) ? text_->heightForWidth(w - m.left() - m.right()) + grid->verticalSpacing() + controls
                                : std::max(text_->heightForWidth(besideWidth(w)), controls);
    return body + m.top() + m.bottom();
}

void AlertsOffBar::arrange() {
    auto* grid = static_cast<QGridLayout*>(layout());
    const bool under = underAt(width());
    // Rebuilds the grid just when the arrangement flips, which also keeps resizing from asking for
    // a new layout each time. arranged_ lets the first call through even if the wanted arrangement
    // equals the field's starting value.
    if (arranged_ && under == buttonUnder_) return;
    arranged_ = true;
    buttonUnder_ = under;
    // Taken out first, because adding a widget to a new cell would otherwise clash with its old
    // place. Removing does not delete or hide the widgets.
    grid->removeWidget(text_);
    grid->removeWidget(button_);
    grid->removeWidget(close_);
    if (under) {
        // One column: the two share the row under the note, at its two ends.
        grid->addWidget(text_, 0, 0);
        grid->addWidget(button_, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(close_, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    } else {
        grid->addWidget(text_, 0, 0);
        grid->addWidget(button_, 0, 1, Qt::AlignVCenter);
        grid->addWidget(close_, 0, 2, Qt::AlignVCenter);
    }
    updateGeometry();
}

void AlertsOffBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    arrange();
}

bool AlertsOffBar::closedForProcess() { return g_barClosed; }

void AlertsOffBar::resetForTests() { g_barClosed = false; }

// Closing the bar outranks the other two conditions, so a later status check cannot bring it back
// during this run of the app.
bool AlertsOffBar::showing() const { return !g_barClosed && bannersOn_ && notifyStatusAsks(status_); }

QAbstractButton* AlertsOffBar::actionButton() const { return button_; }
QAbstractButton* AlertsOffBar::closeButton() const { return close_; }
QWidget* AlertsOffBar::note() const { return text_; }

QCoro::Task<void> AlertsOffBar::check() {
    const QPointer<AlertsOffBar> self(this);
    co_await run(self, false);
}

QCoro::Task<void> AlertsOffBar::run(QPointer<AlertsOffBar> self, bool request) {
    const QString status = co_await systemNotifyStatus(request);
    if (!self) co_return;
    self->status_ = status;
    // Read again at each check, so a change of the banner switch elsewhere reaches the bar with
    // its next check rather than at once.
    self->bannersOn_ = LocalStore::readBanners();
    self->sync();
}

void AlertsOffBar::sync() {
    const bool denied = status_ == u"denied";
    const QColor tone = denied ? Kx::danger() : Kx::accent();
    text_->setPlain(denied ? L(QStringLiteral("通知已关闭，收不到新消息提醒。")) : L(QStringLiteral("开启通知，及时收到新消息。")));
    button_->setText(denied ? L(QStringLiteral("去设置")) : L(QStringLiteral("开启")));
    button_->setColor(tone);
    button_->updateGeometry();
    // Comes after the new texts, since their widths decide whether the buttons still fit beside
    // the note. A change of language or status can flip the arrangement without a resize.
    arrange();
    close_->setToolTip(L(QStringLiteral("关闭")));
    setVisible(showing());
    update();
}

// Shared by the button and a click on the bar itself. A refusal leads to the system's settings;
// otherwise the permission is requested and the bar updates from the answer.
void AlertsOffBar::act() {
    if (status_ == u"denied") {
        detachTask(openNotifySettings(this));
        return;
    }
    detachTask(run(this, true));
}

void AlertsOffBar::mouseReleaseEvent(QMouseEvent* e) {
    // The whole bar works as a button. Releasing outside it cancels the click, and clicks on the
    // two buttons are handled by those and do not arrive here.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) act();
}

void AlertsOffBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kBarInsetX, kBarInsetY, -kBarInsetX, -kBarInsetY);
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::field(this));
    p.drawRoundedRect(box, 10, 10);
    const bool denied = status_ == u"denied";
    // Beside the note: its middle, or its first line when the button lies under it.
    const qreal y = buttonUnder_ ? text_->geometry().top() + text_->fontMetrics().lineSpacing() / 2.0 : box.center().y();
    // The bell is 20 px high, so y - 10 centres it on the chosen line. It is struck through and
    // red just after a refusal; a permission not yet asked for shows a plain bell.
    paintBell(p, QRectF(box.left() + 12, y - 10, 20, 20), denied ? Kx::danger() : Kx::accent(), denied);
}

// ---- routes

void installPrefsPages() {
    // The settings pane hands the notifications page its session; the other two need nothing.
    QzRoutes::set(routes::kSettingsNotifications, [](const std::any& args) -> QWidget* {
        // The pointer form of any_cast gives null for another type instead of throwing, so a
        // different argument, or a null session, falls through to the next test. The session's
        // settings are read each time the route is opened, so the page starts from the current
        // ones.
        if (const auto* session = std::any_cast<HomeCore*>(&args); session && *session)
            return new NotificationsPage((*session)->homeSettings().notifyArgs());
        // Lets the page be opened from ready-made arguments without a session. The type must match
        // exactly; anything else gives no page.
        if (const auto* given = std::any_cast<NotifyPageArgs>(&args)) return new NotificationsPage(*given);
        return nullptr;
    });
    QzRoutes::set(routes::kSettingsLanguage, [](const std::any&) -> QWidget* { return new LanguagePage; });
    QzRoutes::set(routes::kSettingsAppearance, [](const std::any&) -> QWidget* { return new AppearancePage; });
}

} // namespace qz
