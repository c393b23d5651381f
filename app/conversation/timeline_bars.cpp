/*
 * Draws and drives three strips of a chat: the pinned messages, a recorded voice draft and the
 * in-chat search. The pin and draft bars paint themselves from inputs handed to them and report
 * taps through callbacks, which may be unset except where a check has already proved them present.
 * The pin bar also keeps which pin it shows, and moves on by one after a tap or to the pin picked
 * from its list. The search bar holds no results of its own: its field and buttons call the
 * timeline, and the timeline's signals lead back to sync(), which reads the hits from the model
 * and refreshes the widgets.
 */
#include "timeline_bars.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>
#include <cmath>

#include "clock.h"
#include "conversation/conversation_effects.h"
#include "conversation/message_rules.h"
#include "conversation/timeline.h"
#include "kit/kx_bubble_paint.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "base/l10n.h"

namespace qz {

namespace {

constexpr QRgb kBarAccent = 0xFF3390EC;
// How long a touch must rest on the pin bar before the list of pins opens.
constexpr qint64 kBarHoldMs = 400;
constexpr qreal kMeterWidth = 3;
// The whole meter is this high however many segments it has; segments and gaps share it.
constexpr qreal kMeterHeight = 36;
constexpr qreal kMeterGap = 2;

QColor subOf(bool dark) { return QColor::fromRgba(dark ? 0xFF708499 : 0xFF707579); }

// A small round button with a painted glyph.
class GlyphButton : public KxHoverButton {
public:
    using Paint = std::function<void(QPainter&, const QRectF&, const QColor&)>;
    // The colour is a function, not a value, because it is asked for again on each paint: a button
    // that was disabled or a theme that changed shows its new colour at the next repaint.
    GlyphButton(QString tip, Paint paint, std::function<QColor(const GlyphButton*)> color, QWidget* parent = nullptr)
        : KxHoverButton(parent), paint_(std::move(paint)), color_(std::move(color)) {
        setToolTip(tip);
        setAccessibleName(tip);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() && isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::hover(this));
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        // The glyph gets the 20 px square in the middle of the 40 px button, so glyph painters
        // place their points relative to the rectangle they are given.
        paint_(p, QRectF(10, 10, 20, 20), color_(this));
    }

private:
    Paint paint_;
    std::function<QColor(const GlyphButton*)> color_;
};

// In the 20 px box at (10, 10), the upward form runs from (13, 24) to its tip at (20, 16) and back
// down to (27, 24); the downward form swaps the two heights.
void chevron(QPainter& p, const QRectF& r, const QColor& c, bool up) {
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The hover disc leaves its brush on the painter; without this reset the open path would be
    // filled with it.
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    const qreal y0 = up ? r.bottom() - 6 : r.top() + 6;
    const qreal y1 = up ? r.top() + 6 : r.bottom() - 6;
    path.moveTo(r.left() + 3, y0);
    path.lineTo(r.center().x(), y1);
    path.lineTo(r.right() - 3, y0);
    p.drawPath(path);
}

void backArrow(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(r.left() + 9, r.top() + 3);
    path.lineTo(r.left() + 2, r.center().y());
    path.lineTo(r.left() + 9, r.bottom() - 3);
    path.moveTo(r.left() + 2, r.center().y());
    path.lineTo(r.right() - 2, r.center().y());
    p.drawPath(path);
}

} // namespace

// ---- pin bar ------------------------------------------------------------------------------------

PinBar::PinBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pinBar"));
    setFixedHeight(56);
    setCursor(Qt::PointingHandCursor);
}

// index_ is left alone even when the new list is shorter; pinIndex() brings it into range whenever
// it is read.
void PinBar::setInputs(Inputs in) {
    in_ = std::move(in);
    update();
}

// Clearing pressed_ also cancels a press in progress: neither its release nor its hold timer will
// act.
void PinBar::showFirst() {
    index_ = 0;
    pressed_ = false;
    update();
}

// Read the position through this, not through index_, which may be stale. With index_ 4 and three
// pins left it gives 2; with no pins it gives 0, which is not a valid place in the list, so
// callers check for an empty list before indexing.
int PinBar::pinIndex() const { return std::clamp(index_, 0, std::max(0, int(in_.pins.size()) - 1)); }

// The position is shown counting from one: index 1 of three pins reads 2/3. A single pin gets no
// count.
QString PinBar::title() const {
    const int n = int(in_.pins.size());
    return n == 1 ? L(QStringLiteral("置顶消息")) : L(QStringLiteral("置顶消息 %s/%s"), pinIndex() + 1, n);
}

QString PinBar::line() const {
    if (in_.pins.isEmpty()) return {};
    const GroupPin& pin = in_.pins[pinIndex()];
    return pin.name.isEmpty() ? pin.text : L(QStringLiteral("%s："), pin.name) + pin.text;
}

// Painting and release handling both ask this, so the cross is drawn exactly when it can be
// clicked, and onUnpin is known to be set wherever it is called.
bool PinBar::closeShown() const { return in_.canModerate && bool(in_.onUnpin); }

// A 36 px square that ends 8 px before the right edge, centred in the height: at 56 px high it
// starts at y 10. It is larger than the painted cross, which spans 12 px of it.
QRectF PinBar::closeRect() const { return QRectF(width() - 44, (height() - 36) / 2.0, 36, 36); }

void PinBar::paintEvent(QPaintEvent*) {
    if (in_.pins.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Kx::darkOf(this);
    p.fillRect(rect(), Kx::surface(this));
    p.fillRect(QRectF(0, height() - 1, width(), 1), Kx::line(this));
    const int n = int(in_.pins.size());
    const PinMeterState meter = pinMeter(n, pinIndex());
    // Gaps lie only between segments, hence one fewer than the segments. Three segments give (36 -
    // 2 * 2) / 3, about 10.7 px each; one segment fills all 36 px.
    const qreal segH = (kMeterHeight - (meter.segments - 1) * kMeterGap) / meter.segments;
    const qreal mx = 12;
    const qreal my = (height() - kMeterHeight) / 2;
    for (int i = 0; i < meter.segments; ++i) {
        QColor c = i == meter.lit ? QColor::fromRgba(kBarAccent) : subOf(dark);
        if (i != meter.lit) c.setAlphaF(0.35);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(mx, my + i * (segH + kMeterGap), kMeterWidth, segH), 2, 2);
    }
    const qreal x = mx + kMeterWidth + 10;
    // The text ends 4 px before the cross when there is one, otherwise 12 px before the bar's
    // edge, so a long pin never runs under the cross.
    const qreal right = closeShown() ? closeRect().left() - 4 : width() - 12;
    const QFont tf = Kx::font(13, 500);
    p.setFont(tf);
    p.setPen(QColor::fromRgba(kBarAccent));
    p.drawText(QRectF(x, 8, right - x, 18), Qt::AlignLeft | Qt::AlignVCenter, title());
    const QFont lf = Kx::font(15);
    p.setFont(lf);
    p.setPen(Kx::ink(this));
    // Elided with the same font and width it is drawn with; changing one without the other would
    // clip the text or cut it too early.
    p.drawText(QRectF(x, 27, right - x, 22), Qt::AlignLeft | Qt::AlignVCenter, kxElided(line(), lf, right - x, 1));
    if (closeShown()) {
        const QRectF c = closeRect();
        const QRectF g(c.center().x() - 9, c.center().y() - 9, 18, 18);
        p.setPen(QPen(subOf(dark), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(g.topLeft() + QPointF(3, 3), g.bottomRight() - QPointF(3, 3));
        p.drawLine(g.topRight() + QPointF(-3, 3), g.bottomLeft() + QPointF(3, -3));
    }
}

void PinBar::mousePressEvent(QMouseEvent* e) {
    if (in_.pins.isEmpty()) return;
    // The right button opens the list at once and leaves the left button's press state untouched.
    if (e->button() == Qt::RightButton) {
        longPress();
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    // The number ties the timer to this press. After a press at 0 ms, a release at 100 and a new
    // press at 300, the first timer fires at 400 with pressed_ true again, and only the number
    // tells it that its own press is over.
    const quint64 serial = ++pressSerial_;
    // Only mouse events synthesized from another source, such as touch, start the hold timer. A
    // real mouse has the right button for the list, and holding its left button just waits for the
    // release.
    if (e->source() != Qt::MouseEventNotSynthesized) {
        Clock::singleShot(kBarHoldMs, this, [this, serial] {
            if (!pressed_ || pressSerial_ != serial) return;
            // Cleared before the list opens, so that lifting the finger afterwards does not also
            // count as a tap.
            pressed_ = false;
            longPress();
        });
    }
}

void PinBar::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_ || e->button() != Qt::LeftButton) return;
    pressed_ = false;
    if (!rect().contains(e->position().toPoint()) || in_.pins.isEmpty()) return;
    const int i = pinIndex();
    // A copy, so the pin handed to the callbacks stays valid even if they bring new inputs that
    // replace the list.
    const GroupPin pin = in_.pins[i];
    if (closeShown() && closeRect().contains(e->position())) {
        in_.onUnpin(pin);
        return;
    }
    const int n = int(in_.pins.size());
    if (in_.onOpenPinned) in_.onOpenPinned(pin);
    // The bar opens the pin it shows and then moves to the next, so repeated taps walk through all
    // pins and wrap: with three pins, 0, 1, 2, then 0 again. It starts from the clamped position,
    // not from a stale index_.
    if (n >= 2) {
        index_ = (i + 1) % n;
        update();
    }
}

void PinBar::longPress() {
    // With a single pin there is nothing to choose from, so a long press does nothing.
    if (in_.pins.size() < 2) return;
    QList<KxMenuAction> rows;
    rows << KxMenuAction::title(L(QStringLiteral("置顶消息")));
    for (const GroupPin& pin : in_.pins) {
        KxMenuAction a;
        // The pin's text on one line, its author (when known) as the row's subtitle.
        a.label = pin.text.simplified();
        a.subtitle = pin.name;
        // The row closes the menu with the pin's ID rather than its position, because the pins may
        // change while the menu is open. pick() receives this ID as the choice.
        const QString id = pin.id;
        a.onTap = [id](KxMenuHost& menu) { menu.close(id); };
        rows << a;
    }
    pick(QPointer<PinBar>(this), std::move(rows));
}

// Works through a guarded pointer instead of `this`, since the bar can be destroyed while the menu
// is open. Both parameters are taken by value, so they live in the coroutine and outlast the call
// in longPress().
QCoro::Task<void> PinBar::pick(QPointer<PinBar> self, QList<KxMenuAction> rows) {
    QWidget* context = self.data();
    QCoro::Task<std::optional<QString>> menu = showCenterMenu<QString>(context, std::move(rows));
    const std::optional<QString> chosen = co_await std::move(menu);
    // A choice made after the chat went away is dropped.
    if (!self || !chosen) co_return;
    // The ID is looked up in the pins as they are now. If that pin has gone meanwhile, the bar
    // falls back to the first one, while jumpTo still gets the chosen ID.
    int at = 0;
    for (int i = 0; i < self->in_.pins.size(); ++i)
        if (self->in_.pins[i].id == *chosen) {
            at = i;
            break;
        }
    self->index_ = at;
    self->update();
    if (self->in_.jumpTo) self->in_.jumpTo(*chosen);
}

// ---- voice draft bar ----------------------------------------------------------------------------

VoiceDraftBar::VoiceDraftBar(qint64 seconds, VoiceState voice, std::function<void()> onPlay, std::function<void()> onDiscard,
                             std::function<void()> onSend, QWidget* parent)
    : QWidget(parent), seconds_(seconds), voice_(std::move(voice)), onPlay_(std::move(onPlay)), onDiscard_(std::move(onDiscard)),
      onSend_(std::move(onSend)) {
    setObjectName(QStringLiteral("voiceDraftBar"));
    setFixedHeight(46);
    setCursor(Qt::PointingHandCursor);
}

// An unchanged state returns early and costs no repaint.
void VoiceDraftBar::setVoice(VoiceState voice) {
    if (voice == voice_) return;
    voice_ = std::move(voice);
    update();
}

// The voice state names the clip it is about, which need not be this draft. While another clip is
// current, the draft counts as stopped and its progress as 0.
bool VoiceDraftBar::playing() const { return voice_.current == u"voice-draft" && voice_.playing; }
qreal VoiceDraftBar::progress() const { return voice_.current == u"voice-draft" ? voice_.progress : 0; }
QString VoiceDraftBar::durationText() const { return draftDuration(seconds_); }

// These numbers repeat the ones in paintEvent, so change both together. At width 300, discard
// covers 0 to 46, the pill 54 to 246 and send 254 to 300; the 8 px gaps belong to no part. The
// discs are tested as squares, so their corners count too.
VoiceDraftBar::Part VoiceDraftBar::partAt(QPointF pos) const {
    if (QRectF(0, 0, 46, 46).contains(pos)) return Part::Discard;
    if (QRectF(width() - 46, 0, 46, 46).contains(pos)) return Part::Send;
    if (QRectF(54, 0, width() - 108, 46).contains(pos)) return Part::Pill;
    return Part::None;
}

void VoiceDraftBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Discard: a dark disc with a bin.
    p.setBrush(QColor::fromRgba(0xFF2A3942));
    p.drawEllipse(QRectF(0, 0, 46, 46));
    kxPaintGlyph(p, KxGlyph::Delete, QRectF(12, 12, 22, 22), Qt::white);
    // Send: a light blue disc with an arrow.
    p.setBrush(QColor::fromRgba(0xFF5EB5F7));
    const QRectF send(width() - 46, 0, 46, 46);
    p.drawEllipse(send);
    QPainterPath arrow;
    arrow.moveTo(send.left() + 13, send.top() + 13);
    arrow.lineTo(send.right() - 11, send.center().y());
    arrow.lineTo(send.left() + 13, send.bottom() - 13);
    // This point lies 4 px inside the left edge and gives the arrow its notched tail.
    arrow.lineTo(send.left() + 17, send.center().y());
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    // The pill: end bars, dot waveform with the played part solid, and the play plate.
    const QRectF pill(54, 0, width() - 108, 46);
    p.setBrush(QColor::fromRgba(0xFF5EB5F7));
    p.drawRoundedRect(pill, 23, 23);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(pill.left() + 14, pill.center().y() - 8, 2, 16));
    p.drawRect(QRectF(pill.right() - 16, pill.center().y() - 8, 2, 16));
    // The dot waveform between the end bars, under the plate. Dots keep their size while the
    // clip plays (only bars move with the phase), so the bar runs no frame timer.
    paintWaveform(p, QRectF(pill.left() + 22, pill.center().y() - 9, pill.width() - 44, 18), playing(), progress(), 0, true, QColor(Qt::white));
    // The plate and icon are plain fills, so the pen is set again whatever the waveform drawing
    // left behind.
    p.setPen(Qt::NoPen);
    const QFont f = Kx::font(15, 700);
    const qreal tw = QFontMetricsF(f).horizontalAdvance(durationText());
    // The plate has the pill's colour and is painted after the waveform, so it covers the dots
    // behind the icon and time. Its 44 px beyond the text are 6 before the icon, 18 for the icon,
    // 4 between, and 16 after the text.
    const QRectF plate(pill.center().x() - (tw + 44) / 2, pill.center().y() - 16, tw + 44, 32);
    p.setBrush(QColor::fromRgba(0xFF5EB5F7));
    p.drawRoundedRect(plate, 16, 16);
    p.setBrush(Qt::white);
    const QRectF icon(plate.left() + 6, plate.center().y() - 9, 18, 18);
    // The icon shows what a tap will do: two pause bars while the draft plays, a play triangle
    // otherwise.
    if (playing()) {
        p.drawRect(QRectF(icon.left() + 3, icon.top() + 2, 4, 14));
        p.drawRect(QRectF(icon.left() + 11, icon.top() + 2, 4, 14));
    } else {
        QPainterPath tri;
        tri.moveTo(icon.left() + 4, icon.top() + 1);
        tri.lineTo(icon.left() + 4, icon.bottom() - 1);
        tri.lineTo(icon.right() - 1, icon.center().y());
        tri.closeSubpath();
        p.drawPath(tri);
    }
    p.setPen(Qt::white);
    p.setFont(f);
    p.drawText(QRectF(icon.right() + 4, plate.top(), tw + 4, plate.height()), Qt::AlignLeft | Qt::AlignVCenter, durationText());
}

// A press with a button other than the left stores None, which makes the following release do
// nothing.
void VoiceDraftBar::mousePressEvent(QMouseEvent* e) { pressed_ = e->button() == Qt::LeftButton ? partAt(e->position()) : Part::None; }

// Acts only if the release lands on the part that was pressed, so sliding off cancels: pressing
// discard and letting go over the pill neither discards nor plays.
void VoiceDraftBar::mouseReleaseEvent(QMouseEvent* e) {
    const Part was = pressed_;
    pressed_ = Part::None;
    if (was == Part::None || partAt(e->position()) != was) return;
    // None has been ruled out above, so the last case can only be the pill.
    const auto& fn = was == Part::Discard ? onDiscard_ : was == Part::Send ? onSend_ : onPlay_;
    if (fn) fn();
}

// ---- search bar ---------------------------------------------------------------------------------

TimelineSearchBar::TimelineSearchBar(Timeline* timeline, QWidget* parent) : QWidget(parent), timeline_(timeline) {
    setObjectName(QStringLiteral("searchBar"));
    setFixedHeight(54);
    const auto sub = [](const GlyphButton* b) { return Kx::sub(b); };
    // A disabled arrow falls back to the secondary text colour, so the ends of the hit list can be
    // seen.
    const auto arrowColor = [](const GlyphButton* b) { return b->isEnabled() ? QColor::fromRgba(kBarAccent) : Kx::sub(b); };
    back_ = new GlyphButton(L(QStringLiteral("关闭")), backArrow, sub, this);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setPlaceholderText(L(QStringLiteral("搜索")));
    field_->setFrame(false);
    field_->setFont(Kx::font(16));
    field_->setStyleSheet(QStringLiteral("background: transparent;"));
    // Lets eventFilter() see Escape before the field does.
    field_->installEventFilter(this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("searchStatus"));
    status_->setFont(Kx::font(13));
    older_ = new GlyphButton(L(QStringLiteral("上一条")), [](QPainter& p, const QRectF& r, const QColor& c) { chevron(p, r, c, true); }, arrowColor, this);
    newer_ = new GlyphButton(L(QStringLiteral("下一条")), [](QPainter& p, const QRectF& r, const QColor& c) { chevron(p, r, c, false); }, arrowColor, this);
    older_->setObjectName(QStringLiteral("searchOlder"));
    newer_->setObjectName(QStringLiteral("searchNewer"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(4);
    row->addWidget(back_);
    // The field alone stretches; the status and buttons keep their own widths.
    row->addWidget(field_, 1);
    row->addWidget(status_);
    row->addWidget(older_);
    row->addWidget(newer_);
    connect(back_, &QAbstractButton::clicked, this, [this] {
        if (timeline_) timeline_->closeSearch();
    });
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (timeline_) timeline_->setSearchText(t);
    });
    // A step of +1 goes to the older hit and -1 to the newer one. sync() enables the arrows by the
    // same direction, so the two must stay in agreement.
    connect(older_, &QAbstractButton::clicked, this, [this] {
        if (timeline_) timeline_->stepHit(+1);
    });
    connect(newer_, &QAbstractButton::clicked, this, [this] {
        if (timeline_) timeline_->stepHit(-1);
    });
    // Without a timeline nothing is connected, and the sync() below leaves an empty status and
    // both arrows disabled.
    if (timeline_) {
        connect(timeline_, &Timeline::searchChanged, this, &TimelineSearchBar::sync);
        // sync() sets the palettes from the theme's colours, so it must run again when the theme
        // changes.
        connect(KxTheme::instance(), &KxTheme::changed, this, &TimelineSearchBar::sync);
        connect(timeline_, &Timeline::searchingChanged, this, [this](bool on) {
            // The field keeps no text from before: it is cleared whenever the search closes.
            if (!on) {
                // Without the blocker, clearing would emit textChanged and send an empty search
                // text back to the timeline that has just closed its search.
                const QSignalBlocker block(field_);
                field_->clear();
                field_->clearFocus();
            }
            sync();
        });
    }
    sync();
}

// These three read the widgets, so they report what the last sync() left on screen rather than the
// model's present state.
QString TimelineSearchBar::status() const { return status_->text(); }
bool TimelineSearchBar::olderEnabled() const { return older_->isEnabled(); }
bool TimelineSearchBar::newerEnabled() const { return newer_->isEnabled(); }

void TimelineSearchBar::focusField() { field_->setFocus(Qt::OtherFocusReason); }

// Brings every widget in line with the model and can be called at any time. The status has three
// forms: empty while the query is blank, a notice when nothing matches, and otherwise the position
// counted from one, so index 1 of 7 hits reads 2/7.
void TimelineSearchBar::sync() {
    const TimelineModel* m = timeline_ ? &timeline_->model() : nullptr;
    const int n = m ? int(m->hits().size()) : 0;
    const int i = m ? m->hitIndex() : 0;
    if (!m || m->query().trimmed().isEmpty()) status_->clear();
    else if (n == 0) status_->setText(L(QStringLiteral("没有找到")));
    else status_->setText(QStringLiteral("%1/%2").arg(i + 1).arg(n));
    QPalette pal = status_->palette();
    pal.setColor(QPalette::WindowText, Kx::sub(this));
    status_->setPalette(pal);
    // The whole count stays readable however the field is squeezed.
    status_->setMinimumWidth(int(std::ceil(QFontMetricsF(status_->font()).horizontalAdvance(status_->text()))) + 2);
    // The field draws its text in the theme's ink (the style's own would be black on dark).
    QPalette fp = field_->palette();
    fp.setColor(QPalette::Text, Kx::ink(this));
    fp.setColor(QPalette::PlaceholderText, Kx::sub(this));
    field_->setPalette(fp);
    // A higher index is an older hit. With three hits, index 0 allows only older, index 1 both and
    // index 2 only newer; with one hit or none both are off.
    older_->setEnabled(n >= 2 && i < n - 1);
    newer_->setEnabled(n >= 2 && i > 0);
    // setEnabled() does not repaint a button whose state stays the same, but its colour may have
    // changed with the theme, so both are repainted explicitly.
    older_->update();
    newer_->update();
}

// Escape in the field closes the search. Returning true stops the key there, so neither the field
// nor its parents handle it a second time; everything else takes the normal path.
bool TimelineSearchBar::eventFilter(QObject* o, QEvent* e) {
    if (o == field_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        if (timeline_) timeline_->closeSearch();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void TimelineSearchBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
}

} // namespace qz
