/*
 * Runs the open chat view: it stacks header, pin bar, message area and composer in one column and
 * shows the latest inputs in them. setInputs stores the new value, passes through start the first
 * time or updateFrom later, and ends in applyAll, which picks the visible parts and wires the
 * draft. Keys come back through onComposerKey, while edits and caret moves come through onDraft
 * and onCaretMoved, which lead to tokenChanged and refreshMentions. These steps read in_ directly,
 * so it must hold the new inputs before any of them runs. The destructor calls stop to undo the
 * registrations made outside the view.
 */
#include "conversation.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "chat/mention_draft.h"
#include "clock.h"
#include "composer_field.h"
#include "conversation_effects.h"
#include "conversation_parts.h"
#include "emoji_panel.h"
#include "mention_panel.h"
#include "timeline.h"
#include "timeline_bars.h"
#include "timeline_effects.h"
#include "bridge/desktop_inbox.h"
#include "kit/kx_style.h"
#include "kit/kx_style_text.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"
#include "typing_line.h"

namespace qz {

using namespace conversation_detail;

namespace {
// How long after a handled Enter a lone newline is dropped without sending. With Enter stamped at
// 1000, a newline at 1299 only disappears, while one at 1300 queues a send.
constexpr qint64 kJustHandledMs = 300;
constexpr int kPanelSide = 8;
constexpr int kPanelBottom = 6;

// Qt reports the main key as Key_Return and the keypad's as Key_Enter; both must count.
bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
} // namespace

Conversation::Conversation(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Conversation"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    header_ = new HeaderBar(this);
    selectionHeader_ = new SelectionHeader(this);
    selectionHeader_->hide();
    headerDivider_ = new QWidget(this);
    headerDivider_->setObjectName(QStringLiteral("HeaderDivider"));
    headerDivider_->setFixedHeight(1);

    timelineArea_ = new QWidget(this);
    timelineArea_->setObjectName(QStringLiteral("TimelineArea"));
    // The area has no layout for its children, so eventFilter watches its Resize to keep the
    // timeline and the mention list in place.
    timelineArea_->installEventFilter(this);
    // The message list comes from the timeline; until it is set, the wallpaper alone.
    timeline_ = new KxWallpaper(nullptr, timelineArea_);
    timeline_->installEventFilter(this);
    mentionPanel_ = new MentionPanel(timelineArea_);
    mentionPanel_->hide();
    mentionPanel_->setOnPick([this](const Mention& m) { pickMention(m); });
    mentionPanel_->setOnHover([this](int i) {
        // Moving within the same row must not hand the panel its candidates again.
        if (i == mentionIndex_) return;
        mentionIndex_ = i;
        mentionPanel_->setCandidates(shownMentions_, mentionIndex_);
    });

    bottomBar_ = new BottomBar(this);
    bottomBar_->hide();
    composerArea_ = new ComposerArea(this);

    column_->addWidget(header_);
    column_->addWidget(selectionHeader_);
    column_->addWidget(headerDivider_);
    pinBar_ = new PinBar(this);
    pinBar_->hide();
    column_->addWidget(pinBar_);
    column_->addWidget(timelineArea_, 1);
    column_->addWidget(bottomBar_);
    column_->addWidget(composerArea_);

    ComposerField* field = composerArea_->field();
    field->setKeyHandler([this](QKeyEvent* e) { return onComposerKey(e); });
    // The callbacks read lastEnterAt_ and in_ when they run, so the formatter is set once and
    // still reaches the onSend of the current inputs.
    field->setFormatter(SendOnEnter{
        [this] { return Clock::now() - lastEnterAt_ < kJustHandledMs; },
        [this] {
            if (in_.onSend) in_.onSend();
        },
        this,
    });
    connect(field, &ComposerField::focusChanged, this, &Conversation::onComposerFocus);
    connect(field, &QPlainTextEdit::cursorPositionChanged, this, &Conversation::onCaretMoved);
    // Before the first setInputs there is nothing to translate, and applyAll would show empty
    // inputs.
    connect(&qzLangTick(), &QzLangTick::changed, this, [this] {
        if (started_) applyAll();
    });
    connect(KxTheme::instance(), &KxTheme::changed, this, [this] {
        if (in_.draft) in_.draft->setMentionColor(mentionColor(this));
        QWidget::update();
    });
}

Conversation::~Conversation() {
    if (started_) stop();
}

// ---- life cycle ----

void Conversation::setInputs(ConversationInputs inputs) {
    // The previous inputs are kept because updateFrom decides by comparing them with in_, which
    // must already hold the new ones.
    ConversationInputs old = std::move(in_);
    in_ = std::move(inputs);
    if (!started_) {
        // Set before the calls below because refreshMentions and setSearching do their work only
        // on a started view.
        started_ = true;
        start();
    } else {
        updateFrom(old);
    }
    applyAll();
}

void Conversation::start() {
    attachHooks(in_.hooks);
    attachDust(in_.dust);
    openedAt_ = Clock::now();
    // The parts have not been applied yet, so focus waits for the next turn of the event loop.
    focusComposerSoon();
    setDesktopInboxOwner(this);
    // The inbox keeps these callbacks, so they hold a guarded pointer: one that runs after the
    // view is gone finds null and does nothing.
    QPointer<Conversation> self = this;
    listenDesktopInbox(
        [self](const QList<PickedFile>& files) {
            if (self && self->in_.onFiles) self->in_.onFiles(files);
        },
        [self](bool hover) {
            // Only a change of hover does work; repeated reports of the same state are ignored.
            if (!self || hover == self->dropHover_) return;
            self->dropHover_ = hover;
            self->showVeil();
            self->QWidget::update();
        });
}

void Conversation::updateFrom(const ConversationInputs& old) {
    if (old.dust != in_.dust) attachDust(in_.dust);
    if (old.hooks != in_.hooks) {
        // The old link is released before the new one is taken, so it does not go on pointing at
        // this view.
        detachHooks(old.hooks);
        attachHooks(in_.hooks);
    }
    if (old.threadKey == in_.threadKey) {
        // Only the switch into editing moves the caret. Acting whenever editing is true would pull
        // the caret to the end at each refresh while the user corrects the text.
        if (in_.editing && !old.editing) {
            // The text being corrected is in the field: the caret goes behind it.
            composer()->moveCursor(QTextCursor::End);
            composer()->setFocus(Qt::OtherFocusReason);
        }
        // Focus is taken only when the reply target differs from the previous one, so a refresh
        // with the same reply leaves focus where the user put it.
        if (!in_.replyLabel.isEmpty() && (in_.replyName != old.replyName || in_.replyLabel != old.replyLabel))
            composer()->setFocus(Qt::OtherFocusReason);
    } else {
        focusComposerSoon();
        openedAt_ = Clock::now();
        mentionIndex_ = 0;
        lastToken_.clear();
        // The dismissed position is an offset in the text of the chat left behind; kept, it could
        // hide the list for a token at the same offset here.
        dismissedAt_ = -1;
        // If a search was open, this runs applyAll at once, which is fine because in_ already
        // holds the new chat.
        setSearching(false);
        // Where the bar stood belongs to the chat left behind.
        pinBar_->showFirst();
    }
}

// Undoes what start, applyAll and applyEmojiFilter registered outside this object. The
// application-wide event filter is removed only when it is on.
void Conversation::stop() {
    detachHooks(in_.hooks);
    attachDust(nullptr);
    stopDesktopInbox(this);
    if (listenedDraft_) disconnect(listenedDraft_, nullptr, this, nullptr);
    if (emojiFilterOn_) qApp->removeEventFilter(this);
    emojiFilterOn_ = false;
}

void Conversation::attachDust(DustRelay* dust) {
    if (dust_ == dust) return;
    // dust_ is a guarded pointer, so a relay destroyed earlier reads as null and is not asked to
    // detach.
    if (dust_) dust_->detach(this);
    dust_ = dust;
    if (!dust) return;
    // The timeline may be replaced after attaching: the animation looks it up when it plays.
    QPointer<Conversation> self = this;
    dust->attach(this, [self](QStringList ids) {
        return TimelineEffects::disintegrate(QPointer<Timeline>(self ? qobject_cast<Timeline*>(self->timeline()) : nullptr), std::move(ids));
    });
}

void Conversation::showVeil() {
    // The veil is made on the first hover and afterwards only hidden and shown. It is outside the
    // layout, so its geometry is set here and again in resizeEvent.
    if (dropHover_ && !veil_) veil_ = new DropVeil(this);
    if (!veil_) return;
    veil_->setGeometry(rect());
    veil_->setVisible(dropHover_);
    if (dropHover_) veil_->raise();
}

void Conversation::attachHooks(ChatHooks* hooks) {
    if (hooks) hooks->live = this;
}

void Conversation::detachHooks(ChatHooks* hooks) {
    // Cleared only while it still names this view: if another conversation has taken the same
    // hooks in the meantime, its link must survive this one's stop.
    if (hooks && hooks->live == this) hooks->live = nullptr;
}

// ---- building ----

void Conversation::applyAll() {
    // Connect only when the draft object changes. applyAll runs for each new inputs value, and a
    // repeated connect would deliver every edit several times.
    if (in_.draft != listenedDraft_) {
        if (listenedDraft_) disconnect(listenedDraft_, nullptr, this, nullptr);
        listenedDraft_ = in_.draft;
        if (in_.draft) connect(in_.draft, &MentionDraft::valueChanged, this, &Conversation::onDraft);
    }
    if (in_.draft) in_.draft->setMentionColor(mentionColor(this));
    composer()->setDraft(in_.draft);

    const bool selecting = !in_.selected.isEmpty();
    // Search outranks selection: while it is open both headers are hidden, and the one that fits
    // the selection returns when it closes.
    header_->setVisible(!searching_ && !selecting);
    selectionHeader_->setVisible(!searching_ && selecting);
    if (searchBar_) searchBar_->setVisible(searching_);
    if (selecting) selectionHeader_->apply(in_);
    else header_->apply(in_);

    const QString bottom = bottomKind();
    bottomBar_->setVisible(bottom == QStringLiteral("readOnly") || bottom == QStringLiteral("selection"));
    composerArea_->setVisible(bottom == QStringLiteral("composer"));
    if (bottom == QStringLiteral("readOnly")) bottomBar_->showReadOnly(in_);
    else if (bottom == QStringLiteral("selection")) bottomBar_->showSelection(in_);
    if (bottom == QStringLiteral("composer")) composerArea_->apply(in_);

    applyPins();
    // Candidates, recording state or selection may have changed without an edit or a caret move,
    // so the list is worked out again here.
    refreshMentions();
    applyEmojiFilter();
    // No repaint of the whole view here: it paints only its surface and a divider, and each part
    // repaints itself when what it shows changes (the inputs come again at every change of the
    // account).
}

void Conversation::applyPins() {
    pinBar_->setVisible(!searching_ && !in_.pins.isEmpty());
    QPointer<Conversation> self = this;
    pinBar_->setInputs(PinBar::Inputs{
        in_.pins,
        in_.canModerate,
        in_.onUnpin,
        in_.onOpenPinned,
        [self](const QString& id) {
            // The timeline is looked up at the click. The initial wallpaper is not a Timeline, so
            // the cast gives null and the click does nothing.
            if (auto* t = self ? qobject_cast<Timeline*>(self->timeline()) : nullptr) t->jumpTo(id);
        },
    });
}

// The order decides: search hides the bottom area altogether, and a read-only chat keeps its
// read-only bar even while messages are selected, although the header then shows the selection.
QString Conversation::bottomKind() const {
    if (searching_) return QStringLiteral("none");
    if (in_.readOnly) return QStringLiteral("readOnly");
    if (!in_.selected.isEmpty()) return QStringLiteral("selection");
    return QStringLiteral("composer");
}

QString Conversation::inputRowKind() const { return composerArea_->inputRowKind(); }
QString Conversation::headerLineKind() const { return header_->lineKind(); }
QString Conversation::unreadBadgeText() const { return in_.onBack ? header_->back()->badge() : QString(); }
// isVisibleTo asks whether the button is hidden within this view, so the answer holds even while
// the window itself is not shown.
bool Conversation::sendButtonShown() const { return composerArea_->sendButton()->isVisibleTo(this) && composerArea_->isVisibleTo(this); }
bool Conversation::sendButtonEnabled() const { return sendButtonShown() && composerArea_->sendButton()->isEnabled(); }

QString Conversation::badgeText(int count) {
    if (count <= 0) return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

ComposerField* Conversation::composer() const { return composerArea_->field(); }
EmojiPanel* Conversation::emojiPanel() const { return composerArea_->emojiPanel(); }
TypingLine* Conversation::typingLine() const { return header_->typing(); }

void Conversation::setTimeline(QWidget* timeline) {
    // Passing the current timeline again must stop here, or the widget would be deleted and then
    // used.
    if (timeline == timeline_) return;
    // The view owns its timeline: the previous one, including the initial wallpaper, is deleted.
    // Null is accepted and leaves the area empty.
    delete timeline_;
    timeline_ = timeline;
    if (timeline) {
        timeline->setParent(timelineArea_);
        timeline->installEventFilter(this);
        timeline->setGeometry(timelineArea_->rect());
        // setParent hides a widget, so it has to be shown again; as the newest child it also lies
        // on top, hence the raise of the mention list after it.
        timeline->show();
        mentionPanel_->raise();
    }
}

void Conversation::setSearchBar(QWidget* bar) {
    if (bar == searchBar_) return;
    delete searchBar_;
    searchBar_ = bar;
    if (bar) {
        // Index 0 puts the bar above the header, whose place it takes when applyAll hides the
        // header during a search.
        column_->insertWidget(0, bar);
        bar->setVisible(searching_);
    }
}

void Conversation::setSearching(bool open) {
    if (open == searching_) return;
    searching_ = open;
    // Before the start only the flag is kept; the first setInputs applies it.
    if (started_) applyAll();
}

void Conversation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
    // headerDivider_ only reserves a row one pixel high; its colour is painted here, from the
    // theme.
    if (headerDivider_->isVisible()) p.fillRect(headerDivider_->geometry(), Kx::line(this));
}

void Conversation::resizeEvent(QResizeEvent*) {
    if (timeline_) timeline_->setGeometry(timelineArea_->rect());
    if (veil_) veil_->setGeometry(rect());
    placeMentionPanel();
}

void Conversation::placeMentionPanel() {
    const bool show = !shownMentions_.isEmpty() && in_.selected.isEmpty();
    // The signal must come before the panel is shown or hidden, because the panel's own visibility
    // is the record of the last state and only a change is announced.
    if (show != mentionPanel_->isVisibleTo(this)) Q_EMIT mentionListShown(show);
    if (!show) {
        mentionPanel_->hide();
        return;
    }
    const int h = mentionPanel_->panelHeight();
    const QRect area = timelineArea_->rect();
    // The list hangs from the bottom edge. In an area of 400 by 600 with a panel height of 200 it
    // gets x 8, y 394 and width 384.
    mentionPanel_->setGeometry(kPanelSide, area.height() - kPanelBottom - h, area.width() - 2 * kPanelSide, h);
    mentionPanel_->show();
    mentionPanel_->raise();
}

// A tap outside the composer area closes the emoji panel; a press on the timeline drops the
// keyboard first.
void Conversation::applyEmojiFilter() {
    // A press can land on any widget, so the filter goes on the whole application, but only while
    // the panel is open, since it then sees each event of the program.
    const bool want = in_.emojiOpen;
    if (want == emojiFilterOn_) return;
    emojiFilterOn_ = want;
    if (want) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

// Serves the timeline area, the timeline and, while the emoji panel is open, the whole
// application. It only observes: the base call returns false, so events go on to their targets.
bool Conversation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == timelineArea_) {
        if (timeline_) timeline_->setGeometry(timelineArea_->rect());
        placeMentionPanel();
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // With the application filter on, presses also arrive for window objects that are not
        // widgets; the cast gives null and both checks below skip them.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == timeline_ || (timeline_ && timeline_->isAncestorOf(w))) && watched != mentionPanel_) {
            dropKeyboard();
        }
        // Presses in another window, such as a dialog, leave the panel open, and so do presses
        // inside the composer area.
        if (w && in_.emojiOpen && w->window() == window() && w != composerArea_ && !composerArea_->isAncestorOf(w) &&
            w != mentionPanel_) {
            if (in_.onCloseEmoji) in_.onCloseEmoji();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- composing ----

void Conversation::onDraft(bool byCode) {
    const QString text = in_.draft ? in_.draft->text() : QString();
    if (in_.onDraftChanged) in_.onDraftChanged(text);
    // Only the user's own edits say "typing": a saved draft put back on opening a chat does not.
    if (!byCode && in_.onTyping) in_.onTyping();
    // The text is reported first, then the token under the caret is read again, as an edit can
    // start, change or end a mention.
    tokenChanged();
    composerArea_->refreshAction();
}

void Conversation::onCaretMoved() {
    if (!started_) return;
    tokenChanged();
}

void Conversation::focusComposerSoon() {
    QPointer<Conversation> self = this;
    QTimer::singleShot(0, this, [self] {
        // Checked when the timer fires, not when it is set: a search may have opened or the
        // composer been hidden in between.
        if (!self || self->searching_ || !self->composer()->isVisible()) return;
        self->composer()->setFocus(Qt::OtherFocusReason);
    });
}

void Conversation::dropKeyboard() {
    if (composer()->hasFocus()) composer()->clearFocus();
    // Another field of this window may hold the focus instead; focus in other windows is left
    // alone.
    if (QWidget* f = QApplication::focusWidget(); f && f->window() == window()) f->clearFocus();
}

void Conversation::onComposerFocus(bool in) {
    if (!in && in_.emojiOpen && in_.onCloseEmoji) in_.onCloseEmoji();
    // Candidates are shown only while the composer has focus, so losing it hides the list and
    // regaining it can bring the list back.
    refreshMentions();
    composerArea_->refreshAction();
}

void Conversation::insertAtCaret(const QString& text) { composer()->replaceSelection(text); }

bool Conversation::deskEscape() {
    if (!searching_) return false;
    // The search lives in the timeline (hits, rows outside the window): it closes there, not only
    // its bar here.
    if (auto* t = qobject_cast<Timeline*>(timeline_.data()); t && t->searching()) t->closeSearch();
    // If closing the search in the timeline has already cleared searching_, this call returns at
    // once.
    setSearching(false);
    return true;
}

bool Conversation::deskType(const QString& character) {
    if (searching_ || in_.recording) return false;
    if (!composer()->isVisible() || !in_.draft) return false;
    // While the text goes in the composer may lack focus, so no mention list appears yet; the
    // focus change that follows works it out again.
    insertAtCaret(character);
    composer()->setFocus(Qt::OtherFocusReason);
    return true;
}

void Conversation::deskPaste() {
    if (searching_ || in_.recording) return;
    // No draft is required here, unlike in deskType: pasted files do not need one, and
    // pasteDesktop checks for it before inserting text.
    if (!composer()->isVisible()) return;
    composer()->setFocus(Qt::OtherFocusReason);
    pasteDesktop(this);
}

// Static with a guarded pointer because the view can be destroyed while the coroutine is
// suspended; self must be tested after the wait and before any member is touched.
QCoro::Task<void> Conversation::pasteDesktop(QPointer<Conversation> self) {
    const QList<PickedFile> files = co_await pullClipboardFiles();
    if (!self) co_return;
    if (!files.isEmpty()) {
        // A chat that takes no files (a channel I don't own) takes no text from this paste either.
        if (self->in_.onFiles) self->in_.onFiles(files);
        co_return;
    }
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty() || !self->in_.draft) co_return;
    self->insertAtCaret(text);
}

void Conversation::pickEmoji(const QString& glyph) {
    if (!in_.draft) return;
    // A separate cursor appends at the end of the draft, wherever the field's caret was. With "Hi"
    // and the caret at 0, the glyph follows "Hi" and the caret ends up behind it.
    QTextCursor c(in_.draft);
    c.movePosition(QTextCursor::End);
    c.insertText(glyph);
    composer()->setTextCursor(c);
}

bool Conversation::onComposerKey(QKeyEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    // While an input method is composing, its keys belong to it: Enter there confirms the composed
    // text and must not send.
    if (composer()->composing()) return false;
    const Qt::KeyboardModifiers mods = e->modifiers();
    // False for the repeats of a held key. Of the keys used here, only the arrows in the mention
    // list act on repeats.
    const bool down = !e->isAutoRepeat();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrlOrMeta = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const bool alt = mods & Qt::AltModifier;
    const int key = e->key();

    if (down && key == Qt::Key_V && ctrlOrMeta && !shift) {
        pasteDesktop(this);
        return true;
    }
    // An open list takes its keys before their usual meaning: Enter picks instead of sending, Up
    // moves the selection instead of editing the last message, and Escape closes only the list.
    if (!shownMentions_.isEmpty()) {
        const int count = int(shownMentions_.size());
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            // Up is a step of count - 1 forward, which equals one back: with 5 rows, from row 0 it
            // gives (0 + 4) % 5 = 4, the last row.
            moveMention(key == Qt::Key_Down ? 1 : count - 1, count);
            return true;
        }
        if (down && (isEnterKey(key) || key == Qt::Key_Tab)) {
            // Stamped for a pick too, so that a newline arriving right behind this key is dropped
            // without sending the message.
            lastEnterAt_ = Clock::now();
            // The index can lie past the end when new inputs shorten the list while the token
            // stays the same, so it is clamped before use.
            pickMention(shownMentions_[std::clamp(mentionIndex_, 0, count - 1)]);
            return true;
        }
        if (down && key == Qt::Key_Escape) {
            dismissMentions();
            return true;
        }
    }
    if (down && key == Qt::Key_Escape && !shift && !ctrlOrMeta && !alt) {
        if (searching_) return deskEscape();
        return in_.onEscape ? in_.onEscape() : false;
    }
    // Only in an empty draft; with text in the field, Up has to keep moving the caret.
    if (down && key == Qt::Key_Up && !shift && !ctrlOrMeta && !alt && in_.draft && in_.draft->text().isEmpty())
        return in_.onEditLast ? in_.onEditLast() : false;
    // Enter with Shift, Control or Meta is not used and goes on to the field; with Alt it still
    // sends.
    if (down && isEnterKey(key) && !shift && !ctrlOrMeta) {
        // Stamped before the callback, so the window already covers whatever onSend sets off. The
        // key counts as used even when onSend is empty.
        lastEnterAt_ = Clock::now();
        if (in_.onSend) in_.onSend();
        return true;
    }
    return false;
}

// ---- mentions ----

std::optional<MentionToken> Conversation::currentToken() const {
    if (!in_.draft) return std::nullopt;
    const SendOnEnter::Value v = composer()->value();
    return mentionToken(v.text, v.selectionStart, v.selectionEnd, in_.isGroup, !in_.mentions.isEmpty());
}

void Conversation::tokenChanged() {
    const auto token = currentToken();
    const QString key = token ? token->key() : QString();
    if (key != lastToken_) {
        if (token && in_.onLoadMentionPool) in_.onLoadMentionPool();
        lastToken_ = key;
        mentionIndex_ = 0;
        // A dismissal holds for one token start. After Escape on a token at 5, typing on keeps the
        // start at 5 and the list stays hidden; a token at 12, or none, clears the dismissal.
        if (!token || token->at != dismissedAt_) dismissedAt_ = -1;
        if (mentionPanel_->isVisible()) mentionPanel_->jumpTo(0);
    }
    refreshMentions();
}

const QHash<QString, qint64>& Conversation::lastSpoke() const {
    // Shared data is never changed in place, so the same block held by both is the same list.
    if (!lastSpokeRead_ || lastSpokeOf_.constData() != in_.messages.constData() || lastSpokeOf_.size() != in_.messages.size()) {
        lastSpoke_ = lastSpokeTimes(in_.messages);
        lastSpokeOf_ = in_.messages;
        lastSpokeRead_ = true;
    }
    return lastSpoke_;
}

QList<Mention> Conversation::computeVisibleMentions() const {
    const auto token = currentToken();
    // Having a token also proves in_.draft is set, since currentToken returns none without a
    // draft; the book lookup below relies on that.
    if (!token || token->at == dismissedAt_) return {};
    if (!composer()->hasFocus() || in_.recording || in_.hasVoiceDraft) return {};
    // The book's folded names serve as long as its members are the candidates shown.
    const MentionBookPtr& book = in_.draft->book();
    if (book->mentions() == in_.mentions) return mentionMatches(*book, token->query, lastSpoke());
    // The own book is rebuilt only when the candidates differ from those it was made of, so
    // keystrokes reuse it.
    if (!ownBook_ || ownBook_->mentions() != in_.mentions)
        ownBook_ = std::make_shared<const MentionBook>(QString(), QString(), in_.mentions);
    return mentionMatches(*ownBook_, token->query, lastSpoke());
}

void Conversation::refreshMentions() {
    if (!started_) return;
    shownMentions_ = computeVisibleMentions();
    // The panel gets its rows first, because placeMentionPanel then asks it for its height.
    if (!shownMentions_.isEmpty()) mentionPanel_->setCandidates(shownMentions_, mentionIndex_);
    placeMentionPanel();
}

void Conversation::moveMention(int delta, int count) {
    // Adding count before the second remainder keeps the result in range for a negative sum too,
    // since % keeps the sign in C++. count must not be zero; the caller has checked that the list
    // is not empty.
    mentionIndex_ = ((mentionIndex_ + delta) % count + count) % count;
    mentionPanel_->setCandidates(shownMentions_, mentionIndex_);
    mentionPanel_->revealSelected();
}

void Conversation::pickMention(const Mention& m) {
    // Read afresh: the caret may have left the token since the list was shown, and then nothing is
    // inserted.
    const auto token = currentToken();
    if (!token) return;
    const int caret = composer()->value().selectionStart;
    // Built before the edit, because m may refer into shownMentions_, which refreshMentions
    // replaces when the draft reports the change.
    const QString inserted = u'@' + m.label + u' ';
    QTextCursor c(in_.draft);
    c.setPosition(token->at);
    // Selects from the token's start to the caret. For "hey @an" with the token at 4, the caret at
    // 7 and the label "Anna", 4 to 7 becomes "@Anna " and the caret lands at 4 + 6 = 10.
    c.setPosition(caret, QTextCursor::KeepAnchor);
    c.insertText(inserted);
    c.setPosition(token->at + int(inserted.size()));
    composer()->setTextCursor(c);
    composer()->setFocus(Qt::OtherFocusReason);
}

void Conversation::dismissMentions() {
    const auto token = currentToken();
    // Remembers where the token starts, not its text, so computeVisibleMentions returns nothing
    // for it until tokenChanged clears the mark.
    dismissedAt_ = token ? token->at : -1;
    refreshMentions();
}

} // namespace qz
