#pragma once
// Keeps the app out of reach under a full-window screen (the lock screen, the terms-update
// screen): still built and keeping its state, but disabled, without the keyboard, and hidden so
// that assistive tools do not read it out past the screen. Releasing gives the keyboard back to
// where it was.

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace qz {

class ScreenCover {
public:
    void hold(QWidget* app) {
        if (!app) return;
        QWidget* f = QApplication::focusWidget();
        focus_ = f && app->isAncestorOf(f) ? f : nullptr;
        if (focus_) f->clearFocus();
        app->setEnabled(false);
        app->hide();
    }

    void release(QWidget* app) {
        if (app) {
            app->setEnabled(true);
            app->show();
        }
        if (focus_ && focus_->isEnabled() && focus_->isVisible()) focus_->setFocus();
        focus_.clear();
    }

private:
    QPointer<QWidget> focus_;
};

} // namespace qz
