#pragma once
// The app-wide frame around every page: keeps content out of display cut-outs and, when the
// window's shape calls for it, reserves a side rail at the right edge with a back button and
// quick actions into the home page. A desktop window passes the page through unchanged.

#include <QAbstractButton>
#include <QList>
#include <functional>
#include <QPointer>
#include <QWidget>

#include "kit/rail_home.h"

class QPainter;

namespace qz {

struct SavedAccount;
struct KxMenuAction;

class CoverRail;

class QzSafeFrame : public QWidget {
    Q_OBJECT
public:
    // The dynamic property that tells the page whether the rail is shown (the rail scope).
    static constexpr const char* kRailShownProperty = "coverRailShown";

    explicit QzSafeFrame(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    bool railShown() const { return railShown_; }
    // The padding and display features the frame reads (none on the desktop; tests set them).
    void setViewInsets(QMarginsF padding);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void relayout();

    QPointer<QWidget> child_;
    CoverRail* rail_ = nullptr;
    QMarginsF padding_;
    bool railShown_ = false;
};

// The rail's round button: 44 x 44, announced as a button with its label; unless flat it draws
// its own glass disc. A count above 0 shows a compact red pill at its top right corner. While
// pressed and enabled it shrinks to 0.88 (ease-out, 120 ms).
class GlassCircle : public QAbstractButton {
    Q_OBJECT
public:
    using Glyph = std::function<void(QPainter& p, const QRectF& square, const QColor& color)>;
    struct Fields {
        QString label;
        Glyph icon;
        double iconSize = 22;
        bool flat = false;
        int count = 0;
    };
    explicit GlassCircle(Fields f, QWidget* parent = nullptr);
    const Fields& fields() const { return f_; }
    void setCount(int count);
    // An avatar in place of the icon (the one other saved account).
    void setFace(QWidget* avatar);
    double pressScale() const;
    QSize sizeHint() const override { return {44, 44}; }
    // The disc's shadow reaches beyond the button: the widget that holds it paints it there.
    void paintShadowOn(QPainter& p) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF glassRect() const;
    Fields f_;
    class KxTween* press_ = nullptr;
};

// The glass look behind the rail's circles (radius 22) and the capsule (radius 26): its two
// shadows and its face (gradient and border).
void paintGlass(QPainter& p, const QRectF& r, double radius, bool dark);
void paintGlassShadow(QPainter& p, const QRectF& r, double radius, bool dark);
void paintGlassFace(QPainter& p, const QRectF& r, double radius, bool dark);

// The rail: a back button at the top and the home page's quick actions at the bottom.
class CoverRail : public QWidget {
    Q_OBJECT
public:
    explicit CoverRail(QWidget* parent = nullptr);
    bool backEnabled() const;
    void tapBack();
    GlassCircle* backButton() const { return back_; }
    // The quick actions (null while no home page is attached).
    QWidget* quickActions() const { return actions_; }
    void setTopPadding(double top) { topPadding_ = top; relayout(); }

    // The two menus, in the app navigator's window, anchored at a circle; nothing opens without
    // a navigator.
    void openRecents(QWidget* anchor);
    void openAccounts(QWidget* anchor);
    // The rows of the two menus, as the home page answers now.
    static QList<KxMenuAction> recentsRows();
    static QList<KxMenuAction> accountsRows();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    void rebuild();
    void relayout();

    GlassCircle* back_ = nullptr;
    QWidget* actions_ = nullptr;
    double topPadding_ = 0;
};

} // namespace qz
