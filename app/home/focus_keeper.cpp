/*
 * Filters events on the guarded fields and on the composer, and sorts each focus arrival into one
 * the user made (chosen_) or one that came by itself (stray_). A stray arrival is only recorded in
 * the event filter; the application's focusChanged signal then moves it to the composer or clears
 * it. When the watched composer is shown again, settle() runs one event loop turn later and gives
 * it the keyboard unless something the user chose holds it.
 */
#include "focus_keeper.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>
#include <QWidget>

namespace qz {

FocusKeeper::FocusKeeper(QWidget* page, std::function<QWidget*()> composer) : QObject(page), page_(page), composer_(std::move(composer)) {
    connect(qApp, &QApplication::focusChanged, this, &FocusKeeper::focusChanged);
}

void FocusKeeper::guard(QWidget* field) {
    if (!field || guarded(field)) return;
    fields_ << field;
    field->installEventFilter(this);
}

void FocusKeeper::watchComposer(QWidget* composer) {
    if (!composer || composer == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = composer;
    composer->installEventFilter(this);
}

void FocusKeeper::noteTab() {
    tabbing_ = true;
    // The press is handled within this turn of the event loop.
    QTimer::singleShot(0, this, [this] { tabbing_ = false; });
}

bool FocusKeeper::guarded(const QWidget* w) const {
    if (!w) return false;
    for (const QPointer<QWidget>& f : fields_)
        if (f == w) return true;
    return false;
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::Show && !settleQueued_) {
        // After the frame: the pane that shows the composer may still be moving it.
        settleQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            settleQueued_ = false;
            settle();
        });
        return false;
    }
    auto* field = qobject_cast<QWidget*>(watched);
    if (!guarded(field)) return false;
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        bool user = reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
        // Qt also reports a Tab reason when it moves the focus off a widget that hides, so the
        // reason counts as the user's only while noteTab() has tabbing_ set.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) user = tabbing_;
        // The window or a popup hands back what it took: the user's choice stands.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) user = chosen_ == field;
        if (user) chosen_ = field;
        else stray_ = field;
    } else if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && chosen_ == field) chosen_ = nullptr;
    }
    return false;
}

void FocusKeeper::focusChanged(QWidget*, QWidget* now) {
    // Qt emits this signal after delivering FocusIn, so stray_ is already set here, and moving the
    // focus now doesn't nest inside that event.
    if (!now || now != stray_) return;
    stray_ = nullptr;
    QWidget* composer = composer_ ? composer_() : nullptr;
    if (composer && composer->isVisible() && composer->isEnabled()) composer->setFocus(Qt::OtherFocusReason);
    else now->clearFocus();
}

void FocusKeeper::strayFocus() {
    QWidget* composer = composer_ ? composer_() : nullptr;
    if (composer && composer->isVisible() && composer->isEnabled()) {
        if (!composer->hasFocus()) composer->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget* f = QApplication::focusWidget(); f && page_ && page_->isAncestorOf(f)) f->clearFocus();
}

void FocusKeeper::settle() {
    if (!page_ || !page_->isVisible()) return;
    QWidget* composer = composer_ ? composer_() : nullptr;
    // The composer may have been replaced or hidden since the Show event queued this call, so it
    // is asked for again and must still be the watched one.
    if (!composer || composer != watched_ || !composer->isVisible() || !composer->isEnabled()) return;
    QWidget* held = page_->window()->focusWidget();
    // Something the user chose holds the keyboard (a page's field, the list's search).
    if (held && held != composer && held->isVisible() && !(guarded(held) && chosen_ != held)) return;
    if (!held || held != composer) composer->setFocus(Qt::OtherFocusReason);
}

} // namespace qz
