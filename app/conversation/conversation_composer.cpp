// The composer area: edit and reply strips, the emoji area, the input row (voice draft, block
// note, not-a-friend row or the composer row with attach, field, emoji and send or microphone).

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "chat/mention_draft.h"
#include "composer_field.h"
#include "conversation_effects.h"
#include "conversation_parts.h"
#include "emoji_panel.h"
#include "kit/kx_style.h"
#include "base/l10n.h"
#include "bridgeviews/pick_views.h"

namespace qz::conversation_detail {

namespace {
// Height in pixels of the open emoji area. placeEmoji uses it both as the end of the slide and as
// the test for being fully open.
constexpr int kEmojiHeight = 220;
constexpr qint64 kEmojiMs = 280;
// Lower bound for the input row. It equals the 56 pixel height of the action box, so a one-line
// field leaves no gap around the buttons.
constexpr int kRowMin = 56;
constexpr QRgb kSendBlue = 0xFF3390EC;
constexpr QRgb kSendBusy = 0xFF2B7FDB;
constexpr QRgb kRecordingRed = 0xFFE53935;

// Gives a function, not a fixed colour: Kx::sub is asked again for the widget at hand whenever the
// colour is needed.
Colour sub() {
    return [](const QWidget* w) { return Kx::sub(w); };
}
Colour white() {
    return [](const QWidget*) { return QColor(Qt::white); };
}
} // namespace

// ---- Strip ----

Strip::Strip(bool edit, QWidget* parent) : QWidget(parent), edit_(edit) {
    // edit_ is fixed for the strip's life and picks its object names, its height and its branch in
    // paintEvent. The edit kind is taller because it draws a title above the text, while the reply
    // kind draws one line.
    setObjectName(edit ? QStringLiteral("EditStrip") : QStringLiteral("ReplyStrip"));
    // Made here because resizeEvent and paintEvent both use close_ without a null check.
    close_ = new IconButton(ChatGlyph::Close, 36, 18, sub(), this);
    close_->setObjectName(edit ? QStringLiteral("CancelEdit") : QStringLiteral("ClearReply"));
    setFixedHeight(edit ? 48 : 40);
}

void Strip::setTexts(const QString& title, const QString& text) {
    title_ = title;
    text_ = text;
    update();
}

QSize Strip::sizeHint() const { return {300, height()}; }

// Keeps the button 8 pixels from the right edge and centred in height. A 36 pixel button in a 300
// pixel strip lands at x = 256, and paintEvent measures its text room from that position.
void Strip::resizeEvent(QResizeEvent*) { close_->move(width() - close_->width() - 8, (height() - close_->height()) / 2); }

// Works from left to right with x as a running edge: the edit bar if there is one, the glyph, then
// the text. For an edit strip x ends at 12 + 13 + 28 = 53, for a reply strip at 12 + 28 = 40.
void Strip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blueColor = QColor::fromRgba(kSendBlue);
    const qreal mid = height() / 2.0;
    qreal x = 12;
    if (edit_) {
        p.fillRect(QRectF(x, mid - 18, 3, 36), blueColor);
        x += 3 + 10;
        paintChatGlyph(p, ChatGlyph::Edit, QRectF(x, mid - 9, 18, 18), blueColor);
    } else {
        paintChatGlyph(p, ChatGlyph::Reply, QRectF(x, mid - 9, 18, 18), blueColor);
    }
    x += 18 + 10;
    // The text stops 8 pixels before the close button. With the button at 256, an edit strip has
    // 256 - 8 - 53 = 195 pixels. A very narrow strip would give a negative width, hence the floor
    // at zero.
    const qreal room = std::max<qreal>(0, close_->x() - 8 - x);
    if (edit_) {
        const QFont tf = Kx::font(14, 600);
        p.setFont(tf);
        p.setPen(blueColor);
        p.drawText(QRectF(x, mid - 19, room, 19), Qt::AlignLeft | Qt::AlignBottom, title_);
        const QFont bf = Kx::font(13);
        p.setFont(bf);
        p.setPen(Kx::sub(this));
        // Line breaks become spaces so that a message of several lines fits on one. The text is
        // elided with the metrics of the same font that draws it; another font would cut it at the
        // wrong place.
        p.drawText(QRectF(x, mid + 1, room, 18), Qt::AlignLeft | Qt::AlignTop,
                   QFontMetricsF(bf).elidedText(QString(text_).replace(u'\n', u' '), Qt::ElideRight, room));
    } else {
        const QFont bf = Kx::font(14);
        p.setFont(bf);
        p.setPen(Kx::sub(this));
        p.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(bf).elidedText(QString(text_).replace(u'\n', u' '), Qt::ElideRight, room));
    }
}

// ---- VoiceDraftSlot ----

VoiceDraftSlot::VoiceDraftSlot(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("VoiceDraftBar")); }

// Runs on each update from the view. The callbacks are kept in members, and the bar's own lambdas
// look them up at the moment of a click, so a bar that is kept still reaches the newest ones.
void VoiceDraftSlot::apply(const ConversationInputs& in) {
    onDiscard_ = in.onDiscardVoiceDraft;
    onPlay_ = in.onPlayVoiceDraft;
    onSend_ = in.onSendVoiceDraft;
    // The bar is given its length when it is built, so a changed length needs a new bar. With the
    // same length the old one stays, along with whatever state it holds.
    if (!bar_ || seconds_ != in.voiceDraftSeconds) {
        delete bar_;
        seconds_ = in.voiceDraftSeconds;
        bar_ = new VoiceDraftBar(
            seconds_, in.voice,
            [this] {
                if (onPlay_) onPlay_();
            },
            [this] {
                if (onDiscard_) onDiscard_();
            },
            [this] {
                if (onSend_) onSend_();
            },
            this);
        // The slot itself has not changed size, so Qt sends no resize for the new bar. The handler
        // ignores its argument, which makes the null event harmless.
        resizeEvent(nullptr);
        // A child added to a parent that is already on show stays hidden until it is shown itself.
        bar_->show();
    }
    // Done for a kept bar too, since the voice can change while the length does not.
    bar_->setVoice(in.voice);
}

// The bar keeps its own height, is centred, and has 8 pixels free on either side. There is no bar
// before the first apply().
void VoiceDraftSlot::resizeEvent(QResizeEvent*) {
    if (bar_) bar_->setGeometry(8, (height() - bar_->height()) / 2, std::max(0, width() - 16), bar_->height());
}

// ---- ComposerArea ----

ComposerArea::ComposerArea(Conversation* view) : QWidget(view), view_(view) {
    // Builds the whole tree once; apply() later just shows, hides and fills its parts. The click
    // handlers read view_->inputs() when they fire instead of capturing callbacks, so they need no
    // reconnecting when the inputs change, and an unset callback makes the click do nothing.
    setObjectName(QStringLiteral("ComposerArea"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    editStrip_ = new Strip(true, this);
    replyStrip_ = new Strip(false, this);
    connect(editStrip_->close(), &QAbstractButton::clicked, this, [this] {
        if (view_->inputs().onCancelEdit) view_->inputs().onCancelEdit();
    });
    connect(replyStrip_->close(), &QAbstractButton::clicked, this, [this] {
        if (view_->inputs().onClearReply) view_->inputs().onClearReply();
    });

    emojiArea_ = new QWidget(this);
    emojiArea_->setObjectName(QStringLiteral("EmojiArea"));
    // Starts closed. From here on placeEmoji sets the height.
    emojiArea_->setFixedHeight(0);
    emojiTween_ = new KxTween(this);
    // Both signals lead to placeEmoji, so the end position is applied as well as the steps on the
    // way. The panel depends on that, as it is made at full height.
    connect(emojiTween_, &KxTween::tick, this, [this](double t) { placeEmoji(t); });
    connect(emojiTween_, &KxTween::finished, this, [this](double t) { placeEmoji(t); });

    divider_ = new QWidget(this);
    // Reserves one pixel in the column. The line itself is painted by ComposerArea::paintEvent at
    // this widget's geometry.
    divider_->setFixedHeight(1);
    divider_->setObjectName(QStringLiteral("ComposerDivider"));

    inputRow_ = new QWidget(this);
    inputRow_->setObjectName(QStringLiteral("InputRow"));
    inputRow_->setMinimumHeight(kRowMin);
    // Shows one of four rows at a time; apply() picks which.
    rows_ = new QStackedLayout(inputRow_);

    voice_ = new VoiceDraftSlot(inputRow_);

    auto* noteHolder = new QWidget(inputRow_);
    auto* noteRow = new QHBoxLayout(noteHolder);
    noteRow->setContentsMargins(16, 0, 16, 0);
    // The holder around this label is not kept in a member. apply() finds the page again through
    // the label's parentWidget(), so the label must stay a direct child of the holder.
    blockNote_ = new LineLabel(14, 400, noteHolder);
    blockNote_->setObjectName(QStringLiteral("BlockNote"));
    blockNote_->setColor(sub());
    noteRow->addWidget(blockNote_);

    notFriendRow_ = new QWidget(inputRow_);
    auto* nf = new QHBoxLayout(notFriendRow_);
    nf->setContentsMargins(16, 0, 8, 0);
    notFriendText_ = new LineLabel(14, 400, notFriendRow_);
    notFriendText_->setColor(sub());
    addFriend_ = new KxTextButton(QString(), false, true, notFriendRow_);
    addFriend_->setObjectName(QStringLiteral("AddFriend"));
    addFriend_->setFocusPolicy(Qt::NoFocus);
    // The stretch of 1 gives the spare width to the text and leaves the button at its natural size
    // on the right.
    nf->addWidget(notFriendText_, 1);
    nf->addWidget(addFriend_);
    connect(addFriend_, &QAbstractButton::clicked, this, [this] {
        if (view_->inputs().onAddFriend) view_->inputs().onAddFriend();
    });

    composerRow_ = new QWidget(inputRow_);
    auto* row = new QHBoxLayout(composerRow_);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(0);
    attach_ = new IconButton(ChatGlyph::Clip, 44, 24, sub(), composerRow_);
    attach_->setObjectName(QStringLiteral("AttachButton"));
    field_ = new ComposerField(composerRow_);
    emojiButton_ = new IconButton(ChatGlyph::Smiley, 44, 24, sub(), composerRow_);
    emojiButton_->setObjectName(QStringLiteral("EmojiButton"));
    // The send button and the microphone lie on top of each other in this fixed box, without a
    // layout. refreshAction shows exactly one of them, so the row does not shift when they swap.
    actionBox_ = new QWidget(composerRow_);
    actionBox_->setFixedSize(56, 56);
    send_ = new IconButton(ChatGlyph::Send, 56, 22, white(), actionBox_);
    send_->setObjectName(QStringLiteral("SendButton"));
    micIcon_ = new IconButton(ChatGlyph::MicOutline, 56, 28, sub());
    // Presses must fall through the icon to the record button that micTap returns, which does the
    // recording.
    micIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    micIcon_->setFocusPolicy(Qt::NoFocus); // the record button around it is the stop
    mic_ = micTap(
        micIcon_,
        [this](std::optional<PickedFile> clip, std::optional<QString> error) {
            if (view_->inputs().onRecordEnd) view_->inputs().onRecordEnd(std::move(clip), std::move(error));
        },
        [this](bool recording) {
            // Reports the start alone. The end arrives through the callback above, together with
            // the clip or the error.
            if (recording && view_->inputs().onRecordStart) view_->inputs().onRecordStart();
        });
    // setParent leaves a widget hidden; the setVisible in refreshAction brings it up when the
    // microphone is due.
    mic_->setParent(actionBox_);
    mic_->setObjectName(QStringLiteral("MicButton"));
    mic_->setGeometry(0, 0, 56, 56);
    row->addWidget(attach_, 0, Qt::AlignBottom);
    row->addWidget(field_, 1, Qt::AlignVCenter);
    row->addWidget(emojiButton_, 0, Qt::AlignBottom);
    row->addWidget(actionBox_, 0, Qt::AlignBottom);
    // The buttons sit in the middle of a one-line row and stay at the bottom as the field grows.
    attach_->setFixedSize(44, 56);
    emojiButton_->setFixedSize(44, 56);

    connect(attach_, &QAbstractButton::clicked, this, [this] {
        view_->dropKeyboard();
        if (!view_->inputs().onAttach) return;
        QPointer<IconButton> button = attach_;
        // Hands over a function rather than a rectangle, so the position can be asked for later,
        // after the button has moved. The QPointer turns null if the button is destroyed; then, or
        // while the button is hidden, the answer is an empty rectangle.
        view_->inputs().onAttach([button]() -> QRect {
            if (!button || !button->isVisible()) return {};
            return QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        });
    });
    connect(emojiButton_, &QAbstractButton::clicked, this, [this] {
        if (view_->inputs().onToggleEmoji) view_->inputs().onToggleEmoji();
    });
    connect(send_, &QAbstractButton::clicked, this, [this] {
        if (view_->inputs().onSend) view_->inputs().onSend();
    });

    // The first page added is the current one until apply() chooses, and that choice is made by
    // widget, so the order here carries no further meaning.
    rows_->addWidget(voice_);
    rows_->addWidget(noteHolder);
    rows_->addWidget(notFriendRow_);
    rows_->addWidget(composerRow_);

    col->addWidget(editStrip_);
    col->addWidget(replyStrip_);
    col->addWidget(emojiArea_);
    col->addWidget(divider_);
    col->addWidget(inputRow_);
}

// Brings the whole area in line with the inputs and can be run repeatedly. sendShown and
// refreshAction read view_->inputs() and not the argument, so the view must already hold the same
// values when this is called, or the row and its action button would disagree.
void ComposerArea::apply(const ConversationInputs& in) {
    editStrip_->setVisible(in.editing);
    editStrip_->setTexts(L(QStringLiteral("修改消息")), in.editText);
    // Editing wins over replying: with both set, the edit strip shows and the reply strip stays
    // hidden.
    const bool reply = !in.replyLabel.isEmpty() && !in.editing;
    replyStrip_->setVisible(reply);
    replyStrip_->setTexts(QString(), L(QStringLiteral("回复 %s：%s"), in.replyName, in.replyLabel));

    // A voice draft or a running recording takes the emoji area away even if the inputs still say
    // it is open.
    setEmojiOpen(in.emojiOpen, !in.hasVoiceDraft && !in.recording);

    // The first match wins: voice draft, block note, not a friend, then the normal composer. A
    // chat that has a block note and is also not with a friend shows the note.
    if (in.hasVoiceDraft) {
        rowKind_ = QStringLiteral("voiceDraft");
        voice_->apply(in);
        rows_->setCurrentWidget(voice_);
    } else if (!in.blockNote.isEmpty()) {
        rowKind_ = QStringLiteral("blockNote");
        blockNote_->setText(in.blockNote);
        rows_->setCurrentWidget(blockNote_->parentWidget());
    } else if (in.notFriend) {
        rowKind_ = QStringLiteral("notFriend");
        notFriendText_->setText(L(QStringLiteral("先成为好友才能发消息")));
        addFriend_->setText(L(QStringLiteral("添加好友")));
        rows_->setCurrentWidget(notFriendRow_);
    } else {
        rowKind_ = QStringLiteral("composer");
        rows_->setCurrentWidget(composerRow_);
    }
    // These flags are set even when another row is current, so the composer row is right when it
    // comes back. Recording hides the attach button, the field and the emoji button, and
    // setRecording puts the banner in the field's place. Editing hides just the attach button.
    attach_->setVisible(!in.recording && !in.hasVoiceDraft && !in.editing);
    field_->setVisible(!in.recording);
    setRecording(in.recording);
    emojiButton_->setVisible(!in.recording && !in.hasVoiceDraft);
    // Editing comes before the channel: an edit inside a channel shows the edit wording.
    field_->setPlaceholderText(in.editing                    ? L(QStringLiteral("修改文字说明…"))
                               : !in.channelId.isEmpty() ? L(QStringLiteral("发布到频道…"))
                                                         : L(QStringLiteral("写消息…")));
    emojiButton_->setToolTip(QString());
    refreshAction();
    // The area paints only its surface and divider: its parts repaint themselves as they change.
}

// Decides between send and microphone. A draft of blanks counts as empty and leaves the
// microphone; editing shows the button even with an empty text, and recording rules it out in
// either case. The draft may be null, which reads as no text.
bool ComposerArea::sendShown() const {
    const ConversationInputs& in = view_->inputs();
    const QString text = in.draft ? in.draft->text() : QString();
    // The desktop has no on-screen keyboard, so its inset never counts.
    return (!text.trimmed().isEmpty() || in.editing) && !in.recording;
}

// Swaps the contents of the action box. It takes the text from the draft itself and touches no
// other part, so it can follow a change of text without a full apply().
void ComposerArea::refreshAction() {
    const ConversationInputs& in = view_->inputs();
    const bool send = sendShown();
    send_->setVisible(send);
    mic_->setVisible(!send);
    if (send) {
        send_->setGlyph(in.editing ? ChatGlyph::Check : ChatGlyph::Send);
        // While media is being sent the button stays in place but is disabled, with a darker disc
        // and a plain cursor to match.
        send_->setEnabled(!in.sendingMedia);
        send_->setDisc(QColor::fromRgba(in.sendingMedia ? kSendBusy : kSendBlue), 48);
        send_->setCursor(in.sendingMedia ? Qt::ArrowCursor : Qt::PointingHandCursor);
        // The check mark is drawn larger than the arrow.
        send_->setFixedSize(56, 56);
    } else if (in.recording) {
        // sendShown is false during a recording, so the microphone stays visible here and turns
        // into a filled red disc.
        micIcon_->setGlyph(ChatGlyph::Mic);
        micIcon_->setDisc(QColor::fromRgba(kRecordingRed), 56);
        micIcon_->setGlyphColor(white());
    } else {
        micIcon_->setGlyph(ChatGlyph::MicOutline);
        // Undoes the recording look. The same icon is reused, so the disc and the glyph colour
        // would otherwise stay.
        micIcon_->setDisc(std::nullopt, 0);
        micIcon_->setGlyphColor(sub());
    }
}

// Acts on a change alone: the banner's existence tells whether recording is already shown.
// Repeated calls with true would otherwise restart the elapsed time and the rings.
void ComposerArea::setRecording(bool recording) {
    if (recording && !recordingBanner_) {
        recordingBanner_ = new RecordingBanner(composerRow_);
        auto* row = static_cast<QHBoxLayout*>(composerRow_->layout());
        // The field is at index 1, so the banner goes in at 2, ahead of the emoji button. Both
        // have a stretch of 1, but the hidden field takes no space and the banner gets the full
        // width. The cast holds because the constructor gave this row a QHBoxLayout.
        row->insertWidget(row->indexOf(field_) + 1, recordingBanner_, 1, Qt::AlignVCenter);
        recordingBanner_->show();
        // Anchored to the box but parented to the window, so that the rings can reach beyond this
        // row. It therefore needs its own delete when recording ends.
        micWaves_ = new MicWaves(actionBox_);
    } else if (!recording && recordingBanner_) {
        delete recordingBanner_;
        delete micWaves_;
    }
}

// `present` shows or hides the area at once, while `open` slides it. The tween starts only when
// the combined wish changes; otherwise each apply() would start the slide again.
void ComposerArea::setEmojiOpen(bool open, bool present) {
    emojiArea_->setVisible(present);
    const bool want = open && present;
    if (want == emojiWanted_) return;
    emojiWanted_ = want;
    if (want) emojiTween_->forward(kEmojiMs);
    else emojiTween_->reverse(kEmojiMs);
}

// Turns the tween's position into a height: an eased value of 0.5 gives 110 of the 220 pixels.
void ComposerArea::placeEmoji(double t) {
    emojiHeight_ = int(std::round(kEmojiHeight * KxCurve::easeOutCubic(t)));
    emojiArea_->setFixedHeight(emojiHeight_);
    // The view's column makes room in this turn, not a turn later for each level of layouts.
    updateGeometry();
    // The panel lives while it is fully open and wanted; anchored at the area's bottom.
    const bool full = emojiHeight_ >= kEmojiHeight && emojiWanted_;
    if (full && !emoji_) {
        emoji_ = new EmojiPanel([this](const QString& glyph) { view_->pickEmoji(glyph); }, emojiArea_);
        emoji_->setGeometry(0, 0, emojiArea_->width(), kEmojiHeight);
        // Needed because the area is already on show when the panel is made.
        emoji_->show();
    } else if (!emojiWanted_ && emoji_) {
        delete emoji_;
    }
    // Ties the panel's lower edge to the area's lower edge. At a height of 220 it starts at y = 0;
    // at 150 it would start at -70, with its top cut off by the area.
    if (emoji_) emoji_->setGeometry(0, emojiHeight_ - kEmojiHeight, width(), kEmojiHeight);
}

// Paints the divider line too, after the surface, which would cover it in the other order.
void ComposerArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
    p.fillRect(divider_->geometry(), Kx::line(this));
}

void ComposerArea::mousePressEvent(QMouseEvent* e) {
    // Taps on the area's empty parts stop here.
    e->accept();
}

} // namespace qz::conversation_detail
