#pragma once
// The emoji picker under the composer: a tab for the recently picked glyphs and one per category
// of the emoji table, each page a grid of 8 square cells a row. A pick is handed to onPick and
// becomes the newest recent glyph; the open panel's recent page stays as it opened. The cells are
// as wide as the panel allows but no wider than kMaxCell: a wide window would otherwise blow the
// 24 px glyphs up into cells so tall that the 220 px panel shows barely a row and a half.

#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <functional>

namespace qz {

class EmojiPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    static constexpr int kTabBarHeight = 40;
    static constexpr int kMaxCell = 56;

    explicit EmojiPanel(std::function<void(const QString& glyph)> onPick, QWidget* parent = nullptr);

    int tabCount() const;
    int currentTab() const { return tab_; }
    void setCurrentTab(int tab);
    QString tabLabel(int tab) const;
    // The glyphs of a tab's page (the recent page: what it shows).
    QStringList glyphs(int tab) const;
    // Where a tab and a cell of the current page are, in this view.
    QRect tabRect(int tab) const;
    QRect cellRect(int index) const;
    // Picks a glyph as a tap on its cell does.
    void pick(const QString& glyph);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int cellSize() const { return std::clamp(width() / kColumns, 1, kMaxCell); }
    int pageHeight() const { return height() - kTabBarHeight; }
    int maxScroll(int tab) const;
    int tabAt(const QPoint& pos) const;
    int cellAt(const QPoint& pos) const;
    void layoutTabs();

    std::function<void(const QString&)> onPick_;
    QStringList shown_;
    bool picked_ = false;
    int tab_ = 0;
    QList<int> scroll_;
    QList<QRect> tabRects_;
    int tabScroll_ = 0;
    int pressedCell_ = -1;
    int pressedTab_ = -1;
};

} // namespace qz
