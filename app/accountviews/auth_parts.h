#pragma once
// Views shared by the sign-in page and the account pages: the notice line under a form, the
// busy veil, the filled input field with its icon, the brand button, flat text buttons, the
// form page frame (app bar over a scrolling column) and the few line glyphs they draw.

#include "kit/kx_page.h"
#include "kit/kx_style_dialogs.h"
#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "server/input_limits.h"
#include "value.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QScrollArea;
class QTimer;

namespace qz {

class KxFilledButton;

enum class AuthGlyph { Mail, MailRead, Lock, Person, Eye, EyeOff, Language, Error, Chevron, Key, Shield };
void paintAuthGlyph(QPainter& p, AuthGlyph glyph, const QRectF& box, const QColor& color);

// The outcome line under a form: an error (red on a faint red tint) or an information (secondary
// text on the field colour). Hidden while it has no text.
class AuthNotice : public QWidget {
    Q_OBJECT
public:
    explicit AuthNotice(QWidget* parent = nullptr);
    // Error first; the information shows only while there is no error.
    void setTexts(const std::optional<QString>& error, const std::optional<QString>& info);
    QString text() const;
    bool isError() const { return isError_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void holdHeight();
    QLabel* label_;
    bool isError_ = false;
};

// A veil over the whole page that takes every pointer event, with a card holding a progress ring
// and a line of text.
class LoginSpinner : public QWidget {
    Q_OBJECT
public:
    explicit LoginSpinner(QWidget* page);
    void setText(const QString& text);
    QString text() const { return text_; }
    // The card in the middle of the veil and the turning ring on it.
    QRectF cardRect() const;
    QRectF ringRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QString text_;
    QTimer* spin_;
    int angle_ = 0;
};

// A filled input field with rounded corners: a leading icon, the hint, an optional trailing
// control; outlined in the brand blue while it has the focus. The formatter list applies to
// every edit.
class AuthField : public QWidget {
    Q_OBJECT
public:
    AuthField(AuthGlyph icon, const InputFormatters& formatters, QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    QString text() const { return edit_->text(); }
    void setHint(const QString& hint) { edit_->setPlaceholderText(hint); }
    void setTrailing(QWidget* w);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    AuthGlyph icon_;
    QLineEdit* edit_;
};

// The round eye button at the end of a password field.
class EyeButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit EyeButton(QWidget* parent = nullptr);
    // Shown characters draw the crossed eye; hidden ones the open eye.
    void setRevealed(bool revealed);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool revealed_ = false;
};

// The full-width brand-blue main button of a form (17 px text, corners of 14).
KxFilledButton* brandButton(int height, QWidget* parent);

// A flat text button in the brand blue (or a given colour); greyed while disabled.
class FlatTextButton : public KxHoverButton {
    Q_OBJECT
public:
    FlatTextButton(qreal px, int weight, QWidget* parent = nullptr);
    void setColor(QColor c) { color_ = c; update(); }
    // A link that continues a line of text: its text starts this far from the left edge instead
    // of being centred in the padding, so the gap to the words before it is a word space.
    void setLeadingGap(int px) { lead_ = px; updateGeometry(); update(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal px_;
    int weight_;
    QColor color_;
    int lead_ = -1;
};

// A plain text in a kit colour that follows the theme.
QLabel* authText(const QString& text, qreal px, int weight, bool secondary, QWidget* parent);

// The account pages are the kit's page frame: an app bar over a column that scrolls.
using AuthFormPage = KxPage;

// The notice text of a failure whose message is already a finished text (a ChatApiException's, the
// code limiter's): its friendly form, but never the generic "操作没有完成" in place of a finished
// sentence that the error table does not list.
QString shownFailure(const QString& finished);
// True for a text this app wrote in the current language (an entry of its table, the limiter's
// wait, the restricted-address text): the error table leaves such texts as they are.
bool isFinishedSentence(const QString& text);

} // namespace qz
