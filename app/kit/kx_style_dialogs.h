#pragma once
// The kit's modal dialogs. Each one is an overlay over the asking view's window (a barrier and a
// card), answers when it closes and changes nothing itself. A dialog whose window goes away
// answers its neutral value.

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class QHBoxLayout;
class QVBoxLayout;

namespace qz {

class KxTween;

// Settles once with the answer of a modal surface (or its neutral value when the surface dies).
class KxAnswer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool settled() const { return settled_; }
    const QVariant& value() const { return value_; }
    void settle(const QVariant& v);
    // Awaits the answer.
    QCoro::Task<QVariant> wait();

Q_SIGNALS:
    void done();

private:
    bool settled_ = false;
    QVariant value_;
};

// A full-window layer: a barrier colour over the window and one card placed by the subclass. A tap
// on the barrier dismisses it when allowed; Escape does the same.
class KxOverlay : public QWidget {
    Q_OBJECT
public:
    KxOverlay(QWidget* window, KxAnswer* answer, QColor barrier, bool dismissible);
    ~KxOverlay() override;

    bool dismissible() const { return dismissible_; }
    // Closes with a value (an invalid QVariant is the neutral answer).
    void finish(const QVariant& value = {});
    // The surface that taps outside of dismiss.
    virtual QRect cardRect() const = 0;
    // A tap outside or Escape, when allowed: closes with the neutral answer.
    virtual void dismiss() { finish(); }
    // Escape: dismisses where allowed; a surface that is only closed by its own button closes the
    // way that button does.
    virtual void escape() {
        if (dismissible_) dismiss();
    }
    // Whether showing it takes the keyboard focus (a menu over a composer leaves it there).
    void setTakesFocus(bool on) { takesFocus_ = on; }
    // Whether it fades in when shown and out when finished (surfaces with motion of their own
    // turn it off).
    void setFades(bool on) { fades_ = on; }
    // Answered and on its way out (it may still be fading).
    bool closing() const { return finished_; }
    // The fade's value, 0 to 1.
    double shown() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // Tab and Shift+Tab stay on the surface, going round its controls as they read.
    bool focusNextPrevChild(bool next) override;
    virtual void placeCard() = 0;
    void showOver();
    // Settles the answer now; the surface stays for its exit animation.
    void settleOnly(const QVariant& value);
    // Hands the keyboard back to where it was when the surface opened.
    void releaseFocus();

    QColor barrier_;

private:
    void setOpacity(double t);
    QPointer<KxAnswer> answer_;
    bool dismissible_;
    bool takesFocus_ = true;
    bool fades_ = true;
    bool finished_ = false;
    KxTween* fade_ = nullptr;
    QPointer<QWidget> focusBefore_;
};

// The raised surface of dialogs, menus and the stage's header: a rounded card painted from the
// palette at paint time, so a theme change shows at once.
class KxCardSurface : public QWidget {
    Q_OBJECT
public:
    explicit KxCardSurface(qreal radius, QWidget* parent = nullptr) : QWidget(parent), radius_(radius) {}
    qreal radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal radius_;
};

// A tappable row or button that repaints its hover look as the pointer comes and goes.
class KxHoverButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

protected:
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    // Enter presses the focused button, as on every desktop dialog (Space already does).
    void keyPressEvent(QKeyEvent* e) override;
};

// A text button of the dialogs' button row; danger draws it red and bold.
class KxTextButton : public KxHoverButton {
    Q_OBJECT
public:
    KxTextButton(const QString& text, bool danger, bool strong, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool danger() const { return danger_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool danger_;
    bool strong_;
};

// The card of an alert dialog: title, content widgets and a row of buttons.
class KxDialog : public KxOverlay {
    Q_OBJECT
public:
    KxDialog(QWidget* window, KxAnswer* answer, const QString& title, QColor barrier, bool dismissible);

    void addContent(QWidget* w);
    KxTextButton* addButton(const QString& text, const QVariant& value, bool danger = false, bool strong = false);
    // Every button of the row, in order.
    QList<KxTextButton*> buttons() const { return buttons_; }
    QWidget* card() const { return card_; }
    QRect cardRect() const override;
    void open();

protected:
    void placeCard() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* card_;
    QVBoxLayout* content_;
    QHBoxLayout* buttonRow_;
    QList<KxTextButton*> buttons_;
};

struct KxConfirmStyle {
    QString cancel;       // "取消" when empty
    bool danger = false;  // the action drawn red and bold
};

// True only when the action button closed it; an empty action is "确认".
QCoro::Task<bool> showKxConfirm(QWidget* context, QString body, QString action, QString title, KxConfirmStyle style = {});
// Asks twice (both as danger); the second only after a first yes while the view is still there.
QCoro::Task<bool> confirmTwice(QWidget* context, QString body, QString title, QString action = {});
// An information notice; only its button closes it.
QCoro::Task<void> showKxNotice(QWidget* context, QString body, QString title);

template <typename T> struct KxChoice {
    T value;
    QString label;
    bool danger = false;
};

// One row of the choices dialog (a tappable line).
class KxChoiceRow : public KxHoverButton {
    Q_OBJECT
public:
    KxChoiceRow(const QString& label, bool danger, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // A long choice wraps: the row grows by its lines, never cuts its text.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool danger_;
};

// The index of the chosen row, none when cancelled or dismissed.
QCoro::Task<std::optional<int>> showKxChoiceRows(QWidget* context, QList<QPair<QString, bool>> rows, QString title, QString body);

template <typename T>
QCoro::Task<std::optional<T>> showKxChoices(QWidget* context, QList<KxChoice<T>> choices, QString title, QString body = {}) {
    QList<QPair<QString, bool>> rows;
    for (const auto& c : choices) rows.append({c.label, c.danger});
    const std::optional<int> i = co_await showKxChoiceRows(context, rows, title, body);
    if (!i || *i < 0 || *i >= choices.size()) co_return std::nullopt;
    co_return choices[*i].value;
}

struct DeleteMessagesChoice {
    bool forEveryone = false;
    bool purgeSenders = false;
};

// A check-box row of the delete dialog: box, then text; a tap anywhere toggles it.
class KxCheckRow : public QAbstractButton {
    Q_OBJECT
public:
    KxCheckRow(const QString& label, bool on, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

QCoro::Task<std::optional<DeleteMessagesChoice>> askDeleteMessages(QWidget* context, std::optional<QString> first, QString title,
                                                                   std::optional<QString> second);

} // namespace qz
