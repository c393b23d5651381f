#pragma once
// The app lock's views: the layer over the whole app with the lock screen, the passcode dots and
// keypad, the pages that set or check the passcode, and the introduction and settings pages.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

#include <QCoro/QCoroTask>

#include "accountviews/screen_cover.h"

class QLabel;
class QVBoxLayout;

namespace qz {

class KxTween;
class LockScreen;

// A row of count circles; the first filled ones are filled. Moved sideways by setShift (the shake).
class PasscodeDots : public QWidget {
    Q_OBJECT
public:
    PasscodeDots(int count, int filled, QColor color, QWidget* parent = nullptr);
    void setCount(int count);
    void setFilled(int filled);
    void setShift(double px);
    int count() const { return count_; }
    int filled() const { return filled_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int count_;
    int filled_;
    QColor color_;
    double shift_ = 0;
    KxTween* fill_;
    int animFrom_ = 0;
};

// The round keys 1-9 with their letters, then [extra] 0 [delete].
class PasscodePad : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void(QString)> onDigit;
        std::function<void()> onDelete;
        QColor ink;
        QColor keyColor;
        double size = 64;
        QWidget* extra = nullptr;
        bool showDelete = false;
    };
    explicit PasscodePad(Options options, QWidget* parent = nullptr);
    void setShowDelete(bool on);
    void setKeySize(double size);
    // The key of a digit ("0" to "9") and the delete button (tests, accessibility).
    QAbstractButton* key(const QString& digit) const;
    QAbstractButton* deleteButton() const { return delete_; }

private:
    void relayout();
    Options o_;
    QList<QAbstractButton*> keys_;
    QAbstractButton* delete_ = nullptr;
    QWidget* deleteCell_ = nullptr;
};

// Wraps the whole app; while the app is locked the lock screen lies over it, the app underneath
// takes no input and its desktop shortcuts do nothing. Dialogs the app opens meanwhile stay under
// the lock screen; only the lock screen's own dialogs open above it.
class AppLockLayer : public QWidget {
    Q_OBJECT
public:
    explicit AppLockLayer(QWidget* child, QWidget* parent = nullptr);
    ~AppLockLayer() override;
    QWidget* child() const { return child_; }
    // The lock screen on show, null while unlocked.
    QWidget* lockScreen() const;

    // While alive, widgets added to the window belong to the lock screen (its dialogs).
    class OwnDialogs {
    public:
        OwnDialogs();
        ~OwnDialogs();
        OwnDialogs(const OwnDialogs&) = delete;
        OwnDialogs& operator=(const OwnDialogs&) = delete;
    };

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void sync();
    // The widget directly under the window that holds this layer (the layer itself when the layer
    // is its own window).
    QWidget* branch() const;
    bool isLocks(const QObject* o) const;
    bool isUnder(const QObject* o) const;
    void keepScreenOnTop(QWidget* w);
    QPointer<QWidget> child_;
    ScreenCover cover_;
    QPointer<QWidget> screen_;
    QPointer<QWidget> backdrop_;
    QList<QPointer<QWidget>> own_;
};

class PadPage;

// A new passcode, typed twice. Pops with true once it is stored.
class PasscodeSetPage : public QWidget {
    Q_OBJECT
public:
    explicit PasscodeSetPage(QWidget* parent = nullptr);
    int digitsChosen() const { return digits_; }
    QString error() const { return error_; }
    bool secondRound() const { return !first_.isEmpty(); }
    void chooseDigits(int digits);

private:
    void digit(const QString& d);
    void erase();
    void refresh();
    static QCoro::Task<void> finishEntry(QPointer<PasscodeSetPage> self);

    PadPage* page_;
    QWidget* selector_;
    int digits_;
    QString first_;
    QString entry_;
    bool busy_ = false;
    QString error_;
};

// Proves the current passcode (or a biometric check) before the lock's settings open. Pops with
// true on success; counts no failures.
class PasscodeCheckPage : public QWidget {
    Q_OBJECT
public:
    explicit PasscodeCheckPage(QWidget* parent = nullptr);
    QString error() const { return error_; }

protected:
    void showEvent(QShowEvent*) override;

private:
    void digit(const QString& d);
    void erase();
    void refresh();
    static QCoro::Task<void> check(QPointer<PasscodeCheckPage> self, QString code);
    static QCoro::Task<void> bio(QPointer<PasscodeCheckPage> self);

    PadPage* page_;
    QString entry_;
    bool busy_ = false;
    bool prompted_ = false;
    QString error_;
};

// The delay's text: 0 "立即", 60 and 300 after minutes away, anything else 30 minutes.
QString awayLabel(int seconds);

// The one way into the lock's settings: the check page then the settings page with a passcode
// set, else the introduction page. Ends when the last page it opened is closed.
QCoro::Task<void> openAppLockSettings(QWidget* context);

class AppLockIntroPage : public QWidget {
    Q_OBJECT
public:
    explicit AppLockIntroPage(QWidget* parent = nullptr);

Q_SIGNALS:
    // The settings page that is about to take this page's place on the navigator.
    void handedOver(QWidget* settings);

private:
    static QCoro::Task<void> start(QPointer<AppLockIntroPage> self);
};

class AppLockSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit AppLockSettingsPage(QWidget* parent = nullptr);

private:
    void rebuild();
    static QCoro::Task<void> askTurnOff(QPointer<AppLockSettingsPage> self);
    QVBoxLayout* list_ = nullptr;
    QWidget* body_ = nullptr;
};

} // namespace qz
