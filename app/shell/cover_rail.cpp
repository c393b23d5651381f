/*
 * Fits a page and an optional side rail into one widget, and draws and fills that rail. A resize
 * or new insets run the frame's relayout(), which creates or deletes the rail and gives the page
 * the width that remains. The rail keeps no copy of the home page's state: its constructor and
 * each QzRail::changed signal run rebuild(), which makes the quick actions anew from the attached
 * home, and a tap looks the home up again. Shadows fall outside the shapes that cast them, so the
 * rail paints them itself, beneath its children.
 */
#include "cover_rail.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"
#include "server/local_store.h"
#include "server/token_refusals.h"

namespace qz {

// setParent() hands the page to the frame. child_ is a QPointer and turns null if the page is
// deleted elsewhere, so relayout() tests it. The property starts at false to match railShown_,
// because relayout() writes it only on a change.
QzSafeFrame::QzSafeFrame(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("QzSafeFrame"));
    if (child_) child_->setParent(this);
    setProperty(kRailShownProperty, false);
}

void QzSafeFrame::setViewInsets(QMarginsF padding) {
    padding_ = padding;
    relayout();
}

void QzSafeFrame::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

// A rail takes the place of the right inset instead of adding to it. At width 800 with a rail of
// 96 and no left inset, the page gets 704 and the rail starts at x 704.
void QzSafeFrame::relayout() {
    const QzChrome chrome = QzChrome::from(QSizeF(size()), padding_);
    const double right = chrome.rail > 0 ? chrome.rail : chrome.right;
    const bool shown = chrome.rail > 0;
    if (shown != railShown_) {
        railShown_ = shown;
        // Dependants hear of the scope only when it changes.
        setProperty(kRailShownProperty, shown);
    }
    // The rail exists only while it is needed, so its connection to QzRail goes with it. show() is
    // required because a child added to a parent that is already visible stays hidden.
    if (shown && !rail_) {
        rail_ = new CoverRail(this);
        rail_->show();
    } else if (!shown && rail_) {
        delete rail_;
        rail_ = nullptr;
    }
    // A shown rail makes right positive, so there is no rail on this path and only the page needs
    // placing.
    if (chrome.left == 0 && right == 0) {
        if (child_) child_->setGeometry(rect());
        return;
    }
    const int left = qRound(chrome.left);
    const int r = qRound(right);
    // Both sides are rounded before the subtraction, so page and rail meet exactly. The clamp
    // keeps the page's width at 0 when the sides take more than the window has.
    if (child_) child_->setGeometry(left, 0, std::max(0, width() - left - r), height());
    if (rail_) {
        rail_->setTopPadding(padding_.top());
        rail_->setGeometry(width() - r, 0, r, height());
    }
}

namespace {

constexpr double kCircle = 44;

// Glyphs of the rail, drawn as strokes so they tint to any colour at any size.
void strokePen(QPainter& p, const QColor& color, double width) {
    // Clears whatever brush the painter carries, so that closed outlines stay hollow.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// The square is divided into 19 units, the icon size the back button asks for, so there u is 1 and
// the stroke about 2.1 wide. The second moveTo() begins the arrow head as a separate stroke.
void backGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    strokePen(p, c, r.width() * 0.11);
    const QPointF m = r.center();
    const double u = r.width() / 19.0;
    QPainterPath path;
    path.moveTo(m + QPointF(8 * u, 0));
    path.lineTo(m + QPointF(-7 * u, 0));
    path.moveTo(m + QPointF(-1 * u, -6 * u));
    path.lineTo(m + QPointF(-7 * u, 0));
    path.lineTo(m + QPointF(-1 * u, 6 * u));
    p.drawPath(path);
}

void cameraGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    strokePen(p, c, r.width() * 0.08);
    const double u = r.width() / 22.0;
    const QRectF body(r.left() + 2 * u, r.top() + 6 * u, 18 * u, 13 * u);
    QPainterPath path;
    path.addRoundedRect(body, 2.5 * u, 2.5 * u);
    // The bump stays open below, as both its ends sit on the body's top edge.
    path.moveTo(r.left() + 7 * u, body.top());
    path.lineTo(r.left() + 8.5 * u, r.top() + 3.5 * u);
    path.lineTo(r.left() + 13.5 * u, r.top() + 3.5 * u);
    path.lineTo(r.left() + 15 * u, body.top());
    p.drawPath(path);
    p.drawEllipse(QPointF(body.center().x(), body.center().y() + 0.3 * u), 3.6 * u, 3.6 * u);
}

void chatGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    strokePen(p, c, r.width() * 0.085);
    const double u = r.width() / 21.0;
    QPainterPath path;
    const QRectF bubble(r.left() + 2 * u, r.top() + 3 * u, 17 * u, 12.5 * u);
    path.addRoundedRect(bubble, 4 * u, 4 * u);
    p.drawPath(path);
    QPainterPath tail;
    // The tail's ends lie half a unit inside the bubble so that the strokes join: the lower edge
    // is at 3 + 12.5 = 15.5 units, the ends at 15 and the tip at 19.
    tail.moveTo(r.left() + 6 * u, bubble.bottom() - 0.5 * u);
    tail.lineTo(r.left() + 5 * u, r.top() + 19 * u);
    tail.lineTo(r.left() + 10 * u, bubble.bottom() - 0.5 * u);
    p.drawPath(tail);
}

void switchGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    strokePen(p, c, r.width() * 0.08);
    const double u = r.width() / 22.0;
    p.drawEllipse(QPointF(r.left() + 8 * u, r.top() + 7 * u), 3.5 * u, 3.5 * u);
    QPainterPath shoulders;
    shoulders.moveTo(r.left() + 1.5 * u, r.top() + 19 * u);
    shoulders.cubicTo(r.left() + 2 * u, r.top() + 12 * u, r.left() + 14 * u, r.top() + 12 * u, r.left() + 14.5 * u, r.top() + 19 * u);
    p.drawPath(shoulders);
    QPainterPath arrows;
    // Two opposite arrows, each with half a head: the upper one points right, the lower one left.
    arrows.moveTo(r.left() + 15 * u, r.top() + 5 * u);
    arrows.lineTo(r.left() + 20.5 * u, r.top() + 5 * u);
    arrows.lineTo(r.left() + 18.5 * u, r.top() + 3 * u);
    arrows.moveTo(r.left() + 20.5 * u, r.top() + 10 * u);
    arrows.lineTo(r.left() + 15 * u, r.top() + 10 * u);
    arrows.lineTo(r.left() + 17 * u, r.top() + 12 * u);
    p.drawPath(arrows);
}

void forumGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    strokePen(p, c, r.width() * 0.085);
    const double u = r.width() / 22.0;
    QPainterPath back;
    back.addRoundedRect(QRectF(r.left() + 2 * u, r.top() + 3 * u, 13 * u, 10 * u), 3 * u, 3 * u);
    p.drawPath(back);
    QPainterPath front;
    // This outline is left open so that it seems to lie behind the first bubble: it starts on that
    // bubble's right edge, at 15 units, and stops one unit below its lower edge, at 14.
    front.moveTo(r.left() + 15 * u, r.top() + 8 * u);
    front.lineTo(r.left() + 17 * u, r.top() + 8 * u);
    front.quadTo(r.left() + 20 * u, r.top() + 8 * u, r.left() + 20 * u, r.top() + 11 * u);
    front.lineTo(r.left() + 20 * u, r.top() + 20 * u);
    front.lineTo(r.left() + 17 * u, r.top() + 17 * u);
    front.lineTo(r.left() + 10 * u, r.top() + 17 * u);
    front.quadTo(r.left() + 7 * u, r.top() + 17 * u, r.left() + 7 * u, r.top() + 14 * u);
    p.drawPath(front);
}

void bookmarkGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double u = r.width() / 17.0;
    QPainterPath path;
    path.moveTo(r.left() + 3.5 * u, r.top() + 2 * u);
    path.lineTo(r.left() + 13.5 * u, r.top() + 2 * u);
    path.lineTo(r.left() + 13.5 * u, r.top() + 15.5 * u);
    path.lineTo(r.left() + 8.5 * u, r.top() + 11.5 * u);
    path.lineTo(r.left() + 3.5 * u, r.top() + 15.5 * u);
    path.closeSubpath();
    p.drawPath(path);
}

void megaphoneGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double u = r.width() / 17.0;
    QPainterPath horn;
    horn.moveTo(r.left() + 2 * u, r.top() + 6 * u);
    horn.lineTo(r.left() + 6 * u, r.top() + 6 * u);
    horn.lineTo(r.left() + 14 * u, r.top() + 2 * u);
    horn.lineTo(r.left() + 14 * u, r.top() + 14 * u);
    horn.lineTo(r.left() + 6 * u, r.top() + 10.5 * u);
    horn.lineTo(r.left() + 2 * u, r.top() + 10.5 * u);
    horn.closeSubpath();
    horn.addRect(QRectF(r.left() + 5 * u, r.top() + 10 * u, 2.5 * u, 5 * u));
    p.drawPath(horn);
}

// A chat's icon in place of its avatar: white on an accent disc of radius 16.
class IconDisc : public QWidget {
public:
    explicit IconDisc(GlassCircle::Glyph glyph) : glyph_(std::move(glyph)) { setObjectName(QStringLiteral("railIconDisc")); }
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::accent());
        p.drawEllipse(QRectF(0, 0, 32, 32));
        // Centred in the disc: (32 - 17) / 2 = 7.5. The bookmark and megaphone are laid out in 17
        // units, so here one unit is one pixel.
        glyph_(p, QRectF(7.5, 7.5, 17, 17), Qt::white);
    }

private:
    GlassCircle::Glyph glyph_;
};

QIcon glyphIcon(const GlassCircle::Glyph& glyph) {
    QPixmap px(48, 48);
    // A new pixmap has undefined contents until it is filled.
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    glyph(p, QRectF(4, 4, 40, 40), Qt::black);
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(px);
}

// Null both when nothing is attached and when the attached object is no QzRailHome. Callers ask at
// the moment of use, since the home may have changed between the making of a button and its tap.
QzRailHome* attachedHome() { return dynamic_cast<QzRailHome*>(QzRail::instance().home()); }

// Where a menu hangs: the circle's rectangle, through global coordinates, in the window of the
// navigator that shows the menu (an empty one at the origin while the circle has no size yet).
QRect anchorIn(QWidget* navWindow, QWidget* circle) {
    if (!circle || circle->size().isEmpty()) return {};
    // mapTo() needs an ancestor of the circle as its target, which navWindow is in this case only;
    // otherwise the way leads through global coordinates.
    if (circle->window() == navWindow) return QRect(circle->mapTo(navWindow, QPoint(0, 0)), circle->size());
    return QRect(navWindow->mapFromGlobal(circle->mapToGlobal(QPoint(0, 0))), circle->size());
}

// The overlay the menus open in: the app navigator's window; none without a navigator.
QWidget* menuWindow() {
    QzNavigator* nav = QzRail::navigator();
    return nav ? nav->window() : nullptr;
}

} // namespace

void paintGlassShadow(QPainter& p, const QRectF& r, double radius, bool dark) {
    // Two soft shadows, 5 down with blur 16 and 1 down with blur 2, approximated by rings.
    QColor far = dark ? QColor::fromRgba(0x59000000) : QColor::fromRgba(0x1C000000);
    // Divided by the same 8 that the next call receives: in the dark look 0x59 is 89 / 255, about
    // 0.35, and each share about 0.044.
    far.setAlphaF(far.alphaF() / 8.0);
    kxPaintShadow(p, r, radius, far, 8, 5);
    kxPaintShadow(p, r, radius, dark ? QColor::fromRgba(0x33000000) : QColor::fromRgba(0x0D000000), 1, 1);
}

void paintGlassFace(QPainter& p, const QRectF& r, double radius, bool dark) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // fromRgba() keeps the alpha in the top byte; building a QColor straight from the number would
    // make it opaque.
    g.setColorAt(0, dark ? QColor::fromRgba(0x38FFFFFF) : QColor(Qt::white));
    g.setColorAt(1, dark ? QColor::fromRgba(0x14FFFFFF) : QColor::fromRgba(0xFFF3F4F7));
    p.setBrush(g);
    p.setPen(QPen(dark ? QColor::fromRgba(0x2EFFFFFF) : QColor::fromRgba(0x17000000), 0.6));
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}

void paintGlass(QPainter& p, const QRectF& r, double radius, bool dark) {
    // The shadow comes first so that the face lies over it.
    paintGlassShadow(p, r, radius, dark);
    paintGlassFace(p, r, radius, dark);
}

// --- GlassCircle

GlassCircle::GlassCircle(Fields f, QWidget* parent) : QAbstractButton(parent), f_(std::move(f)) {
    setObjectName(QStringLiteral("GlassCircle"));
    // Read from f_, because f has already been moved from.
    setAccessibleName(f_.label);
    setToolTip(f_.label);
    setFixedSize(int(kCircle), int(kCircle));
    setCursor(Qt::PointingHandCursor);
    press_ = new KxTween(this);
    // Each step of the press repaints the button and, for a glass disc, the holder's area around
    // it. That area reaches 18 below but 12 on the other sides, as the shadow is shifted down.
    connect(press_, &KxTween::tick, this, [this] {
        update();
        // The disc's shadow lies outside the button, on whatever holds it.
        if (!f_.flat && parentWidget()) parentWidget()->update(geometry().adjusted(-12, -12, 12, 18));
    });
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (isEnabled()) press_->forward(120);
    });
    connect(this, &QAbstractButton::released, this, [this] { press_->reverse(120); });
}

void GlassCircle::setCount(int count) {
    f_.count = count;
    update();
}

// The button becomes the avatar's parent and owner. The avatar lets mouse events through, or it
// would swallow the clicks meant for the button. It is centred by its size hint: one of 28 x 28
// would sit at 8, 8. A null avatar changes nothing.
void GlassCircle::setFace(QWidget* avatar) {
    if (!avatar) return;
    avatar->setParent(this);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSize s = avatar->sizeHint();
    avatar->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    avatar->show();
}

// The half-pixel inset keeps the 0.6 wide border inside the button: centred on 0.5, it reaches out
// to 0.2.
QRectF GlassCircle::glassRect() const { return QRectF(0.5, 0.5, kCircle - 1, kCircle - 1); }

// The painter belongs to the holder, so the disc is moved by pos() into the holder's coordinates.
// Fully pressed, its 43 wide square shrinks to 37.84 and the radius from 22 to 19.36.
void GlassCircle::paintShadowOn(QPainter& p) const {
    if (f_.flat || !isVisible()) return;
    // The same shrink as the disc while pressed, about the button's centre.
    const double s = pressScale();
    const QRectF g = glassRect().translated(pos());
    const QPointF c = g.center();
    paintGlassShadow(p, QRectF(c.x() - g.width() * s / 2, c.y() - g.height() * s / 2, g.width() * s, g.height() * s), 22 * s,
                     Kx::darkOf(this));
}

// Quadratic ease-out, fastest at the start: a tween value of 0.5 eases to 0.75 and gives a scale
// of 0.91, and a value of 1 gives 0.88.
double GlassCircle::pressScale() const {
    const double v = press_->value();
    const double eased = 1 - (1 - v) * (1 - v); // ease-out
    return 1 - 0.12 * eased;
}

void GlassCircle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = pressScale();
    // Moves the origin to the centre, scales, and moves it back, so everything drawn below shrinks
    // about the middle, in step with paintShadowOn().
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(s, s);
    p.translate(-width() / 2.0, -height() / 2.0);
    const QRectF r(0, 0, kCircle, kCircle);
    if (!f_.flat) paintGlassFace(p, glassRect(), 22, Kx::darkOf(this));
    QColor ink = Kx::ink(this);
    ink.setAlphaF(isEnabled() ? 0.88 : 0.28);
    // Empty for a button that shows an avatar instead; calling an empty std::function would throw.
    if (f_.icon) {
        const double e = f_.iconSize;
        f_.icon(p, QRectF((kCircle - e) / 2, (kCircle - e) / 2, e, e), ink);
    }
    if (f_.count > 0)
        kxPaintCount(p, QPointF(kCircle + 3, -1), f_.count, Kx::danger(), true, Kx::surface(this));
}

// --- CoverRail

CoverRail::CoverRail(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CoverRail"));
    // Made before rebuild() runs, since rebuild(), relayout() and paintEvent() use back_ without a
    // null test.
    back_ = new GlassCircle({L(QStringLiteral("返回")), &backGlyph, 19, false, 0}, this);
    back_->setObjectName(QStringLiteral("railBack"));
    connect(back_, &QAbstractButton::clicked, this, &CoverRail::tapBack);
    connect(&QzRail::instance(), &QzRail::changed, this, &CoverRail::rebuild);
    rebuild();
}

// Asks in the same order as tapBack(): first a page to pop, then a chat or group list the home can
// leave. Both have to change together, or the button's look and its effect drift apart.
bool CoverRail::backEnabled() const {
    if (QzNavigator* nav = QzRail::navigator(); nav && nav->canPop()) return true;
    auto* home = attachedHome();
    return home && (home->railChatShownSinglePane() || home->railGroupListOpen());
}

void CoverRail::tapBack() {
    if (QzNavigator* nav = QzRail::navigator(); nav && nav->canPop()) {
        nav->pop();
        return;
    }
    if (auto* home = attachedHome()) home->railBack();
}

// Deleting the capsule deletes its circles and their connections too, so the click handlers may
// hold plain pointers to their own circle. Clearing actions_ at once keeps relayout() and
// paintEvent() off the deleted widget when no home is attached.
void CoverRail::rebuild() {
    back_->setEnabled(backEnabled());
    delete actions_;
    actions_ = nullptr;
    QzRailHome* home = attachedHome();
    if (!home) {
        relayout();
        return;
    }
    // The quick actions: a glass capsule of flat circles.
    auto* capsule = new QWidget(this);
    capsule->setObjectName(QStringLiteral("QuickActions"));
    auto* box = new QVBoxLayout(capsule);
    box->setContentsMargins(2, 4, 2, 4);
    box->setSpacing(0);
    auto* moments = new GlassCircle({L(QStringLiteral("朋友圈")), &cameraGlyph, 22, true, home->railMomentsUnread()}, capsule);
    connect(moments, &QAbstractButton::clicked, this, [] {
        if (auto* h = attachedHome()) h->railMoments();
    });
    box->addWidget(moments);
    auto* recents = new GlassCircle({L(QStringLiteral("最近会话")), &chatGlyph, 21, true, home->railChatsUnread()}, capsule);
    connect(recents, &QAbstractButton::clicked, this, [this, recents] { openRecents(recents); });
    box->addWidget(recents);
    const QList<SavedAccount> accounts = home->railAccounts();
    if (!accounts.isEmpty()) {
        qint64 unread = 0;
        // A negative count adds nothing instead of lowering the sum: 5, -1 and 7 give 12. The sum
        // is capped at 1000 before it is narrowed to int.
        for (const SavedAccount& a : accounts) unread += qMax<qint64>(0, a.unread);
        auto* sw = new GlassCircle({L(QStringLiteral("切换账号")), accounts.size() == 1 ? GlassCircle::Glyph() : &switchGlyph, 22,
                                    true, int(qMin<qint64>(unread, 1000))},
                                   capsule);
        sw->setObjectName(QStringLiteral("railSwitch"));
        if (accounts.size() == 1) {
            // With a single saved account there is nothing to choose, so its avatar fills the
            // circle and a tap switches directly. The handler holds its own copy, as the list ends
            // with this method.
            const SavedAccount only = accounts.first();
            sw->setFace(new KxAvatar({only.title(), 14, only.faceURL}));
            connect(sw, &QAbstractButton::clicked, this, [only] {
                if (auto* h = attachedHome()) h->railSwitchAccount(only);
            });
        } else {
            connect(sw, &QAbstractButton::clicked, this, [this, sw] { openAccounts(sw); });
        }
        box->addWidget(sw);
    }
    actions_ = capsule;
    // A rebuild can happen while the rail is on screen, where new children stay hidden until
    // shown.
    capsule->show();
    relayout();
}

void CoverRail::relayout() {
    // The button's top edge is at least 172 down; only a top padding above 160 moves it further,
    // so 170 puts it at 182.
    const double top = std::max(topPadding_ + 12, 172.0);
    back_->move(int((width() - kCircle) / 2), int(top));
    if (actions_) {
        const QSize s = actions_->sizeHint();
        // Sits 4 above the bottom edge. Three circles with the margins make 3 * 44 + 8 = 140, so
        // in a rail 800 high the capsule starts at 656.
        actions_->setGeometry((width() - s.width()) / 2, height() - 4 - s.height(), s.width(), s.height());
    }
}

// Children are painted after their parent, so the glass drawn here ends up beneath the capsule's
// flat circles, which have none of their own.
void CoverRail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Kx::surface(this));
    back_->paintShadowOn(p);
    if (actions_) paintGlass(p, QRectF(actions_->geometry()), 26, Kx::darkOf(this));
}

// Without a home the list is empty, without even a title; with a home but no chats, a note stands
// in for the rows.
QList<KxMenuAction> CoverRail::recentsRows() {
    QList<KxMenuAction> rows;
    QzRailHome* home = attachedHome();
    if (!home) return rows;
    rows.append(KxMenuAction::title(L(QStringLiteral("最近会话"))));
    const QList<QzRailChat> chats = home->railRecents();
    if (chats.isEmpty()) rows.append(KxMenuAction::note(L(QStringLiteral("还没有会话"))));
    for (const QzRailChat& chat : chats) {
        KxMenuAction row;
        row.label = chat.title;
        row.count = chat.unread;
        row.active = chat.active;
        // Copied out so that the closures below own their strings and do not refer to chats, which
        // is gone once this method returns.
        const QString icon = chat.icon;
        const QString title = chat.title;
        const QString face = chat.face;
        // A chat's icon wins over its face. The value "saved" gives the bookmark, and every other
        // non-empty value the megaphone.
        if (!icon.isEmpty())
            row.leading = [icon]() -> QWidget* {
                return new IconDisc(icon == QLatin1String("saved") ? GlassCircle::Glyph(&bookmarkGlyph) : &megaphoneGlyph);
            };
        else
            row.leading = [title, face]() -> QWidget* { return new KxAvatar({title, 16, face}); };
        const QString key = chat.key;
        row.onTap = [key](KxMenuHost& m) {
            m.close();
            if (auto* h = attachedHome()) h->railOpenChat(key);
        };
        rows.append(row);
    }
    rows.append(KxMenuAction::separator(9));
    rows.append(KxMenuAction{glyphIcon(&forumGlyph), L(QStringLiteral("全部聊天")), [](KxMenuHost& m) {
                                 m.close();
                                 if (auto* h = attachedHome()) h->railAllChats();
                             }});
    return rows;
}

QList<KxMenuAction> CoverRail::accountsRows() {
    QList<KxMenuAction> rows;
    QzRailHome* home = attachedHome();
    if (!home) return rows;
    rows.append(KxMenuAction::title(L(QStringLiteral("切换账号"))));
    for (const SavedAccount& a : home->railAccounts()) {
        // A nickname of nothing but spaces counts as missing, and the e-mail address stands in for
        // it, in the avatar as well.
        const QString nick = a.nickname.trimmed();
        const QString name = nick.isEmpty() ? a.email : nick;
        const QString face = a.faceURL;
        KxMenuAction row;
        row.label = name;
        row.count = int(std::clamp<qint64>(a.unread, 0, 1000));
        // The subtitle is only a hint: the row keeps its tap and still asks the home to switch.
        if (TokenRefusals::signInNeeded(a.email) != TokenEnd::none) row.subtitle = L(QStringLiteral("需要重新登录"));
        row.leading = [name, face]() -> QWidget* { return new KxAvatar({name, 16, face}); };
        row.onTap = [a](KxMenuHost& m) {
            m.close();
            if (auto* h = attachedHome()) h->railSwitchAccount(a);
        };
        rows.append(row);
    }
    return rows;
}

void CoverRail::openRecents(QWidget* anchor) {
    QWidget* window = menuWindow();
    if (!window || !attachedHome()) return;
    // The anchor goes in as a plain rectangle, so an open menu does not depend on a circle that a
    // later rebuild() deletes. The returned task is dropped because the rows do their work in
    // onTap.
    showAnchoredMenuValue(window, anchorIn(window, anchor), recentsRows());
}

void CoverRail::openAccounts(QWidget* anchor) {
    QWidget* window = menuWindow();
    // Checked before the rows are made, since without a home accountsRows() would give an empty
    // menu.
    if (!window || !attachedHome()) return;
    showAnchoredMenuValue(window, anchorIn(window, anchor), accountsRows());
}

} // namespace qz
