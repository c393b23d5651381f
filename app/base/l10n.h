#pragma once
// The UI language and the look-up of every user-facing text. Every text is written as its
// Simplified-Chinese source and passed through L() where it is shown; texts that are stored or
// sent to other people are filled with storeL() and stay in the source language, and each reader
// renders them in its own language (relocalizeService, alert_line.h).
//
// Language changes are observable: qzLangTick() is a QObject whose value starts at 0 and grows by
// one on every qzApplyLang(); it emits changed(value) each time. A view that must follow the
// language without being rebuilt connects to it:
//     connect(&qz::qzLangTick(), &qz::QzLangTick::changed, this, &MyView::retranslate);

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <concepts>
#include <memory>
#include <optional>

namespace qz {

// The UI languages; the order is the index used in stored settings and language pickers.
enum class QzLang { en = 0, zh = 1, zhHant = 2, ja = 3 };

// The process-wide language change counter.
class QzLangTick : public QObject {
    Q_OBJECT
    Q_PROPERTY(int value READ value NOTIFY changed)
public:
    int value() const { return value_; }

signals:
    void changed(int value);

private:
    friend void qzApplyLang(std::optional<QzLang> lang);
    friend void qzLangResetForTests();
    void bump();
    int value_ = 0;
};

QzLangTick& qzLangTick();

// The current language. Its first value, taken at its first use, follows the system locale.
QzLang qzLang();
// Sets the language (none: follow the system locale) and bumps qzLangTick. Qt's own texts (its
// dialogs, standard buttons and field menus) follow it from Qt's catalogue of the language, when
// that is installed.
void qzApplyLang(std::optional<QzLang> lang);
// The language for a locale of the toolkit.
QzLang qzLangFrom(const QLocale& locale);
// The language of a stored name ("en", "zh", "zhHant", "ja"; "zh-Hant" and "zh_Hant" too), or none.
std::optional<QzLang> qzLangFromName(const QString& name);
// The stored name of a language: "en", "zh", "zhHant", "ja".
QString qzLangName(QzLang lang);
// The name a language is offered under, never translated: "English", "简体中文", "繁體中文", "日本語".
QString qzLangOwnName(QzLang lang);
// Chooses the app's locale from the system's (none when the system gives none). Follows the given
// locale unless the user chose a language; never bumps qzLangTick.
QLocale qzResolveLocale(const std::optional<QLocale>& locale, const QList<QLocale>& supportedLocales = {});
// The locale of the current language.
QLocale qzAppLocale();
// Back to the start state: no language chosen, none taken yet, tick 0. For tests.
void qzLangResetForTests();

// One value filled into a "%s". Texts as they are, numbers in their text form; a default-made
// value (or std::nullopt) is "not given" and ends the filling.
class LArg {
public:
    LArg() = default;
    LArg(std::nullopt_t) {}
    LArg(const QString& s) : text_(s), given_(true) {}
    LArg(QStringView s) : text_(s.toString()), given_(true) {}
    LArg(QLatin1StringView s) : text_(s), given_(true) {}
    LArg(const char* s) : text_(QString::fromUtf8(s)), given_(s != nullptr) {}
    LArg(const char16_t* s) : text_(QString::fromUtf16(s)), given_(s != nullptr) {}
    LArg(const std::optional<QString>& s) : text_(s.value_or(QString())), given_(s.has_value()) {}
    template <typename T>
        requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
    LArg(T v) : text_(QString::number(v)), given_(true) {}
    LArg(double v) : text_(QString::number(v)), given_(true) {}
    LArg(bool v) : text_(v ? QStringLiteral("true") : QStringLiteral("false")), given_(true) {}

    bool given() const { return given_; }
    const QString& text() const { return text_; }

private:
    QString text_;
    bool given_ = false;
};

// The text in the current language with up to four values filled in, each into the first "%s"
// that the earlier ones left; a value with no "%s" left is dropped.
QString L(const QString& source);
QString L(const QString& source, const LArg& a, const LArg& b = {}, const LArg& c = {}, const LArg& d = {});
// One source text that means different things in different places ("关闭" closes a sheet, is a
// switch's off state, and turns a setting off): the sense picks the entry the tables keep for it
// (a message with that comment), falling back to the plain entry of the text.
// ("成员" names the member list, and a member's role beside "群主" and "管理员"; "退出" leaves a
// group, and signs out of an account; "语音" and "视频" name a tab, and the kind inside a call's
// phrase, "Incoming voice call").
enum class LSense { off, turnOff, role, signOut, callKind };
QString L(const QString& source, LSense sense);
// The key a table keeps the entry of a text in one sense under.
QString lSenseKey(const QString& source, const QString& comment);
// A count in the current language: `one` (a text without "%s") for exactly one, else `many` filled
// with the number. The source language does not inflect, but English and others do ("1 member").
QString countL(qint64 n, const QString& one, const QString& many);
// The source text itself with up to two values filled in, for texts that are stored or sent.
QString storeL(const QString& source, const LArg& a = {}, const LArg& b = {});

// The entry of a source text in one language's table; empty when that table lacks it. zh has no
// table: its entry is the source text.
QString qzEntry(QzLang lang, const QString& source);
// Every key of one language's table (empty for zh). For checks of the tables.
QStringList qzTableKeys(QzLang lang);

// Comparing texts that may have been written in any of the languages.
bool isL(const QString& value, const QString& source);
bool hasL(const QString& value, const QString& source);
bool matchesL(const QString& value, const QString& source);

// matchesL against a few fixed source texts for a text tested often (every message of a pull):
// the forms (each source and its entries in every table) are gathered at the first test and
// again only when the tables are replaced, so a test hashes and builds nothing. Safe to use from
// any thread.
class LForms {
public:
    explicit LForms(QStringList sources);
    ~LForms();
    LForms(const LForms&) = delete;
    LForms& operator=(const LForms&) = delete;
    // Whether a non-empty value is one of the sources in any language (as matchesL with each).
    bool matches(QStringView value) const;

private:
    struct State;
    std::unique_ptr<State> d_;
};
// The values of a text filled from a "%s" pattern in any language, in order; none when it does
// not fit (every value must be non-empty).
std::optional<QStringList> takeL(const QString& value, const QString& pattern);
// A text filled from a pattern in any language, rendered anew in the current language.
std::optional<QString> namedL(const QString& value, const QString& pattern);

// "January 5" / "1月5日", with the year "January 5, 2024" / "2024年1月5日".
QString qzDate(const QDateTime& at, bool withYear);
// "January 2024" / "2024年1月".
QString qzMonth(const QDateTime& at);

} // namespace qz

// A value of QVariant and of test data rows.
Q_DECLARE_METATYPE(qz::QzLang)
