// The full call window: big picture, status, tile, hints, permission bar and controls.

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "base/l10n.h"
#include "call_page.h"
#include "call_page_paint.h"
#include "calls/call_permission.h"
#include "clock.h"
#include "kit/kx_style.h"
#include "kit/kx_style_views.h"

namespace qz {

namespace {
// Both insets are 0 but are added into the layout sums below, so a reserved strip at the top or
// bottom would move the tile, fold button and controls without touching each formula.
constexpr qreal kTopInset = 0;
constexpr qreal kBottomInset = 0;
constexpr qreal kTileMargin = 16;
constexpr qreal kTileTop = 72;
constexpr qreal kTileEdge = 12;
constexpr qreal kTileRadius = 12;
// Pointer travel in pixels that turns a press on the tile into a drag. Anything shorter counts as
// a tap and swaps the two pictures.
constexpr qreal kDragStart = 8;
constexpr qint64 kTileMoveMs = 220;
// Used twice: as the length of the HUD's fade and, in mouseReleaseEvent, as the time after showing
// during which a tap may not hide the HUD again.
constexpr qint64 kHudFadeMs = 220;
constexpr qint64 kPressClearMs = 50;
constexpr qreal kButton = 56;
// Each button owns a 76 wide slot with its 56 circle centred in it, leaving 10 on either side. The
// label is as wide as the slot, so neighbouring labels don't run into each other.
constexpr qreal kButtonSlot = 76;
constexpr qreal kLabelGap = 6;
constexpr qreal kLabelHeight = 18;
constexpr qreal kControlsBottom = 28;
constexpr qreal kBarHeight = 40;
constexpr qreal kBarMaxWidth = 460;
constexpr qreal kBarGap = 14;
constexpr qreal kFoldButton = 40;

// Runs a call action nobody waits for; the session reports its own failures.
QCoro::Task<void> runCallAction(QCoro::Task<void> task) {
    // The task is taken by value so that it lives in this coroutine's own frame while it is
    // awaited. QCoro starts a coroutine at once and lets it run on after the returned Task is
    // dropped, which is why press() can ignore the result.
    try {
        co_await std::move(task);
    } catch (...) {
        // The session shows what went wrong in its error line.
    }
}

// "接听": the consent dialog first; then only the call the button was pressed for is answered,
// never one that began ringing while the dialog was open.
QCoro::Task<void> answerCall(QPointer<CallSession> session, QPointer<QWidget> context, QString callID, qint64 generation,
                             bool video) {
    // Everything may change while this is suspended, so the parameters are copies or QPointers
    // rather than references to the overlay's state, which could be gone when the dialog closes.
    const bool go = co_await confirmCallMedia(context, video);
    if (!go || !session) co_return;
    // The phase alone is not enough: another call may be ringing by now, also in the incoming
    // phase. A different call ID or generation ends the answer without touching that call.
    if (session->phase() != CallPhase::incoming || session->callID() != callID || session->generation() != generation)
        co_return;
    co_await session->accept();
}

// The microphone, speaker and camera icons show the present state, not what a tap will do: a muted
// microphone has the crossed-out icon. Accept shows a camera for a video call and a handset for a
// voice call.
callpaint::Icon buttonIcon(const CallButton& b, const CallLook& look) {
    using I = callpaint::Icon;
    switch (b.action) {
    case CallAction::reject:
    case CallAction::hangup: return I::hangup;
    case CallAction::accept: return look.video ? I::cam : I::answer;
    case CallAction::mic: return look.micOn ? I::mic : I::micOff;
    case CallAction::speaker: return look.speakerOn ? I::speaker : I::earpiece;
    case CallAction::cam: return look.cameraOn ? I::cam : I::camOff;
    case CallAction::flip: return I::flip;
    }
    return I::mic;
}
} // namespace

using Icon = callpaint::Icon;

CallOverlay::CallOverlay(CallSession& session, QWidget* parent)
    : QWidget(parent), session_(&session), hudTimer_(new Timer(this)), hudFade_(new KxTween(this)), tileMove_(new KxTween(this)),
      faces_(new KxFaces(this)) {
    setObjectName(QStringLiteral("CallOverlay"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Pointer movement without a press shows the controls of a live video call.
    setMouseTracking(true);
    hudTimer_->setSingleShot(true);
    connect(hudTimer_, &Timer::timeout, this, [this] { setHud(false); });
    // Must agree with hudVisible_, which starts true. setHud(true) returns early when nothing
    // changes, so without this value the controls could stay transparent until they had been
    // hidden and shown once.
    hudFade_->setValue(1);
    connect(hudFade_, &KxTween::tick, this, qOverload<>(&QWidget::update));
    tileMove_->setValue(1);
    connect(tileMove_, &KxTween::tick, this, qOverload<>(&QWidget::update));
    faces_->onReady = [this] { update(); };
    rebuild();
}

CallOverlay::~CallOverlay() { hudTimer_->stop(); }

// Called with the stage's fold progress. Crossing the compact threshold of 0.55 in either
// direction changes which tracks are on show, since the small window has no tile and ignores a
// swap, so the frame connections are renewed only then.
void CallOverlay::setProgress(double t) {
    if (t == t_) return;
    const bool wasCompact = compact();
    t_ = t;
    if (wasCompact != compact()) watchTracks();
    update();
}

void CallOverlay::setCorner(qreal radius) {
    if (radius == corner_) return;
    corner_ = radius;
    // Rounded, the corners leave the page under them to show.
    setAttribute(Qt::WA_OpaquePaintEvent, corner_ <= 0);
    update();
}

void CallOverlay::setFade(double opacity) {
    if (opacity == fade_) return;
    fade_ = opacity;
    update();
}

// Takes a fresh copy of the session's state, then repaints as little as the difference allows. The
// new look must be stored before watchTracks(), because the choice of tracks reads it.
void CallOverlay::rebuild() {
    if (!session_) return;
    const CallLook before = look_;
    look_ = CallLook::of(*session_);
    // Leaving live video (or entering it) changes what the HUD does.
    const bool liveVideo = look_.phase == CallPhase::live && look_.video;
    // Armed only when live video begins or ends. Arming on each notification would restart the 4
    // second countdown every time, and the controls would never hide. A hidden overlay is skipped
    // because showEvent arms it.
    if (liveVideo != (before.phase == CallPhase::live && before.video) && isVisible()) armHud();
    const VideoTrack* bigBefore = big_;
    const VideoTrack* tileBefore = tileVideo_;
    watchTracks();
    // A picture that came or went (a camera turned off) changes the whole screen.
    const bool picturesChanged = big_ != bigBefore || tileVideo_ != tileBefore;
    // A voice call's clock ticks every second: only its line is painted again.
    CallLook ticked = before;
    // With the new time copied into the old look, the two compare equal exactly when nothing but
    // the clock differs. For 61 against 62 seconds only the status line is repainted, while a
    // microphone switched off in the same step repaints everything.
    ticked.elapsed = look_.elapsed;
    if (ticked == look_ && !picturesChanged && !big_ && !compact() && fade_ >= 1) {
        if (before.elapsed != look_.elapsed) update(centreStatusRect().toAlignedRect());
        return;
    }
    update();
}

void CallOverlay::showEvent(QShowEvent*) {
    armHud();
    // A resize that came before the overlay was visible did not place the tile, so the placement
    // is tried again here. The handler doesn't use its event, hence the null.
    resizeEvent(nullptr);
}

void CallOverlay::resizeEvent(QResizeEvent*) {
    // Placed once, at the overlay's first real size.
    if (!tilePlaced_ && isVisible() && width() > kTileW + 2 * kTileMargin) {
        tilePlaced_ = true;
        tile_ = QPointF(width() - kTileW - kTileMargin, kTopInset + kTileTop);
        tileShownAt_ = tile_;
    }
}

// ---- the HUD

void CallOverlay::armHud() {
    if (look_.phase == CallPhase::live && look_.video) {
        hudTimer_->stop();
        hudTimer_->start(kHudHideMs);
        setHud(true);
    } else {
        hudTimer_->stop();
        setHud(true);
    }
}

// hudVisible_ switches at once while the tween runs the opacity after it, so layout that reads the
// flag moves immediately and the buttons fade. Asking for the state already held neither restarts
// the fade nor renews hudShownAt_.
void CallOverlay::setHud(bool visible) {
    if (visible == hudVisible_) return;
    hudVisible_ = visible;
    if (visible) {
        hudShownAt_ = Clock::now();
        hudFade_->forward(kHudFadeMs);
    } else {
        hudFade_->reverse(kHudFadeMs);
    }
    update();
}

double CallOverlay::hudOpacity() const { return hudFade_->value(); }

// ---- tracks

VideoTrack* CallOverlay::bigTrack() const {
    if (!session_ || !look_.video) return nullptr;
    return !compact() && swapped_ ? session_->localVideo() : session_->remoteVideo();
}

VideoTrack* CallOverlay::tileTrack() const {
    if (!session_ || !look_.video) return nullptr;
    return swapped_ ? session_->remoteVideo() : session_->localVideo();
}

// Keeps the frameChanged connections in step with the tracks on screen. Call it after any change
// to look_, swapped_ or compact(), or a new picture would not repaint and an old one would go on
// causing repaints.
void CallOverlay::watchTracks() {
    VideoTrack* big = bigTrack();
    VideoTrack* tile = tileWanted() ? tileTrack() : nullptr;
    // Called on each rebuild, so it leaves the connections alone when both tracks are the same.
    if (big == big_ && tile == tileVideo_) return;
    for (const QMetaObject::Connection& c : trackLinks_) disconnect(c);
    trackLinks_.clear();
    big_ = big;
    tileVideo_ = tile;
    // A new frame repaints only the part that shows it.
    if (big) trackLinks_ << connect(big, &VideoTrack::frameChanged, this, [this] { update(); });
    // When one track fills both places, the full repaint above already covers the tile. The tile's
    // rectangle is worked out when the frame arrives, so it follows a drag or a snap, and the 2
    // pixel margin takes in the antialiased edge.
    if (tile && tile != big)
        trackLinks_ << connect(tile, &VideoTrack::frameChanged, this, [this] { update(tileRect().toAlignedRect().adjusted(-2, -2, 2, 2)); });
}

// An incoming call has no tile. Before the call is live the tile needs a local track; once it is
// live the tile stays even without one, and paintTile fills it with a camera-off icon or the
// peer's card.
bool CallOverlay::tileWanted() const {
    if (!look_.video || compact() || look_.phase == CallPhase::incoming || !session_) return false;
    return session_->localVideo() != nullptr || look_.phase == CallPhase::live;
}

bool CallOverlay::tileShown() const { return tileWanted(); }

// ---- geometry

QPointF CallOverlay::clampTile(QPointF at) const {
    const qreal W = width(), H = height();
    at.setX(std::clamp(at.x(), kTileEdge, std::max(kTileEdge, W - kTileW - kTileEdge)));
    const qreal top = kTopInset + 48;
    at.setY(std::clamp(at.y(), top, std::max(top, H - kTileH - kBottomInset - 88)));
    return at;
}

QRectF CallOverlay::tileRect() const {
    if (!tileShown()) return {};
    QPointF at = tile_;
    // tile_ already holds the destination during a snap; the place on screen is interpolated from
    // tileFrom_. A drag overrides the animation, so the tile follows the pointer at once.
    if (!dragging_ && tileMove_->running()) {
        const double e = KxCurve::easeOutCubic(tileMove_->value());
        at = tileFrom_ + (tile_ - tileFrom_) * e;
    }
    return QRectF(at, QSizeF(kTileW, kTileH));
}

void CallOverlay::placeTile(bool animate) {
    if (!animate) {
        update();
        return;
    }
    // The caller sets tileFrom_ and tile_ first. The value goes back to 0 so that each snap covers
    // the whole way, also after an earlier one has finished at 1.
    tileMove_->setValue(0);
    tileMove_->forward(kTileMoveMs);
}

// One circle for each entry of callControls(look_), in the same order; painting and hit testing
// rely on the shared index. With four buttons in 360 x 640 the row is 304 wide and starts at 28,
// so the first circle is at x = 38, y = 532.
QList<QRectF> CallOverlay::controlRects() const {
    const QList<CallButton> buttons = callControls(look_);
    QList<QRectF> out;
    const qreal n = buttons.size();
    const qreal left = (width() - n * kButtonSlot) / 2;
    const qreal top = height() - kBottomInset - kControlsBottom - kLabelHeight - kLabelGap - kButton;
    for (int i = 0; i < buttons.size(); ++i)
        out << QRectF(left + i * kButtonSlot + (kButtonSlot - kButton) / 2, top, kButton, kButton);
    return out;
}

QRectF CallOverlay::buttonRect(CallAction action) const {
    if (compact()) return {};
    const QList<CallButton> buttons = callControls(look_);
    const QList<QRectF> rects = controlRects();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].action == action) return rects[i];
    return {};
}

QRectF CallOverlay::foldButtonRect() const {
    if (compact()) return {};
    return QRectF(12, kTopInset + 12, kFoldButton, kFoldButton);
}

namespace {
// The permission bar's box above the controls, and its button inside it.
QRectF permissionBox(const QWidget* w, const QList<QRectF>& controls) {
    // Sits 14 above the buttons, 16 from each side and no wider than 460. With the controls' top
    // at 532 the bar spans 478 to 518, and its button takes 68 of the width with 8 left at the
    // right end.
    const qreal width = std::min(w->width() - 32.0, kBarMaxWidth);
    const qreal bottom = (controls.isEmpty() ? w->height() - kControlsBottom : controls.first().top()) - kBarGap;
    return QRectF((w->width() - width) / 2, bottom - kBarHeight, width, kBarHeight);
}
QRectF permissionButton(const QRectF& bar) { return QRectF(bar.right() - 76, bar.top() + 6, 68, bar.height() - 12); }
} // namespace

QRectF CallOverlay::settingsButtonRect() const {
    if (compact() || !permissionText(look_)) return {};
    return permissionButton(permissionBox(this, controlRects()));
}

// ---- input

void CallOverlay::mousePressEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    target_ = Target::screen;
    targetIndex_ = -1;
    if (tileShown() && tileRect().contains(at)) {
        target_ = Target::tile;
        pressed_ = true;
        dragging_ = false;
        downAt_ = at;
        // Measured from where the tile is drawn, not from tile_, so catching it in the middle of a
        // snap doesn't make it jump.
        grab_ = at - tileRect().topLeft();
        return;
    }
    // A press on a button acts also while the controls are hidden: the user aimed at it, and a
    // press that only brought the controls back was lost.
    if (!compact()) {
        const QList<QRectF> rects = controlRects();
        for (int i = 0; i < rects.size(); ++i)
            if (rects[i].adjusted(-8, -4, 8, kLabelGap + kLabelHeight).contains(at)) {
                target_ = Target::control;
                targetIndex_ = i;
                return;
            }
        // Without a blocked microphone or camera the settings rectangle is empty, and an empty
        // rectangle contains no point.
        if (foldButtonRect().contains(at)) target_ = Target::fold;
        else if (settingsButtonRect().contains(at)) target_ = Target::settings;
    }
}

void CallOverlay::mouseMoveEvent(QMouseEvent* e) {
    // The pointer moving over a live video call brings the controls back (and keeps them while
    // it moves), as a tap does.
    if (target_ == Target::none && e->buttons() == Qt::NoButton) {
        if (look_.phase == CallPhase::live && look_.video && !compact()) armHud();
        return;
    }
    if (target_ != Target::tile) return;
    const QPointF at = e->position();
    // Once set, dragging_ stays set until release, so moving back to the starting point doesn't
    // turn the drag into a tap.
    if (!dragging_ && QLineF(at, downAt_).length() >= kDragStart) dragging_ = true;
    if (!dragging_) return;
    tile_ = clampTile(at - grab_);
    update();
}

void CallOverlay::mouseReleaseEvent(QMouseEvent* e) {
    const Target target = target_;
    // Cleared before anything else, since target_ being none is what lets mouseMoveEvent treat
    // later movement as hovering.
    target_ = Target::none;
    const QPointF at = e->position();
    switch (target) {
    case Target::tile: {
        if (dragging_) {
            dragging_ = false;
            // tileFrom_ is where the snap starts and tile_ becomes where it ends; both are needed
            // before placeTile().
            tileFrom_ = clampTile(tile_);
            tile_ = tileFrom_;
            // To the nearer side.
            tile_.setX(tile_.x() + kTileW / 2 < width() / 2.0 ? kTileEdge : width() - kTileW - kTileEdge);
            placeTile(true);
        } else {
            swapped_ = !swapped_;
            watchTracks();
            update();
        }
        QPointer<CallOverlay> self(this);
        // pressed_ outlives the release by 50 ms, and the screen case below ignores taps while it
        // is set, so a quick second tap beside the tile doesn't also toggle the controls.
        Clock::singleShot(kPressClearMs, this, [self] {
            if (self) self->pressed_ = false;
        });
        return;
    }
    case Target::control: {
        const QList<CallButton> buttons = callControls(look_);
        const QList<QRectF> rects = controlRects();
        // The list is built anew, and a rebuild between press and release may have made it
        // shorter, so the stored index is checked again. Sliding off the button before letting go
        // cancels the press.
        if (targetIndex_ >= 0 && targetIndex_ < buttons.size() &&
            rects[targetIndex_].adjusted(-8, -4, 8, kLabelGap + kLabelHeight).contains(at))
            press(buttons[targetIndex_].action);
        return;
    }
    case Target::fold:
        if (foldButtonRect().contains(at) && session_) {
            session_->minimize();
            armHud();
        }
        return;
    case Target::settings:
        if (settingsButtonRect().contains(at) && session_) {
            session_->openSettings(permissionWhat(look_));
            armHud();
        }
        return;
    case Target::screen:
        // In a live video call a tap shows or hides the controls.
        if (look_.phase == CallPhase::live && look_.video && !pressed_) {
            // The pointer coming to tap brought the controls back just now: the tap keeps them
            // (a tap hiding what its own approach showed would only flicker).
            const bool justShown = Clock::now() - hudShownAt_ < kHudFadeMs;
            if (hudVisible_ && !justShown) {
                hudTimer_->stop();
                setHud(false);
            } else {
                armHud();
            }
        }
        return;
    case Target::none: return;
    }
}

void CallOverlay::press(CallAction action) {
    CallSession* s = session_;
    if (!s) return;
    switch (action) {
    case CallAction::reject: runCallAction(s->reject()); break;
    case CallAction::hangup: runCallAction(s->hangup()); break;
    // The call's ID, generation and kind are read now, at the moment of the press, for answerCall
    // to compare after the dialog. The dialog gets the top-level window as its context.
    case CallAction::accept: runCallAction(answerCall(session_, window(), s->callID(), s->generation(), s->video())); break;
    case CallAction::mic: runCallAction(s->toggleMic()); break;
    case CallAction::speaker: s->toggleSpeaker(); break;
    case CallAction::cam: runCallAction(s->toggleCam()); break;
    case CallAction::flip: runCallAction(s->flipCam()); break;
    }
    // Using a control counts as activity and gives the controls another 4 seconds in a live video
    // call.
    armHud();
}

// ---- painting

void CallOverlay::paintEvent(QPaintEvent*) {
    if (corner_ <= 0) {
        QPainter p(this);
        paintContent(p);
        return;
    }
    // The folding window's corners, antialiased: the content is painted aside, its corners are
    // cut away with their edge pixels blended, and the page under them shows through.
    const qreal ratio = devicePixelRatioF();
    // The layer has the screen's own pixels, rounded up so that a fractional scale loses no
    // column: 101 wide at 1.25 gives 127. With the ratio set on the image, paintContent draws in
    // the same logical coordinates as on the widget.
    QImage layer(qCeil(width() * ratio), qCeil(height() * ratio), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        paintContent(lp);
        QPainterPath corners;
        // Under the odd-even rule the area inside both shapes cancels out, which leaves just the
        // corners and the outer margin to erase.
        corners.setFillRule(Qt::OddEvenFill);
        // Past the edges too: at a fractional scale the last pixel column lies partly outside.
        corners.addRect(QRectF(rect()).adjusted(-2, -2, 2, 2));
        corners.addRoundedRect(QRectF(rect()), corner_, corner_);
        // paintContent leaves the painter at fade_; at that opacity a fading window's corners
        // would be erased only in part.
        lp.setOpacity(1);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        lp.fillPath(corners, Qt::black);
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), layer);
}

void CallOverlay::paintContent(QPainter& p) const {
    // Filled before the fade is applied, so the ground stays solid while the content over it
    // fades.
    p.fillRect(rect(), callpaint::screen(t_));
    if (fade_ <= 0) return;
    p.setOpacity(fade_);
    const VideoTrack* big = bigTrack();
    const QImage frame = big ? big->frame() : QImage();
    if (!frame.isNull()) {
        const bool mine = big->isLocalCamera();
        // Only the user's own front camera is mirrored; the peer's picture and the back camera are
        // drawn as they come.
        callpaint::cover(p, frame, QRectF(rect()), mine && look_.frontCamera);
        if (!compact()) paintTopLines(p);
    } else if (compact()) {
        // The peer card of the small window.
        const qreal r = 22;
        const QRectF circle(width() / 2.0 - r, height() / 2.0 - r - 12, 2 * r, 2 * r);
        callpaint::face(p, faces_, look_.face, look_.title, circle);
        p.setPen(callpaint::ink());
        p.setFont(Kx::font(13, 500));
        const QRectF line(4, circle.bottom() + 6, width() - 8, 18);
        p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, p.fontMetrics().elidedText(look_.title, Qt::ElideRight, int(line.width())));
    } else {
        paintCentre(p);
    }
    if (tileShown()) paintTile(p);
    if (!compact()) paintHud(p);
}

void CallOverlay::paintFace(QPainter& p, const QRectF& circle) const {
    callpaint::face(p, faces_, look_.face, look_.title, circle);
    // A muted peer is marked on the face: a veil with the microphone icon at 0.4 of the circle,
    // about 38 for the 96 wide one in the centre.
    if (look_.phase == CallPhase::live && !look_.peerMicOn) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(callpaint::veil());
        p.drawEllipse(circle);
        const qreal g = circle.width() * 0.4;
        callpaint::icon(p, Icon::micOff, QRectF(circle.center() - QPointF(g / 2, g / 2), QSizeF(g, g)), callpaint::ink());
        p.restore();
    }
}

namespace {
// The centred column: the face's circle, then the name and the status line under it.
QRectF centreCircle(const QWidget* w) {
    const qreal r = 48;
    // A fifth of the way down, but not above 64: a height of 640 gives 128, a height of 300 gives
    // 64.
    const qreal top = std::max(kTopInset + 64, w->height() * 0.2);
    return QRectF(w->width() / 2.0 - r, top, 2 * r, 2 * r);
}
} // namespace

QRectF CallOverlay::centreStatusRect() const {
    const QRectF circle = centreCircle(this);
    // Below the circle come a gap of 16, the name's 32 and a gap of 6. rebuild() repaints only
    // this rectangle when the clock ticks, so paintCentre must draw the status inside it and
    // follow the same sums.
    return QRectF(16, circle.bottom() + 16 + 32 + 6, width() - 32, 22);
}

void CallOverlay::paintCentre(QPainter& p) const {
    const QRectF circle = centreCircle(this);
    paintFace(p, circle);
    p.setPen(callpaint::ink());
    p.setFont(Kx::font(24, 700));
    const QRectF name(16, circle.bottom() + 16, width() - 32, 32);
    p.drawText(name, Qt::AlignCenter, p.fontMetrics().elidedText(look_.title, Qt::ElideRight, int(name.width())));
    p.setPen(callpaint::quiet());
    p.setFont(Kx::font(15));
    const QRectF status = centreStatusRect();
    p.drawText(status, Qt::AlignCenter, callStatus(look_));
    if (look_.phase == CallPhase::live) paintLiveExtras(p, status.bottom() + 14);
}

void CallOverlay::paintTopLines(QPainter& p) const {
    // With the controls visible the lines start at 52, just under the fold button, which ends at
    // 12 + 40. Without them they move up to 18.
    const qreal top = kTopInset + (hudVisible_ ? 52 : 18);
    qreal y = top;
    // Each line on a dark translucent ground of its own: white text alone vanished over a bright
    // picture.
    const auto backed = [&](const QRectF& box, const QFont& font, const QString& text) {
        p.setFont(font);
        const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, int(box.width() - 24));
        // The ground hugs the text with 12 on each side and never exceeds the box; the text was
        // shortened to the box less the same 24 beforehand.
        const qreal w = std::min(box.width(), QFontMetricsF(font).horizontalAdvance(shown) + 24);
        const QRectF ground(box.center().x() - w / 2, box.top(), w, box.height());
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(callpaint::veil());
        p.drawRoundedRect(ground, ground.height() / 2, ground.height() / 2);
        p.restore();
        p.setPen(callpaint::ink());
        p.drawText(ground, Qt::AlignCenter, shown);
    };
    if (look_.phase != CallPhase::live) {
        backed(QRectF(16, y, width() - 32, 30), Kx::font(20, 700), look_.title);
        y += 34;
    }
    backed(QRectF(16, y, width() - 32, 26), Kx::font(15, 500), callStatus(look_));
    y += 26;
    if (look_.phase == CallPhase::live) paintLiveExtras(p, y + 8);
}

qreal CallOverlay::paintLiveExtras(QPainter& p, qreal top) const {
    const qreal cx = width() / 2.0;
    // The link pill comes first and each hint hangs 8 below the pill before it, so the order of
    // micHints() is the order down the screen.
    QRectF r = callpaint::pill(p, QPointF(cx, top), look_.linkLabel, linkColour(look_.link), callpaint::linkIcon(look_.link));
    for (const MicHint& h : micHints(look_)) {
        const Icon glyph = h.glyph == CallGlyph::micOff ? Icon::micOff : Icon::camOff;
        r = callpaint::pill(p, QPointF(cx, r.bottom() + 8), h.text, callToneColour(h.tone), glyph);
    }
    return r.bottom();
}

void CallOverlay::paintTile(QPainter& p) const {
    const QRectF box = tileRect();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    kxPaintShadow(p, box, kTileRadius, QColor(0, 0, 0, 18), 6, 2);
    QPainterPath clip;
    clip.addRoundedRect(box, kTileRadius, kTileRadius);
    p.setClipPath(clip);
    p.fillRect(box, callpaint::screen(0.6));
    const VideoTrack* track = tileVideo_;
    const QImage frame = track ? track->frame() : QImage();
    // A missing track and a missing frame differ here. Swapped without a track shows the peer's
    // card; a track that has no frame yet, or the user's own missing camera, falls through to the
    // camera-off icon.
    if (swapped_ && !track) {
        // The peer has no video: their card.
        const qreal r = 28;
        const QRectF circle(box.center().x() - r, box.center().y() - r - 10, 2 * r, 2 * r);
        callpaint::face(p, faces_, look_.face, look_.title, circle);
        p.setPen(callpaint::ink());
        p.setFont(Kx::font(12, 500));
        p.drawText(QRectF(box.left() + 4, circle.bottom() + 6, box.width() - 8, 16), Qt::AlignCenter,
                   p.fontMetrics().elidedText(look_.title, Qt::ElideRight, int(box.width() - 8)));
    } else if (!frame.isNull()) {
        callpaint::cover(p, frame, box, track->isLocalCamera() && look_.frontCamera);
    } else {
        const qreal g = 28;
        callpaint::icon(p, Icon::camOff, QRectF(box.center() - QPointF(g / 2, g / 2), QSizeF(g, g)), callpaint::quiet());
    }
    // The clip is lifted before the border is drawn. The half pixel inset puts the 1 wide line
    // wholly inside the box.
    p.setClipping(false);
    p.setPen(QPen(callpaint::tileBorder(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
    p.restore();
}

void CallOverlay::paintHud(QPainter& p) const {
    const double o = hudOpacity();
    if (o <= 0) return;
    p.save();
    // Multiplied with the opacity already set, so the controls fade with the folding window as
    // well as on their own.
    p.setOpacity(p.opacity() * o);
    p.setRenderHint(QPainter::Antialiasing);
    // The fold button.
    const QRectF fold = foldButtonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(callpaint::veil());
    p.drawEllipse(fold);
    callpaint::icon(p, Icon::down, fold.adjusted(9, 9, -9, -9), callpaint::ink());
    const QList<CallButton> buttons = callControls(look_);
    const QList<QRectF> rects = controlRects();
    // The lowest free edge for the error line. It starts at the buttons' top and moves up to the
    // bar's when there is one: at a height of 640 the error lies at 500 to 522 without the bar and
    // at 446 to 468 with it.
    qreal above = rects.isEmpty() ? height() - kControlsBottom : rects.first().top();
    if (const std::optional<QString> text = permissionText(look_)) {
        const QRectF bar = permissionBox(this, rects);
        p.setPen(Qt::NoPen);
        p.setBrush(callToneColour(CallTone::red));
        p.drawRoundedRect(bar, 12, 12);
        const qreal g = 18;
        // With both blocked the microphone's icon is shown, matching permissionWhat(), which then
        // opens the microphone's page.
        callpaint::icon(p, look_.micBlocked ? Icon::micOff : Icon::camOff, QRectF(bar.left() + 12, bar.center().y() - g / 2, g, g),
                        callpaint::ink());
        const QRectF button = permissionButton(bar);
        p.setPen(callpaint::ink());
        p.setFont(Kx::font(13));
        // Starts 8 after the icon and ends 8 before the button; longer text is cut with an
        // ellipsis.
        const QRectF textBox(bar.left() + 12 + g + 8, bar.top(), button.left() - bar.left() - 12 - g - 16, bar.height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(*text, Qt::ElideRight, int(textBox.width())));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 56));
        p.drawRoundedRect(button, button.height() / 2, button.height() / 2);
        p.setPen(callpaint::ink());
        p.setFont(Kx::font(13, 600));
        p.drawText(button, Qt::AlignCenter, L(QStringLiteral("去设置")));
        above = bar.top();
    }
    if (!look_.error.isEmpty()) {
        p.setPen(callToneColour(CallTone::red));
        p.setFont(Kx::font(14, 500));
        p.drawText(QRectF(16, above - 10 - 22, width() - 32, 22), Qt::AlignCenter, look_.error);
    }
    for (int i = 0; i < buttons.size(); ++i) {
        const QRectF r = rects[i];
        p.setPen(Qt::NoPen);
        p.setBrush(callToneColour(buttons[i].tone));
        p.drawEllipse(r);
        const qreal g = 26;
        callpaint::icon(p, buttonIcon(buttons[i], look_), QRectF(r.center() - QPointF(g / 2, g / 2), QSizeF(g, g)), callpaint::ink());
        p.setPen(callpaint::ink());
        p.setFont(Kx::font(12.5));
        p.drawText(QRectF(r.center().x() - kButtonSlot / 2, r.bottom() + kLabelGap, kButtonSlot, kLabelHeight), Qt::AlignCenter,
                   buttons[i].label);
    }
    p.restore();
}

} // namespace qz
