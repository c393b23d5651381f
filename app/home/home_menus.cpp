// The message menus on screen. The session decides the rows and what they do; this file turns them
// into the kit's rows, adds the reaction row and the readers' block, and keeps a menu from outliving
// its chat: once that chat is no longer open (or no longer holds the message) the menu closes.

#include "home_menus.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QToolButton>

#include "base/l10n.h"
#include "chat/emoji_text.h"
#include "conversation/timeline.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_views.h"
#include "home_page.h"
#include "open_chat.h"

namespace qz {

namespace {

constexpr int kReactionSize = 44;
constexpr int kReactionPx = 26;
constexpr int kReaderFaces = 5;

// Glyphs the kit has no drawing for, in its 24 x 24 design and one colour (rows tint them).
class LineIcon : public QIconEngine {
public:
    explicit LineIcon(QString name) : name_(std::move(name)) {}
    void paint(QPainter* p, const QRect& rect, QIcon::Mode, QIcon::State) override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->translate(rect.topLeft());
        p->scale(rect.width() / 24.0, rect.height() / 24.0);
        QPen pen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        if (name_ == u"refresh") {
            p->drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
            QPainterPath head;
            head.moveTo(20.5, 3.5);
            head.lineTo(20.5, 9);
            head.lineTo(15, 9);
            p->drawPath(head);
        } else if (name_ == u"download") {
            p->drawLine(QPointF(12, 4), QPointF(12, 15));
            QPainterPath head;
            head.moveTo(7, 10.5);
            head.lineTo(12, 15.5);
            head.lineTo(17, 10.5);
            p->drawPath(head);
            p->drawLine(QPointF(5, 20), QPointF(19, 20));
        } else if (name_ == u"kick") {
            p->drawEllipse(QRectF(6, 4, 7, 7));
            QPainterPath body;
            body.moveTo(3, 20);
            body.cubicTo(3, 15, 6, 13.5, 9.5, 13.5);
            body.cubicTo(13, 13.5, 16, 15, 16, 20);
            p->drawPath(body);
            p->drawLine(QPointF(17, 10), QPointF(22, 10));
        } else if (name_ == u"unmute") {
            QPainterPath cone;
            cone.moveTo(4, 9);
            cone.lineTo(8, 9);
            cone.lineTo(13, 5);
            cone.lineTo(13, 19);
            cone.lineTo(8, 15);
            cone.lineTo(4, 15);
            cone.closeSubpath();
            p->drawPath(cone);
            p->drawArc(QRectF(12, 8, 6, 8), -60 * 16, 120 * 16);
            p->drawArc(QRectF(12, 5, 10, 14), -60 * 16, 120 * 16);
        } else if (name_ == u"flag") {
            p->drawLine(QPointF(5, 3), QPointF(5, 21));
            QPainterPath cloth;
            cloth.moveTo(5, 4);
            cloth.lineTo(18, 4);
            cloth.lineTo(15, 8.5);
            cloth.lineTo(18, 13);
            cloth.lineTo(5, 13);
            p->drawPath(cloth);
        } else if (name_ == u"readers") {
            p->drawEllipse(QRectF(8.5, 8.5, 7, 7));
            QPainterPath eye;
            eye.moveTo(2, 12);
            eye.quadTo(12, 2, 22, 12);
            eye.quadTo(12, 22, 2, 12);
            p->drawPath(eye);
        }
        p->restore();
    }
    QIconEngine* clone() const override { return new LineIcon(name_); }

private:
    QString name_;
};

QIcon iconOf(const QString& name) {
    if (name == u"reply") return kxIcon(KxGlyph::Reply);
    if (name == u"forward") return kxIcon(KxGlyph::Forward);
    if (name == u"copy") return kxIcon(KxGlyph::Copy);
    if (name == u"edit") return kxIcon(KxGlyph::Edit);
    if (name == u"pin") return kxIcon(KxGlyph::Pin);
    if (name == u"select") return kxIcon(KxGlyph::Select);
    if (name == u"mute") return kxIcon(KxGlyph::SoundOff);
    if (name == u"delete") return kxIcon(KxGlyph::Delete);
    return QIcon(new LineIcon(name));
}

// Closes whatever menu the widget lies in, as a row of it would.
void closeMenuOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* host = dynamic_cast<KxMenuHost*>(w)) {
            host->close();
            return;
        }
}

// The faces of the first readers, side by side.
class ReaderFaces : public QWidget {
public:
    explicit ReaderFaces(const QList<HomeSession::Seen>& readers) {
        setObjectName(QStringLiteral("ReaderFaces"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        for (const HomeSession::Seen& s : readers.mid(0, kReaderFaces)) {
            auto* face = new KxAvatar({.name = s.name, .radius = 14, .faceURL = s.faceURL}, this);
            face->setObjectName(QStringLiteral("ReaderFace"));
            face->setToolTip(s.name);
            row->addWidget(face);
        }
        setFixedSize(sizeHint());
    }
};

QList<KxMenuAction> readersBlock(QPointer<QWidget> context, const QList<HomeSession::Seen>& readers) {
    QList<KxMenuAction> rows;
    rows << KxMenuAction::separator() << KxMenuAction::title(L(QStringLiteral("谁看过")));
    if (readers.isEmpty()) {
        rows << KxMenuAction::note(L(QStringLiteral("还没有其他人看过")));
        return rows;
    }
    KxMenuAction line;
    line.label = readers.size() > kReaderFaces ? QStringLiteral("...") : QString();
    line.leading = [readers] { return new ReaderFaces(readers); };
    line.onTap = [context, readers](KxMenuHost& menu) {
        menu.close();
        HomeSession::detach(openReaders(context, readers));
    };
    rows << line;
    return rows;
}

// The reaction strip: a plain wheel moves it sideways. It asks for eight targets' width and makes
// do with four in a narrow card.
class ReactionStrip : public QScrollArea {
public:
    QSize sizeHint() const override { return QSize(8 * kReactionSize, kReactionSize); }
    QSize minimumSizeHint() const override { return QSize(4 * kReactionSize, kReactionSize); }

protected:
    void wheelEvent(QWheelEvent* e) override {
        const QPoint d = e->angleDelta();
        const int step = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
        e->accept();
    }
};

} // namespace

QWidget* quickReactionRow(std::function<void(const QString& emoji)> react) {
    auto* scroll = new ReactionStrip;
    scroll->setObjectName(QStringLiteral("QuickReactions"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QFont font;
    font.setFamilies(emojiFamilies());
    font.setPixelSize(kReactionPx);
    for (const QString& emoji : HomeSession::quickReactions()) {
        auto* b = new QToolButton(strip);
        b->setObjectName(QStringLiteral("QuickReaction"));
        b->setProperty("emoji", emoji);
        b->setAccessibleName(emoji);
        b->setText(emoji);
        b->setFont(font);
        b->setFixedSize(kReactionSize, kReactionSize);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:22px;background:transparent;}"
                                        "QToolButton:hover{background:rgba(127,127,127,0.16);}"));
        QObject::connect(b, &QToolButton::clicked, b, [react, emoji, b] {
            // The menu goes first; the reaction is sent after it.
            closeMenuOf(b);
            if (react) react(emoji);
        });
        row->addWidget(b);
    }
    scroll->setWidget(strip);
    // setWidget fills the strip's background; the card's surface shows through instead.
    strip->setAutoFillBackground(false);
    scroll->setFixedHeight(kReactionSize);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return scroll;
}

QList<KxMenuAction> messageMenuRows(QPointer<QWidget> context, QPointer<HomeSession> session, const HomeSession::MessageMenu& menu) {
    QList<KxMenuAction> rows;
    for (const HomeSession::MenuEntry& e : menu.entries) {
        if (e.id == u"readers") {
            rows << readersBlock(context, menu.readers);
            continue;
        }
        if (e.divider) rows << KxMenuAction::separator();
        KxMenuAction a;
        a.icon = iconOf(e.icon);
        a.label = e.label;
        a.danger = e.danger;
        const QString id = e.id;
        const bool copy = id == u"copy";
        a.onTap = [session, menu, id, copy](KxMenuHost& host) {
            // A copy writes the clipboard before the menu goes; every other row closes it first.
            if (!copy) host.close();
            if (session) session->runMenuEntry(menu, id);
            if (copy) host.close();
        };
        rows << a;
    }
    return rows;
}

QCoro::Task<void> openReaders(QPointer<QWidget> context, QList<HomeSession::Seen> readers) {
    if (!context) co_return;
    QList<KxMenuAction> rows;
    rows << KxMenuAction::title(L(QStringLiteral("谁看过")));
    for (const HomeSession::Seen& s : readers) {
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
    co_await showCenterMenu(context, rows);
}

QCoro::Task<void> showSessionMenu(QPointer<QWidget> context, QPointer<HomeSession> session, HomeSession::MessageMenu menu,
                                  MessagePeek peek) {
    if (!context || !session || menu.entries.isEmpty()) co_return;
    QWidget* header = nullptr;
    if (menu.reactions)
        header = quickReactionRow([session, menu](const QString& emoji) {
            if (session) session->reactFromMenu(menu, emoji);
        });
    QWidget* window = context->window();
    const QList<KxOverlay*> before = window->findChildren<KxOverlay*>(Qt::FindDirectChildrenOnly);
    QList<KxMenuAction> rows = messageMenuRows(context, session, menu);
    auto shown = showMessageMenuValue(context, std::move(rows), std::move(peek), header);
    // The menu belongs to its chat: it closes when another chat opens or the message goes.
    QPointer<KxOverlay> overlay;
    for (KxOverlay* o : window->findChildren<KxOverlay*>(Qt::FindDirectChildrenOnly))
        if (!before.contains(o)) overlay = o;
    QMetaObject::Connection watch;
    if (overlay)
        watch = QObject::connect(session.data(), &HomeSession::changed, overlay.data(), [session, menu, overlay] {
            if (!session || !overlay || overlay->closing() || session->menuLive(menu)) return;
            if (auto* host = dynamic_cast<KxMenuHost*>(overlay.data())) host->close();
        });
    co_await std::move(shown);
    QObject::disconnect(watch);
}

QCoro::Task<void> openMessageMenu(QPointer<QWidget> context, QPointer<HomeSession> session, TextMessage message, MessagePeek peek) {
    if (!context || !session) co_return;
    const Thread* chat = session->active();
    if (!chat) co_return;
    const QString which = session->menuFor(*chat, message);
    std::optional<HomeSession::MessageMenu> menu;
    if (which == u"announce") {
        menu = session->announceMenu(message);
    } else if (which == u"notice") {
        auto asked = session->noticeMenu(message);
        menu = co_await std::move(asked);
    } else if (which == u"message") {
        auto asked = session->messageMenu(message);
        menu = co_await std::move(asked);
    }
    if (!menu || !context || !session) co_return;
    const HomeSession::MessageMenu shown = *menu;
    co_await showSessionMenu(context, session, shown, peek);
}

void OpenChat::bindMenus(TimelineInputs& ti, const Thread& chat) {
    Q_UNUSED(chat);
    QPointer<QWidget> self(this);
    QPointer<HomeSession> s(session_.data());
    ti.onMessageMenu = [self, s](const TextMessage& m, MessagePeek peek) {
        HomeSession::detach(openMessageMenu(self, s, m, std::move(peek)));
    };
}

} // namespace qz
