#pragma once
// Small views shared by the terms screens, the update page and the version page: a themed text,
// a text button, a check row, a tappable list row and a page's top bar.

#include "kit/kx_style_dialogs.h"
#include <QAbstractButton>
#include <QLabel>
#include <QMargins>
#include <functional>

#include "kit/kx_page.h"
#include "kit/kx_page_buttons.h"

class QVBoxLayout;

namespace qz {

class Timer;

using ToneFn = std::function<QColor(const QWidget*)>;

// A text in a palette colour (re-read on a theme change), with an optional line height (a factor
// of the font size) and wrapping.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    ToneLabel(const QString& text, qreal px, int weight, ToneFn color, Qt::Alignment align = Qt::AlignLeft,
              qreal lineHeight = 0, QWidget* parent = nullptr);
    void setPlain(const QString& text);
    QString plain() const { return text_; }

private:
    void render();
    QString text_;
    ToneFn color_;
    qreal lineHeight_;
    Qt::Alignment align_;
};

// A text-only button (no frame) in a palette colour.
class PlainTextButton : public KxHoverButton {
    Q_OBJECT
public:
    PlainTextButton(const QString& text, qreal px, int weight, ToneFn color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal px_;
    int weight_;
    ToneFn color_;
};

// A rounded touch area holding a check box and a wrapping text; a click anywhere flips it.
class CheckTextRow : public KxHoverButton {
    Q_OBJECT
public:
    CheckTextRow(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QRect boxRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF textRect(int width) const;
};

// The trailing mark of a list row.
enum class RowTrail { None, OpenInNew, Chevron };

// Icons the account screens draw as paths, so they tint to any colour at any size.
enum class AccountGlyph { Document, OpenInNew, Chevron, ErrorOutline, SystemUpdate, Back };
void paintAccountGlyph(QPainter& p, AccountGlyph glyph, const QRectF& square, const QColor& color);

// A list row: a title (in its own colour), an optional second line, and a trailing text, icon or
// the given widget.
class ListRow : public KxHoverButton {
    Q_OBJECT
public:
    ListRow(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setTitleStyle(ToneFn color, int weight);
    void setSubtitle(const QString& text, ToneFn color);
    void setTrailText(const QString& text);
    void setTrail(RowTrail trail);
    void setBusy(bool busy);  // a turning ring in place of the trail
    void setSidePadding(int px) { side_ = px; updateGeometry(); }
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    QString trailText() const { return trailText_; }
    bool busy() const { return busy_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QString subtitle_;
    QString trailText_;
    ToneFn titleColor_;
    ToneFn subColor_;
    int titleWeight_ = 400;
    RowTrail trail_ = RowTrail::None;
    bool busy_ = false;
    int side_ = 16;
    Timer* spin_ = nullptr;
    int angle_ = 0;
};

// Pages' top bars and columns are the kit's page frame.
using PageTopBar = KxPageBar;
using PageColumn = KxPageColumn;
inline PageColumn addPageColumn(QWidget* page, int maxWidth, const QMargins& margins) {
    return addKxPageColumn(page, maxWidth, margins);
}

} // namespace qz
