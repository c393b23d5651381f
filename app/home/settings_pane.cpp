/*
 * Builds and paints the settings pane: a header over a scrolling column with the profile card, the
 * other saved accounts, the section tiles and the sign-out row. The owner passes values and
 * callbacks in one Fields object to Settings::set(), which stores it and runs refreshTexts() and
 * refreshAccounts(); the click handlers look up their callback in that stored object at the moment
 * of the tap. Signals for unread counts, downloads and the language run the same refreshes, so
 * these compare with what is shown before they touch a widget. The tiles are made once and matched
 * by index with tileSpecs(), while the account rows are deleted and made again when their data
 * differ.
 */
#include "settings_pane.h"

#include <QFontMetricsF>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>

#include "account/app_update.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/download_center.h"
#include "front/home_settings.h"
#include "front/navigation.h"
#include "chat/shadow_inbox.h"
#include "server/token_refusals.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style.h"
#include "kit/kx_style_views.h"
#include "list_paint.h"
#include "list_pane.h"

namespace qz {

namespace {

// The row heights are in pixels. A tile takes 60 with a second line and 52 without one.
constexpr int kTileHeight = 60;
constexpr int kTileBareHeight = 52;
constexpr int kAccountHeight = 56;
constexpr int kCardHeight = 92;
constexpr int kPaneSide = 8;          // the groups' inset from the pane's edges
// QRgb values are written as alpha, red, green, blue, so the leading FF makes both bands opaque.
constexpr QRgb kBandDark = 0xFF0E1621;
constexpr QRgb kBandLight = 0xFFF4F4F5;

// Used for the second lines on a selected card, where the accent colour lies behind the text. The
// alpha runs from 0 to 1.
QColor whiteAt(double alpha) {
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return c;
}

// A row narrower than its icon and margins would give a negative width, which counts as 0 here.
QString elided(const QString& text, const QFont& font, qreal width) {
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max<qreal>(0, width));
}

// A one-pixel line in the theme's line colour, from `indent` to the right edge.
class Divider : public QWidget {
public:
    Divider(int indent, QWidget* parent) : QWidget(parent), indent_(indent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(indent_, 0, width() - indent_, 1), Kx::line(this)); }

private:
    int indent_;
};

// The band between the entries and the sign-out row.
class PaneBand : public QWidget {
public:
    explicit PaneBand(QWidget* parent) : QWidget(parent) { setFixedHeight(8); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The theme is asked at each paint, so the band holds no colour that could go stale.
        QPainter(this).fillRect(rect(), QColor::fromRgba(Kx::darkOf(this) ? kBandDark : kBandLight));
    }
};

void paintPaneChevron(QPainter& p, const QRectF& square, const QColor& color) { paintListIcon(p, ListIcon::chevron, square, color); }

// A row's hover: the kit's hover colour behind an unselected entry.
void paintHover(QPainter& p, const QWidget* w, const QRectF& r, qreal radius) {
    // The pointer is asked for at paint time, so the tint comes and goes only when the row
    // repaints as the pointer enters or leaves.
    if (!w->underMouse()) return;
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::hover(w));
    p.drawRoundedRect(r, radius, radius);
}

// The card of an entry that can be selected: the accent colour while selected, else the hover.
void paintEntryCard(QPainter& p, const QWidget* w, const QRectF& r, bool selected) {
    // A selected card keeps its accent colour under the pointer, since the hover is drawn only in
    // this branch.
    if (!selected) {
        paintHover(p, w, r, 10);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::accent());
    p.drawRoundedRect(r, 10, 10);
}

// Ties a tile's icon and the colour of its square to the section it opens. The texts are not here
// because they change with the language and the session.
struct TileSpec {
    SettingsSection section;
    SettingsIcon icon;
    QRgb color;
};

// The order is the order on screen, and tiles_[i] belongs to entry i. A new entry also needs a
// case in the click handler of the constructor and one in refreshTexts(). The profile section has
// no entry, as the profile card stands for it.
const QList<TileSpec>& tileSpecs() {
    static const QList<TileSpec> specs{
        {SettingsSection::notifications, SettingsIcon::bell, 0xFFE53935},
        {SettingsSection::security, SettingsIcon::shield, 0xFF7E57C2},
        {SettingsSection::devices, SettingsIcon::devices, 0xFF3390EC},
        {SettingsSection::privacy, SettingsIcon::padlock, 0xFF4CAF50},
        {SettingsSection::blacklist, SettingsIcon::block, 0xFF707579},
        {SettingsSection::appearance, SettingsIcon::brightness, 0xFF3390EC},
        {SettingsSection::language, SettingsIcon::globe, 0xFF00897B},
        {SettingsSection::downloads, SettingsIcon::download, 0xFF26A69A},
        {SettingsSection::version, SettingsIcon::info, 0xFF3390EC},
    };
    return specs;
}

} // namespace

// ---- icons

void paintSettingsIcon(QPainter& p, SettingsIcon icon, const QRectF& sq, const QColor& color) {
    // The bell and the download icon come from the list's icon painter. Both branches return
    // before save(), so they owe no restore().
    if (icon == SettingsIcon::bell) {
        paintListIcon(p, ListIcon::bell, sq, color);
        return;
    }
    if (icon == SettingsIcon::download) {
        paintListIcon(p, ListIcon::download, sq, color);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below are drawn on a grid of 24 units. For the 18 pixel square of a tile the
    // scale is 0.75, which also thins the 1.9 pen to about 1.4 pixels. Only the width sets the
    // scale, so the rectangle has to be a square.
    const qreal s = sq.width() / 24.0;
    p.translate(sq.topLeft());
    p.scale(s, s);
    p.setPen(QPen(color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (icon) {
    case SettingsIcon::shield:
        path.moveTo(12, 3);
        path.lineTo(19.5, 6);
        path.cubicTo(19.5, 13, 17, 18, 12, 21);
        path.cubicTo(7, 18, 4.5, 13, 4.5, 6);
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QPolygonF{QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)});
        break;
    case SettingsIcon::devices:
        p.drawRoundedRect(QRectF(2.5, 5, 13, 10), 1.5, 1.5);
        p.drawLine(QPointF(6, 18.5), QPointF(12, 18.5));
        p.drawLine(QPointF(9, 15), QPointF(9, 18.5));
        p.drawRoundedRect(QRectF(16.5, 8, 5.5, 11), 1.3, 1.3);
        break;
    case SettingsIcon::padlock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        path.moveTo(8, 10.5);
        path.lineTo(8, 7.5);
        // The arch does not reach its control points: its top is at y = (7.5 + 3 * 2.5 + 3 * 2.5 +
        // 7.5) / 8 = 3.75, well inside the square.
        path.cubicTo(8, 2.5, 16, 2.5, 16, 7.5);
        path.lineTo(16, 10.5);
        p.drawPath(path);
        p.drawLine(QPointF(12, 14.5), QPointF(12, 16.5));
        break;
    case SettingsIcon::block:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(6, 18), QPointF(18, 6));
        break;
    case SettingsIcon::brightness:
        p.drawEllipse(QPointF(12, 12), 4, 4);
        for (int i = 0; i < 8; ++i) {
            // The rays stand 45 degrees apart and run from 6.5 to 9 units from the centre, clear
            // of the circle of radius 4. For i = 2 the angle is 90 degrees, and the ray goes from
            // (12, 18.5) down to (12, 21).
            const qreal a = i * M_PI / 4;
            p.drawLine(QPointF(12 + 6.5 * qCos(a), 12 + 6.5 * qSin(a)), QPointF(12 + 9 * qCos(a), 12 + 9 * qSin(a)));
        }
        break;
    case SettingsIcon::globe:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        // At 4.5 units from the centre the circle of radius 9 is about 7.8 units wide to each
        // side, so a line of 7.5 to each side ends just inside it.
        p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
        p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
        break;
    case SettingsIcon::info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        // The dot is filled rather than stroked. The changed brush and pen do not leak to the
        // caller, because restore() below brings back the saved state.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 7.6), 1.2, 1.2);
        break;
    // The icons handled at the top end up here as far as the switch is concerned. An icon without
    // a case draws nothing but still reaches restore().
    default: break;
    }
    p.restore();
}

// ---- SettingsTile

SettingsTile::SettingsTile(SettingsIcon icon, QColor color, QWidget* parent) : KxHoverButton(parent), icon_(icon), color_(color) {
    setObjectName(QStringLiteral("SettingsTile"));
    setCursor(Qt::PointingHandCursor);
}

void SettingsTile::setTexts(const QString& title, const QString& subtitle) {
    // refreshTexts() calls this for each tile on every refresh, so equal texts must not cause a
    // repaint.
    if (title == title_ && subtitle == subtitle_) return;
    // True when the second line appears and also when it goes away, since both change sizeHint()
    // between 52 and 60. Only then does the layout have to measure again.
    const bool grew = subtitle.isEmpty() != subtitle_.isEmpty();
    title_ = title;
    subtitle_ = subtitle;
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    if (grew) updateGeometry();
    update();
}

void SettingsTile::setSelected(bool selected) {
    // Selection changes colours and the room for the text but not the size, so a repaint is enough
    // and the layout is not asked.
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

QSize SettingsTile::sizeHint() const { return {240, subtitle_.isEmpty() ? kTileBareHeight : kTileHeight}; }

void SettingsTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card is smaller than the widget by 8 pixels at the sides and 2 above and below, which
    // keeps neighbouring cards apart. Clicks still count on the whole widget.
    const QRectF r = QRectF(rect()).adjusted(kPaneSide, 2, -kPaneSide, -2);
    paintEntryCard(p, this, r, selected_);
    const QRectF square(r.left() + 12, r.center().y() - 15, 30, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(square, 8, 8);
    paintSettingsIcon(p, icon_, QRectF(square.center().x() - 9, square.center().y() - 9, 18, 18), Qt::white);
    // With the card starting at 8, the square runs from 20 to 50 and the text starts at 64.
    const qreal x = square.right() + 14;
    // The chevron's box starts 32 pixels before the card's right edge, so 40 keeps the text 8
    // pixels away from it. A selected tile has no chevron and needs just the 12 pixel margin.
    const qreal right = r.right() - (selected_ ? 12 : 40);
    const QFont tf = Kx::font(16, 500);
    const QFont sf = Kx::font(13);
    const QFontMetricsF tm(tf), sm(sf);
    // The height of both lines with the 2 pixel gap, or of the title alone, so that the block as a
    // whole is centred in the card.
    const qreal total = tm.height() + (subtitle_.isEmpty() ? 0 : 2 + sm.height());
    qreal y = r.center().y() - total / 2;
    p.setFont(tf);
    p.setPen(selected_ ? QColor(Qt::white) : Kx::ink(this));
    p.drawText(QRectF(x, y, right - x, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, elided(title_, tf, right - x));
    if (!subtitle_.isEmpty()) {
        y += tm.height() + 2;
        p.setFont(sf);
        p.setPen(selected_ ? whiteAt(0.7) : Kx::sub(this));
        p.drawText(QRectF(x, y, right - x, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, elided(subtitle_, sf, right - x));
    }
    if (!selected_) paintPaneChevron(p, QRectF(r.right() - 32, r.center().y() - 10, 20, 20), Kx::sub(this));
}

// ---- AccountRow

AccountRow::AccountRow(SavedAccount account, qint64 unread, QWidget* parent)
    : KxHoverButton(parent), account_(std::move(account)), unread_(unread) {
    setObjectName(QStringLiteral("AccountRow"));
    setProperty("email", account_.email);
    setCursor(Qt::PointingHandCursor);
    avatar_ = new KxAvatar({.name = account_.title(), .radius = 16, .faceURL = account_.faceURL}, this);
    // The avatar is a child widget lying over the row. Without this it would take the clicks made
    // on the picture, and the row would not see them.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture is centred by hand, (56 - 32) / 2 = 12 pixels from the top, as the row has no
    // layout.
    avatar_->setGeometry(kPaneSide + 12, (kAccountHeight - 32) / 2, 32, 32);
    setAccessibleName(account_.title());
}

QString AccountRow::pillText(qint64 unread) {
    // Zero and negative counts give an empty text, which paintEvent() takes as no pill. 99 is
    // shown as "99", and from 100 on the text is "99+", which bounds the pill's width.
    if (unread < 1) return {};
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

QString AccountRow::emailLine() const {
    const QString email = account_.email.trimmed();
    // The need to sign in takes precedence over the address. It is asked at each paint, so no copy
    // of it is kept in the row.
    if (TokenRefusals::signInNeeded(email) != TokenEnd::none) return L(QStringLiteral("需要重新登录"));
    // An address that already serves as the title is not repeated below it; the empty result
    // leaves the title centred alone.
    return email.isEmpty() || email == account_.title() ? QString() : email;
}

QSize AccountRow::sizeHint() const { return {240, kAccountHeight}; }

void AccountRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(kPaneSide, 1, -kPaneSide, -1);
    paintHover(p, this, r, 10);
    const QString pill = pillText(unread_);
    qreal right = r.right() - 12;
    if (!pill.isEmpty()) {
        const QFont pf = Kx::font(12, 700);
        // The minimum of 22 equals the pill's height, so with the corner radius of 11 a single
        // digit sits in a circle. Longer texts get 7 pixels on each side.
        const qreal w = std::max<qreal>(22, QFontMetricsF(pf).horizontalAdvance(pill) + 14);
        const QRectF pr(right - w, r.center().y() - 11, w, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::accent());
        p.drawRoundedRect(pr, 11, 11);
        p.setFont(pf);
        p.setPen(Qt::white);
        p.drawText(pr, Qt::AlignCenter, pill);
        // The text's right limit moves to 10 pixels before the pill, so a long title is cut short
        // instead of running under it.
        right = pr.left() - 10;
    }
    // The text starts at 8 + 12 + 32 + 14 = 66, right of the avatar, which paints itself as a
    // child.
    const qreal x = kPaneSide + 12 + 32 + 14;
    const QFont tf = Kx::font(16, 500);
    const QFont sf = Kx::font(13);
    const QFontMetricsF tm(tf), sm(sf);
    const QString second = emailLine();
    const qreal total = tm.height() + (second.isEmpty() ? 0 : 2 + sm.height());
    qreal y = r.center().y() - total / 2;
    p.setFont(tf);
    p.setPen(Kx::ink(this));
    p.drawText(QRectF(x, y, right - x, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, elided(account_.title(), tf, right - x));
    if (!second.isEmpty()) {
        y += tm.height() + 2;
        p.setFont(sf);
        p.setPen(Kx::sub(this));
        p.drawText(QRectF(x, y, right - x, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, elided(second, sf, right - x));
    }
}

// ---- ActionRow, AddAccountRow

ActionRow::ActionRow(const QString& objectName, int height, int inset, QWidget* parent)
    : KxHoverButton(parent), height_(height), inset_(inset) {
    setObjectName(objectName);
    setCursor(Qt::PointingHandCursor);
}

QSize ActionRow::sizeHint() const { return {240, height_}; }

// Subclasses override this to draw a mark before the label; the return value is the x where the
// label starts. Without a mark that is 12 pixels inside the card.
qreal ActionRow::paintLead(QPainter&, const QRectF& card) { return card.left() + 12; }

void ActionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(kPaneSide, inset_, -kPaneSide, -inset_);
    paintHover(p, this, r, 10);
    // This runs before the font and the pen are set, because an override may change the painter's
    // pen and brush, as AddAccountRow does.
    const qreal x = paintLead(p, r);
    // The label follows the language, so its accessible name is taken where it is drawn.
    const QString text = label();
    setAccessibleName(text);
    p.setFont(Kx::font(16, 500));
    p.setPen(labelColor());
    p.drawText(QRectF(x, r.top(), r.right() - 12 - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

AddAccountRow::AddAccountRow(QWidget* parent) : ActionRow(QStringLiteral("AddAccountRow"), 48, 1, parent) {}

QString AddAccountRow::label() const { return L(QStringLiteral("添加账号")); }

QColor AddAccountRow::labelColor() const { return Kx::accent(); }

qreal AddAccountRow::paintLead(QPainter& p, const QRectF& card) {
    QColor halo = Kx::accent();
    // 0x1F is 31 of 255, about 12 % opacity.
    halo.setAlpha(0x1F);
    const QRectF circle(kPaneSide + 12, card.center().y() - 16, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(circle);
    paintListIcon(p, ListIcon::plus, circle.adjusted(6, 6, -6, -6), Kx::accent());
    // The circle ends at 8 + 12 + 32 = 52, so the label starts at 66, in line with the names of
    // the account rows above it.
    return circle.right() + 14;
}

// ---- ProfileCard

ProfileCard::ProfileCard(QWidget* parent) : KxHoverButton(parent) {
    setObjectName(QStringLiteral("SettingsProfileCard"));
    setCursor(Qt::PointingHandCursor);
}

void ProfileCard::set(const QString& name, const QString& bio, const QString& idLine, const QString& face, bool selected) {
    // The test for the avatar lets the first call through even when each value equals its initial
    // one; otherwise the card would stay without a picture.
    if (avatar_ && name == name_ && bio == bio_ && idLine == id_ && face == face_ && selected == selected_) return;
    // The avatar is replaced only for another name or face, so a new bio or a changed selection
    // leaves the loaded picture in place. On the first call the delete below acts on a null
    // pointer, which does nothing.
    if (!avatar_ || avatar_->fields().name != name || face != face_) {
        delete avatar_;
        avatar_ = new KxAvatar({.name = name, .radius = 30, .faceURL = face}, this);
        avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar_->setGeometry(kPaneSide + 12, (kCardHeight - 60) / 2, 60, 60);
        // A child added to a parent that is already visible stays hidden until it is shown, so a
        // replaced avatar needs this call.
        avatar_->show();
    }
    name_ = name;
    bio_ = bio;
    id_ = idLine;
    face_ = face;
    selected_ = selected;
    setAccessibleName(name);
    update();
}

QSize ProfileCard::sizeHint() const { return {240, kCardHeight}; }

void ProfileCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(kPaneSide, 4, -kPaneSide, -4);
    paintEntryCard(p, this, r, selected_);
    const qreal x = kPaneSide + 12 + 60 + 14;
    const qreal right = r.right() - (selected_ ? 12 : 40);
    const QFont nf = Kx::font(17, 600);
    const QFont lf = Kx::font(13);
    const QFontMetricsF nm(nf), lm(lf);
    // The name and two lines below it, each with a gap of 2 pixels. Unlike in a tile, both lines
    // count even when one is empty, so the name keeps its place.
    const qreal total = nm.height() + 2 * (2 + lm.height());
    qreal y = r.center().y() - total / 2;
    p.setFont(nf);
    p.setPen(selected_ ? QColor(Qt::white) : Kx::ink(this));
    p.drawText(QRectF(x, y, right - x, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, elided(name_, nf, right - x));
    p.setFont(lf);
    p.setPen(selected_ ? whiteAt(0.7) : Kx::sub(this));
    for (const QString& line : {bio_, id_}) {
        y += (line == bio_ ? nm.height() : lm.height()) + 2;
        p.drawText(QRectF(x, y, right - x, lm.height()), Qt::AlignLeft | Qt::AlignVCenter, elided(line, lf, right - x));
    }
    if (!selected_) paintPaneChevron(p, QRectF(r.right() - 32, r.center().y() - 10, 20, 20), Kx::sub(this));
}

// ---- SignOutRow

SignOutRow::SignOutRow(QWidget* parent) : ActionRow(QStringLiteral("SettingsSignOut"), 52, 2, parent) {}

QString SignOutRow::label() const { return L(QStringLiteral("退出登录")); }

QColor SignOutRow::labelColor() const { return Kx::danger(); }

// ---- Settings

Settings::Settings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Settings"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    header_ = new Header(this);
    col->addWidget(header_);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kxUseScrollBars(scroll_);
    // The body needs no parent here, as setWidget() makes the scroll area its owner.
    auto* body = new QWidget;
    scroll_->setWidget(body);
    // This has to come after setWidget(), which turns the body's background filling on. With it
    // and the viewport's filling off, the surface painted by Settings::paintEvent() shows through.
    body->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    col->addWidget(scroll_, 1);
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 4, 0, 12);
    list->setSpacing(0);
    card_ = new ProfileCard(body);
    list->addWidget(card_);
    list->addWidget(new Divider(72, body));
    list->addSpacing(4);
    // The accounts get a box and a layout of their own, so refreshAccounts() can empty that layout
    // without touching the tiles around it.
    auto* accountsBox = new QWidget(body);
    accountsBox->setObjectName(QStringLiteral("SettingsAccounts"));
    accounts_ = new QVBoxLayout(accountsBox);
    accounts_->setContentsMargins(0, 0, 0, 0);
    accounts_->setSpacing(0);
    list->addWidget(accountsBox);
    list->addSpacing(4);
    list->addWidget(new Divider(0, body));
    list->addSpacing(4);
    for (const TileSpec& spec : tileSpecs()) {
        // tiles_ is still empty for the first tile, so the dividers stand between tiles only: nine
        // tiles give eight of them.
        if (!tiles_.isEmpty()) list->addWidget(new Divider(56, body));
        auto* tile = new SettingsTile(spec.icon, QColor::fromRgba(spec.color), body);
        tile->setProperty("section", Navigation::sectionName(spec.section));
        tiles_ << tile;
        list->addWidget(tile);
        const SettingsSection section = spec.section;
        // The handler keeps the section and not a callback, because set() can replace f_ at a
        // later time. A tap before the first set() finds empty callbacks.
        connect(tile, &QAbstractButton::clicked, this, [this, section] {
            const Fields& f = f_;
            const std::function<void()>* tap = nullptr;
            switch (section) {
            case SettingsSection::notifications: tap = &f.onOpenNotifications; break;
            case SettingsSection::security: tap = &f.onOpenSecurity; break;
            case SettingsSection::devices: tap = &f.onOpenDevices; break;
            case SettingsSection::privacy: tap = &f.onOpenPrivacy; break;
            case SettingsSection::blacklist: tap = &f.onOpenBlacklist; break;
            case SettingsSection::appearance: tap = &f.onOpenAppearance; break;
            case SettingsSection::language: tap = &f.onOpenLanguage; break;
            case SettingsSection::downloads: tap = &f.onOpenDownloadSettings; break;
            case SettingsSection::version: tap = &f.onOpenVersion; break;
            case SettingsSection::profile: tap = &f.onEditProfile; break;
            }
            // Calling an empty std::function throws, so a section whose callback was not given
            // just ignores the tap.
            if (tap && *tap) (*tap)();
        });
    }
    list->addSpacing(4);
    list->addWidget(new PaneBand(body));
    signOut_ = new SignOutRow(body);
    list->addWidget(signOut_);
    list->addStretch(1);
    connect(card_, &QAbstractButton::clicked, this, [this] {
        if (f_.onEditProfile) f_.onEditProfile();
    });
    connect(signOut_, &QAbstractButton::clicked, this, [this] {
        if (f_.onLogout) f_.onLogout();
    });
    connect(&ShadowInbox::instance(), &ShadowInbox::unreadChanged, this, &Settings::refreshAccounts);
    // The key kept in shownAccounts_ holds no translated text, so the account rows would look
    // unchanged to refreshAccounts(). Clearing it forces new rows, as the fresh key has at least
    // one entry and cannot equal an empty list.
    connect(&qzLangTick(), &QzLangTick::changed, this, [this] {
        refreshTexts();
        shownAccounts_.clear();
        refreshAccounts();
    });
    connect(&DownloadCenter::instance(), &DownloadCenter::changed, this, &Settings::refreshTexts);
    // Gives the header, the card and the tiles their texts before the first set(). The account
    // rows are left out, so their box stays empty until refreshAccounts() first runs.
    refreshTexts();
}

// Searches by section because the position is known only from tileSpecs(). The profile section has
// no tile and gives nullptr.
SettingsTile* Settings::tile(SettingsSection section) const {
    for (int i = 0; i < tileSpecs().size(); ++i)
        if (tileSpecs()[i].section == section) return tiles_.value(i);
    return nullptr;
}

AccountRow* Settings::accountRow(const QString& email) const {
    for (AccountRow* row : accountRows())
        if (row->account().email == email) return row;
    return nullptr;
}

QList<AccountRow*> Settings::accountRows() const {
    QList<AccountRow*> out;
    // The rows are read back from the layout, so the result is in screen order and no second list
    // can go out of step. The cast leaves out the row for adding an account.
    for (int i = 0; i < accounts_->count(); ++i)
        if (auto* row = qobject_cast<AccountRow*>(accounts_->itemAt(i)->widget())) out << row;
    return out;
}

QString Settings::languageLine() { return qzLangOwnName(qzLang()); }

QString Settings::downloadsLine() {
    const QList<DownloadItemRef> listed = DownloadCenter::instance().visible();
    // Running downloads come first: two running among five listed files are reported as 2, and
    // with none running the line gives all 5. The last text is for an empty list.
    const auto running = std::count_if(listed.begin(), listed.end(), [](const DownloadItemRef& i) { return i->state == DownloadState::running; });
    if (running > 0) return countL(running, QStringLiteral("1 个文件正在下载"), QStringLiteral("%s 个文件正在下载"));
    if (!listed.isEmpty()) return countL(listed.size(), QStringLiteral("1 个文件"), QStringLiteral("%s 个文件"));
    return L(QStringLiteral("还没有下载的文件"));
}

qint64 Settings::unreadOf(const SavedAccount& account) {
    // An account waiting for its user's sign-in hears nothing: a count would be stale.
    if (account.signInNeeded || TokenRefusals::signInNeeded(account.email) == TokenEnd::kicked) return 0;
    const QHash<QString, qint64> counts = ShadowInbox::unread();
    // An entry in the live counts wins even when it is 0, so messages read since then do not bring
    // the saved count back. The saved count serves only an address without an entry.
    const auto it = counts.constFind(account.email);
    return it != counts.cend() ? *it : account.unread;
}

void Settings::set(Fields f) {
    // Stored before the refreshes, since both take their values from f_.
    f_ = std::move(f);
    refreshTexts();
    refreshAccounts();
}

void Settings::refreshTexts() {
    // The home session changes many times a second while messages arrive: only what the pane
    // shows differently is set again (and so repainted).
    if (const QString title = L(QStringLiteral("设置")); title != headerTitle_) {
        headerTitle_ = title;
        Header::Fields h;
        h.title = title;
        header_->set(h);
        // These two rows fetch their label while painting, so a repaint is enough for a new
        // language. add_ is null while there is no room for another account.
        signOut_->update();
        if (add_) add_->update();
    }
    // Each missing value has a fallback: the id for the name, a prompt for the bio, and the id
    // again for the public id. A bio or public id of blanks alone counts as missing.
    const QString name = f_.myName.isEmpty() ? f_.myId : f_.myName;
    const QString bio = f_.myBio.trimmed().isEmpty() ? L(QStringLiteral("设置个性签名")) : f_.myBio.trimmed();
    const QString publicId = f_.myPublicId.trimmed().isEmpty() ? f_.myId : f_.myPublicId.trimmed();
    card_->set(name, bio, QStringLiteral("ID ") + publicId, f_.myFace, f_.section == SettingsSection::profile);
    for (int i = 0; i < tileSpecs().size(); ++i) {
        const SettingsSection s = tileSpecs()[i].section;
        QString title;
        QString sub;
        switch (s) {
        case SettingsSection::notifications:
            title = L(QStringLiteral("通知和声音"));
            sub = L(QStringLiteral("提示音、系统通知和免打扰"));
            break;
        case SettingsSection::security:
            title = L(QStringLiteral("账号与安全"));
            sub = L(QStringLiteral("密码和绑定邮箱"));
            break;
        case SettingsSection::devices:
            title = L(QStringLiteral("登录设备"));
            sub = f_.deviceLine.isEmpty() ? L(QStringLiteral("当前这台设备")) : f_.deviceLine;
            break;
        case SettingsSection::privacy:
            title = L(QStringLiteral("隐私"));
            sub = HomeSettings::privacyLine(f_.addPolicy, f_.findable);
            break;
        case SettingsSection::blacklist:
            title = L(QStringLiteral("黑名单"));
            sub = countL(f_.blockedCount, QStringLiteral("1 人"), QStringLiteral("%s 人"));
            break;
        case SettingsSection::appearance:
            title = L(QStringLiteral("外观"));
            sub = L(QStringLiteral("浅色、深色或跟随系统"));
            break;
        case SettingsSection::language:
            title = L(QStringLiteral("语言"));
            sub = languageLine();
            break;
        case SettingsSection::downloads:
            title = L(QStringLiteral("下载管理"));
            sub = downloadsLine();
            break;
        case SettingsSection::version:
            title = L(QStringLiteral("版本信息"));
            sub = qzBuildVersion();
            break;
        case SettingsSection::profile: break;
        }
        // Both setters return at once for equal values, so a refresh that changes one line
        // repaints one tile.
        tiles_[i]->setTexts(title, sub);
        tiles_[i]->setSelected(f_.section == s);
    }
}

void Settings::refreshAccounts() {
    QList<SavedAccount> others;
    // The account in use is left out, since the profile card above already shows it.
    for (const SavedAccount& a : f_.accounts)
        if (a.email != f_.email) others << a;
    // The limit counts the saved accounts including the one in use, not the rows listed here.
    const bool room = f_.accounts.size() < kMaxAccounts;
    // The key is a flat list of what the rows show: five strings for each account and one for the
    // add row, so two accounts give 11 entries. Anything more that a row comes to draw has to be
    // added here, or a change in it would not reach the screen.
    QStringList shown;
    for (const SavedAccount& a : others)
        shown << a.email << a.title() << a.faceURL << QString::number(unreadOf(a))
              << QString::number(int(TokenRefusals::signInNeeded(a.email)));
    shown << (room ? QStringLiteral("+") : QString());
    if (shown == shownAccounts_) return;
    shownAccounts_ = shown;
    // takeAt() hands over the layout item, and deleting an item does not delete its widget, so
    // both are deleted.
    while (QLayoutItem* item = accounts_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The loop above has deleted the row it pointed to, and refreshTexts() would use the pointer
    // if it were not null.
    add_ = nullptr;
    QWidget* box = accounts_->parentWidget();
    for (const SavedAccount& a : others) {
        auto* row = new AccountRow(a, unreadOf(a), box);
        // The handler lives on after `others` is gone, so it holds its own copy of the account.
        const SavedAccount target = a;
        connect(row, &QAbstractButton::clicked, this, [this, target] {
            if (f_.onSwitchAccount) f_.onSwitchAccount(target);
        });
        accounts_->addWidget(row);
    }
    if (room) {
        add_ = new AddAccountRow(box);
        connect(add_, &QAbstractButton::clicked, this, [this] {
            if (f_.onAddAccount) f_.onAddAccount();
        });
        accounts_->addWidget(add_);
    }
}

// This is the background of the whole pane, as the scroll area's viewport and body are set not to
// fill theirs.
void Settings::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

} // namespace qz
