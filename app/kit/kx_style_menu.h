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
#include <algorithm>

#include "kx_style_dialogs.h"

class QPainter;

namespace qz {

class KxMenuHost;

struct KxMenuAction {
    QIcon icon;
    QString label;
    std::function<void(KxMenuHost& menu)> onTap;
    bool danger = false;
    // A divider: a line of height 1 between rows, centred in `height` when that is larger.
    bool divider = false;
    // A view in place of the icon (an avatar, or an icon on a disc), made when the menu opens.
    // Such a row is a list row: padded 12 x 6, the view, a gap of 12 and the label at 15.
    std::function<QWidget*()> leading;
    // A pill with the count after the label when above 0 ("99+" beyond 99).
    int count = 0;
    // The row of what is open now: its label bold in the accent colour.
    bool active = false;
    // A line that is not tappable: a title over the rows, or a plain note (an empty list).
    enum class Line { none, title, note };
    Line line = Line::none;
    // The divider's height (at least 1); a plain row's height when above the kit's 44.
    int height = 1;
    // A second line under the label, smaller and in the secondary colour (13, one line with an
    // ellipsis), such as a pinned message's author; the row grows to hold both lines.
    QString subtitle;

    static KxMenuAction separator(int height = 1) {
        KxMenuAction a;
        a.divider = true;
        a.height = std::max(1, height);
        return a;
    }
    static KxMenuAction title(QString text) {
        KxMenuAction a;
        a.label = std::move(text);
        a.line = Line::title;
        return a;
    }
    static KxMenuAction note(QString text) {
        KxMenuAction a;
        a.label = std::move(text);
        a.line = Line::note;
        return a;
    }
};

// Whatever is open: a row closes it through this.
class KxMenuHost {
public:
    virtual ~KxMenuHost() = default;
    virtual void close(const QVariant& value = {}) = 0;
};

// The row view: 44 high, icon 20, label 16/500, danger red or ink; with a leading view, the list
// row's look (label 15, 500 in ink or 700 in the accent colour when active) and a count pill. A
// subtitle goes under the label, the two lines centred together.
class KxMenuRow : public KxHoverButton {
    Q_OBJECT
public:
    KxMenuRow(KxMenuAction action, KxMenuHost* host, QWidget* parent = nullptr);
    const KxMenuAction& action() const { return action_; }
    // The leading view (null for an icon row).
    QWidget* leadingView() const { return leading_; }
    // Where the count pill is drawn (empty without one).
    QRectF countRect() const;
    QSize sizeHint() const override;
    // The width the icon and its gap take before the label (0 for a row without an icon).
    int iconColumn() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    KxMenuAction action_;
    KxMenuHost* host_;
    QWidget* leading_ = nullptr;
};

// A line of a menu that is not tappable: the title over its rows (secondary colour 13/600, padded
// 16, 8, 16, 6) or a note (secondary colour 14).
class KxMenuLine : public QWidget {
    Q_OBJECT
public:
    KxMenuLine(const QString& text, bool title, QWidget* parent = nullptr);
    QString text() const { return text_; }
    bool isTitle() const { return title_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    bool title_;
};

// Count pills: the count, or "99+" above 99, in white bold on the colour. A compact pill (on a
// button's corner) is smaller and ringed with the surface colour.
QString kxCountText(int count);
QSizeF kxCountSize(int count, bool compact);
// Paints a pill whose top-right corner is at topRight; answers its rectangle.
QRectF kxPaintCount(QPainter& p, QPointF topRight, int count, const QColor& color, bool compact, const QColor& ring);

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
