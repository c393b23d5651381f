#pragma once
// Chips of the moments pages: a pill button (a tag to choose, a member to drop) and the layout that
// lines them up left to right and wraps them into as many rows as the width needs.

#include <QAbstractButton>
#include <QLayout>

namespace qz {

class MomentChip : public QAbstractButton {
    Q_OBJECT
public:
    // removable: a small cross after the label (the whole chip is the control).
    MomentChip(const QString& text, bool removable, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool removable_;
};

class MomentChipFlow : public QLayout {
public:
    explicit MomentChipFlow(QWidget* parent = nullptr, int gap = 8);
    ~MomentChipFlow() override;
    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;

private:
    // Lays the items out in r (or only measures); the height used.
    int place(const QRect& r, bool apply) const;
    QList<QLayoutItem*> items_;
    int gap_;
};

} // namespace qz
