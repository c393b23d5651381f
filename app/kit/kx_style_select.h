#pragma once
// Text selection across the texts of a message list (or of one lifted bubble). A drag with the
// mouse selects from the press point to the pointer over every selectable text in between; the
// selection's menu (copy, select all) opens at a right click on it; Ctrl+C copies it. The list
// variant keeps the app-wide selection record (qzSelectedText) up to date, so rows can leave
// their clicks and menus to the selection while it is not blank.

#include <QPointer>
#include <QWidget>
#include <functional>

namespace qz {

// A text view that a selection area can select in.
class KxSelectableText {
public:
    virtual ~KxSelectableText() = default;
    virtual QWidget* selectionWidget() = 0;
    // The whole plain text (line feeds as "\n").
    virtual QString selectionSource() const = 0;
    // The text position nearest to a point in the widget's coordinates.
    virtual int selectionCursorAt(QPointF local) const = 0;
    // Highlights [start, end) (nothing when they are equal).
    virtual void setSelectionRange(int start, int end) = 0;
};

// Stores [start, end) clamped to a text of n characters, nothing when empty; false when the stored
// range did not change (no repaint needed).
bool kxStoreSelection(int& selStart, int& selEnd, int start, int end, int n);

// The selection colour of the kit's texts.
QColor kxSelectionColor(const QWidget* context);

class QzSelectionArea : public QWidget {
    Q_OBJECT
public:
    // syncRecord: the selection is the app-wide record (message lists); a lifted bubble's is not.
    QzSelectionArea(QWidget* child, bool syncRecord, QWidget* parent = nullptr);
    ~QzSelectionArea() override;
    QWidget* child() const { return child_; }

    QString selectedText() const { return selected_; }
    bool hasSelection() const { return !selected_.isEmpty(); }
    void clearSelection();
    void selectAll();
    void copy() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

Q_SIGNALS:
    void selectionChanged(const QString& text);
    // A click (press and release without a drag) anywhere in the area.
    void tapped();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    struct Piece {
        QPointer<QWidget> widget;
        KxSelectableText* text = nullptr;
        QRectF rect; // in the area's coordinates
    };
    // A place in the area's document order: the index of a text and a position in it.
    struct Place {
        int piece = 0;
        int pos = 0;
        bool operator<(const Place& o) const { return piece != o.piece ? piece < o.piece : pos < o.pos; }
    };
    void install(QWidget* w);
    void collect();
    Place placeOf(QPointF areaPos) const;
    void select(Place a, Place b);
    void apply();
    void openMenu(QPointF areaPos);
    bool onMouse(QEvent* e);

    QPointer<QWidget> child_;
    bool sync_;
    QList<Piece> pieces_;
    Place from_, to_;
    bool any_ = false;
    QString selected_;
    // The drag under way.
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
    // One event reaches every widget up the chain while it is ignored: handle it once.
    int lastType_ = 0;
    quint64 lastStamp_ = 0;
    QPointF lastGlobal_;
    bool lastAnswer_ = false;
};

// Wraps a message list in a selection area that keeps qzSelectedText.
QzSelectionArea* qzSelectable(QWidget* list);

} // namespace qz
