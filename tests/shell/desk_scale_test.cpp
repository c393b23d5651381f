// The app at a desktop scale of 1.3, as a person uses it: typing and an input method's commit reach
// the sign-in fields, and menus, dialogs and tooltips open where they belong at the scaled size;
// the sign-in page at 1.3 is the page at 1.0 drawn larger.
#include <QAccessible>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolTip>
#include <QVBoxLayout>

#include "account/app_update.h"
#include "accountviews/auth_page.h"
#include "qz_test.h"
#include "server/local_store.h"
#include "shell/app_theme.h"
#include "shell/cover_rail.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "base/l10n.h"
#include "shell/main.h"
#include "shell/screen_scale.h"
#include "../server/server_fixture.h"
#include "shell_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

// The root view at a stored scale inside a window of `size` (in the app's own pixels once scaled).
struct ScaledApp {
    StoreSandbox store;
    QWidget view;
    MivoraApp* app = nullptr;
    AuthPage* page = nullptr;
    qreal base = 1; // the platform's own pixel ratio

    bool start(double scale, QSize size) {
        base = QGuiApplication::primaryScreen()->devicePixelRatio();
        LocalStore::saveDeskScale(scale);
        LocalStore::saveLang(QStringLiteral("zh"));
        LocalStore::saveTheme(QStringLiteral("light"));
        view.move(0, 0);
        app = startApp(view, size);
        if (!app) return false;
        view.activateWindow();
        if (!QTest::qWaitForWindowActive(&view)) return false;
        return waitUntil([this] {
            page = app->findChild<AuthPage*>();
            return page && !page->booting() && page->emailField()->isVisible();
        });
    }
    QPoint centreOf(QWidget* w) const { return w->mapTo(&view, w->rect().center()); }
};

} // namespace

class DeskScaleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { resetShellState(); }
    void cleanup() { cleanupShellState(); }

    void typingAndInputMethodReachTheField() {
        ScaledApp s;
        QVERIFY(s.start(1.3, QSize(560, 420)));
        QVERIFY(qAbs(s.page->devicePixelRatioF() - (1.3 * s.base)) < 1e-3);
        QWindow* window = s.view.windowHandle();
        QLineEdit* email = s.page->emailField();
        QTest::mouseClick(window, Qt::LeftButton, {}, s.centreOf(email));
        QVERIFY(email->hasFocus());
        for (const char* c = "amy@"; *c; ++c) QTest::keyClick(window, *c);
        // An input method composes, then commits what was chosen.
        QInputMethodEvent compose(QStringLiteral("mivora"), {});
        QCoreApplication::sendEvent(email, &compose);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("米沃拉.test"));
        QCoreApplication::sendEvent(email, &commit);
        QCOMPARE(email->text(), QStringLiteral("amy@米沃拉.test"));
        // The candidate window goes to the caret: the rectangle the input method is given lies in
        // the field, in the window's own coordinates.
        // (Qt hands the input method the field's place when the field takes the focus; the page
        // has settled since the click.)
        email->clearFocus();
        email->setFocus();
        QInputMethod* im = QGuiApplication::inputMethod();
        im->update(Qt::ImQueryAll);
        const QRectF caret = im->cursorRectangle();
        const QRect field(email->mapTo(&s.view, QPoint(0, 0)), email->size());
        QVERIFY2(field.contains(caret.center().toPoint()), qPrintable(QStringLiteral("caret %1,%2 field %3,%4 %5x%6")
                                                                          .arg(caret.x()).arg(caret.y()).arg(field.x())
                                                                          .arg(field.y()).arg(field.width()).arg(field.height())));
        // Assistive tools find the field where it is on screen, inside the app's window.
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(email);
        QVERIFY(a11y);
        QCOMPARE(a11y->rect(), QRect(email->mapToGlobal(QPoint(0, 0)), email->size()));
        QAccessibleInterface* top = a11y;
        while (top->parent() && top->parent()->role() != QAccessible::Application) top = top->parent();
        QCOMPARE(top->object(), static_cast<QObject*>(&s.view));
    }

    void popupsOpenInPlaceAtTheScaledSize() {
        ScaledApp s;
        QVERIFY(s.start(1.3, QSize(560, 420)));
        const qreal ratio = 1.3 * s.base;
        QLineEdit* email = s.page->emailField();

        // A native menu (the field's own) at the pointer: there, and drawn at the scaled ratio.
        std::unique_ptr<QMenu> menu(email->createStandardContextMenu());
        const QPoint at = s.view.mapToGlobal(QPoint(30, 30));
        menu->popup(at);
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        QCOMPARE(menu->pos(), at);
        QVERIFY(qAbs(menu->devicePixelRatioF() - (ratio)) < 1e-3);
        QCOMPARE(menu->grab().size(), (QSizeF(menu->size()) * ratio).toSize());
        menu->close();

        // The kit's menu (the language picker) opens under its button inside the window.
        QTest::mouseClick(s.page->langButton(), Qt::LeftButton);
        QList<KxMenuRow*> rows;
        QVERIFY(waitUntil([&] {
            rows.clear();
            for (KxMenuRow* r : s.view.findChildren<KxMenuRow*>())
                if (r->isVisible()) rows << r;
            return rows.size() == 4;
        }));
        const QRect button(s.page->langButton()->mapTo(&s.view, QPoint(0, 0)), s.page->langButton()->size());
        QRect card;
        for (KxMenuRow* r : rows) {
            QCOMPARE(r->height(), 48);
            card |= QRect(r->mapTo(&s.view, QPoint(0, 0)), r->size());
        }
        QVERIFY(s.view.rect().contains(card));
        // Next to its button, above or below it.
        QVERIFY(std::max(card.top() - button.bottom(), button.top() - card.bottom()) < 60);
        QTest::keyClick(s.view.windowHandle(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !rows.first() || !rows.first()->isVisible(); }));

        // A native dialog centres on the window; the kit's covers it.
        QDialog dialog(&s.view);
        dialog.resize(200, 120);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(qAbs(dialog.devicePixelRatioF() - (ratio)) < 1e-3);
        const QPoint middle = s.view.mapToGlobal(s.view.rect().center());
        QVERIFY((dialog.frameGeometry().center() - middle).manhattanLength() < 4);
        dialog.close();
        auto notice = showKxNotice(email, QStringLiteral("已发送"), QStringLiteral("提示"));
        KxDialog* kit = nullptr;
        QVERIFY(waitUntil([&] { return (kit = s.view.findChild<KxDialog*>()) && kit->isVisible(); }));
        QCOMPARE(kit->geometry(), s.view.rect());
        auto* ok = kit->findChild<KxTextButton*>();
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return notice.isReady(); }, 3000));

        // A tooltip by the pointer, at the scaled ratio.
        QToolTip::showText(at, QStringLiteral("自动清理"), email);
        QWidget* tip = nullptr;
        QVERIFY(waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible()) tip = w;
            return tip != nullptr;
        }));
        QVERIFY(qAbs(tip->devicePixelRatioF() - (ratio)) < 1e-3);
        QVERIFY((tip->pos() - at).manhattanLength() < 40);
        QVERIFY(tip->height() < 40);
        QToolTip::hideText();
    }

    // The main window is placed before the stored scale is applied at start and shown after it: it
    // keeps its size on the screen, so the placement saved in native pixels comes back the same at
    // the next start instead of growing by the scale each time.
    void windowNotShownYetKeepsItsSizeOnScreen() {
        const qreal base = QGuiApplication::primaryScreen()->devicePixelRatio();
        QWidget window;
        window.setGeometry(40, 30, 1100, 760);
        setScreenScale(1.05);
        QVERIFY(!window.windowHandle() || !window.windowHandle()->handle());
        QCOMPARE(qRound(window.width() * 1.05 * base), qRound(1100 * base));
        QCOMPARE(qRound(window.height() * 1.05 * base), qRound(760 * base));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.grab().size(), (QSizeF(1100, 760) * base).toSize());
        setScreenScale(1.0);
        QCOMPARE(window.size(), QSize(1100, 760));
    }

    // The same page in the same space of the app's own pixels, at 1.0 and at 1.3: the second is the
    // first drawn 1.3 times larger.
    void signInPageMatchesInProportion() {
        const QSize space(560, 420);
        ScaledApp s;
        QVERIFY(s.start(1.0, space));
        QTest::qWait(50);
        const QImage at100 = s.view.grab().toImage();
        appDeskScale().set(1.3);
        s.view.resize(space); // the window grows on screen, the page's space stays
        QTest::qWait(50);
        const QImage at130 = s.view.grab().toImage();
        const qreal base = s.base;
        QCOMPARE(at100.size(), (QSizeF(space) * base).toSize());
        QCOMPARE(at130.size(), (QSizeF(space) * 1.3 * base).toSize());
        at100.save(QDir::temp().filePath(QStringLiteral("mivora_signin_100.png")));
        at130.save(QDir::temp().filePath(QStringLiteral("mivora_signin_130.png")));
        const QImage down = at130.scaled(at100.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
        const QImage ref = at100.convertToFormat(QImage::Format_RGB32);
        qint64 diff = 0;
        int inked = 0;
        for (int y = 0; y < ref.height(); ++y) {
            for (int x = 0; x < ref.width(); ++x) {
                const QRgb a = ref.pixel(x, y), b = down.pixel(x, y);
                diff += std::abs(qGray(a) - qGray(b));
                if (qGray(a) < 200) ++inked;
            }
        }
        const double mean = double(diff) / (ref.width() * ref.height());
        // Text and edges differ by antialiasing only; a page laid out differently differs by far more.
        QVERIFY2(mean < 4.0, qPrintable(QString::number(mean)));
        QVERIFY(inked > 500); // the page shows something
    }
};

QZ_TEST(DeskScaleTest)
#include "desk_scale_test.moc"
