// The two small info pages that end in the shared-media tabs: the saved-messages chat and the
// official announcements chat.

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/l10n.h"
#include "kit/kx_page.h"
#include "kit/kx_style.h"
#include "shared_media.h"

namespace qz {

namespace {
// Builds two information pages from shared pieces: a page bar, a column in a scroll area, a
// painted header, a thin band and the tabs widget handed in by the caller. sharedInfoFrame has to
// run first, because it creates the column whose parent widget becomes the parent of the pieces
// added after it. The announcements page adds a clickable row between header and band. A click
// there only reports the flipped value, and the picture of the switch changes when setMuted is
// called.
constexpr QRgb kAnnounceBlue = 0xFF2F80ED;

// The header of a small info page: the round symbol, the title with its star and the lines below.
class SharedInfoHeader : public QWidget {
public:
    SharedInfoHeader(bool announce, int count, QWidget* parent) : QWidget(parent), announce_(announce), count_(count) {
        setObjectName(QStringLiteral("SharedInfoHeader"));
        // The heights follow the lines paintEvent draws. The last line ends at 142 + 20 = 162 here
        // and at 164 + 20 = 184 with the extra channel line, so both leave 26 pixels below the
        // text.
        setFixedHeight(announce ? 210 : 188);
    }
    QString title() const { return announce_ ? L(QStringLiteral("官方公告")) : L(QStringLiteral("收藏夹")); }
    QString countLine() const { return countL(count_, QStringLiteral("1 条消息"), QStringLiteral("%s 条消息")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(width() / 2.0 - 36, 24, 72, 72);
        p.setPen(Qt::NoPen);
        p.setBrush(announce_ ? QColor::fromRgba(kAnnounceBlue) : Kx::accent());
        p.drawEllipse(disc);
        const QRectF glyph(disc.center().x() - 18, disc.center().y() - 18, 36, 36);
        if (announce_) kxPaintGlyph(p, KxGlyph::SoundOn, glyph, Qt::white);
        else paintFolder(p, glyph);
        // The title with a small accent star after it, centred together.
        const QFont titleFont = Kx::font(22, 700);
        const QString t = title();
        const qreal tw = QFontMetricsF(titleFont).horizontalAdvance(t);
        const qreal star = 16;
        // Title, a gap of 6 and the star are centred as one group. With a title 88 wide in a width
        // of 400, left is (400 - 88 - 6 - 16) / 2 = 145, and the star ends at 255, again 145 from
        // the edge.
        const qreal left = (width() - tw - 6 - star) / 2;
        p.setFont(titleFont);
        p.setPen(Kx::ink(this));
        p.drawText(QRectF(left, 108, tw + 1, 30), Qt::AlignLeft | Qt::AlignVCenter, t);
        paintStar(p, QRectF(left + tw + 6, 108 + 7, star, star));
        p.setFont(Kx::font(14));
        p.setPen(Kx::sub(this));
        qreal y = 142;
        if (announce_) {
            p.drawText(QRectF(0, y, width(), 20), Qt::AlignCenter, L(QStringLiteral("频道")));
            // The channel line pushes the count from 142 to 164.
            y += 22;
        }
        p.drawText(QRectF(0, y, width(), 20), Qt::AlignCenter, countLine());
    }

private:
    // Sets only the brush and relies on the caller having switched the pen off, or the folder
    // would get an outline.
    static void paintFolder(QPainter& p, const QRectF& r) {
        QPainterPath path;
        const qreal x = r.left() + 4, y = r.top() + 8, w = r.width() - 8, h = r.height() - 14;
        path.moveTo(x, y + 3);
        path.lineTo(x + w * 0.38, y + 3);
        path.lineTo(x + w * 0.48, y + 8);
        path.lineTo(x + w, y + 8);
        path.lineTo(x + w, y + h);
        path.lineTo(x, y + h);
        path.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(path);
    }
    static void paintStar(QPainter& p, const QRectF& r) {
        QPainterPath star;
        // Ten points, 36 degrees apart, alternate between the outer and the inner radius, 8 and
        // 3.36 for a 16 pixel star. The start at minus 90 degrees puts the first tip at the top,
        // since y grows downwards.
        for (int i = 0; i < 10; ++i) {
            const qreal radius = (i % 2 ? 0.42 : 1.0) * r.width() / 2;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(r.center().x() + radius * std::cos(a), r.center().y() + radius * std::sin(a));
            if (i == 0) star.moveTo(pt);
            else star.lineTo(pt);
        }
        star.closeSubpath();
        p.setBrush(Kx::accent());
        p.drawPath(star);
    }
    bool announce_;
    int count_;
};

// "免打扰" with a switch at its end; the switch shows what the page was built with.
class AnnounceMuteRow : public QAbstractButton {
public:
    AnnounceMuteRow(bool on, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("AnnounceMute"));
        setText(L(QStringLiteral("免打扰")));
        // Not checkable, so a click emits clicked without changing the row. The state shown lives
        // in the "on" property alone.
        setCheckable(false);
        setProperty("on", on);
        setFixedHeight(52);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) p.fillRect(rect(), Kx::hover(this));
        p.setFont(Kx::font(16));
        p.setPen(Kx::ink(this));
        // The 80 pixels kept free on the right hold the track (44), its margin (16) and a gap of
        // 20 to the text.
        p.drawText(rect().adjusted(16, 0, -80, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        const bool on = property("on").toBool();
        const QRectF track(width() - 16 - 44, height() / 2.0 - 12, 44, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? Kx::accent() : Kx::line(this));
        p.drawRoundedRect(track, 12, 12);
        p.setBrush(Qt::white);
        // The 20 pixel knob keeps 2 pixels from the track's edge on either side: right - 22 + 20
        // ends 2 short of the right edge.
        p.drawEllipse(QRectF(on ? track.right() - 22 : track.left() + 2, track.top() + 2, 20, 20));
    }
};

// Returns the scroll area and hands the column back through the column pointer, which must not be
// null.
QScrollArea* sharedInfoFrame(QWidget* page, const QString& title, QVBoxLayout** column) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new KxPageBar(title, page);
    QObject::connect(bar, &KxPageBar::back, page, [page] { closeRoute(page); });
    outer->addWidget(bar);
    const KxPageColumn c = addKxPageColumn(page, 0, QMargins(), true);
    *column = c.col;
    return c.scroll;
}

QWidget* sharedInfoBand(QWidget* parent) {
    auto* band = new QWidget(parent);
    band->setObjectName(QStringLiteral("SharedInfoBand"));
    band->setFixedHeight(8);
    // Without this the Window colour set below would not be painted, as a plain QWidget child does
    // not fill its background by itself.
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(Kx::darkOf(parent) ? 0xFF0E1621 : 0xFFF4F4F5));
    band->setPalette(pal);
    return band;
}

void sharedInfoTabs(QVBoxLayout* col, QWidget* tabs) {
    if (!tabs) {
        // Without tabs the stretch takes the remaining height, so the header and the band stay at
        // the top.
        col->addStretch(1);
        return;
    }
    col->addWidget(tabs);
    // Qt hides a widget when its parent changes, so the tabs are shown explicitly after the layout
    // has taken them.
    tabs->show();
}
} // namespace

SavedInfoPage::SavedInfoPage(int count, QWidget* tabs, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SavedInfoPage"));
    QVBoxLayout* col = nullptr;
    // col is null until this call fills it; the lines below dereference it at once.
    scroll_ = sharedInfoFrame(this, L(QStringLiteral("收藏夹")), &col);
    col->addWidget(new SharedInfoHeader(false, count, col->parentWidget()));
    col->addWidget(sharedInfoBand(col->parentWidget()));
    sharedInfoTabs(col, tabs);
}

void SavedInfoPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

AnnounceInfoPage::AnnounceInfoPage(int count, QWidget* tabs, bool muted, std::function<void(bool)> onMuted, QWidget* parent)
    : QWidget(parent), muted_(muted) {
    setObjectName(QStringLiteral("AnnounceInfoPage"));
    QVBoxLayout* col = nullptr;
    scroll_ = sharedInfoFrame(this, L(QStringLiteral("官方公告")), &col);
    col->addWidget(new SharedInfoHeader(true, count, col->parentWidget()));
    auto* row = new AnnounceMuteRow(muted, col->parentWidget());
    switch_ = row;
    // muted_ is read at the time of the click, not captured, so after setMuted(true) the next
    // click reports false. An empty callback makes the click do nothing.
    connect(row, &QAbstractButton::clicked, this, [this, onMuted = std::move(onMuted)] {
        if (onMuted) onMuted(!muted_);
    });
    col->addWidget(row);
    col->addWidget(sharedInfoBand(col->parentWidget()));
    sharedInfoTabs(col, tabs);
}

// Keeps two copies of the state in step: the click handler reads muted_, the row's painting reads
// the property. Setting a dynamic property does not repaint the row by itself, hence the update
// call.
void AnnounceInfoPage::setMuted(bool muted) {
    muted_ = muted;
    switch_->setProperty("on", muted);
    switch_->update();
}

void AnnounceInfoPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

} // namespace qz
