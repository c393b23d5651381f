/*
 * Builds the page that shows one channel and lets a reader join or leave it and its owner manage
 * it, with the dialog for name and about text and the picker for the face. The page draws its
 * whole body from a single channel record, and a tap reads that record again when it happens. Most
 * changes travel as a job through run(), which lets one run at a time, takes over the record the
 * server returns and rebuilds the body. Leaving and deleting bypass that path and end by closing
 * the page with a result. The work runs in coroutines that can outlive the page, so they hold a
 * guarded pointer and test it after a wait before touching the page.
 */
#include "channel_pages.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "accountviews/lock_screen_parts.h"
#include "accountviews/terms_parts.h"
#include "base/l10n.h"
#include "kit/media_pages.h"
#include "bridge/platform_bridge_io.h"
#include "base/detached_task.h"

#include <nlohmann/json.hpp>
#include "info_pages.h"
#include "qr_icons.h"
#include "kit/fold_layout.h"
#include "kit/kx_page.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_views.h"
#include "qr_card.h"
#include "server/chat_api.h"

namespace qz {

namespace {

constexpr QRgb kChannelBlue = 0xFF3390EC;
constexpr QRgb kChannelRed = 0xFFE53935;

// The holder is a function-local static, built on first use, so the setter can be called at any
// time during startup whatever the order of static initialisation. It hands out a reference
// because the setter assigns through it.
ChannelTabsMaker& channelTabsMakerRef() {
    static ChannelTabsMaker maker;
    return maker;
}

QColor channelBandColor(const QWidget* w) { return QColor::fromRgba(Kx::darkOf(w) ? 0xFF0E1621 : 0xFFF4F4F5); }

// A thick band between the page's sections.
QWidget* channelBand(QWidget* parent) {
    auto* band = new QWidget(parent);
    band->setObjectName(QStringLiteral("ChannelBand"));
    band->setFixedHeight(8);
    // A plain child widget paints no background by itself; this makes Qt fill it with the
    // palette's Window colour set below. The colour is read once, when the band is made, and
    // follows a theme change at the page's next rebuild.
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, channelBandColor(parent));
    band->setPalette(pal);
    return band;
}

// What a row of the page carries at its end.
enum class ChannelTrail { None, Chevron, CountChevron, Switch };

// A row of the page: a leading icon, the title and an optional subtitle, then its trail. Painted
// whole, so a theme change shows at once.
class ChannelInfoRow : public KxHoverButton {
public:
    // The row only shows what it is given: the count, the switch position and the danger colour
    // come from setters that do not repaint, so they are meant to be called while the row is being
    // built, before it is first painted.
    ChannelInfoRow(KxGlyph glyph, QString title, QString subtitle, ChannelTrail trail, QWidget* parent)
        : KxHoverButton(parent), glyph_(glyph), title_(std::move(title)), subtitle_(std::move(subtitle)), trail_(trail) {
        setCursor(Qt::PointingHandCursor);
        // A subtitle wraps: the row grows with its lines.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Reads the member, not the parameter, because the parameter was moved from in the
        // initialiser list.
        setAccessibleName(title_);
    }
    void setDanger(bool on) { danger_ = on; }
    // The row of a picture: a camera in place of the glyph.
    void setCameraIcon() {
        camera_ = true;
        setProperty("drawnIcon", QStringLiteral("camera"));   // what it draws, for the tests
    }
    // A subtitle that must not break (a link) stays one line, elided in its middle: its start
    // and its end (the code) both show.
    void setOneLineSubtitle(bool on) { oneLine_ = on; }
    void setCount(qint64 n) { count_ = n; }
    void setOn(bool on) { on_ = on; }
    bool on() const { return on_; }
    // The switch's own rectangle (a tap there is a tap on the row).
    QRect switchRect() const { return QRect(width() - 16 - 44, (height() - 24) / 2, 44, 24); }
    // Until the first resize fit_ is 0 and the hint falls back to a fixed height: 52 for a title
    // alone, 66 with a subtitle. After that it is the height worked out for the real width.
    QSize sizeHint() const override { return {320, fit_ > 0 ? fit_ : subtitle_.isEmpty() ? 52 : 66}; }
    // The sum is 12 above, 22 for the title, 2 between, the wrapped subtitle and 12 below. A row
    // 360 wide with a switch gives the text 360 - 72 - 60 = 228; a subtitle 34 high there makes
    // the row 82. The text width must stay the same as in paintEvent(), or the lines counted here
    // would differ from the lines drawn. The floor of 40 keeps a very narrow row from asking for a
    // zero or negative width.
    int heightForWidth(int w) const override {
        if (subtitle_.isEmpty()) return 52;
        if (oneLine_) return 66;
        const qreal tw = std::max(40, w - 72 - trailWidth());
        const QFontMetricsF fm(Kx::font(13));
        const QRectF br = fm.boundingRect(QRectF(0, 0, tw, 1e6), Qt::TextWordWrap, subtitle_);
        return int(std::ceil(12 + 22 + 2 + br.height() + 12));
    }
    bool hasHeightForWidth() const override { return true; }

protected:
    // The page's scrolling column sizes its body from the size hints, not from the height for a
    // width: the hint follows the width the row got, so a wrapped subtitle gets its lines.
    void resizeEvent(QResizeEvent* e) override {
        KxHoverButton::resizeEvent(e);
        const int fit = heightForWidth(width());
        // Stops the loop: a new hint makes the layout resize the row again, but at the same width
        // the height comes out the same, so the second pass ends here.
        if (fit == fit_) return;
        fit_ = fit;
        updateGeometry();
    }
    // The width taken from the text at the row's right end, on top of its 16 margin. For a switch
    // in a row 360 wide the text ends at 360 - 16 - 60 = 284 and the track begins at 300. The
    // count is measured in the same 15 px font that paints it, so a longer number shortens the
    // text.
    int trailWidth() const {
        switch (trail_) {
        case ChannelTrail::None: return 0;
        case ChannelTrail::Chevron: return 28;
        case ChannelTrail::CountChevron: return 28 + 8 + int(QFontMetricsF(Kx::font(15)).horizontalAdvance(QString::number(count_)));
        case ChannelTrail::Switch: return 16 + 44;
        }
        return 0;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (underMouse() || isDown())) p.fillRect(rect(), Kx::hover(this));
        const QColor accent = QColor::fromRgba(danger_ ? kChannelRed : kChannelBlue);
        QColor ink = danger_ ? accent : Kx::ink(this);
        QColor sub = Kx::sub(this);
        if (!isEnabled()) {
            ink.setAlphaF(0.5);
            sub.setAlphaF(0.5);
        }
        // Without a subtitle the icon is centred in the row. With one its centre is at 12 + 11 =
        // 23, the middle of the title line, so it stays beside the title however many lines the
        // subtitle wraps to.
        const QRectF icon(16, (subtitle_.isEmpty() ? height() / 2.0 : 12 + 11) - 12, 24, 24);
        if (camera_) paintPageCamera(p, icon, accent);
        else kxPaintGlyph(p, glyph_, icon, accent);
        const qreal x = 72 - 16;
        // The text starts at 56: a margin of 16, the 24 icon and a gap of 16. Taking off 56 and
        // the right margin of 16 gives the same 72 that heightForWidth() subtracts.
        const qreal tw = std::max(40, width() - int(x) - 16 - trailWidth());
        p.setFont(Kx::font(16));
        p.setPen(ink);
        if (subtitle_.isEmpty()) {
            p.drawText(QRectF(x, 0, tw, height()), Qt::AlignLeft | Qt::AlignVCenter, kxElided(title_, Kx::font(16), tw, 1));
        } else {
            p.drawText(QRectF(x, 12, tw, 22), Qt::AlignLeft | Qt::AlignVCenter, kxElided(title_, Kx::font(16), tw, 1));
            p.setFont(Kx::font(13));
            p.setPen(sub);
            if (oneLine_)
                p.drawText(QRectF(x, 36, tw, height() - 36 - 10), Qt::AlignLeft | Qt::AlignTop,
                           QFontMetricsF(Kx::font(13)).elidedText(subtitle_, Qt::ElideMiddle, tw));
            else
                p.drawText(QRectF(x, 36, tw, height() - 36 - 10), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, subtitle_);
        }
        const qreal cy = height() / 2.0;
        switch (trail_) {
        case ChannelTrail::None: break;
        case ChannelTrail::CountChevron: {
            // The number ends 8 px before the 20 px kept for the chevron, and the extra pixel of
            // width leaves room for rounding. The case then falls through on purpose, so the
            // chevron is drawn by the one piece of code that both trails share.
            const QString n = QString::number(count_);
            p.setFont(Kx::font(15));
            p.setPen(sub);
            const qreal nw = QFontMetricsF(Kx::font(15)).horizontalAdvance(n);
            p.drawText(QRectF(width() - 16 - 20 - 8 - nw, 0, nw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, n);
            [[fallthrough]];
        }
        case ChannelTrail::Chevron: {
            p.setPen(QPen(sub, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const qreal r = width() - 16 - 6;
            p.drawLine(QPointF(r - 5, cy - 6), QPointF(r, cy));
            p.drawLine(QPointF(r, cy), QPointF(r - 5, cy + 6));
            break;
        }
        case ChannelTrail::Switch: {
            const QRectF track = switchRect();
            QColor fill = on_ ? accent : Kx::sub(this);
            // An off track is the secondary colour at 0.4 opacity, and a disabled switch halves
            // whatever it has: 0.2 when off, 0.5 when on. The order matters, since the halving
            // works on the opacity set just before it.
            if (!on_) fill.setAlphaF(0.4);
            if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(track, 12, 12);
            p.setBrush(Qt::white);
            // The track is a QRectF, whose right() is left plus width, unlike QRect's. With a
            // width of 44 the knob of 20 begins at left + 22 when on and left + 2 when off, so it
            // keeps 2 px to the edge on both sides.
            const qreal tx = on_ ? track.right() - 22 : track.left() + 2;
            p.drawEllipse(QRectF(tx, track.top() + 2, 20, 20));
            break;
        }
        }
    }

private:
    KxGlyph glyph_;
    QString title_;
    QString subtitle_;
    ChannelTrail trail_;
    bool danger_ = false;
    bool oneLine_ = false;
    bool camera_ = false;
    // The height last worked out for the row's real width; 0 means it has not been resized yet.
    int fit_ = 0;
    bool on_ = false;
    qint64 count_ = 0;
};

// A small round icon button of the link row (QR code, copy).
class ChannelLinkButton : public KxHoverButton {
public:
    ChannelLinkButton(KxGlyph glyph, const QString& tip, QWidget* parent) : KxHoverButton(parent), glyph_(glyph) {
        setToolTip(tip);
        setAccessibleName(tip);
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::hover(this));
            p.drawEllipse(QRectF(rect()));
        }
        // Select serves here as the mark for the QR button: it is drawn by hand and does not reach
        // kxPaintGlyph().
        if (glyph_ == KxGlyph::Select) {
            // A QR code's three finder squares.
            const QColor c = QColor::fromRgba(kChannelBlue);
            p.setPen(QPen(c, 1.8));
            p.setBrush(Qt::NoBrush);
            for (QPointF at : {QPointF(10, 10), QPointF(22, 10), QPointF(10, 22)}) p.drawRect(QRectF(at, QSizeF(8, 8)));
            // The fourth corner of the code: a filled 5 px square centred at 26, 26, the middle of
            // the 8 px cell where a fourth finder square would begin at 22, 22.
            p.fillRect(QRectF(23.5, 23.5, 5, 5), c);
            return;
        }
        kxPaintGlyph(p, glyph_, QRectF(10, 10, 20, 20), QColor::fromRgba(kChannelBlue));
    }

private:
    KxGlyph glyph_;
};

} // namespace

// A page asks the maker once, in its constructor, so this has to be set before the pages that need
// it are made; a page already open keeps the tabs it has.
void setChannelTabsMaker(ChannelTabsMaker maker) { channelTabsMakerRef() = std::move(maker); }

// ---- the information page

ChannelInfoPage::ChannelInfoPage(ChannelApi api, std::shared_ptr<SocialApi> social, ChannelInfo channel, ChannelChanged onChange,
                                 ChannelShare onShare, ChannelSubscriberOpen onSubscriber, QWidget* tabs, QWidget* parent)
    : QWidget(parent), api_(std::move(api)), social_(std::move(social)), channel_(std::move(channel)), onChange_(std::move(onChange)),
      onShare_(std::move(onShare)), onSubscriber_(std::move(onSubscriber)), tabs_(tabs) {
    setObjectName(QStringLiteral("ChannelInfoPage"));
    // Tabs handed in by the caller win over the maker, and having neither is fine: the page then
    // leaves out its media section. Either way the widget becomes a hidden child of the page until
    // rebuild() finds a place for it.
    if (!tabs_ && channelTabsMakerRef()) tabs_ = channelTabsMakerRef()(channel_);
    if (tabs_) {
        tabs_->setParent(this);
        tabs_->hide();
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new KxPageBar(L(QStringLiteral("频道资料")), this);
    bar->setObjectName(QStringLiteral("ChannelInfoBar"));
    connect(bar, &KxPageBar::back, this, [this] { Q_EMIT closed(std::nullopt); });
    outer->addWidget(bar);
    column_ = addKxPageColumn(this, 0, QMargins()).col;
    rebuild();
    // The body is already built from the record the caller passed, so the page shows at once and
    // the fresh record replaces it when it arrives.
    detachTask(refresh());
}

// A replaced body lives on until the event loop deletes it, so for a moment two widgets can carry
// the same object name. Skipping those marked stale finds the one on show; the result is null when
// the current record has no such part.
QWidget* ChannelInfoPage::part(const QString& name) const {
    for (QWidget* w : findChildren<QWidget*>(name))
        if (!w->property("stale").toBool()) return w;
    return nullptr;
}

bool ChannelInfoPage::eventFilter(QObject* watched, QEvent* event) {
    // The header's face opens the picture menu for the owner, not while a job runs.
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == u"ChannelInfoFace") {
        if (channel_.mine() && !busy_) detachTask(avatarMenu());
        // The release is swallowed even when no menu opens, so during a job it does not go on to
        // the avatar's own handling.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChannelInfoPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// With no share handler there is nothing to offer. A public channel can be shared by whoever sees
// its link, so the link must exist; a private one only by its owner, who sends invitation cards.
bool ChannelInfoPage::shareAllowed() const {
    if (!onShare_) return false;
    return channel_.isPublic ? !channel_.link().isEmpty() : channel_.mine();
}

// Takes over a new record in a fixed order: store it, redraw from it, then tell the owner of the
// page. The callback thus finds the page already in line with the record it receives.
void ChannelInfoPage::adopt(const ChannelInfo& channel) {
    channel_ = channel;
    rebuild();
    if (onChange_) onChange_(channel_);
}

void ChannelInfoPage::close(ChannelPageResult result) { Q_EMIT closed(result); }

// The subscribers page hears of the number first, even when this page does not take it. While a
// job runs this page leaves its record alone, and an unchanged number is dropped so that it causes
// no rebuild and no callback.
void ChannelInfoPage::followCount(qint64 subs) {
    if (subscribersPage_) subscribersPage_->countMoved(subs);
    if (subs == channel_.subs || busy_) return;
    adopt(channel_.copyWith(std::nullopt, std::nullopt, subs));
}

// Replaces the whole body rather than patching rows, so what is shown depends only on channel_ and
// busy_. The tabs are taken out first: as children of the old body they would be marked stale with
// it and then deleted. The old body goes through deleteLater() because a row's own click can lead
// here, and that row must survive until its signal has returned.
void ChannelInfoPage::rebuild() {
    if (tabs_) {
        tabs_->hide();
        tabs_->setParent(this);
    }
    if (body_) {
        body_->setProperty("stale", true);
        for (QWidget* w : body_->findChildren<QWidget*>()) w->setProperty("stale", true);
        column_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("ChannelInfoBody"));
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 24, 0, 16);
    col->setSpacing(0);
    // A reference to the member, good only while this function runs. The click handlers below read
    // channel_ instead, so a tap acts on the record of that moment.
    const ChannelInfo& c = channel_;
    const bool owner = c.mine();
    const bool joined = c.joined();
    const QString link = c.link();

    // 1: the header
    auto* face = new KxAvatar(KxAvatar::Fields{.name = c.title(), .radius = 36, .faceURL = c.face}, body_);
    face->setObjectName(QStringLiteral("ChannelInfoFace"));
    if (owner) {
        face->setCursor(Qt::PointingHandCursor);
        face->installEventFilter(this);
    }
    col->addWidget(face, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* title = new ToneLabel(c.title(), 22, 700, &Kx::ink, Qt::AlignHCenter, 0, body_);
    title->setObjectName(QStringLiteral("ChannelInfoTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    col->addWidget(title);
    col->addSpacing(4);
    auto* line = new ToneLabel(channelKindLabel(c.isPublic) + QStringLiteral(" · ") + channelSubsLine(c.subs), 14, 400, &Kx::sub,
                               Qt::AlignHCenter, 0, body_);
    line->setObjectName(QStringLiteral("ChannelInfoLine"));
    col->addWidget(line);
    if (!c.about.isEmpty()) {
        col->addSpacing(10);
        auto* about = new ToneLabel(c.about, 15, 400, &Kx::ink, Qt::AlignHCenter, 1.4, body_);
        about->setObjectName(QStringLiteral("ChannelInfoAbout"));
        about->setWordWrap(true);
        about->setTextInteractionFlags(Qt::TextSelectableByMouse);
        about->setContentsMargins(24, 0, 24, 0);
        col->addWidget(about);
    }
    col->addSpacing(16);

    // 2: the banned notice
    if (owner && c.banned) {
        auto* notice = new ToneLabel(L(QStringLiteral("这个频道已被管理员禁言，暂时不能发布、修改内容和资料。")), 14, 400,
                                     [](const QWidget*) { return QColor::fromRgba(kChannelRed); }, Qt::AlignLeft, 1.4, body_);
        notice->setObjectName(QStringLiteral("ChannelInfoBanned"));
        notice->setWordWrap(true);
        notice->setContentsMargins(12, 10, 12, 10);
        // Needed for the tinted background to be painted at all; at 0.1 opacity the red lets the
        // page's surface show through.
        notice->setAutoFillBackground(true);
        QPalette pal = notice->palette();
        QColor tint = QColor::fromRgba(kChannelRed);
        tint.setAlphaF(0.1);
        pal.setColor(QPalette::Window, tint);
        notice->setPalette(pal);
        auto* wrap = new QHBoxLayout;
        wrap->setContentsMargins(16, 0, 16, 12);
        wrap->addWidget(notice);
        col->addLayout(wrap);
    }
    // 3: the join button
    if (!joined && c.isPublic) {
        auto* join = new KxFilledButton(L(QStringLiteral("加入频道")), 46, 10, 16, 600, Kx::accent(), body_);
        join->setObjectName(QStringLiteral("ChannelInfoJoin"));
        join->setEnabled(!busy_);
        connect(join, &QAbstractButton::clicked, this, [this] { detachTask(this->join()); });
        auto* wrap = new QHBoxLayout;
        wrap->setContentsMargins(16, 0, 16, 12);
        wrap->addWidget(join);
        col->addLayout(wrap);
    }
    // The enabled state is set from busy_ as each row is made, so run() blocks and frees the rows
    // just by rebuilding before and after its job.
    const auto addRow = [&](const QString& name, KxGlyph glyph, const QString& text, const QString& sub, ChannelTrail trail) {
        auto* row = new ChannelInfoRow(glyph, text, sub, trail, body_);
        row->setObjectName(name);
        row->setEnabled(!busy_);
        col->addWidget(row);
        return row;
    };
    // 4: the link row; its QR and copy buttons stay usable while a job runs
    if (!link.isEmpty()) {
        auto* holder = new QWidget(body_);
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 8, 0);
        h->setSpacing(0);
        auto* row = new ChannelInfoRow(KxGlyph::Share, L(QStringLiteral("频道链接")), link, ChannelTrail::None, holder);
        row->setObjectName(QStringLiteral("ChannelInfoLink"));
        row->setOneLineSubtitle(true);
        connect(row, &QAbstractButton::clicked, this, [this] { copyLink(); });
        h->addWidget(row, 1);
        auto* qr = new ChannelLinkButton(KxGlyph::Select, L(QStringLiteral("二维码")), holder);
        qr->setObjectName(QStringLiteral("ChannelInfoQr"));
        connect(qr, &QAbstractButton::clicked, this, [this] {
            // One copy of the record supplies the kind, the link and the title, so the three
            // belong together, and a tap after a reset shows the new link.
            const ChannelInfo now = channel_;
            detachTask(showChannelQr(this, channelKindLabel(now.isPublic), now.link(), now.title()));
        });
        h->addWidget(qr);
        auto* copy = new ChannelLinkButton(KxGlyph::Copy, L(QStringLiteral("复制")), holder);
        copy->setObjectName(QStringLiteral("ChannelInfoCopy"));
        connect(copy, &QAbstractButton::clicked, this, [this] { copyLink(); });
        h->addWidget(copy);
        col->addWidget(holder);
    }
    // 5: sharing
    if (shareAllowed()) {
        auto* row = c.isPublic ? addRow(QStringLiteral("ChannelInfoShare"), KxGlyph::Forward, L(QStringLiteral("分享频道")), {},
                                        ChannelTrail::None)
                               : addRow(QStringLiteral("ChannelInfoShare"), KxGlyph::PlusCircle, L(QStringLiteral("邀请好友加入")),
                                        L(QStringLiteral("发邀请卡片到会话里，只有看到卡片的人能加入；卡片不能转发和复制")),
                                        ChannelTrail::None);
        connect(row, &QAbstractButton::clicked, this, [this] { detachTask(share()); });
    }
    // 6: mute, for a subscriber
    if (c.role == u"sub") {
        auto* row = addRow(QStringLiteral("ChannelInfoMute"), KxGlyph::BellOff, L(QStringLiteral("免打扰")),
                           L(QStringLiteral("有新内容时不响铃、不弹通知")), ChannelTrail::Switch);
        row->setOn(c.muted);
        // The tap does not move the switch itself. The new position comes with the record the job
        // returns, so after a refused call the rebuilt row shows the old setting again.
        connect(row, &QAbstractButton::clicked, this, [this] { detachTask(mute(!channel_.muted)); });
    }
    // 7: the owner's rows
    if (owner) {
        col->addWidget(channelBand(body_));
        auto* profile = addRow(QStringLiteral("ChannelInfoProfile"), KxGlyph::Edit, L(QStringLiteral("名称和简介")), {}, ChannelTrail::Chevron);
        connect(profile, &QAbstractButton::clicked, this, [this] { detachTask(editProfile()); });
        auto* faceRow = addRow(QStringLiteral("ChannelInfoFaceRow"), KxGlyph::Video, L(QStringLiteral("频道头像")), {}, ChannelTrail::Chevron);
        faceRow->setCameraIcon();
        connect(faceRow, &QAbstractButton::clicked, this, [this] { detachTask(avatarMenu()); });
        auto* kind = addRow(QStringLiteral("ChannelInfoKind"), c.isPublic ? KxGlyph::Search : KxGlyph::Blocked, L(QStringLiteral("频道类型")),
                            c.isPublic ? L(QStringLiteral("公开：拿到链接或频道名片的人都能查看和加入"))
                                       : L(QStringLiteral("私有：没有链接，只有收到你邀请卡片的人能加入")),
                            ChannelTrail::Chevron);
        connect(kind, &QAbstractButton::clicked, this, [this] { detachTask(setKind()); });
        auto* reset = addRow(QStringLiteral("ChannelInfoReset"), KxGlyph::Refresh, L(QStringLiteral("重置邀请")),
                             c.isPublic ? L(QStringLiteral("换一个新链接，之前的链接和名片都失效"))
                                        : L(QStringLiteral("让之前发出的邀请卡片都失效")),
                             ChannelTrail::None);
        connect(reset, &QAbstractButton::clicked, this, [this] { detachTask(resetInvite()); });
        auto* forward = addRow(QStringLiteral("ChannelInfoForward"), KxGlyph::Forward, L(QStringLiteral("允许转发和保存")),
                               L(QStringLiteral("关闭后订阅者不能转发、复制、保存频道里的内容")), ChannelTrail::Switch);
        forward->setOn(c.forward);
        connect(forward, &QAbstractButton::clicked, this, [this] { update(Json{{"forward", !channel_.forward}}); });
        auto* react = addRow(QStringLiteral("ChannelInfoReact"), KxGlyph::Chat, L(QStringLiteral("允许表情回应")),
                             L(QStringLiteral("订阅者可以给内容点表情，只显示数量，不显示是谁")), ChannelTrail::Switch);
        react->setOn(c.react);
        connect(react, &QAbstractButton::clicked, this, [this] { update(Json{{"react", !channel_.react}}); });
        auto* subs = addRow(QStringLiteral("ChannelInfoSubscribers"), KxGlyph::Info, L(QStringLiteral("订阅者")),
                            L(QStringLiteral("只有你能看到谁订阅了")), ChannelTrail::CountChevron);
        subs->setCount(c.subs);
        connect(subs, &QAbstractButton::clicked, this, [this] { openSubscribers(); });
    }
    // 8: leave or delete
    if (joined) {
        col->addWidget(channelBand(body_));
        auto* row = owner ? addRow(QStringLiteral("ChannelInfoDelete"), KxGlyph::Delete, L(QStringLiteral("删除频道")), {}, ChannelTrail::None)
                          : addRow(QStringLiteral("ChannelInfoLeave"), KxGlyph::Exit, L(QStringLiteral("退订频道")), {}, ChannelTrail::None);
        row->setDanger(true);
        // Leaving and deleting are no jobs of the runner: they stay usable.
        row->setEnabled(true);
        // The role is captured as it was when the row was built, so the action matches the label
        // that was tapped even if the record has changed since.
        connect(row, &QAbstractButton::clicked, this, [this, owner] { detachTask(owner ? dismiss() : leave()); });
    }
    // 9: the shared media
    if (joined && tabs_) {
        col->addWidget(channelBand(body_));
        tabs_->setParent(body_);
        col->addWidget(tabs_);
        tabs_->show();
    }
    col->addStretch(1);
    column_->addWidget(body_);
}

// Fetches the current record without holding busy_, so the page stays usable meanwhile. It does
// not go through adopt(), because the change callback is to hear only of a channel the user has
// joined; for a mere visitor just the page is updated.
QCoro::Task<void> ChannelInfoPage::refresh() {
    QPointer<ChannelInfoPage> self(this);
    const QString id = channel_.id;
    ChannelInfo fresh;
    try {
        fresh = co_await api_.info(id);
    } catch (const ChatApiException&) {
        // The page keeps what it was given.
        co_return;
    }
    if (!self) co_return;
    channel_ = fresh;
    rebuild();
    if (fresh.joined() && onChange_) onChange_(channel_);
}

// The single gate for jobs. busy_ is set before the first wait, so of two quick taps on a switch
// the second finds it set and does nothing. The rows are rebuilt disabled, the job is awaited, its
// record is adopted, and a refusal or other failure becomes a toast. Callers get no result back:
// they have to look at the record afterwards.
QCoro::Task<void> ChannelInfoPage::run(QPointer<ChannelInfoPage> self, Job job, QString doneText) {
    if (!self || self->busy_) co_return;
    self->busy_ = true;
    self->rebuild();
    try {
        // The job is a lambda that is itself a coroutine, and its captures live in the lambda, not
        // in the task it returns. Holding the job by value in this coroutine keeps them alive for
        // the whole wait.
        const std::optional<ChannelInfo> got = co_await job();
        if (!self) co_return;
        // No record means the job ended without a change, such as a picture choice that was
        // cancelled; the page then keeps the record it has.
        if (got) self->adopt(*got);
        if (!doneText.isEmpty()) showCenterToast(self, doneText);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
    } catch (const std::exception&) {
        // A failure that is no refusal (a timed-out upload): told all the same, never silent.
        if (self) showCenterToast(self, L(QStringLiteral("请求失败")));
    }
    if (!self) co_return;
    // adopt() has rebuilt the rows while busy_ was still set, so they are disabled. Clearing the
    // flag needs this second rebuild to enable them, and it serves the failure paths too.
    self->busy_ = false;
    self->rebuild();
}

// Sends only the fields given, so a switch changes its own setting and nothing else. There is no
// success toast: the redrawn row is the answer.
void ChannelInfoPage::update(Json fields) {
    const ChannelApi api = api_;
    const QString id = channel_.id;
    Job job = [api, id, fields]() -> QCoro::Task<std::optional<ChannelInfo>> {
        // Captures are const inside the lambda, so the call is made on a modifiable copy that
        // lives in the job's own frame. The other jobs below do the same.
        ChannelApi a = api;
        const ChannelInfo got = co_await a.update(id, fields);
        co_return got;
    };
    const QString noText;
    detachTask(run(this, std::move(job), noText));
}

QCoro::Task<void> ChannelInfoPage::join() {
    QPointer<ChannelInfoPage> self(this);
    if (busy_) co_return;
    const ChannelApi api = api_;
    const QString id = channel_.id;
    Job job = [api, id]() -> QCoro::Task<std::optional<ChannelInfo>> {
        ChannelApi a = api;
        const ChannelInfo got = co_await a.join(id);
        co_return got;
    };
    const QString done = L(QStringLiteral("已加入频道"));
    co_await run(self, std::move(job), done);
    // run() deals with a refusal itself and returns normally, so success is read from the record:
    // if the join failed, the role has not changed and the page stays open.
    if (self && self->channel_.joined()) self->close(ChannelPageResult::joined);
}

// Does not use run(), so busy_ is neither tested nor set and the row works during another job. On
// success the page closes with its result and adopts no record; on a refusal it shows the message
// and stays open.
QCoro::Task<void> ChannelInfoPage::leave() {
    QPointer<ChannelInfoPage> self(this);
    const QString title = L(QStringLiteral("退订频道"));
    const QString body = channel_.isPublic ? L(QStringLiteral("退订后不再收到这个频道的内容。"))
                                           : L(QStringLiteral("这是私有频道，退订后需要博主重新邀请才能回来。"));
    const QString action = L(QStringLiteral("退订"));
    const KxConfirmStyle danger{.danger = true};
    const bool sure = co_await showKxConfirm(this, body, action, title, danger);
    if (!self || !sure) co_return;
    const QString id = channel_.id;
    try {
        co_await api_.leave(id);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    if (self) self->close(ChannelPageResult::left);
}

// Follows the same path as leave(), but goes through confirmTwice() before the request is sent.
QCoro::Task<void> ChannelInfoPage::dismiss() {
    QPointer<ChannelInfoPage> self(this);
    const QString title = L(QStringLiteral("删除频道"));
    const QString body = L(QStringLiteral("删除后所有订阅者都看不到这个频道和里面的内容。"));
    const QString action = L(QStringLiteral("删除"));
    const bool sure = co_await confirmTwice(this, body, title, action);
    if (!self || !sure) co_return;
    const QString id = channel_.id;
    try {
        co_await api_.dismiss(id);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    if (self) self->close(ChannelPageResult::dismissed);
}

// The call returns no record, so the job makes one from the page's current record with only the
// mute flag changed. Example: the job starts at 120 subscribers and refresh() brings 125 during
// the call; building on the copy taken at the start would put 120 back. That copy is used only
// when the page is gone, and run() then drops the result.
QCoro::Task<void> ChannelInfoPage::mute(bool value) {
    QPointer<ChannelInfoPage> self(this);
    const ChannelApi api = api_;
    const ChannelInfo now = channel_;
    Job job = [api, now, value, self]() -> QCoro::Task<std::optional<ChannelInfo>> {
        ChannelApi a = api;
        const QString id = now.id;
        co_await a.mute(id, value);
        // The page's record of the moment, which may have moved on while the call ran.
        const ChannelInfo base = self ? self->channel_ : now;
        co_return base.copyWith(value);
    };
    const QString done = value ? L(QStringLiteral("已开启免打扰")) : L(QStringLiteral("已关闭免打扰"));
    co_await run(self, std::move(job), done);
}

// Testing busy_ first avoids asking questions whose answer run() would drop. Choosing the kind the
// channel already has ends here without a request, and a real change still needs a confirmation
// that names what stops working.
QCoro::Task<void> ChannelInfoPage::setKind() {
    QPointer<ChannelInfoPage> self(this);
    if (busy_) co_return;
    const QList<KxChoice<bool>> choices{{false, L(QStringLiteral("私有频道：没有链接，只能由你发邀请卡片"))},
                                        {true, L(QStringLiteral("公开频道：拿到链接或频道名片的人都能加入"))}};
    const QString title = L(QStringLiteral("频道类型"));
    const std::optional<bool> chosen = co_await showKxChoices<bool>(this, choices, title);
    if (!self || !chosen || *chosen == channel_.isPublic) co_return;
    const bool to = *chosen;
    const QString confirmTitle = to ? L(QStringLiteral("改为公开频道")) : L(QStringLiteral("改为私有频道"));
    const QString body = L(QStringLiteral(
        "切换后，之前发出的邀请链接、二维码和邀请卡片全部失效，别人再点会提示邀请已过期。已经加入的订阅者不受影响。"));
    const QString action = L(QStringLiteral("切换"));
    const bool sure = co_await showKxConfirm(this, body, action, confirmTitle);
    if (!self || !sure) co_return;
    const ChannelApi api = api_;
    const QString id = channel_.id;
    Job job = [api, id, to]() -> QCoro::Task<std::optional<ChannelInfo>> {
        ChannelApi a = api;
        const Json fields{{"public", to}};
        const ChannelInfo got = co_await a.update(id, fields);
        co_return got;
    };
    const QString done = to ? L(QStringLiteral("已改为公开频道")) : L(QStringLiteral("已改为私有频道"));
    co_await run(self, std::move(job), done);
}

// The returned record is what redraws the link row, so after a reset the link, its QR code and the
// copy button all follow the new record without further steps.
QCoro::Task<void> ChannelInfoPage::resetInvite() {
    QPointer<ChannelInfoPage> self(this);
    if (busy_) co_return;
    const QString title = L(QStringLiteral("重置邀请"));
    const QString body = channel_.isPublic
                             ? L(QStringLiteral("频道会换一个新链接，之前的链接、二维码和频道名片都会失效。已经加入的订阅者不受影响。"))
                             : L(QStringLiteral("之前发出的邀请卡片都会失效。已经加入的订阅者不受影响。"));
    const QString action = L(QStringLiteral("重置"));
    const KxConfirmStyle danger{.danger = true};
    const bool sure = co_await showKxConfirm(this, body, action, title, danger);
    if (!self || !sure) co_return;
    const ChannelApi api = api_;
    const QString id = channel_.id;
    Job job = [api, id]() -> QCoro::Task<std::optional<ChannelInfo>> {
        ChannelApi a = api;
        const ChannelInfo got = co_await a.resetInvite(id);
        co_return got;
    };
    const QString done = L(QStringLiteral("已重置，之前的邀请已失效"));
    co_await run(self, std::move(job), done);
}

// The dialog is filled from the record and nothing is sent until it is saved. Both fields go out
// together, also when only one was edited.
QCoro::Task<void> ChannelInfoPage::editProfile() {
    QPointer<ChannelInfoPage> self(this);
    if (busy_) co_return;
    const QString name = channel_.name;
    const QString about = channel_.about;
    const std::optional<std::pair<QString, QString>> typed = co_await ChannelProfileDialog::open(this, name, about);
    if (!self || !typed || typed->first.isEmpty()) co_return;
    const ChannelApi api = api_;
    const QString id = channel_.id;
    // toStdString() gives UTF-8, the encoding the JSON library expects in its strings.
    const Json fields{{"name", typed->first.toStdString()}, {"about", typed->second.toStdString()}};
    Job job = [api, id, fields]() -> QCoro::Task<std::optional<ChannelInfo>> {
        ChannelApi a = api;
        const ChannelInfo got = co_await a.update(id, fields);
        co_return got;
    };
    const QString done = L(QStringLiteral("已保存"));
    co_await run(self, std::move(job), done);
}

// Reached from the header's face and from the owner's picture row. The way back to a letter avatar
// is offered only when a picture is set, and a menu closed without a choice changes nothing.
QCoro::Task<void> ChannelInfoPage::avatarMenu() {
    QPointer<ChannelInfoPage> self(this);
    if (busy_) co_return;
    QList<KxMenuAction> rows;
    KxMenuAction photo;
    photo.label = L(QStringLiteral("上传图片"));
    photo.onTap = [](KxMenuHost& m) { m.close(QStringLiteral("photo")); };
    rows << photo;
    if (!channel_.face.trimmed().isEmpty()) {
        KxMenuAction letter;
        letter.label = L(QStringLiteral("改回文字头像"));
        letter.onTap = [](KxMenuHost& m) { m.close(QStringLiteral("letter")); };
        rows << letter;
    }
    const std::optional<QString> chosen = co_await showCenterMenu<QString>(this, rows);
    if (!self || !chosen) co_return;
    const ChannelApi api = api_;
    const QString id = channel_.id;
    if (*chosen == u"letter") {
        update(Json{{"face", ""}});
        co_return;
    }
    if (*chosen != u"photo") co_return;
    const std::shared_ptr<SocialApi> social = social_;
    // Picking, cropping and uploading all happen inside the job, so the page stays busy from the
    // first picker to the saved record and no other job can slip in between. A cancelled step
    // returns no record, and a failed upload is reported by run().
    Job job = [api, id, social, self]() -> QCoro::Task<std::optional<ChannelInfo>> {
        const std::optional<QString> url = co_await pickChannelFace(self, social, id);
        if (!url) co_return std::nullopt;
        ChannelApi a = api;
        const Json fields{{"face", url->toStdString()}};
        const ChannelInfo got = co_await a.update(id, fields);
        co_return got;
    };
    const QString noText;
    co_await run(self, std::move(job), noText);
}

QCoro::Task<void> ChannelInfoPage::share() {
    if (!onShare_ || busy_) co_return;
    // The handler and the record are copied into this coroutine, because the page may be closed
    // while the handler is still running.
    const ChannelShare give = onShare_;
    const ChannelInfo now = channel_;
    co_await give(now);
}

// Serves both the link row and its copy button. With no link it leaves the clipboard as it is and
// claims nothing in a toast.
void ChannelInfoPage::copyLink() {
    const QString link = channel_.link();
    if (link.isEmpty()) return;
    QApplication::clipboard()->setText(link);
    showCenterToast(this, L(QStringLiteral("链接已复制")));
}

void ChannelInfoPage::openSubscribers() {
    if (busy_) return;
    QPointer<ChannelInfoPage> self(this);
    // The subscribers page can report a total after this page has gone, hence the guarded pointer.
    // An equal total is ignored, which spares a rebuild and a needless change callback.
    auto onCount = [self](qint64 total) {
        if (!self || total == self->channel_.subs) return;
        self->adopt(self->channel_.copyWith(std::nullopt, std::nullopt, total));
    };
    auto* page = new ChannelSubscribersPage(api_, channel_, onSubscriber_, onCount);
    subscribersPage_ = page;
    QzNavigator* nav = navigatorOf(this);
    if (!nav) {
        // The page was made without a parent, so with no navigator to take it nothing else would
        // free it.
        delete page;
        return;
    }
    // The pointers are passed as arguments, not captured: arguments are copied into the
    // coroutine's frame, while captures would vanish with this temporary lambda at the first wait.
    detachTask([](QzNavigator* n, QWidget* p) -> QCoro::Task<void> {
        const QString route = QStringLiteral("/channel/subscribers");
        const Value v = co_await n->push(p, route);
        Q_UNUSED(v);
    }(nav, page));
}

// ---- the name and about dialog

QCoro::Task<std::optional<std::pair<QString, QString>>> ChannelProfileDialog::open(QWidget* context, QString name, QString about) {
    if (!context || !context->window()) co_return std::nullopt;
    // The dialog gets the address of this object, which lives in the coroutine's frame and so
    // lasts until the wait below has ended.
    KxAnswer answer;
    auto* dialog = new KxDialog(context->window(), &answer, L(QStringLiteral("名称和简介")), QColor::fromRgba(KxRgb::dialogBarrier), true);
    dialog->setObjectName(QStringLiteral("ChannelProfileDialog"));
    auto* nameField = new QLineEdit;
    nameField->setObjectName(QStringLiteral("ChannelProfileName"));
    nameField->setPlaceholderText(L(QStringLiteral("频道名称")));
    // Set before the text, so that a longer existing name is cut to 40 as well.
    nameField->setMaxLength(40);
    nameField->setText(name);
    styleDialogField(nameField);
    dialog->addContent(nameField);
    auto* aboutField = new QPlainTextEdit;
    aboutField->setTabChangesFocus(true); // Tab goes on to the next control
    aboutField->setObjectName(QStringLiteral("ChannelProfileAbout"));
    aboutField->setPlaceholderText(L(QStringLiteral("简介")));
    aboutField->setPlainText(about.left(255));
    styleDialogField(aboutField);
    aboutField->setFixedHeight(QFontMetrics(aboutField->font()).lineSpacing() * 5 + 12);
    auto* counter = new ToneLabel(QString(), 12, 400, &Kx::sub, Qt::AlignRight);
    // Runs after each change of the text, cuts it to the limit and refreshes the counter. Pasting
    // 300 plain characters leaves the first 255 and shows 255/255.
    const auto count = [aboutField, counter] {
        QString t = aboutField->toPlainText();
        if (t.size() > 255) {
            // The field holds at most 255 characters: what is typed past them is cut again.
            t.truncate(255);
            // The limit counts UTF-16 units, so the cut can fall inside a surrogate pair. If unit
            // 255 is the first half of an emoji it is dropped too, and 254 units remain.
            if (!t.isEmpty() && t.back().isHighSurrogate()) t.chop(1);
            // Setting the text emits textChanged, which would call this same function again from
            // within itself.
            const QSignalBlocker hold(aboutField);
            aboutField->setPlainText(t);
            // setPlainText() moves the cursor to the start, so without this the next key typed
            // would land in front of the text.
            aboutField->moveCursor(QTextCursor::End);
        }
        counter->setPlain(QStringLiteral("%1/255").arg(t.size()));
    };
    count();
    // The counter is the context object, so the connection ends with it and the lambda cannot
    // write to a deleted label.
    QObject::connect(aboutField, &QPlainTextEdit::textChanged, counter, count);
    dialog->addContent(aboutField);
    dialog->addContent(counter);
    dialog->addButton(L(QStringLiteral("取消")), QVariant());
    KxTextButton* save = dialog->addButton(L(QStringLiteral("保存")), QStringLiteral("save"), false, true);
    save->setObjectName(QStringLiteral("ChannelProfileSave"));
    // Save checks the name first: an empty one keeps the dialog open.
    QObject::disconnect(save, &QAbstractButton::clicked, dialog, nullptr);
    // Shared by the click handler and this coroutine. The handler stores the trimmed texts here,
    // so the result can be read after the wait without touching fields the closing dialog may
    // already have destroyed.
    auto typed = std::make_shared<std::pair<QString, QString>>();
    QObject::connect(save, &QAbstractButton::clicked, dialog, [dialog, nameField, aboutField, typed] {
        const QString n = nameField->text().trimmed();
        if (n.isEmpty()) {
            showCenterToast(dialog, L(QStringLiteral("请填写频道名称")));
            return;
        }
        *typed = {n, aboutField->toPlainText().trimmed()};
        // The texts have to be stored before this call, since it is what lets the waiting
        // coroutine go on and read them.
        dialog->finish(QStringLiteral("save"));
    });
    dialog->open();
    nameField->setFocus();
    const QVariant v = co_await answer.wait();
    // Cancel answers with an empty QVariant, which turns into an empty string, so it fails this
    // test just like any other answer but save.
    if (v.toString() != QLatin1String("save")) co_return std::nullopt;
    co_return *typed;
}

// ---- the face of a channel

QCoro::Task<std::optional<QString>> pickChannelFace(QWidget* context, std::shared_ptr<SocialApi> social, QString channelID) {
    // The three steps are pick, crop and upload, and no value comes back when the user cancels one
    // of the first two or the context is destroyed meanwhile. An upload that throws is not caught
    // here; it reaches the caller.
    QPointer<QWidget> self(context);
    const std::optional<QByteArray> bytes = co_await pickFacePicture(self);
    if (!bytes || !self || !social) co_return std::nullopt;
    CropPageArgs args{*bytes, QStringLiteral("裁剪头像")};
    const std::optional<QByteArray> png = co_await openCropPage(args);
    if (!png || !self) co_return std::nullopt;
    const QString type = QStringLiteral("image/png");
    const QString name = QStringLiteral("channel.png");
    const QByteArray data = *png;
    // Uploading only yields an address: the channel shows the picture once the caller has sent
    // that address as its face.
    const QString url = co_await social->uploadChannelBytes(channelID, data, type, name);
    co_return url;
}

} // namespace qz
