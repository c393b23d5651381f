/*
 * Turns a Simplified-Chinese source text into the current language: the text is the key into that
 * language's table, a miss falls back to English and then to the source, and values are filled in
 * last. The current language sits in one process-wide state, taken from the system locale on first
 * use and replaced by qzApplyLang(), which announces the change once the new state is in place.
 * The comparing functions go the other way, trying a stored text against the source and its table
 * entries, so that it can be recognised and rendered anew.
 */
#include "l10n.h"

#include "l10n_tables.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <algorithm>
#include <mutex>

namespace qz {

namespace {

struct LangState {
    std::optional<QzLang> current; // none until its first use
    bool chosen = false;           // set by the user or the stored setting, not the system locale
};

LangState& state() {
    static LangState s;
    return s;
}

const QString kPlaceholder = QStringLiteral("%s");

// Each value replaces the first "%s" that the earlier ones left; the first value not given ends it.
QString fill(QString text, std::initializer_list<const LArg*> args) {
    for (const LArg* a : args) {
        if (!a->given()) break;
        const qsizetype at = text.indexOf(kPlaceholder);
        if (at < 0) break;
        text.replace(at, 2, a->text());
    }
    return text;
}

QString lookup(const QString& text) {
    if (text.isEmpty()) return text;
    switch (qzLang()) {
    case QzLang::zh:
        return text;
    case QzLang::en: {
        const QString* en = l10nTable(QzLang::en).find(text);
        return en ? *en : text;
    }
    case QzLang::zhHant:
    case QzLang::ja: {
        if (const QString* own = l10nTable(qzLang()).find(text)) return *own;
        const QString* en = l10nTable(QzLang::en).find(text);
        return en ? *en : text;
    }
    }
    return text;
}

// The forms a pattern may have been written in: the source, then its English, Japanese and
// Traditional-Chinese entries, each when present.
QStringList patternForms(const QString& pattern) {
    // The source goes first and stands for zh, which has no table; takeL() stops at the first form
    // that fits, so this order decides between two that would.
    QStringList forms{pattern};
    for (QzLang lang : {QzLang::en, QzLang::ja, QzLang::zhHant}) {
        const QString* e = l10nTable(lang).find(pattern);
        if (e && !e->isEmpty()) forms << *e;
    }
    return forms;
}

// Cuts the form at its "%s" marks and finds the pieces in the value in order; what lies between
// them are the values. For "%s invited %s" and "Ann invited Bo" the pieces are "", " invited " and
// "": the middle one is found at 3, giving "Ann", and the rest from 12 to the end at 14 gives
// "Bo".
std::optional<QStringList> takeForm(const QString& value, const QString& form) {
    if (!form.contains(kPlaceholder)) {
        if (form == value) return QStringList{};
        return std::nullopt;
    }
    const QStringList pieces = form.split(kPlaceholder);
    if (!value.startsWith(pieces.first())) return std::nullopt;
    QStringList values;
    qsizetype pos = pieces.first().size();
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        // The earliest occurrence wins and is not revisited: "A and B and C" under "%s and %s"
        // gives "A" and "B and C". Two marks with nothing between them make an empty piece, found
        // at pos itself, so such a form does not fit.
        const qsizetype at = value.indexOf(pieces[i], pos);
        if (at < 0) return std::nullopt;
        if (at == pos) return std::nullopt; // a captured value must not be empty
        values << value.mid(pos, at - pos);
        pos = at + pieces[i].size();
    }
    const QString& last = pieces.last();
    if (!value.endsWith(last)) return std::nullopt;
    // The last piece is tied to the end rather than searched for. The check below also stops it
    // from overlapping the first: "a%sa" against "a" passes both end tests, but lastAt is 0 and
    // pos is 1.
    const qsizetype lastAt = value.size() - last.size();
    if (lastAt <= pos) return std::nullopt; // before the previous match, or an empty value
    values << value.mid(pos, lastAt - pos);
    return values;
}

const char* const kEnglishMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

QString englishMonth(int month) {
    // QDate gives month 0 for an invalid date; the clamp keeps the index within the array, so that
    // case reads as January.
    return QString::fromLatin1(kEnglishMonths[qBound(1, month, 12) - 1]);
}

} // namespace

// --- language state ---

namespace {

// Qt's own texts (the file picker, the standard buttons of its dialogs, the text fields' menus)
// come from Qt's catalogue of the language; English is Qt's source.
QString qtCatalogueOf(QzLang lang) {
    switch (lang) {
    case QzLang::zh: return QStringLiteral("qtbase_zh_CN");
    case QzLang::zhHant: return QStringLiteral("qtbase_zh_TW");
    case QzLang::ja: return QStringLiteral("qtbase_ja");
    case QzLang::en: break;
    }
    return QString();
}

struct QtTexts {
    QTranslator* translator = nullptr;
    QString catalogue;
};

QtTexts& qtTexts() {
    static QtTexts t;
    return t;
}

void followQtTexts(std::optional<QzLang> lang) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QtTexts& t = qtTexts();
    const QString want = lang ? qtCatalogueOf(*lang) : QString();
    if (want == t.catalogue) return;
    if (t.translator) {
        QCoreApplication::removeTranslator(t.translator);
        delete t.translator;
        t.translator = nullptr;
    }
    // Recorded before the load, so a catalogue that is not installed is not searched for again
    // until another language has been asked for in between.
    t.catalogue = want;
    if (want.isEmpty()) return;
    auto* translator = new QTranslator(app);
    // Without the catalogue installed, Qt's texts stay in English: nothing else depends on it.
    if (!translator->load(want, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    t.translator = translator;
}

} // namespace

void QzLangTick::bump() {
    // Raised before the signal, so a slot that reads value() sees the number it was given.
    ++value_;
    emit changed(value_);
}

QzLangTick& qzLangTick() {
    static QzLangTick tick;
    return tick;
}

QzLang qzLang() {
    LangState& s = state();
    if (!s.current) s.current = qzLangFrom(QLocale::system());
    return *s.current;
}

// The order matters: slots connected directly to changed() run inside bump() and may call L() at
// once, so the language and Qt's translator must be in place before it.
void qzApplyLang(std::optional<QzLang> lang) {
    LangState& s = state();
    if (lang) {
        s.chosen = true;
        s.current = *lang;
    } else {
        s.chosen = false;
        s.current = qzLangFrom(QLocale::system());
    }
    // The views that follow the language look up their texts next; at start that is a while away.
    preloadL10nTables(*s.current);
    followQtTexts(s.current);
    qzLangTick().bump();
}

void qzLangResetForTests() {
    state() = LangState{};
    followQtTexts(std::nullopt);
    QzLangTick& tick = qzLangTick();
    tick.value_ = 0;
}

// Languages other than Japanese and Chinese become English, so a French system starts in English.
// Chinese becomes zhHant when its script, its territory or its tag points to Traditional, and zh
// when none does.
QzLang qzLangFrom(const QLocale& locale) {
    const QString language = QLocale::languageToCode(locale.language()).toLower();
    if (language == u"ja") return QzLang::ja;
    if (language != u"zh") return QzLang::en;
    const QString script =
        locale.script() == QLocale::AnyScript ? QString() : QLocale::scriptToCode(locale.script()).toLower();
    const QString region =
        locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory()).toLower();
    const QString tag = locale.bcp47Name().toLower();
    if (script == u"hant") return QzLang::zhHant;
    if (region == u"tw" || region == u"hk" || region == u"mo") return QzLang::zhHant;
    if (tag.contains(u"hant")) return QzLang::zhHant;
    return QzLang::zh;
}

std::optional<QzLang> qzLangFromName(const QString& name) {
    const QString n = name.trimmed();
    if (n == u"en") return QzLang::en;
    if (n == u"zh") return QzLang::zh;
    if (n == u"zhHant" || n == u"zh-Hant" || n == u"zh_Hant") return QzLang::zhHant;
    if (n == u"ja") return QzLang::ja;
    return std::nullopt;
}

QString qzLangName(QzLang lang) {
    switch (lang) {
    case QzLang::en: return QStringLiteral("en");
    case QzLang::zh: return QStringLiteral("zh");
    case QzLang::zhHant: return QStringLiteral("zhHant");
    case QzLang::ja: return QStringLiteral("ja");
    }
    return QStringLiteral("en");
}

QString qzLangOwnName(QzLang lang) {
    switch (lang) {
    case QzLang::en: return QStringLiteral("English");
    case QzLang::zh: return QStringLiteral("简体中文"); // untranslated: its own name
    case QzLang::zhHant: return QStringLiteral("繁體中文"); // untranslated: its own name
    case QzLang::ja: return QStringLiteral("日本語"); // untranslated: its own name
    }
    return QStringLiteral("English");
}

// Leaves the language marked as not chosen, so a later call with another system locale can change
// it again. Unlike qzApplyLang() it starts no table read and leaves Qt's translator alone. No
// locale counts as English.
QLocale qzResolveLocale(const std::optional<QLocale>& locale, const QList<QLocale>& supportedLocales) {
    Q_UNUSED(supportedLocales);
    LangState& s = state();
    if (!s.chosen) s.current = qzLangFrom(locale.value_or(QLocale(QLocale::English)));
    return qzAppLocale();
}

QLocale qzAppLocale() {
    switch (qzLang()) {
    case QzLang::en: return QLocale(QLocale::English);
    case QzLang::zh: return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::AnyTerritory);
    case QzLang::zhHant: return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::AnyTerritory);
    case QzLang::ja: return QLocale(QLocale::Japanese);
    }
    return QLocale(QLocale::English);
}

// --- look-up and filling ---

QString L(const QString& source) { return lookup(source); }

QString L(const QString& source, const LArg& a, const LArg& b, const LArg& c, const LArg& d) {
    // Filling comes after the look-up and goes by position, so a translation must keep the order
    // of its values; a value after one not given is dropped with it.
    return fill(lookup(source), {&a, &b, &c, &d});
}

QString L(const QString& source, LSense sense) {
    // These words are part of the table key and must equal the comments of the table's messages
    // letter for letter; a different spelling finds nothing and ends in the plain entry.
    const QString comment = sense == LSense::off       ? QStringLiteral("off")
                            : sense == LSense::turnOff ? QStringLiteral("turn off")
                            : sense == LSense::signOut  ? QStringLiteral("sign out")
                            : sense == LSense::callKind ? QStringLiteral("call kind")
                                                        : QStringLiteral("role");
    const QString key = lSenseKey(source, comment);
    const QzLang lang = qzLang();
    if (lang == QzLang::zh) return source;
    if (const QString* own = l10nTable(lang).find(key)) return *own;
    // A table without the entry of that sense gives the text's plain one (in its own language,
    // not another table's sense).
    return lookup(source);
}

QString countL(qint64 n, const QString& one, const QString& many) { return n == 1 ? L(one) : L(many, n); }

QString storeL(const QString& source, const LArg& a, const LArg& b) { return fill(source, {&a, &b}); }

// No English fallback here, unlike L(). An entry that is itself empty looks the same as a missing
// one.
QString qzEntry(QzLang lang, const QString& source) {
    if (lang == QzLang::zh) return source;
    const QString* e = l10nTable(lang).find(source);
    return e ? *e : QString();
}

QStringList qzTableKeys(QzLang lang) {
    if (lang == QzLang::zh) return {};
    return l10nTable(lang).keys();
}

// --- comparing and taking apart ---

bool isL(const QString& value, const QString& source) { return value == source || value == L(source); }

bool hasL(const QString& value, const QString& source) { return value.contains(source) || value.contains(L(source)); }

bool matchesL(const QString& value, const QString& source) {
    if (isL(value, source)) return true;
    for (QzLang lang : {QzLang::en, QzLang::ja, QzLang::zhHant}) {
        const QString* e = l10nTable(lang).find(source);
        if (e && !e->isEmpty() && *e == value) return true;
    }
    return false;
}

// A snapshot that is rebuilt rather than changed: once current() publishes a Prepared it stays as
// it is, so a caller can go on reading it without the lock while another thread puts a newer one
// in place; the shared pointer keeps the old one alive that long.
struct LForms::State {
    struct Prepared {
        int generation = 0;
        QList<QString> forms;
        qsizetype shortest = 0;
        qsizetype longest = 0;
    };
    QStringList sources;
    std::mutex lock;
    std::shared_ptr<const Prepared> prepared;

    std::shared_ptr<const Prepared> current() {
        // Read before the tables: if they are replaced while the forms are gathered, the snapshot
        // carries the older number and the next call builds it anew.
        const int generation = l10nTablesGeneration();
        std::lock_guard guard(lock);
        if (prepared && prepared->generation == generation) return prepared;
        auto p = std::make_shared<Prepared>();
        p->generation = generation;
        // L(source) in any language is one of these: the source, or its own or English entry.
        for (const QString& source : sources) {
            if (!source.isEmpty()) p->forms << source;
            for (QzLang lang : {QzLang::en, QzLang::ja, QzLang::zhHant}) {
                const QString* e = l10nTable(lang).find(source);
                if (e && !e->isEmpty() && !p->forms.contains(*e)) p->forms << *e;
            }
        }
        for (const QString& f : p->forms) {
            // Zero stands for no size yet, which works because empty forms were left out above.
            p->shortest = p->shortest == 0 ? f.size() : std::min(p->shortest, f.size());
            p->longest = std::max(p->longest, f.size());
        }
        prepared = std::move(p);
        return prepared;
    }
};

LForms::LForms(QStringList sources) : d_(std::make_unique<State>()) { d_->sources = std::move(sources); }

LForms::~LForms() = default;

bool LForms::matches(QStringView value) const {
    if (value.isEmpty()) return false;
    const std::shared_ptr<const State::Prepared> p = d_->current();
    // With forms of 2 to 8 characters, a message of 50 is turned away here without comparing any
    // text. With no forms both bounds are 0, so a value fails here too.
    if (value.size() < p->shortest || value.size() > p->longest) return false;
    return std::any_of(p->forms.cbegin(), p->forms.cend(), [&](const QString& f) { return f == value; });
}

std::optional<QStringList> takeL(const QString& value, const QString& pattern) {
    const QString v = value.trimmed();
    if (v.isEmpty()) return std::nullopt;
    for (const QString& form : patternForms(pattern)) {
        if (auto values = takeForm(v, form)) return values;
    }
    return std::nullopt;
}

std::optional<QString> namedL(const QString& value, const QString& pattern) {
    const auto values = takeL(value, pattern);
    if (!values) return std::nullopt;
    // A place that captured nothing becomes a value not given, which ends the filling: two
    // captured values leave the last two arguments unset.
    const auto arg = [&](qsizetype i) { return i < values->size() ? LArg(values->at(i)) : LArg(); };
    return L(pattern, arg(0), arg(1), arg(2), arg(3));
}

// --- dates ---

QString qzDate(const QDateTime& at, bool withYear) {
    // The day is taken in the time zone the value itself carries, so a caller that wants local
    // dates passes a local time.
    const QDate d = at.date();
    if (qzLang() == QzLang::en) {
        QString s = englishMonth(d.month()) + u' ' + QString::number(d.day());
        if (withYear) s += QStringLiteral(", ") + QString::number(d.year());
        return s;
    }
    QString s = QString::number(d.month()) + u'月' + QString::number(d.day()) + u'日';
    if (withYear) s.prepend(QString::number(d.year()) + u'年');
    return s;
}

QString qzMonth(const QDateTime& at) {
    const QDate d = at.date();
    if (qzLang() == QzLang::en) return englishMonth(d.month()) + u' ' + QString::number(d.year());
    return QString::number(d.year()) + u'年' + QString::number(d.month()) + u'月';
}

} // namespace qz
