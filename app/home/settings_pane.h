#pragma once
// The settings tab of the list pane: my profile card, the other saved accounts with their unread
// counts and an entry to add one, the settings entries and the sign-out row. Every entry is a
// painted button; the pane is made from plain fields (Settings::Fields) that the home page fills
// from its session, so it knows nothing of the session itself.

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "front/home_core.h"
#include "front/navigation.h"
#include "kit/kx_style_dialogs.h"
#include "server/local_store.h"

class QScrollArea;
class QVBoxLayout;

namespace qz {

class Header;
class KxAvatar;

using SettingsSection = Navigation::SettingsSection;

// The glyphs of the settings entries, drawn as paths on a 24 x 24 design.
enum class SettingsIcon { bell, shield, devices, padlock, block, brightness, globe, download, info };
void paintSettingsIcon(QPainter& p, SettingsIcon icon, const QRectF& square, const QColor& color);

// One settings entry: a coloured square with the white icon, the title, an optional second line
// and a chevron; selected, it lies on the accent colour with white texts and no chevron.
class SettingsTile : public KxHoverButton {
    Q_OBJECT
public:
    SettingsTile(SettingsIcon icon, QColor color, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
    void setSelected(bool selected);
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    bool selected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SettingsIcon icon_;
    QColor color_;
    QString title_;
    QString subtitle_;
    bool selected_ = false;
};

// Another saved account: its avatar, title, e-mail (when it differs) and unread pill.
class AccountRow : public KxHoverButton {
    Q_OBJECT
public:
    AccountRow(SavedAccount account, qint64 unread, QWidget* parent = nullptr);
    const SavedAccount& account() const { return account_; }
    qint64 unread() const { return unread_; }
    // The pill's text: "" below 1, "99+" from 100 on.
    static QString pillText(qint64 unread);
    // The second line: "需要重新登录" while the account waits for the user's sign-in, else the
    // trimmed e-mail when it is not empty and differs from the title.
    QString emailLine() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SavedAccount account_;
    qint64 unread_;
    KxAvatar* avatar_;
};

// A one-line action of the pane: a hover card across the pane's inset and its label, in the
// action's colour; what lies before the label is the row's own.
class ActionRow : public KxHoverButton {
    Q_OBJECT
public:
    QSize sizeHint() const override;

protected:
    ActionRow(const QString& objectName, int height, int inset, QWidget* parent);
    void paintEvent(QPaintEvent*) override;
    // The label in the current language and its colour.
    virtual QString label() const = 0;
    virtual QColor labelColor() const = 0;
    // Paints what lies before the label inside the card; returns where the label starts.
    virtual qreal paintLead(QPainter& p, const QRectF& card);

private:
    int height_;
    int inset_;
};

// "添加账号": a plus in an accent halo before the label.
class AddAccountRow : public ActionRow {
    Q_OBJECT
public:
    explicit AddAccountRow(QWidget* parent = nullptr);

protected:
    QString label() const override;
    QColor labelColor() const override;
    qreal paintLead(QPainter& p, const QRectF& card) override;
};

// My avatar, name, bio line and public ID; selected while the profile page is open.
class ProfileCard : public KxHoverButton {
    Q_OBJECT
public:
    explicit ProfileCard(QWidget* parent = nullptr);
    void set(const QString& name, const QString& bio, const QString& idLine, const QString& face, bool selected);
    QString name() const { return name_; }
    QString bioLine() const { return bio_; }
    QString idLine() const { return id_; }
    bool selected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KxAvatar* avatar_ = nullptr;
    QString name_;
    QString bio_;
    QString id_;
    QString face_;
    bool selected_ = false;
};

// "退出登录" in the danger colour.
class SignOutRow : public ActionRow {
    Q_OBJECT
public:
    explicit SignOutRow(QWidget* parent = nullptr);

protected:
    QString label() const override;
    QColor labelColor() const override;
};

class Settings : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString myName;
        QString myBio;
        QString myId;
        QString myPublicId;
        QString email;
        bool findable = true;
        QString addPolicy;
        std::function<void()> onEditProfile;
        std::function<void()> onOpenBlacklist;
        int blockedCount = 0;
        std::function<void()> onOpenAppearance;
        std::function<void()> onOpenLanguage;
        std::function<void()> onOpenVersion;
        std::function<void()> onOpenDownloadSettings;
        std::function<void()> onOpenPrivacy;
        std::function<void()> onLogout;
        QString myFace;
        std::function<void()> onOpenNotifications;
        std::function<void()> onOpenSecurity;
        std::function<void()> onOpenDevices;
        QString deviceLine;
        QList<SavedAccount> accounts;
        std::function<void(const SavedAccount&)> onSwitchAccount;
        std::function<void()> onAddAccount;
        std::optional<SettingsSection> section;
    };
    static constexpr int kMaxAccounts = 3;

    explicit Settings(QWidget* parent = nullptr);
    // Takes new fields; only what changed is repainted, the account rows are made again only when
    // the accounts or their counts changed.
    void set(Fields f);
    const Fields& fields() const { return f_; }

    ProfileCard* profileCard() const { return card_; }
    SettingsTile* tile(SettingsSection section) const;
    // The row of another saved account, null when none is shown for it.
    AccountRow* accountRow(const QString& email) const;
    QList<AccountRow*> accountRows() const;
    AddAccountRow* addAccountRow() const { return add_; }
    SignOutRow* signOutRow() const { return signOut_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // The texts of the language and downloads entries.
    static QString languageLine();
    static QString downloadsLine();
    // The unread count an account's row shows: the background inbox's, else the stored one.
    static qint64 unreadOf(const SavedAccount& account);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refreshTexts();
    void refreshAccounts();
    Fields f_;
    Header* header_;
    QString headerTitle_;
    QScrollArea* scroll_;
    ProfileCard* card_;
    QVBoxLayout* accounts_;
    QStringList shownAccounts_;
    AddAccountRow* add_ = nullptr;
    QList<SettingsTile*> tiles_;
    SignOutRow* signOut_;
};

} // namespace qz
