// The views that offer an update: the required-update page and the update bar.

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "accountviews/app_update_views.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "base/l10n.h"
#include "kit/qz_logo.h"
#include "terms_parts.h"

namespace qz {

namespace {
constexpr int kPageMaxWidth = 400;
constexpr int kBarHeight = 44;
constexpr qreal kBarRadius = 12;
constexpr qint64 kBarColorMs = 200;

QColor ink(const QWidget* w) { return Kx::ink(w); }
QColor sub(const QWidget* w) { return Kx::sub(w); }

// Blends channel by channel, alpha included: t 0 gives a and t 1 gives b. Red going from 0.2 to
// 0.8 is 0.35 at t 0.25. t is not clamped here.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
} // namespace

// --- VersionRow

VersionRow::VersionRow(const QString& label, const QString& value, ToneFn color, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    label_ = new ToneLabel(label, 15, 400, color, Qt::AlignLeft | Qt::AlignVCenter, 0, this);
    value_ = new ToneLabel(value, 16, 700, color, Qt::AlignRight | Qt::AlignVCenter, 0, this);
    value_->setObjectName(QStringLiteral("VersionRowValue"));
    label_->setWordWrap(false);
    value_->setWordWrap(false);
    row->addWidget(label_, 1);
    row->addWidget(value_, 0, Qt::AlignRight);
}

void VersionRow::setValue(const QString& value) { value_->setPlain(value); }
QString VersionRow::label() const { return label_->plain(); }
QString VersionRow::value() const { return value_->plain(); }

// --- ForceUpdatePage

ForceUpdatePage::ForceUpdatePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ForceUpdatePage"));
    const PageColumn column = addPageColumn(this, kPageMaxWidth, QMargins(28, 24, 28, 36));
    QWidget* colBox = column.box;
    QVBoxLayout* col = column.col;

    // This stretch and the one after the button share the spare height, which keeps the block in
    // the middle of the column.
    col->addStretch(1);
    col->addWidget(new QzLogo(88, colBox), 0, Qt::AlignHCenter);
    col->addSpacing(24);
    auto* title = new ToneLabel(L(QStringLiteral("需要下载新版本")), 24, 700, ink, Qt::AlignHCenter, 0, colBox);
    title->setObjectName(QStringLiteral("ForceUpdateTitle"));
    col->addWidget(title);
    col->addSpacing(12);
    col->addWidget(new ToneLabel(L(QStringLiteral("这个版本太旧，需要重新下载才能继续使用。")), 16, 400, sub, Qt::AlignHCenter, 1.4, colBox));
    col->addSpacing(28);
    // Both rows start without a value; the refresh at the end of the constructor fills them, and
    // infoChanged does so again later.
    currentRow_ = new VersionRow(L(QStringLiteral("当前版本")), QString(), sub, colBox);
    currentRow_->setObjectName(QStringLiteral("CurrentVersionRow"));
    latestRow_ = new VersionRow(L(QStringLiteral("最新版本")), QString(), [](const QWidget*) { return Kx::accent(); }, colBox);
    latestRow_->setObjectName(QStringLiteral("LatestVersionRow"));
    col->addWidget(currentRow_);
    col->addWidget(latestRow_);
    col->addSpacing(28);
    auto* button = new KxFilledButton(L(QStringLiteral("下载新版本")), 52, 14, 17, 600, Kx::accent(), colBox);
    button->setObjectName(QStringLiteral("ForceUpdateDownload"));
    col->addWidget(button);
    col->addStretch(1);

    // The task is not awaited, so the update goes on apart from this page. A click while a
    // download shows progress does nothing, because open returns early then.
    connect(button, &QAbstractButton::clicked, this, [] { AppUpdate::open(); });
    connect(&AppUpdate::instance(), &AppUpdate::infoChanged, this, &ForceUpdatePage::refresh);
    // A repaint is enough for the page's background, since paintEvent asks for the surface colour
    // anew.
    connect(KxTheme::instance(), &KxTheme::changed, this, [this] { update(); });
    refresh();
}

void ForceUpdatePage::refresh() {
    const auto info = AppUpdate::info();
    // Without update info the built-in version stands in, so the row is filled even before a
    // version document has been read.
    currentRow_->setValue(info ? info->current() : qzBuiltInVersion());
    const QString latest = info ? info->latest : QString();
    // The dash covers two cases: no info at all, and info that names no latest version.
    latestRow_->setValue(latest.isEmpty() ? QStringLiteral("—") : latest);
}

void ForceUpdatePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
}

// --- AppUpdateBar

AppUpdateBar::AppUpdateBar(QMargins margin, QWidget* parent) : QWidget(parent), margin_(margin), tween_(new KxTween(this)) {
    setObjectName(QStringLiteral("AppUpdateBar"));
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, which is what lets keyPressEvent open the update from the keyboard.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&AppUpdate::instance(), &AppUpdate::infoChanged, this, &AppUpdateBar::sync);
    // text() and color() are worked out at paint time, so progress, colour steps and a language
    // change need nothing more than a repaint.
    connect(&AppUpdate::instance(), &AppUpdate::progressChanged, this, [this] { update(); });
    connect(tween_, &KxTween::tick, this, [this] { update(); });
    connect(&qzLangTick(), &QzLangTick::changed, this, [this] { update(); });
    const auto info = AppUpdate::info();
    must_ = info && info->mustDownload;
    // Both ends of the fade are the same colour and the tween stands at its end, so the bar first
    // appears in its resting colour without an animation.
    from_ = to_ = must_ ? Kx::danger() : Kx::accent();
    tween_->setValue(1);
    setVisible(info.has_value());
}

void AppUpdateBar::sync() {
    const auto info = AppUpdate::info();
    // Without info only the visibility changes. must_ and the colours stay, so when info returns
    // they are compared with what the bar showed last.
    setVisible(info.has_value());
    if (!info) return;
    const bool must = info->mustDownload;
    if (must != must_) {
        // Taken from the blend on screen, before to_ and the tween change. If the state flips
        // halfway through a fade, the new fade starts from that halfway colour instead of jumping
        // to one of the ends.
        from_ = color();
        to_ = must ? Kx::danger() : Kx::accent();
        must_ = must;
        tween_->setValue(0);
        tween_->forward(kBarColorMs);
    }
    update();
}

QColor AppUpdateBar::color() const { return mix(from_, to_, tween_->value()); }

QString AppUpdateBar::text() const {
    const auto progress = AppUpdate::desktopProgress();
    // Progress takes precedence over both update texts. A value of 0.426 is shown as 43.
    if (progress) return L(QStringLiteral("正在下载新版本 %s%"), qint64(std::llround(*progress * 100)));
    return must_ ? L(QStringLiteral("版本过旧，请更新 Mivora")) : L(QStringLiteral("更新 Mivora"));
}

QSize AppUpdateBar::sizeHint() const {
    // The margins lie inside the widget: 8 above and 12 below make it 64 high around the 44 high
    // bar.
    return {margin_.left() + margin_.right() + 200, margin_.top() + margin_.bottom() + kBarHeight};
}

// The coloured part, used for painting and for the click test alike, so the margins around it do
// not react to a click.
QRect AppUpdateBar::barRect() const { return rect().marginsRemoved(margin_); }

void AppUpdateBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    QColor c = color();
    if (underMouse()) c = c.lighter(106);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(bar, kBarRadius, kBarRadius);
    const QFont f = Kx::font(16, 600);
    const QFontMetrics fm(f);
    const int icon = 20, gap = 8;
    // Takes off 32 for the two sides, then the icon and the gap: a bar 300 wide leaves 240 for the
    // text. On a very narrow bar the result would be negative, so it stops at 0.
    const int room = std::max(0, int(bar.width()) - 32 - icon - gap);
    const QString line = fm.elidedText(text(), Qt::ElideRight, room);
    const int w = icon + gap + fm.horizontalAdvance(line);
    // Icon, gap and text are centred as one group: 128 wide in a bar of 300, the group starts 86
    // from the bar's left edge.
    const qreal x = bar.left() + (bar.width() - w) / 2;
    paintAccountGlyph(p, must_ ? AccountGlyph::ErrorOutline : AccountGlyph::SystemUpdate,
                      QRectF(x, bar.center().y() - icon / 2.0, icon, icon), Qt::white);
    p.setFont(f);
    p.setPen(Qt::white);
    // The rectangle reaches past the bar's right edge, but the line has been shortened to fit the
    // room, so the text does not.
    p.drawText(QRectF(x + icon + gap, bar.top(), bar.width(), bar.height()), Qt::AlignVCenter | Qt::AlignLeft, line);
}

void AppUpdateBar::mouseReleaseEvent(QMouseEvent* e) {
    // Tested at the release, so pressing the bar and dragging off it before letting go opens
    // nothing.
    if (e->button() == Qt::LeftButton && barRect().contains(e->position().toPoint())) AppUpdate::open();
    QWidget::mouseReleaseEvent(e);
}

void AppUpdateBar::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        AppUpdate::open();
        // The base handler would ignore the key and let it travel on to the parent, so a key used
        // here stops here.
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace qz
