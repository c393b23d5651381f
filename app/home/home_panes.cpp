#include "home_panes.h"

#include <QVBoxLayout>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "clock.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_views.h"

namespace qz {

// ---- SplitGrip

SplitGrip::SplitGrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SplitGrip"));
    setCursor(Qt::SplitHCursor);
}

void SplitGrip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    startX_ = e->globalPosition().x();
    e->accept();
}

void SplitGrip::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    const double x = e->globalPosition().x();
    const double dx = x - startX_;
    startX_ = x;
    if (onDrag && dx != 0) onDrag(dx);
    e->accept();
}

void SplitGrip::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_ || e->button() != Qt::LeftButton) return;
    dragging_ = false;
    if (onDragEnd) onDragEnd();
    e->accept();
}

// ---- PaneSwitcher

// The picture of the content being replaced, fading out over the new one.
class PaneSwitcher::Ghost : public QWidget {
public:
    explicit Ghost(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QPixmap picture;
    double t = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        if (picture.isNull() || t >= 1) return;
        QPainter p(this);
        const double e = t * t * t; // ease-in cubic
        p.setOpacity(1 - t);
        p.drawPixmap(QPointF(0.06 * width() * e, 0), picture);
    }
};

PaneSwitcher::PaneSwitcher(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HomeRight"));
    ghost_ = new Ghost(this);
    ghost_->hide();
    tween_ = new KxTween(this);
    connect(tween_, &KxTween::tick, this, [this](double v) {
        ghost_->t = v;
        place();
        ghost_->update();
    });
    connect(tween_, &KxTween::finished, this, [this] {
        ghost_->hide();
        ghost_->picture = QPixmap();
        place();
    });
}

bool PaneSwitcher::animating() const { return tween_->running(); }

void PaneSwitcher::showContent(QWidget* content, const QString& key) {
    if (!content) return;
    if (content->parentWidget() != this) content->setParent(this);
    const bool changed = key != key_ || content != current_;
    QPixmap old;
    if (changed && current_ && current_->isVisible() && isVisible() && !size().isEmpty()) old = current_->grab();
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w != content && w != ghost_) w->hide();
    }
    current_ = content;
    key_ = key;
    content->show();
    if (!old.isNull()) {
        ghost_->picture = old;
        ghost_->t = 0;
        ghost_->setGeometry(rect());
        ghost_->show();
        ghost_->raise();
        tween_->setValue(0);
        tween_->forward(260);
    }
    place();
}

void PaneSwitcher::resizeEvent(QResizeEvent*) { place(); }

void PaneSwitcher::place() {
    ghost_->setGeometry(rect());
    // The chat moves to the one-pane slide when the window narrows, maybe while a fade still runs
    // here: the slide places it from then on.
    if (!current_ || current_->parentWidget() != this) return;
    // The new content comes in from 6 % of the width while the old one fades.
    const double t = tween_->running() ? tween_->value() : 1.0;
    const int dx = int(0.06 * width() * (1 - KxCurve::easeOutCubic(t)));
    current_->setGeometry(dx, 0, width(), height());
}

// ---- SettingsDetail

namespace {
class SurfaceBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Kx::surface(this)); }
};
} // namespace

SettingsDetail::SettingsDetail(QWidget* child, QString key, std::function<void(std::any)> onClose, QWidget* parent)
    : QWidget(parent), nav_(new QzNavigator(this)), child_(child), key_(std::move(key)), onClose_(std::move(onClose)) {
    build();
    watch(this, nav_->push(child, QStringLiteral("/page")));
}

SettingsDetail::SettingsDetail(QzNavigator* from, int first, QString key, std::function<void(std::any)> onClose, QWidget* parent)
    : QWidget(parent), nav_(new QzNavigator(this)), key_(std::move(key)), onClose_(std::move(onClose)) {
    build();
    if (from) from->moveRoutes(nav_, first, -1, QStringLiteral("/page"));
    child_ = nav_->routeAt(1);
    watch(this, nav_->whenClosed(child_));
}

void SettingsDetail::build() {
    setObjectName(QStringLiteral("SettingsDetail"));
    nav_->setObjectName(QStringLiteral("SettingsDetailNavigator"));
    nav_->setProperty(QzNavigator::kPaneNavigator, true);
    // The page fills the pane, whatever size the pane takes.
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(nav_);
    auto* base = new SurfaceBox;
    base->setObjectName(QStringLiteral("DetailBase"));
    // The base route's push never completes while the host lives; it is only there to pop to.
    nav_->replaceTop(base, QStringLiteral("/base"));
}

SettingsDetail::~SettingsDetail() {
    // Removed from the pane (Esc, another page): nothing is reported any more.
    closed_ = true;
}

void SettingsDetail::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

QCoro::Task<void> SettingsDetail::watch(QPointer<SettingsDetail> self, QCoro::Task<Value> closing) {
    const Value result = co_await std::move(closing);
    if (!self || self->closed_) co_return;
    self->closed_ = true;
    // After the frame, so the pop has finished before the owner takes the host away.
    QTimer::singleShot(0, self, [self, result] {
        if (!self || !self->onClose_) return;
        const std::function<void(std::any)> close = self->onClose_;
        if (result.isBool()) close(std::any(result.toBool()));
        else if (result.isNull()) close(std::any());
        else close(std::any(result));
    });
}

// ---- EmptyChat

class EmptyChat::Note : public QWidget {
public:
    explicit Note(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("EmptyChatNote")); }
    QString text;
    QSize sizeHint() const override {
        const QFontMetrics fm(Kx::font(15));
        return {fm.horizontalAdvance(text) + 28, fm.height() + 14};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor box = Kx::surface(this);
        box.setAlphaF(0.72);
        p.setPen(Qt::NoPen);
        p.setBrush(box);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        p.setFont(Kx::font(15));
        p.setPen(Kx::sub(this));
        p.drawText(rect(), Qt::AlignCenter, text);
    }
};

EmptyChat::EmptyChat(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EmptyChat"));
    auto* holder = new QWidget;
    note_ = new Note(holder);
    auto* paper = new KxWallpaper(holder, this);
    paper->setObjectName(QStringLiteral("EmptyChatWallpaper"));
    auto place = [this, holder, paper] {
        paper->setGeometry(rect());
        note_->text = L(QStringLiteral("选择一个聊天开始发消息"));
        const QSize s = note_->sizeHint();
        note_->setGeometry((holder->width() - s.width()) / 2, (holder->height() - s.height()) / 2, s.width(), s.height());
        note_->update();
    };
    struct Fitter : QObject {
        std::function<void()> fit;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize || e->type() == QEvent::Show) fit();
            return false;
        }
    };
    auto* fitter = new Fitter;
    fitter->setParent(this);
    fitter->fit = place;
    installEventFilter(fitter);
    holder->installEventFilter(fitter);
    connect(&qzLangTick(), &QzLangTick::changed, this, place);
    place();
}

QString EmptyChat::text() const { return note_->text; }

// ---- ChatSlide

// The strip lies over the chat's left edge, where the header's back arrow, avatars and the
// composer's first button sit: only a horizontal drag is its own. A press goes on at once to what
// lies below it, and its release follows unless the press turned into the swipe, so a click there
// (also a slow one) is that widget's click.
class ChatSlide::Strip : public QWidget {
public:
    // A press that travels less than this sideways is still a click.
    static constexpr double kSlop = 6;

    explicit Strip(ChatSlide* slide) : QWidget(slide), slide_(slide) { setObjectName(QStringLiteral("ChatSlideStrip")); }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        down_ = true;
        started_ = false;
        startX_ = e->globalPosition().x();
        samples_.clear();
        e->accept();
        pass(e, QEvent::MouseButtonPress);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!down_) return;
        const double x = e->globalPosition().x();
        if (!started_) {
            if (std::abs(x - startX_) < kSlop) return;
            // The press is the swipe's now: what lay below lets go without a click.
            started_ = true;
            cancelBelow(e);
            slide_->dragStart();
        }
        const qint64 now = Clock::monotonic();
        slide_->dragUpdate(x - (samples_.isEmpty() ? startX_ : samples_.last().second));
        samples_.append({now, x});
        while (samples_.size() > 2 && now - samples_.first().first > 100) samples_.removeFirst();
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!down_) return;
        down_ = false;
        e->accept();
        if (!started_) {
            pass(e, QEvent::MouseButtonRelease);
            below_.clear();
            return;
        }
        // The speed over the last tenth of a second of movement.
        double v = 0;
        if (samples_.size() >= 2) {
            const auto& a = samples_.first();
            const auto& b = samples_.last();
            if (b.first > a.first) v = (b.second - a.second) * 1000.0 / double(b.first - a.first);
        }
        slide_->dragEnd(v);
    }

private:
    // The deepest widget of the chat under the pointer (the chat itself when none), taken at the
    // press and kept for its release.
    void pass(QMouseEvent* e, QEvent::Type type) {
        QWidget* over = slide_->over();
        if (!over) return;
        // The chat and the strip are siblings on the slide.
        const QPoint at = over->mapFromParent(mapToParent(e->position().toPoint()));
        if (type == QEvent::MouseButtonPress) {
            QWidget* child = over->childAt(at);
            below_ = child ? child : over;
        }
        if (!below_) return;
        const QPointF local = below_->mapFrom(over, at);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton;
        QMouseEvent ev(type, local, e->scenePosition(), e->globalPosition(), Qt::LeftButton, buttons, e->modifiers(),
                       e->pointingDevice());
        QApplication::sendEvent(below_, &ev);
    }
    // A release far outside: buttons and the like go up without firing.
    void cancelBelow(QMouseEvent* e) {
        const QPointer<QWidget> below = below_;
        below_.clear();
        if (!below) return;
        const QPointF away(-1e6, -1e6);
        QMouseEvent ev(QEvent::MouseButtonRelease, away, away, away, Qt::LeftButton, Qt::NoButton, e->modifiers(),
                       e->pointingDevice());
        QApplication::sendEvent(below, &ev);
    }

    ChatSlide* slide_;
    QPointer<QWidget> below_;
    bool down_ = false;
    bool started_ = false;
    double startX_ = 0;
    QList<QPair<qint64, double>> samples_;
};

ChatSlide::ChatSlide(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChatSlide"));
    strip_ = new Strip(this);
    run_ = new KxTween(this);
    settle_ = new KxTween(this);
    connect(run_, &KxTween::tick, this, [this] { place(); });
    connect(settle_, &KxTween::tick, this, [this] { place(); });
    connect(settle_, &KxTween::finished, this, [this] {
        settling_ = false;
        run_->setValue(1);
    });
    hide();
}

QWidget* ChatSlide::strip() const { return strip_; }

double ChatSlide::value() const {
    if (dragging_) return dragValue_;
    if (settling_) return settleFrom_ + (1 - settleFrom_) * KxCurve::easeOutCubic(settle_->value());
    return run_->value();
}

void ChatSlide::setOver(QWidget* over) {
    if (over == over_) return;
    over_ = over;
    if (over) {
        over->setParent(this);
        over->show();
    }
    strip_->raise();
    place();
}

void ChatSlide::setShown(bool shown, bool animate) {
    if (started_ && shown == shown_) return;
    const bool first = !started_;
    started_ = true;
    shown_ = shown;
    dragging_ = false;
    if (settling_) {
        // The run continues from where the settle left the value.
        const double v = value();
        settling_ = false;
        settle_->setValue(0);
        run_->setValue(v);
    }
    if (first && shown) run_->setValue(1);
    else if (!animate) run_->setValue(shown ? 1 : 0);
    else if (shown) run_->forward(280);
    else run_->reverse(280);
    place();
}

void ChatSlide::dragStart() {
    if (!shown_) return;
    dragValue_ = value();
    settling_ = false;
    dragging_ = true;
}

void ChatSlide::dragUpdate(double dx) {
    if (!dragging_) return;
    const double w = width() > 0 ? width() : 1;
    dragValue_ = std::clamp(dragValue_ - dx / w, 0.0, 1.0);
    place();
}

void ChatSlide::dragEnd(double velocity) {
    if (!dragging_) return;
    dragging_ = false;
    const double v = dragValue_;
    run_->setValue(v);
    if (v < kBackBelow || velocity > kFlingSpeed) {
        // The owner clears the shown flag; the value runs back from where it is.
        if (onBack) onBack();
        return;
    }
    settleFrom_ = v;
    settleBack();
}

void ChatSlide::dragCancel() {
    if (!dragging_) return;
    dragging_ = false;
    settleFrom_ = dragValue_;
    run_->setValue(dragValue_);
    settleBack();
}

void ChatSlide::settleBack() {
    settling_ = true;
    settle_->setValue(0);
    settle_->forward(180);
}

void ChatSlide::resizeEvent(QResizeEvent*) { place(); }

void ChatSlide::place() {
    const double v = value();
    const int x = int(std::lround((1 - v) * width()));
    if (over_) {
        over_->setGeometry(x, 0, width(), height());
        strip_->setGeometry(x, 0, int(kStrip), height());
        strip_->raise();
    }
    // What lies left of the chat stays the list's: clicks there reach it. The mask goes before
    // the slide hides: hidden with its last mask still on at a fractional device pixel ratio, it
    // left the columns where the chat's edge had stood in the chat's colour on screen (xcb),
    // half a pixel wide and so never covered by the list's repaints.
    if (over_ && v > 0 && v < 1) setMask(QRegion(x, 0, width() - x, height()));
    else clearMask();
    setVisible(v > 0);
}

// ---- PushIn

PushIn::PushIn(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PushIn"));
    tween_ = new KxTween(this);
    tween_->setValue(1);
    connect(tween_, &KxTween::tick, this, [this] {
        place();
        update();
    });
    connect(tween_, &KxTween::finished, this, [this] {
        under_ = QPixmap();
        place();
        update();
    });
}

bool PushIn::running() const { return tween_->running(); }

void PushIn::setChild(QWidget* child) {
    child_ = child;
    if (child) {
        child->setParent(this);
        child->show();
    }
    place();
}

void PushIn::push(const QPixmap& under) {
    under_ = under;
    tween_->setValue(0);
    tween_->forward(300);
    place();
}

void PushIn::resizeEvent(QResizeEvent*) { place(); }

void PushIn::place() {
    if (!child_) return;
    const double t = tween_->running() ? KxCurve::easeOutCubic(tween_->value()) : 1.0;
    child_->setGeometry(int((1 - t) * width()), 0, width(), height());
}

void PushIn::paintEvent(QPaintEvent*) {
    if (!tween_->running() || !child_) return;
    QPainter p(this);
    if (!under_.isNull()) p.drawPixmap(0, 0, under_);
    // The soft shadow along the incoming chat's left edge.
    const QRectF r(child_->geometry());
    kxPaintShadow(p, r, 0, QColor::fromRgba(0x22000000), 16, 0);
}

} // namespace qz
