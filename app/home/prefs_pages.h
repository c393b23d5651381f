#pragma once
// The settings pages that change how the app alerts and looks: notifications and sounds with
// the sound picker, the alerts-off bar of the chat list, language, and appearance with the
// desktop scale. The pages show values and report changes; the session or the process-wide
// values (language, theme, scale) hold them.

#include <QPointer>
#include <QWidget>
#include <functional>

#include <QCoro/QCoroTask>

#include "accountviews/terms_parts.h"
#include "front/home_prefs.h"
#include "kit/kx_style_dialogs.h"

namespace qz {

class ChatList;
class KxPageBar;
class ToneLabel;
class QzNavigator;

// Registers the notifications, language and appearance pages under their route names.
void installPrefsPages();
// Gives the chat list a new alerts-off bar each time it is shown.
void installAlertsOffBar(ChatList* list);

// One row of a settings list: a title, an optional line below it, and at its end a switch, a
// radio mark, a value with a chevron, or a check mark.
class PrefRow : public KxHoverButton {
    Q_OBJECT
public:
    enum class End { none, toggle, radio, value, check };
    PrefRow(End end, const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setLine(const QString& line);
    void setValue(const QString& value);
    // The switch's state, the radio mark, or the check mark.
    void setOn(bool on);
    // Rows of the sound picker show no hover tint.
    void setHoverTint(bool tint) { hoverTint_ = tint; }
    QString title() const { return title_; }
    QString line() const { return line_; }
    QString value() const { return value_; }
    bool on() const { return on_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int textRight(int width) const;
    End end_;
    QString title_;
    QString line_;
    QString value_;
    bool on_ = false;
    bool hoverTint_ = true;
};

// A small rounded button in a colour on the same colour at 12 % opacity.
class PillButton : public KxHoverButton {
    Q_OBJECT
public:
    PillButton(const QString& text, QColor color, QWidget* parent = nullptr);
    void setColor(QColor color);
    QColor color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

// The status texts of the host's notification status that ask the user to act.
bool notifyStatusAsks(const QString& status);

// The notifications and sounds page. The system's notification status is read when the page is
// made, after its "开启" button, and whenever the app comes back to the front.
class NotificationsPage : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsPage(NotifyPageArgs args, QWidget* parent = nullptr);
    // New values from the session: a value that differs from the last one given replaces the
    // shown one.
    void setArgs(NotifyPageArgs args);
    PrefRow* alertsRow() const { return alerts_; }
    PrefRow* bannersRow() const { return banners_; }
    PrefRow* soundRow() const { return soundRow_; }
    PrefRow* ringRow() const { return ringRow_; }
    QWidget* hintRow() const;
    QAbstractButton* hintButton() const;
    // "" until the first answer.
    QString status() const { return status_; }
    // Reads the system's status again and shows it.
    QCoro::Task<void> checkSystem();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class Hint;
    void sync();
    void retranslate();
    void openPicker(bool ring);
    static QCoro::Task<void> askSystem(QPointer<NotificationsPage> self, bool request = false);
    NotifyPageArgs args_;
    QString sound_;
    QString ring_;
    bool alertsOn_;
    bool bannersOn_;
    QString status_;
    PageTopBar* bar_;
    PrefRow* alerts_;
    PrefRow* banners_;
    Hint* hint_;
    PrefRow* soundRow_;
    PrefRow* ringRow_;
};

// The list of sounds: a tap plays the sound (the checked one too) and, for another sound, moves
// the check and reports the pick. Closing it stops what still plays.
class SoundPickerPage : public QWidget {
    Q_OBJECT
public:
    SoundPickerPage(const QString& title, QStringList keys, QString current, std::function<void(const QString&)> onPick,
                    QWidget* parent = nullptr);
    ~SoundPickerPage() override;
    QString selected() const { return selected_; }
    PrefRow* rowOf(const QString& key) const;
    void pick(const QString& key);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    QStringList keys_;
    QString selected_;
    std::function<void(const QString&)> onPick_;
    QList<PrefRow*> rows_;
};

// The chat list's note that the system does not show the app's notifications, with the way to
// allow them. Hidden when closed (until the app starts again), when the stored banners setting is
// off, or when the status asks nothing.
class AlertsOffBar : public QWidget {
    Q_OBJECT
public:
    explicit AlertsOffBar(QWidget* parent = nullptr);
    ~AlertsOffBar() override;
    QString status() const { return status_; }
    bool showing() const;
    QAbstractButton* actionButton() const;
    QAbstractButton* closeButton() const;
    QWidget* note() const;
    // Whether the button lies under the note (a narrow list) rather than beside it.
    bool buttonUnder() const { return buttonUnder_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    // Reads the status and the stored banners setting again.
    QCoro::Task<void> check();
    // The close button's process-wide mark.
    static bool closedForProcess();
    static void resetForTests();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class Close;
    void sync();
    // The button beside the note, or under it when the note would wrap to more than two lines.
    void arrange();
    bool underAt(int width) const;
    int besideWidth(int width) const;
    void act();
    static QCoro::Task<void> run(QPointer<AlertsOffBar> self, bool request);
    QString status_;
    bool bannersOn_ = false;
    ToneLabel* text_;
    PillButton* button_;
    Close* close_;
    bool arranged_ = false;
    bool buttonUnder_ = false;
};

// The language page: four languages, each under its own name; a choice applies at once, is
// stored, and is reported as the mail language of every saved account in turn.
class LanguagePage : public QWidget {
    Q_OBJECT
public:
    explicit LanguagePage(QWidget* parent = nullptr);
    PrefRow* rowOf(int lang) const { return rows_.value(lang); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    PageTopBar* bar_;
    QList<PrefRow*> rows_;
};

// The desktop scale's choices; a choice rescales the whole app at once and is stored.
class DeskScalePicker : public QWidget {
    Q_OBJECT
public:
    static const QList<double>& scales();
    // "100%" ... "130%", the default's row as "105%（默认）".
    static QString label(double scale);
    explicit DeskScalePicker(QWidget* parent = nullptr);
    PrefRow* rowOf(double scale) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    ToneLabel* heading_;
    QList<PrefRow*> rows_;
};

// The appearance page: follow the system, light or dark, then the desktop scale.
class AppearancePage : public QWidget {
    Q_OBJECT
public:
    explicit AppearancePage(QWidget* parent = nullptr);
    // 0 system, 1 light, 2 dark.
    PrefRow* modeRow(int mode) const { return rows_.value(mode); }
    DeskScalePicker* scalePicker() const { return scale_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    PageTopBar* bar_;
    QList<PrefRow*> rows_;
    DeskScalePicker* scale_;
};

// The frame of a settings page: the page named `objectName`, its top bar (its back closes the page
// on its navigator) over the kit's centred page column, `margins` around it.
struct SettingsFrame {
    PageTopBar* bar = nullptr;
    PageColumn column;
};
SettingsFrame addSettingsFrame(QWidget* page, const QString& objectName, const QString& title, const QMargins& margins);
// The title of a page's top bar, set again (a language change).
void setTopBarTitle(PageTopBar* bar, const QString& title);

} // namespace qz
