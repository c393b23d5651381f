#pragma once
// The pieces the home screen is laid out with: the grip between the two panes, the right pane's
// switcher, the host of a side or settings page, the empty right pane, and the one-pane slide
// and push-in that bring a chat in over the list.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <any>
#include <functional>

#include <QCoro/QCoroTask>

#include "value.h"

namespace qz {

class KxTween;
class QzNavigator;

// Seven pixels over the divider; invisible apart from the resize cursor. Reports each horizontal
// step of a drag and, once, its end.
class SplitGrip : public QWidget {
    Q_OBJECT
public:
    explicit SplitGrip(QWidget* parent = nullptr);
    std::function<void(double dx)> onDrag;
    std::function<void()> onDragEnd;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool dragging_ = false;
    double startX_ = 0;
};

// Shows one content at a time; a change of key cross-fades the old content out (moving to the
// right, ease-in cubic) while the new one slides in from 6 % of the width (ease-out cubic), 260 ms.
class PaneSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit PaneSwitcher(QWidget* parent = nullptr);
    // Makes content (a child) the shown one under key; the others are hidden, not deleted.
    void showContent(QWidget* content, const QString& key);
    QWidget* current() const { return current_; }
    const QString& key() const { return key_; }
    bool animating() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    QPointer<QWidget> current_;
    QString key_;
    class Ghost;
    Ghost* ghost_ = nullptr;
    KxTween* tween_ = nullptr;
};

// The right pane's host of one side or settings page: a surface-coloured box with its own
// navigator, an empty base route under the page so the page's own back button pops it. The
// close callback runs once, a turn after the page's route closed, with the page's result.
class SettingsDetail : public QWidget {
    Q_OBJECT
public:
    SettingsDetail(QWidget* child, QString key, std::function<void(std::any)> onClose, QWidget* parent = nullptr);
    // Takes the routes of another navigator from index `first` up, pages and all (a page moving
    // here from the one-pane layout); the first of them is the page whose closing is reported.
    SettingsDetail(QzNavigator* from, int first, QString key, std::function<void(std::any)> onClose, QWidget* parent = nullptr);
    ~SettingsDetail() override;
    const QString& key() const { return key_; }
    QWidget* child() const { return child_; }
    QzNavigator* navigator() const { return nav_; }
    bool closed() const { return closed_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void build();
    static QCoro::Task<void> watch(QPointer<SettingsDetail> self, QCoro::Task<Value> closing);
    QzNavigator* nav_;
    QPointer<QWidget> child_;
    QString key_;
    std::function<void(std::any)> onClose_;
    bool closed_ = false;
};

// The right pane with no chat: the chat wallpaper with a small translucent note in its centre.
class EmptyChat : public QWidget {
    Q_OBJECT
public:
    explicit EmptyChat(QWidget* parent = nullptr);
    QString text() const;

private:
    class Note;
    Note* note_;
};

// One pane: the chat (over) slides in from the right over the list that stays built below it.
// A strip 44 wide along the chat's left edge takes horizontal drags: released below 0.72 or
// flung to the right faster than 700 px/s, it asks to go back; otherwise it settles back.
class ChatSlide : public QWidget {
    Q_OBJECT
public:
    static constexpr double kStrip = 44;
    static constexpr double kBackBelow = 0.72;
    static constexpr double kFlingSpeed = 700;

    explicit ChatSlide(QWidget* parent = nullptr);
    void setOver(QWidget* over);
    QWidget* over() const { return over_; }
    // Shown or not; the first show after creation is at once, later ones run 280 ms linearly.
    void setShown(bool shown, bool animate = true);
    bool shown() const { return shown_; }
    double value() const;
    bool dragging() const { return dragging_; }
    bool settling() const { return settling_; }
    QWidget* strip() const;
    std::function<void()> onBack;

    // The edge swipe, in logical pixels; velocity to the right in px/s.
    void dragStart();
    void dragUpdate(double dx);
    void dragEnd(double velocity);
    void dragCancel();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    void settleBack();
    class Strip;
    QPointer<QWidget> over_;
    Strip* strip_ = nullptr;
    KxTween* run_ = nullptr;
    KxTween* settle_ = nullptr;
    double dragValue_ = 0;
    double settleFrom_ = 0;
    bool shown_ = false;
    bool started_ = false;
    bool dragging_ = false;
    bool settling_ = false;
};

// One pane: a chat opened from inside another slides in from the right (ease-out cubic, 300 ms)
// with a soft shadow over a still picture of the one it replaces.
class PushIn : public QWidget {
    Q_OBJECT
public:
    explicit PushIn(QWidget* parent = nullptr);
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    // Starts a push over a picture of what was shown.
    void push(const QPixmap& under);
    bool running() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    QPointer<QWidget> child_;
    QPixmap under_;
    KxTween* tween_ = nullptr;
};

} // namespace qz
