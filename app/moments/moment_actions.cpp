/*
 * Holds the actions behind a moment's card: the comment input sheet, the confirm and report
 * dialogs, the two menus and MomentCardActions, which turns a hit on a card into one of them.
 * Requests run as coroutines through the hub's MomentsApi, and an updated post goes back through
 * apply to the hub, which passes it on. Views, hub and actions may disappear while a coroutine
 * waits, so QPointers are checked again before they are used after a wait. The hub also keeps
 * comment text whose sending failed, and liking_ holds the posts with a like under way.
 */
#include "moments/moment_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "chat/moment_share.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_text.h"
#include "kit/moment_menu.h"
#include "kit/report_dialog.h"
#include "moments/moment_list.h"
#include "moments/moments_page.h"
#include "moments/moments_widgets.h"

namespace qz {

// Returned by reference so that the maker can be set from outside. While it is empty, a new input
// sheet hides its emoji button.
MomentEmojiMaker& momentEmojiMaker() {
    static MomentEmojiMaker maker;
    return maker;
}

// ---- inserting within a limit

MomentTextEdit insertMomentText(MomentTextEdit edit, const QString& insert, int limit) {
    // It is all or nothing: an insert that would exceed the limit leaves the edit as it was
    // instead of being cut. The limit uses momentGraphemeCount, while start and end are QString
    // positions, so the two must not be mixed.
    if (momentGraphemeCount(edit.text) + momentGraphemeCount(insert) > limit) return edit;
    int start = edit.start;
    int end = edit.end;
    // A negative position means no cursor, and the text goes to the end. Otherwise the range is
    // put in order and clamped: \"hello\" with start 4, end 2 and insert \"X\" becomes \"heXo\"
    // with the cursor at 3.
    if (start < 0 || end < 0) start = end = int(edit.text.size());
    if (start > end) std::swap(start, end);
    start = std::min(start, int(edit.text.size()));
    end = std::min(end, int(edit.text.size()));
    edit.text.replace(start, end - start, insert);
    edit.start = edit.end = start + int(insert.size());
    return edit;
}

// Runs the field's text and selection through the function above. When nothing changed it returns
// early, because setPlainText clears the undo history and resets the cursor; after a real change
// the cursor is therefore set again behind the insert.
void insertMomentText(QPlainTextEdit* field, const QString& insert, int limit) {
    if (!field) return;
    QTextCursor c = field->textCursor();
    MomentTextEdit e{field->toPlainText(), c.selectionStart(), c.selectionEnd()};
    const MomentTextEdit after = insertMomentText(e, insert, limit);
    if (after.text == e.text && after.start == e.start) return;
    field->setPlainText(after.text);
    c = field->textCursor();
    c.setPosition(after.start);
    field->setTextCursor(c);
}

// ---- the input sheet

namespace {

constexpr int kMomentInputPad = 10;
const QColor kMomentInputAccent = QColor::fromRgba(0xFF3390EC);

// Drawn at 48 pixels, twice the 24 the sheet's buttons set as their icon size.
QIcon momentSmileyIcon(const QColor& color) {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3.5));
    p.drawEllipse(QRectF(6, 6, 36, 36));
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(16, 17, 5, 5));
    p.drawEllipse(QRectF(27, 17, 5, 5));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, with negative values going clockwise from three
    // o'clock. From -20 the arc sweeps 140 degrees to -160, along the lower half, which makes the
    // smile.
    p.drawArc(QRectF(15, 18, 18, 16), -20 * 16, -140 * 16);
    return QIcon(pm);
}

QIcon momentKeyboardIcon(const QColor& color) {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3));
    p.drawRoundedRect(QRectF(5, 12, 38, 24), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Five keys start at x 10, 16.5, 23, 29.5 and 36, so the last ends at 39.5, inside the body's
    // right edge at 43. The rows start at 17 and 23, leaving room for the long key at 29.
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 5; ++k) p.drawRect(QRectF(10 + k * 6.5, 17 + r * 6, 3.5, 3.5));
    p.drawRect(QRectF(15, 29, 18, 3));
    return QIcon(pm);
}

QIcon momentSendIcon(const QColor& color) {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(6, 8);
    path.lineTo(44, 24);
    path.lineTo(6, 40);
    path.lineTo(10, 26);
    // These points run back into the shape and cut a notch in its left side, which gives the
    // folded look of a paper plane.
    path.lineTo(28, 24);
    path.lineTo(10, 22);
    path.closeSubpath();
    p.fillPath(path, color);
    return QIcon(pm);
}

// The sheet's layer over the window: the barrier, and the sheet on the bottom edge.
class MomentInputOverlay : public KxOverlay {
public:
    MomentInputOverlay(QWidget* window, KxAnswer* answer, QString hint, QString text)
        : KxOverlay(window, answer, QColor::fromRgba(KxRgb::dialogBarrier), true) {
        setObjectName(QStringLiteral("MomentInputOverlay"));
        setFades(false);
        sheet_ = new MomentInputSheet(std::move(hint), std::move(text), this);
        // The sent text becomes the overlay's answer, which showMomentInput is waiting for. The
        // sheet's constructor may already emit resized through its first refresh, before the
        // connection below exists, so the first placement cannot rely on that signal.
        connect(sheet_, &MomentInputSheet::sent, this, [this](const QString& t) { finish(t); });
        connect(sheet_, &MomentInputSheet::resized, this, [this] { placeCard(); });
    }
    void open() {
        showOver();
        sheet_->field()->setFocus(Qt::PopupFocusReason);
    }
    QRect cardRect() const override { return sheet_->geometry(); }
    MomentInputSheet* sheet() const { return sheet_; }

protected:
    // The sheet spans the window and stands on its bottom edge, so it grows upwards. In an overlay
    // 600 high, a sheet that wants 120 starts at y 480.
    void placeCard() override {
        const int h = sheet_->sizeHint().height();
        sheet_->setGeometry(0, height() - h, width(), h);
    }

private:
    MomentInputSheet* sheet_;
};

} // namespace

MomentInputSheet::MomentInputSheet(QString hint, QString text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MomentInputSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMomentInputPad, kMomentInputPad, kMomentInputPad, kMomentInputPad);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    field_ = new QPlainTextEdit(this);
    field_->setObjectName(QStringLiteral("momentInputField"));
    field_->setPlaceholderText(hint);
    field_->setFrameShape(QFrame::NoFrame);
    field_->setTabChangesFocus(true);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->document()->setDocumentMargin(8);
    field_->setFont(Kx::font(15));
    // Both filters are needed: key presses arrive at the field itself, mouse presses at its
    // viewport.
    field_->installEventFilter(this);
    field_->viewport()->installEventFilter(this);
    // The textChanged handler is not connected yet, so the starting text has to be cut to the
    // limit here.
    field_->setPlainText(momentFirstGraphemes(text, kLimit));
    field_->moveCursor(QTextCursor::End);
    // Bottom alignment keeps the buttons beside the last line while the field grows.
    row->addWidget(field_, 1, Qt::AlignBottom);
    emoji_ = new QToolButton(this);
    emoji_->setObjectName(QStringLiteral("momentInputEmoji"));
    emoji_->setAutoRaise(true);
    emoji_->setIconSize({24, 24});
    emoji_->setVisible(bool(momentEmojiMaker()));
    connect(emoji_, &QToolButton::clicked, this, &MomentInputSheet::toggleEmoji);
    row->addWidget(emoji_, 0, Qt::AlignBottom);
    send_ = new QToolButton(this);
    send_->setObjectName(QStringLiteral("momentInputSend"));
    send_->setAutoRaise(true);
    send_->setIconSize({24, 24});
    send_->setToolTip(L(QStringLiteral("发送")));
    connect(send_, &QToolButton::clicked, this, [this] {
        const QString t = field_->toPlainText().trimmed();
        if (!t.isEmpty()) Q_EMIT sent(t);
    });
    row->addWidget(send_, 0, Qt::AlignBottom);
    column->addLayout(row);
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        // Typing and pasting are held to the limit like an inserted emoji.
        const QString now = field_->toPlainText();
        if (momentGraphemeCount(now) > kLimit) {
            // Without the blocker setPlainText would emit textChanged and enter this handler
            // again. The refresh after the block still runs, so height and send button follow the
            // shortened text.
            const QSignalBlocker quiet(field_);
            field_->setPlainText(momentFirstGraphemes(now, kLimit));
            field_->moveCursor(QTextCursor::End);
        }
        refresh();
    });
    // Sets the first height, icons and colours. It reads field_, send_ and emoji_, so it must come
    // after all three are made.
    refresh();
}

void MomentInputSheet::refresh() {
    // One to five lines: the field grows with its text.
    const QFontMetricsF fm(field_->font());
    // For a plain text edit the document's height is counted in lines, not pixels, so it can be
    // clamped directly. Past five lines the field scrolls.
    const int lines = std::clamp(int(field_->document()->size().height()), 1, 5);
    // With a line spacing of 20 and the margin of 8, one line gives 20 + 16 + 2 = 38 and five give
    // 118.
    const int h = int(std::ceil(lines * fm.lineSpacing() + 2 * field_->document()->documentMargin())) + 2;
    // The signal goes out only on a real change of height, and the overlay answers it by placing
    // the sheet again.
    if (field_->height() != h) {
        field_->setFixedHeight(h);
        Q_EMIT resized();
    }
    const bool can = !field_->toPlainText().trimmed().isEmpty();
    send_->setEnabled(can);
    send_->setIcon(momentSendIcon(can ? kMomentInputAccent : Kx::sub(this)));
    const bool open = emojiOpen();
    emoji_->setIcon(open ? momentKeyboardIcon(Kx::sub(this)) : momentSmileyIcon(Kx::sub(this)));
    emoji_->setToolTip(open ? L(QStringLiteral("键盘")) : L(QStringLiteral("表情")));
    QPalette pal = field_->palette();
    pal.setColor(QPalette::Base, Kx::field(this));
    pal.setColor(QPalette::Text, Kx::ink(this));
    pal.setColor(QPalette::PlaceholderText, Kx::sub(this));
    field_->setPalette(pal);
    update();
}

// Switches between the keyboard and the emoji panel. The panel is made at the first opening and
// afterwards only hidden and shown; if the maker returns none, the sheet stays as it was.
void MomentInputSheet::toggleEmoji() {
    if (emojiOpen()) {
        panel_->hide();
        field_->setFocus(Qt::OtherFocusReason);
    } else {
        if (!panel_ && momentEmojiMaker()) {
            QPointer<MomentInputSheet> self(this);
            // The callback holds a QPointer, so a glyph delivered after the sheet is gone does
            // nothing.
            panel_ = momentEmojiMaker()([self](const QString& glyph) { if (self) self->insertEmoji(glyph); }, this);
            if (panel_) {
                panel_->setFixedHeight(kEmojiHeight);
                // The cast relies on the constructor having installed a QVBoxLayout as the sheet's
                // layout.
                static_cast<QVBoxLayout*>(layout())->addWidget(panel_);
            }
        }
        if (panel_) {
            field_->clearFocus();
            panel_->show();
        }
    }
    refresh();
    // refresh signals only a change of the field's height. Showing or hiding the panel changes the
    // sheet's height as well, so the overlay has to be told here.
    Q_EMIT resized();
}

// Uses the same limit as typing, but a glyph that does not fit is dropped whole and the existing
// text stays.
void MomentInputSheet::insertEmoji(const QString& glyph) {
    insertMomentText(field_, glyph, kLimit);
    refresh();
}

bool MomentInputSheet::eventFilter(QObject* o, QEvent* e) {
    if (o == field_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Enter sends (the keyboard's send action); Shift+Enter breaks the line.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(k->modifiers() & Qt::ShiftModifier)) {
            const QString t = field_->toPlainText().trimmed();
            if (!t.isEmpty()) Q_EMIT sent(t);
            // Enter is swallowed even when the text is blank, so it cannot add a line break.
            return true;
        }
    }
    // A press in the text closes the panel. The event is passed on afterwards, so the same press
    // still places the cursor.
    if (o == field_->viewport() && e->type() == QEvent::MouseButtonPress && emojiOpen()) {
        panel_->hide();
        refresh();
        Q_EMIT resized();
    }
    return QWidget::eventFilter(o, e);
}

void MomentInputSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
    // The field's rounded fill behind the text.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::field(this));
    // The fill reaches 4 pixels past the field on each side. That stays within the sheet's padding
    // of 10 and the row spacing of 6, so it does not run under the emoji button.
    p.drawRoundedRect(QRectF(field_->geometry()).adjusted(-4, -2, 4, 2), 20, 20);
}

// Gives the trimmed text, or nothing when there is no window, the overlay closes without a value,
// or the text is blank. The answer lives in this coroutine's frame, which stays alive while the
// overlay is open.
QCoro::Task<std::optional<QString>> showMomentInput(QWidget* context, QString hint, QString text) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return std::nullopt;
    KxAnswer answer;
    auto* overlay = new MomentInputOverlay(window, &answer, std::move(hint), std::move(text));
    overlay->open();
    const QVariant v = co_await answer.wait();
    if (!v.isValid()) co_return std::nullopt;
    const QString t = v.toString().trimmed();
    if (t.isEmpty()) co_return std::nullopt;
    co_return t;
}

// ---- deleting and reporting

QCoro::Task<bool> deleteMoment(QWidget* context, MomentsHub* hub, Moment post) {
    // Asks first, then deletes, and returns true only once the request has come back without an
    // error. Callers use that result to decide whether to leave the page.
    QPointer<QWidget> ctx(context);
    QPointer<MomentsHub> h(hub);
    const KxConfirmStyle red{{}, true};
    const QString body = L(QStringLiteral("删除后，朋友们也看不到这条朋友圈了。"));
    const QString action = L(QStringLiteral("删除"));
    const QString title = L(QStringLiteral("删除这条朋友圈？"));
    const bool sure = co_await showKxConfirm(context, body, action, title, red);
    // The dialog may outlive the page or the hub, so both are checked before the request is made.
    if (!sure || !ctx || !h) co_return false;
    try {
        MomentsApi api = h->api();
        co_await api.deletePost(post.id);
    } catch (const ChatApiException& e) {
        if (ctx && !e.message().isEmpty()) showCenterToast(ctx, e.message());
        co_return false;
    }
    // The hub is told even if the context widget has gone in the meantime, since other lists may
    // still hold the post.
    if (h) h->removed(post.id);
    co_return true;
}

// Without a comment the report is about the post itself and goes out with an empty comment id. A
// cancelled dialog or a blank reason sends nothing.
QCoro::Task<void> reportMoment(QWidget* context, MomentsHub* hub, Moment post, std::optional<MomentComment> comment) {
    QPointer<QWidget> ctx(context);
    QPointer<MomentsHub> h(hub);
    const QString title = comment ? L(QStringLiteral("举报这条评论")) : L(QStringLiteral("举报这条朋友圈"));
    const std::optional<QString> reason = co_await ReportDialog::open(context, title);
    if (!reason || reason->trimmed().isEmpty() || !ctx || !h) co_return;
    try {
        MomentsApi api = h->api();
        const QString commentID = comment ? comment->id : QString();
        co_await api.report(post.id, commentID, *reason);
        if (ctx) showCenterToast(ctx, L(QStringLiteral("已提交举报，我们会尽快处理")));
    } catch (const ChatApiException& e) {
        if (ctx && !e.message().isEmpty()) showCenterToast(ctx, e.message());
    }
}

// ---- the menus' entries

QStringList momentMoreEntries(const Moment& post) {
    // The strings are ids in menu order, and more() matches them one by one, so a new id needs a
    // branch for its item and one for its action there. An own post without text that allows
    // interaction gives like, comment, forward, delete.
    QStringList out;
    if (post.canInteract) out << QStringLiteral("like") << QStringLiteral("comment");
    out << QStringLiteral("forward");
    if (!post.text.trimmed().isEmpty()) out << QStringLiteral("copy");
    out << (post.mine ? QStringLiteral("delete") : QStringLiteral("report"));
    return out;
}

QStringList momentCommentEntries(const Moment& post, const MomentComment& comment) {
    // Another person's comment that may be deleted, under a post that allows interaction, gives
    // reply, copy, report, delete. An own deletable comment gives copy, delete. The ids are
    // matched in commentMenu.
    QStringList out;
    if (!comment.mine && post.canInteract) out << QStringLiteral("reply");
    out << QStringLiteral("copy");
    if (!comment.mine) out << QStringLiteral("report");
    if (comment.canDelete) out << QStringLiteral("delete");
    return out;
}

// Goes through JSON to build a new post with the other comments in their old order, leaving the
// one passed in untouched. If the comments are absent or not an array, the result has an empty
// list.
Moment momentWithoutComment(const Moment& post, const QString& commentID) {
    Json j = post.toJson();
    Json kept = Json::array();
    if (j.contains("comments") && j["comments"].is_array())
        for (const Json& c : j["comments"])
            if (jsonText(c, "id") != commentID) kept.push_back(c);
    j["comments"] = kept;
    return Moment::from(j);
}

QIcon momentHeartIcon(bool filled, const QColor& color) {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath heart;
    // The outline starts and ends at the lower tip, and its right half mirrors the left about x
    // 24, so a changed point needs its partner changed too.
    heart.moveTo(24, 40);
    heart.cubicTo(4, 26, 4, 10, 15, 9);
    heart.cubicTo(20, 9, 23, 12, 24, 15);
    heart.cubicTo(25, 12, 28, 9, 33, 9);
    heart.cubicTo(44, 10, 44, 26, 24, 40);
    if (filled) p.fillPath(heart, color);
    else {
        p.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(heart);
    }
    return QIcon(pm);
}

// ---- the card's actions

MomentCardActions::MomentCardActions(MomentsHub* hub, QWidget* view, std::function<void(const Moment&)> local, bool detail)
    : QObject(view), hub_(hub), view_(view), local_(std::move(local)), detail_(detail) {}

// Empty when the hub is gone. An empty replyID stands for a comment on the post itself, as in
// comment().
QString MomentCardActions::unsent(const QString& postID, const QString& replyID) const {
    return hub_ ? hub_->unsentComment(postID, replyID) : QString();
}

void MomentCardActions::toast(const QString& text) {
    if (view_ && !text.isEmpty()) showCenterToast(view_, text);
}

void MomentCardActions::apply(const Moment& post) {
    // A view that is gone applies nothing; one that is open (even with the card scrolled away)
    // takes the answer and tells every other list through the hub.
    if (!view_ || !hub_) return;
    hub_->updated(post);
}

void MomentCardActions::copy(const QString& text) {
    QApplication::clipboard()->setText(text);
    toast(L(QStringLiteral("已复制")));
}

// Returns whether the hit was used, so a caller can handle a plain tap elsewhere on the card
// itself. A long press counts as used even where it has no action.
bool MomentCardActions::tapCard(QWidget* in, const Moment& post, const MomentCardLayout& layout, const MomentHit& hit, QPointF cardAt,
                                bool longPress) {
    // The layout's rectangles are relative to the card, so they are moved by cardAt before
    // momentAnchor gets them for placing a menu.
    const auto anchor = [in, cardAt](const QRectF& part) { return momentAnchor(in, part.translated(cardAt).toAlignedRect()); };
    // The index is checked against the comments of this post, because it is used below to read
    // from that list.
    const bool onComment = hit.kind == MomentHit::comment && hit.index >= 0 && hit.index < post.comments.size();
    if (longPress) {
        if (onComment) runMomentTask(commentMenu(post, post.comments[hit.index], anchor(layout.commentRect(hit.index))));
        else if (hit.kind == MomentHit::text) copy(post.text);
        return true;
    }
    switch (hit.kind) {
    case MomentHit::media: openMomentMedia(in, hub_, post, hit.index); return true;
    case MomentHit::link:
    case MomentHit::textLink: openExternal(linkTarget(hit.value)); return true;
    case MomentHit::more: runMomentTask(more(post, anchor(layout.moreRect()))); return true;
    case MomentHit::deletePost: runMomentTask(deletePost(post)); return true;
    case MomentHit::comment:
        if (onComment) tapComment(post, post.comments[hit.index], anchor(layout.commentRect(hit.index)));
        return true;
    default: return false;
    }
}

void MomentCardActions::like(const Moment& post) {
    // An id stays in liking_ while its request runs, so a second tap on the same post is ignored
    // until the answer or an error arrives. Other posts can be liked meanwhile.
    if (liking_.contains(post.id) || !hub_) return;
    liking_.insert(post.id);
    runMomentTask(likeNow(post));
}

// Sends the opposite of the state in the post it was given and then shows the server's answer, not
// a guess made beforehand.
QCoro::Task<void> MomentCardActions::likeNow(Moment post) {
    QPointer<MomentCardActions> self(this);
    QPointer<MomentsHub> h(hub_);
    try {
        MomentsApi api = h->api();
        const Moment answer = co_await api.like(post.id, !post.liked);
        // liking_ belongs to this object, so self must be checked before it is touched. Both the
        // answer and the error path remove the id, or the post could not be liked again.
        if (!self) co_return;
        liking_.remove(post.id);
        apply(answer);
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        liking_.remove(post.id);
        toast(e.message());
    }
}

// Without a reply target this comments on the post; with one, the hint names its author. The input
// opens with the text kept from a failed attempt for the same post and target.
QCoro::Task<void> MomentCardActions::comment(Moment post, std::optional<MomentComment> reply) {
    QPointer<MomentCardActions> self(this);
    if (!view_ || !hub_) co_return;
    const QString hint = reply ? L(QStringLiteral("回复 %s"), hub_->name(reply->user)) : L(QStringLiteral("评论"));
    const QString replyID = reply ? reply->id : QString();
    const QString kept = hub_->unsentComment(post.id, replyID);
    const std::optional<QString> text = co_await showMomentInput(view_, hint, kept);
    if (!self || !view_ || !hub_ || !text || text->trimmed().isEmpty()) co_return;
    const QString body = text->trimmed();
    QPointer<MomentsHub> h(hub_);
    try {
        MomentsApi api = h->api();
        const Moment answer = co_await api.comment(post.id, body, replyID);
        // Clearing the kept text needs only the hub, so it comes before the check of self and
        // happens even if the view was closed while sending.
        if (h) h->setUnsentComment(post.id, replyID, {});
        if (!self) co_return;
        apply(answer);
    } catch (const ChatApiException& e) {
        // The sheet has closed: the text waits for the next input of this post and target, in
        // this account only.
        if (h) h->setUnsentComment(post.id, replyID, body);
        if (self) toast(e.message());
    }
}

// The post is taken by value because the menu can stay open after the list has replaced or dropped
// its own copy.
QCoro::Task<void> MomentCardActions::more(Moment post, QRect anchor) {
    QPointer<MomentCardActions> self(this);
    if (!view_) co_return;
    const QColor accent = QColor::fromRgba(0xFF3390EC);
    QList<MomentMenuItem> items;
    for (const QString& v : momentMoreEntries(post)) {
        if (v == u"like") items << MomentMenuItem{v, momentHeartIcon(post.liked, accent), post.liked ? L(QStringLiteral("取消赞")) : L(QStringLiteral("赞")), false};
        else if (v == u"comment") items << MomentMenuItem{v, kxIcon(KxGlyph::Chat), L(QStringLiteral("评论")), false};
        else if (v == u"forward") items << MomentMenuItem{v, kxIcon(KxGlyph::Forward), L(QStringLiteral("转发给朋友")), false};
        else if (v == u"copy") items << MomentMenuItem{v, kxIcon(KxGlyph::Copy), L(QStringLiteral("复制文字")), false};
        else if (v == u"report") items << MomentMenuItem{v, kxIcon(KxGlyph::Flag), L(QStringLiteral("举报")), true};
        else if (v == u"delete") items << MomentMenuItem{v, kxIcon(KxGlyph::Delete), L(QStringLiteral("删除")), true};
    }
    const std::optional<QVariant> chosen = co_await showMomentMenu(view_, anchor, items);
    if (!self || !view_ || !chosen) co_return;
    const QString v = chosen->toString();
    // like starts its own task and guards against a second one, so it is not awaited like the
    // others.
    if (v == u"like") like(post);
    else if (v == u"comment") co_await comment(post);
    else if (v == u"forward") co_await forwardMoment(hub_, post);
    else if (v == u"copy") copy(post.text);
    else if (v == u"report") co_await reportMoment(view_, hub_, post);
    else if (v == u"delete") co_await deletePost(post);
}

QCoro::Task<void> MomentCardActions::deletePost(Moment post) {
    QPointer<MomentCardActions> self(this);
    const bool gone = co_await deleteMoment(view_, hub_, post);
    // The signal goes out only after a completed deletion, and only for actions created with
    // detail set.
    if (gone && self && detail_) Q_EMIT left();
}

void MomentCardActions::tapComment(const Moment& post, const MomentComment& comment, QRect anchor) {
    // Another person's comment goes straight to the reply input when the post allows interaction;
    // own comments and closed posts get the menu. The explicit this is needed because the
    // parameter hides the method of the same name.
    if (!comment.mine && post.canInteract) runMomentTask(this->comment(post, comment));
    else runMomentTask(commentMenu(post, comment, anchor));
}

// Like more(), it works on copies and checks self and the view after the menu closes. The chosen
// value is the entry's id.
QCoro::Task<void> MomentCardActions::commentMenu(Moment post, MomentComment comment, QRect anchor) {
    QPointer<MomentCardActions> self(this);
    if (!view_) co_return;
    QList<MomentMenuItem> items;
    for (const QString& v : momentCommentEntries(post, comment)) {
        if (v == u"reply") items << MomentMenuItem{v, kxIcon(KxGlyph::Reply), L(QStringLiteral("回复")), false};
        else if (v == u"copy") items << MomentMenuItem{v, kxIcon(KxGlyph::Copy), L(QStringLiteral("复制")), false};
        else if (v == u"report") items << MomentMenuItem{v, kxIcon(KxGlyph::Flag), L(QStringLiteral("举报")), false};
        else if (v == u"delete") items << MomentMenuItem{v, kxIcon(KxGlyph::Delete), L(QStringLiteral("删除")), true};
    }
    const std::optional<QVariant> chosen = co_await showMomentMenu(view_, anchor, items);
    if (!self || !view_ || !chosen) co_return;
    const QString v = chosen->toString();
    if (v == u"reply") co_await this->comment(post, comment);
    else if (v == u"copy") copy(comment.text);
    else if (v == u"report") co_await reportMoment(view_, hub_, post, comment);
    else if (v == u"delete") {
        QPointer<MomentsHub> h(hub_);
        if (!h) co_return;
        try {
            MomentsApi api = h->api();
            const std::optional<Moment> answer = co_await api.deleteComment(comment.id);
            if (!self || !view_) co_return;
            // When the answer carries a post, it goes to the hub and so to the other lists.
            // Otherwise the comment is taken out of the copy held here and handed to local_, if
            // one was given.
            if (answer && !answer->id.isEmpty()) apply(*answer);
            else if (local_) local_(momentWithoutComment(post, comment.id));
        } catch (const ChatApiException& e) {
            if (self) toast(e.message());
        }
    }
}

} // namespace qz
