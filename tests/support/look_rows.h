#pragma once
// The looks the pictures of a view are taken in (Chinese and English, light and dark) as the rows
// of a data table, and the look of the running row applied for the scope of a test function.

#include <QString>
#include <QTest>

#include "base/l10n.h"
#include "kit/kx_style.h"

namespace qz::test {

// The columns "lang" (a QzLang as int) and "dark", and a row for each look: "zh light", "zh dark",
// "en light", "en dark".
inline void lookRows() {
    QTest::addColumn<int>("lang");
    QTest::addColumn<bool>("dark");
    for (const QzLang lang : {QzLang::zh, QzLang::en})
        for (const bool dark : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(lang == QzLang::zh ? u"zh" : u"en", dark ? u"dark" : u"light")))
                << int(lang) << dark;
}

// The running row's language and theme, applied from construction to the end of the scope; then
// Chinese and the theme from before come back, also when a check failed on the way.
class RowLook {
public:
    RowLook()
        : lang_(QzLang(*static_cast<int*>(QTest::qData("lang", QMetaType::Int)))),
          dark_(*static_cast<bool*>(QTest::qData("dark", QMetaType::Bool))),
          wasDark_(KxTheme::instance()->dark()) {
        qzApplyLang(lang_);
        KxTheme::instance()->setDark(dark_);
    }
    ~RowLook() {
        KxTheme::instance()->setDark(wasDark_);
        qzApplyLang(QzLang::zh);
    }
    RowLook(const RowLook&) = delete;
    RowLook& operator=(const RowLook&) = delete;

    bool zh() const { return lang_ == QzLang::zh; }
    bool dark() const { return dark_; }
    // "zh_light" ... "en_dark", for the names of pictures.
    QString tag() const { return QStringLiteral("%1_%2").arg(zh() ? u"zh" : u"en", dark_ ? u"dark" : u"light"); }

private:
    QzLang lang_;
    bool dark_;
    bool wasDark_;
};

} // namespace qz::test
