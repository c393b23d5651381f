#pragma once
// The home page's widgets follow the session's changes while its window shows. A burst of pushed
// messages changes the session in every turn of the event loop; a window put away (to the tray)
// shows none of it, so the list, the tabs, the settings and the open chat follow once, when the
// window shows again, instead of once a message.

#include <QObject>
#include <QPointer>

class QWidget;

namespace qz {

class HomeCore;

class ViewTurn : public QObject {
    Q_OBJECT
public:
    // The session's view turn, made on the first ask (a child of the session).
    static ViewTurn* of(HomeCore* session);
    // Follows this window's showing from now on; until then each change is followed at once.
    void setWindow(QWidget* window);

Q_SIGNALS:
    // The session changed: the widgets bring themselves up to date.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ViewTurn(HomeCore* session);
    void onSessionChanged();
    // Emits changed if a change waits.
    void follow();

    QPointer<QWidget> window_;
    bool waiting_ = false;  // a change not followed yet
};

} // namespace qz
