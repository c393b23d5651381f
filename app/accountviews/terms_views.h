#pragma once
// The terms gate's views (TermsGate, account/terms_gate.h): the question before a sign-in or a
// registration, and the terms-update screen laid over the whole app.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "account/terms_gate.h"
#include "accountviews/screen_cover.h"

namespace qz {

class CheckTextRow;
class KxFilledButton;
class PlainTextButton;
class ToneLabel;

// Asks before a sign-in (false) or a registration (true); true when the user agreed, and then the
// current version is recorded in the background.
QCoro::Task<bool> confirmTerms(QWidget* context, bool forRegistration);

// Covers its child with the terms-update screen while the gate says agreement is needed. The child
// stays built but is out of reach meanwhile (disabled and hidden), and so are the dialogs the app
// opened over it; the lock layer lies outside and stays on top.
class TermsLayer : public QWidget {
    Q_OBJECT
public:
    explicit TermsLayer(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    // The update screen on show, null while none is needed.
    QWidget* updateScreen() const { return screen_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void sync();
    void coverLater();
    void coverOthers();
    void uncoverOthers();
    QPointer<QWidget> child_;
    QPointer<QWidget> screen_;
    ScreenCover cover_;
    // The window the layer lies in, watched for views the app lays over it (dialogs, toasts).
    QPointer<QWidget> watched_;
    // What the update screen put under itself and disabled, in the order it found them.
    QList<QPointer<QWidget>> covered_;
    bool coverPending_ = false;
};

// The full-window screen that asks for agreement to changed terms.
class TermsUpdateScreen : public QWidget {
    Q_OBJECT
public:
    explicit TermsUpdateScreen(QWidget* parent = nullptr);
    bool checked() const { return checked_; }
    bool busy() const { return busy_; }
    CheckTextRow* consentRow() const { return consent_; }
    KxFilledButton* agreeButton() const { return agree_; }
    PlainTextButton* declineButton() const { return decline_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setChecked(bool on);
    void setBusy(bool on);
    void sync();
    static QCoro::Task<void> agree(QPointer<TermsUpdateScreen> self);
    static QCoro::Task<void> decline();

    bool checked_ = false;
    bool busy_ = false;
    ToneLabel* body_ = nullptr;
    CheckTextRow* consent_ = nullptr;
    KxFilledButton* agree_ = nullptr;
    PlainTextButton* decline_ = nullptr;
    QList<QWidget*> links_;
};

} // namespace qz
