#include "cover_rail.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "fold_layout.h"
#include "kx_style.h"
#include "kx_style_menu.h"
#include "kx_style_views.h"
#include "l10n.h"
#include "server/local_store.h"

namespace qz {

QString railCountText(int count) { return count > 99 ? QStringLiteral("99+") : QString::number(count); }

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

void QzSafeFrame::relayout() {
    const QzChrome chrome = QzChrome::from(QSizeF(size()), padding_);
    const double right = chrome.rail > 0 ? chrome.rail : chrome.right;
    const bool shown = chrome.rail > 0;
    if (shown != railShown_) {
        railShown_ = shown;
        // Dependants hear of the scope only when it changes.
        setProperty(kRailShownProperty, shown);
    }
    if (shown && !rail_) {
        rail_ = new CoverRail(this);
        rail_->show();
    } else if (!shown && rail_) {
        delete rail_;
        rail_ = nullptr;
    }
    if (chrome.left == 0 && right == 0) {
        if (child_) child_->setGeometry(rect());
        return;
    }
    const int left = qRound(chrome.left);
    const int r = qRound(right);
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
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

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
    arrows.moveTo(r.left() + 15 * u, r.top() + 5 * u);
    arrows.lineTo(r.left() + 20.5 * u, r.top() + 5 * u);
    arrows.lineTo(r.left() + 18.5 * u, r.top() + 3 * u);
    arrows.moveTo(r.left() + 20.5 * u, r.top() + 10 * u);
    arrows.lineTo(r.left() + 15 * u, r.top() + 10 * u);
    arrows.lineTo(r.left() + 17 * u, r.top() + 12 * u);
    p.drawPath(arrows);
}

QIcon glyphIcon(const GlassCircle::Glyph& glyph) {
    QPixmap px(48, 48);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    glyph(p, QRectF(4, 4, 40, 40), Qt::black);
    p.end();
    return QIcon(px);
}

QzRailHome* attachedHome() { return dynamic_cast<QzRailHome*>(QzRail::instance().home()); }

// Where a menu hangs: the circle's rectangle in its window (an empty one at the origin while the
// circle has no size yet).
QRect anchorOf(QWidget* w) {
    if (!w || w->size().isEmpty()) return {};
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

QString withCount(const QString& title, qint64 count) {
    return count > 0 ? title + QStringLiteral("  ") + railCountText(int(qMin<qint64>(count, 1000))) : title;
}

} // namespace

void paintGlass(QPainter& p, const QRectF& r, double radius, bool dark) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Two soft shadows, 5 down with blur 16 and 1 down with blur 2, approximated by rings.
    const QColor far = dark ? QColor::fromRgba(0x59000000) : QColor::fromRgba(0x1C000000);
    const QColor near = dark ? QColor::fromRgba(0x33000000) : QColor::fromRgba(0x0D000000);
    p.setPen(Qt::NoPen);
    for (int i = 8; i >= 1; --i) {
        QColor c = far;
        c.setAlphaF(far.alphaF() / 8.0);
        p.setBrush(c);
        const double g = i;
        p.drawRoundedRect(r.translated(0, 5).adjusted(-g, -g, g, g), radius + g, radius + g);
    }
    p.setBrush(near);
    p.drawRoundedRect(r.translated(0, 1).adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, dark ? QColor::fromRgba(0x38FFFFFF) : QColor(Qt::white));
    g.setColorAt(1, dark ? QColor::fromRgba(0x14FFFFFF) : QColor::fromRgba(0xFFF3F4F7));
    p.setBrush(g);
    p.setPen(QPen(dark ? QColor::fromRgba(0x2EFFFFFF) : QColor::fromRgba(0x17000000), 0.6));
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}

QRectF paintRailCount(QPainter& p, QPointF topRight, int count, const QColor& color, bool compact, const QColor& surface) {
    const QString text = railCountText(count);
    const QFont font = Kx::font(compact ? 10 : 12, 700);
    const double h = compact ? 17 : 20;
    const double pad = compact ? 4 : 6;
    const double w = std::max(h, QFontMetricsF(font).horizontalAdvance(text) + 2 * pad);
    const QRectF pill(topRight.x() - w, topRight.y(), w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(compact ? QPen(surface, 1.4) : QPen(Qt::NoPen));
    p.drawRoundedRect(pill, compact ? 8.5 : 10, compact ? 8.5 : 10);
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(pill, Qt::AlignCenter, text);
    p.restore();
    return pill;
}

// --- GlassCircle

GlassCircle::GlassCircle(Fields f, QWidget* parent) : QAbstractButton(parent), f_(std::move(f)) {
    setObjectName(QStringLiteral("GlassCircle"));
    setAccessibleName(f_.label);
    setToolTip(f_.label);
    setFixedSize(int(kCircle), int(kCircle));
    setCursor(Qt::PointingHandCursor);
    press_ = new KxTween(this);
    connect(press_, &KxTween::tick, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (isEnabled()) press_->forward(120);
    });
    connect(this, &QAbstractButton::released, this, [this] { press_->reverse(120); });
}

void GlassCircle::setCount(int count) {
    f_.count = count;
    update();
}

void GlassCircle::setFace(QWidget* avatar) {
    if (!avatar) return;
    avatar->setParent(this);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSize s = avatar->sizeHint();
    avatar->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    avatar->show();
}

double GlassCircle::pressScale() const {
    const double v = press_->value();
    const double eased = 1 - (1 - v) * (1 - v); // ease-out
    return 1 - 0.12 * eased;
}

void GlassCircle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = pressScale();
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(s, s);
    p.translate(-width() / 2.0, -height() / 2.0);
    const QRectF r(0, 0, kCircle, kCircle);
    if (!f_.flat) paintGlass(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 22, Kx::darkOf(this));
    QColor ink = Kx::ink(this);
    ink.setAlphaF(isEnabled() ? 0.88 : 0.28);
    if (f_.icon) {
        const double e = f_.iconSize;
        f_.icon(p, QRectF((kCircle - e) / 2, (kCircle - e) / 2, e, e), ink);
    }
    if (f_.count > 0)
        paintRailCount(p, QPointF(kCircle + 3, -1), f_.count, QColor::fromRgba(0xFFE53935), true, Kx::surface(this));
}

// --- CoverRail

CoverRail::CoverRail(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CoverRail"));
    back_ = new GlassCircle({L(QStringLiteral("返回")), &backGlyph, 19, false, 0}, this);
    back_->setObjectName(QStringLiteral("railBack"));
    connect(back_, &QAbstractButton::clicked, this, &CoverRail::tapBack);
    connect(&QzRail::instance(), &QzRail::changed, this, &CoverRail::rebuild);
    rebuild();
}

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
        for (const SavedAccount& a : accounts) unread += qMax<qint64>(0, a.unread);
        auto* sw = new GlassCircle({L(QStringLiteral("切换账号")), accounts.size() == 1 ? GlassCircle::Glyph() : &switchGlyph, 22,
                                    true, int(qMin<qint64>(unread, 1000))},
                                   capsule);
        sw->setObjectName(QStringLiteral("railSwitch"));
        if (accounts.size() == 1) {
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
    capsule->show();
    relayout();
}

void CoverRail::relayout() {
    const double top = std::max(topPadding_ + 12, 172.0);
    back_->move(int((width() - kCircle) / 2), int(top));
    if (actions_) {
        const QSize s = actions_->sizeHint();
        actions_->setGeometry((width() - s.width()) / 2, height() - 4 - s.height(), s.width(), s.height());
    }
}

void CoverRail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Kx::surface(this));
    if (actions_) paintGlass(p, QRectF(actions_->geometry()), 26, Kx::darkOf(this));
}

void CoverRail::openRecents(QWidget* anchor) {
    QzRailHome* home = attachedHome();
    if (!home || !anchor || !anchor->window()) return;
    // The menu is the kit's: its rows carry the title with the unread count; the line for no
    // chats is a row that only closes the menu.
    QList<KxMenuAction> rows;
    const QList<QzRailChat> chats = home->railRecents();
    if (chats.isEmpty()) rows.append(KxMenuAction{QIcon(), L(QStringLiteral("还没有会话")), [](KxMenuHost& m) { m.close(); }});
    for (const QzRailChat& chat : chats) {
        const QString key = chat.key;
        rows.append(KxMenuAction{chat.icon.isEmpty() ? QIcon() : glyphIcon(&chatGlyph), withCount(chat.title, chat.unread),
                                 [key](KxMenuHost& m) {
                                     m.close();
                                     if (auto* h = attachedHome()) h->railOpenChat(key);
                                 }});
    }
    rows.append(KxMenuAction::separator());
    rows.append(KxMenuAction{glyphIcon(&chatGlyph), L(QStringLiteral("全部聊天")), [](KxMenuHost& m) {
                                 m.close();
                                 if (auto* h = attachedHome()) h->railAllChats();
                             }});
    showAnchoredMenuValue(anchor, anchorOf(anchor), rows);
}

void CoverRail::openAccounts(QWidget* anchor) {
    QzRailHome* home = attachedHome();
    if (!home || !anchor || !anchor->window()) return;
    QList<KxMenuAction> rows;
    for (const SavedAccount& a : home->railAccounts()) {
        const QString nick = a.nickname.trimmed();
        const QString name = nick.isEmpty() ? a.email : nick;
        rows.append(KxMenuAction{QIcon(), withCount(name, a.unread), [a](KxMenuHost& m) {
                                     m.close();
                                     if (auto* h = attachedHome()) h->railSwitchAccount(a);
                                 }});
    }
    showAnchoredMenuValue(anchor, anchorOf(anchor), rows);
}

} // namespace qz
