/*
 * Tests the kit's palette, its centre toast and its painting from cached pictures. The palette
 * tests set the theme and compare exact ARGB values, or feed names to the avatar rules. The toast
 * tests move a fake clock instead of waiting and read back the text on show. The painting tests
 * draw the same thing directly and through the kit, then compare pixels. Theme, toast filter and
 * link opener are shared by the tests and outlive a test function, so a test that needs a known
 * state has to set it first.
 */
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "qz_test.h"
#include "kit/kx_style.h"
#include "kit/kx_style_text.h"
#include "kit/kx_style_dialogs.h"
#include "base/l10n.h"

using namespace qz;

// The palette answers for the brightness of the asking view.
class KxPaletteTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every data row as well as every plain test. It is needed because colours() and
    // the theme switch test both end with the shared theme light, while
    // pinnedBrightnessOfASubtree() relies on dark.
    void init() { KxTheme::instance()->setDark(true); }
    void colours_data();
    void colours();
    void switchingThemeRepaintsAndAnswersAnew();
    void pinnedBrightnessOfASubtree();
    void avatarColour_data();
    void avatarColour();
    void initial_data();
    void initial();
};

using Getter = QColor (*)(const QWidget*);
// The getters travel through the test table as QVariants, so the function pointer type has to be
// known to the meta-type system.
Q_DECLARE_METATYPE(Getter)

void KxPaletteTest::colours_data() {
    // Qt Test checks each cell against the type of its column. That is why the cells are converted
    // explicitly: 0x14FFFFFF fits a plain int and would not match a QRgb column without QRgb(...).
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<QRgb>("dark");
    QTest::addColumn<QRgb>("light");
    QTest::newRow("ink") << Getter(&Kx::ink) << QRgb(0xFFF2F4F5) << QRgb(0xFF222222);
    QTest::newRow("sub") << Getter(&Kx::sub) << QRgb(0xFF708499) << QRgb(0xFF707579);
    QTest::newRow("surface") << Getter(&Kx::surface) << QRgb(0xFF17212B) << QRgb(0xFFFFFFFF);
    // The dark line is translucent white, alpha 0x14 or 20 of 255, while the light one is opaque.
    // The comparison uses rgba() so that a lost alpha shows up.
    QTest::newRow("line") << Getter(&Kx::line) << QRgb(0x14FFFFFF) << QRgb(0xFFE6E6E6);
    QTest::newRow("field") << Getter(&Kx::field) << QRgb(0xFF242F3D) << QRgb(0xFFF0F2F5);
    QTest::newRow("pick") << Getter(&Kx::pick) << QRgb(0xFF2B5278) << QRgb(0xFFE8F4FD);
    QTest::newRow("hover") << Getter(&Kx::hover) << QRgb(0xFF202B36) << QRgb(0xFFF4F4F5);
    QTest::newRow("raised card") << Getter(&Kx::raisedCard) << QRgb(0xFF1C2733) << QRgb(0xFFFFFFFF);
    QTest::newRow("own bubble") << Getter(&Kx::ownBubble) << QRgb(0xFF2B5278) << QRgb(0xFFEEFFDE);
    QTest::newRow("other bubble") << Getter(&Kx::otherBubble) << QRgb(0xFF182533) << QRgb(0xFFFFFFFF);
    QTest::newRow("wallpaper") << Getter(&Kx::wallpaper) << QRgb(0xFF0E1621) << QRgb(0xFFE6EBF0);
}

// A null widget has no ancestors to ask, so the getter answers from the global theme. Both
// brightnesses are read in one row, which shows that an answer is not kept from before the switch.
void KxPaletteTest::colours() {
    QFETCH(Getter, getter);
    QFETCH(QRgb, dark);
    QFETCH(QRgb, light);
    KxTheme::instance()->setDark(true);
    QCOMPARE(getter(nullptr).rgba(), dark);
    KxTheme::instance()->setDark(false);
    QCOMPARE(getter(nullptr).rgba(), light);
    // The fixed colours do not move.
    QCOMPARE(Kx::accent().rgba(), QRgb(0xFF3390EC));
    QCOMPARE(Kx::danger().rgba(), QRgb(0xFFE53935));
    QCOMPARE(Kx::wallpaperDots().rgba(), QRgb(0x22FFFFFF));
}

void KxPaletteTest::switchingThemeRepaintsAndAnswersAnew() {
    // The spy is created after init() has set the dark theme, so the count covers only the
    // switches made here.
    QSignalSpy spy(KxTheme::instance(), &KxTheme::changed);
    QWidget w;
    QVERIFY(Kx::darkOf(&w));
    KxTheme::instance()->setDark(false);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!Kx::darkOf(&w));
    KxTheme::instance()->setDark(false); // no change, no signal
    QCOMPARE(spy.count(), 1);
}

// The property sits on the outer widget only. The inner one must find it through its parent and
// answer light, while a query without a widget still gets the dark global theme.
void KxPaletteTest::pinnedBrightnessOfASubtree() {
    QWidget outer;
    auto* inner = new QWidget(&outer);
    outer.setProperty(Kx::kDarkProperty, false);
    QCOMPARE(Kx::ink(inner).rgba(), QRgb(0xFF222222));
    QCOMPARE(Kx::ink(nullptr).rgba(), QRgb(0xFFF2F4F5));
}

// The index is the sum of the name's UTF-16 code units modulo 7, the number of avatar colours, so
// it is a valid list position for any name.
void KxPaletteTest::avatarColour_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("empty is red") << QString() << 0;
    QTest::newRow("a: 97 mod 7") << QStringLiteral("a") << 6;
    // 97 + 98 = 195 and 195 mod 7 = 6, the same index as for "a" alone.
    QTest::newRow("ab: (97+98) mod 7") << QStringLiteral("ab") << (97 + 98) % 7;
    QTest::newRow("cjk") << QStringLiteral("李") << int(QChar(u'李').unicode() % 7);
    // Code units, not code points: the two halves of the pair count one by one.
    QTest::newRow("surrogates") << QStringLiteral("😀") << int((0xD83D % 7 + 0xDE00) % 7);
}

void KxPaletteTest::avatarColour() {
    QFETCH(QString, name);
    QFETCH(int, index);
    QCOMPARE(Kx::avatarIndex(name), index);
    QCOMPARE(Kx::avatarColor(name), Kx::avatarColors().at(index));
    QCOMPARE(Kx::avatarColors().size(), 7);
    QCOMPARE(Kx::avatarColors().first().rgba(), QRgb(0xFFE17076));
}

// The initial is the first user-visible character after trimming, in upper case, with "?" when
// nothing is left. Taking the first code unit instead would break the rows from the combining mark
// to the flag.
void KxPaletteTest::initial_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::newRow("empty") << QString() << QStringLiteral("?");
    QTest::newRow("blanks") << QStringLiteral("  \t ") << QStringLiteral("?");
    QTest::newRow("trimmed latin") << QStringLiteral("  bob") << QStringLiteral("B");
    QTest::newRow("accented lower case") << QStringLiteral("émile") << QStringLiteral("É");
    QTest::newRow("combining mark") << QStringLiteral("e\u0301ric") << QStringLiteral("E\u0301");
    QTest::newRow("emoji") << QStringLiteral("😀 smile") << QStringLiteral("😀");
    // A flag is two regional indicators, each a surrogate pair, so four code units have to stay
    // together and the x is left out.
    QTest::newRow("flag") << QStringLiteral("🇨🇳x") << QStringLiteral("🇨🇳");
    QTest::newRow("cjk") << QStringLiteral("李雷") << QStringLiteral("李");
}

void KxPaletteTest::initial() {
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QCOMPARE(Kx::initial(name), initial);
}

QZ_TEST(KxPaletteTest)

// The centre toast: newest replaces, 1400 ms of life, no queue, clicks pass through.
class KxToastTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void livesFourteenHundredMs();
    void newestReplacesWithoutQueue();
    void cancellationLeavesTheShownToast();
    void blankTextShowsNothing();
    void showsAboveADialogAndLetsClicksThrough();
    void followsTheTheme();
    void rawFailuresBecomeFriendlyTexts();
    void callbackFailuresAreLogged();

private:
    FakeClock* clock_ = nullptr;
    QWidget* window_ = nullptr;
};

// Gives each test its own clock and window. The window must really be exposed, since later tests
// grab its pixels and click in it.
void KxToastTest::init() {
    clock_ = new FakeClock;
    window_ = new QWidget;
    window_->resize(600, 400);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    setToastTextFilter([](const QString& s) { return s.contains(QLatin1String("cancel")) ? QString() : s.trimmed(); });
}

void KxToastTest::cleanup() {
    // The window goes before the clock, so the clock still exists while the toast's widgets are
    // torn down. Tests that expect an empty text at their start depend on no toast being carried
    // over.
    delete window_;
    delete clock_;
}

void KxToastTest::livesFourteenHundredMs() {
    showCenterToast(window_, QStringLiteral("已复制"));
    QCOMPARE(centerToastText(), QStringLiteral("已复制"));
    // Stops one millisecond short of the end, so that both sides of the 1400 ms limit are checked.
    clock_->advance(1399);
    QCOMPARE(centerToastText(), QStringLiteral("已复制"));
    clock_->advance(1);
    QCOMPARE(centerToastText(), QString());
}

// The requests come at 0, 100 and 200 ms. The first two would have ended at 1400 and 1500, yet
// "three" must still stand at 1599 and go at 1600, so an older request's timer may not close a
// newer toast.
void KxToastTest::newestReplacesWithoutQueue() {
    showCenterToast(window_, QStringLiteral("one"));
    clock_->advance(100);
    showCenterToast(window_, QStringLiteral("two"));
    clock_->advance(100);
    showCenterToast(window_, QStringLiteral("three"));
    QCOMPARE(centerToastText(), QStringLiteral("three"));
    // 1400 ms after the third request, and nothing of the first two comes back.
    clock_->advance(1399);
    QCOMPARE(centerToastText(), QStringLiteral("three"));
    clock_->advance(1);
    QCOMPARE(centerToastText(), QString());
    clock_->advance(5000);
    QCOMPARE(centerToastText(), QString());
    // Two in the same millisecond: the second's text is on show.
    showCenterToast(window_, QStringLiteral("a"));
    showCenterToast(window_, QStringLiteral("b"));
    QCOMPARE(centerToastText(), QStringLiteral("b"));
}

void KxToastTest::cancellationLeavesTheShownToast() {
    showCenterToast(window_, QStringLiteral("saved"));
    clock_->advance(1000);
    // The filter from init() turns this into an empty text. Such a request must neither hide
    // "saved" nor restart its time: 1000 + 400 ms after the first request the toast ends.
    showCenterToast(window_, QStringLiteral("user cancelled"));
    QCOMPARE(centerToastText(), QStringLiteral("saved"));
    // Its timer kept running from the first request.
    clock_->advance(400);
    QCOMPARE(centerToastText(), QString());
}

void KxToastTest::blankTextShowsNothing() {
    showCenterToast(window_, QStringLiteral("   "));
    QCOMPARE(centerToastText(), QString());
    showCenterToast(nullptr, QStringLiteral("no window"));
    QCOMPARE(centerToastText(), QString());
}

void KxToastTest::showsAboveADialogAndLetsClicksThrough() {
    // The task is kept and awaited only at the end, so the dialog stays open while the toast is
    // shown over it.
    auto task = showKxConfirm(window_, QStringLiteral("body"), QStringLiteral("OK"), QStringLiteral("Title"));
    auto* dialog = window_->findChild<KxDialog*>();
    QVERIFY(dialog);
    showCenterToast(window_, QStringLiteral("over the dialog"));
    auto* host = window_->findChild<QWidget*>(QStringLiteral("kxCenterToast"));
    QVERIFY(host);
    QVERIFY(host->isVisible());
    // Qt keeps sibling widgets in stacking order in the children list, so the last child is the
    // topmost one.
    QCOMPARE(window_->children().last(), host); // stacked above the dialog
    QVERIFY(host->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A click in the middle of the window reaches the dialog, not the toast.
    QWidget* under = window_->childAt(window_->rect().center());
    QVERIFY(under != host);
    // The dialog still answers its buttons.
    QTest::mouseClick(dialog->buttons().last(), Qt::LeftButton);
    QCOMPARE(QZ_AWAIT(std::move(task)), true);
}

void KxToastTest::followsTheTheme() {
    KxTheme::instance()->setDark(true);
    showCenterToast(window_, QStringLiteral("主题"));
    clock_->advance(200); // past the fade-in
    // Both grabs show the same toast with no clock step between them, so the box has to take the
    // new colours at once and not only on the next request.
    const QImage dark = window_->grab().toImage();
    KxTheme::instance()->setDark(false);
    const QImage light = window_->grab().toImage();
    // Two points away from the centre are sampled and one match is enough, so that a glyph under
    // one of them does not decide the result.
    const QPoint c = window_->rect().center();
    // The box is inverted against the theme: light box in the dark theme, dark box in the light.
    QVERIFY(qGray(dark.pixel(c + QPoint(0, 16))) > 128 || qGray(dark.pixel(c + QPoint(30, 0))) > 128);
    QVERIFY(qGray(light.pixel(c + QPoint(0, 16))) < 128 || qGray(light.pixel(c + QPoint(30, 0))) < 128);
    KxTheme::instance()->setDark(true);
    // With KX_GRAB_DIR set, the two pictures are also saved there for viewing. The test's result
    // does not depend on it.
    if (const QByteArray dir = qgetenv("KX_GRAB_DIR"); !dir.isEmpty()) {
        dark.save(QString::fromLocal8Bit(dir) + QStringLiteral("/toast_dark.png"));
        light.save(QString::fromLocal8Bit(dir) + QStringLiteral("/toast_light.png"));
    }
}

void KxToastTest::rawFailuresBecomeFriendlyTexts() {
    // The filter of the app: every text passes the friendly-error mapping once more.
    qzApplyLang(QzLang::zh);
    // An empty function brings back the default mapping. The filter from init() would pass the
    // timeout message through unchanged.
    setToastTextFilter({});
    showCenterToast(window_, QStringLiteral("connection timed out"));
    QCOMPARE(centerToastText(), QStringLiteral("请求超时，请稍后再试"));
    // A cancellation shows nothing and leaves the toast on show.
    showCenterToast(window_, QStringLiteral("cancelled"));
    QCOMPARE(centerToastText(), QStringLiteral("请求超时，请稍后再试"));
    showCenterToast(window_, QStringLiteral("已复制"));
    QCOMPARE(centerToastText(), QStringLiteral("已复制"));
}

// A callback the kit calls that throws: the kit goes on, and the failure is logged, not dropped.
void KxToastTest::callbackFailuresAreLogged() {
    // The expected warning must be announced before the call that causes it. Qt Test fails the
    // test if the message never arrives, so this line is the actual check for the log entry.
    QTest::ignoreMessage(QtWarningMsg, "mivora: toast filter failed: no table");
    setToastTextFilter([](const QString&) -> QString { throw std::runtime_error("no table"); });
    showCenterToast(window_, QStringLiteral("x"));
    QCOMPARE(centerToastText(), QString());
    QTest::ignoreMessage(QtWarningMsg, "mivora: link opener failed with an unknown exception");
    // An int is no std::exception, so this takes the path where no what() text is available.
    setKxLinkOpener([](const QString&) { throw 42; });
    kxOpenLink(QStringLiteral("https://mivora.test/"));
    setKxLinkOpener([](const QString&) {});
}

QZ_TEST(KxToastTest)

// Shadows and reaction emoji are painted from pictures made once; a copy must look like the
// drawing it stands for wherever it lands, also between pixels and at a pixel ratio of 2.
class KxPaintCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shadowCopyMatchesTheRings_data() {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<qreal>("drop");
        QTest::newRow("whole pixels") << QPointF(10, 10) << 1.0 << 2.0;
        QTest::newRow("between pixels") << QPointF(10.5, 7.25) << 1.0 << 1.5;
        QTest::newRow("ratio 2, between") << QPointF(3.3, 9.75) << 2.0 << 1.5;
    }
    void shadowCopyMatchesTheRings() {
        QFETCH(QPointF, at);
        QFETCH(qreal, dpr);
        QFETCH(qreal, drop);
        const QRectF r(at, QSizeF(40.5, 40.5));
        const QColor ring(0, 0, 0, 40);
        const auto canvas = [dpr] {
            // At ratio 2 the image has 160 x 160 device pixels but is still painted in 80 x 80
            // logical units.
            QImage img((QSizeF(80, 80) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
            img.fill(QColor(0xFFEEF0F2));
            return img;
        };
        QImage expected = canvas();
        {
            // The inner block ends the painter before the image is read or copied; the same holds
            // for the other painter blocks.
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(ring);
            // Draws the reference: three shapes grown by 3, 2 and 1 and moved down by the drop.
            // Where they overlap the colour adds up, so the shadow is densest inside and fades
            // outwards.
            for (int i = 3; i >= 1; --i) p.drawRoundedRect(r.translated(0, drop).adjusted(-i, -i, i, i), 20.25 + i, 20.25 + i);
        }
        for (int pass = 0; pass < 2; ++pass) { // made, then copied from the cache
            QImage shown = canvas();
            {
                QPainter p(&shown);
                p.translate(0.5, 0); // a translated painter lands the copy in the same place
                // The shift of -0.5 cancels the painter's translation, so the copy must land
                // exactly on the reference. A cache that ignored the painter's transform would be
                // half a pixel off.
                kxPaintShadow(p, r.translated(-0.5, 0), 20.25, ring, 3, drop);
            }
            int worst = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                }
            // Up to 2 of 255 levels per channel are allowed, because blending one finished picture
            // rounds differently from blending three rings in turn.
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("pass %1: %2").arg(pass).arg(worst)));
        }
    }
    void emojiCopyStandsWhereTheTextWould() {
        QImage drawn(60, 30, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        // Taken while the image is still blank. Painting on drawn detaches it, so this stays white
        // and each pass starts from a clean copy.
        QImage copied = drawn;
        const QRectF r(5, 2, 50, 26);
        {
            QPainter p(&drawn);
            p.setFont(Kx::font(16));
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("👍"));
        }
        for (int pass = 0; pass < 2; ++pass) {
            QImage img = copied;
            {
                QPainter p(&img);
                kxPaintEmoji(p, r, QStringLiteral("👍"), 16, Qt::black);
            }
            // Same glyph, same place (within a pixel's rounding of the centre line).
            const auto inkBox = [](const QImage& i) {
                QRect box;
                for (int y = 0; y < i.height(); ++y)
                    for (int x = 0; x < i.width(); ++x)
                        if (i.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
                return box;
            };
            const QRect a = inkBox(drawn), b = inkBox(img);
            // Without this, a font lacking the glyph could leave both images blank, and two empty
            // boxes would compare as equal.
            QVERIFY(!a.isEmpty());
            QCOMPARE(b.size(), a.size());
            QVERIFY2((a.topLeft() - b.topLeft()).manhattanLength() <= 1, qPrintable(QStringLiteral("%1,%2").arg(b.x() - a.x()).arg(b.y() - a.y())));
        }
        // The width must equal the font's own advance, so that layout measured by either one
        // agrees.
        QCOMPARE(kxEmojiWidth(QStringLiteral("👍"), 16), QFontMetricsF(Kx::font(16)).horizontalAdvance(QStringLiteral("👍")));
    }
};

QZ_TEST(KxPaintCacheTest)

#include "kx_style_test.moc"
