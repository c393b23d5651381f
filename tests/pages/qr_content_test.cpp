// What a foreign QR code holds, and the sheet that shows it: kinds by prefix in any case, the
// key-value and vCard readers, a phone number with a bad escape, links shown exactly as the
// browser gets them, and the sheet's copy and open buttons driven with clicks.

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>

#include "base/l10n.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "pages/qr_content.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

using Rows = QList<QPair<QString, QString>>;
// The alias keeps the comma of QPair<QString, QString> out of the macro argument, here and in
// QFETCH(Rows, rows); a comma there would split it into two arguments.
Q_DECLARE_METATYPE(Rows)

namespace {

// Catches what the desktop's launcher would be given.
class Browser : public QObject {
    Q_OBJECT
public:
    // Each data row of sheet() makes its own Browser, so an empty list means nothing was launched
    // in that row.
    QList<QUrl> opened;
public slots:
    // Has to stay a slot with this name: QDesktopServices finds it through the string "open"
    // passed in sheet(), so a rename compiles but no longer matches.
    void open(const QUrl& url) { opened << url; }
};

// Skips sheets that are closing or hidden, since a closed sheet can remain a child of the window
// for a while. Null means none is up, which lets callers poll it with waitUntil.
KxOverlay* shownSheet(QWidget* window) {
    for (auto* s : window->findChildren<KxOverlay*>(QStringLiteral("QrContentSheet")))
        if (!s->closing() && s->isVisible()) return s;
    return nullptr;
}

} // namespace

// kinds() checks the reader alone, against literal results; sheet() then takes the reader's
// copyText as its expected value, so a wrong result there shows up in kinds() first.
class QrContentTest : public QObject {
    Q_OBJECT
private slots:
    // The expected titles, row labels and button texts are Chinese literals, so the language must
    // be set before any test runs.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // A row label is empty where the content is a single value; kinds with several fields label
    // each one.
    void kinds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("copy");
        // Holds a non-breaking hyphen, U+2011; the titles are compared exactly, so a plain hyphen
        // would fail.
        const QString wifi = QStringLiteral("Wi\u2011Fi");
        // Scheme and host come out in lower case, while path and query keep their spelling.
        QTest::newRow("link by scheme, upper case") << "HTTPS://Example.com/a?b=1" << "网址" << Rows{{"", "https://example.com/a?b=1"}}
                                                    << "https://example.com/a?b=1";
        QTest::newRow("space after a scheme is text") << "http://a.com/x y" << "文字" << Rows{{"", "http://a.com/x y"}} << "http://a.com/x y";
        QTest::newRow("bare file name with two letters") << "notes.md" << "网址" << Rows{{"", "https://notes.md"}} << "https://notes.md";
        // The host turns into punycode and the invisible marks into percent escapes: U+200B
        // becomes %E2%80%8B and U+202E becomes %E2%80%AE, so both can be seen in the sheet.
        QTest::newRow("IDN host and hidden marks encoded") << QStringLiteral("https://b\u00FCcher.de/\u200Bpay\u202E")
                                                           << "网址" << Rows{{"", "https://xn--bcher-kva.de/%E2%80%8Bpay%E2%80%AE"}}
                                                           << "https://xn--bcher-kva.de/%E2%80%8Bpay%E2%80%AE";
        QTest::newRow("wifi without T") << "WIFI:S:Home;;" << wifi << Rows{{"网络名称", "Home"}, {"加密方式", "无密码"}} << "Home";
        // The escaped semicolon does not end the value: "se\;cret " reads as "se;cret ", trailing
        // space included. With a password present, that is what gets copied, not the network name.
        QTest::newRow("wifi with password, hidden TRUE, lower keys") << "wifi:t:wpa;s:Cafe;p:se\\;cret ;h:TRUE;;" << wifi
                                                                     << Rows{{"网络名称", "Cafe"}, {"加密方式", "WPA"}, {"密码", "se;cret "}, {"隐藏网络", "是"}}
                                                                     << "se;cret ";
        // Only a true H adds the hidden row. With neither password nor name to copy, the whole raw
        // text is used.
        QTest::newRow("wifi, nopass, H other, no S") << "WIFI:T:nopass;H:yes;;" << wifi << Rows{{"网络名称", ""}, {"加密方式", "无密码"}}
                                                     << "WIFI:T:nopass;H:yes;;";
        QTest::newRow("wifi, first key wins") << "WIFI:S:one;S:two;;" << wifi << Rows{{"网络名称", "one"}, {"加密方式", "无密码"}} << "one";
        QTest::newRow("phone, escaped, plus kept") << "tel:+86%20138 0000" << "电话号码" << Rows{{"", "+86 138 0000"}} << "+86 138 0000";
        // One bad escape leaves the whole number undecoded; nothing is decoded in part.
        QTest::newRow("phone with a bad escape") << "TEL:12%G4%" << "电话号码" << Rows{{"", "12%G4%"}} << "12%G4%";
        QTest::newRow("phone, escape of no UTF-8") << "TEL:%FF1" << "电话号码" << Rows{{"", "%FF1"}} << "%FF1";
        // In the query a plus means a space, unlike in a phone number.
        QTest::newRow("mail") << "MAILTO:a@b.cn?subject=Hi+there&body=x%20y" << "电子邮件"
                              << Rows{{"收件人", "a@b.cn"}, {"主题", "Hi there"}, {"内容", "x y"}} << "a@b.cn";
        QTest::newRow("mail, unparsable") << "mailto:a b@c" << "电子邮件" << Rows{{"收件人", "a b@c"}} << "a b@c";
        // Only the first colon after the number separates, so the body keeps its own.
        QTest::newRow("smsto, number and body") << "SMSTO:10086:hello: you" << "短信" << Rows{{"号码", "10086"}, {"内容", "hello: you"}} << "10086";
        QTest::newRow("sms, body in query") << "sms:10086?body=hi%21" << "短信" << Rows{{"号码", "10086"}, {"内容", "hi!"}} << "10086";
        // Altitude and query are dropped and the spaces around the two numbers trimmed.
        QTest::newRow("geo") << "GEO:39.9 , 116.4,10?q=x" << "地理位置" << Rows{{"经纬度", "39.9, 116.4"}} << "39.9, 116.4";
        QTest::newRow("geo, one number keeps the query") << "geo:39.9?z=3" << "地理位置" << Rows{{"经纬度", "39.9?z=3"}} << "39.9?z=3";
        // The empty TEL and the grouped item1.TEL are both passed over, so the phone is 123. N
        // lists the family name first, yet the name reads "Lei Li".
        const QString vcard = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Li;Lei;;;\r\nTEL;TYPE=CELL:\r\nitem1.TEL:999\r\n"
                                             "TEL;TYPE=WORK:  123 \r\nORG:Acme;R&D\r\nURL:https://acme.cn\r\nEND:VCARD");
        QTest::newRow("vcard") << vcard << "联系人"
                               << Rows{{"姓名", "Lei Li"}, {"电话", "123"}, {"公司", "Acme R&D"}, {"网址", "https://acme.cn"}} << vcard;
        QTest::newRow("vcard, empty N parts") << "BEGIN:VCARD\nN:;;;\nEMAIL:x@y.z\nEND:VCARD" << "联系人" << Rows{{"邮箱", "x@y.z"}}
                                              << "BEGIN:VCARD\nN:;;;\nEMAIL:x@y.z\nEND:VCARD";
        // The comma in the name becomes a space and the order stays as written, unlike the vCard's
        // N.
        QTest::newRow("mecard") << "MECARD:N:Li,Lei;TEL:123;EMAIL:a@b;;" << "联系人"
                                << Rows{{"姓名", "Li Lei"}, {"电话", "123"}, {"邮箱", "a@b"}} << "MECARD:N:Li,Lei;TEL:123;EMAIL:a@b;;";
        QTest::newRow("markup stays text") << "<b>hi</b>" << "文字" << Rows{{"", "<b>hi</b>"}} << "<b>hi</b>";
    }
    void kinds() {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(Rows, rows);
        QFETCH(QString, copy);
        const QrContent c = readQrContent(text);
        QCOMPARE(c.title, title);
        QCOMPARE(c.rows, rows);
        QCOMPARE(c.copyText, copy);
        // A link is set for the link kind alone: the vCard has a URL row but must carry no link.
        QCOMPARE(c.link.has_value(), title == QStringLiteral("网址"));
    }

    // Copy puts the content on the clipboard and keeps the sheet; the browser gets the exact link
    // only from "用浏览器打开", after the sheet closed; a link naming a user gets no open button.
    void sheet_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("copyLabel");
        QTest::addColumn<QString>("right"); // the right button's name
        QTest::newRow("text") << "hello qr" << "复制" << "QrClose";
        QTest::newRow("link") << QStringLiteral("https://b\u00FCcher.de/\u200Bx") << "复制链接" << "QrOpen";
        // Everything before the @ is user info; the host is evil.example.
        QTest::newRow("link with user info") << "https://bank.com@evil.example/" << "复制链接" << "QrClose";
    }
    void sheet() {
        QFETCH(QString, text);
        QFETCH(QString, copyLabel);
        QFETCH(QString, right);
        Browser browser;
        // The handler is process-wide and points at a local object, hence the unset at the end of
        // the test.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QWidget window;
        window.resize(480, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The sheet appears asynchronously, so it is polled for; the returned task is awaited only
        // after the click that closes it.
        auto shown = showQrContent(&window, text);
        KxOverlay* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = shownSheet(&window)) != nullptr; }));
        saveGrab(&window, QStringLiteral("qr_sheet_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
        auto* copy = sheet->findChild<QAbstractButton*>(QStringLiteral("QrCopy"));
        QCOMPARE(copy->text(), copyLabel);
        QTest::mouseClick(copy, Qt::LeftButton);
        const QrContent content = readQrContent(text);
        QCOMPARE(QGuiApplication::clipboard()->text(), content.copyText);
        QVERIFY(shownSheet(&window));
        QVERIFY(browser.opened.isEmpty());
        auto* button = sheet->findChild<QAbstractButton*>(right);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // The raw pointer may dangle once the await has run; QPointer turns null instead.
        QPointer<KxOverlay> held(sheet);
        await(std::move(shown));
        // The sheet deletes itself once its close has run, which a slow build can see happen first.
        QVERIFY(!held || held->closing());
        if (right == QLatin1String("QrOpen")) {
            QCOMPARE(browser.opened.size(), 1);
            // Compares the encoded form, because a decoded URL would show the hidden marks as
            // characters again.
            QCOMPARE(QString::fromLatin1(browser.opened.first().toEncoded()), content.copyText);
        } else {
            QVERIFY(browser.opened.isEmpty());
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // A launcher that takes nothing: the user is told rather than left looking at nothing.
    void refusedLink() {
        // No handler is installed here, so the link goes to the platform's own launcher, and the
        // test relies on that refusing it.
        QWidget window;
        window.resize(480, 720);
        window.show();
        auto shown = showQrContent(&window, QStringLiteral("https://example.com/"));
        KxOverlay* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = shownSheet(&window)) != nullptr; }));
        QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("QrOpen")), Qt::LeftButton);
        await(std::move(shown));
        // Polled for up to three seconds, as the toast need not be up yet when the task finishes.
        QVERIFY(waitUntil([] { return centerToastText() == QStringLiteral("打不开这个链接"); }, 3000));
    }
};
QZ_TEST(QrContentTest)

#include "qr_content_test.moc"
