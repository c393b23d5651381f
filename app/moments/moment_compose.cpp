/*
 * Builds the page where a moment post is written, and the flow around it: composeMoment() gathers
 * the media, pushes the page, and the page collects text, pictures or one video, a link, mentions
 * and an audience until _publish() hands them to the hub as one draft. The grid holds no pictures
 * itself: it paints what the page lists and calls the page back to add, move, remove or preview
 * them. After a change of state the page runs refresh(), which brings its controls in line.
 * Coroutines that touch the page after a wait hold a QPointer to it, since the page may be closed
 * meanwhile.
 */
#include "moments/moment_compose.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <QCoro/QCoroSignal>

#include "base/l10n.h"
#include "bridge/album_sheet.h"
#include "kit/media_pages.h"
#include "bridgeviews/pick_views.h"
#include "bridge/platform_bridge.h"
#include "bridge/platform_bridge_io.h"
#include "bridge/video_source_io.h"
#include "front/home_core.h"
#include "chat/row_rules.h"
#include "clock.h"
#include "kit/fold_layout.h"
#include "kit/kx_focus.h"
#include "kit/kx_page.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_text.h"
#include "kit/moment_menu.h"
#include "kit/page_routes.h"
#include "moments/moment_actions.h"
#include "moments/moment_list.h"
#include "moments/moments_page.h"
#include "moments/moments_privacy.h"
#include "moments/moments_widgets.h"
#include "value.h"

namespace qz {

namespace {

const QString kComposeRoute = QStringLiteral("/moments/compose");

// Settles once with a value; what the media menu and the video probe wait on.
class ComposeSettle : public QObject {
    Q_OBJECT
public:
    // The first call wins and later ones are ignored, so several sources may race for one result,
    // as the frame and the timer do in _grabCover(). The value is stored before the signal goes
    // out, because a waiter resumed by the signal reads it at once.
    void settle(QVariant v) {
        if (done) return;
        done = true;
        value = std::move(v);
        Q_EMIT settled();
    }
    // Tells a late waiter that settled() has already gone out and will not come again.
    bool done = false;
    QVariant value;
Q_SIGNALS:
    void settled();
};

QCoro::Task<QVariant> composeWait(std::shared_ptr<ComposeSettle> s) {
    // A signal sent before the wait began would be missed and the wait would hang, so done is
    // looked at first. The shared pointer is held by value in the coroutine, which keeps the
    // object alive until it resumes.
    if (!s->done) co_await qCoro(s.get(), &ComposeSettle::settled);
    const QVariant value = s->value;
    co_return value;
}

// Asks the host for a frame of the video; settles with its picture bytes, or with nothing when
// there is none.
QCoro::Task<void> composeGrabFrame(std::shared_ptr<ComposeSettle> got, QByteArray bytes) {
    std::optional<VideoFrame> frame;
    // A grab that throws is treated like one that finds no frame; either way the settle below must
    // run, or the waiter would be left to its timer.
    try {
        const QString noUrl;
        frame = co_await grabVideoFrame(noUrl, bytes);
    } catch (...) {
    }
    // An invalid QVariant stands for "no frame"; _grabCover() tells the two apart with isValid().
    got->settle(frame && !frame->bytes.isEmpty() ? QVariant(frame->bytes) : QVariant());
}

// The link card under the text: the card with a close mark in its corner.
class ComposeLinkCard : public QWidget {
public:
    // The page is kept in page_ and not looked up through parentWidget(): adding the card to the
    // body's layout makes the body its parent.
    ComposeLinkCard(MomentComposePage* page) : QWidget(page), page_(page) {
        setObjectName(QStringLiteral("MomentComposeLink"));
        pictures_ = new MomentPictures(this);
        setFixedHeight(72);
        setCursor(Qt::PointingHandCursor);
    }
    // This square is what a click is tested against; the circle painted in it is 3 pixels smaller
    // on each side, so near misses still close the card. On a card 300 wide it starts at x = 272.
    QRect closeRect() const { return QRect(width() - 28, 4, 24, 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!page_->link()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintMomentLinkCard(p, QRectF(0, 0, width(), height()), *page_->link(), *pictures_, this);
        const QRectF c = closeRect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(c.adjusted(3, 3, -3, -3));
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(c.center() + QPointF(-4, -4), c.center() + QPointF(4, 4));
        p.drawLine(c.center() + QPointF(4, -4), c.center() + QPointF(-4, 4));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
        // The close mark lies inside the card, so it is tested before the card's own click.
        if (closeRect().contains(e->position().toPoint())) page_->closeLink();
        else if (page_->link()) openExternal(linkTarget(page_->link()->url));   // the card opens its link
    }

private:
    MomentComposePage* page_;
    MomentPictures* pictures_;
};

// Every compose page of the process gets its own number: a page made in the same millisecond and
// at the same address as a closed one must not show that one's pictures from the cache.
quint64 nextComposePageSerial() {
    static quint64 serial = 0;
    return ++serial;
}

// The minute is a fixed 0, which suits lengths under 60 seconds: 7 gives "0:07", 12 gives "0:12".
QString composeSecondsLabel(qint64 s) { return QStringLiteral("0:") + QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0')); }

} // namespace

bool momentIsVideo(const PickedFile& file) {
    // The type decides first; the file name is the fallback for a picker that gives no useful
    // type. Both are lowered before the test, so "CLIP.MOV" with an empty type counts as a video.
    if (file.type.toLower().startsWith(QLatin1String("video"))) return true;
    const QString n = file.name.toLower();
    return n.endsWith(QLatin1String(".mp4")) || n.endsWith(QLatin1String(".mov")) || n.endsWith(QLatin1String(".m4v"));
}

QString momentFirstUrl(const QString& text) {
    // The address runs to the first white space or one of the listed Chinese marks, so a sentence
    // that goes on with "，" directly after it does not get swallowed. An ASCII comma or full stop
    // is not in the list and stays part of the address.
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s，。！？、；：“”（）《》【】]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(text);
    return m.hasMatch() ? m.captured(0) : QString();
}

int momentComposeCell(int pageWidth) {
    // 32 is the body's left and right margin of 16 each, and the 16 taken off below is left for
    // the space between three cells. A page 360 wide gives w = 328 and a cell of 312 / 3 = 104;
    // one 1000 wide is held at w = 380, where 364 / 3 = 121 is cut to 120.
    const int w = std::clamp(pageWidth - 32, 180, 380);
    return std::clamp((w - 16) / 3, 60, 120);
}

// Asks each open compose page that holds text or media whether to drop it; false at the first no.
QCoro::Task<bool> confirmDropMomentDrafts() {
    // The pages are collected first, as guarded pointers: each question waits for the user, and
    // any page in the list may be destroyed in that time.
    QList<QPointer<MomentComposePage>> pages;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* page = qobject_cast<MomentComposePage*>(w)) pages << page;
    for (const QPointer<MomentComposePage>& page : pages) {
        if (!page) continue;
        // A page without text or media answers true without showing a question.
        const bool drop = co_await page->_confirmLeave();
        if (!drop) co_return false;
        // Pages are closed one by one as they are agreed to, so those closed before a later "no"
        // stay closed.
        if (page) closeRoute(page.data(), Value());
    }
    co_return true;
}

// ---- the entry and the media menu

QCoro::Task<QList<PickedFile>> pickMomentMedia(QWidget* context, int max, bool allowVideo) {
    const QRect anchor = momentAnchor(context);
    co_return co_await pickMomentMediaAt(context, anchor, max, allowVideo);
}

// The media menu at a part of the calling control (the add tile of the grid).
QCoro::Task<QList<PickedFile>> pickMomentMediaAt(QWidget* context, QRect anchor, int max, bool allowVideo) {
    QPointer<QWidget> ctx(context);
    // One result is shared by the menu's rows and by the wait at the end. Each way out has to
    // settle it, with an empty list for a cancel or an error, or the caller would wait forever.
    auto result = std::make_shared<ComposeSettle>();
    // Settles for a file, an error and a cancel alike. The toast needs the calling control, which
    // may be gone by the time the picker reports, hence the guarded pointer.
    auto report = [result, ctx](std::optional<PickedFile> file, std::optional<QString> error) {
        if (error && !error->isEmpty() && ctx) showCenterToast(ctx, *error);
        QList<PickedFile> out;
        if (file) out << *file;
        result->settle(QVariant::fromValue(out));
    };
    QList<KxMenuAction> rows;
    KxMenuAction album;
    album.label = L(QStringLiteral("从相册选择"));
    album.onTap = [result, max](KxMenuHost& menu) {
        // Closing with a value marks the menu as used, so the code after showAnchoredMenu() does
        // not settle the result as dismissed while the album is still open.
        menu.close(QStringLiteral("album"));
        // The result and the count are passed as arguments and not captured: captures live in the
        // lambda object, which is gone once this statement ends, while arguments are copied into
        // the coroutine and last through its waits.
        runMomentTask([](std::shared_ptr<ComposeSettle> r, int n) -> QCoro::Task<void> {
            QList<PickedFile> files;
            try {
                // If the album fails, files stays empty and the settle below still runs, so the
                // failure looks like picking nothing.
                files = co_await pickFromAlbum(n);
            } catch (const std::exception&) {
            }
            r->settle(QVariant::fromValue(files));
        }(result, max));
    };
    rows << album;
    // The outer lambda may capture by reference because it runs right here; onTap runs later and
    // so takes its own copies of kind and report.
    auto camera = [&](const QString& kind, const QString& label) {
        KxMenuAction a;
        a.label = label;
        a.onTap = [kind, report](KxMenuHost& menu) {
            menu.close(kind);
            pickFileOfKind(kind, report);
        };
        rows << a;
    };
    camera(QStringLiteral("camera"), L(QStringLiteral("拍照")));
    if (allowVideo) camera(QStringLiteral("camera-video"), L(QStringLiteral("拍视频")));
    const auto used = co_await showAnchoredMenu<QString>(context, anchor, rows);
    // The menu was dismissed without a choice, so no row will settle the result.
    if (!used) result->settle(QVariant::fromValue(QList<PickedFile>()));
    // After a choice the picker may still be open; the wait lasts until it reports.
    const QVariant v = co_await composeWait(result);
    co_return v.value<QList<PickedFile>>();
}

QCoro::Task<void> composeMoment(QWidget* context, MomentsHub* hub, bool textOnly) {
    QPointer<QWidget> ctx(context);
    QPointer<MomentsHub> h(hub);
    QList<PickedFile> picked;
    if (!textOnly) {
        picked = co_await pickMomentMedia(context, MomentComposePage::kMaxImages);
        // Cancelling the pick opens no page. The control and the hub are tested again because the
        // pick may have taken long enough for either to go.
        if (picked.isEmpty() || !ctx || !h) co_return;
    }
    QzNavigator* nav = momentsNavigatorOf(ctx);
    if (!nav || !h) co_return;
    QWidget* page = new MomentComposePage(h, picked);
    // Resumes when the page's route closes. The value is not needed here: on "发表" the page itself
    // has already given the draft to the hub.
    const Value closed = co_await nav->push(page, kComposeRoute);
    Q_UNUSED(closed);
}

// ---- the page

MomentComposePage::MomentComposePage(MomentsHub* hub, QList<PickedFile> picked, QWidget* parent)
    : QWidget(parent), hub_(hub), draftStamp_(QString::number(Clock::now() * 1000)), serial_(nextComposePageSerial()) {
    setObjectName(QStringLiteral("MomentComposePage"));
    // The column holds the bar and the scrolling body; _toggleEmoji() later appends the emoji
    // panel at its end, so the panel takes its height from the body and leaves the bar in place.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(KxPageBar::kHeight);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 12, 0);
    close_ = new QToolButton(bar);
    close_->setObjectName(QStringLiteral("MomentComposeClose"));
    close_->setText(QStringLiteral("✕"));
    close_->setToolTip(L(QStringLiteral("取消")));
    close_->setAutoRaise(true);
    connect(close_, &QToolButton::clicked, this, &MomentComposePage::requestLeave);
    barRow->addWidget(close_);
    auto* title = new QLabel(L(QStringLiteral("发朋友圈")), bar);
    title->setFont(Kx::font(18, 600));
    barRow->addWidget(title, 1);
    publish_ = new KxFilledButton(L(QStringLiteral("发表")), 34, 8, 15, 600, Kx::accent(), bar);
    publish_->setObjectName(QStringLiteral("MomentComposePublish"));
    connect(publish_, &QAbstractButton::clicked, this, &MomentComposePage::_publish);
    barRow->addWidget(publish_);
    column->addWidget(bar);

    auto* body = new QWidget(this);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(16, 8, 16, 8);
    v->setSpacing(8);
    field_ = new QPlainTextEdit(body);
    field_->setTabChangesFocus(true); // Tab goes on to the next control
    field_->setObjectName(QStringLiteral("MomentComposeText"));
    field_->setPlaceholderText(L(QStringLiteral("这一刻的想法…")));
    field_->setFont(Kx::font(16));
    field_->setFrameShape(QFrame::NoFrame);
    // The field is held between three and ten lines of its own font, and longer text scrolls
    // inside it. With a line of 20 pixels that is 72 to 212.
    const int line = QFontMetrics(field_->font()).lineSpacing();
    field_->setMinimumHeight(line * 3 + 12);
    field_->setMaximumHeight(line * 10 + 12);
    // Mouse presses on the text go to the edit's viewport, not to the edit, so eventFilter() has
    // to watch the viewport to close the emoji panel.
    field_->viewport()->installEventFilter(this);
    kxUseScrollBars(field_);
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        // Typing and pasting are held to the limit like a picked emoji.
        const QString now = field_->toPlainText();
        if (momentGraphemeCount(now) > kMaxText) {
            // setPlainText() would emit textChanged and run this handler again; with the signal
            // blocked, _onText() below runs once for the whole change.
            const QSignalBlocker quiet(field_);
            field_->setPlainText(momentFirstGraphemes(now, kMaxText));
            // setPlainText() puts the cursor at the start, where the next typed character would
            // land in front of the text.
            field_->moveCursor(QTextCursor::End);
        }
        _onText();
    });
    v->addWidget(field_);
    auto* tools = new QHBoxLayout;
    counter_ = new QLabel(body);
    counter_->setObjectName(QStringLiteral("MomentComposeCounter"));
    counter_->setFont(Kx::font(12));
    tools->addStretch(1);
    tools->addWidget(counter_);
    emoji_ = new QToolButton(body);
    emoji_->setObjectName(QStringLiteral("MomentComposeEmoji"));
    emoji_->setAutoRaise(true);
    // Without a registered maker there is no panel to open, so the button is hidden.
    emoji_->setVisible(bool(momentEmojiMaker()));
    connect(emoji_, &QToolButton::clicked, this, &MomentComposePage::_toggleEmoji);
    tools->addWidget(emoji_);
    v->addLayout(tools);
    grid_ = new MomentComposeGrid(this);
    v->addWidget(grid_);
    linkCard_ = new ComposeLinkCard(this);
    v->addWidget(linkCard_);
    mentionRow_ = new MomentSettingRow(QStringLiteral("@  ") + L(QStringLiteral("提醒谁看")), {}, body);
    mentionRow_->setObjectName(QStringLiteral("MomentComposeMentions"));
    // A signal handler cannot wait, so the picker runs as a task of its own.
    connect(mentionRow_, &MomentSettingRow::tapped, this, [this] { runMomentTask(_pickMentions()); });
    v->addWidget(mentionRow_);
    audienceRow_ = new MomentSettingRow(L(QStringLiteral("谁可以看")), {}, body);
    audienceRow_->setObjectName(QStringLiteral("MomentComposeAudience"));
    connect(audienceRow_, &MomentSettingRow::tapped, this, [this] { runMomentTask(_pickAudience()); });
    v->addWidget(audienceRow_);
    v->addStretch(1);
    // The body scrolls: with the emoji panel's band open under it, a long text and two rows of
    // pictures no longer fit, and a squeezed layout cut the add tile off.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MomentComposeBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    kxUseScrollBars(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // Single shot and restarted by _onText() at each change, so the link is looked up after a
    // pause in typing and not for each half-written address.
    linkTimer_ = new Timer(this);
    linkTimer_->setSingleShot(true);
    connect(linkTimer_, &Timer::timeout, this, [this] { runMomentTask(_findLink()); });
    // A post that starts with pictures leaves the focus alone; a text post puts it in the field on
    // first show. This has to be read before picked is moved away below.
    focusOnShow_ = picked.isEmpty();
    // The page can hold the focus itself, so Escape reaches keyPressEvent() even when no child has
    // it.
    setFocusPolicy(Qt::StrongFocus);
    // Has to come after the controls are built, since refresh() touches nearly all of them without
    // null checks.
    refresh();
    // The first files go through the same path as later ones, so the picture limit, the video rule
    // and the trimming hold for them too.
    if (!picked.isEmpty()) runMomentTask(_add(std::move(picked)));
}

// The timer is a child and is deleted by the base class, after this class's own members are gone;
// stopping it here keeps it from firing into a half-destroyed page.
MomentComposePage::~MomentComposePage() { linkTimer_->stop(); }

void MomentComposePage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The flag is cleared on the first show, so showing the page again after another route covered
    // it does not pull the focus back to the text.
    if (focusOnShow_) {
        focusOnShow_ = false;
        // After the navigator has finished showing the route, which may move the focus itself.
        QMetaObject::invokeMethod(field_, [f = field_] { f->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
}

bool MomentComposePage::_canSend() const {
    // Text of nothing but white space does not count. While files are being added nothing can be
    // sent, even with text present, or the post could go out without them.
    return !busy_ && (!field_->toPlainText().trimmed().isEmpty() || _hasMedia());
}

QString MomentComposePage::imageKey(int i) const {
    if (i < 0 || i >= imageIds_.size()) return {};
    // The key names the picture by its id and not by its position, so it stays the same when the
    // picture is moved: id 2 on page 5 gives "compose-5-2" wherever it stands.
    return QStringLiteral("compose-%1-%2").arg(serial_).arg(imageIds_[i]);
}

// The panel is made on first use, so panel_ is null until then.
bool MomentComposePage::emojiOpen() const { return panel_ && panel_->isVisible(); }

// Derives what the controls show from the page's state. Code that changes the text, media, link,
// mentions, audience, busy_ or the panel has to call it afterwards, or "发表", the counter, the rows
// and the grid keep the old state.
void MomentComposePage::refresh() {
    publish_->setEnabled(_canSend());
    const int n = momentGraphemeCount(field_->toPlainText());
    counter_->setVisible(n > kCounterFrom);
    counter_->setText(QStringLiteral("%1/%2").arg(n).arg(kMaxText));
    emoji_->setText(emojiOpen() ? QStringLiteral("⌨") : QStringLiteral("☺"));
    emoji_->setToolTip(emojiOpen() ? L(QStringLiteral("键盘")) : L(QStringLiteral("表情")));
    linkCard_->setVisible(link_.has_value() && !_hasMedia());
    linkCard_->update();
    // Mentions: the faces of the friends found, the first five, then "+" and the rest; the names
    // are the row's description.
    QStringList shown;
    QList<QPair<QString, QString>> faces;
    // Counts the mentioned friends that are found, while names and faces stop at five: seven found
    // give five names and " +2". An id that matches no friend is not shown but stays in mentions_
    // and goes into the draft.
    int found = 0;
    const QList<Person> friends = hub_ ? hub_->friends() : QList<Person>();
    for (const QString& id : mentions_)
        for (const Person& f : friends)
            if (f.userID == id) {
                if (found++ < 5) {
                    shown << f.title();
                    faces << qMakePair(f.title(), f.faceURL);
                }
            }
    QString detail = shown.join(QStringLiteral("、"));
    if (found > 5) detail += QStringLiteral(" +%1").arg(found - 5);
    mentionRow_->setDetail(detail);
    mentionRow_->setFaces(faces, std::max(0, found - 5));
    // A private post takes no mentions; _pickMentions() refuses the tap with a toast.
    mentionRow_->setGreyed(audience_.isPrivate());
    audienceRow_->setDetail((audience_.isPrivate() ? QStringLiteral("🔒 ") : QString()) + audience_.label());
    // The number of cells decides the grid's height, so the layout has to ask for it again; a
    // repaint alone would leave new rows outside the widget.
    grid_->updateGeometry();
    grid_->update();
}

QCoro::Task<void> MomentComposePage::_add(QList<PickedFile> files) {
    QPointer<MomentComposePage> self(this);
    // Set before the first wait, so that "发表" and the add tile are already off while a video is
    // probed or trimmed.
    busy_ = true;
    refresh();
    // Busy ends however the adding ends: a step that throws (the trim page, a probe) must not
    // leave "发表" and the add tile off for the page's life.
    std::exception_ptr failed;
    try {
        co_await addFiles(std::move(files));
    } catch (...) {
        failed = std::current_exception();
    }
    // The page may have been closed during the adding, and then there is no state left to put
    // right.
    if (self) {
        busy_ = false;
        refresh();
    }
    // Passed on after the page is usable again, so the failure still reaches whoever runs the
    // task.
    if (failed) std::rethrow_exception(failed);
}

// Takes the files in order and keeps the rule that a post has either one video or up to kMaxImages
// pictures. A file that breaks it is skipped with a toast and the rest go on: a picture followed
// by a video keeps the picture.
QCoro::Task<void> MomentComposePage::addFiles(QList<PickedFile> files) {
    QPointer<MomentComposePage> self(this);
    const QString mixed = L(QStringLiteral("图片和视频不能一起发，视频一次只能发一个"));
    for (const PickedFile& file : files) {
        if (!self) co_return;
        if (momentIsVideo(file)) {
            if (_hasMedia()) {
                showCenterToast(this, mixed);
                continue;
            }
            // May wait for as long as the user stays on the trim page, so the page is tested again
            // before any member is used.
            const std::optional<PickedFile> fitted = co_await _fitVideo(file);
            if (!self) co_return;
            if (!fitted) continue;
            video_ = fitted;
            videoSeconds_ = fitted->seconds;
            link_.reset();
            refresh();
            // Runs as a task of its own, so a slow frame does not keep busy_ set and the post can
            // be sent without waiting for its cover.
            runMomentTask(_grabCover(*fitted));
            continue;
        }
        if (video_) {
            showCenterToast(this, mixed);
            continue;
        }
        if (images_.size() >= kMaxImages) {
            showCenterToast(this, L(QStringLiteral("最多 %s 张图片"), kMaxImages));
            // No later picture would fit either, so the loop ends here and the toast shows once.
            break;
        }
        images_ << file;
        // images_ and imageIds_ run in parallel: the same index means the same picture, and both
        // have to be changed together. The counter goes on rising after a removal, so a new
        // picture does not get a removed one's key.
        imageIds_ << nextImageId_++;
        // Media takes the place of the link card.
        link_.reset();
        refresh();
    }
}

QCoro::Task<void> MomentComposePage::_addMore() {
    if (busy_) co_return;
    QPointer<MomentComposePage> self(this);
    const int n = int(images_.size());
    // With the emoji band open the tile can sit half under it: the menu belongs at the whole
    // tile, not below its hidden part.
    grid_->reveal(grid_->cellCount() - 1);
    // Measured after reveal(), since scrolling moves the tile.
    const QRect anchor = momentAnchor(grid_, grid_->addRect());
    // Remembered before the menu takes the focus; guarded because the widget may be gone when the
    // pick ends.
    QPointer<QWidget> focusBefore = QApplication::focusWidget();
    // Asks for as many pictures as still fit, and offers a video while the post has no pictures.
    const QList<PickedFile> files = co_await pickMomentMediaAt(grid_, anchor, kMaxImages - n, n == 0);
    if (!self) co_return;
    // The menu and the file dialog leave the focus wherever Qt put it: the list's search field,
    // or the page itself (the click on the tile gave it the focus), where typed keys are lost and
    // Esc asks to discard the post. It comes back to the field it was in, else to the text.
    const auto typesHere = [this](QWidget* w) {
        // An enabled input method marks a widget that takes text, which leaves out buttons. The
        // page itself is excluded by name because it can hold the focus too.
        return w && w != this && isAncestorOf(w) && w->isVisible() && w->testAttribute(Qt::WA_InputMethodEnabled);
    };
    if (!typesHere(QApplication::focusWidget())) {
        if (typesHere(focusBefore)) focusBefore->setFocus(Qt::OtherFocusReason);
        else field_->setFocus(Qt::OtherFocusReason);
    }
    // Comes after the focus is put back, so a cancelled pick restores it as well.
    if (files.isEmpty()) co_return;
    co_await _add(files);
    // A picture added below the visible part looked as if the pick had been lost.
    if (self && _hasMedia()) grid_->reveal(video_ ? 0 : int(images_.size()) - 1);
}

QCoro::Task<qint64> MomentComposePage::_probeSeconds(PickedFile file) {
    // A length the picker already gave saves opening the video. In the result 0 stands for
    // "unknown", which _fitVideo() treats as a video that cannot be opened.
    if (file.seconds > 0) co_return file.seconds;
    if (file.path.isEmpty()) co_return 0;
    std::shared_ptr<VideoController> player(controllerForPath(file.path).release());
    if (!player) co_return 0;
    auto done = std::make_shared<ComposeSettle>();
    // The callback shares ownership of done, so it can still settle it if it runs after this
    // coroutine has ended. The player stays alive through the wait as a local.
    player->initialize([done](bool ok) { done->settle(ok); });
    const bool ok = (co_await composeWait(done)).toBool();
    const qint64 ms = ok ? player->duration() : 0;
    // Rounded up, so 14200 ms count as 15 s and a video slightly over the limit cannot round down
    // to it.
    co_return ms > 0 ? qint64(std::ceil(double(ms) / 1000.0)) : 0;
}

// Gives back a video within the limit with its seconds filled in, or nothing when it cannot be
// read, cannot be trimmed or the trimming was cancelled. The toasts are shown here, so addFiles()
// just skips an empty result.
QCoro::Task<std::optional<PickedFile>> MomentComposePage::_fitVideo(PickedFile file) {
    QPointer<MomentComposePage> self(this);
    qint64 s = 0;
    try {
        s = co_await _probeSeconds(file);
    } catch (...) {
        // A probe that throws ends like an unknown length, with the toast below.
        s = 0;
    }
    if (!self) co_return std::nullopt;
    const int maxS = kMaxVideoMs / 1000;
    if (s < 1) {
        showCenterToast(this, L(QStringLiteral("这个视频打不开")));
        co_return std::nullopt;
    }
    if (s <= maxS) {
        // The measured length goes into the copy, because the page takes videoSeconds_ from it and
        // the picker may have left it at 0.
        PickedFile out = file;
        out.seconds = s;
        co_return out;
    }
    // The trim page is given a path, so a long video held just in memory can only be refused.
    if (file.path.isEmpty()) {
        showCenterToast(this, L(QStringLiteral("视频不能超过 %s 秒"), maxS));
        co_return std::nullopt;
    }
    showCenterToast(this, L(QStringLiteral("视频不能超过 %s 秒，先剪一下"), maxS));
    VideoTrimPageArgs args{file.path, QStringLiteral("original"), file.size > 0 ? file.size : file.bytes.size(), kMaxVideoMs};
    std::optional<TrimmedClip> clip;
    QzNavigator* nav = momentsNavigatorOf(this);
    // Without a navigator or a registered trim page, clip stays empty and the video is left out.
    if (nav && QzRoutes::has(routes::kVideoTrim)) {
        if (QWidget* page = QzRoutes::make(routes::kVideoTrim, args)) clip = clipOfValue(co_await nav->push(page, routes::kVideoTrim));
    }
    if (!self || !clip) co_return std::nullopt;
    // The trimmed clip has to meet the same limit as a picked one.
    if (clip->seconds > maxS) {
        showCenterToast(this, L(QStringLiteral("视频不能超过 %s 秒"), maxS));
        co_return std::nullopt;
    }
    // Built anew and not copied from file, so no size, type or bytes of the untrimmed video are
    // carried over.
    PickedFile out;
    out.name = clip->name;
    out.type = clip->mime;
    out.bytes = clip->bytes;
    out.path = clip->path;
    out.size = clip->bytes.size();
    // At least 1, because 0 means an unknown length elsewhere on the page.
    out.seconds = std::max(1, clip->seconds);
    co_return out;
}

QCoro::Task<void> MomentComposePage::_grabCover(PickedFile file) {
    // The frame is taken from the bytes; a video known by its path alone keeps the dark
    // placeholder.
    if (file.bytes.isEmpty()) co_return;
    QPointer<MomentComposePage> self(this);
    // The frame or nothing, whichever comes first: a host that is slow or never answers leaves
    // the placeholder, and the page stops waiting after 10 s either way.
    auto got = std::make_shared<ComposeSettle>();
    // The timer is the wait's child and goes with it: holding the wait itself, it would keep it
    // alive and, deleted after firing, take its own parent with it.
    Clock::singleShot(kCoverWaitMs, got.get(), [g = got.get()] { g->settle(QVariant()); });
    runMomentTask(composeGrabFrame(got, file.bytes));
    const QVariant frame = co_await composeWait(got);
    if (!self || !frame.isValid()) co_return;
    // The video may have been removed or replaced during the wait, and a late frame must not
    // become the cover of another one.
    if (!video_ || !(*video_ == file)) co_return;
    cover_ = frame.toByteArray();
    refresh();
}

void MomentComposePage::_preview(int index) {
    if (index < 0 || index >= images_.size()) return;
    const QString me = hub_ ? hub_->account().userID : QString();
    const QString myName = hub_ ? hub_->me().second : QString();
    MediaViewerArgs args;
    // Each picture is wrapped as an unsent message of the viewer's kind, and all of them are
    // handed over so the viewer can go from one to the next; index picks the one to open on.
    for (int i = 0; i < images_.size(); ++i) {
        const PickedFile& f = images_[i];
        // The id joins the page's stamp with the picture's own id, so it stays distinct within the
        // post even after a reorder. A picture without bytes passes no localBytes at all, not an
        // empty array.
        TextMessage m({.clientMsgID = QStringLiteral("draft-") + draftStamp_ + QStringLiteral("-%1").arg(imageIds_[i]),
                       .sendID = me,
                       .sendTime = Clock::now(),
                       .mediaKind = QStringLiteral("image"),
                       .mediaName = f.name,
                       .localBytes = f.bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(f.bytes)});
        args.items << m;
    }
    args.index = index;
    args.nameOf = [myName](const TextMessage&) { return myName; };
    args.timeOf = [](qint64 ms) { return momentTime(ms); };
    args.protect = false;
    pushMomentsRoute(this, routes::kMediaViewer, args, false);
}

void MomentComposePage::_onText() {
    refresh();
    // The controls follow the text at once, while the link waits: each change starts the delay
    // again from zero.
    linkTimer_->stop();
    linkTimer_->start(kLinkDelayMs);
}

QCoro::Task<void> MomentComposePage::_findLink() {
    if (_hasMedia()) co_return;
    const QString url = momentFirstUrl(field_->toPlainText());
    if (url.isEmpty()) {
        // The address has left the text, so its card goes too.
        if (link_) {
            link_.reset();
            refresh();
        }
        co_return;
    }
    // Nothing is asked for an address that is already shown, or for one whose card the user closed
    // on this page.
    if ((link_ && link_->url == url) || dismissed_.contains(url) || !hub_) co_return;
    QPointer<MomentComposePage> self(this);
    MomentsApi api = hub_->api();
    try {
        const std::optional<MomentLink> got = co_await api.link(url);
        // The user goes on writing during the request. The answer is dropped if the page is gone,
        // media has been added or the text no longer holds the address.
        if (!self || !got || _hasMedia() || !field_->toPlainText().contains(url)) co_return;
        MomentLink shown = *got;
        // An answer with neither title nor picture is cut down to the address and the site.
        if (shown.title.isEmpty() && shown.image.isEmpty()) shown = MomentLink{url, {}, {}, got->site};
        link_ = shown;
    } catch (const ChatApiException&) {
        if (!self) co_return;
        link_ = MomentLink{url, {}, {}, {}};
    }
    refresh();
}

void MomentComposePage::closeLink() {
    if (!link_) return;
    // The address is read from link_, so this comes before the reset. Remembering it keeps
    // _findLink() from bringing the card back at the next key press while the address is still in
    // the text.
    dismissed_.insert(link_->url);
    link_.reset();
    refresh();
}

void MomentComposePage::_toggleEmoji() {
    if (emojiOpen()) {
        panel_->hide();
        // Closing the panel by its button returns to typing.
        field_->setFocus();
    } else {
        field_->clearFocus();
        // Made on the first opening, then hidden and shown again. If the maker gives null, panel_
        // stays null and emojiOpen() goes on answering false.
        if (!panel_ && momentEmojiMaker()) {
            QPointer<MomentComposePage> self(this);
            // The callback lives in the panel, whose code may call it late, so it holds the page
            // by a guarded pointer.
            panel_ = momentEmojiMaker()([self](const QString& glyph) { if (self) self->insertEmoji(glyph); }, this);
            if (panel_) {
                panel_->setFixedHeight(280);
                layout()->addWidget(panel_);
            }
        }
        if (panel_) panel_->show();
    }
    refresh();
}

void MomentComposePage::insertEmoji(const QString& glyph) {
    // The same limit as for typed text is passed along, so the panel is no way round it.
    insertMomentText(field_, glyph, kMaxText);
    _onText();
}

QCoro::Task<void> MomentComposePage::_pickMentions() {
    // Pairs with _pickAudience(), which clears the mentions when the post turns private; together
    // they keep a private post free of mentions.
    if (audience_.isPrivate()) {
        showCenterToast(this, L(QStringLiteral("私密的朋友圈不能提醒别人看")));
        co_return;
    }
    QPointer<MomentComposePage> self(this);
    const QString title = L(QStringLiteral("提醒谁看"));
    const QStringList start = mentions_;
    const auto picked = co_await MomentFriendPicker::open(this, hub_, title, start, kMaxMentions);
    // An empty optional means the picker was cancelled and leaves mentions_ as it was; an empty
    // list is a real choice and clears it.
    if (!self || !picked) co_return;
    mentions_ = *picked;
    refresh();
}

QCoro::Task<void> MomentComposePage::_pickAudience() {
    QPointer<MomentComposePage> self(this);
    const auto chosen = co_await MomentAudiencePage::open(this, hub_, audience_);
    if (!self || !chosen) co_return;
    audience_ = *chosen;
    // The cleared mentions do not come back if a wider audience is chosen later.
    if (audience_.isPrivate()) mentions_.clear();
    refresh();
}

QCoro::Task<bool> MomentComposePage::_confirmLeave() {
    // Text and media are what is worth a question; a page where nothing but the audience or
    // mentions were set closes without one.
    if (field_->toPlainText().trimmed().isEmpty() && !_hasMedia()) co_return true;
    const QString body = L(QStringLiteral("写好的内容不会保留。"));
    const QString action = L(QStringLiteral("不发了"));
    const QString title = L(QStringLiteral("不发了？"));
    const KxConfirmStyle style{{}, true};
    const bool yes = co_await showKxConfirm(this, body, action, title, style);
    // No member is used after the wait, so it does no harm if the page was destroyed while the
    // question stood open.
    co_return yes;
}

void MomentComposePage::requestLeave() {
    // A second Escape or click on "✕" while the question is open must not stack another one on it.
    if (leaving_) return;
    leaving_ = true;
    runMomentTask([](QPointer<MomentComposePage> self) -> QCoro::Task<void> {
        const bool leave = co_await self->_confirmLeave();
        if (!self) co_return;
        // Cleared whatever the answer, so after a "no" the page can be asked to close again.
        self->leaving_ = false;
        if (leave) closeRoute(self.data(), Value());
    }(QPointer<MomentComposePage>(this)));
}

void MomentComposePage::_publish() {
    // Tested here as well as on the button, so a call that reaches this method another way sends
    // nothing empty or half added.
    if (!_canSend() || !hub_) return;
    if (audience_.includesNobody()) {
        showCenterToast(this, L(QStringLiteral("先选择可以看的朋友")));
        return;
    }
    MomentDraftPtr d = MomentDraft::make();
    d->text = field_->toPlainText().trimmed();
    d->images = images_;
    d->video = video_;
    // The draft gets a length just for a video, and below a link just without media, so the two
    // kinds of attachment do not mix.
    d->videoSeconds = video_ ? videoSeconds_ : 0;
    if (!_hasMedia()) d->link = link_;
    d->visibility = audience_.visibility;
    d->users = audience_.users;
    d->tags = audience_.tags;
    d->mentions = mentions_;
    hub_->publish(d);
    // Closes without the leave question, since the draft already holds its own copy of the
    // content. The true tells a published post from requestLeave()'s empty value.
    closeRoute(this, Value(true));
}

void MomentComposePage::moveImage(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= images_.size() || to >= images_.size()) return;
    // The target index counts in the list after the picture is taken out, so it is where the
    // picture ends up: A, B, C with 0 to 2 becomes B, C, A. The ids below make the same move to
    // stay in step.
    const PickedFile f = images_.takeAt(from);
    images_.insert(to, f);
    imageIds_.insert(to, imageIds_.takeAt(from));
    refresh();
}

void MomentComposePage::removeImage(int index) {
    if (index < 0 || index >= images_.size()) return;
    images_.removeAt(index);
    // Without this each later picture would take its neighbour's key and show the wrong cached
    // image.
    imageIds_.removeAt(index);
    refresh();
}

void MomentComposePage::removeVideo() {
    video_.reset();
    // The cover goes with the video, or the next one would show the old frame until its own
    // arrives. A grab still under way is discarded by the check in _grabCover().
    cover_.clear();
    videoSeconds_ = 0;
    refresh();
}

// The scroll area's viewport and the body do not fill their backgrounds, so this colour shows
// through behind them.
void MomentComposePage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

void MomentComposePage::mousePressEvent(QMouseEvent* e) {
    // A press on an empty part of the page leaves the text and puts the emoji panel away.
    field_->clearFocus();
    if (emojiOpen()) {
        panel_->hide();
        refresh();
    }
    QWidget::mousePressEvent(e);
}

void MomentComposePage::keyPressEvent(QKeyEvent* e) {
    // Goes the same way as "✕", question included. Returning without the base class keeps the key
    // from travelling on to a parent.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
        requestLeave();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool MomentComposePage::eventFilter(QObject* o, QEvent* e) {
    // Going back to the text replaces the panel. The event is not consumed, so the same press
    // still places the cursor.
    if (o == field_->viewport() && e->type() == QEvent::MouseButtonPress && emojiOpen()) {
        panel_->hide();
        refresh();
    }
    return QWidget::eventFilter(o, e);
}

// ---- the grid

MomentComposeGrid::MomentComposeGrid(MomentComposePage* page) : QWidget(page), page_(page) {
    setObjectName(QStringLiteral("MomentComposeGrid"));
    pictures_ = new MomentPictures(this);
    // Pictures are decoded in the background; each arrival asks for a repaint, which then finds it
    // in the cache.
    connect(pictures_, &MomentPictures::arrived, this, qOverload<>(&QWidget::update));
    lift_ = new Timer(this);
    lift_->setSingleShot(true);
    connect(lift_, &Timer::timeout, this, [this] {
        // The press has lasted long enough to pick the picture up. The list may have shrunk while
        // the timer ran, so the index is tested again.
        if (pressed_ >= 0 && page_->images().size() > pressed_) {
            drag_ = pressed_;
            update();
        }
    });
    // Always as tall as its rows: a layout short of room must not cut a row off.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The number of rows depends on the width, so the layout asks heightForWidth() and not the
    // size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Tab walks the cells as they read, each picture then its close mark, and the add tile:
    // Enter or Space acts there as a tap does.
    const auto parts = [this] {
        QList<std::pair<QRect, std::pair<int, bool>>> out; // where, {cell, the close mark}
        // A video has a single stop, its close mark, because a tap on the rest of it does nothing.
        if (page_->video()) out.append({closeRect(0), {0, true}});
        else
            for (int i = 0; i < page_->images().size(); ++i) {
                out.append({cellRect(i), {i, false}});
                out.append({closeRect(i), {i, true}});
            }
        // The add tile is last and has cell -1, since it stands for no picture.
        if (hasAddTile()) out.append({addRect(), {-1, false}});
        return out;
    };
    // All three functions build parts() afresh, so a stop's number refers to the cells as they are
    // at that moment; the order in parts() is what ties them together.
    kxPartStops(
        this,
        [parts] {
            QList<QRect> rects;
            for (const auto& [r, what] : parts()) rects << r;
            return rects;
        },
        [this, parts](int i) {
            const auto all = parts();
            // The cells may have changed since the stops were laid out, and while a picture is
            // dragged a key must not alter the list under it.
            if (i < 0 || i >= all.size() || drag_ >= 0) return;
            const auto [cell, close] = all[i].second;
            if (cell < 0) {
                if (!page_->busy()) runMomentTask(page_->_addMore());
            } else if (page_->video()) page_->removeVideo();
            else if (close) page_->removeImage(cell);
            else page_->_preview(cell);
        },
        [this, parts](int i) {
            const auto all = parts();
            if (i < 0 || i >= all.size()) return;
            const int cell = all[i].second.first;
            // A close mark brings its whole cell into view, not just the corner.
            reveal(cell < 0 ? cellCount() - 1 : cell);
        });
}

// Taken from the page's width and not the grid's own, so the edge does not depend on the layout
// pass that is asking for the grid's height.
int MomentComposeGrid::edge() const { return momentComposeCell(page_->width()); }

// A video is one cell without an add tile; three pictures below the limit make four cells.
int MomentComposeGrid::cellCount() const { return (page_->video() ? 1 : int(page_->images().size())) + (hasAddTile() ? 1 : 0); }

bool MomentComposeGrid::hasAddTile() const {
    return !page_->video() && page_->images().size() < MomentComposePage::kMaxImages;
}

// Three cells a row at most, however wide the page: the cell's edge is made for three.
int MomentComposeGrid::perRow(int w) const { return std::clamp((w + kGap) / (edge() + kGap), 1, 3); }

QRect MomentComposeGrid::cellRect(int i) const {
    const int e = edge();
    // Cells fill row by row: with three to a row, cell 4 is column 4 % 3 = 1 of row 4 / 3 = 1, the
    // middle of the second row.
    const int perRow = this->perRow(width());
    return QRect((i % perRow) * (e + kGap), (i / perRow) * (e + kGap), e, e);
}

QRect MomentComposeGrid::closeRect(int i) const {
    const QRect c = cellRect(i);
    return QRect(c.right() - 24, c.top() + 2, 22, 22);
}

// An empty rectangle contains no point, so hit tests on it fail when there is no tile.
QRect MomentComposeGrid::addRect() const { return hasAddTile() ? cellRect(cellCount() - 1) : QRect(); }

int MomentComposeGrid::imageAt(QPoint at) const {
    // Gives -1 for a video, for the gaps and for the add tile; a drop there changes nothing.
    if (page_->video()) return -1;
    for (int i = 0; i < page_->images().size(); ++i)
        if (cellRect(i).contains(at)) return i;
    return -1;
}

int MomentComposeGrid::heightFor(int w) const {
    const int e = edge();
    const int perRow = this->perRow(w);
    const int n = cellCount();
    // Rounds up to whole rows: four cells at three a row give (4 + 2) / 3 = 2, so the height is
    // two edges and one gap.
    const int rows = (n + perRow - 1) / perRow;
    return rows > 0 ? rows * e + (rows - 1) * kGap : 0;
}

int MomentComposeGrid::heightForWidth(int w) const { return heightFor(w); }

void MomentComposeGrid::reveal(int i) {
    // The cell is remembered and not just scrolled to, because a picture added a moment ago may
    // lie outside the grid until the layout has made it taller. resizeEvent() tries again then.
    reveal_ = i;
    revealNow();
}

void MomentComposeGrid::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The body's scroll range is set only after the resize that laid this grid out returns.
    if (reveal_ >= 0) QMetaObject::invokeMethod(this, [this] { revealNow(); }, Qt::QueuedConnection);
}

void MomentComposeGrid::revealNow() {
    if (reveal_ < 0) return;
    // The cell was removed before it could be shown, so the request is dropped.
    if (reveal_ >= cellCount()) {
        reveal_ = -1;
        return;
    }
    const QRect cell = cellRect(reveal_);
    if (!rect().contains(cell)) return;   // not laid out yet: the resize comes back here
    // Cleared before scrolling, so later resizes do not pull the view back to this cell.
    reveal_ = -1;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            if (!area->widget() || !area->widget()->isAncestorOf(this)) return;
            // ensureVisible() works in the coordinates of the scrolled widget, not of the grid.
            const QRect r = cell.translated(mapTo(area->widget(), QPoint()));
            // The point is the cell's centre and the margins are half its size plus a gap, so the
            // whole cell comes into view with a little room around it.
            area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + kGap, r.height() / 2 + kGap);
            return;
        }
}

// Before the first layout there is no width to count rows by, so three full cells are assumed.
QSize MomentComposeGrid::sizeHint() const { return {3 * edge() + 2 * kGap, heightFor(width() > 0 ? width() : 3 * edge() + 2 * kGap)}; }

void MomentComposeGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    auto paintClose = [&](int i) {
        const QRectF c = closeRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(c);
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(c.center() + QPointF(-4, -4), c.center() + QPointF(4, 4));
        p.drawLine(c.center() + QPointF(4, -4), c.center() + QPointF(-4, 4));
    };
    const int e = edge();
    if (page_->video()) {
        const QRect c = cellRect(0);
        MomentPictures::Shown shown;
        if (!page_->cover().isEmpty()) shown = pictures_->local(QStringLiteral("cover"), page_->cover(), e * 2);
        else shown.state = MomentPictures::State::broken;
        // Until a frame arrives, or when none does, a dark tile stands in; the play mark, length
        // and close mark are drawn over either.
        if (page_->cover().isEmpty()) {
            QPainterPath path;
            path.addRoundedRect(c, 6, 6);
            p.fillPath(path, QColor(0x22, 0x22, 0x22));
        } else {
            paintMomentPicture(p, c, shown, 6, this);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 120));
        p.drawEllipse(QRectF(c.center() - QPointF(16, 16), QSizeF(32, 32)));
        p.setBrush(Qt::white);
        const QPointF m = c.center();
        p.drawPolygon(QPolygonF({m + QPointF(-5, -8), m + QPointF(9, 0), m + QPointF(-5, 8)}));
        // A shade under the length keeps it readable on a bright frame.
        const QRect label = c.adjusted(0, 0, -6, -4);
        p.setFont(Kx::font(12, 600));
        p.setPen(QColor(0, 0, 0, 150));
        p.drawText(label.translated(0, 1), Qt::AlignRight | Qt::AlignBottom, composeSecondsLabel(page_->videoSeconds()));
        p.setPen(Qt::white);
        p.drawText(label, Qt::AlignRight | Qt::AlignBottom, composeSecondsLabel(page_->videoSeconds()));
        paintClose(0);
    } else {
        // Set afresh at each paint and cleared by any picture still loading, so it ends true once
        // nothing is left to decode. Pictures without bytes do not hold it back.
        picturesShown_ = true;
        for (int i = 0; i < page_->images().size(); ++i) {
            const PickedFile& f = page_->images()[i];
            const QRect c = cellRect(i);
            // The dragged picture stays faintly in its old cell to show where it came from; its
            // floating copy is drawn at the end.
            p.setOpacity(i == drag_ ? 0.3 : 1.0);
            if (f.bytes.isEmpty()) {
                QPainterPath path;
                path.addRoundedRect(c, 6, 6);
                p.fillPath(path, Kx::field(this));
                p.setPen(Kx::sub(this));
                p.setFont(Kx::font(22));
                p.drawText(c, Qt::AlignCenter, QStringLiteral("🖼"));
            } else {
                // Keyed by the file entry, so a moved picture keeps its decoded cell.
                const MomentPictures::Shown shown = pictures_->local(page_->imageKey(i), f.bytes, e * 2);
                if (shown.state == MomentPictures::State::loading) picturesShown_ = false;
                paintMomentPicture(p, c, shown, 6, this);
            }
            // Back to full before the frame and the close mark, which must not fade with the
            // picture.
            p.setOpacity(1.0);
            if (i == hover_ && i != drag_) {
                p.setPen(QPen(Kx::accent(), 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(c).adjusted(1, 1, -1, -1), 6, 6);
            }
            paintClose(i);
        }
    }
    if (hasAddTile()) {
        const QRect c = addRect();
        QPainterPath path;
        path.addRoundedRect(c, 6, 6);
        p.fillPath(path, Kx::field(this));
        p.setPen(QPen(Kx::sub(this), 2));
        if (page_->busy()) {
            // Qt counts arc angles in sixteenths of a degree, so this is three quarters of a
            // circle.
            p.drawArc(QRectF(c.center() - QPointF(10, 10), QSizeF(20, 20)), 0, 270 * 16);
        } else {
            p.drawLine(c.center() + QPoint(-12, 0), c.center() + QPoint(12, 0));
            p.drawLine(c.center() + QPoint(0, -12), c.center() + QPoint(0, 12));
        }
    }
    // Drawn last to lie above the other cells, with the index tested because the list may have
    // changed during the drag.
    if (drag_ >= 0 && drag_ < page_->images().size()) {
        const PickedFile& f = page_->images()[drag_];
        QRect c(QPoint(0, 0), QSize(e, e));
        c.moveCenter(at_);
        p.setOpacity(0.85);
        paintMomentPicture(p, c, pictures_->local(page_->imageKey(drag_), f.bytes, e * 2), 6, this);
    }
}

void MomentComposeGrid::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Stored at the press, so a picture lifted without any movement appears under the pointer.
    at_ = e->position().toPoint();
    pressed_ = imageAt(at_);
    // Holding the close mark does not lift the picture.
    if (pressed_ >= 0 && !closeRect(pressed_).contains(at_)) lift_->start(kLiftMs);
    e->accept();
}

void MomentComposeGrid::mouseMoveEvent(QMouseEvent* e) {
    at_ = e->position().toPoint();
    // Before the lift a move just updates the position, which is where the floating picture will
    // appear.
    if (drag_ < 0) return;
    const int over = imageAt(at_);
    // The picture's own cell is no target, so it gets no frame.
    hover_ = over != drag_ ? over : -1;
    update();
}

void MomentComposeGrid::mouseReleaseEvent(QMouseEvent* e) {
    // A quick click ends before the timer does; left running, it would start a drag with no button
    // held.
    lift_->stop();
    const QPoint at = e->position().toPoint();
    if (drag_ >= 0) {
        const int from = drag_, to = imageAt(at);
        // Cleared before moveImage(), so the repaint it asks for no longer shows a drag.
        drag_ = hover_ = pressed_ = -1;
        if (to >= 0 && to != from) page_->moveImage(from, to);
        update();
        // The end of a drag must not count as a tap, which would open the preview or remove a
        // picture.
        return;
    }
    pressed_ = -1;
    if (page_->video() && cellRect(0).contains(at)) {
        if (closeRect(0).contains(at)) page_->removeVideo();
        return;
    }
    const int i = imageAt(at);
    if (i >= 0) {
        // The close mark lies within its cell, so it is tested before the preview.
        if (closeRect(i).contains(at)) page_->removeImage(i);
        else page_->_preview(i);
        return;
    }
    // While files are being added the tile does nothing, so two rounds of adding cannot overlap.
    if (hasAddTile() && addRect().contains(at) && !page_->busy()) runMomentTask(page_->_addMore());
}

} // namespace qz

#include "moment_compose.moc"
