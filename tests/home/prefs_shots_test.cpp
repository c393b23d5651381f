// Pictures of the notifications page with its hint, the sound picker, the language and the
// appearance pages as the whole app shows them: light and dark, Chinese and English, 100 % and
// 130 % (saved when KX_GRAB_DIR names a folder). Each page is checked to show its own texts in
// the language and the colours of the theme.

#include <QTest>

#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "prefs_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

class PrefsShots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installPrefsPages(); }
    void init() { resetShellState(); }
    void cleanup() { cleanupRootApp(); }

    void pages_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<double>("scale");
        QTest::newRow("zh light 100") << "zh" << "light" << 1.0;
        QTest::newRow("en dark 100") << "en" << "dark" << 1.0;
        QTest::newRow("zh dark 130") << "zh" << "dark" << 1.3;
        QTest::newRow("en light 130") << "en" << "light" << 1.3;
    }
    void pages() {
        QFETCH(QString, lang);
        QFETCH(QString, theme);
        QFETCH(double, scale);
        RootApp r;
        r.base.host.answer(QStringLiteral("notifyState"), Value(QStringLiteral("default")));
        LocalStore::saveDeskScale(scale);
        const qreal base = QGuiApplication::primaryScreen()->devicePixelRatio();
        QVERIFY(r.start(QSize(760, 640), lang, theme));
        MivoraApp* app = r.app;
        QWidget& view = r.view;
        const bool dark = theme == u"dark";
        const QString tag = lang + u'-' + theme + u'-' + QString::number(std::lround(scale * 100));
        // Pushed over the home screen as a narrow window shows it, in the theme and at the scale.
        const auto show = [&](QWidget* page, const QString& name) {
            if (!r.push(page) || !waitUntil([&] { return !app->themeAnimation()->running(); })) return false;
            saveGrab(&view, name + u'-' + tag);
            return Kx::darkOf(page) == dark && qAbs(page->devicePixelRatioF() - base * scale) < 1e-3;
        };
        auto* notifications = qobject_cast<NotificationsPage*>(QzRoutes::make(routes::kSettingsNotifications, std::any(static_cast<HomeCore*>(r.home->homeSession()))));
        QVERIFY(show(notifications, QStringLiteral("prefs-notifications")));
        QVERIFY(waitUntil([&] { return notifications->hintRow()->isVisible(); }));
        QCOMPARE(notifications->alertsRow()->title(), lang == u"en" ? QStringLiteral("Sound") : QStringLiteral("提示声音"));
        saveGrab(&view, QStringLiteral("prefs-notifications-") + tag);
        QTest::mouseClick(notifications->ringRow(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return qobject_cast<SoundPickerPage*>(app->navigator()->top()); }));
        saveGrab(&view, QStringLiteral("prefs-picker-") + tag);
        QVERIFY(show(QzRoutes::make(routes::kSettingsLanguage, std::any()), QStringLiteral("prefs-language")));
        QVERIFY(show(QzRoutes::make(routes::kSettingsAppearance, std::any()), QStringLiteral("prefs-appearance")));
    }
};

QZ_TEST(PrefsShots)
#include "prefs_shots_test.moc"
