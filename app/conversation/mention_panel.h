#pragma once
// The @-mention list above the composer: a card of fixed 52 px rows (avatar, label, a second line
// with the nickname and ID, the role), at most 286 px high, painted from the candidate list. It
// never takes the keyboard focus, so the composer keeps it while the list is clicked.

#include <QWidget>
#include <functional>

#include "chat/mention_book.h"

namespace qz {

class MentionPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kMaxHeight = 286;

    explicit MentionPanel(QWidget* parent = nullptr);

    void setCandidates(const QList<Mention>& candidates, int selected);
    const QList<Mention>& candidates() const { return candidates_; }
    int selected() const { return selected_; }
    void setOnPick(std::function<void(const Mention&)> f) { onPick_ = std::move(f); }
    void setOnHover(std::function<void(int)> f) { onHover_ = std::move(f); }

    // The list's own height for its candidates.
    int panelHeight() const;
    int scrollOffset() const { return offset_; }
    void jumpTo(int offset);
    // Keeps the selected row in view (immediately).
    void revealSelected();
    // The second line of a row.
    static QString secondLine(const Mention& m);
    // The row at a point of this view, -1 for none.
    int rowAt(const QPoint& pos) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    int contentHeight() const { return int(candidates_.size()) * kRowHeight; }
    int maxOffset() const { return std::max(0, contentHeight() - height()); }

    QList<Mention> candidates_;
    int selected_ = 0;
    int offset_ = 0;
    int pressedRow_ = -1;
    // The wheel's movement since it last met an end, and the pixels scrolled for it.
    int wheelAngle_ = 0;
    int wheelMoved_ = 0;
    std::function<void(const Mention&)> onPick_;
    std::function<void(int)> onHover_;
};

} // namespace qz
