// The stage: folds the call between the full window and the floating window, drags and snaps
// the floating window, and paints the chip and the small video window's clock and red button.

#include <QMouseEvent>
#include <QPainter>

#include "base/l10n.h"
#include "call_page.h"
#include "call_page_paint.h"
#include "chat/call_signal.h"
#include "kit/kx_style.h"
#include "kit/kx_style_views.h"

namespace qz {

namespace {
constexpr qreal kStageTopInset = 0;
constexpr qreal kStageBottomInset = 0;
constexpr QSizeF kVideoWindow(112, 178);
constexpr QSizeF kVoiceWindow(176, 62);
constexpr qreal kVideoRadius = 14;
constexpr qreal kVoiceRadius = 18;
constexpr qreal kFoldedHangup = 30;
constexpr qreal kWindowDragStart = 4;
// How far the window has folded (eased) before it takes taps and drags.
constexpr double kGestureFold = 0.85;

double easeInOutCubic(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

// Above the overlay inside the box: the video window's clock and red button, and the dark cover
// while the phone is at the ear. Pointer input goes to the stage.
class CallFoldCover : public QWidget {
public:
    explicit CallFoldCover(CallStage* stage) : QWidget(stage), stage_(stage) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    CallLook look;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (look.near) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(QRectF(rect()), stage_->corner(), stage_->corner());
            return;
        }
        if (!stage_->videoWindow() || stage_->fold() <= 0.7) return;
        const QString clock = look.elapsed > 0 ? CallSessionClock::format(look.elapsed) : L(QStringLiteral("通话中"));
        p.setFont(Kx::font(11.5, 600));
        const qreal w = p.fontMetrics().horizontalAdvance(clock) + 12;
        const QRectF pill(6, 6, w, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(callpaint::veil());
        p.drawRoundedRect(pill, 10, 10);
        p.setPen(callpaint::ink());
        p.drawText(pill, Qt::AlignCenter, clock);
        const QRectF button = stage_->hangupRect().translated(-stage_->box().topLeft());
        p.setPen(Qt::NoPen);
        p.setBrush(callToneColour(CallTone::red));
        p.drawEllipse(button);
        callpaint::icon(p, callpaint::Icon::hangup, button.adjusted(6, 6, -6, -6), callpaint::ink());
    }

private:
    CallStage* stage_;
};
} // namespace

// ---- the voice chip

VoiceChip::VoiceChip(QWidget* parent) : QWidget(parent), faces_(new KxFaces(this)) {
    setObjectName(QStringLiteral("VoiceChip"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    faces_->onReady = [this] { update(); };
}

void VoiceChip::setLook(const CallLook& look) {
    if (look == look_) return;
    look_ = look;
    // Unseen, it must not make the overlay under it paint again.
    if (opacity_ > 0 && isVisible()) update();
}

void VoiceChip::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void VoiceChip::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter p(this);
    p.setOpacity(opacity_);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = 18;
    const QRectF circle(12, height() / 2.0 - r, 2 * r, 2 * r);
    callpaint::face(p, faces_, look_.face, look_.title, circle);
    const qreal left = circle.right() + 10;
    const qreal right = width() - 10;
    // The state is read whole (a cut "Incomin…" says nothing): it takes the chip's full width
    // under the name, a smaller size or a second line when it must; only the name is cut.
    const QString state = voiceChipText(look_);
    const bool dot = look_.phase == CallPhase::live;
    const qreal stateW = right - left - (dot ? 14 : 0);
    QFont stateFont = Kx::font(12);
    int lines = 1;
    for (const qreal size : {12.0, 11.0, 10.0}) {
        stateFont = Kx::font(size);
        const QFontMetricsF fm(stateFont);
        if (fm.horizontalAdvance(state) <= stateW) {
            lines = 1;
            break;
        }
        lines = fm.boundingRect(QRectF(0, 0, stateW, 1000), Qt::TextWordWrap, state).height() <= 2 * fm.lineSpacing() + 0.5 ? 2 : 3;
        if (lines == 2) break;
    }
    const QFontMetricsF stateMetrics(stateFont);
    const qreal nameH = 20;
    const qreal stateH = std::min(lines, 2) * stateMetrics.lineSpacing();
    const qreal top = (height() - nameH - stateH) / 2.0;

    const qreal iconSize = 18;
    const QRectF iconBox(right - iconSize, top + (nameH - iconSize) / 2, iconSize, iconSize);
    if (look_.phase == CallPhase::away) callpaint::icon(p, callpaint::Icon::devices, iconBox, callpaint::ink());
    else if (look_.phase == CallPhase::live && !look_.peerMicOn)
        callpaint::icon(p, callpaint::Icon::micOff, iconBox, callToneColour(CallTone::amber));
    else callpaint::icon(p, callpaint::Icon::answer, iconBox, callToneColour(CallTone::green));

    p.setPen(callpaint::ink());
    p.setFont(Kx::font(14, 600));
    const qreal nameW = iconBox.left() - 6 - left;
    p.drawText(QRectF(left, top, nameW, nameH), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(look_.title, Qt::ElideRight, int(nameW)));
    p.setPen(callpaint::quiet());
    p.setFont(stateFont);
    const QRectF line(left, top + nameH, stateW, stateH);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, state);
    if (dot) {
        const qreal x = std::min(right - 4, left + stateMetrics.horizontalAdvance(state) + 8);
        callpaint::linkDot(p, QPointF(x, line.center().y()), look_.link);
    }
}

// ---- the stage

CallStage::CallStage(CallSession& session, QWidget* parent)
    : QWidget(parent), session_(&session), fold_(new KxTween(this)), snap_(new KxTween(this)) {
    setObjectName(QStringLiteral("CallStage"));
    // The home screen keeps a folded stage shown: it draws its own floating window.
    setProperty("foldsItself", true);
    overlay_ = new CallOverlay(session, this);
    chip_ = new VoiceChip(this);
    cover_ = new CallFoldCover(this);
    connect(fold_, &KxTween::tick, this, [this] { relayout(); });
    // At the end of a fold or a snap what the moving window passed over is painted again whole:
    // repainting each frame's old box alone left lines and dots of the window's edges behind.
    connect(fold_, &KxTween::finished, this, [this] { repaintUncovered(); });
    connect(snap_, &KxTween::finished, this, [this] { repaintUncovered(); });
    connect(snap_, &KxTween::tick, this, [this](double v) {
        const double e = KxCurve::easeOutCubic(v);
        pos_ = snapFrom_ + (snapTo_ - snapFrom_) * e;
        relayout();
    });
    connect(&session, &CallSession::changed, this, &CallStage::sync);
    sync();
}

CallStage::~CallStage() = default;

double CallStage::fold() const { return fold_->value(); }

bool CallStage::videoWindow() const { return look_.video && look_.phase == CallPhase::live; }

QSizeF CallStage::windowSize() const { return videoWindow() ? kVideoWindow : kVoiceWindow; }

QRectF CallStage::hangupRect() const {
    if (!videoWindow() || fold() <= 0.7) return {};
    return QRectF(box_.right() - 8 - kFoldedHangup, box_.bottom() - 8 - kFoldedHangup, kFoldedHangup, kFoldedHangup);
}

void CallStage::showEvent(QShowEvent*) { sync(); }

void CallStage::sync() {
    if (!session_) return;
    look_ = CallLook::of(*session_);
    overlay_->rebuild();
    chip_->setLook(look_);
    static_cast<CallFoldCover*>(cover_)->look = look_;
    if (look_.near || (videoWindow() && fold() > 0.7)) cover_->update();
    if (look_.phase == CallPhase::idle) {
        folding_ = false;
        fold_->setValue(0);
    } else if (look_.minimized) {
        if (!(folding_ && fold_->running()) && fold_->value() < 1) {
            folding_ = true;
            fold_->forward(kFoldMs);
        }
    } else if (!(!folding_ && fold_->running()) && fold_->value() > 0) {
        folding_ = false;
        fold_->reverse(kFoldMs);
    }
    relayout();
}

void CallStage::resizeEvent(QResizeEvent*) { relayout(); }

void CallStage::clampWindow() {
    const QSizeF win = windowSize();
    const qreal W = width(), H = height();
    pos_.setX(std::clamp(pos_.x(), qreal(kEdge), std::max(qreal(kEdge), W - win.width() - kEdge)));
    const qreal top = kStageTopInset + kEdge;
    pos_.setY(std::clamp(pos_.y(), top, std::max(top, H - win.height() - kStageBottomInset - kEdge)));
}

void CallStage::relayout() {
    const qreal W = width(), H = height();
    // Laid out for the first time once shown at its real size.
    if (W <= 0 || H <= 0 || !isVisible()) return;
    const QSizeF win = windowSize();
    if (!placed_) {
        placed_ = true;
        pos_ = QPointF(W - win.width() - kEdge, kStageTopInset + 64);
    }
    if (fold_->value() > 0.4) clampWindow();
    const double t = easeInOutCubic(std::clamp(fold_->value(), 0.0, 1.0));
    const QRectF was = box_;
    box_ = QRectF(pos_.x() * t, pos_.y() * t, W + (win.width() - W) * t, H + (win.height() - H) * t);
    const QRect box = box_.toRect();
    overlay_->setGeometry(box);
    overlay_->setProgress(t);
    overlay_->setFade(videoWindow() ? 1.0 : std::clamp(1 - 1.35 * t, 0.0, 1.0));
    // Folded past a fifth, the window is one thing to drag or tap.
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents, t > 0.2);
    chip_->setGeometry(box);
    chip_->setVisible(!videoWindow());
    chip_->setOpacity(videoWindow() ? 0.0 : std::clamp((t - 0.45) / 0.55, 0.0, 1.0));
    cover_->setGeometry(box);
    // A folded stage takes the pointer only inside its window; the page under it stays usable.
    // The mask is the box's rectangle: a rounded mask has only whole pixels, so its corners were
    // jagged. The stage and the overlay paint the rounded corners themselves, antialiased over the
    // page, which shows through the few corner pixels outside them.
    corner_ = t > 0 ? (videoWindow() ? kVideoRadius : kVoiceRadius) * t : 0;
    overlay_->setCorner(corner_);
    if (t > 0) {
        setMask(QRegion(box));
        shaped_ = true;
    } else if (shaped_) {
        clearMask();
        shaped_ = false;
    }
    // Nothing moved: the children paint what changed in them.
    if (box_ != was) {
        update();
        // What the window uncovered belongs to the page under it again.
        if (!was.isEmpty()) trail_ |= was.toAlignedRect().adjusted(-2, -2, 2, 2);
        if (QWidget* page = parentWidget(); page && !was.isEmpty())
            page->update(was.united(box_).toAlignedRect().translated(pos()).adjusted(-2, -2, 2, 2));
    }
}

void CallStage::repaintUncovered() {
    const QRect passed = trail_;
    trail_ = QRect();
    QWidget* page = parentWidget();
    if (!page || passed.isEmpty()) return;
    // The page and every widget on it under the path, each asked itself: with the page's repaint
    // alone the chat list and the timeline kept marks of the window's edges.
    const QRect area = passed.translated(pos());
    page->update(area);
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisible() || w == this || isAncestorOf(w)) continue;
        const QRect shown(w->mapTo(page, QPoint(0, 0)), w->size());
        if (shown.intersects(area)) w->update(QRect(w->mapFrom(page, area.topLeft()), area.size()) & w->rect());
    }
}

void CallStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (corner_ <= 0) {
        p.fillRect(box_, callpaint::screen(fold()));
        return;
    }
    // On the whole pixels the overlay covers: its edges and the ground's are the same.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(callpaint::screen(fold()));
    p.drawRoundedRect(QRectF(box_.toRect()), corner_, corner_);
}

void CallStage::mousePressEvent(QMouseEvent* e) {
    // Still folding, the window is no target yet: a press would move or open a moving box.
    if (easeInOutCubic(std::clamp(fold(), 0.0, 1.0)) < kGestureFold) return;
    down_ = e->position();
    grab_ = e->position() - pos_;
    moved_ = false;
    onHangup_ = hangupRect().contains(e->position());
}

void CallStage::mouseMoveEvent(QMouseEvent* e) {
    if (!down_ || onHangup_) return;
    if (!moved_ && QLineF(*down_, e->position()).length() < kWindowDragStart) return;
    moved_ = true;
    snap_->setValue(0);
    pos_ = e->position() - grab_;
    clampWindow();
    relayout();
}

void CallStage::mouseReleaseEvent(QMouseEvent* e) {
    if (!down_) return;
    down_.reset();
    if (moved_) {
        moved_ = false;
        snap();
        // Let go where it already sits: no snap runs to its end.
        if (!snap_->running()) repaintUncovered();
        return;
    }
    if (!session_) return;
    if (onHangup_) {
        onHangup_ = false;
        if (hangupRect().contains(e->position())) {
            QPointer<CallSession> s = session_;
            [](QCoro::Task<void> task) -> QCoro::Task<void> {
                try {
                    co_await std::move(task);
                } catch (...) {
                    // The session shows its own failures.
                }
            }(s->hangup());
        }
        return;
    }
    session_->expand();
}

void CallStage::snap() {
    const QSizeF win = windowSize();
    snapFrom_ = pos_;
    const qreal x = pos_.x() + win.width() / 2 < width() / 2.0 ? kEdge : width() - win.width() - kEdge;
    snapTo_ = QPointF(x, pos_.y());
    snap_->setValue(0);
    snap_->forward(kSnapMs);
}

} // namespace qz
