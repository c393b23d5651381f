#pragma once
// The kit's reusable views: the text bubble, the avatar, the chat wallpaper and the small pieces
// (sender line, role tag, view count, auto-delete badge). They hold no data of their own beyond
// their fields and paint from the palette at paint time.

#include <QImage>
#include <QPointer>
#include <QTextCharFormat>
#include <QWidget>
#include <QSet>
#include <QHash>
#include <functional>
#include <memory>

#include "kx_bubble_paint.h"
#include "kx_style_select.h"
#include "kx_style_text.h"

class QTimer;

namespace qz {

class KxTween;

class KxTextLayout;
class StampedText;
class KxSwipeReply;

// Text from spans with a colour taken from the palette at paint time; wraps to its width, or keeps
// to maxLines (ending the last with an ellipsis) when maxLines > 0.
// The text is laid out once and measured from its cache; a label of unlimited lines can be
// selected in a selection area.
class KxRichLabel : public QWidget, public KxSelectableText {
    Q_OBJECT
public:
    KxRichLabel(QList<KxSpan> spans, QTextCharFormat base, qreal lineHeight, std::function<QColor(const QWidget*)> color,
                int maxLines = 0, QWidget* parent = nullptr);
    ~KxRichLabel() override;
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    // The widest line at a width (for views that shrink to their content).
    int naturalWidth(int maxWidth) const;

    QWidget* selectionWidget() override { return this; }
    QString selectionSource() const override;
    int selectionCursorAt(QPointF local) const override;
    void setSelectionRange(int start, int end) override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KxTextLayout& layout() const;
    QString elidedAt(int width) const;
    QList<KxSpan> spans_;
    mutable std::unique_ptr<KxTextLayout> layout_;
    mutable QHash<int, QString> elided_;
    int selStart_ = 0;
    int selEnd_ = 0;
    QTextCharFormat base_;
    qreal lineHeight_;
    std::function<QColor(const QWidget*)> color_;
    int maxLines_;
};

// ---- small pieces ----

class RoleTag : public QWidget {
    Q_OBJECT
public:
    explicit RoleTag(const QString& label, QWidget* parent = nullptr);
    QString label() const { return label_; }
    bool isOwner() const;
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
};

class SenderLine : public QWidget {
    Q_OBJECT
public:
    SenderLine(const QString& name, const QColor& color, const QString& role, std::function<void()> onTap, QWidget* parent = nullptr);
    QColor shownColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QRect nameRect() const;
    QString name_;
    QColor color_;
    QString role_;
    std::function<void()> onTap_;
    bool pressed_ = false;
};

class KxViews : public QWidget {
    Q_OBJECT
public:
    KxViews(const QString& label, const QColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setColor(const QColor& c) { color_ = c; update(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    QColor color_;
};

class AutoDeleteBadge : public QWidget {
    Q_OBJECT
public:
    AutoDeleteBadge(int days, bool large = false, QWidget* parent = nullptr);
    QString mark() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int days_;
    bool large_;
};

// ---- avatar ----

// The decode width of an avatar picture: 128, 256 or 512 for 2 x radius x pixel ratio.
int avatarPixels(qreal devicePixelRatio, qreal radius);
// Loads a picture for an avatar (the app installs its disk-cached network loader). The callback
// runs on the UI thread with the decoded picture, or a null picture on failure, unless ctx is gone.
using KxAvatarLoader = std::function<void(const QString& url, int decodeWidth, QObject* ctx, std::function<void(QImage)> done)>;
void setKxAvatarLoader(KxAvatarLoader loader);

// Faces for painted lists (one widget, no avatar widget per row): the picture of a face URL
// once the loader has it, else a null picture (the row paints its initial). Each picture is
// asked for once; one that comes later calls onReady so the list repaints.
class KxFaces : public QObject {
    Q_OBJECT
public:
    explicit KxFaces(QWidget* owner);
    QImage face(const QString& url, qreal radius);
    std::function<void()> onReady;

private:
    QWidget* owner_;
    QHash<QString, QImage> ready_;
    QSet<QString> asked_;
};

class KxAvatar : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString name;
        qreal radius = 20;
        QString faceURL;
        std::optional<QColor> color;
        bool muted = false;
    };
    explicit KxAvatar(Fields f, QWidget* parent = nullptr);
    const Fields& fields() const { return f_; }
    bool deleted() const;
    QColor background() const;
    bool showsInitial() const;
    bool hasPicture() const { return !face_.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void load();
    Fields f_;
    QImage face_;
    bool asked_ = false;
};

// ---- bubble ----

// The time, edited mark, view count and delivery state at the end of a bubble's text.
class KxMetaRow : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString time;
        QString views;
        bool edited = false;
        bool mine = false;
        int ticks = 0;
        QString status;
        std::function<void()> onRetry;
    };
    explicit KxMetaRow(Fields f, QWidget* parent = nullptr);
    QColor metaColor() const;
    QSize sizeHint() const override;
    // What the row shows at its end: "spinner", "error", "tick", "ticks" or "".
    QString stateMark() const;
    QRect stateRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    KxMetaLook look() const;
    Fields f_;
    QTimer* spin_ = nullptr;
    bool pressedRetry_ = false;
};

class KxBubble : public QWidget {
    Q_OBJECT
public:
    // What the bubble shows and what its taps call: the same record the painter draws from.
    using Fields = KxBubbleLook;
    explicit KxBubble(Fields f, QWidget* parent = nullptr);
    const Fields& fields() const { return f_; }
    // Shows new fields: the contents change at once, the margins and the box colour move to
    // their new values over 220 ms (as they do on a change of theme).
    void setFields(Fields f);
    // The box colour on show (mid-way while it changes).
    QColor boxColor() const;

    // The box of the bubble in this view's coordinates.
    QRect boxRect() const;
    StampedText* body() const { return body_; }
    KxMetaRow* meta() const { return meta_; }
    SenderLine* senderLine() const { return sender_; }
    QWidget* quoteBox() const { return quoteBox_; }
    QWidget* quoteLine() const { return quoteLine_; }
    KxSwipeReply* swipe() const { return swipe_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    // What moves when fields or the theme change.
    struct Motion {
        qreal left = 0;
        qreal right = 0;
        QColor color;
    };
    Motion targetMotion() const;
    Motion motionNow() const;
    void startMotion(const Motion& from, const Motion& to);
    KxBubbleGeometry geometryFor(int width) const;
    void build();
    void place();
    QList<KxSpan> bodySpans() const;

    Fields f_;
    QWidget* row_ = nullptr;  // the aligned row that holds the box (moved by the swipe)
    QWidget* box_ = nullptr;
    SenderLine* sender_ = nullptr;
    QWidget* quoteLine_ = nullptr;
    QWidget* quoteBox_ = nullptr;
    StampedText* body_ = nullptr;
    KxMetaRow* meta_ = nullptr;
    KxSwipeReply* swipe_ = nullptr;
    KxTween* motion_ = nullptr;
    Motion from_;
    Motion target_;
    mutable QColor shownColor_;
};

// ---- wallpaper ----

class KxWallpaper : public QWidget {
    Q_OBJECT
public:
    explicit KxWallpaper(QWidget* child = nullptr, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    // The dot centres for an area (a staggered grid).
    static QList<QPointF> dotCentres(QSize area);
    // Paints the pattern of an area of that size where it is exposed, on a painter of that scale.
    static void paint(QPainter& p, const QRect& exposed, QSize area, qreal dpr, QColor paper);
    // The pattern of a whole area as a picture.
    static QPixmap pattern(QSize area, qreal dpr, QColor paper);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<QWidget> child_;
};

} // namespace qz
