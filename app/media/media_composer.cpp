/*
 * Shows picked files for sending, as a centred card when compact or as a full page, and hands the
 * user's actions to a ComposerModel. Clicks, caption text and the card's Enter go to the model;
 * its changed signal runs refresh(), which reads the current draft back into the widgets, aims the
 * preview box and places the card. The model reaches pages, players, toasts and closing through
 * Host, which hides the view while an edit page is open. open() is the way in: it builds and fills
 * the view before it starts the model.
 */
#include "media_composer.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/media_export_io.h"
#include "bridge/video_source_io.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"
#include "media/media_composer_parts.h"

namespace qz {

using namespace composer_colors;

namespace {

constexpr QRgb kComposerBarrier = 0x8A000000; // 54 % black
constexpr int kComposerBoxMs = 160;
constexpr int kComposerHeader = 52;

// The card's surface: rounded in the card layout, the whole page full screen.
class ComposerSurface : public QWidget {
public:
    ComposerSurface(bool rounded, QWidget* parent) : QWidget(parent), rounded_(rounded) {
        setObjectName(QStringLiteral("ComposerCard"));
        // A click on the card's free space takes the keyboard from the caption (and so closes an
        // open emoji grid).
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The full page takes kPage, the same colour the constructor gives the overlay behind it;
        // the card takes kPanel to stand out from the dark barrier.
        p.setBrush(QColor::fromRgba(rounded_ ? kPanel : kPage));
        if (rounded_) p.drawRoundedRect(QRectF(rect()), 18, 18);
        else p.drawRect(rect());
    }

private:
    bool rounded_;
};

// Every name other than markup and crop gets the trim label, and composerToolGlyph() falls through
// the same way, so a further tool needs a case in both.
QString composerToolLabel(const QString& tool) {
    if (tool == u"markup") return L(QStringLiteral("批注"));
    if (tool == u"crop") return L(QStringLiteral("裁剪"));
    return L(QStringLiteral("剪辑"));
}

QString composerToolGlyph(const QString& tool) {
    if (tool == u"markup") return QStringLiteral("brush");
    if (tool == u"crop") return QStringLiteral("crop");
    return QStringLiteral("scissors");
}

} // namespace

// ---- what the composer asks of the app

class MediaComposer::Host : public ComposerHost {
public:
    explicit Host(MediaComposer* view) : view_(view) {}

    // The view can be destroyed while the page is open, and this host, which it owns, with it. So
    // the pointer is copied into the coroutine's own frame, and after the co_await only that copy
    // is tested and used, no member. The result goes back to the caller even when the view is
    // gone. markup() and trimPage() follow the same pattern.
    QCoro::Task<std::optional<QByteArray>> frameCrop(QByteArray bytes) override {
        QPointer<MediaComposer> view = view_;
        view->stepAside(true);
        FrameCropPageArgs args{std::move(bytes)};
        std::optional<QByteArray> png = co_await openFrameCropPage(std::move(args));
        if (view) view->stepAside(false);
        co_return png;
    }
    QCoro::Task<std::optional<QByteArray>> markup(QByteArray bytes) override {
        QPointer<MediaComposer> view = view_;
        view->stepAside(true);
        MarkupPageArgs args{std::move(bytes)};
        std::optional<QByteArray> png = co_await openMarkupPage(std::move(args));
        if (view) view->stepAside(false);
        co_return png;
    }
    QCoro::Task<std::optional<TrimmedClip>> trimPage(VideoTrimPageArgs args) override {
        QPointer<MediaComposer> view = view_;
        view->stepAside(true);
        std::optional<TrimmedClip> clip = co_await openVideoTrimPage(std::move(args));
        if (view) view->stepAside(false);
        co_return clip;
    }
    // Opens no page, so the view stays on screen while the clip is made. The qz:: prefix is
    // needed: a plain trimClip would find this member first and call itself without end.
    QCoro::Task<std::optional<TrimmedClip>> trimClip(QString path, int startMs, int endMs, bool mute, QString quality) override {
        std::optional<TrimmedClip> clip = co_await qz::trimClip(std::move(path), startMs, endMs, mute, std::move(quality));
        co_return clip;
    }
    std::unique_ptr<VideoController> player(const QString& path) override { return controllerForPath(path); }
    // The toast is given to the composer's parent, not to the composer, which may be hidden or
    // about to close.
    void toast(const QString& text) override {
        if (view_ && view_->parentWidget()) showCenterToast(view_->parentWidget(), text);
    }
    void close() override {
        if (view_) view_->finish();
    }

private:
    QPointer<MediaComposer> view_;
};

// ---- the view

MediaComposer* MediaComposer::open(QWidget* context, QList<PickedFile> files, bool compact, ComposerModel::Send onSend) {
    // Gives null when there is no window to cover or no file to show. The empty list is turned
    // away before anything is built because refresh() reads the model's current draft.
    QWidget* window = context ? context->window() : nullptr;
    if (!window || files.isEmpty()) return nullptr;
    auto* answer = new KxAnswer;
    auto* composer = new MediaComposer(window, answer, std::move(files), compact, std::move(onSend));
    // The answer has to exist before the composer, whose constructor takes it; from here the
    // composer is its parent and deletes it.
    answer->setParent(composer);
    composer->showOver();
    composer->refresh();
    composer->caption_->setFocus();
    composer->model_->start();
    return composer;
}

MediaComposer::MediaComposer(QWidget* window, KxAnswer* answer, QList<PickedFile> files, bool compact, ComposerModel::Send onSend)
    : KxOverlay(window, answer, QColor::fromRgba(compact ? kComposerBarrier : kPage), false), compact_(compact),
      host_(std::make_unique<Host>(this)) {
    setObjectName(QStringLiteral("MediaComposer"));
    // The order matters: host_ is already set in the initialiser list, since the model takes its
    // raw pointer; build() connects buttons to the model, so it needs model_; and changed is
    // connected last, when the widgets refresh() touches exist.
    model_ = new ComposerModel(std::move(files), compact, std::move(onSend), host_.get(), this);
    build();
    connect(model_, &ComposerModel::changed, this, &MediaComposer::refresh);
}

// As a child object the model would otherwise be deleted by the QObject base, which runs after the
// members, host_ among them, are destroyed.
MediaComposer::~MediaComposer() {
    // The drafts and the player go before the host they talk to.
    delete model_;
    // refresh() and showMore() test for null and return early once the model is gone.
    model_ = nullptr;
}

void MediaComposer::build() {
    card_ = new ComposerSurface(compact_, this);
    auto* outer = new QVBoxLayout(card_);
    outer->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("ComposerBody"));
    body_->setFocusPolicy(Qt::ClickFocus);
    if (compact_) {
        // The card scrolls its content when the window is too low for it.
        scroll_ = new QScrollArea(card_);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Scroll area, viewport and content are all see-through, so the rounded panel painted by
        // ComposerSurface shows behind them instead of a square background.
        scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        scroll_->viewport()->setAutoFillBackground(false);
        scroll_->setWidget(body_);
        outer->addWidget(scroll_);
    } else {
        outer->addWidget(body_);
    }
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(12, 0, 12, 12);
    column->setSpacing(8);

    // Header: close, the title centred in the free width, the tools.
    auto* header = new QWidget;
    header->setFixedHeight(kComposerHeader);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    close_ = new ComposerButton(QStringLiteral("close"), ComposerButton::plain, header);
    close_->setObjectName(QStringLiteral("ComposerClose"));
    close_->setFixedSize(48, 48);
    if (compact_) close_->setToolTip(L(QStringLiteral("关闭")));
    connect(close_, &QAbstractButton::clicked, model_, &ComposerModel::close);
    row->addWidget(close_);
    title_ = new QLabel(header);
    title_->setObjectName(QStringLiteral("ComposerTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(Kx::font(16, 600));
    title_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    row->addWidget(title_, 1);
    if (compact_) {
        more_ = new ComposerButton(QStringLiteral("dots"), ComposerButton::plain, header);
        more_->setObjectName(QStringLiteral("ComposerMore"));
        more_->setFixedSize(48, 48);
        more_->setToolTip(L(QStringLiteral("更多")));
        connect(more_, &QAbstractButton::clicked, this, &MediaComposer::showMore);
        row->addWidget(more_);
        // Without tools the menu's place stays, so the title stays centred.
        moreSpace_ = new QWidget(header);
        moreSpace_->setFixedSize(48, 48);
        row->addWidget(moreSpace_);
    } else {
        // Only the full page fills tools_; the card offers the same tools through showMore(). All
        // three buttons are made once, and refresh() shows those that fit the current draft by
        // reading the tool name back out of the object name, so the prefix must stay the same
        // there and in toolButton().
        for (const QString& tool : {QStringLiteral("markup"), QStringLiteral("crop"), QStringLiteral("trim")}) {
            auto* b = new ComposerButton(composerToolGlyph(tool), ComposerButton::plain, header);
            b->setObjectName(QStringLiteral("ComposerTool_") + tool);
            if (tool == u"trim") b->setLabel(composerToolLabel(tool));
            else b->setToolTip(composerToolLabel(tool));
            b->setFixedHeight(48);
            if (tool != u"trim") b->setFixedWidth(48);
            // Crop and trim share ComposerModel::crop; showMore() makes the same choice for its
            // menu.
            connect(b, &QAbstractButton::clicked, model_, tool == u"markup" ? &ComposerModel::markup : &ComposerModel::crop);
            tools_ << b;
            row->addWidget(b);
        }
    }
    column->addWidget(header);

    box_ = new QWidget;
    box_->setObjectName(QStringLiteral("ComposerBox"));
    auto* boxLayout = new QVBoxLayout(box_);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    pager_ = new ComposerPager(model_, !compact_, box_);
    boxLayout->addWidget(pager_);
    if (compact_) {
        boxTween_ = new KxTween(this);
        // Moves the box between the two heights set by aimBox(): going from 200 to 300, an eased
        // value of 0.5 gives 250. The card's height follows from its content, so it is measured
        // and centred again on each tick.
        connect(boxTween_, &KxTween::tick, this, [this](double t) {
            box_->setFixedHeight(int(std::lround(boxFrom_ + (boxTo_ - boxFrom_) * KxCurve::easeOut(t))));
            placeCard();
        });
        column->addWidget(box_);
    } else {
        // The preview runs to the page's side edges, so the column gives up its side margins; the
        // options and caption rows add 12 of their own instead.
        column->setContentsMargins(0, 0, 0, 12);
        column->addWidget(box_, 1);
    }

    counter_ = new QLabel;
    counter_->setObjectName(QStringLiteral("ComposerCounter"));
    counter_->setAlignment(Qt::AlignCenter);
    counter_->setFont(Kx::font(12, 400));
    counter_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); background: transparent;"));
    column->addWidget(counter_);

    options_ = new QWidget;
    options_->setObjectName(QStringLiteral("ComposerOptions"));
    auto* opts = new QHBoxLayout(options_);
    opts->setContentsMargins(compact_ ? 0 : 12, 0, compact_ ? 0 : 12, 0);
    opts->setSpacing(8);
    mute_ = new ComposerButton(QStringLiteral("speaker"), ComposerButton::square, options_);
    mute_->setObjectName(QStringLiteral("ComposerMute"));
    mute_->setFixedSize(44, 44);
    connect(mute_, &QAbstractButton::clicked, model_, &ComposerModel::toggleMute);
    opts->addWidget(mute_);
    for (const QString& q : {QStringLiteral("original"), QStringLiteral("high"), QStringLiteral("medium"), QStringLiteral("low")}) {
        auto* c = new ComposerChip(q, options_);
        // With model_ as the context object the connection ends when the destructor deletes the
        // model, so a chip can't call into it afterwards.
        connect(c, &QAbstractButton::clicked, model_, [this, q] { model_->setQuality(q); });
        chips_ << c;
        opts->addWidget(c, 1);
    }
    column->addWidget(options_);

    emoji_ = new ComposerEmojiGrid;
    emoji_->hide();
    // A press in the grid raises keepEmoji_ so that a FocusOut of the caption doesn't close the
    // grid under the pointer; pickEmoji() lowers it again.
    connect(emoji_, &ComposerEmojiGrid::pressed, this, [this] { keepEmoji_ = true; });
    connect(emoji_, &ComposerEmojiGrid::picked, this, &MediaComposer::pickEmoji);
    column->addWidget(emoji_);

    auto* captionRow = new QWidget;
    auto* cap = new QHBoxLayout(captionRow);
    cap->setContentsMargins(compact_ ? 0 : 12, 0, compact_ ? 0 : 12, 0);
    cap->setSpacing(8);
    caption_ = new QPlainTextEdit;
    caption_->setObjectName(QStringLiteral("ComposerCaption"));
    caption_->setPlaceholderText(L(QStringLiteral("添加说明…")));
    caption_->setFont(Kx::font(15, 400));
    // Tab moves on to the next control instead of putting a tab character into the caption.
    caption_->setTabChangesFocus(true);
    caption_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    caption_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #242F3D; color: white; border: none; border-radius: 10px; "
                                           "padding: 4px 6px; selection-background-color: #3390EC; }"));
    {
        // The style sheet sets no placeholder colour, so it comes from the palette.
        QPalette pal = caption_->palette();
        pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(kDim));
        pal.setColor(QPalette::Text, Qt::white);
        caption_->setPalette(pal);
    }
    caption_->installEventFilter(this);
    // Runs for typed text and for emoji put in by pickEmoji() alike: the model gets the new
    // caption first, then the field is fitted to its lines.
    connect(caption_, &QPlainTextEdit::textChanged, this, [this] {
        model_->setCaption(caption_->toPlainText());
        fitCaption();
    });
    cap->addWidget(caption_, 1, Qt::AlignBottom);
    emojiButton_ = new ComposerButton(QStringLiteral("smile"), ComposerButton::plain, captionRow);
    emojiButton_->setObjectName(QStringLiteral("ComposerEmoji"));
    emojiButton_->setFixedSize(40, 48);
    connect(emojiButton_, &QAbstractButton::clicked, this, &MediaComposer::toggleEmoji);
    cap->addWidget(emojiButton_, 0, Qt::AlignBottom);
    send_ = new ComposerButton(QStringLiteral("send"), ComposerButton::circle, captionRow);
    send_->setObjectName(QStringLiteral("ComposerSend"));
    send_->setFixedSize(48, 48);
    send_->setLit(true);
    connect(send_, &QAbstractButton::clicked, model_, &ComposerModel::send);
    cap->addWidget(send_, 0, Qt::AlignBottom);
    column->addWidget(captionRow);
    // A tap on the toggle or in the grid leaves the keyboard with the caption: the grid stays open.
    emojiButton_->setFocusProxy(caption_);
    emoji_->setFocusProxy(caption_);
    fitCaption();
}

QAbstractButton* MediaComposer::sendButton() const { return send_; }
QAbstractButton* MediaComposer::closeButton() const { return close_; }

// Follows the close button's state, which refresh() turns off while sending, so Escape does
// nothing until the sending ends.
void MediaComposer::escape() {
    if (close_->isEnabled()) model_->close();
}
QAbstractButton* MediaComposer::moreButton() const { return more_; }
QAbstractButton* MediaComposer::emojiToggle() const { return emojiButton_; }
QAbstractButton* MediaComposer::muteButton() const { return mute_; }

// Null for a tool the current draft doesn't offer, as its button is hidden, and for every tool in
// the card layout, where tools_ stays empty.
QAbstractButton* MediaComposer::toolButton(const QString& tool) const {
    for (ComposerButton* b : tools_)
        if (b->objectName() == QStringLiteral("ComposerTool_") + tool) return b->isVisible() ? b : nullptr;
    return nullptr;
}

ComposerChip* MediaComposer::chip(const QString& quality) const {
    for (ComposerChip* c : chips_)
        if (c->quality() == quality) return c;
    return nullptr;
}

QString MediaComposer::titleText() const { return title_->text(); }
// Asks for visibility relative to body_, so the counter's own hidden state decides even while the
// whole composer is hidden behind an edit page.
QString MediaComposer::counterText() const { return counter_->isVisibleTo(body_) ? counter_->text() : QString(); }
int MediaComposer::boxHeight() const { return box_->height(); }

// The height that keeps the picture's ratio at the card's width, between 160 and 55 % of the
// window, at most 520. At width 440 in a window 800 high the limit is 440: ratio 2 gives 220,
// while ratio 0.5 asks for 880 and gets 440. An unknown ratio (0 or less) counts as 4:3. In a
// window 200 high, 55 % is only 110, so the limit is raised to 160; std::clamp needs its upper
// bound not to be below the lower.
int MediaComposer::boxHeightFor(const QString& kind, double ratio, int cardWidth, int windowHeight) {
    if (kind == u"file") return 180;
    const double r = ratio > 0 ? ratio : 4.0 / 3.0;
    const double limit = std::max(160.0, std::min(0.55 * windowHeight, 520.0));
    return int(std::lround(std::clamp(cardWidth / r, 160.0, limit)));
}

// The card leaves 16 pixels free on each side and stops at 440: a window of 400 gives 368, one of
// 600 gives 440, and one under 32 gives 0 rather than a negative width.
int MediaComposer::cardWidth() const {
    QWidget* w = parentWidget();
    return compact_ ? std::max(0, std::min(w->width() - 32, 440)) : w->width();
}

void MediaComposer::aimBox() {
    if (!compact_) return;
    const Draft& d = model_->current();
    // Once the current video has a player, the player's ratio replaces the one held in the draft.
    const double ratio = d.kind == u"video" && model_->player() ? model_->playerRatio() : d.ratio;
    const int target = boxHeightFor(d.kind, ratio, cardWidth(), parentWidget()->height());
    // refresh() comes here on every model change; an unchanged target must not start a running
    // tween again.
    if (target == boxTo_) return;
    // With boxTo_ still 0 there is no earlier height to start from, so start and target are equal
    // and the box is set at once. Later changes start from the height on screen, which keeps the
    // movement smooth even when a tween is under way.
    boxFrom_ = boxTo_ == 0 ? target : box_->height();
    boxTo_ = target;
    if (!isVisible() || boxFrom_ == boxTo_) {
        box_->setFixedHeight(target);
        return;
    }
    boxTween_->setValue(0);
    boxTween_->forward(kComposerBoxMs);
}

// Brings all widgets in line with the model's current draft. Rows are shown or hidden before
// aimBox() and placeCard(), because the card's height is measured from the rows that are visible.
void MediaComposer::refresh() {
    if (!model_) return;
    const Draft& d = model_->current();
    const bool sending = model_->sending();
    // Keeps 140 pixels for the buttons beside the title: a card 440 wide leaves 300, and the text
    // gets at least 80 however narrow the card.
    title_->setText(title_->fontMetrics().elidedText(model_->title(), Qt::ElideRight, std::max(80, cardWidth() - 140)));
    counter_->setText(model_->counter());
    counter_->setVisible(model_->count() >= 2);
    close_->setEnabled(!sending);
    const QStringList tools = model_->tools();
    if (compact_) {
        more_->setVisible(!tools.isEmpty());
        moreSpace_->setVisible(tools.isEmpty());
        more_->setEnabled(!sending);
    } else {
        for (ComposerButton* b : tools_) {
            b->setVisible(tools.contains(b->objectName().mid(QStringLiteral("ComposerTool_").size())));
            b->setEnabled(!sending);
        }
    }
    const bool video = d.kind == u"video";
    options_->setVisible(video);
    if (video) {
        // A video held only in memory goes out as it is: options it could not honour are off.
        const bool usable = !sending && ComposerModel::hasVideoOptions(d);
        mute_->setGlyph(d.mute ? QStringLiteral("speakerOff") : QStringLiteral("speaker"));
        mute_->setLit(d.mute);
        mute_->setEnabled(usable);
        for (ComposerChip* c : chips_) {
            c->setSelected(c->quality() == d.quality);
            c->setEstimate(model_->qualitySize(d, c->quality()));
            c->setEnabled(usable);
        }
    }
    send_->setEnabled(!sending);
    send_->setSpinning(sending);
    aimBox();
    pager_->follow();
    pager_->update();
    placeCard();
}

void MediaComposer::fitCaption() {
    const QFontMetrics fm(caption_->font());
    // QPlainTextEdit's document gives its height in lines, not pixels, wrapped lines included. The
    // field grows from one line to four; with more than four it keeps that height and may show a
    // scroll bar. With a line spacing of 20 and a document margin of 4, two lines make 40 + 8 + 8
    // + 2 = 58.
    const int lines = std::clamp(int(caption_->document()->size().height()), 1, 4);
    const int h = lines * fm.lineSpacing() + 8 + 2 * int(caption_->document()->documentMargin()) + 2;
    if (caption_->height() != h || caption_->minimumHeight() != h) {
        caption_->setFixedHeight(std::max(h, 40));
        caption_->setVerticalScrollBarPolicy(caption_->document()->size().height() > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        placeCard();
    }
}

void MediaComposer::placeCard() {
    if (!card_ || !parentWidget()) return;
    const QRect area = rect();
    if (!compact_) {
        card_->setGeometry(area);
        // The bound is in device pixels: an area of 1000 by 800 at a pixel ratio of 2 gives 2000
        // by 1200.
        pager_->setPreviewBound((QSizeF(area.width(), std::max(160, area.height() - 200)) * devicePixelRatioF()).toSize());
        return;
    }
    const int w = cardWidth();
    // Rows may just have been shown, hidden or resized; activating the layout brings it up to date
    // before its height is read.
    body_->layout()->activate();
    const int want = body_->layout()->totalHeightForWidth(w) > 0 ? body_->layout()->totalHeightForWidth(w) : body_->sizeHint().height();
    // At least 16 pixels stay free above and below: content of 600 in an area 500 high gives a
    // card of 468, and the scroll area takes the rest.
    const int h = std::min(want, std::max(0, area.height() - 32));
    card_->setGeometry((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    // Previews are decoded for the largest box the card can show.
    const int limit = boxHeightFor(QStringLiteral("image"), 0.01, w, parentWidget()->height());
    // A ratio of 0.01 asks for a height far beyond the limit, so boxHeightFor() returns the limit
    // itself. The bound thus depends on the window, not on the draft shown.
    pager_->setPreviewBound((QSizeF(w, limit) * devicePixelRatioF()).toSize());
}

QRect MediaComposer::cardRect() const { return card_ ? card_->geometry() : QRect(); }

void MediaComposer::paintEvent(QPaintEvent* e) { KxOverlay::paintEvent(e); }

void MediaComposer::setEmojiOpen(bool open) {
    if (emojiOpen_ == open) return;
    emojiOpen_ = open;
    emoji_->setVisible(open);
    placeCard();
}

void MediaComposer::toggleEmoji() {
    // While the flag is up, a FocusOut of the caption leaves the grid alone, so opening or closing
    // it here isn't upset by a focus change on the way.
    keepEmoji_ = true;
    setEmojiOpen(!emojiOpen_);
    keepEmoji_ = false;
    if (emojiOpen_) caption_->setFocus(Qt::OtherFocusReason);
}

void MediaComposer::pickEmoji(const QString& emoji) {
    if (!emoji.isEmpty()) {
        // The emoji goes to the end of the text wherever the caret was, and the caret then moves
        // behind it. An empty string inserts nothing but still lowers the flag and gives the
        // caption the keyboard.
        QTextCursor end(caption_->document());
        end.movePosition(QTextCursor::End);
        end.insertText(emoji);
        caption_->setTextCursor(end);
    }
    keepEmoji_ = false;
    caption_->setFocus(Qt::OtherFocusReason);
}

bool MediaComposer::eventFilter(QObject* o, QEvent* e) {
    if (o == caption_) {
        switch (e->type()) {
        case QEvent::InputMethod:
            // True as long as the input method holds unfinished text; the key handling below reads
            // it to leave Enter to the composition.
            composing_ = !static_cast<QInputMethodEvent*>(e)->preeditString().isEmpty();
            break;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
            // Only the card sends on Enter; Shift+Enter, and Enter that ends a composition, break
            // the line or finish the word instead.
            if (compact_ && enter && !k->isAutoRepeat() && !(k->modifiers() & Qt::ShiftModifier) && !composing_) {
                model_->send();
                // Keeps the key from the caption, which would otherwise add a line break to the
                // text being sent.
                return true;
            }
            break;
        }
        case QEvent::FocusOut:
            if (emojiOpen_ && !keepEmoji_) setEmojiOpen(false);
            break;
        default:
            break;
        }
        // The filter only watches the caption's other events; they still go on to the caption
        // itself.
        return false;
    }
    return KxOverlay::eventFilter(o, e);
}

void MediaComposer::showMore() {
    if (!model_ || model_->sending()) return;
    QList<KxMenuAction> rows;
    const QStringList tools = model_->tools();
    for (int i = 0; i < tools.size(); ++i) {
        KxMenuAction a;
        a.icon = composerGlyphIcon(composerToolGlyph(tools[i]), Kx::ink(this));
        a.label = composerToolLabel(tools[i]);
        // The menu closes with the row's index, which comes back from the co_await below and picks
        // the entry in tools, so rows and tools must keep the same order.
        a.onTap = [i](KxMenuHost& menu) { menu.close(i); };
        rows << a;
    }
    if (rows.isEmpty()) return;
    QWidget* w = window();
    const QRect anchor(more_->mapTo(w, QPoint(0, 0)), more_->size());
    QPointer<MediaComposer> self(this);
    const quint64 draft = model_->current().id;
    // The lambda captures nothing and takes its data as parameters, because a coroutine copies
    // parameters into its frame, while captures would be lost with the lambda object when
    // showMore() returns. The task runs on after its handle is dropped, so self is tested again
    // after the menu closes.
    auto run = [](QPointer<MediaComposer> self, QWidget* w, QRect anchor, QList<KxMenuAction> rows, QStringList tools,
                  quint64 draft) -> QCoro::Task<void> {
        const std::optional<int> chosen = co_await showAnchoredMenu<int>(w, anchor, rows);
        if (!self || !self->model_ || !chosen || *chosen < 0 || *chosen >= tools.size()) co_return;
        // The page turned while the menu was open: its tools were for another draft.
        if (self->model_->current().id != draft) co_return;
        if (tools[*chosen] == u"markup") self->model_->markup();
        else self->model_->crop();
    }(self, w, anchor, rows, tools, draft);
    Q_UNUSED(run);
}

// Hides the view instead of closing it, so the drafts and the caption are kept while an edit page
// is open. On return it comes back on top, is placed for the window's present size and gives the
// caption the keyboard. Once closing has begun it does nothing, so a late return can't bring the
// view back.
void MediaComposer::stepAside(bool away) {
    if (closing()) return;
    if (away) {
        hide();
        return;
    }
    show();
    raise();
    placeCard();
    caption_->setFocus(Qt::OtherFocusReason);
}

} // namespace qz
