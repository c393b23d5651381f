/*
 * Asks whether to join a channel or take an invite, on a sheet at the window's lower edge, and
 * runs the join the caller hands in. showChannelJoinSheet() words a channel for
 * showInviteJoinSheet(), which pushes a JoinSheet on the context's navigator and waits for its
 * answer. The join button starts join(), which holds the sheet busy while the caller's function
 * runs, then closes with true or shows the refusal and stays open. Cancel, Escape and a press
 * outside the card all end in finish(false), which is ignored while a join is running.
 */
#include "channel_pages.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "accountviews/lock_screen_parts.h"
#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_page.h"
#include "kit/kx_style_views.h"
#include "kit/page_routes.h"
#include "server/chat_api.h"

namespace qz {

namespace {

constexpr qreal kJoinCorner = 16;
constexpr int kJoinSheetSide = 24;
constexpr int kJoinButtonHeight = 46;

// A centred text of at most a few lines; the last one shown ends with an ellipsis when more
// would follow. Lines are measured for the width the column gives it.
class JoinCentredText : public QWidget {
public:
    JoinCentredText(QString text, qreal px, int weight, ToneFn color, qreal lineHeight, int maxLines, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), font_(Kx::font(px, weight)), color_(std::move(color)),
          step_(lineHeight > 0 ? px * lineHeight : QFontMetricsF(font_).height()), maxLines_(maxLines) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The height depends on how the text wraps, so the layout has to ask heightForWidth();
        // place() relies on this to size the card.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Rounded up so the last line is not clipped: 14 px text at 1.4 steps by 19.6, so two lines
    // need 39.2 and get 40. Empty text takes no height.
    int heightForWidth(int w) const override { return int(std::ceil(step_ * lines(w).size())); }
    QSize sizeHint() const override { return {kMaxWidth, heightForWidth(kMaxWidth)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font_);
        p.setPen(color_(this));
        const QStringList shown = lines(width());
        for (int i = 0; i < shown.size(); ++i)
            p.drawText(QRectF(0, i * step_, width(), step_), Qt::AlignHCenter | Qt::AlignVCenter, shown[i]);
    }

private:
    static constexpr int kMaxWidth = JoinSheet::kMaxWidth - 2 * kJoinSheetSide;

    // Both the height and the painting come from here, so they agree on the line count for the
    // same width. At most maxLines_ entries come back, and none for empty text or a width of zero
    // or less.
    QStringList lines(int w) const {
        QStringList out;
        if (text_.isEmpty() || w <= 0) return out;
        QTextLayout layout(text_, font_);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's length is read; it also decides where the
            // next createLine() starts.
            line.setLineWidth(w);
            // With maxLines_ at 2, the first line is stored as wrapped, and the second finds
            // out.size() at 1 and takes everything left. simplified() turns line breaks in that
            // rest into spaces, so it can be cut as a single line; a rest that fits gets no
            // ellipsis.
            if (out.size() == maxLines_ - 1) {
                // The last line shown takes the rest of the text, cut where it no longer fits.
                const QString rest = text_.mid(line.textStart()).simplified();
                out << QFontMetricsF(font_).elidedText(rest, Qt::ElideRight, w);
                break;
            }
            out << text_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }

    QString text_;
    QFont font_;
    ToneFn color_;
    // Declared after font_ because the constructor reads font_ for the natural line height when no
    // factor above zero is given.
    qreal step_;
    int maxLines_;
};

QColor joinInk(const QWidget* w) { return Kx::ink(w); }
QColor joinSub(const QWidget* w) { return Kx::sub(w); }

} // namespace

JoinSheet::JoinSheet(JoinSheetArgs args, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
    setObjectName(QStringLiteral("JoinSheet"));
    setFocusPolicy(Qt::StrongFocus);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("JoinSheetCard"));
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(kJoinSheetSide, 28, kJoinSheetSide, 16);
    column->setSpacing(0);

    KxAvatar::Fields face;
    face.name = args_.title;
    face.radius = 36;
    face.faceURL = args_.face;
    column->addWidget(new KxAvatar(face, card_), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto* title = new JoinCentredText(args_.title, 20, 700, &joinInk, 1.3, 2, card_);
    title->setObjectName(QStringLiteral("JoinSheetTitle"));
    column->addWidget(title);
    column->addSpacing(4);
    auto* line = new JoinCentredText(args_.line, 14, 400, &joinSub, 1.4, 2, card_);
    line->setObjectName(QStringLiteral("JoinSheetLine"));
    column->addWidget(line);
    // An about text of blanks alone adds neither the label nor the gap above it.
    if (!args_.about.trimmed().isEmpty()) {
        column->addSpacing(12);
        auto* about = new JoinCentredText(args_.about, 14, 400, &joinInk, 1.4, 6, card_);
        about->setObjectName(QStringLiteral("JoinSheetAbout"));
        column->addWidget(about);
    }
    column->addSpacing(24);

    join_ = new KxFilledButton(args_.button, kJoinButtonHeight, 12, 16, 600, Kx::accent(), card_);
    join_->setObjectName(QStringLiteral("JoinSheetButton"));
    // The ring is a child of the button, outside any layout, so place() has to centre it by hand.
    ring_ = new BusyRing(22, Qt::white, join_);
    ring_->hide();
    connect(join_, &QAbstractButton::clicked, this, [this] { join(this); });
    column->addWidget(join_);
    column->addSpacing(6);
    cancel_ = new PlainTextButton(L(QStringLiteral("取消")), 15, 500, &joinSub, card_);
    cancel_->setObjectName(QStringLiteral("JoinSheetCancel"));
    connect(cancel_, &QAbstractButton::clicked, this, [this] { finish(false); });
    column->addWidget(cancel_);
    connect(KxTheme::instance(), &KxTheme::changed, this, qOverload<>(&QWidget::update));
}

QAbstractButton* JoinSheet::joinButton() const { return join_; }

void JoinSheet::place() {
    const int w = std::min(width(), kMaxWidth);
    QLayout* column = card_->layout();
    // The wrapped texts make the column's height depend on its width, so the width is settled
    // first and the plain size hint serves only a column without that dependence.
    const int h = column->hasHeightForWidth() ? column->totalHeightForWidth(w) : column->totalSizeHint().height();
    // The card stands on the lower edge and never starts above the top: a 420 high column in an
    // 800 high window starts at 380, while in a 300 high one it starts at 0 and is held to 300.
    card_->setGeometry((width() - w) / 2, std::max(0, height() - h), w, std::min(h, height()));
    const QRect button = join_->rect();
    // QRect::center() rounds down, which the added point makes up for: in a 46 high button it
    // gives 22, and a 22 high ring then starts at 22 - 11 + 1 = 12, with 12 left below.
    ring_->move(button.center() - QPoint(ring_->width() / 2, ring_->height() / 2) + QPoint(1, 1));
}

void JoinSheet::resizeEvent(QResizeEvent*) { place(); }

void JoinSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(KxRgb::dialogBarrier));
    p.setRenderHint(QPainter::Antialiasing);
    // Only the top corners are round: the sheet stands on the window's lower edge.
    const QRectF r = card_->geometry();
    QPainterPath path;
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + kJoinCorner);
    path.quadTo(r.left(), r.top(), r.left() + kJoinCorner, r.top());
    path.lineTo(r.right() + 1 - kJoinCorner, r.top());
    path.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + kJoinCorner);
    path.lineTo(r.right() + 1, r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, Kx::surface(this));
    // The sheet's handle, as on every sheet that rises from the lower edge.
    QColor handle = Kx::sub(this);
    handle.setAlphaF(0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(handle);
    p.drawRoundedRect(QRectF(r.center().x() - 18, r.top() + 8, 36, 4), 2, 2);
}

void JoinSheet::mousePressEvent(QMouseEvent* e) {
    // Presses the card's widgets leave unhandled travel up to the sheet too, so the position
    // decides whether this one was on the barrier.
    if (!card_->geometry().contains(e->position().toPoint())) finish(false);
}

void JoinSheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        finish(false);
        return;
    }
    QWidget::keyPressEvent(e);
}

void JoinSheet::setBusy(bool busy) {
    busy_ = busy;
    join_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    // The label is emptied so the ring stands alone on the button, and comes back from args_ when
    // the join ends.
    join_->setText(busy ? QString() : args_.button);
    ring_->setVisible(busy);
}

void JoinSheet::finish(bool joined) {
    // A join on its way is seen through: closing under it would drop what it joined unseen.
    if (finished_ || (busy_ && !joined)) return;
    // Set before the route is taken off, so a second call cannot close anything twice.
    finished_ = true;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* nav = qobject_cast<QzNavigator*>(w)) {
            // Only the top route can be popped with an answer. With another page above it, a pop
            // would take that page instead, so the sheet's own route is removed by name. Without a
            // navigator among the parents the sheet just hides.
            if (nav->top() == this) nav->pop(Value(joined));
            else nav->removeRoute(this);
            return;
        }
    hide();
}

// Works through the guarded pointer alone, since the sheet can be destroyed while the join is
// awaited. An empty join function makes the click do nothing.
QCoro::Task<void> JoinSheet::join(QPointer<JoinSheet> self) {
    if (!self || self->busy_ || self->finished_ || !self->args_.join) co_return;
    self->setBusy(true);
    // Copied into the coroutine's frame so the function and what it captured outlive the sheet if
    // that goes first.
    const std::function<QCoro::Task<void>()> run = self->args_.join;
    QString refusal;
    bool ok = false;
    try {
        co_await run();
        ok = true;
    } catch (const ChatApiException& e) {
        refusal = e.message();
    } catch (const std::exception&) {
        // Nothing the server said: the sheet stays usable for another try.
        refusal = L(QStringLiteral("请求失败"));
    }
    if (!self) co_return;
    // Released before finish() or the toast, so after a refusal the buttons work again for another
    // try.
    self->setBusy(false);
    if (ok) {
        self->finish(true);
        co_return;
    }
    showCenterToast(self, refusal);
}

QCoro::Task<bool> showInviteJoinSheet(QWidget* context, QString title, QString face, QString line, QString about, QString action,
                                      std::function<QCoro::Task<void>()> join) {
    QzNavigator* nav = context ? navigatorOf(context) : nullptr;
    // No navigator means no sheet can be shown, which the caller sees as not joined.
    if (!nav) co_return false;
    JoinSheetArgs args{std::move(title), std::move(face), std::move(line), std::move(about), std::move(action), std::move(join)};
    auto* sheet = new JoinSheet(std::move(args));
    const QString route = routes::kJoinSheet;
    const Value result = co_await nav->push(sheet, route, false);
    co_return result.toBool();
}

QCoro::Task<bool> showChannelJoinSheet(QWidget* context, ChannelInfo channel, std::function<QCoro::Task<void>()> join) {
    const QString line = channelKindLabel(channel.isPublic) + QStringLiteral(" · ") + channelSubsLine(channel.subs);
    const QString title = channel.title();
    const QString action = L(QStringLiteral("加入频道"));
    const bool joined = co_await showInviteJoinSheet(context, title, channel.face, line, channel.about, action, join);
    co_return joined;
}

void installChannelPages() {
    QzRoutes::set(routes::kJoinSheet, [](const std::any& args) -> QWidget* {
        // The pointer form of any_cast gives null for arguments of another type instead of
        // throwing, and the route then yields no page. showInviteJoinSheet() builds its sheet
        // directly and does not pass through this factory.
        const auto* a = std::any_cast<JoinSheetArgs>(&args);
        return a ? new JoinSheet(*a) : nullptr;
    });
}

} // namespace qz
