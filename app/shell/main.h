#pragma once
// Start-up: the routine that prepares the process-wide services and shows the root view, the root
// view with its layers, the desktop scaling layer and the start screen.

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "app_theme.h"

class QStackedLayout;

namespace qz {

class AuthPage;
class MessengerEndpoint;
class QzNavigator;
class QzSplash;

// The desktop scaling layer: its child fills it, laid out in a space smaller by the scale and
// painted that much larger straight into the window (Qt's own high-DPI factor carries the scale,
// so pages see the device pixel ratio times the scale and decode pictures at full sharpness).
// There is one scale for the whole app: the layer shown last sets it, and its end returns the
// screens to the platform's own factor.
class DesktopDensity : public QWidget {
    Q_OBJECT
public:
    explicit DesktopDensity(QWidget* child, double scale, QWidget* parent = nullptr);
    ~DesktopDensity() override;
    double scale() const { return scale_; }
    void setScale(double scale);
    QWidget* child() const { return child_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // The scale changed and everything inside the layer was laid out anew.
    void rebuilt(double scale);

private:
    void apply();
    QPointer<QWidget> child_;
    double scale_;
};

// The innermost app-wide layer: a click on an empty part of a page takes the keyboard away from
// the field that holds it.
class KeyboardDismisser : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardDismisser(QWidget* page, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// The start screen: the splash until the forced update check ends, then the update page or the
// sign-in page.
class QzStart : public QWidget {
    Q_OBJECT
public:
    explicit QzStart(QWidget* parent = nullptr);
    // Starts the update check and the sign-in page now instead of on the next turn of the loop
    // (nothing when they have started already).
    void bootNow();
    bool ready() const { return ready_; }
    QWidget* shown() const;
    // The names of what the start screen showed, in order ("QzSplash", then the page).
    QStringList history() const { return history_; }

Q_SIGNALS:
    void becameReady();

private:
    static QCoro::Task<void> boot(QPointer<QzStart> self);
    void rebuild();

    QStackedLayout* stack_ = nullptr;
    QzSplash* splash_ = nullptr;
    QWidget* page_ = nullptr;
    // The sign-in page made while the first update check runs, until it is shown.
    QPointer<AuthPage> signInAhead_;
    QStringList history_;
    bool booted_ = false;
    bool ready_ = false;
};

// The root view: the theme, the window title and the layers around every page, from the outside
// in: DesktopDensity, the app-lock layer, TermsLayer, QzSafeFrame, KeyboardDismisser, the navigator.
class MivoraApp : public QWidget {
    Q_OBJECT
public:
    explicit MivoraApp(QWidget* parent = nullptr);
    static QzThemeData theme(bool dark) { return themeFor(dark); }
    QzNavigator* navigator() const { return navigator_; }
    QzStart* startScreen() const { return start_; }
    DesktopDensity* density() const { return density_; }
    // How many times the application view was rebuilt (theme or language change).
    int builds() const { return builds_; }
    // The run from one theme to the other (200 ms).
    ThemeAnimation* themeAnimation() const { return theme_; }

private:
    void build();
    void applyTheme(const QzThemeData& theme);

    DesktopDensity* density_ = nullptr;
    QzNavigator* navigator_ = nullptr;
    QPointer<QzStart> start_;
    ThemeAnimation* theme_ = nullptr;
    int builds_ = 0;
};

// The object names of the root view's layers around the navigator, from the outside in.
QStringList rootLayers(const MivoraApp* app);

// The start-up routine; returns when the root view is shown (update check and terms refresh keep
// running on their own).
QCoro::Task<MivoraApp*> mivoraMain(QPointer<QWidget> view);

// What the exported entry does: binds the host's messenger and starts mivoraMain inside view.
// False when nothing could be started.
bool mivoraStart(MessengerEndpoint* messenger, QWidget* view);
// The root view made by the last mivoraStart (null until shown).
MivoraApp* mivoraRoot();

} // namespace qz
