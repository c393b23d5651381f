#pragma once
// The join sheet: a bottom sheet over the page below that previews a group or a channel the user
// was invited to (face, title, a kind line, the introduction) and runs the caller's join action
// from its button. It is a see-through route: it closes with true once the join succeeded, with
// false when the user cancelled or tapped beside it. A refused join shows the server's text and
// leaves the sheet open for another try.

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "chat/group_pages.h"

class QAbstractButton;
class QVBoxLayout;

namespace qz {

class BusyRing;
class KxFilledButton;

class JoinSheet : public QWidget {
    Q_OBJECT
public:
    // The widest the sheet grows on a wide window; narrower windows get it edge to edge.
    static constexpr int kMaxWidth = 480;

    explicit JoinSheet(JoinSheetArgs args, QWidget* parent = nullptr);

    QAbstractButton* joinButton() const;
    QAbstractButton* cancelButton() const { return cancel_; }
    // The sheet's own area (the rest is the barrier); in this widget's coordinates.
    QRect card() const { return card_->geometry(); }
    // A join is on its way: both buttons are off and the sheet stays.
    bool busy() const { return busy_; }
    const JoinSheetArgs& args() const { return args_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    static QCoro::Task<void> join(QPointer<JoinSheet> self);
    void setBusy(bool busy);
    void finish(bool joined);
    void place();

    JoinSheetArgs args_;
    QWidget* card_ = nullptr;
    KxFilledButton* join_ = nullptr;
    BusyRing* ring_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    bool busy_ = false;
    bool finished_ = false;
};

// Registers the sheet under its route name (routes::kJoinSheet).
void installJoinSheet();

} // namespace qz
