// The chat header's menu, a chat row's menu and swipe buttons, a friend row's menu and the choice
// dialog, shown with the kit's anchored menu. The entries and what they do are the session's; a
// row closes the menu, then hands its id back.

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "base/l10n.h"
#include "chat/home_session.h"
#include "home_menus_chat.h"
#include "home_page.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "list_pane.h"
#include "open_chat.h"

namespace qz {

namespace {

// Glyphs the kit does not draw, on the kit's 24 x 24 design with its stroke; the menu row tints them.
class MenuGlyph : public QIconEngine {
public:
    explicit MenuGlyph(QString name) : name_(std::move(name)) {}
    QIconEngine* clone() const override { return new MenuGlyph(name_); }
    void paint(QPainter* p, const QRect& rect, QIcon::Mode, QIcon::State) override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->translate(rect.topLeft());
        p->scale(rect.width() / 24.0, rect.height() / 24.0);
        draw(*p);
        p->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        p.end();
        return QPixmap::fromImage(img);
    }

private:
    void draw(QPainter& p) const {
        QPen pen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        if (name_ == u"search") {
            p.drawEllipse(QRectF(4, 4, 12, 12));
            p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        } else if (name_ == u"phone") {
            path.moveTo(6, 3.5);
            path.lineTo(9.5, 3.5);
            path.lineTo(11, 8);
            path.lineTo(8.5, 10);
            path.cubicTo(9.7, 12.6, 11.4, 14.3, 14, 15.5);
            path.lineTo(16, 13);
            path.lineTo(20.5, 14.5);
            path.lineTo(20.5, 18);
            path.cubicTo(20.5, 19.5, 19.5, 20.5, 18, 20.5);
            path.cubicTo(10, 20, 4, 14, 3.5, 6);
            path.cubicTo(3.5, 4.5, 4.5, 3.5, 6, 3.5);
            p.drawPath(path);
        } else if (name_ == u"video") {
            p.drawRoundedRect(QRectF(3, 6.5, 12.5, 11), 2, 2);
            path.moveTo(15.5, 10.5);
            path.lineTo(21, 7.5);
            path.lineTo(21, 16.5);
            path.lineTo(15.5, 13.5);
            p.drawPath(path);
        } else if (name_ == u"bell" || name_ == u"bellOff") {
            path.moveTo(6, 17);
            path.lineTo(6, 11);
            path.cubicTo(6, 7.5, 8.5, 5, 12, 5);
            path.cubicTo(15.5, 5, 18, 7.5, 18, 11);
            path.lineTo(18, 17);
            path.moveTo(4, 17);
            path.lineTo(20, 17);
            p.drawPath(path);
            p.drawLine(QPointF(12, 3), QPointF(12, 5));
            p.drawArc(QRectF(10, 18, 4, 3.5), 180 * 16, 180 * 16);
            if (name_ == u"bellOff") p.drawLine(QPointF(4, 4), QPointF(20, 20));
        } else if (name_ == u"personMinus") {
            p.drawEllipse(QRectF(5, 3.5, 8, 8));
            path.moveTo(2.5, 20.5);
            path.cubicTo(3, 16, 6, 14, 9, 14);
            path.cubicTo(11, 14, 12.5, 14.6, 13.8, 15.6);
            p.drawPath(path);
            p.drawLine(QPointF(16, 17), QPointF(22, 17));
        } else if (name_ == u"eyeOff") {
            path.moveTo(2, 12);
            path.cubicTo(6, 5, 18, 5, 22, 12);
            path.cubicTo(18, 19, 6, 19, 2, 12);
            p.drawPath(path);
            p.drawEllipse(QRectF(9, 9, 6, 6));
            p.drawLine(QPointF(4, 20), QPointF(20, 4));
        } else if (name_ == u"exit") {
            path.moveTo(10, 4);
            path.lineTo(5, 4);
            path.lineTo(5, 20);
            path.lineTo(10, 20);
            path.moveTo(10, 12);
            path.lineTo(20, 12);
            path.moveTo(16, 8);
            path.lineTo(20, 12);
            path.lineTo(16, 16);
            p.drawPath(path);
        } else if (name_ == u"chat") {
            path.moveTo(4, 5);
            path.lineTo(20, 5);
            path.lineTo(20, 16);
            path.lineTo(10, 16);
            path.lineTo(6, 20);
            path.lineTo(6, 16);
            path.lineTo(4, 16);
            path.closeSubpath();
            p.drawPath(path);
        }
    }
    QString name_;
};

} // namespace

QIcon menuEntryIcon(const QString& name) {
    if (name == u"info") return kxIcon(KxGlyph::Info);
    if (name == u"block") return kxIcon(KxGlyph::Blocked);
    if (name == u"delete") return kxIcon(KxGlyph::Delete);
    if (name == u"pin") return kxIcon(KxGlyph::Pin);
    if (name.isEmpty()) return {};
    return QIcon(new MenuGlyph(name));
}

QList<KxMenuAction> menuActions(const QList<MenuEntry>& entries, std::function<void(const QString& id)> run) {
    QList<KxMenuAction> rows;
    for (const MenuEntry& e : entries) {
        if (e.divider && !rows.isEmpty()) rows << KxMenuAction::separator(9);
        KxMenuAction a;
        a.icon = menuEntryIcon(e.icon);
        a.label = e.label;
        a.danger = e.danger;
        const QString id = e.id;
        a.onTap = [run, id](KxMenuHost& menu) {
            // Closed first: what the entry does may open a dialog of its own.
            menu.close();
            if (run) run(id);
        };
        rows << a;
    }
    return rows;
}

QCoro::Task<void> showMenuEntries(QPointer<QWidget> context, QRect global, QList<MenuEntry> entries,
                                  std::function<void(const QString& id)> run) {
    if (!context || entries.isEmpty()) co_return;
    const QRect anchor(context->window()->mapFromGlobal(global.topLeft()), global.size());
    const QList<KxMenuAction> rows = menuActions(entries, std::move(run));
    const std::optional<QVariant> closed = co_await showAnchoredMenu(context, anchor, rows);
    Q_UNUSED(closed);
}

namespace {

QCoro::Task<void> chatMenuAt(QPointer<QWidget> context, QPointer<HomeSession> s, QString key, QRect global) {
    if (!context || !s) co_return;
    const Thread* chat = s->model().threads.find(key);
    if (!chat) co_return;
    if (chat->isGroup) {
        // Whether I may clear comes from the member list: known before the menu is filled.
        const QString groupID = chat->id;
        co_await s->loadPinRole(groupID);
        if (!s || !context || !s->mounted()) co_return;
        chat = s->model().threads.find(key);
        if (!chat) co_return;
    }
    const QList<MenuEntry> entries = s->chatMenu(*chat);
    const std::function<void(const QString&)> run = [s, key](const QString& id) {
        if (s) s->runChatEntry(key, id);
    };
    co_await showMenuEntries(context, global, entries, run);
}

QCoro::Task<void> threadMenuAt(QPointer<QWidget> context, QPointer<HomeSession> s, QString key, QRect global) {
    if (!context || !s) co_return;
    const Thread* chat = s->model().threads.find(key);
    if (!chat) co_return;
    const QList<MenuEntry> entries = s->threadMenu(*chat);
    const std::function<void(const QString&)> run = [s, key](const QString& id) {
        if (s && s->mounted()) HomeSession::detach(s->runThreadEntry(key, id));
    };
    co_await showMenuEntries(context, global, entries, run);
}

QCoro::Task<void> friendMenuAt(QPointer<QWidget> context, QPointer<HomeSession> s, Person person, QRect global) {
    if (!context || !s) co_return;
    const QList<MenuEntry> entries = HomeSession::friendMenu(person);
    const std::function<void(const QString&)> run = [s, person](const QString& id) {
        if (s && s->mounted()) s->runFriendEntry(person, id);
    };
    co_await showMenuEntries(context, global, entries, run);
}

} // namespace

void OpenChat::bindChatMenu(ConversationInputs& in, const Thread& chat) {
    QPointer<QWidget> self(this);
    QPointer<HomeSession> s(session_);
    const QString key = chat.key();
    in.onChatMenu = [self, s, key](const QRect& global) { HomeSession::detach(chatMenuAt(self, s, key, global)); };
}

void HomePage::bindListMenus(PaneHooks& hooks) {
    QPointer<HomePage> self(this);
    hooks.onThreadMenu = [self](const QString& key, QRect global) {
        if (self) HomeSession::detach(threadMenuAt(QPointer<QWidget>(self), self->home_, key, global));
    };
    hooks.onThreadAction = [self](const QString& key, const QString& action) {
        if (self) HomeSession::detach(self->home_->threadAction(key, action));
    };
    hooks.onFriendMenu = [self](const Person& person, QRect global) {
        if (self) HomeSession::detach(friendMenuAt(QPointer<QWidget>(self), self->home_, person, global));
    };
    hooks.onOpenFriend = [self](const Person& person) {
        if (self) self->home_->openFriend(person);
    };
}

QCoro::Task<std::optional<QString>> HomePage::choices(QString title, QString body, QList<MenuEntry> entries) {
    QList<KxChoice<QString>> rows;
    for (const MenuEntry& e : entries) rows << KxChoice<QString>{e.id, e.label, e.danger};
    auto shown = showKxChoices<QString>(this, rows, title, body);
    const std::optional<QString> picked = co_await std::move(shown);
    co_return picked;
}

} // namespace qz
