#pragma once
// The menus of a pressed message on screen: the kit's message menu filled from the session's
// entries, the quick-reaction row over them, the block of who read my group message, and the full
// list of readers. A right click opens the anchored form, a long press the staged one.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <QCoro/QCoroTask>

#include "front/home_core.h"
#include "front/message_menus.h"
#include "chat/read_cursors.h"
#include "kit/kx_style_menu.h"

namespace qz {

// One row of 58 round targets (44 x 44, the emoji at 26 px) that scrolls sideways under the wheel
// or a drag; a tap closes the menu it lies in, then calls react. One painted widget: a widget per
// target made the menu slow to open.
class QuickReactions : public QWidget {
    Q_OBJECT
public:
    explicit QuickReactions(std::function<void(const QString& emoji)> react, QWidget* parent = nullptr);
    const QStringList& emoji() const;
    // Where a target lies now (empty when it is scrolled out of sight).
    QRect targetRect(const QString& emoji) const;
    // The part of the strip that shows targets: as many whole ones as fit, centred.
    QRect span() const;
    qreal offset() const { return offset_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int indexAt(QPointF pos) const;
    int shownCount() const;
    qreal mostOffset() const;
    void scrollTo(qreal offset);
    // To the nearest offset at which every shown target is whole.
    void settle();
    std::function<void(const QString&)> react_;
    qreal offset_ = 0;
    int hover_ = -1;
    std::optional<QPointF> pressAt_;
    qreal pressOffset_ = 0;
    bool dragging_ = false;
    qreal wheelRest_ = 0;
};
QWidget* quickReactionRow(std::function<void(const QString& emoji)> react);

// The kit's rows for the entries of a menu; a tap closes the menu and runs the entry, except the
// copy rows, which write the clipboard first and close afterwards. The "readers" entry becomes the
// block: a divider, the caption, then the note or the tappable line of faces.
QList<KxMenuAction> messageMenuRows(QPointer<QWidget> context, QPointer<HomeCore> session, const MessageMenus::MessageMenu& menu);

// The full list of readers in the kit's centred menu: a title, then one row per reader.
QCoro::Task<void> openReaders(QPointer<QWidget> context, QList<ReadCursors::Seen> readers);

// The menu a pressed message of the open chat gets (announcements, notice, message, or none).
QCoro::Task<void> openMessageMenu(QPointer<QWidget> context, QPointer<HomeCore> session, TextMessage message, MessagePeek peek);

// Shows a gathered menu; ends when it closed.
QCoro::Task<void> showSessionMenu(QPointer<QWidget> context, QPointer<HomeCore> session, MessageMenus::MessageMenu menu,
                                  MessagePeek peek);

} // namespace qz
