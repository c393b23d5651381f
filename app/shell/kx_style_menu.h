#pragma once
// The kit's menus: a card anchored next to a rectangle, a list in a centred dialog, and the message
// menu, which is either an anchored menu or the stage (the pane dims and blurs, a copy of the
// pressed bubble is lifted, the header above it and the menu card below it). Rows never close a
// menu by themselves: each row's action is handed the open menu, closes it (with or without a
// value) and then acts.

#include <QIcon>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "kx_style_dialogs.h"

namespace qz {

class KxMenuHost;

struct KxMenuAction {
    QIcon icon;
    QString label;
    std::function<void(KxMenuHost& menu)> onTap;
    bool danger = false;
    // A divider of height 1 between rows.
    bool divider = false;
    static KxMenuAction separator() {
        KxMenuAction a;
        a.divider = true;
        return a;
    }
};

// Whatever is open: a row closes it through this.
class KxMenuHost {
public:
    virtual ~KxMenuHost() = default;
    virtual void close(const QVariant& value = {}) = 0;
};

// The row view: 44 high, icon 20, label 16/500, danger red or ink.
class KxMenuRow : public QAbstractButton {
    Q_OBJECT
public:
    KxMenuRow(KxMenuAction action, KxMenuHost* host, QWidget* parent = nullptr);
    const KxMenuAction& action() const { return action_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    KxMenuAction action_;
    KxMenuHost* host_;
};

// Where the anchored menu's card goes.
QRect anchoredMenuRect(QSize window, QMargins insets, QRect anchor, QSize card);
// The card's size for its rows' natural height.
QSize anchoredMenuSize(QSize window, QMargins insets, int rowsHeight);

QCoro::Task<QVariant> showAnchoredMenuValue(QWidget* context, QRect anchor, QList<KxMenuAction> rows);
QCoro::Task<QVariant> showCenterMenuValue(QWidget* context, QList<KxMenuAction> rows);

template <typename T> std::optional<T> kxMenuValue(const QVariant& v) {
    if (!v.isValid() || !v.canConvert<T>()) return std::nullopt;
    return v.value<T>();
}

// anchor is in the context's window coordinates.
template <typename T = QVariant>
QCoro::Task<std::optional<T>> showAnchoredMenu(QWidget* context, QRect anchor, QList<KxMenuAction> rows) {
    co_return kxMenuValue<T>(co_await showAnchoredMenuValue(context, anchor, std::move(rows)));
}

template <typename T = QVariant> QCoro::Task<std::optional<T>> showCenterMenu(QWidget* context, QList<KxMenuAction> rows) {
    co_return kxMenuValue<T>(co_await showCenterMenuValue(context, std::move(rows)));
}

// What the message menu needs about the pressed message.
struct MessagePeek {
    QRect anchor;                  // the pressed bubble, window coordinates
    QPointer<QWidget> bubble;      // a copy of the bubble to lift (the stage takes it)
    bool mine = false;
    bool centred = false;
    qreal inset = 12;
    bool stage = false;
    std::optional<QRect> area;     // the conversation pane, window coordinates
    std::function<void()> onOpen;
    std::function<void()> onClose;
};

// Places of the stage's parts at animation value t (0..1), all in window coordinates.
struct StageInput {
    QRect window;
    QMargins insets;                // safe area; bottom includes the keyboard's
    std::optional<QRect> area;
    QRect anchor;
    bool mine = false;
    bool centred = false;
    qreal inset = 12;
    QSize header;                   // (0, 0) for none
    QSize menu;
};
struct StageLayout {
    QRect area;
    int topLimit = 0;
    int bottomLimit = 0;
    bool fits = true;
    QRectF bubble;                  // unscaled
    QRectF header;                  // empty for none
    QRectF menu;
    // When it does not fit: the scroll view's viewport, the column's height and the column shift.
    QRect scrollViewport;
    int columnHeight = 0;
    qreal columnShift = 0;
};
StageLayout layoutMessageStage(const StageInput& in, double t);
// The area of the stage: the pane, or the whole window for a pane that spans it.
QRect stageArea(QRect window, std::optional<QRect> area);

QCoro::Task<QVariant> showMessageMenuValue(QWidget* context, QList<KxMenuAction> rows, MessagePeek peek, QWidget* header = nullptr);

template <typename T = QVariant>
QCoro::Task<std::optional<T>> showMessageMenu(QWidget* context, QList<KxMenuAction> rows, MessagePeek peek, QWidget* header = nullptr) {
    co_return kxMenuValue<T>(co_await showMessageMenuValue(context, std::move(rows), std::move(peek), header));
}

// Blurs a picture (three box passes, close to a Gaussian of that sigma).
QImage kxBlur(const QImage& src, qreal sigma);

} // namespace qz
