// The message menus on screen. The session decides the rows and what they do; this file turns them
// into the kit's rows, adds the reaction row and the readers' block, and keeps a menu from outliving
// its chat: once that chat is no longer open (or no longer holds the message) the menu closes.

#include "home_menus.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QMouseEvent>
#include <QWheelEvent>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "front/conversation_bindings.h"
#include "front/message_menus.h"
#include "conversation/timeline.h"
#include "home_menus_chat.h"
#include "home_page.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_views.h"
#include "open_chat.h"

namespace qz {

namespace {

// Builds menu rows from the session's entries and runs the menus as coroutines. A request goes
// from openMessageMenu, which picks and awaits the menu's content, to showSessionMenu, which shows
// it and watches the session while it is up; row taps go back to the session. Widgets and the
// session are held by QPointer across each wait, since either may be gone when it ends. The
// reaction strip is painted by hand, and its drawing, hit testing, dragging and wheel steps share
// offset_, which scrollTo alone changes and keeps in range.
constexpr int kReactionSize = 44;
constexpr int kReactionPx = 26;
// An upper limit: on a narrow strip the fade is a quarter of its width instead.
constexpr int kEdgeFade = 28;
// Kept free at each end, where paintEvent draws the chevrons.
constexpr int kReactionMargin = 12;
constexpr int kReaderFaces = 5;

// Closes whatever menu the widget lies in, as a row of it would.
void closeMenuOf(QWidget* w) {
    // A widget that lies in no menu reaches the top of the parent chain and nothing happens.
    for (; w; w = w->parentWidget())
        if (auto* host = dynamic_cast<KxMenuHost*>(w)) {
            host->close();
            return;
        }
}

// The faces of the first readers, side by side.
class ReaderFaces : public QWidget {
public:
    explicit ReaderFaces(const QList<ReadCursors::Seen>& readers) {
        setObjectName(QStringLiteral("ReaderFaces"));
        // Clicks fall through to the menu row below, so tapping a face opens the readers' list
        // like the rest of the row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        for (const ReadCursors::Seen& s : readers.mid(0, kReaderFaces)) {
            auto* face = new KxAvatar({.name = s.name, .radius = 14, .faceURL = s.faceURL}, this);
            face->setObjectName(QStringLiteral("ReaderFace"));
            face->setToolTip(s.name);
            row->addWidget(face);
        }
        // Has to come after the faces are added, since the size hint is computed from them.
        setFixedSize(sizeHint());
    }
};

QList<KxMenuAction> readersBlock(QPointer<QWidget> context, const QList<ReadCursors::Seen>& readers) {
    QList<KxMenuAction> rows;
    rows << KxMenuAction::separator() << KxMenuAction::title(L(QStringLiteral("谁看过")));
    if (readers.isEmpty()) {
        rows << KxMenuAction::note(L(QStringLiteral("还没有其他人看过")));
        return rows;
    }
    KxMenuAction line;
    // Six readers give five faces and the dots; five or fewer give faces alone.
    line.label = readers.size() > kReaderFaces ? QStringLiteral("...") : QString();
    // Captures the list by value because the widget is made later, when the menu asks for it. It
    // has no parent, so the caller has to take it over.
    line.leading = [readers] { return new ReaderFaces(readers); };
    line.onTap = [context, readers](KxMenuHost& menu) {
        menu.close();
        detachTask(openReaders(context, readers));
    };
    rows << line;
    return rows;
}

// The parameters are taken by value since they must live in the coroutine after the detached
// caller has returned. If the menu is closed during the copy, host turns null, the cast yields
// null and nothing is closed twice. Without a session the menu just closes.
QCoro::Task<void> copyThenClose(QPointer<HomeCore> session, MessageMenus::MessageMenu menu, QPointer<QObject> host) {
    if (session) co_await session->menus().copyMenuMedia(menu);
    if (auto* open = dynamic_cast<KxMenuHost*>(host.data())) open->close();
}

} // namespace

QuickReactions::QuickReactions(std::function<void(const QString& emoji)> react, QWidget* parent)
    : QWidget(parent), react_(std::move(react)) {
    setObjectName(QStringLiteral("QuickReactions"));
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kReactionSize);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The emoji are painted rather than being child widgets, so assistive tools get them through
    // this name.
    setAccessibleName(emoji().join(u' '));
}

const QStringList& QuickReactions::emoji() const { return MessageMenus::quickReactions(); }

// Both ends keep a margin for the mark that says more targets lie beyond.
QSize QuickReactions::sizeHint() const { return QSize(8 * kReactionSize + 2 * kReactionMargin, kReactionSize); }
// Room for five targets, 5 * 44 + 24 = 244 wide, against 376 for the preferred eight; the
// remaining ones are reached by scrolling.
QSize QuickReactions::minimumSizeHint() const { return QSize(5 * kReactionSize + 2 * kReactionMargin, kReactionSize); }

int QuickReactions::shownCount() const {
    // Counts whole targets only: at a width of 300, 276 / 44 gives 6. At least one is kept however
    // narrow the widget is.
    const int fit = std::max(1, (width() - 2 * kReactionMargin) / kReactionSize);
    return std::min(fit, int(emoji().size()));
}

// The shown targets' area, centred: six targets in a width of 300 take 264 and start at 18.
QRect QuickReactions::span() const {
    const int w = shownCount() * kReactionSize;
    return QRect(std::max(0, (width() - w) / 2), 0, w, kReactionSize);
}

// Empty for an unknown emoji and for one whose centre is scrolled out of the span, so a result is
// a point that can be tapped.
QRect QuickReactions::targetRect(const QString& e) const {
    const int i = int(emoji().indexOf(e));
    if (i < 0) return {};
    const QRect r(span().left() + int(std::lround(i * kReactionSize - offset_)), 0, kReactionSize, kReactionSize);
    return span().contains(r.center()) ? r : QRect();
}

int QuickReactions::indexAt(QPointF pos) const {
    const QRect s = span();
    // QRect::right is the last pixel inside, hence the + 1 to get the exclusive edge.
    if (pos.x() < s.left() || pos.x() >= s.right() + 1) return -1;
    // The inverse of the painting position: with the span at 18 and an offset of 44, x = 100 gives
    // (82 + 44) / 44, target 2.
    const int i = int((pos.x() - s.left() + offset_) / kReactionSize);
    return i >= 0 && i < emoji().size() ? i : -1;
}

// With ten emoji and six shown this is 4 * 44 = 176, and 0 when all fit. It is a whole number of
// targets, so clamping to it never leaves one cut.
qreal QuickReactions::mostOffset() const { return std::max<qreal>(0, (emoji().size() - shownCount()) * kReactionSize); }

void QuickReactions::scrollTo(qreal offset) {
    const qreal now = std::clamp<qreal>(offset, 0, mostOffset());
    if (now == offset_) return;
    offset_ = now;
    update();
}

void QuickReactions::settle() {
    // At rest the strip shows whole targets only: none is cut at an edge.
    scrollTo(std::round(offset_ / kReactionSize) * kReactionSize);
}

void QuickReactions::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QStringList& all = emoji();
    const QRect s = span();
    p.save();
    // Keeps targets that are partly scrolled out from painting into the margins.
    p.setClipRect(s);
    const int first = std::max(0, int(offset_ / kReactionSize));
    // May name one target beyond the span when the strip is at rest; the clip hides it, and the
    // minimum keeps the index inside the list.
    const int last = std::min(int(all.size()) - 1, int((offset_ + s.width()) / kReactionSize));
    for (int i = first; i <= last; ++i) {
        const QRectF r(s.left() + i * kReactionSize - offset_, 0, kReactionSize, kReactionSize);
        if (i == hover_) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::hover(this));
            p.drawEllipse(r.adjusted(2, 2, -2, -2));
        }
        const qreal w = kxEmojiWidth(all[i], kReactionPx);
        kxPaintEmoji(p, QRectF(r.x() + std::max<qreal>(0, kReactionSize - w) / 2, r.y(), kReactionSize, r.height()), all[i],
                     kReactionPx, Kx::ink(this));
    }
    // While a drag holds the strip between two targets, the glyphs cut at its ends fade into
    // the card.
    const QColor card = Kx::raisedCard(this);
    // The card's own colour at alpha 0, so the fade changes only the opacity and not the tint.
    QColor clear = card;
    clear.setAlpha(0);
    const qreal fade = std::min<qreal>(kEdgeFade, s.width() / 4.0);
    // At rest the offset is a multiple of the target size; half a pixel of tolerance absorbs
    // rounding.
    const bool between = std::fmod(offset_, qreal(kReactionSize)) > 0.5;
    if (between && offset_ < mostOffset()) {
        QLinearGradient g(s.right() + 1 - fade, 0, s.right() + 1, 0);
        g.setColorAt(0, clear);
        g.setColorAt(1, card);
        p.fillRect(QRectF(s.right() + 1 - fade, 0, fade, height()), g);
    }
    if (between && offset_ > 0) {
        QLinearGradient g(s.left(), 0, s.left() + fade, 0);
        g.setColorAt(0, card);
        g.setColorAt(1, clear);
        p.fillRect(QRectF(s.left(), 0, fade, height()), g);
    }
    // Drops the clip, without which the chevrons in the margins would not appear.
    p.restore();
    // More targets beyond an end: a small chevron in the margin there.
    const auto chevron = [&](qreal x, bool right) {
        // Mirrors the same two strokes for the left-pointing mark.
        const qreal d = right ? 1 : -1;
        p.setPen(QPen(Kx::sub(this), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c(x, height() / 2.0);
        p.drawLine(c + QPointF(-2.5 * d, -5), c + QPointF(2.5 * d, 0));
        p.drawLine(c + QPointF(2.5 * d, 0), c + QPointF(-2.5 * d, 5));
    };
    // Drawn only where the margin is at least 8 pixels wide and there is something to scroll to on
    // that side.
    if (s.left() >= 8 && offset_ > 0.5) chevron(s.left() / 2.0, false);
    if (width() - s.right() - 1 >= 8 && offset_ < mostOffset() - 0.5) chevron((s.right() + 1 + width()) / 2.0, true);
}

void QuickReactions::mousePressEvent(QMouseEvent* e) {
    pressAt_ = e->position();
    // Drags are measured from this starting offset, so moves do not add up rounding or clamping
    // errors.
    pressOffset_ = offset_;
    dragging_ = false;
    e->accept();
}

void QuickReactions::mouseMoveEvent(QMouseEvent* e) {
    if (pressAt_ && (e->buttons() & Qt::LeftButton)) {
        const qreal dx = e->position().x() - pressAt_->x();
        // Beyond 6 pixels the press is a drag until release, even if the pointer comes back, and
        // no longer counts as a tap.
        if (std::abs(dx) > 6) dragging_ = true;
        // The strip follows the pointer: from an offset of 44, pulling 30 to the left gives 74.
        if (dragging_) scrollTo(pressOffset_ - dx);
    }
    const int h = dragging_ ? -1 : indexAt(e->position());
    if (h != hover_) {
        hover_ = h;
        update();
    }
}

void QuickReactions::mouseReleaseEvent(QMouseEvent* e) {
    // Read before the press state is reset below.
    const bool tap = pressAt_ && !dragging_ && e->button() == Qt::LeftButton;
    pressAt_.reset();
    dragging_ = false;
    settle();
    if (!tap) return;
    const int i = indexAt(e->position());
    if (i < 0) return;
    const QString chosen = emoji()[i];
    // The menu goes first; the reaction is sent after it.
    const auto react = react_;
    // Closing may destroy this widget along with the menu, so from here on only the local copies
    // of the emoji and the callback are used.
    closeMenuOf(this);
    if (react) react(chosen);
}

void QuickReactions::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    // The axis with the larger movement wins, so both a vertical wheel and a sideways swipe scroll
    // the strip.
    const int step = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
    // Whole targets at a time; small steps (a touchpad's) add up until they make half of one.
    wheelRest_ -= step / 2.0;
    if (std::abs(wheelRest_) >= kReactionSize / 2.0) {
        // A step of 120 leaves a rest of -60, which rounds to one target towards the start. Steps
        // of -10 add 5 each, so the fifth one passes 22 and moves one target towards the end.
        const qreal n = std::max<qreal>(1, std::round(std::abs(wheelRest_) / kReactionSize));
        scrollTo(std::round(offset_ / kReactionSize + std::copysign(n, wheelRest_)) * kReactionSize);
        wheelRest_ = 0;
    }
    e->accept();
}

void QuickReactions::leaveEvent(QEvent*) {
    if (hover_ < 0) return;
    hover_ = -1;
    update();
}

// A new width changes how many targets fit and so the largest offset; settling brings the old
// offset back into range.
void QuickReactions::resizeEvent(QResizeEvent*) { settle(); }

QWidget* quickReactionRow(std::function<void(const QString& emoji)> react) { return new QuickReactions(std::move(react)); }

QList<KxMenuAction> messageMenuRows(QPointer<QWidget> context, QPointer<HomeCore> session, const MessageMenus::MessageMenu& menu) {
    QList<KxMenuAction> rows;
    for (const MessageMenus::MenuEntry& e : menu.entries) {
        // The block brings its own separator and rows, so this entry's label, icon and divider are
        // not used.
        if (e.id == u"readers") {
            rows << readersBlock(context, menu.readers);
            continue;
        }
        if (e.divider) rows << KxMenuAction::separator();
        KxMenuAction a;
        a.icon = menuEntryIcon(e.icon);
        a.label = e.label;
        a.danger = e.danger;
        const QString id = e.id;
        // Runs long after this function has returned, so the menu and id are held by value and the
        // session by a pointer that can turn null.
        a.onTap = [session, menu, id](KxMenuHost& host) {
            // The copy rows close the menu once the clipboard holds the copy; every other row
            // closes it first.
            if (id == u"copyMedia") {
                // The cast to QObject lets a QPointer notice when the menu goes away during the
                // copy.
                detachTask(copyThenClose(session, menu, dynamic_cast<QObject*>(&host)));
                return;
            }
            if (id != u"copy") host.close();
            if (session) session->menus().runMenuEntry(menu, id);
            if (id == u"copy") host.close();
        };
        rows << a;
    }
    return rows;
}

QCoro::Task<void> openReaders(QPointer<QWidget> context, QList<ReadCursors::Seen> readers) {
    if (!context) co_return;
    QList<KxMenuAction> rows;
    rows << KxMenuAction::title(L(QStringLiteral("谁看过")));
    for (const ReadCursors::Seen& s : readers) {
        KxMenuAction row;
        row.label = s.name;
        const QString name = s.name;
        const QString face = s.faceURL;
        row.leading = [name, face] {
            auto* avatar = new KxAvatar({.name = name, .radius = 18, .faceURL = face});
            avatar->setObjectName(QStringLiteral("ReaderFace"));
            return avatar;
        };
        // The rows only show who read it; a tap outside closes the list.
        row.onTap = [](KxMenuHost&) {};
        rows << row;
    }
    // Waits until the list is closed; the rows were built from copies, so nothing refers back to
    // the menu that opened it.
    co_await showCenterMenu(context, rows);
}

QCoro::Task<void> showSessionMenu(QPointer<QWidget> context, QPointer<HomeCore> session, MessageMenus::MessageMenu menu,
                                  MessagePeek peek) {
    if (!context || !session || menu.entries.isEmpty()) co_return;
    QWidget* header = nullptr;
    if (menu.reactions)
        header = quickReactionRow([session, menu](const QString& emoji) {
            if (session) session->menus().reactFromMenu(menu, emoji);
        });
    QWidget* window = context->window();
    // Taken before the menu is shown, because the call returns only a task: the menu's overlay is
    // found below as the one that was not there before.
    const QList<KxOverlay*> before = window->findChildren<KxOverlay*>(Qt::FindDirectChildrenOnly);
    QList<KxMenuAction> rows = messageMenuRows(context, session, menu);
    auto shown = showMessageMenuValue(context, std::move(rows), std::move(peek), header);
    // The menu belongs to its chat: it closes when another chat opens or the message goes.
    QPointer<KxOverlay> overlay;
    for (KxOverlay* o : window->findChildren<KxOverlay*>(Qt::FindDirectChildrenOnly))
        if (!before.contains(o)) overlay = o;
    QMetaObject::Connection watch;
    if (overlay)
        watch = QObject::connect(session.data(), &HomeCore::changed, overlay.data(), [session, menu, overlay] {
            // Skips an overlay already closing, so a burst of changes does not close it again.
            if (!session || !overlay || overlay->closing() || session->menus().menuLive(menu)) return;
            if (auto* host = dynamic_cast<KxMenuHost*>(overlay.data())) host->close();
        });
    co_await std::move(shown);
    // Without an overlay the connection is still the default one, and disconnecting that does
    // nothing.
    QObject::disconnect(watch);
}

QCoro::Task<void> openMessageMenu(QPointer<QWidget> context, QPointer<HomeCore> session, TextMessage message, MessagePeek peek) {
    if (!context || !session) co_return;
    // Used only before the first wait, after which another chat may be active.
    const Thread* chat = session->active();
    if (!chat) co_return;
    const QString which = session->bindings().menuFor(*chat, message);
    std::optional<MessageMenus::MessageMenu> menu;
    if (which == u"announce") {
        menu = session->menus().announceMenu(message);
    } else if (which == u"notice") {
        auto asked = session->menus().noticeMenu(message);
        menu = co_await std::move(asked);
    } else if (which == u"message") {
        auto asked = session->menus().messageMenu(message);
        menu = co_await std::move(asked);
    }
    // Covers a kind with no menu as well as a page or session that went away while the menu was
    // being prepared.
    if (!menu || !context || !session) co_return;
    const MessageMenus::MessageMenu shown = *menu;
    co_await showSessionMenu(context, session, shown, peek);
}

void OpenChat::bindMenus(TimelineInputs& ti, const Thread& chat) {
    Q_UNUSED(chat);
    // The handler may outlive this view; openMessageMenu then finds a null pointer and returns.
    QPointer<QWidget> self(this);
    QPointer<HomeCore> s(session_.data());
    ti.onMessageMenu = [self, s](const TextMessage& m, MessagePeek peek) {
        detachTask(openMessageMenu(self, s, m, std::move(peek)));
    };
}

} // namespace qz
