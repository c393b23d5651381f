#pragma once
// The round floating button over the timeline: the go-to-newest arrow or the @ of unread
// mentions, with a count badge.

#include <QWidget>
#include <functional>

namespace qz {

class FloatJump : public QWidget {
    Q_OBJECT
public:
    enum class Icon { At, Down };
    FloatJump(Icon icon, std::function<void()> onTap, QWidget* parent = nullptr);
    Icon icon() const { return icon_; }
    int count() const { return count_; }
    void setCount(int count);
    // The badge's text: "" without a badge, else the count or "99+".
    QString badgeText() const;
    QSize sizeHint() const override { return QSize(46, 52); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QRectF circle() const;
    Icon icon_;
    std::function<void()> onTap_;
    int count_ = 0;
    bool pressed_ = false;
};

} // namespace qz
