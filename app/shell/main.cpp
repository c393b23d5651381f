#include "main.h"
#include "calls/call_page.h"
#include "calls/loopback_room_client.h"
#include "conversation/emoji_panel.h"
#include "conversation/timeline_bodies.h"
#include "media/crop_page.h"
#include "media/markup_page.h"
#include "media/media_bodies.h"
#include "media/media_view.h"
#include "media/video_trim_page.h"
#include "moments/moment_actions.h"
#include "moments/moments_page.h"
#include "pages/info_pages_group.h"
#include "pages/profile_pages.h"
#include "pages/qr_scan.h"
#include "pages/social_pages.h"

#include <QApplication>
#include <QTimer>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "account/app_lock.h"
#include "accountviews/app_update_views.h"
#include "accountviews/auth_page.h"
#include "accountviews/lock_screen.h"
#include "accountviews/terms_views.h"
#include "home/home_page.h"
#include "kit/kx_style_text.h"
#include "cover_rail.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "accountviews/account_views.h"
#include "bridgeviews/bridge_views.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"
#include "base/l10n_tables.h"
#include "bridge/call_native.h"
#include "chat/chat_box.h"
#include "base/picture_cache.h"
#include "bridge/net_image.h"
#include "bridge/platform_bridge.h"
#include "kit/qz_logo.h"
#include "screen_scale.h"
#include "server/chat_api.h"
#include "server/local_store.h"

namespace qz {

namespace {
QPointer<MivoraApp> g_root;

// Test infrastructure for whole-program runs: with MIVORA_SCREENSHOT set, the root grabs itself to
// that PNG once the start screen has settled on its page; with MIVORA_START_REPORT set, it writes
// what start-up produced (layers, theme, language, scale, what the start screen showed) as JSON.
void reportWhenReady(MivoraApp* app, QzStart* start) {
    const QString shot = qEnvironmentVariable("MIVORA_SCREENSHOT");
    const QString report = qEnvironmentVariable("MIVORA_START_REPORT");
    if (shot.isEmpty() && report.isEmpty()) return;
    QObject::connect(start, &QzStart::becameReady, app, [app, start, shot, report] {
        QTimer::singleShot(400, app, [app, start, shot, report] {
            if (!shot.isEmpty()) app->window()->grab().save(shot);
            if (report.isEmpty()) return;
            QJsonObject o;
            o.insert(QStringLiteral("layers"), QJsonArray::fromStringList(rootLayers(app)));
            o.insert(QStringLiteral("themeMode"), themeModeName(appThemeMode().value()));
            o.insert(QStringLiteral("dark"), appThemeMode().dark());
            o.insert(QStringLiteral("background"), app->palette().color(QPalette::Window).name());
            o.insert(QStringLiteral("lang"), qzLangName(qzLang()));
            o.insert(QStringLiteral("scale"), app->density()->scale());
            o.insert(QStringLiteral("shown"), QJsonArray::fromStringList(start->history()));
            o.insert(QStringLiteral("title"), app->window()->windowTitle());
            o.insert(QStringLiteral("pictureCache"), QJsonArray{PictureCache::instance().maxCount(),
                                                               double(PictureCache::instance().maxBytes())});
            QSaveFile f(report);
            if (f.open(QIODevice::WriteOnly)) {
                f.write(QJsonDocument(o).toJson());
                f.commit();
            }
        });
    });
}
} // namespace

// --- DesktopDensity

namespace {
QPointer<DesktopDensity> g_density;
}

DesktopDensity::DesktopDensity(QWidget* child, double scale, QWidget* parent)
    : QWidget(parent), child_(child), scale_(scale) {
    setObjectName(QStringLiteral("DesktopDensity"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (child_) box->addWidget(child_);
    apply();
}

DesktopDensity::~DesktopDensity() {
    if (g_density == this || !g_density) setScreenScale(1.0);
}

QSize DesktopDensity::sizeHint() const {
    // The window the app asks for is the same on screen whatever the scale.
    const double s = scale_ > 0 && std::isfinite(scale_) ? scale_ : 1.0;
    return QSize(qRound(960 / s), qRound(680 / s));
}

void DesktopDensity::setScale(double scale) {
    if (qFuzzyCompare(scale, scale_)) return;
    scale_ = scale;
    apply();
    emit rebuilt(scale_);
}

void DesktopDensity::apply() {
    g_density = this;
    // A scale that is no number leaves the app unscaled.
    setScreenScale(std::isfinite(scale_) && scale_ > 0 ? scale_ : 1.0);
}

// --- KeyboardDismisser

KeyboardDismisser::KeyboardDismisser(QWidget* page, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KeyboardDismisser"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (page) box->addWidget(page);
}

void KeyboardDismisser::mousePressEvent(QMouseEvent* e) {
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
    QWidget::mousePressEvent(e);
}

// --- QzStart

QzStart::QzStart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QzStart"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    splash_ = new QzSplash(this);
    stack_->addWidget(splash_);
    history_.append(QStringLiteral("QzSplash"));
    QTimer::singleShot(0, this, &QzStart::bootNow);
    // The start screen is rebuilt with the view around it (theme, language, scale), and each
    // rebuild chooses its page anew: an update found to be required since shows its page.
    connect(&appThemeMode(), &AppThemeMode::changed, this, &QzStart::rebuild);
    connect(&qzLangTick(), &QzLangTick::changed, this, &QzStart::rebuild);
    connect(&appDeskScale(), &AppDeskScale::changed, this, &QzStart::rebuild);
}

QWidget* QzStart::shown() const { return stack_->currentWidget(); }

void QzStart::bootNow() {
    if (booted_) return;
    booted_ = true;
    boot(this);
}

QCoro::Task<void> QzStart::boot(QPointer<QzStart> self) {
    // The check goes out first. While it is on its way (a network round trip, or a refused
    // connection tried again) the sign-in page, which follows it unless an update is required, is
    // made out of sight, so it only has to be shown when the answer comes. It signs nobody in
    // before it is shown.
    QCoro::Task<std::optional<QString>> check = AppUpdate::check(true);
    if (self && !self->ready_ && !self->signInAhead_) {
        auto* page = new AuthPage(false, self);
        page->holdSignIn();
        page->hide();
        self->signInAhead_ = page;
    }
    co_await check;
    if (!self) co_return;
    self->ready_ = true;
    self->rebuild();
    emit self->becameReady();
}

void QzStart::rebuild() {
    if (!ready_) {
        // The theme, language or scale changed under the page made ahead: it is made again after
        // the check, in the new look.
        delete signInAhead_;
        return;
    }
    const auto info = AppUpdate::info();
    const bool mustUpdate = info && info->mustDownload;
    const bool haveUpdatePage = page_ && page_->objectName() == QLatin1String("ForceUpdatePage");
    if (page_ && haveUpdatePage == mustUpdate) return;
    delete page_;
    AuthPage* ahead = signInAhead_;
    signInAhead_ = nullptr;
    if (mustUpdate) {
        delete ahead;
        page_ = new ForceUpdatePage(this);
    } else if (ahead) {
        ahead->releaseSignIn();
        page_ = ahead;
    } else {
        page_ = new AuthPage(false, this);
    }
    // Placed before it shows: a page shown at some other size is laid out again a frame later,
    // so its first frame would show it without its contents.
    page_->setGeometry(stack_->geometry());
    stack_->addWidget(page_);
    stack_->setCurrentWidget(page_);
    history_.append(page_->objectName());
    // The start screen never goes back to the splash. Taken out of the stack, it would still be
    // drawn over the page until it is deleted.
    if (splash_) {
        stack_->removeWidget(splash_);
        splash_->hide();
        splash_->deleteLater();
        splash_ = nullptr;
    }
}

// --- MivoraApp

MivoraApp::MivoraApp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MivoraApp"));
    setWindowTitle(QStringLiteral("Mivora"));
    navigator_ = new QzNavigator;
    QzRail::setNavigator(navigator_);
    auto* dismisser = new KeyboardDismisser(navigator_);
    auto* frame = new QzSafeFrame(dismisser);
    auto* terms = new TermsLayer(frame);
    auto* lock = new AppLockLayer(terms);
    density_ = new DesktopDensity(lock, appDeskScale().value(), this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(density_);
    start_ = new QzStart;
    navigator_->replaceTop(start_, QStringLiteral("/"));
    reportWhenReady(this, start_);

    theme_ = new ThemeAnimation(this);
    connect(theme_, &ThemeAnimation::frame, this, &MivoraApp::applyTheme);
    connect(&appThemeMode(), &AppThemeMode::changed, this, &MivoraApp::build);
    connect(&qzLangTick(), &QzLangTick::changed, this, &MivoraApp::build);
    // A scale change touches only the density layer.
    connect(&appDeskScale(), &AppDeskScale::changed, density_, &DesktopDensity::setScale);
    build();
}

void MivoraApp::build() {
    ++builds_;
    // A theme change runs over 200 ms; a language change leaves the theme where it is.
    theme_->to(appThemeMode().dark());
    // The face follows the language (each sets its own punctuation): a language change that keeps
    // the theme puts the new face on the layers at once.
    if (!theme_->running() && QApplication::font() != theme_->current().font()) applyTheme(theme_->current());
    setWindowTitle(QStringLiteral("Mivora"));
    if (window()) window()->setWindowTitle(QStringLiteral("Mivora"));
    // The locale: the chosen language's, or whatever the system resolves to.
    QLocale::setDefault(qzAppLocale());
}

void MivoraApp::applyTheme(const QzThemeData& t) {
    const QFont font = t.font();
    // The style sheet follows the brightness (it switches half-way through a theme change): a new
    // sheet repolishes every widget, too much for every frame.
    const QString sheet = theme(t.dark).styleSheet();
    for (QWidget* w : {static_cast<QWidget*>(this), density_->child()}) {
        if (!w) continue;
        // The style sheet first: setting one restores the palette saved when the last one was
        // polished, which would undo a palette set before it.
        if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
        w->setPalette(t.palette());
        w->setFont(font);
        w->setAutoFillBackground(true);
    }
    // The whole application takes the look: pages, dialogs and menus that no layer reaches (a
    // style sheet on a layer otherwise keeps the platform's colours on the widgets below it). The
    // font too: a line edit lays its text out in the application's font as it is made, before it
    // takes its own, so any other default loads a face no page shows.
    QApplication::setPalette(t.palette());
    if (QApplication::font() != font) QApplication::setFont(font);
    // The kit's brightness last: views that set their own colours when it changes do so over the
    // palettes that the new style sheet has just put back, not under them.
    kxSetDark(t.dark);
}

QStringList rootLayers(const MivoraApp* app) {
    QStringList names;
    if (!app) return names;
    for (QWidget* w = app->navigator(); w && w != app;) {
        if (!w->objectName().isEmpty()) names.prepend(w->objectName());
        w = w->parentWidget();
    }
    return names;
}

// --- main

QCoro::Task<MivoraApp*> mivoraMain(QPointer<QWidget> view) {
    // The first frame shows the logo: it decodes on a worker while the rest of the start runs.
    QzLogo::preload();
    CallNative::listen();
    // The lower layers reach the ones above them only through what is installed here.
    setKxLinkOpener(&openExternal);
    installBridgeViews();
    installAccountViews();
    ChatApi::setUnsavedSessionNotice([](const QString& text) { showCenterToast(QApplication::activeWindow(), text); });
    installHomePage();
    // Calls meet in the loopback room until a client of a real room server takes its place.
    setRoomClientMaker([] { return std::make_shared<LoopbackRoomClient>(); });
    HomePage::setCallStageMaker([](CallSession& call) -> QWidget* { return new CallStage(call); });
    installPeoplePages();
    installGroupPages();
    installProfilePage();
    installQrPages();
    installCropPages();
    installMomentsPages();
    // The comment input's emoji panel is the composer's.
    momentEmojiMaker() = [](std::function<void(const QString&)> onPick, QWidget* parent) -> QWidget* {
        return new EmojiPanel(std::move(onPick), parent);
    };
    installMarkupPage();
    installVideoTrimPage();
    installMediaViewer();
    setMediaBodyMaker(&makeMediaBody);
    // Decoded pictures: at most 500 of them and at most 200 MiB. Qt's own pixmap cache holds
    // what is painted from them and the style pieces (shadows, the wallpaper of each window size),
    // all made again from their sources when evicted: 64 MiB holds several screens of them, where
    // the decoded pictures' 200 MiB let stale sizes pile up for the rest of the run. It counts in
    // KiB and has no count limit.
    PictureCache::instance().setLimits(500, qint64(209715200));
    QPixmapCache::setCacheLimit(64 * 1024);
    // Faces in the kit's avatars come through the URL gate and the disk picture cache into that cache.
    setKxAvatarLoader(&loadNetImage);
    co_await LocalStore::adoptEnvironment();
    // The remembered account's chats are read while the sign-in runs.
    const QString remembered = LocalStore::activeUserID();
    box::readAhead(remembered);
    // Restoring them matches notices in every language, which reads every language's table: on
    // workers now rather than on this thread then.
    if (!remembered.isEmpty())
        for (const QzLang lang : {QzLang::en, QzLang::zhHant, QzLang::ja}) preloadL10nTables(lang);
    LocalStore::readLoginAhead();
    appThemeMode().set(themeModeFromName(LocalStore::readTheme()));
    appDeskScale().set(LocalStore::readDeskScale());
    const auto lang = LocalStore::readLang();
    std::optional<QzLang> chosen;
    if (lang) chosen = qzLangFromName(*lang);
    qzApplyLang(chosen);
    installAuthHooks();
    co_await AppLock::instance().load();
    if (!view) co_return nullptr;
    auto* app = new MivoraApp(view);
    auto* layout = view->layout() ? view->layout() : new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(app);
    app->show();
    g_root = app;
    AppUpdate::start();
    TermsGate::instance().start();
    // The start screen's check goes out before the host shows the window: when it is answered
    // while the rest of the start runs (a refused connection is), the window's first frame is
    // already the sign-in page, with no splash a frame before it.
    if (QzStart* start = app->startScreen()) start->bootNow();
    co_return app;
}

namespace {
// A start that failed says so in the window instead of leaving it empty.
void showStartFailure(QWidget* view, const QString& reason) {
    if (!view) return;
    auto* text = new QLabel(L(QStringLiteral("Mivora 没能启动：%s"), reason), view);
    text->setObjectName(QStringLiteral("startFailure"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    auto* layout = view->layout() ? view->layout() : new QVBoxLayout(view);
    layout->addWidget(text);
    text->show();
}

QCoro::Task<void> runMain(QPointer<QWidget> view, std::shared_ptr<bool> failed) {
    try {
        co_await mivoraMain(view);
    } catch (const std::exception& e) {
        *failed = true;
        qCritical("mivora: start-up failed: %s", e.what());
        showStartFailure(view, QString::fromUtf8(e.what()));
    }
}
} // namespace

bool mivoraStart(MessengerEndpoint* messenger, QWidget* view) {
    if (!messenger || !view) return false;
    bindHostMessenger(messenger);
    // Start-up runs until its first wait right here: a failure by then is the host's answer (it
    // ends with an error); a later one shows in the window.
    auto failed = std::make_shared<bool>(false);
    runMain(view, failed);
    return !*failed;
}

MivoraApp* mivoraRoot() { return g_root; }

} // namespace qz
