/*
 * Turns one timeline row into an object that measures, paints and hit-tests it at whatever width
 * it is given. makeRowBody collects the shared facts once, then tries the kinds in a fixed order,
 * so a message that fits two kinds becomes the earlier one. A body holds a snapshot of its inputs,
 * so a changed playback state or tick count needs a new body. Taps are not run here: hit returns a
 * RowHit for the timeline to act on. Pictures are looked up at paint time, and a finished load
 * reports its URL through the inputs' callback. estimateBody guesses a height without building a
 * body.
 */
#include "timeline_bodies.h"
#include "conversation_effects.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <cmath>

#include "server/endpoints.h"
#include "server/invite_api.h"
#include "bridge/visual_media_cache.h"
#include "bridge/net_image.h"
#include "chat/row_rules.h"
#include "kit/channel_card_bubble.h"
#include "kit/kx_bubble_paint.h"
#include "kit/moment_share_paint.h"
#include "kit/kx_style.h"
#include "kit/kx_style_select.h"
#include "base/l10n.h"
#include "kit/stamped_text.h"

namespace qz {

namespace {

namespace M = KxBubbleMetrics;

// The card constants are shared by layout and painting, and estimateBody repeats some of their
// sums as plain numbers. A bare voice card is 10 + 42 + 10 high plus a margin of 4 above and
// below, which is the 70 given there, so a change here has to be carried over.
constexpr qreal kCardRadius = 14;
constexpr qreal kCardPad = 10;
constexpr qreal kCardSpacing = 6;
constexpr qreal kCardMarginV = 4;
constexpr qreal kCardMaxWidth = 360;
constexpr qreal kVoiceCardMax = 280;
constexpr qreal kPlayButton = 42;
constexpr qreal kWaveHeight = 22;
// The far and near sides together take 68 px off the row width, which is where the 68 in
// estimateBody's picture and album widths matches these bodies.
constexpr qreal kFarSide = 56;
constexpr qreal kNearSide = 12;
constexpr qreal kCallRadius = 12;
constexpr qreal kInviteMin = 220;
constexpr qreal kInviteMax = 280;
constexpr qreal kServiceSide = 28;
constexpr qreal kServiceGap = 6;
constexpr qreal kServicePx = 13;
constexpr qreal kServiceLine = 1.35;
// The colours are written as 0xAARRGGBB and have to go through QColor::fromRgba, because
// constructing a QColor straight from a QRgb ignores the alpha. For the two plates that would lose
// the 0xCC, about 80% opacity, that lets the chat background show through.
constexpr QRgb kAccent = 0xFF3390EC;
constexpr QRgb kMissed = 0xFFE53935;
constexpr QRgb kAnswered = 0xFF3DCC85;
constexpr QRgb kTime = 0xFF8B939A;
constexpr QRgb kReadTicks = 0xFF5EB5F7;
constexpr QRgb kPlateDark = 0xCC242F3D;
constexpr QRgb kPlateLight = 0xCCFFFFFF;

QColor subColor(bool dark) { return QColor::fromRgba(dark ? 0xFF708499 : 0xFF707579); }
QColor inkColor(bool dark) { return QColor::fromRgba(dark ? 0xFFFFFFFF : 0xFF222222); }

// Packs a font and a colour into the base format a text layout is built with, so that spans laid
// over it need to state just what differs.
QTextCharFormat formatOf(const QFont& f, const QColor& c) {
    QTextCharFormat t;
    t.setFont(f);
    t.setForeground(c);
    return t;
}

// What every body of a message row shares.
struct RowFacts {
    // Held by value, so a body keeps its message after the model has changed or dropped the row.
    TextMessage m;
    bool mine = false;
    bool dark = true;
    bool withAvatar = false;
    QString time;
    QString sender;
    QString role;
    QString quoteName;
    QString quoteStamp;
    int checks = 0;
    bool edited = false;
    QString views;
};

// Gathers what the different bodies need from the model, the row and the inputs, so that they
// agree on names, time and ticks. An empty string or a zero here means that the part is absent,
// and the bodies test for that instead of looking at the chat again.
RowFacts factsOf(const TimelineModel& model, const TimelineRow& r, const TimelineInputs& in, bool dark, bool withAvatar) {
    RowFacts f;
    f.m = model.messageOf(r);
    f.mine = r.mine;
    f.dark = dark;
    f.withAvatar = withAvatar;
    // The clock callback receives the raw send time. The fallback has to normalise it to
    // milliseconds first and then prints local time.
    f.time = in.clock ? in.clock(f.m.sendTime()) : QDateTime::fromMSecsSinceEpoch(normalisedTime(f.m.sendTime())).toString(QStringLiteral("HH:mm"));
    const TimelineChat& chat = model.chat();
    // The sender line is for group chats, and is left out for service messages and for messages
    // whose quote name marks them as forwarded. Without a label callback the raw sender ID is
    // shown. The role is looked up just when there is a name for it to stand beside.
    if (chat.isGroup && !f.m.isService() && !rowrules::forwardedFrom(f.m.quoteName())) {
        f.sender = chat.senderLabel ? chat.senderLabel(f.m.sendID()) : f.m.sendID();
        if (!f.sender.isEmpty()) f.role = in.roles.value(f.m.sendID());
    }
    f.quoteName = r.shownQuote;
    f.quoteStamp = r.quoteStamp;
    f.checks = r.checks;
    f.edited = r.edited;
    // A missing entry leaves the views label empty, which is different from an entry that holds
    // zero: that one still goes through channelViewsLabel.
    if (const auto v = in.channelViews.constFind(f.m.clientMsgID()); v != in.channelViews.constEnd() && !f.m.isService()) {
        f.views = channelViewsLabel(*v);
    }
    return f;
}

// ---- the kit's text bubble ----

class TextBody : public RowBody {
public:
    // Fills the kit's look from the row facts and hands it to a painter that does the measuring,
    // drawing and hit-testing. The text, the mention ranges and the ids are taken from one
    // MentionView so that they stay matched; mixing in the raw message text could put the ranges
    // on the wrong characters.
    TextBody(const RowFacts& f, const TimelineInputs& in, bool quoteTaps) : quoteTaps_(quoteTaps) {
        KxBubbleLook look;
        const MentionView mv = in.mentionView ? in.mentionView(f.m) : MentionView{{}, {}, f.m.text()};
        look.text = mv.text;
        look.mentionRanges = mv.ranges;
        look.mentionIds = mv.ids;
        if (in.onOpenMember) look.onMention = in.onOpenMember;
        look.time = f.time;
        look.mine = f.mine;
        look.quoteTitle = f.quoteName;
        look.quoteText = f.quoteStamp;
        look.sender = f.sender;
        look.role = f.role;
        look.ticks = f.checks;
        look.status = f.m.localStatus();
        look.besideAvatar = f.withAvatar;
        look.edited = f.edited;
        look.views = f.views;
        // Must be read before the next line, which moves the look, status included, into the
        // painter.
        pending_ = look.status == u"pending";
        painter_ = std::make_unique<KxBubblePainter>(std::move(look), f.dark);
    }
    qreal height(qreal w) const override { return painter_->heightFor(w); }
    // A pending text's spinner turns.
    bool still() const override { return !pending_; }
    // The selection is half open: selStart 2 and selEnd 5 highlight the three characters 2, 3 and
    // 4. Equal ends mean no selection, and then the painter gets an empty list.
    void paint(QPainter& p, qreal w, const RowState& st) const override {
        QList<QTextLayout::FormatRange> sel;
        if (st.selEnd > st.selStart) {
            QTextLayout::FormatRange r;
            r.start = st.selStart;
            r.length = st.selEnd - st.selStart;
            r.format.setBackground(kxSelectionColor(nullptr));
            sel << r;
        }
        painter_->paint(p, w, sel);
    }
    QRectF box(qreal w) const override { return painter_->geometryFor(w).box; }
    // Asks the painter for the coarse part first and refines just the body: a link or mention
    // there wins over plain text, and text wins over the bubble around it. Changing that order
    // would make links start a text selection instead of opening.
    RowHit hit(QPointF pos, qreal w) const override {
        switch (painter_->partAt(pos, w)) {
        case KxBubblePainter::Part::None: return {};
        case KxBubblePainter::Part::Retry: return {RowHit::Kind::Retry, {}, {}};
        // A quote that cannot be followed still belongs to the bubble, so a tap on it counts as a
        // tap on the content and not as a miss.
        case KxBubblePainter::Part::Quote: return {quoteTaps_ ? RowHit::Kind::Quote : RowHit::Kind::Content, {}, {}};
        case KxBubblePainter::Part::Sender: return {RowHit::Kind::Sender, {}, {}};
        case KxBubblePainter::Part::Body: break;
        }
        if (auto tap = painter_->tapAt(pos, w)) return {RowHit::Kind::Link, {}, std::move(tap)};
        // Text only where its lines are; the bubble's padding and stamp are the bubble's.
        const QRectF body = painter_->geometryFor(w).body;
        // The measured text can be narrower than the body it sits in. With a body 200 wide and
        // lines that reach 120, a press at 150 is Content, while one at 100 on a line is Text.
        const KxTextMetrics tm = painter_->body().measure(body.width());
        return {QRectF(body.topLeft(), QSizeF(tm.contentWidth, tm.height)).contains(pos) ? RowHit::Kind::Text : RowHit::Kind::Content, {}, {}};
    }
    QString text() const override { return painter_->plainText(); }
    int cursorAt(QPointF pos, qreal w) const override { return painter_->cursorAt(pos, w); }

private:
    std::unique_ptr<KxBubblePainter> painter_;
    bool quoteTaps_;
    bool pending_ = false;
};

// ---- the voice card ----

class CardBody : public RowBody {
public:
    enum class Kind { Voice };

    // The parameters are moved into the members first, so the constructor body has to read f_ and
    // items_, not f and items. Playback state is copied here and not followed later, which means
    // the card must be made again for the play button and waveform to change.
    CardBody(Kind kind, RowFacts f, QList<TextMessage> items, const TimelineInputs& in)
        : kind_(kind), f_(std::move(f)), items_(std::move(items)) {
        // The clip is matched to the player by its media URL. The empty check keeps a message
        // without a URL from matching a player that has no current clip, since two empty strings
        // compare equal.
        voicePlaying_ = in.voice.current == f_.m.mediaURL() && !f_.m.mediaURL().isEmpty() && in.voice.playing;
        voiceProgress_ = in.voice.current == f_.m.mediaURL() && !f_.m.mediaURL().isEmpty() ? in.voice.progress : 0;
        // The caption: the first item with text in an album, else the message's own.
        QString caption;
        for (const TextMessage& it : items_)
            if (!it.text().trimmed().isEmpty()) {
                caption = it.text();
                break;
            }
        // caption_ stays null when there is no visible text, and that null is what layout and
        // paint test to leave the section out.
        if (!caption.trimmed().isEmpty()) {
            KxBubbleLook look;
            look.text = caption;
            look.mine = f_.mine;
            caption_ = std::make_unique<KxTextLayout>(KxBubblePainter::bodySpans(look, f_.dark),
                                                      formatOf(Kx::font(M::bodyPx), kxBubbleTextColor(f_.dark)), M::bodyLine);
        }
        meta_ = KxMetaLook{f_.time, f_.views, f_.edited, f_.mine, f_.checks, f_.m.localStatus()};
    }

    // The rectangles of one layout at one width. A section that is absent keeps a null rectangle,
    // and paint and hit use isNull to skip it.
    struct Geo {
        QRectF box;
        QRectF sender;
        QRectF quote;
        QRectF main;
        QRectF caption;
        QRectF footer;
        qreal height = 0;
    };

    const Geo& geo(qreal w) const {
        return geo_.at(w, [this](qreal width) { return layoutAt(width); });
    }
    LaidOutAt<Geo> geo_;

    // Stacks the sections downwards from the card's own corner, then shifts them into row
    // coordinates once the height is known. For a voice card with a 100 px bar in a 400 px row,
    // sent by me and without an avatar, the card is 42 + 8 + 100 + 20 = 170 wide and starts at x =
    // 400 - 12 - 170 = 218.
    Geo layoutAt(qreal w) const {
        Geo g;
        const qreal side = f_.withAvatar ? 4 : kNearSide;
        qreal cardW = 0;
        switch (kind_) {
        case Kind::Voice: cardW = std::min(kVoiceCardMax, kPlayButton + 8 + voiceBarWidth(f_.m.mediaSeconds()) + 2 * kCardPad); break;
        }
        // The floor of 60 is applied last and so beats the row width: at w = 70 with sides of 12
        // there is room for 46, yet the card is 60 wide.
        cardW = std::max<qreal>(std::min(cardW, w - 2 * side), 60);
        const qreal inner = cardW - 2 * kCardPad;
        qreal y = kCardPad;
        const auto section = [&](QRectF& r, qreal h) {
            if (y > kCardPad) y += kCardSpacing;
            r = QRectF(kCardPad, y, inner, h);
            y += h;
        };
        if (!f_.sender.isEmpty()) section(g.sender, std::ceil(kxSenderSize(f_.sender, f_.role).height()));
        // Reserves 2 px above and below, one line for the name and two lines for the quoted text,
        // even if that text turns out to need one. paint elides to the same two lines, so the two
        // places must change together.
        if (!f_.quoteName.isEmpty() || !f_.m.quoteText().isEmpty()) {
            qreal h = 2 * 2;
            if (!f_.quoteName.isEmpty()) h += QFontMetricsF(Kx::font(13, 600)).height();
            if (!f_.quoteStamp.isEmpty()) h += QFontMetricsF(Kx::font(13)).height() * 2;
            section(g.quote, std::ceil(h));
        }
        section(g.main, mainHeight(inner));
        if (caption_) section(g.caption, std::ceil(caption_->measure(inner).height));
        // A voice card has no footer because its time and ticks share the line with the duration;
        // paintVoice draws them.
        if (kind_ != Kind::Voice) section(g.footer, kxMetaGeometry(meta_).size.height());
        y += kCardPad;
        const qreal x = f_.mine ? w - side - cardW : side;
        g.box = QRectF(x, kCardMarginV, cardW, y);
        const QPointF shift = g.box.topLeft();
        for (QRectF* r : {&g.sender, &g.quote, &g.main, &g.caption, &g.footer})
            if (!r->isNull()) r->translate(shift);
        g.height = y + 2 * kCardMarginV;
        return g;
    }

    qreal mainHeight(qreal inner) const {
        switch (kind_) {
        case Kind::Voice: return kPlayButton;
        }
        return 0;
    }

    qreal height(qreal w) const override { return geo(w).height; }
    QRectF box(qreal w) const override { return geo(w).box; }
    // A voice card holds still, but not while it is sending (its spinner turns) or playing.
    bool still() const override { return meta_.status != u"pending" && !voicePlaying_; }

    void paint(QPainter& p, qreal w, const RowState& st) const override {
        const Geo g = geo(w);
        const bool dark = f_.dark;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kxBubbleColor(f_.mine, dark));
        p.drawRoundedRect(g.box, kCardRadius, kCardRadius);
        if (!g.sender.isNull()) kxPaintSender(p, g.sender, f_.sender, kxSenderColor(f_.mine), f_.role, dark);
        // An accent strip 3 px wide marks the quote, and the text starts 9 px in. The 2 px top
        // inset is half of the 4 px that layoutAt added to the height.
        if (!g.quote.isNull()) {
            p.fillRect(QRectF(g.quote.left(), g.quote.top(), 3, g.quote.height()), Kx::accent());
            qreal y = g.quote.top() + 2;
            const qreal x = g.quote.left() + 9;
            const qreal qw = g.quote.width() - 9;
            if (!f_.quoteName.isEmpty()) {
                const QFont tf = Kx::font(13, 600);
                p.setFont(tf);
                p.setPen(Kx::accent());
                const qreal h = QFontMetricsF(tf).height();
                p.drawText(QRectF(x, y, qw, h), Qt::AlignLeft | Qt::AlignVCenter, kxElided(f_.quoteName, tf, qw, 1));
                y += h;
            }
            if (!f_.quoteStamp.isEmpty()) {
                const QFont qf = Kx::font(13);
                p.setFont(qf);
                p.setPen(kxQuoteTextColor(dark));
                const qreal h = QFontMetricsF(qf).height();
                // kxElided returns the lines joined by newlines. They are drawn one at a time so
                // that the line step is the font height that layoutAt counted with.
                for (const QString& line : kxElided(f_.quoteStamp, qf, qw, 2).split(u'\n')) {
                    p.drawText(QRectF(x, y, qw, h), Qt::AlignLeft | Qt::AlignVCenter, line);
                    y += h;
                }
            }
        }
        paintMain(p, g.main, st.wavePhase);
        if (caption_) {
            // The caption is laid out again at the section's width just before drawing, because
            // layoutAt only measured it. Both use the card's inner width, so the lines break as
            // they were measured.
            caption_->layout(g.caption.width());
            p.setPen(kxBubbleTextColor(dark));
            caption_->draw(p, g.caption.topLeft());
        }
        if (!g.footer.isNull()) {
            const QSizeF ms = kxMetaGeometry(meta_).size;
            kxPaintMeta(p, QPointF(g.footer.right() - ms.width(), g.footer.top()), meta_, dark);
        }
    }

    void paintMain(QPainter& p, const QRectF& r, qreal wavePhase) const {
        switch (kind_) {
        case Kind::Voice: paintVoice(p, r, wavePhase); break;
        }
    }

    // Fills the 42 px main section exactly: a 22 px waveform, a 2 px gap and an 18 px line for
    // duration and meta beside a button 42 px across. Changing one of these heights means changing
    // kPlayButton or mainHeight as well.
    void paintVoice(QPainter& p, const QRectF& r, qreal wavePhase) const {
        const bool dark = f_.dark;
        const QColor accent = dark ? QColor(Qt::white) : QColor::fromRgba(0xFF3D8DE0);
        const QColor second = dark ? QColor::fromRgba(0xFFD6E6F5) : subColor(dark);
        const QRectF button(r.left(), r.top(), kPlayButton, kPlayButton);
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(Qt::white) : QColor::fromRgba(kAccent));
        p.drawEllipse(button);
        p.setBrush(dark ? QColor::fromRgba(0xFF4A8AC7) : QColor(Qt::white));
        // Two bars, from -7 to -2 and from 2 to 7 around the centre, stand for pause. The triangle
        // runs from -5 to 9, which puts its centre of mass about a third of a pixel from the
        // middle, so it looks centred though its edges are not.
        if (voicePlaying_) {
            p.drawRect(QRectF(button.center().x() - 7, button.center().y() - 8, 5, 16));
            p.drawRect(QRectF(button.center().x() + 2, button.center().y() - 8, 5, 16));
        } else {
            QPainterPath tri;
            tri.moveTo(button.center().x() - 5, button.center().y() - 9);
            tri.lineTo(button.center().x() - 5, button.center().y() + 9);
            tri.lineTo(button.center().x() + 9, button.center().y());
            tri.closeSubpath();
            p.drawPath(tri);
        }
        const qreal x = button.right() + 8;
        const qreal bw = voiceBarWidth(f_.m.mediaSeconds());
        paintWaveform(p, QRectF(x, r.top(), bw, kWaveHeight), voicePlaying_, voiceProgress_, wavePhase, false);
        const qreal ly = r.top() + kWaveHeight + 2;
        p.setFont(Kx::font(13, 500));
        p.setPen(accent);
        const QString dur = voiceDuration(f_.m.mediaSeconds()) + QStringLiteral(" •");
        p.drawText(QRectF(x, ly, bw, 18), Qt::AlignLeft | Qt::AlignVCenter, dur);
        // A copy, so that ticks can be cleared for a received clip without touching meta_. The
        // meta is then measured from this copy and right-aligned to the end of the waveform.
        KxMetaLook meta = meta_;
        meta.ticks = f_.mine ? f_.checks : 0;
        const QSizeF ms = kxMetaGeometry(meta).size;
        kxPaintMeta(p, QPointF(x + bw - ms.width(), ly), meta, dark);
        Q_UNUSED(second);
    }

    // Tests the small targets before the card as a whole, and retry before the play button, so a
    // failed clip can be resent even where a narrow card brings the two areas together. A point
    // outside the card is a miss, although it lies within the row.
    RowHit hit(QPointF pos, qreal w) const override {
        const Geo g = geo(w);
        if (!g.box.contains(pos)) return {};
        if (f_.m.localStatus() == u"failed") {
            // With no footer, as on a voice card, the retry area is taken from the main section: a
            // strip 28 px wide at its right edge, reaching 4 px past it and 4 px above and below.
            const QRectF footer = g.footer.isNull() ? g.main : g.footer;
            if (QRectF(footer.right() - 24, footer.top() - 4, 28, footer.height() + 8).contains(pos)) return {RowHit::Kind::Retry, {}, {}};
        }
        if (kind_ == Kind::Voice && QRectF(g.main.left(), g.main.top(), kPlayButton, kPlayButton).contains(pos))
            return {RowHit::Kind::Voice, {}, {}};
        if (!g.sender.isNull() && kxSenderNameRect(g.sender, f_.role).contains(pos)) return {RowHit::Kind::Sender, {}, {}};
        return {RowHit::Kind::Content, {}, {}};
    }

private:
    Kind kind_;
    RowFacts f_;
    QList<TextMessage> items_;
    std::unique_ptr<KxTextLayout> caption_;
    KxMetaLook meta_;
    bool voicePlaying_ = false;
    qreal voiceProgress_ = 0;
};

// What the picture cache holds now for a picture side points across; a miss asks for it once,
// decoded off the UI thread, and when it lands the rows that show it are made again.
QImage rowPictureOf(const QString& url, qreal side, const QPointer<QObject>& owner, const std::function<void(const QString&)>& refresh) {
    // Returns at once with the cached picture or an empty one, so it can be called from paint.
    // Callers must be able to draw without the picture.
    if (url.isEmpty()) return {};
    // Asks for twice the logical side so the picture stays sharp on a dense screen: a face 22 px
    // across is requested at 44.
    const PictureRef ref = netImageSized(url, int(std::ceil(side * 2)));
    if (const auto img = ref->cached()) return *img;
    // Paint can run many times while a picture is on its way; the loading check keeps those
    // repaints from starting the same load again. Once the owner is gone nothing is requested.
    if (owner && !ref->loading()) {
        // The callback captures copies of the URL and the refresh function and not the body, which
        // may have been replaced by the time the picture lands. An empty result makes no refresh,
        // since the row would look the same.
        ref->load(owner, [refresh, url](const QImage& img) {
            if (!img.isNull() && refresh) refresh(url);
        });
    }
    return {};
}

// ---- a moments post shared into the chat: the kit's share card ----

class MomentShareBody : public RowBody {
public:
    // Translates the share into the kit's look. A name supplied by the caller takes precedence
    // over the one inside the share, and a post without text gets a label for its video or picture
    // so that the card is not blank.
    MomentShareBody(const RowFacts& f, const MomentShare& share, const TimelineInputs& in, const QString& name)
        : owner_(in.mediaOwner), refresh_(in.onMediaResult), withAvatar_(f.withAvatar) {
        KxMomentShareLook look;
        look.name = name.isEmpty() ? share.name : name;
        look.sender = f.sender;
        look.role = f.role;
        look.text = share.text;
        if (look.text.isEmpty()) {
            if (share.media == u"video") look.text = L(QStringLiteral("[视频]"));
            else if (share.media == u"image") look.text = L(QStringLiteral("[图片]"));
        }
        look.thumb = share.thumb.startsWith(QLatin1String("http"));
        look.video = share.media == u"video";
        look.mine = f.mine;
        look.dark = f.dark;
        look.time = f.time;
        look.ticks = f.checks;
        look.status = f.m.localStatus();
        look_ = kxMomentShareCut(std::move(look));
        // Only what passes the picture loader's gate is fetched: an http(s) URL, nothing local.
        if (share.face.startsWith(QLatin1String("http"))) face_ = share.face;
        // Reads look_ because look has been moved from, and so follows the flag as
        // kxMomentShareCut left it. A thumb that is not shown leaves thumb_ empty and is not
        // fetched.
        if (look_.thumb) thumb_ = share.thumb;
    }
    qreal near() const { return withAvatar_ ? 4 : kNearSide; }
    KxMomentShareGeometry geo(qreal w) const { return kxMomentShareGeometry(look_, w, near()); }
    qreal height(qreal w) const override { return geo(w).height; }
    QRectF box(qreal w) const override { return geo(w).box; }
    bool still() const override { return look_.status != u"pending"; }
    // face_ and thumb_ are empty when there is nothing to load, so an empty key has to be refused
    // first or it would match them.
    bool showsMedia(const QString& key) const override { return !key.isEmpty() && (key == face_ || key == thumb_); }
    // Pictures are put on a copy of the look for this one paint. The body keeps URLs, not pixels,
    // so a picture that has landed since shows up at the next paint.
    void paint(QPainter& p, qreal w, const RowState&) const override {
        KxMomentShareLook look = look_;
        look.face = picture(face_, 22);
        look.picture = picture(thumb_, KxMomentShareSizes::thumbSide);
        kxPaintMomentShare(p, geo(w), look);
    }
    RowHit hit(QPointF pos, qreal w) const override {
        switch (kxMomentShareHit(geo(w), look_, pos)) {
        case KxMomentShareHit::none: return {};
        case KxMomentShareHit::retry: return {RowHit::Kind::Retry, {}, {}};
        case KxMomentShareHit::sender: return {RowHit::Kind::Sender, {}, {}};
        case KxMomentShareHit::open: return {RowHit::Kind::Card, {}, {}};
        }
        return {};
    }
    QString text() const override { return look_.text; }

private:
    QImage picture(const QString& url, qreal side) const { return rowPictureOf(url, side, owner_, refresh_); }
    // A QPointer turns null when the owner is destroyed, which is what stops rowPictureOf from
    // starting loads for a view that is gone.
    QPointer<QObject> owner_;
    std::function<void(const QString&)> refresh_;
    bool withAvatar_;
    KxMomentShareLook look_;
    QString face_;
    QString thumb_;
};

// ---- pictures, videos, albums and files: the media views' bodies ----

MediaBodyMaker& mediaMaker() {
    // A static inside the function is created at first use, so the maker can be set during
    // start-up whatever the order of static initialisation. It is empty until setMediaBodyMaker is
    // called, and makeRowBody checks for that.
    static MediaBodyMaker maker;
    return maker;
}

// Adapts a MediaBody to the RowBody interface by forwarding calls and translating hits. The row
// state is dropped on the way, so selection and wave phase do not reach media bodies.
class MediaRowBody : public RowBody {
public:
    explicit MediaRowBody(std::unique_ptr<MediaBody> body) : body_(std::move(body)) {}
    qreal height(qreal w) const override { return body_->height(w); }
    void paint(QPainter& p, qreal w, const RowState&) const override { body_->paint(p, w); }
    QRectF box(qreal w) const override { return body_->box(w); }
    RowHit hit(QPointF pos, qreal w) const override {
        // Not const, so that the tap of a link can be moved out below instead of copied.
        MediaHit h = body_->hit(pos, w);
        switch (h.kind) {
        case MediaHit::Kind::None: return {};
        case MediaHit::Kind::Content: return {RowHit::Kind::Content, {}, {}};
        case MediaHit::Kind::Media: return {RowHit::Kind::Media, h.id, {}};
        case MediaHit::Kind::Retry: return {RowHit::Kind::Retry, {}, {}};
        case MediaHit::Kind::Sender: return {RowHit::Kind::Sender, {}, {}};
        case MediaHit::Kind::Link: return {RowHit::Kind::Link, {}, std::move(h.tap)};
        }
        return {};
    }
    bool still() const override { return body_->still(); }
    bool showsMedia(const QString& key) const override { return body_->shows(key); }
    bool followsDownloads() const override { return body_->followsDownloads(); }
    QList<MediaThumbSpot> thumbs(qreal w) const override { return body_->thumbs(w); }

private:
    std::unique_ptr<MediaBody> body_;
};

// ---- channel card: the kit's painter ----

class ChannelCardBody : public RowBody {
public:
    // Prepares the kit's card bubble and keeps the face URL apart from it, because the picture is
    // fetched by this body and handed over at paint time.
    ChannelCardBody(const RowFacts& f, const ChannelCard& card, const TimelineInputs& in)
        : owner_(in.mediaOwner), refresh_(in.onMediaResult) {
        // The face is the sender's word: only a URL on the product's own hosts is ever fetched;
        // any other keeps the initial, and is never asked for again on the next paint.
        if (!card.face.trimmed().isEmpty() && Endpoints::productUrl(card.face)) face_ = card.face;
        ChannelCardLook look;
        look.card = card;
        look.mine = f.mine;
        look.time = f.time;
        look.sender = f.sender;
        look.joined = in.isJoinedChannel && in.isJoinedChannel(card.channelID);
        look.checks = f.checks;
        look.status = f.m.localStatus();
        // The timeline runs the taps itself (RowHit); these only say which parts answer one.
        if (look.status == u"failed" && in.onRetry) look.onRetry = [] {};
        // With messages selected no tap handler is given, so the card does not offer itself as
        // something to open while a tap is meant for the selection.
        if (in.selected.isEmpty()) look.onTap = [] {};
        pending_ = look.status == u"pending";
        bubble_ = std::make_unique<ChannelCardBubble>(std::move(look), f.dark);
    }
    qreal height(qreal w) const override { return bubble_->heightFor(w); }
    QRectF box(qreal w) const override { return bubble_->geometryFor(w).box; }
    bool still() const override { return !pending_; }
    bool showsMedia(const QString& key) const override { return !key.isEmpty() && key == face_; }
    void paint(QPainter& p, qreal w, const RowState&) const override {
        // The face is requested at the width the bubble gives it in its layout, so the fetched
        // size follows the card's design without a second constant.
        bubble_->paint(p, w, rowPictureOf(face_, bubble_->geometryFor(w).face.width(), owner_, refresh_));
    }
    RowHit hit(QPointF pos, qreal w) const override {
        switch (bubble_->partAt(pos, w)) {
        case ChannelCardBubble::Part::Retry: return {RowHit::Kind::Retry, {}, {}};
        case ChannelCardBubble::Part::Card: return {RowHit::Kind::Card, {}, {}};
        case ChannelCardBubble::Part::Sender: return {RowHit::Kind::Sender, {}, {}};
        case ChannelCardBubble::Part::None: break;
        }
        // A point inside the card that is on none of its active parts still counts as content, so
        // presses on the background are not lost.
        return box(w).contains(pos) ? RowHit{RowHit::Kind::Content, {}, {}} : RowHit{};
    }

private:
    QPointer<QObject> owner_;
    std::function<void(const QString&)> refresh_;
    QString face_;
    std::unique_ptr<ChannelCardBubble> bubble_;
    bool pending_ = false;
};

// ---- call record ----

class CallBody : public RowBody {
public:
    CallBody(RowFacts f, CallRecord rec) : f_(std::move(f)), rec_(std::move(rec)) {
        // A hangup counts as missed when the call lasted under a second: hangup with 0 seconds is
        // red, hangup with 5 seconds is green. The four other actions listed are missed whatever
        // their duration.
        missed_ = rec_.action == u"reject" || rec_.action == u"timeout" || rec_.action == u"busy" || rec_.action == u"drop" ||
                  (rec_.action == u"hangup" && rec_.seconds < 1);
    }
    bool missed() const { return missed_; }
    QRectF box(qreal w) const override {
        const QFontMetricsF tf(Kx::font(15.5, 600)), lf(Kx::font(13)), sf(Kx::font(11));
        // Takes the wider of the title and the lower line, which holds the text, a 10 px gap, the
        // time and 18 px for ticks if there are any. A title of 70 against 60 + 10 + 28 + 18 = 116
        // gives 116, and the card is 22 + 12 + 116 + 24 = 174 wide unless the row is too narrow.
        const qreal textW = std::max(tf.horizontalAdvance(rec_.kindLabel()), lf.horizontalAdvance(rec_.line()) + 10 + sf.horizontalAdvance(f_.time) +
                                                                                  (f_.checks > 0 ? 18 : 0));
        const qreal bw = std::min(w - kFarSide - kNearSide, 22 + 12 + textW + 24);
        const qreal x = f_.mine ? w - kNearSide - bw : kNearSide;
        // 58 px high with 2 px above and below makes the fixed 62 of height, the number
        // estimateBody also returns for a call.
        return QRectF(x, 2, bw, 58);
    }
    qreal height(qreal) const override { return 62; }
    bool still() const override { return true; }
    void paint(QPainter& p, qreal w, const RowState&) const override {
        const QRectF b = box(w);
        const bool dark = f_.dark;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kxBubbleColor(f_.mine, dark));
        p.drawRoundedRect(b, kCallRadius, kCallRadius);
        const QColor ic = QColor::fromRgba(missed_ ? kMissed : kAnswered);
        const QRectF icon(b.left() + 12, b.center().y() - 11, 22, 22);
        // Camera, phone, or a crossed phone for a missed voice call.
        p.setPen(QPen(ic, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (rec_.isVideo()) {
            p.drawRoundedRect(QRectF(icon.left(), icon.top() + 5, 14, 12), 2, 2);
            QPainterPath lens;
            lens.moveTo(icon.left() + 15, icon.center().y());
            lens.lineTo(icon.right(), icon.top() + 6);
            lens.lineTo(icon.right(), icon.bottom() - 6);
            lens.closeSubpath();
            p.drawPath(lens);
        } else {
            // The kit's handset, as the chat header's call button draws it.
            kxPaintGlyph(p, KxGlyph::Phone, icon, ic);
            // The pen is set again after the glyph so that the cross-out line does not depend on
            // what kxPaintGlyph leaves in the painter.
            p.setPen(QPen(ic, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            if (missed_) p.drawLine(icon.topRight() + QPointF(-2, 2), icon.bottomLeft() + QPointF(2, -2));
        }
        const qreal x = icon.right() + 12;
        p.setFont(Kx::font(15.5, 600));
        p.setPen(inkColor(dark));
        p.drawText(QRectF(x, b.top() + 8, b.right() - x - 8, 22), Qt::AlignLeft | Qt::AlignVCenter, rec_.kindLabel());
        const QFont lf = Kx::font(13);
        p.setFont(lf);
        p.setPen(subColor(dark));
        const qreal lw = QFontMetricsF(lf).horizontalAdvance(rec_.line());
        p.drawText(QRectF(x, b.top() + 32, lw + 1, 18), Qt::AlignLeft | Qt::AlignVCenter, rec_.line());
        QColor tc = QColor::fromRgba(kTime);
        if (f_.mine && dark) tc = QColor(255, 255, 255, 178);
        p.setFont(Kx::font(11));
        p.setPen(tc);
        const qreal tx = x + lw + 10;
        const qreal tw = QFontMetricsF(Kx::font(11)).horizontalAdvance(f_.time);
        p.drawText(QRectF(tx, b.top() + 32, tw + 1, 18), Qt::AlignLeft | Qt::AlignVCenter, f_.time);
        // One check draws a single tick in the colour of the time; two or more draw the double
        // tick in the read colour. The 16 px glyph and its 2 px gap are the 18 that box reserved.
        if (f_.checks > 0)
            kxPaintGlyph(p, f_.checks >= 2 ? KxGlyph::DoubleTick : KxGlyph::Tick, QRectF(tx + tw + 2, b.top() + 33, 16, 16),
                        f_.checks >= 2 ? QColor::fromRgba(kReadTicks) : tc);
    }
    RowHit hit(QPointF pos, qreal w) const override {
        // Passes the kind of the call along in the hit, so the receiver can tell which sort was
        // tapped without parsing the message again.
        return box(w).contains(pos) ? RowHit{RowHit::Kind::Call, rec_.kind, {}} : RowHit{};
    }

private:
    RowFacts f_;
    CallRecord rec_;
    bool missed_ = false;
};

// ---- group invitation ----

class InviteBody : public RowBody {
public:
    // Works out the wording once, so paint has only to draw strings. The parameters are moved into
    // members first, which is why the body reads card_ and pay_.
    InviteBody(RowFacts f, GroupInvitePayload payload, std::optional<GroupCard> card, bool joined, bool gone)
        : f_(std::move(f)), pay_(std::move(payload)), card_(std::move(card)), joined_(joined) {
        // An invitation counts as legacy when there is no card, or when the card carries neither a
        // code nor a ticket. It is then not treated as public even if the card says so, which
        // keeps inviteLook from getting both flags at once.
        const bool legacy = !card_ || (card_->code.isEmpty() && card_->ticket.isEmpty());
        const bool isPublic = !legacy && card_->isPublic;
        const InviteLook look = inviteLook(f_.mine, legacy, isPublic, joined_, gone);
        header_ = look.header;
        button_ = look.button;
        muted_ = look.muted;
        name_ = pay_.name.isEmpty() ? L(QStringLiteral("群聊")) : pay_.name;
        // A legacy invitation with no usable member count falls back to a generic label instead of
        // showing zero members.
        if (legacy) members_ = pay_.members < 1 ? L(QStringLiteral("群聊")) : countL(pay_.members, QStringLiteral("1 位成员"), QStringLiteral("%s 位成员"));
        else members_ = (isPublic ? L(QStringLiteral("公开群")) : L(QStringLiteral("私有群"))) + QStringLiteral(" · ") + countL(pay_.members, QStringLiteral("1 位成员"), QStringLiteral("%s 位成员"));
    }
    const QString& header() const { return header_; }
    const QString& button() const { return button_; }
    QRectF box(qreal w) const override {
        // The minimum wins over the available room: a 400 px row gives 332, cut to 280; 300 gives
        // 232; 200 would give 132 and is raised to 220.
        const qreal bw = std::clamp(w - kFarSide - kNearSide, kInviteMin, kInviteMax);
        const qreal x = f_.mine ? w - kNearSide - bw : kNearSide;
        return QRectF(x, 2, bw, 152);
    }
    qreal height(qreal) const override { return 156; }
    bool still() const override { return true; }
    void paint(QPainter& p, qreal w, const RowState&) const override {
        const QRectF b = box(w);
        const bool dark = f_.dark;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kxBubbleColor(f_.mine, dark));
        p.drawRoundedRect(b, 12, 12);
        // The rest of the card is placed by fixed steps from this inset. Measured from the card's
        // top, the disc spans 36 to 80, the button 90 to 124 and the time 126 to 140, inside the
        // 152 that box returns. A taller part needs box, height and the steps below it changed.
        const QRectF in = b.adjusted(12, 10, -12, -10);
        p.setFont(Kx::font(13, 600));
        p.setPen(Kx::accent());
        p.drawText(QRectF(in.left(), in.top(), in.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, kxElided(header_, Kx::font(13, 600), in.width(), 1));
        const QRectF disc(in.left(), in.top() + 26, 44, 44);
        p.setPen(Qt::NoPen);
        // The group's own colour, as its row and header show it, not one a renamed group would change.
        p.setBrush(pay_.groupID.isEmpty() ? Kx::avatarColor(name_) : Kx::groupColor(-1, pay_.groupID));
        p.drawEllipse(disc);
        p.setPen(Qt::white);
        p.setFont(Kx::font(18, 600));
        p.drawText(disc, Qt::AlignCenter, Kx::initial(name_));
        const qreal tx = disc.right() + 10;
        p.setFont(Kx::font(16, 600));
        p.setPen(inkColor(dark));
        p.drawText(QRectF(tx, disc.top() + 2, in.right() - tx, 22), Qt::AlignLeft | Qt::AlignVCenter, kxElided(name_, Kx::font(16, 600), in.right() - tx, 1));
        p.setFont(Kx::font(13));
        p.setPen(subColor(dark));
        p.drawText(QRectF(tx, disc.top() + 24, in.right() - tx, 18), Qt::AlignLeft | Qt::AlignVCenter, members_);
        const QRectF button(in.left(), disc.bottom() + 10, in.width(), 34);
        p.setPen(Qt::NoPen);
        // A muted button uses the grey text colour at 15% opacity, so it reads as a note. Its area
        // still answers, because hit reports the whole card as the invitation.
        QColor fill = muted_ ? subColor(dark) : Kx::accent();
        if (muted_) fill.setAlphaF(0.15);
        p.setBrush(fill);
        p.drawRoundedRect(button, 8, 8);
        p.setFont(Kx::font(14, 600));
        p.setPen(muted_ ? subColor(dark) : QColor(Qt::white));
        p.drawText(button, Qt::AlignCenter, button_);
        p.setFont(Kx::font(11));
        p.setPen(QColor::fromRgba(kTime));
        p.drawText(QRectF(in.left(), button.bottom() + 2, in.width(), 14), Qt::AlignRight | Qt::AlignVCenter, f_.time);
    }
    RowHit hit(QPointF pos, qreal w) const override { return box(w).contains(pos) ? RowHit{RowHit::Kind::Invite, {}, {}} : RowHit{}; }

private:
    RowFacts f_;
    GroupInvitePayload pay_;
    std::optional<GroupCard> card_;
    bool joined_ = false;
    bool muted_ = false;
    QString header_, name_, members_, button_;
};

// ---- service line ----

class ServiceBody : public RowBody {
public:
    ServiceBody(QString text, bool dark) : text_(std::move(text)), dark_(dark) {}
    // Sizes the plate around the wrapped text. At w = 400 the text may use 400 - 56 - 24 = 320;
    // two lines then give 2 * 18 + 10 = 46 for the plate and 58 for the row with its gaps.
    QRectF plate(qreal w) const {
        const qreal avail = std::max<qreal>(40, w - 2 * kServiceSide);
        const QFont f = Kx::font(kServicePx);
        const qreal lh = std::ceil(kServicePx * kServiceLine);
        const QRectF br = QFontMetricsF(f).boundingRect(QRectF(0, 0, avail - 24, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text_);
        // Turns the measured height back into a line count, because the plate uses its own line
        // height and not the font's. Rounding absorbs small differences in the metrics, and an
        // empty text still gets one line.
        const int lines = std::max(1, int(std::round(br.height() / QFontMetricsF(f).lineSpacing())));
        const qreal pw = std::min(avail, std::ceil(br.width()) + 24);
        return QRectF((w - pw) / 2, kServiceGap, pw, lines * lh + 10);
    }
    qreal height(qreal w) const override { return plate(w).height() + 2 * kServiceGap; }
    QRectF box(qreal w) const override { return plate(w); }
    bool centred() const override { return true; }
    void paint(QPainter& p, qreal w, const RowState&) const override {
        const QRectF r = plate(w);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(dark_ ? kPlateDark : kPlateLight));
        p.drawRoundedRect(r, 12, 12);
        p.setFont(Kx::font(kServicePx));
        p.setPen(subColor(dark_));
        // The insets of 12 and 5 match the 24 and 10 that plate adds. If they differ, the text can
        // wrap at another width than the one it was measured at.
        p.drawText(r.adjusted(12, 5, -12, -5), Qt::AlignCenter | Qt::TextWordWrap, text_);
    }
    RowHit hit(QPointF pos, qreal w) const override { return plate(w).contains(pos) ? RowHit{RowHit::Kind::Content, {}, {}} : RowHit{}; }

private:
    QString text_;
    bool dark_;
};

} // namespace

InviteLook inviteLook(bool mine, bool legacy, bool isPublic, bool joined, bool gone) {
    // Header and button are chosen separately, each by the first condition that holds. For the
    // button, joined comes before gone and gone before the group's type, so a member can still
    // open the chat.
    InviteLook look;
    if (legacy) look.header = mine ? L(QStringLiteral("进群邀请")) : L(QStringLiteral("邀请你加入群聊"));
    else if (isPublic) look.header = L(QStringLiteral("公开群"));
    else look.header = mine ? L(QStringLiteral("私有群邀请")) : L(QStringLiteral("邀请你加入私有群"));
    if (joined) look.button = L(QStringLiteral("已加入，点开查看"));
    // Nobody joins a group that no longer exists, whoever sent the card.
    else if (gone) look.button = L(QStringLiteral("这个群已经解散"));
    else if (isPublic) look.button = L(QStringLiteral("加入群聊"));
    else if (mine) look.button = legacy ? L(QStringLiteral("等待对方确认")) : L(QStringLiteral("等待对方加入"));
    else look.button = L(QStringLiteral("加入"));
    // Muted follows the cases where the button has nothing to join. My own private invitation
    // waits for the other side and is muted, while my own public one still offers to join and is
    // not.
    look.muted = joined || gone || (mine && !isPublic);
    return look;
}

namespace TimelineBodySizes {

// Leaves 36 px of the row free and keeps the result between 60 and 360: 300 gives 264, 500 gives
// 360 and 80 gives 60.
qreal cardLimit(qreal width) { return std::max<qreal>(60, std::min(kCardMaxWidth, width - 36)); }

} // namespace TimelineBodySizes

// Applies to bodies made from now on; rows built earlier keep theirs. With no maker set, media
// messages fall back to a text label.
void setMediaBodyMaker(MediaBodyMaker maker) { mediaMaker() = std::move(maker); }

// Picks the body by testing from the most specific kind to the most general. A test that fails to
// parse its payload falls through to the next one, so a malformed card or invitation still shows
// as something readable. The row must be a valid index into the model's rows, and missing
// callbacks in the inputs count as a plain no.
std::unique_ptr<RowBody> makeRowBody(const TimelineModel& model, int row, const TimelineInputs& in, bool dark, bool withAvatar) {
    const TimelineRow& r = model.rows()[row];
    const TextMessage& m = model.messageOf(r);
    RowFacts f = factsOf(model, r, in, dark, withAvatar);
    if (!m.isService() && m.mediaKind().isEmpty()) {
        if (const auto card = ChannelCard::from(m.card())) return std::make_unique<ChannelCardBody>(f, *card, in);
        // A card is the sender's words: only one the share reader accepts is drawn as a share.
        if (const std::optional<MomentShare> share = MomentShare::from(m.card())) {
            const QString name = in.momentName ? in.momentName(m.card()) : QString();
            return std::make_unique<MomentShareBody>(f, *share, in, name);
        }
    }
    if (isGroupInvite(m)) {
        if (const auto payload = groupInvitePayload(m.text())) {
            const bool joined = in.isJoinedGroup && in.isJoinedGroup(payload->groupID);
            // Being a member overrides the list of gone groups, so a joined group is not shown as
            // dissolved.
            const bool gone = !joined && in.goneGroups.contains(payload->groupID);
            return std::make_unique<InviteBody>(f, *payload, GroupCard::from(m.text()), joined, gone);
        }
    }
    // finalCall has to imply that the message parses as a call record, since the parsed result is
    // used directly.
    if (r.finalCall) return std::make_unique<CallBody>(f, *CallRecord::tryParse(m));
    if (!m.isService() && m.mediaKind() == u"voice") return std::make_unique<CardBody>(CardBody::Kind::Voice, f, QList<TextMessage>{m}, in);
    if (!m.isService() && !m.mediaKind().isEmpty() && mediaMaker()) {
        MediaBodyFacts mf;
        mf.message = m;
        // The album holds indexes into the model's messages. Items are filled in for two or more;
        // a single picture leaves them empty, and the maker then works from the message itself.
        if (r.album.size() >= 2)
            for (int i : r.album) mf.items << model.messages()[i];
        mf.time = f.time;
        mf.mine = f.mine;
        mf.dark = dark;
        mf.withAvatar = withAvatar;
        mf.sender = f.sender;
        mf.role = f.role;
        mf.quoteName = f.quoteName;
        mf.quoteText = f.quoteStamp;
        mf.ticks = f.checks;
        mf.edited = f.edited;
        mf.views = f.views;
        // The caption: the first item with text in an album, else the message's own.
        TextMessage source = m;
        for (const TextMessage& it : mf.items)
            if (!it.text().trimmed().isEmpty()) {
                source = it;
                break;
            }
        if (!source.text().trimmed().isEmpty()) {
            // The mentions are resolved for the message that supplied the caption, which in an
            // album may be another item than the row's own message.
            const MentionView mv = in.mentionView ? in.mentionView(source) : MentionView{{}, {}, source.text()};
            mf.caption = mv.text;
            mf.mentionRanges = mv.ranges;
            mf.mentionIds = mv.ids;
        }
        if (in.onOpenMember) mf.onMention = in.onOpenMember;
        mf.owner = in.mediaOwner;
        mf.refresh = in.onMediaResult;
        mf.repaint = in.onMediaFrame;
        // A maker may decline by returning null, and the message then goes on to the text bubble
        // below.
        if (std::unique_ptr<MediaBody> body = mediaMaker()(mf)) return std::make_unique<MediaRowBody>(std::move(body));
    }
    if (!m.isService()) {
        // A quote can be followed if it has text and that text is not the notice of a deleted
        // original. The notice is recognised by comparing localised strings, so it must be written
        // with the same key wherever quoteStamp is set.
        const bool quoteTaps = !r.quoteStamp.isEmpty() && r.quoteStamp != L(QStringLiteral("原消息已删除"));
        // Without the media views (a list made on its own) a media message reads as its label.
        if (!m.mediaKind().isEmpty() && m.text().trimmed().isEmpty()) {
            // The inputs are copied so that the mention view can be replaced by one that returns
            // the media label. The copy may die at the end of this block because TextBody reads
            // its inputs in the constructor and does not keep a reference.
            TimelineInputs labelled = in;
            labelled.mentionView = [](const TextMessage& t) { return MentionView{{}, {}, t.mediaLabel()}; };
            return std::make_unique<TextBody>(f, labelled, quoteTaps);
        }
        return std::make_unique<TextBody>(f, in, quoteTaps);
    }
    return std::make_unique<ServiceBody>(serviceNoticeLabel(m), dark);
}

// Gives a quick height from message fields and constants, without text layout. It may be off by
// some pixels, but a change to the fixed heights above should be repeated here so that the guess
// stays close.
qreal estimateBody(const TimelineModel& model, const TimelineRow& r, qreal width) {
    const TextMessage& m = model.messageOf(r);
    if (r.finalCall) return 62;
    if (m.isService()) return 44;
    if (!m.mediaKind().isEmpty()) {
        if (m.mediaKind() == u"voice") return 70;
        if (r.album.size() >= 2) {
            // Two pictures are taken as half as high as the album is wide, larger albums as
            // square. At a width of 400 that is 332, giving 166 + 12 = 178 for two items and 344
            // for three or more.
            const qreal w = std::clamp(width - 68, 160.0, 340.0);
            return w * (r.album.size() <= 2 ? 0.5 : 1.0) + 12;
        }
        if (m.mediaKind() == u"image" || m.mediaKind() == u"video") {
            // The size stated in the message comes first, then a ratio the media cache has
            // learned, then 4:3. Both sides must be positive, which also avoids dividing by zero.
            const double ratio = m.mediaWidth() > 0 && m.mediaHeight() > 0 ? double(m.mediaWidth()) / double(m.mediaHeight())
                                                                            : VisualMedia::instance().ratioOf(mediaCacheKey(m)).value_or(4.0 / 3.0);
            return visualBoxSize(ratio, int(std::max(140.0, width - 68))).height() + (m.text().trimmed().isEmpty() ? 8 : 40);
        }
        return 80;
    }
    // Text: about one CJK character per 15.5 px, a Latin one per 8 px, on lines of the bubble's
    // inner width.
    const qreal inner = std::max<qreal>(40, std::min<qreal>(M::maxWidth, width - M::marginNear - M::marginFar) - 2 * M::padH);
    qreal lineW = 0;
    int lines = 1;
    // Walks UTF-16 units, so a character outside the basic plane counts as two wide ones. With an
    // inner width of 310, twenty CJK characters fill a line exactly and the twenty-first starts
    // the next. The character that overflows is not carried over, which is close enough for a
    // guess.
    for (QChar c : m.text()) {
        if (c == u'\n') {
            ++lines;
            lineW = 0;
            continue;
        }
        lineW += c.unicode() >= 0x2E80 ? 15.5 : 8;
        if (lineW > inner) {
            ++lines;
            lineW = 0;
        }
    }
    if (lineW + 50 > inner && lines > 0) ++lines;   // the stamp moves to a line of its own
    qreal h = lines * std::ceil(M::bodyPx * M::bodyLine) + M::padTop + M::padBottom + 2 * M::marginV;
    // Room for the sender line, which a group shows above messages from others. A quote with text
    // adds 48, and one with just a name adds 20.
    if (model.chat().isGroup && !r.mine) h += 20;
    if (!m.quoteText().isEmpty()) h += 48;
    else if (!m.quoteName().isEmpty()) h += 20;
    return h;
}

} // namespace qz
