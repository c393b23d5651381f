// The desktop keys of the home page: stepping between chats, search, settings, paste and stray
// typing handed to the open chat, Esc through the close order, and the mouse back button.

#include "home_page_keys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include "account/app_lock.h"
#include "chat/alert_center.h"
#include "front/navigation.h"
#include "conversation/conversation.h"
#include "kit/kx_focus.h"
#include "kit/kx_style_dialogs.h"
#include "focus_keeper.h"
#include "home_panes.h"
#include "kit/fold_layout.h"
#include "open_chat.h"

namespace qz {

bool HomePage::DeskKeys::seen(QEvent* event, qint64 timestamp, int code) {
    if (lastEvent_ == event && lastStamp_ == timestamp && lastCode_ == code && lastType_ == int(event->type())) return true;
    lastEvent_ = event;
    lastStamp_ = timestamp;
    lastCode_ = code;
    lastType_ = int(event->type());
    return false;
}

bool HomePage::DeskKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != page_->window()) return false;
    if (type == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(event);
        if (!(m->buttons() & Qt::BackButton) && m->button() != Qt::BackButton) return false;
        if (seen(event, qint64(m->timestamp()), int(m->button())) || !page_->isAncestorOf(w)) return false;
        // Like Esc; the press goes on either way.
        page_->home_->nav().escape();
        return false;
    }
    auto* k = static_cast<QKeyEvent*>(event);
    if (seen(event, qint64(k->timestamp()), k->key() ^ (int(k->modifiers()) << 1) ^ (k->isAutoRepeat() ? 1 : 0))) return false;
    // Tab, and the arrows on a button, move the focus on purpose (see focusNextPrevChild).
    static const QList<int> moving{Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right};
    if (type == QEvent::KeyPress && moving.contains(k->key()) && !(k->modifiers() & Qt::ControlModifier)) page_->focus_->noteTab();
    if (page_->deskKey(k)) return true;
    // The list search field's own Esc: first the text, then the focus.
    if (type == QEvent::KeyPress && k->key() == Qt::Key_Escape && page_->listSearch_ && w == page_->listSearch_) {
        if (!page_->home_->nav().listSearchEscape()) page_->listSearch_->clearFocus();
        return true;
    }
    return false;
}

bool HomePage::typingInField() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly();
        if (auto* text = qobject_cast<QTextEdit*>(w)) return !text->isReadOnly();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly();
        if (qobject_cast<QAbstractSpinBox*>(w)) return true;
    }
    return false;
}

bool HomePage::keyOnControl() {
    QWidget* f = QApplication::focusWidget();
    return f && !typingInField() && (f->focusPolicy() & Qt::TabFocus);
}

bool HomePage::focusNextPrevChild(bool next) {
    if (focus_ && !focus_->tabbing()) {
        // No key moves the focus: the focused widget went away, and the keyboard goes where the
        // chat wants it, never to whatever control comes next.
        focus_->strayFocus();
        return true;
    }
    return kxFocusNextInReadingOrder(this, next) || QWidget::focusNextPrevChild(next);
}

bool HomePage::pageOnTop() const {
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
    // The kit's dialogs and menus lie over the window as overlays.
    for (const KxOverlay* o : window()->findChildren<KxOverlay*>())
        if (o->isVisible()) return false;
    QzNavigator* nav = QzRail::navigator();
    if (!nav || !nav->isAncestorOf(this)) return true;
    QWidget* top = nav->top();
    return top && (top == this || top->isAncestorOf(this));
}

bool HomePage::pageCovers() const {
    QzNavigator* nav = QzRail::navigator();
    if (!nav) return false;
    for (int i = 0; i < nav->depth(); ++i)
        if (QWidget* route = nav->routeAt(i); route && (route == this || route->isAncestorOf(this)))
            return QzRail::instance().pageAbove(route);
    return false;
}

bool HomePage::deskKey(QKeyEvent* event) {
    if (AppLock::instance().locked()) return false;
    // Every key, released ones too, tells the desk activity report that someone is here.
    home_->alertCenter().noteInput();
    if (event->type() != QEvent::KeyPress) return false;
    // The full call screen lies over everything, pushed pages too: no key acts on what it hides.
    if (callOverlay_ && !callMinimized_) return false;
    if (escapePageAbove(event)) return true;
    if (!isVisible()) return false;
    if (!pageOnTop()) return false;

    const bool two = twoPanes();
    const bool onScreen = home_->nav().chatOnScreen(two);
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;
    const int key = event->key();

    // Stepping, on presses and on repeats alike.
    int step = 0;
    if (ctrl && key == Qt::Key_Tab && !shift) step = 1;
    else if (ctrl && (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift))) step = -1;
    else if (ctrl && key == Qt::Key_PageDown) step = 1;
    else if (ctrl && key == Qt::Key_PageUp) step = -1;
    else if (alt && !ctrl && key == Qt::Key_Down) step = 1;
    else if (alt && !ctrl && key == Qt::Key_Up) step = -1;
    if (step != 0) {
        home_->nav().stepChat(step);
        return true;
    }
    if (event->isAutoRepeat()) return false;

    if (ctrl && !shift && !alt) {
        switch (key) {
        case Qt::Key_F:
            if (onScreen) {
                home_->nav().askSearch();
            } else {
                home_->nav().showTab(0);
                // After the frame, once the chats tab is built.
                QTimer::singleShot(0, this, [self = QPointer<HomePage>(this)] {
                    if (self && self->listSearch_) self->listSearch_->setFocus(Qt::ShortcutFocusReason);
                });
            }
            return true;
        case Qt::Key_Comma:
            home_->nav().showTab(2);
            return true;
        case Qt::Key_V:
            if (!onScreen || typingInField()) return false;
            chat_->view()->deskPaste();
            return true;
        default: return false;
        }
    }
    if (key == Qt::Key_Escape) {
        if (typingInField()) return false;
        // A layer over the right pane's page (the media viewer, the notice inbox, a post) closes
        // first, and alone: through its own Esc when it has one, else its route is popped.
        if (detail_ && detail_->isVisible() && !detail_->closed()) {
            QzNavigator* nav = detail_->navigator();
            QWidget* top = nav->top();
            if (nav->depth() > 2 && top && top != detail_->child()) {
                event->accept();
                QCoreApplication::sendEvent(top, event);
                if (!event->isAccepted() && nav->top() == top) nav->pop();
                return true;
            }
        }
        return home_->nav().escape();
    }
    const QString text = event->text();
    // Space presses the control the keyboard is on (a button, a list's row, the tabs); typing
    // anything else still goes to the chat.
    if (key == Qt::Key_Space && keyOnControl()) return false;
    if (onScreen && !text.isEmpty() && !(mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) && !typingInField()) {
        const char16_t first = text.at(0).unicode();
        if (first < 32 || first == 127) return false;
        return chat_->view()->deskType(text);
    }
    return false;
}

bool HomePage::escapePageAbove(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape || event->isAutoRepeat() || typingInField()) return false;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
    // A dialog or menu of the kit over the page takes its own Esc.
    for (const KxOverlay* o : window()->findChildren<KxOverlay*>())
        if (o->isVisible()) return false;
    QzNavigator* nav = QzRail::navigator();
    if (!nav || !nav->isAncestorOf(this)) return false;
    QWidget* top = nav->top();
    if (!top || top == this || top->isAncestorOf(this)) return false;
    // Only a route above the one that holds this page.
    bool above = false;
    for (int i = 0; i < nav->depth(); ++i)
        if (QWidget* route = nav->routeAt(i); route && (route == this || route->isAncestorOf(this))) above = true;
    if (!above) return false;
    // As over the right pane: the top page's own Esc first, else its route is popped.
    event->accept();
    QCoreApplication::sendEvent(top, event);
    if (!event->isAccepted() && nav->top() == top) nav->pop();
    return true;
}

bool HomePage::closeChatLayer() { return chat_ && home_->active() && chat_->view()->deskEscape(); }

} // namespace qz
