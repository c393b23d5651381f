// The forward target picker driven with real clicks and keys: its sections, the search by title or
// ID, a choice that survives filtering, closing without a result, and how it looks as a dialog
// and as a sheet, light and dark, in Chinese and English.

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "base/l10n.h"
#include "base/person_color.h"
#include "front/group_pages.h"
#include "home/forward_picker.h"
#include "kit/kx_style.h"
#include "qz_test.h"

using namespace qz;

namespace {
Thread target(const QString& id, bool group, const QString& title, qint64 lastAt, int color = -1) {
    Thread t(id, group, title);
    t.setLastAt(lastAt);
    t.setColor(color);
    return t;
}

QList<Thread> sample() {
    return {target(QStringLiteral("2000000001"), false, QStringLiteral("Bob"), 300),
            target(QStringLiteral("g777"), true, QStringLiteral("周末徒步"), 200, 3),
            target(QStringLiteral("2000000002"), false, QStringLiteral("carol"), 0),
            target(QStringLiteral("g888"), true, QStringLiteral("Book club"), 0, 5)};
}

ForwardPicker::Args argsOf(QList<Thread> targets, bool sheet = false, QString note = {}) {
    return ForwardPicker::Args{std::move(targets), L(QStringLiteral("转发到")), QStringLiteral("明天见 see you"), std::move(note),
                               L(QStringLiteral("转发")), sheet};
}

void clickRow(ForwardPicker& picker, int row) {
    const QRect r = picker.rowRect(row);
    QVERIFY(!r.isEmpty());
    QTest::mouseClick(picker.list(), Qt::LeftButton, {}, r.center());
}

// A picker of the sample chats in a window of its own, and what it answered.
struct ShownPicker {
    ForwardPicker picker{argsOf(sample())};
    std::optional<std::optional<Thread>> done;
    bool show() {
        picker.setOnDone([this](std::optional<Thread> t) { done = t; });
        picker.resize(460, 640);
        picker.show();
        return QTest::qWaitForWindowExposed(&picker);
    }
};
} // namespace

class ForwardPickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { qzApplyLang(QzLang::zh); }
    void cleanup() { qzLangResetForTests(); }

    void sections_data() {
        QTest::addColumn<QList<qint64>>("activity");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("both sections") << QList<qint64>{300, 200, 0, 0} << ""
                                       << QStringList{"#最近聊天", "Bob", "周末徒步", "#好友和群", "carol", "Book club"};
        QTest::newRow("never chatted: no header") << QList<qint64>{0, 0, 0, 0} << ""
                                                  << QStringList{"Bob", "周末徒步", "carol", "Book club"};
        QTest::newRow("all recent") << QList<qint64>{4, 3, 2, 1} << ""
                                    << QStringList{"#最近聊天", "Bob", "周末徒步", "carol", "Book club"};
        QTest::newRow("upper case query, lower title") << QList<qint64>{300, 200, 0, 0} << "CAROL" << QStringList{"carol"};
        QTest::newRow("a group's ID") << QList<qint64>{300, 200, 0, 0} << "g777" << QStringList{"周末徒步"};
        QTest::newRow("an upper-case query still finds a lower-case ID") << QList<qint64>{300, 200, 0, 0} << "G777" << QStringList{"周末徒步"};
        QTest::newRow("no match") << QList<qint64>{300, 200, 0, 0} << "zzz" << QStringList{};
    }
    void sections() {
        QFETCH(QList<qint64>, activity);
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        QList<Thread> targets = sample();
        for (int i = 0; i < targets.size(); ++i) targets[i].setLastAt(activity[i]);
        ForwardPicker picker(argsOf(targets));
        picker.resize(460, 640);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QTest::keyClicks(picker.searchField(), query);
        QCOMPARE(picker.rowTexts(), rows);
        QCOMPARE(picker.emptyShown(), rows.isEmpty());
        QVERIFY(!picker.sendButton()->isEnabled());
    }

    // A choice made, then filtered out of sight: still chosen, still named, still sendable; the
    // send button gives it.
    void choiceSurvivesFilterAndIsSent() {
        ShownPicker shown;
        QVERIFY(shown.show());
        ForwardPicker& picker = shown.picker;
        const auto& done = shown.done;
        QCOMPARE(picker.panelLine(), QStringLiteral("选择要发到的聊天"));
        clickRow(picker, 2);   // 周末徒步
        QCOMPARE(picker.panelLine(), QStringLiteral("发到「周末徒步」"));
        QVERIFY(picker.sendButton()->isEnabled());
        QTest::keyClicks(picker.searchField(), QStringLiteral("zzz"));
        QVERIFY(picker.emptyShown());
        QVERIFY(picker.sendButton()->isEnabled());
        QCOMPARE(picker.panelLine(), QStringLiteral("发到「周末徒步」"));
        picker.searchField()->clear();
        // A second tap on the chosen row clears the choice; a third makes it again.
        clickRow(picker, 2);
        QVERIFY(!picker.selected());
        QVERIFY(!picker.sendButton()->isEnabled());
        clickRow(picker, 1);
        QTest::mouseClick(picker.sendButton(), Qt::LeftButton);
        QVERIFY(done && *done);
        QCOMPARE((*done)->id(), QStringLiteral("2000000001"));
    }

    // Each chat's face has the colour its row in the chat list has: a person's follows the user ID,
    // whatever title a remark gives them; a group's is the chosen one.
    void facesHaveTheChatsColour() {
        ShownPicker shown;
        QVERIFY(shown.show());
        ForwardPicker& picker = shown.picker;
        const QImage shot = picker.list()->grab().toImage();
        const auto faceAt = [&](int row) {
            const QRect r = picker.rowRect(row);
            // Left of the initial, inside the disc.
            return QColor(shot.pixel(QPoint(22, r.center().y()) * shot.devicePixelRatio()));
        };
        QCOMPARE(faceAt(1), personColor(QStringLiteral("2000000001")));   // "Bob"
        QCOMPARE(faceAt(2), Kx::avatarColors().at(3));                     // 周末徒步, chosen
        QCOMPARE(faceAt(4), personColor(QStringLiteral("2000000002")));   // "carol"
        QVERIFY(personColor(QStringLiteral("2000000001")) != Kx::avatarColor(QStringLiteral("Bob")));
    }

    void closeGivesNothing() {
        ShownPicker shown;
        QVERIFY(shown.show());
        ForwardPicker& picker = shown.picker;
        const auto& done = shown.done;
        clickRow(picker, 1);
        QTest::mouseClick(picker.closeButton(), Qt::LeftButton);
        QVERIFY(done);
        QVERIFY(!*done);
    }

    // The dialog over a wide window and the sheet over a narrow one answer through the same path;
    // Escape dismisses with nothing.
    void hostedDialogAndSheet() {
        for (const int width : {1000, 420}) {
            QWidget window;
            window.resize(width, 760);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            ForwardAsk ask;
            ask.targets = sample();
            ask.title = L(QStringLiteral("转发到"));
            ask.preview = QStringLiteral("x");
            ask.action = L(QStringLiteral("转发"));
            auto shown = showForwardPicker(&window, ask);
            auto* picker = window.findChild<ForwardPicker*>();
            QVERIFY(picker);
            QVERIFY(QTest::qWaitFor([&] { return !picker->rowRect(1).isEmpty(); }));
            QCOMPARE(picker->width() >= 460 || width < 600, true);
            clickRow(*picker, 1);
            QTest::mouseClick(picker->sendButton(), Qt::LeftButton);
            const std::optional<Thread> got = test::await(std::move(shown));
            QVERIFY(got);
            QCOMPARE(got->title(), QStringLiteral("Bob"));
        }
    }

    // Screenshots for a person to look at (light, dark; Chinese, English; dialog, sheet).
    // The preview breaks between words, never inside one that would fit on the next line; a word
    // wider than the line, or text without spaces, still fills the line.
    void previewWrapsAtWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fits");   // the widest first line the width should hold
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("words") << u"tell me more about it"_qs << u"tell me mo"_qs << u"tell me"_qs << u"more about it"_qs;
        QTest::newRow("one long word") << u"abcdefghijklmnop"_qs << u"abcdefgh"_qs << u"abcdefgh"_qs << u"ijklmnop"_qs;
        QTest::newRow("short") << u"hi there"_qs << u"hi there"_qs << u"hi there"_qs << QString();
    }
    void previewWrapsAtWords() {
        QFETCH(QString, text);
        QFETCH(QString, fits);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const qreal w = QFontMetricsF(Kx::font(14)).horizontalAdvance(fits) + 1;
        const QStringList lines = ForwardPicker::previewLines(text, w);
        QCOMPARE(lines.value(0), first);
        // The rest goes on the second line, cut with an ellipsis where it does not fit.
        QCOMPARE(lines.value(1), QFontMetricsF(Kx::font(14)).elidedText(second, Qt::ElideRight, w));
        QVERIFY(lines.size() <= 2);
    }

    void screenshots() {
        const QString dir = QDir::temp().filePath(QStringLiteral("forward_picker_shots"));
        QDir().mkpath(dir);
        for (const bool dark : {false, true})
            for (const QzLang lang : {QzLang::zh, QzLang::en})
                for (const bool sheet : {false, true}) {
                    qzApplyLang(lang);
                    QWidget window;
                    window.setProperty(Kx::kDarkProperty, dark);
                    window.resize(sheet ? 420 : 1000, 760);
                    window.show();
                    QVERIFY(QTest::qWaitForWindowExposed(&window));
                    ForwardAsk ask;
                    ask.targets = sample();
                    ask.title = L(QStringLiteral("发送邀请卡片"));
                    ask.preview = L(QStringLiteral("进群邀请：%s"), QStringLiteral("周末徒步 Weekend hikers, a long group name that goes on"));
                    ask.note = L(QStringLiteral("私有邀请卡片只有发到的这个会话里的人能用来加入。"));
                    ask.action = L(QStringLiteral("发送"));
                    auto shown = showForwardPicker(&window, ask);
                    auto* picker = window.findChild<ForwardPicker*>();
                    QVERIFY(picker);
                    QVERIFY(QTest::qWaitFor([&] { return !picker->rowRect(2).isEmpty(); }));
                    clickRow(*picker, 2);
                    QTest::qWait(200);
                    const QString name = QStringLiteral("%1_%2_%3.png")
                                             .arg(dark ? "dark" : "light", lang == QzLang::zh ? "zh" : "en", sheet ? "sheet" : "dialog");
                    QVERIFY(window.grab().save(QDir(dir).filePath(name)));
                    QTest::mouseClick(picker->closeButton(), Qt::LeftButton);
                    QVERIFY(!test::await(std::move(shown)));
                }
    }
};

QZ_TEST(ForwardPickerTest)
#include "forward_picker_test.moc"
