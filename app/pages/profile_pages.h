#pragma once
// The own profile's pieces that other pages use too: the full-size view of a face.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace qz {

class KxAvatar;
class KxHoverButton;
class PlainTextButton;
class SocialApi;
class ToneLabel;

// The first `limit` user-perceived characters of a text (an emoji of several code points is one).
QString firstGraphemes(const QString& text, int limit);
int graphemeCount(const QString& text);

// A labelled filled field: one line (a line edit) or several (a plain-text edit), with a counter
// and a limit counted in user-perceived characters.
class ProfileField : public QWidget {
    Q_OBJECT
public:
    ProfileField(const QString& label, const QString& hint, const QString& text, int maxLines, int maxLength, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    QWidget* editor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* lines_ = nullptr;
    QLabel* counter_ = nullptr;
    int maxLength_;
    bool focused_ = false;
};

// The own profile: nickname, signature, face and custom ID, the public ID with its QR card and
// the e-mail address. Closes with true after a save, with whether the face changed after the back
// arrow.
class EditProfilePage : public QWidget {
    Q_OBJECT
public:
    EditProfilePage(std::shared_ptr<SocialApi> social, QString nickname, QString bio, QString userID, QString email, QString faceURL,
                    QWidget* parent = nullptr);
    QString publicID() const;
    QString customID() const { return customID_; }
    QString faceURL() const { return faceURL_; }
    bool busy() const { return busy_; }
    QString errorText() const { return error_; }
    // The signature as saved: trimmed and cut to 100 user-perceived characters.
    QString bioText() const;
    // A picked face goes through the crop page, then up and into the profile.
    QCoro::Task<void> useAvatar(PickedFile file);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void setBusy(bool on);
    QString shownName() const;
    QCoro::Task<void> loadCustom();
    QCoro::Task<void> save();
    QCoro::Task<void> editCustom();

    std::shared_ptr<SocialApi> social_;
    QString givenName_;
    QString userID_;
    QString email_;
    QString faceURL_;
    QString customID_;
    QString error_;
    bool busy_ = false;
    bool avatarChanged_ = false;
    ProfileField* nickname_ = nullptr;
    ProfileField* bio_ = nullptr;
    KxAvatar* avatar_ = nullptr;
    QWidget* faceBox_ = nullptr;
    QVBoxLayout* faceCol_ = nullptr;
    PlainTextButton* viewFace_ = nullptr;
    ToneLabel* errorLine_ = nullptr;
    ToneLabel* idLine_ = nullptr;
    QAbstractButton* back_ = nullptr;
    PlainTextButton* done_ = nullptr;
    PlainTextButton* pencil_ = nullptr;
    PlainTextButton* idButton_ = nullptr;
};

// Registers the profile page under the settings' profile route.
void installProfilePage();

// The custom-ID dialog: the new ID (trimmed; empty clears it), or none when cancelled.
QCoro::Task<std::optional<QString>> showCustomIdEditor(QWidget* context, QString current);

// Opens the full-size face over the page's navigator; a URL that does not begin with "http" does
// nothing. Returns at once.
void openFace(QWidget* context, const QString& url, const QString& title);

} // namespace qz
