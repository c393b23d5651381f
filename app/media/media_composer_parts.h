#pragma once
// The painted pieces of the media composer: its icon buttons, the preview pager, the quality chips
// and the emoji grid. Always in the composer's own dark colours, whatever the theme.

#include <QAbstractButton>
#include <QIcon>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace qz {

class ComposerModel;
class KxTween;
struct Draft;

namespace composer_colors {
inline constexpr QRgb kPage = 0xFF0E1621;
inline constexpr QRgb kPanel = 0xFF17212B;
inline constexpr QRgb kChip = 0xFF242F3D;
inline constexpr QRgb kAccent = 0xFF3390EC;
inline constexpr QRgb kDim = 0x99FFFFFF;
} // namespace composer_colors

// The composer's line glyphs: "close", "dots", "brush", "crop", "scissors", "smile", "speaker",
// "speakerOff", "send", "document", "camera" (a video camera), "photoCamera", "picture".
void paintComposerGlyph(QPainter& p, const QString& name, const QRectF& r, const QColor& color);
// A menu row's icon: the glyph drawn at 48 px (the composer's tools, the chat's attach menu).
QIcon composerGlyphIcon(const QString& name, const QColor& color);

// A glyph button: plain, or a filled circle or rounded square behind the glyph (accent or chip).
class ComposerButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Shape { plain, circle, square };
    ComposerButton(const QString& glyph, Shape shape, QWidget* parent = nullptr);
    void setGlyph(const QString& glyph);
    const QString& glyph() const { return glyph_; }
    // Accent-filled (the send button, the muted toggle), faded in over 140 ms.
    void setLit(bool lit);
    // The small spinner in place of the glyph (the send button while sending).
    void setSpinning(bool on);
    // A text beside the glyph (the full-screen layout's trim button).
    void setLabel(const QString& label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString glyph_;
    QString label_;
    Shape shape_;
    KxTween* lit_;
    KxTween* spin_ = nullptr;
};

// One quality chip: its label and, under it, the size estimate.
class ComposerChip : public QAbstractButton {
    Q_OBJECT
public:
    ComposerChip(const QString& quality, QWidget* parent = nullptr);
    const QString& quality() const { return quality_; }
    void setSelected(bool on);
    void setEstimate(const QString& text);
    const QString& estimate() const { return estimate_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString quality_;
    QString estimate_;
    KxTween* lit_;
};

// The pages of the drafts side by side; dragging turns the page. Pictures are decoded away from
// the UI thread at the size they are shown, once per content.
class ComposerPager : public QWidget {
    Q_OBJECT
public:
    // A file draft's size line, written as the file's bubble writes it once sent.
    static QString sizeLine(const Draft& d);
    ComposerPager(ComposerModel* model, bool panels, QWidget* parent = nullptr);
    ~ComposerPager() override;
    // 0.88 with two or more drafts, 1 with one.
    double fraction() const;
    // The rectangle of page i at the present scroll position.
    QRectF pageRect(int i) const;
    // The page follows the model (after a change made elsewhere).
    void follow();
    // At rest on the current page.
    bool settled() const;
    // Previews decoded and held.
    int previewCount() const { return int(previews_.size()); }
    bool previewReady(int i) const;
    // Decoded and found broken (the chat would show it broken).
    bool previewBroken(int i) const;
    // The largest size a preview is decoded to, in device pixels.
    void setPreviewBound(QSize bound);
    QSize previewBound() const { return bound_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    struct Preview {
        int revision = -1;
        QImage image;
    };
    void paintPage(QPainter& p, const Draft& d, const QRectF& r, bool isCurrent);
    void request(const Draft& d);
    void landed(quint64 id, int revision, QImage image);
    void pruneGone();

    ComposerModel* model_;
    bool panels_;
    double pos_ = 0;  // the page shown, fractional while dragged or moving
    double from_ = 0; // where the move began
    KxTween* move_;
    bool dragging_ = false;
    double pressX_ = 0;
    double pressPos_ = 0;
    QSize bound_;
    QHash<quint64, Preview> previews_;
    QSet<QString> inFlight_; // "id:revision"
};

// Eight columns of emoji; a tap appends one to the caption.
class ComposerEmojiGrid : public QWidget {
    Q_OBJECT
public:
    explicit ComposerEmojiGrid(QWidget* parent = nullptr);
    static const QStringList& emoji(); // the first 40 of the table, category after category
    QRect cellRect(int i) const;

Q_SIGNALS:
    void pressed();
    // The tap ended: on the pressed cell with its emoji, elsewhere with "".
    void picked(const QString& emoji);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    int cellAt(const QPoint& at) const;
    int pressed_ = -1;
};

} // namespace qz
