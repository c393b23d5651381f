// The conversation's header (back with the unread badge, avatar, title block, more), the
// selection header and the bottom bars of read-only chats and of selection mode.

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "chat/emoji_text.h"
#include "conversation_parts.h"
#include "kit/kx_focus.h"
#include "kit/kx_style.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"
#include "kit/stamped_text.h"
#include "typing_line.h"

namespace qz::conversation_detail {

namespace {
// Both headers take this height, so the normal header and the selection header are equally tall.
constexpr int kHeaderHeight = 54;
constexpr QRgb kSavedBlue = 0xFF3390EC;
constexpr QRgb kAnnounceBlue = 0xFF1E88E5;
constexpr QRgb kOnlineDark = 0xFF5EB5F7;
constexpr QRgb kOnlineLight = 0xFF3390EC;
constexpr QRgb kSelectionGrey = 0xFF2B7FDB;
// The preset avatar colours by a chat's colour index.
constexpr QRgb kPresets[] = {0xFFE17076, 0xFFFAA774, 0xFFA695E7, 0xFF7BC862, 0xFF6EC9CB, 0xFF65AADD, 0xFFEE7AAE};

// Wraps a constant as a Colour that ignores the widget. QColor::fromRgba keeps the alpha byte, so
// a value must carry its own FF to be opaque.
Colour fixed(QRgb c) {
    return [c](const QWidget*) { return QColor::fromRgba(c); };
}
// Returns a function rather than a colour, so the shade is looked up for the widget at each paint
// and a theme change needs no new call to apply().
Colour headerSub() {
    return [](const QWidget* w) { return Kx::sub(w); };
}
Colour ink() {
    return [](const QWidget* w) { return Kx::ink(w); };
}

// A read-only chat with no channel id that is not the saved chat. HeaderAvatar::apply() reaches
// "announce" by the same three conditions; keep both in step, or the star after the title and the
// megaphone disc would disagree.
bool isAnnouncements(const ConversationInputs& in) { return in.readOnly && in.channelId.isEmpty() && !in.isSaved; }
} // namespace

// ---- IconButton ----

IconButton::IconButton(ChatGlyph glyph, int box, qreal glyphPx, Colour color, QWidget* parent)
    : KxHoverButton(parent), glyph_(glyph), box_(box), glyphPx_(glyphPx), color_(std::move(color)) {
    // Reached by Tab; a click leaves the keyboard where it was (in the composer, say).
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(box, box);
}

void IconButton::setGlyph(ChatGlyph glyph) {
    if (glyph == glyph_) return;
    glyph_ = glyph;
    update();
}

// Set again at every change of the account: a repaint only when what shows differs.
void IconButton::setDisc(std::optional<QColor> color, qreal diameter) {
    // The diameter counts only while there is a disc: going from none to none with another
    // diameter changes nothing on screen and returns early.
    if (color == disc_ && (!color || diameter == discDiameter_)) return;
    disc_ = color;
    discDiameter_ = diameter;
    update();
}

void IconButton::setGlyphColor(Colour color) {
    // Two std::function values cannot be compared, so the colours they give for this widget now
    // are compared instead. The new function is stored even when they match, because it may answer
    // differently under another theme.
    const QColor before = color_ ? color_(this) : QColor();
    color_ = std::move(color);
    if ((color_ ? color_(this) : QColor()) != before) update();
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // A disc takes the place of the hover circle, so a button with a disc looks the same under the
    // pointer. Without one the circle stays 2 px inside the box: a 44 px button gets a radius of
    // 20, a 48 px one 22.
    if (disc_) {
        p.setPen(Qt::NoPen);
        p.setBrush(*disc_);
        p.drawEllipse(c, discDiameter_ / 2, discDiameter_ / 2);
    } else if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::hover(this));
        const qreal r = std::min(width(), height()) / 2.0 - 2;
        p.drawEllipse(c, r, r);
    }
    paintChatGlyph(p, glyph_, QRectF(c.x() - glyphPx_ / 2, c.y() - glyphPx_ / 2, glyphPx_, glyphPx_), color_(this));
}

// ---- BackArea ----

BackArea::BackArea(QWidget* parent) : KxHoverButton(parent) {
    setObjectName(QStringLiteral("ConversationBack"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(56, 48);
}

void BackArea::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    update();
}

void BackArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::hover(this));
        // The hover circle is centred on the arrow at (24, 24), not on the 56 px wide widget; the
        // extra width on the right is room for the badge.
        p.drawEllipse(QPointF(24, 24), 20, 20);
    }
    paintChatGlyph(p, ChatGlyph::Back, QRectF(12, 12, 24, 24), Kx::ink(this));
    const QString text = badge();
    if (text.isEmpty()) return;
    const QFont f = Kx::font(11, 700);
    // The pill is at least as wide as it is high, so a short count gives a circle: a text 7 px
    // wide needs 17 and gets 18, one 14 px wide gets 24. It starts at x = 28 and grows to the
    // right, with 28 px until the widget's edge cuts it off.
    const qreal w = std::max<qreal>(18, QFontMetricsF(f).horizontalAdvance(text) + 10);
    const QRectF pill(28, 6, w, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::danger());
    p.drawRoundedRect(pill, 9, 9);
    p.setPen(Qt::white);
    p.setFont(f);
    p.drawText(pill, Qt::AlignCenter, text);
}

// ---- HeaderAvatar ----

HeaderAvatar::HeaderAvatar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HeaderAvatar"));
    setFixedSize(43, 43);
    setCursor(Qt::PointingHandCursor);
}

// Runs on every refresh, so the child widgets are replaced only when something they show has
// changed: the avatar is guarded by key_, the badge by badgeDays_. The saved chat wins over the
// other kinds; a chat that can be written to, or that has a channel id, gets a real avatar; the
// rest is "announce".
void HeaderAvatar::apply(const ConversationInputs& in) {
    const QString kind = in.isSaved ? QStringLiteral("saved")
                         : (!in.readOnly || !in.channelId.isEmpty()) ? QStringLiteral("avatar")
                                                                     : QStringLiteral("announce");
    // An index outside the table enters the key as -1 and leaves the avatar's colour field unset.
    // With seven presets, a change from 7 to 9 therefore rebuilds nothing, while 6 to 7 does.
    const bool preset = in.color >= 0 && in.color < int(std::size(kPresets));
    const QString key = kind + u'\n' + in.title + u'\n' + in.face + u'\n' + QString::number(preset ? in.color : -1);
    if (key != key_) {
        key_ = key;
        kind_ = kind;
        delete avatar_;
        avatar_ = nullptr;
        if (kind == QStringLiteral("avatar")) {
            KxAvatar::Fields f{.name = in.title, .radius = 20, .faceURL = in.face};
            if (preset) f.color = QColor::fromRgba(kPresets[in.color]);
            avatar_ = new KxAvatar(f, this);
            avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
            avatar_->setGeometry(0, 0, 40, 40);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly; the same goes for the badge below.
            avatar_->show();
        }
        update();
    }
    if (in.autoDeleteDays != badgeDays_) {
        badgeDays_ = in.autoDeleteDays;
        delete badge_;
        badge_ = nullptr;
        if (badgeDays_ > 0) {
            badge_ = new AutoDeleteBadge(badgeDays_, false, this);
            badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
            const QSize s = badge_->sizeHint();
            // Puts the badge in the bottom right corner of the 43 px widget, so it reaches 3 px
            // past the 40 px avatar.
            badge_->setGeometry(43 - s.width(), 43 - s.height(), s.width(), s.height());
            badge_->show();
        }
    }
    // A rebuilt avatar is a newer child and would be stacked over a badge kept from an earlier
    // call, so the badge is brought back to the front each time.
    if (badge_) badge_->raise();
}

void HeaderAvatar::paintEvent(QPaintEvent*) {
    // For this kind the KxAvatar child does the painting; only the saved and announcement discs
    // are drawn here.
    if (kind_ == QStringLiteral("avatar")) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kind_ == QStringLiteral("saved") ? kSavedBlue : kAnnounceBlue));
    p.drawEllipse(QRectF(0, 0, 40, 40));
    paintChatGlyph(p, kind_ == QStringLiteral("saved") ? ChatGlyph::Folder : ChatGlyph::Megaphone, QRectF(9, 9, 22, 22),
                   Qt::white);
}

// QWidget's default handler ignores a press, which would then pass on to the header bar; accepting
// it ends it here.
void HeaderAvatar::mousePressEvent(QMouseEvent* e) { e->accept(); }

void HeaderAvatar::mouseReleaseEvent(QMouseEvent* e) {
    // The widget that got the press also gets the release, even when the pointer has moved off it,
    // so the position is checked: dragging away before letting go cancels the tap.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    // The badge and the avatar ignore the mouse, so their clicks arrive here and are told apart by
    // position. A tap on the badge never falls through to onTap, even when onBadge is not set.
    if (badge_ && badge_->geometry().contains(e->position().toPoint())) {
        if (onBadge) onBadge();
        return;
    }
    if (onTap) onTap();
}

// ---- LinkLine ----

LinkLine::LinkLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LinkLine"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(17);
    // A Tab stop only while it offers the retry: Enter or Space retries, as a click does.
    kxTabStop(this, [this] {
        if (failed_ && onRetry_) onRetry_();
    });
    // Starts outside the Tab order; apply() lets the line in while it shows a failure that has a
    // retry callback.
    setFocusPolicy(Qt::NoFocus);
}

void LinkLine::apply(const QString& text, bool failed, std::function<void()> onRetry) {
    text_ = text;
    failed_ = failed;
    onRetry_ = std::move(onRetry);
    setCursor(failed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Tests the member, not the parameter, which has just been moved from and can no longer be
    // relied on.
    setFocusPolicy(failed && onRetry_ ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void LinkLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal mid = height() / 2.0;
    qreal x = 0;
    if (failed_) {
        paintChatGlyph(p, ChatGlyph::Refresh, QRectF(0, mid - 7, 14, 14), Kx::danger());
        x = 14;
    } else {
        p.setPen(QPen(Kx::accent(), 1.6, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // one starts at the top and runs 270 degrees through the left and the bottom, leaving the
        // upper right quarter open.
        p.drawArc(QRectF(1, mid - 5, 10, 10), 90 * 16, 270 * 16);
        x = 10;
    }
    x += 5;
    const QFont f = Kx::font(13, failed_ ? 500 : 400);
    p.setFont(f);
    p.setPen(failed_ ? Kx::danger() : Kx::sub(this));
    // The text starts at 19 px after the retry glyph (14 + 5) or at 15 px after the arc (10 + 5).
    // The room is held at zero or more for a line narrower than that.
    const QString shown = QFontMetricsF(f).elidedText(text_, Qt::ElideRight, std::max<qreal>(0, width() - x));
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

void LinkLine::mouseReleaseEvent(QMouseEvent* e) {
    if (failed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onRetry_) {
        e->accept();
        onRetry_();
        return;
    }
    // Any other release is passed up to the parents, so a click on a line without a retry still
    // reaches HeaderBar::mouseReleaseEvent() and opens the chat's page. The retry accepts its
    // event so that it does not do both.
    e->ignore();
}

// ---- LineLabel ----

LineLabel::LineLabel(qreal px, int weight, QWidget* parent)
    : QWidget(parent), px_(px), weight_(weight), color_(ink()) {
    // With the Ignored policy the layout pays no heed to the text's width, so a long title cannot
    // push its neighbours aside; paintEvent() shortens it to the width it gets. The height follows
    // the font size: 16 px gives 22, 13 px gives 18.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(px * 1.35)));
    // Clicks go through to the widget underneath, which lets the title block and the bottom bar
    // treat their whole area as one target.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}
void LineLabel::setWeight(int weight) {
    if (weight == weight_) return;
    weight_ = weight;
    update();
}
// The header sets its lines again at every change of the account: a line repaints only when what
// it shows differs (the colour as the theme gives it now; a new theme repaints everything).
void LineLabel::setColor(Colour color) {
    const QColor before = color_ ? color_(this) : QColor();
    color_ = std::move(color);
    if ((color_ ? color_(this) : QColor()) != before) update();
}
void LineLabel::setMark(std::optional<ChatGlyph> glyph, Colour color) {
    const QColor before = mark_ && markColor_ ? markColor_(this) : QColor();
    // With no glyph before or after, the colour is not compared, so clearing an absent mark costs
    // no repaint. The mark's colour is only asked for while a mark is set, which is why an empty
    // Colour may come with no glyph.
    const bool same = glyph == mark_ && (!glyph || (color ? color(this) : QColor()) == before);
    mark_ = glyph;
    markColor_ = std::move(color);
    if (!same) update();
}

QSize LineLabel::sizeHint() const {
    return {int(QFontMetricsF(Kx::font(px_, weight_)).horizontalAdvance(text_)) + (mark_ ? int(px_) + 4 : 0), height()};
}
QSize LineLabel::minimumSizeHint() const { return {0, height()}; }

void LineLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = Kx::font(px_, weight_);
    // The mark's space is taken off before the text is shortened, so a long title cannot push it
    // out: at 16 px in a 200 px label the mark reserves 20 and the text gets 180.
    const qreal markRoom = mark_ ? px_ + 4 : 0;
    const qreal room = std::max<qreal>(0, width() - markRoom);
    const QFontMetricsF fm(f);
    const QString shown = fm.elidedText(text_, Qt::ElideRight, room);
    QTextCharFormat style;
    style.setFont(f);
    style.setForeground(color_(this));
    KxTextLayout layout(emojiSpans(shown, style), style, 1.2);
    layout.layout(kUnbounded);
    const qreal y = (height() - layout.height()) / 2;
    const qreal x0 = centred_ ? std::max<qreal>(0, (room - layout.contentWidth()) / 2) : 0;
    p.save();
    // The text is shortened by the metrics of the plain font, but the layout sets emoji in their
    // own font and may come out wider. The clip keeps that excess off the mark, and the min()
    // below places the mark no further right than the text's room.
    p.setClipRect(QRectF(0, 0, room + 1, height()));
    layout.draw(p, QPointF(x0, y));
    p.restore();
    if (mark_) {
        const qreal x = x0 + std::min<qreal>(layout.contentWidth(), room) + 4;
        paintChatGlyph(p, *mark_, QRectF(x, (height() - px_) / 2, px_, px_), markColor_(this));
    }
}

// ---- HeaderBar ----

HeaderBar::HeaderBar(Conversation* view) : QWidget(view), view_(view) {
    setObjectName(QStringLiteral("ConversationHeader"));
    setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);
    backSpacer_ = new QWidget(this);
    backSpacer_->setFixedWidth(14);
    back_ = new BackArea(this);
    avatar_ = new HeaderAvatar(this);
    titleBlock_ = new QWidget(this);
    titleBlock_->setObjectName(QStringLiteral("TitleBlock"));
    titleBlock_->setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(titleBlock_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    title_ = new LineLabel(16, 600, titleBlock_);
    title_->setObjectName(QStringLiteral("Title"));
    auto* secondHolder = new QWidget(titleBlock_);
    second_ = new QStackedLayout(secondHolder);
    link_ = new LinkLine(secondHolder);
    typing_ = new TypingLine(secondHolder);
    typing_->setObjectName(QStringLiteral("TypingLine"));
    subtitle_ = new LineLabel(13, 400, secondHolder);
    subtitle_->setObjectName(QStringLiteral("Subtitle"));
    second_->addWidget(link_);
    second_->addWidget(typing_);
    second_->addWidget(subtitle_);
    // A fixed height for all three alternatives keeps the title from moving when the second line
    // changes kind. The title's 22 px, the gap of 1 and these 18 make 41 of the header's 54.
    secondHolder->setFixedHeight(18);
    col->addStretch();
    col->addWidget(title_);
    col->addWidget(secondHolder);
    col->addStretch();
    more_ = new IconButton(ChatGlyph::More, 44, 22, headerSub(), this);
    more_->setObjectName(QStringLiteral("MoreButton"));

    row->addWidget(backSpacer_);
    row->addWidget(back_);
    row->addWidget(avatar_, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    row->addWidget(titleBlock_, 1);
    row->addWidget(more_, 0, Qt::AlignVCenter);

    // The callbacks here are looked up in the view's inputs at the moment of the click rather than
    // captured, so a click uses the current ones and an unset one does nothing.
    connect(back_, &QAbstractButton::clicked, this, [this] {
        if (view_->inputs().onBack) view_->inputs().onBack();
    });
    avatar_->onTap = [this] {
        if (view_->inputs().onOpenInfo) view_->inputs().onOpenInfo();
    };
    // Gives the avatar a keyboard route to the same action as a click on it; the badge's action is
    // not reached this way.
    kxTabStop(avatar_, [this] {
        if (avatar_->onTap) avatar_->onTap();
    });
    avatar_->onBadge = [this] {
        if (view_->inputs().onOpenAutoDelete) view_->inputs().onOpenAutoDelete();
    };
    connect(more_, &QAbstractButton::clicked, this, [this] {
        if (!more_->isVisible() || !view_->inputs().onChatMenu) return;
        // The menu callback gets the button's rectangle in screen coordinates.
        view_->inputs().onChatMenu(QRect(more_->mapToGlobal(QPoint(0, 0)), more_->size()));
    });
}

// Fills the header from the inputs. The second line shows one thing at a time: the connection
// state first, then who is typing, then the subtitle. Within the connection state a failure beats
// connecting, which beats syncing, so a failed link during a sync with someone typing shows the
// failure and its retry.
void HeaderBar::apply(const ConversationInputs& in) {
    const bool back = bool(in.onBack);
    // The 14 px spacer stands in for the back area, so the avatar keeps a left margin when there
    // is nothing to go back to.
    backSpacer_->setVisible(!back);
    back_->setVisible(back);
    back_->setCount(in.otherUnread);
    avatar_->apply(in);

    title_->setText(in.title);
    title_->setColor(isDeletedName(in.title) ? fixed(0xFF9AA4AE) : ink());
    if (isAnnouncements(in) || in.isSaved) title_->setMark(ChatGlyph::Star, fixed(0xFF3390EC));
    else if (!in.channelId.isEmpty()) title_->setMark(ChatGlyph::MegaphoneOutline, headerSub());
    else title_->setMark(std::nullopt, {});

    QString linkText;
    if (in.link == LinkState::failed) linkText = L(QStringLiteral("网络异常"));
    else if (in.link == LinkState::connecting) linkText = L(QStringLiteral("连接中…"));
    else if (in.syncing) linkText = L(QStringLiteral("收取中…"));
    if (!linkText.isEmpty()) {
        lineKind_ = QStringLiteral("link");
        link_->apply(linkText, in.link == LinkState::failed, in.onRetryLink);
        second_->setCurrentWidget(link_);
    } else if (!in.typingNames.isEmpty()) {
        lineKind_ = QStringLiteral("typing");
        typing_->setNames(in.typingNames);
        typing_->setFontSize(13);
        second_->setCurrentWidget(typing_);
    } else {
        lineKind_ = QStringLiteral("subtitle");
        subtitle_->setText(in.subtitle);
        subtitle_->setWeight(in.peerOnline ? 500 : 400);
        if (in.peerOnline) subtitle_->setColor([](const QWidget* w) { return QColor::fromRgba(Kx::darkOf(w) ? kOnlineDark : kOnlineLight); });
        else subtitle_->setColor(headerSub());
        second_->setCurrentWidget(subtitle_);
    }
    more_->setToolTip(L(QStringLiteral("更多")));
}

// Presses the title block and its lines do not handle travel up to here and stop, instead of going
// on to the conversation view.
void HeaderBar::mousePressEvent(QMouseEvent* e) { e->accept(); }

void HeaderBar::mouseReleaseEvent(QMouseEvent* e) {
    // The title block (and the lines in it) opens the chat's page.
    if (e->button() == Qt::LeftButton && titleBlock_->geometry().contains(e->position().toPoint()) &&
        view_->inputs().onOpenInfo)
        view_->inputs().onOpenInfo();
}

// ---- SelectionHeader ----

SelectionHeader::SelectionHeader(Conversation* view) : QWidget(view), view_(view) {
    setObjectName(QStringLiteral("SelectionHeader"));
    setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    auto* close = new IconButton(ChatGlyph::Close, 48, 22, ink(), this);
    close->setObjectName(QStringLiteral("ClearSelection"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (view_->inputs().onClearSelection) view_->inputs().onClearSelection();
    });
    label_ = new LineLabel(16, 600, this);
    label_->setCentred(true);
    row->addWidget(close);
    row->addWidget(label_, 1);
    // Matches the close button's 48 px on the other side, so the label is centred in the bar and
    // not just in the space left over.
    row->addSpacing(48);
}

void SelectionHeader::apply(const ConversationInputs& in) {
    label_->setText(L(QStringLiteral("已选择 %s 条消息"), int(in.selected.size())));
    // The button is found by the object name given in the constructor and used without a null
    // check, so the two names must stay the same.
    findChild<IconButton*>(QStringLiteral("ClearSelection"))->setToolTip(L(QStringLiteral("取消")));
    update();
}

QString SelectionHeader::text() const { return label_->text(); }

// ---- BottomBar ----

BottomBar::BottomBar(Conversation* view) : QWidget(view), view_(view) {
    setObjectName(QStringLiteral("BottomBar"));
    auto* row = new QHBoxLayout(this);
    // The top margin of 1 px keeps the contents clear of the separator that paintEvent() draws
    // there.
    row->setContentsMargins(4, 1, 4, 0);
    delete_ = new IconButton(ChatGlyph::Delete, 48, 24, fixed(0xFFE53935), this);
    delete_->setObjectName(QStringLiteral("DeleteSelected"));
    forward_ = new IconButton(ChatGlyph::Forward, 48, 24, headerSub(), this);
    forward_->setObjectName(QStringLiteral("ForwardSelected"));
    label_ = new LineLabel(16, 400, this);
    label_->setCentred(true);
    row->addWidget(delete_);
    row->addWidget(label_, 1);
    row->addWidget(forward_);
    connect(delete_, &QAbstractButton::clicked, this, [this] {
        if (view_->inputs().onDeleteSelected) view_->inputs().onDeleteSelected();
    });
    connect(forward_, &QAbstractButton::clicked, this, [this] {
        if (view_->inputs().onForwardSelected) view_->inputs().onForwardSelected();
    });
}

// One bar serves both modes, so this and showSelection() must each set whatever the other changes:
// height, buttons, weight, colour, text and cursor. Anything set in only one of them would linger
// after a switch.
void BottomBar::showReadOnly(const ConversationInputs& in) {
    readOnly_ = true;
    setFixedHeight(53);
    delete_->hide();
    forward_->hide();
    label_->setWeight(600);
    label_->setColor(fixed(0xFF3390EC));
    // The order matches mouseReleaseEvent(), where joining also comes before the header action;
    // change them together so that a tap does what the label says.
    if (in.onJoinPreview) label_->setText(L(QStringLiteral("加入频道")));
    else label_->setText(in.muted ? L(QStringLiteral("打开通知")) : L(QStringLiteral("免打扰")));
    setCursor(Qt::PointingHandCursor);
    update();
}

void BottomBar::showSelection(const ConversationInputs& in) {
    readOnly_ = false;
    setFixedHeight(57);
    delete_->show();
    forward_->show();
    delete_->setToolTip(L(QStringLiteral("删除")));
    forward_->setToolTip(L(QStringLiteral("转发")));
    label_->setWeight(400);
    label_->setColor(ink());
    label_->setText(L(QStringLiteral("已选择 %s 条消息"), int(in.selected.size())));
    unsetCursor();
    update();
}

QString BottomBar::label() const { return label_->text(); }

void BottomBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
    p.fillRect(QRect(0, 0, width(), 1), Kx::line(this));
}

void BottomBar::mousePressEvent(QMouseEvent* e) { e->accept(); }

void BottomBar::mouseReleaseEvent(QMouseEvent* e) {
    // In selection mode the bar itself is inert and only its two buttons act. In read-only mode
    // the whole bar is the button, and a release outside it cancels.
    if (!readOnly_ || e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    const ConversationInputs& in = view_->inputs();
    if (in.onJoinPreview) in.onJoinPreview();
    else if (in.onHeaderAction) in.onHeaderAction();
}

} // namespace qz::conversation_detail
