// The shell: badge drawing, placement records, language of the tray texts, showing the window.

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QtEndian>
#include <QScopeGuard>
#include <private/qhighdpiscaling_p.h>
#include <qpa/qplatformscreen.h>

#include "qz_test.h"
#include "runner/command_line.h"
#include "runner/host_window.h"
#include "runner/host_utils.h"
#include "runner/shell.h"

using namespace qz;

namespace {

bool isBadgeRed(QRgb px) { return qAlpha(px) > 200 && qRed(px) > 200 && qGreen(px) < 90 && qBlue(px) < 90; }

// Bounding box of the red pixels.
QRect redArea(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isBadgeRed(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

class ShellAttention : public WindowAttention {
public:
    QStringList calls;
    void lift(QWidget*) override { calls << "lift"; }
    void flash(QWidget*) override { calls << "flash"; }
    void stopFlash(QWidget*) override { calls << "stop"; }
};

} // namespace

class ShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        QStandardPaths::setTestModeEnabled(true);
        ProductSettings()->clear();
        ResetShellForTest();
        SetProcessArgumentsForTest({"/usr/bin/mivora"});
    }
    void cleanup() {
        SetWindowAttention(nullptr);
        ResetShellForTest();
        SetProcessArgumentsForTest({});
        ProductSettings()->clear();
    }

    void badgeTexts_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("tip");
        QTest::newRow("0") << 0 << "0" << "Mivora";
        QTest::newRow("7") << 7 << "7" << "Mivora (7)";
        QTest::newRow("99") << 99 << "99" << "Mivora (99)";
        QTest::newRow("150") << 150 << "99+" << "Mivora (150)";
    }
    void badgeTexts() {
        QFETCH(int, count);
        QFETCH(QString, badge);
        QFETCH(QString, tip);
        QCOMPARE(BadgeText(count), badge);
        QCOMPARE(TrayTip(count), tip);
    }

    void setBadge() {
        SetBadge(-3);
        QCOMPARE(Badge(), 0);
        SetBadge(7);
        QCOMPARE(Badge(), 7);
        SetBadge(7);
        QCOMPARE(Badge(), 7);
    }

    // A circle in the lower right for one digit, a pill 1.45 times as wide for two, nothing for 0.
    void badgeShapes() {
        const int size = 64;
        QVERIFY(redArea(TrayIconWithBadge(QIcon(), 0, size)).isNull());

        const QImage one = TrayIconWithBadge(QIcon(), 7, size);
        const QRect circle = redArea(one);
        const int h = int(0.62 * size);
        QVERIFY2(std::abs(circle.width() - h) <= 2 && std::abs(circle.height() - h) <= 2, qPrintable(QString::number(circle.width())));
        QVERIFY(circle.right() >= size - 2 && circle.bottom() >= size - 2);
        QCOMPARE(qAlpha(one.pixel(2, 2)), 0); // the rest stays transparent without a base icon
        // The corner of the circle's box is outside the circle; the digit is white inside.
        QVERIFY(!isBadgeRed(one.pixel(circle.left(), circle.top())));
        bool white = false;
        for (int x = circle.left(); x <= circle.right(); ++x) {
            const QRgb px = one.pixel(x, circle.center().y());
            if (qRed(px) > 230 && qGreen(px) > 230 && qBlue(px) > 230) white = true;
        }
        QVERIFY(white);

        const QRect pill = redArea(TrayIconWithBadge(QIcon(), 42, size));
        QVERIFY(std::abs(pill.width() - int(1.45 * h)) <= 2);
        QVERIFY(std::abs(pill.height() - h) <= 2);
        QVERIFY(pill.right() >= size - 2);

        // A base icon is drawn underneath.
        const QImage onBase = TrayIconWithBadge(ProgramIcon(), 3, size);
        QVERIFY(qAlpha(onBase.pixel(size / 4, size / 4)) > 200);
    }

    // Whatever the count, the text fits inside the badge.
    void badgeTextFits() {
        QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        DrawBadge(p, QRectF(50, 0, 58, 40), 150);
        p.end();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (x >= 49 && x <= 109) continue;
                QCOMPARE(image.pixel(x, y), qRgb(0, 0, 0));
            }
    }

    // Published at every size trays draw (16 to 64), each with the badge drawn at that size: a
    // tray of 22 to 32 pixels never scales a 16-pixel picture up.
    void trayIconAtTraySizes() {
        for (const int count : {0, 7}) {
            const QIcon icon = TrayIcon(count);
            const QList<QSize> sizes = icon.availableSizes();
            for (const int size : {16, 22, 24, 32, 48, 64}) {
                QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
                const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
                QCOMPARE(image.size(), QSize(size, size));
                const QRect red = redArea(image);
                if (count == 0) {
                    QVERIFY(red.isNull());
                    continue;
                }
                // The badge is drawn for this size, not a smaller one scaled up.
                QVERIFY2(std::abs(red.height() - int(0.62 * size)) <= 2, qPrintable(QString::number(size)));
                QVERIFY(red.right() >= size - 2 && red.bottom() >= size - 2);
            }
        }
    }

    void placementRecord() {
        const QRect rect(100, 80, 900, 700);
        const QByteArray record = EncodePlacement(rect, 3, false);
        QCOMPARE(record.size(), 44);
        QCOMPARE(qFromLittleEndian<qint32>(record.constData()), 44);
        QCOMPARE(qFromLittleEndian<qint32>(record.constData() + 36), 1000); // right = left + width
        QRect back;
        bool maximized = false;
        QVERIFY(DecodePlacement(record, &back, &maximized));
        QCOMPARE(back, rect);
        QVERIFY(maximized);
        QVERIFY(DecodePlacement(EncodePlacement(rect, 2, true), &back, &maximized));
        QVERIFY(maximized);
        QVERIFY(DecodePlacement(EncodePlacement(rect, 1, false), &back, &maximized));
        QVERIFY(!maximized);
    }

    void placementRejects_data() {
        QTest::addColumn<QByteArray>("record");
        const QByteArray good = EncodePlacement(QRect(100, 80, 900, 700), 1, false);
        QByteArray badLength = good;
        qToLittleEndian<qint32>(40, badLength.data());
        QTest::newRow("short") << good.left(40);
        QTest::newRow("long") << (good + "x");
        QTest::newRow("length field") << badLength;
        QTest::newRow("monitor gone") << EncodePlacement(QRect(-30000, -30000, 900, 700), 1, false);
        QTest::newRow("empty rectangle") << EncodePlacement(QRect(100, 80, 0, 700), 1, false);
        QTest::newRow("nothing") << QByteArray();
    }
    void placementRejects() {
        QFETCH(QByteArray, record);
        QRect rect(1, 2, 3, 4);
        bool maximized = false;
        QVERIFY(!DecodePlacement(record, &rect, &maximized));
        QCOMPARE(rect, QRect(1, 2, 3, 4));
    }

    // Saved while visible, never while hidden; a malformed value leaves the start position.
    void placementRoundTrip() {
        QMainWindow window;
        InitShell(&window, {});
        window.setGeometry(120, 90, 800, 600);
        SavePlacement(); // hidden: nothing saved
        QVERIFY(!ProductSettings()->contains("Window"));
        ShowMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(130, 100, 520, 410);
        SavePlacement();
        QCOMPARE(ProductSettings()->value("Window").toByteArray().size(), 44);
        ShutdownShell();

        QMainWindow next;
        next.setGeometry(5, 5, 600, 500);
        RestorePlacement(&next);
        QCOMPARE(next.geometry(), QRect(130, 100, 520, 410));
        QVERIFY(!next.isVisible());

        ProductSettings()->setValue("Window", QByteArray("junk"));
        QMainWindow third;
        third.setGeometry(5, 5, 600, 500);
        RestorePlacement(&third);
        QCOMPARE(third.geometry(), QRect(5, 5, 600, 500));
    }

    // The app scales the screens while it runs: the record keeps the screen's own pixels, so the
    // window comes back at the same place and size on screen, not smaller by the scale.
    void placementKeepsScreenPixels() {
        QScreen* screen = QGuiApplication::primaryScreen();
        QMainWindow window;
        InitShell(&window, {});
        ShowMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHighDpiScaling::setScreenFactor(screen, 1.25);
        window.setGeometry(80, 60, 400, 300);
        SavePlacement();
        ShutdownShell();
        QHighDpiScaling::setScreenFactor(screen, 1.0);
        QMainWindow next;
        RestorePlacement(&next);
        QCOMPARE(next.geometry(), QRect(100, 75, 500, 375));
    }

    // A remembered rectangle is fitted into the screen's available area as the first placement is.
    void fitIntoArea_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("fitted");
        const QRect laptop(0, 0, 1440, 860); // 1440 x 900 less a panel
        QTest::newRow("fits: stays") << QRect(100, 50, 1100, 760) << laptop << QRect(100, 50, 1100, 760);
        QTest::newRow("too tall") << QRect(100, 20, 1100, 944) << laptop << QRect(100, 0, 1100, 860);
        QTest::newRow("too large both ways") << QRect(-50, -50, 2200, 1888) << laptop << QRect(0, 0, 1440, 860);
        QTest::newRow("hangs off the right") << QRect(1000, 100, 800, 600) << laptop << QRect(640, 100, 800, 600);
        QTest::newRow("above a panel at the top") << QRect(10, 0, 800, 600) << QRect(0, 32, 1440, 868) << QRect(10, 32, 800, 600);
        QTest::newRow("second screen") << QRect(1500, 100, 1000, 1200) << QRect(1440, 0, 1920, 1040) << QRect(1500, 0, 1000, 1040);
    }
    void fitIntoArea() {
        QFETCH(QRect, rect);
        QFETCH(QRect, area);
        QFETCH(QRect, fitted);
        QCOMPARE(FitIntoArea(rect, area), fitted);
    }

    // At 200 % a record from a larger screen or scale comes back inside the screen, not past its
    // bottom where the page's tabs would be cut off.
    void restoredPlacementFitsTheScreen() {
        QScreen* screen = QGuiApplication::primaryScreen();
        const auto unscale = qScopeGuard([screen] { QHighDpiScaling::setScreenFactor(screen, 1.0); });
        QHighDpiScaling::setScreenFactor(screen, 2.0);
        const QRect native = screen->handle()->availableGeometry();
        ProductSettings()->setValue("Window", EncodePlacement(QRect(native.left() + 40, native.top() + 20, native.width(),
                                                                    native.height() + 44), 1, false));
        QMainWindow window;
        InitShell(&window, {});
        RestorePlacement(&window);
        const QRect work = screen->availableGeometry();
        QVERIFY2(work.contains(window.geometry()), qPrintable(QString("%1,%2 %3x%4 in %5x%6").arg(window.x()).arg(window.y())
                                                                  .arg(window.width()).arg(window.height())
                                                                  .arg(work.width()).arg(work.height())));
        QCOMPARE(window.size(), work.size());
        // Remembered maximized: the size it comes back to from maximized is fitted as well.
        ProductSettings()->setValue("Window", EncodePlacement(QRect(0, 0, native.width() * 2, native.height() * 2), 3, false));
        QMainWindow maximized;
        RestorePlacement(&maximized);
        QVERIFY(work.contains(maximized.geometry()));
    }

    void shellTexts_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("open");
        QTest::newRow("Simplified (China)") << "zh_CN" << "打开 Mivora";
        QTest::newRow("Simplified (Singapore)") << "zh_SG" << "打开 Mivora";
        QTest::newRow("Traditional (Hong Kong)") << "zh_HK" << "開啟 Mivora";
        QTest::newRow("Traditional (Taiwan)") << "zh_TW" << "開啟 Mivora";
        QTest::newRow("Traditional (Macao)") << "zh_MO" << "開啟 Mivora";
        QTest::newRow("Japanese") << "ja_JP" << "Mivora を開く";
        QTest::newRow("German") << "de_DE" << "Open Mivora";
        QTest::newRow("C") << "C" << "Open Mivora";
    }
    void shellTexts() {
        QFETCH(QString, locale);
        QFETCH(QString, open);
        QCOMPARE(ShellText("open", locale), open);
        QVERIFY(!ShellText("quit", locale).isEmpty());
        QVERIFY(ShellText("tipTitle", locale).size() <= 63);
        QVERIFY(ShellText("tipText", locale).size() <= 255);
        // Trays sit at the top or the bottom, left or right, by desktop: the notice names none.
        const QString tip = ShellText("tipText", locale);
        for (const char* corner : {"bottom right", "右下"}) QVERIFY2(!tip.contains(QString::fromUtf8(corner)), qPrintable(tip));
        QVERIFY2(tip.contains("Mivora"), qPrintable(tip));
    }

    void firstFrame() {
        QMainWindow window;
        InitShell(&window, {});
        ShowOnFirstFrame(&window);
        QVERIFY(window.isVisible());
        window.hide();
        ShowOnFirstFrame(&window); // only the first frame shows it
        QVERIFY(!window.isVisible());
        ShowMainWindow();
        QVERIFY(window.isVisible());
    }

    // An incoming call while another window has the focus: the window comes up or, already up,
    // is lifted above the others, without taking the focus, and asks for attention either way.
    void incomingCallLiftsTheWindow() {
        ShellAttention attention;
        SetWindowAttention(&attention);
        QMainWindow window;
        InitShell(&window, {});
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        RaiseForIncomingCall();
        QVERIFY(window.isVisible());
        QCOMPARE(attention.calls, QStringList({"lift", "flash"}));
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        RaiseForIncomingCall();
        QCOMPARE(attention.calls, QStringList({"lift", "flash", "lift", "flash"}));
        StopFlash();
        QCOMPARE(attention.calls.last(), QString("stop"));
        ShutdownShell();
    }

    void autostartStaysHidden() {
        SetProcessArgumentsForTest({"/usr/bin/mivora", "--AUTOSTART"});
        QMainWindow window;
        InitShell(&window, {});
        ShowOnFirstFrame(&window);
        QVERIFY(!window.isVisible());
        ShowMainWindow(); // the tray or a later instance brings it up
        QVERIFY(window.isVisible());
    }

    // A saved maximized window comes back maximized at the first frame.
    void maximizedComesBackMaximized() {
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        ProductSettings()->setValue("Window", EncodePlacement(avail.adjusted(50, 50, -50, -50), 3, false));
        QMainWindow window;
        InitShell(&window, {});
        RestorePlacement(&window);
        ShowOnFirstFrame(&window);
        QVERIFY(window.isMaximized());
    }

    // What a later instance's command line does here: "--autostart" alone leaves the window where
    // it is, a link goes to the callback either way, anything else brings the window up.
    void secondInstance_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("link");
        QTest::newRow("autostart") << "mivora --autostart" << false << "";
        QTest::newRow("autostart with a link") << "mivora --AUTOSTART \"mivora:chat?id=1\"" << false << "mivora:chat?id=1";
        QTest::newRow("plain start") << "mivora" << true << "";
        QTest::newRow("link") << "/usr/bin/mivora Mivora:x" << true << "Mivora:x";
        QTest::newRow("only the first link") << "mivora mivora:a mivora:b" << true << "mivora:a";
        QTest::newRow("not a link") << "mivora mivoraX:a --autostartX" << true << "";
    }
    void secondInstance() {
        QFETCH(QString, commandLine);
        QFETCH(bool, shown);
        QFETCH(QString, link);
        QMainWindow window;
        QStringList links;
        InitShell(&window, [&links](const QString& l) { links << l; });
        HandleSecondInstance(commandLine);
        QCOMPARE(window.isVisible(), shown);
        QCOMPARE(links, link.isEmpty() ? QStringList() : QStringList{link});
    }

    // With a tray, closing hides the window and keeps it running; the notice that says so comes
    // once ever, in the desktop's language.
    void closeToTrayTellsOnce() {
        QStringList notices;
        SetTrayStandInForTest([&notices](const QString& title, const QString& text) { notices << title + "|" + text; });
        QMainWindow window;
        InitShell(&window, {});
        ShowMainWindow();
        QVERIFY(window.isVisible());
        QVERIFY(ShellCloseRequested());
        QVERIFY(!window.isVisible());
        const QString locale = QLocale::system().name();
        QCOMPARE(notices, QStringList({ShellText("tipTitle", locale) + "|" + ShellText("tipText", locale)}));
        QCOMPARE(ProductSettings()->value("TrayTipShown").toInt(), 1);
        ShowMainWindow();
        QVERIFY(ShellCloseRequested());
        QCOMPARE(notices.size(), 1);
        QVERIFY(ProductSettings()->contains("Window")); // saved while it was still visible
    }

    // "Quit" clicked in the tray's menu: the menu is done with its click before the program ends,
    // which then ends as a later "--quit" does (the placement saved, the window put away).
    void trayQuitEndsAfterTheMenu() {
        SetTrayStandInForTest([](const QString&, const QString&) {});
        QMainWindow window;
        InitShell(&window, {});
        ShowMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPointer<QMenu> menu = TrayMenuForTest();
        QVERIFY(menu);
        QAction* quit = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == ShellText("quit", QLocale::system().name())) quit = a;
        QVERIFY(quit);
        menu->popup(QPoint(40, 40));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(quit).center());
        QVERIFY2(menu, "the menu was deleted while it handled its own click");
        QVERIFY(window.isVisible());
        QVERIFY(QTest::qWaitFor([&] { return !window.isVisible(); }));
        QVERIFY(ProductSettings()->contains("Window"));
        QVERIFY(menu);
        ShutdownShell();
        QVERIFY(!menu);
    }

    // No tray on this desktop: closing must not strand a hidden window.
    void closeWithoutTrayQuits() {
        QMainWindow window;
        InitShell(&window, {});
        ShowMainWindow();
        QVERIFY(!TrayIconAdded());
        QVERIFY(!ShellCloseRequested());
    }
};

QZ_TEST(ShellTest)
#include "shell_test.moc"
