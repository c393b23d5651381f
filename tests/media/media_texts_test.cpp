// The media texts as the tables give them: a desktop speaks of this device, the Pictures folder
// and picking a picture, never of a phone or its album; counts read in their own number.

#include "base/l10n.h"
#include "qz_test.h"

using namespace qz;

// Two table-driven checks of translated texts. desktopWording asks the table for a given language
// through qzEntry and leaves the application's language alone, while englishCounts switches the
// whole application to English and relies on cleanup to switch it back.
class MediaTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after every data row, also after a failed one, so the English set in
    // englishCounts never reaches the next row.
    void cleanup() { qzApplyLang(QzLang::zh); }

    void desktopWording_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::addColumn<QString>("source");
        const QStringList sources{QStringLiteral("已缓存在手机"),
                                  QStringLiteral("会从这台手机删掉已经下载的文件，聊天记录还在。"),
                                  QStringLiteral("从手机删掉曾经下载的文件"),
                                  QStringLiteral("从相册选择"),
                                  QStringLiteral("保存到手机"),
                                  QStringLiteral("已保存到相册"),
                                  QStringLiteral("没有找到摄像头，可以从相册选择二维码图片")};
        // Three languages by seven sources give 21 rows, each named by its language and Chinese
        // source, so a failure tells which entry to look at.
        for (const QzLang lang : {QzLang::en, QzLang::zhHant, QzLang::ja})
            for (const QString& s : sources) QTest::addRow("%s %s", qPrintable(qzLangName(lang)), qPrintable(s)) << lang << s;
    }
    void desktopWording() {
        QFETCH(QzLang, lang);
        QFETCH(QString, source);
        const QString entry = qzEntry(lang, source);
        // A missing entry has to fail here: an empty string contains none of the phone words and
        // would pass the loop below.
        QVERIFY2(!entry.isEmpty(), "the table has the text");
        static const QStringList phoneWords{QStringLiteral("phone"), QStringLiteral("album"), QStringLiteral("Photos"),
                                            QStringLiteral("手機"), QStringLiteral("相冊"), QStringLiteral("スマホ"),
                                            QStringLiteral("アルバム")};
        // Matching ignores case and word bounds, so "Photos" also rejects "photos" and "phone"
        // also rejects "smartphone".
        for (const QString& w : phoneWords) QVERIFY2(!entry.contains(w, Qt::CaseInsensitive), qPrintable(entry));
    }

    // The counts of the media pages in English: one of a thing is never "1 things".
    void englishCounts_data() {
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("many");
        QTest::addColumn<QString>("single");
        QTest::addColumn<QString>("plural");
        QTest::newRow("pictures") << "1 张图片" << "%s 张图片" << "1 photo" << "3 photos";
        QTest::newRow("videos") << "1 个视频" << "%s 个视频" << "1 video" << "3 videos";
        QTest::newRow("files") << "1 个文件" << "%s 个文件" << "1 file" << "3 files";
        QTest::newRow("members") << "1 位成员" << "%s 位成员" << "1 member" << "3 members";
        QTest::newRow("messages") << "1 条消息" << "%s 条消息" << "1 message" << "3 messages";
        QTest::newRow("trim limit") << "最长 1 秒" << "最长 %s 秒" << "Up to 1 second" << "Up to 3 seconds";
    }
    void englishCounts() {
        QFETCH(QString, one);
        QFETCH(QString, many);
        QFETCH(QString, single);
        QFETCH(QString, plural);
        qzApplyLang(QzLang::en);
        // A count of 1 takes the first source, with its number written in; 3 takes the second,
        // where the number replaces %s.
        QCOMPARE(countL(1, one, many), single);
        QCOMPARE(countL(3, one, many), plural);
    }
};

QZ_TEST(MediaTextsTest)
#include "media_texts_test.moc"
