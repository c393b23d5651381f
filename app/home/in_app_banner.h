#pragma once
// The card at the top of the window that announces a new message while the app is in front. It
// shows what it is given and nothing else: the home page places it over every page and dialog,
// and decides what a tap and the close button do.

#include <QString>
#include <QWidget>
#include <functional>

namespace qz {

class KxAvatar;

class InAppBanner : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString title;
        QString text;
        QString faceName;
        QString iconURL;
        bool operator==(const Fields&) const = default;
    };
    // Card corners, the margins around the card, the avatar and the close cross.
    static constexpr int kRadius = 14;
    static constexpr int kSideMargin = 10;
    static constexpr int kTopMargin = 6;
    static constexpr int kAvatarRadius = 20;
    static constexpr int kCross = 18;
    static constexpr int kCardHeight = 76;

    explicit InAppBanner(QWidget* parent = nullptr);
    void setFields(const Fields& fields);
    const Fields& fields() const { return f_; }
    std::function<void()> onTap;
    std::function<void()> onClose;

    // The card and its close button, in this widget's coordinates.
    QRect cardRect() const;
    QRect closeRect() const;
    // The text as drawn: the title on one line, the text on at most two (both cut with "…").
    QString shownTitle() const;
    QStringList shownLines() const;
    // The height the widget needs: the card, its margin and room for its shadow.
    static int stripHeight() { return kTopMargin + kCardHeight + 10; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRect textRect() const;
    KxAvatar* avatar_ = nullptr;
    Fields f_;
    bool pressed_ = false;
};

} // namespace qz
