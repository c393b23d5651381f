#pragma once
// The one view every mailed verification code is typed into: a code field beside a send button
// that counts down the device-wide wait of the code-send log, and the sheet that asks for the code
// a first sign-in on this device needs.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace qz {

class AuthField;
class ChatApi;
class FlatTextButton;
class Timer;

class VerifyCodeRow : public QWidget {
    Q_OBJECT
public:
    // Sends a code; shows its own outcome on its page and throws when no code was sent.
    using SendAction = std::function<QCoro::Task<void>()>;

    VerifyCodeRow(QString hint, SendAction onSend, QWidget* parent = nullptr);
    ~VerifyCodeRow() override;

    QLineEdit* field() const;
    QString code() const;
    QAbstractButton* sendButton() const;
    // The caller's permission to send (false while its page is busy).
    void setSendEnabled(bool enabled);
    void setHint(const QString& hint);
    int left() const { return left_; }
    bool sending() const { return sending_; }

private:
    void refreshLeft();
    void refreshButton();
    void retranslate();
    static QCoro::Task<void> tap(QPointer<VerifyCodeRow> self);

    AuthField* field_;
    QLabel* helper_;
    FlatTextButton* send_;
    SendAction onSend_;
    Timer* ticker_;
    QString hint_;
    int left_ = 0;
    bool sending_ = false;
    bool enabled_ = true;
};

// A form's code send: a code for usedFor to address through the device-wide guarded sender. The
// text the form shows when nothing was sent (the refusal in its friendly form), none when it went.
QCoro::Task<std::optional<QString>> sendFormCode(QString address, int usedFor);

// Asks for the code of a first sign-in on this device; the code (at least 4 characters), or none
// when the user cancelled. A click beside the sheet does not close it.
QCoro::Task<std::optional<QString>> showNewDeviceCodeSheet(QWidget* context, ChatApi api, QString email);

} // namespace qz
