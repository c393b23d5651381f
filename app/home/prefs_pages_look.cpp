// The language page and the appearance page with the desktop scale: each choice takes effect for
// the whole app at once and is stored without waiting.

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "account/mail_lang.h"
#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/theme_values.h"
#include "base/detached_task.h"
#include "kit/fold_layout.h"
#include "prefs_pages.h"
#include "server/local_store.h"

namespace qz {

namespace {

// The service mails each saved account in the app's language: every account is told, one after
// the other; a report that fails is let go.
QCoro::Task<void> reportMailLang() {
    // The accounts are read once, before the first report, so one saved later is not part of this
    // run. The coroutine takes no argument and touches no page member, so a page that closes
    // midway does not matter to it.
    const QList<SavedAccount> accounts = co_await LocalStore::readAccounts();
    for (const SavedAccount& account : accounts) {
        const QString email = account.email;
        co_await syncMailLang(email);
    }
}

// A strip of fixed height; its colour is looked up at each paint, so a theme change needs a
// repaint and nothing more.
class LookBand : public QWidget {
public:
    LookBand(int height, QWidget* parent) : QWidget(parent) { setFixedHeight(height); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Kx::field(this)); }
};

// The order is the order of the rows and also their key: sync() compares kLangs[i] with the
// language for rows_[i], and rowOf(1) returns the row of the second entry, zh.
constexpr QzLang kLangs[] = {QzLang::en, QzLang::zh, QzLang::zhHant, QzLang::ja};
// The order has to match the titles in AppearancePage::sync() and the indexes of modeRow(): 0, 1
// and 2.
constexpr ThemeMode kModes[] = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};

} // namespace

// ---- LanguagePage

LanguagePage::LanguagePage(QWidget* parent) : QWidget(parent) {
    // The title stays empty here because sync() at the end of the constructor sets it, as it does
    // again after a language change.
    const SettingsFrame frame = addSettingsFrame(this, QStringLiteral("LanguagePage"), QString(), QMargins());
    bar_ = frame.bar;
    const PageColumn& column = frame.column;
    for (const QzLang lang : kLangs) {
        // Each language under its own name, whatever the language shown.
        auto* row = new PrefRow(PrefRow::End::radio, qzLangOwnName(lang), column.box);
        row->setObjectName(QStringLiteral("LangRow"));
        row->setProperty("lang", qzLangName(lang));
        // A tap on the current language does nothing, so it causes no write and no reports. The
        // language is applied before the reports start, since syncMailLang() is given an address
        // and no language.
        connect(row, &QAbstractButton::clicked, this, [lang] {
            if (lang == qzLang()) return;
            qzApplyLang(lang);
            LocalStore::saveLang(qzLangName(lang));
            detachTask(reportMailLang());
        });
        column.col->addWidget(row);
        rows_ << row;
    }
    column.col->addStretch(1);
    // The tap handler moves no mark itself; the marks follow this signal, so a language changed
    // from elsewhere shows here too.
    connect(&qzLangTick(), &QzLangTick::changed, this, &LanguagePage::sync);
    sync();
}

void LanguagePage::sync() {
    setTopBarTitle(bar_, L(QStringLiteral("语言")));
    for (int i = 0; i < rows_.size(); ++i) rows_[i]->setOn(kLangs[i] == qzLang());
}

void LanguagePage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// ---- DeskScalePicker

const QList<double>& DeskScalePicker::scales() {
    // The list lives as long as the process, so the returned reference stays valid. Its indexes
    // are also those of rows_.
    static const QList<double> values{1.0, 1.05, 1.1, 1.2, 1.3};
    return values;
}

QString DeskScalePicker::label(double scale) {
    // A product such as 1.1 * 100 can land a hair off 110 in binary floating point; rounding gives
    // the whole number, and so "110%".
    const QString percent = QString::number(std::lround(scale * 100)) + u'%';
    return qFuzzyCompare(scale, AppDeskScale::kDefault) ? L(QStringLiteral("%s（默认）"), percent) : percent;
}

DeskScalePicker::DeskScalePicker(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DeskScalePicker"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new LookBand(8, this));
    heading_ = new ToneLabel(QString(), 15, 500, [](const QWidget*) { return Kx::accent(); }, Qt::AlignLeft, 0, this);
    heading_->setContentsMargins(16, 14, 16, 6);
    col->addWidget(heading_);
    for (const double scale : scales()) {
        auto* row = new PrefRow(PrefRow::End::radio, QString(), this);
        row->setObjectName(QStringLiteral("ScaleRow"));
        row->setProperty("scale", scale);
        // The current scale is compared with a tolerance, as doubles are, and a tap on it stores
        // nothing. The mark moves later, when the changed signal runs sync().
        connect(row, &QAbstractButton::clicked, this, [scale] {
            if (qFuzzyCompare(scale, appDeskScale().value())) return;
            // The root's scaling layer follows at once; nothing is rebuilt.
            appDeskScale().set(scale);
            LocalStore::saveDeskScale(scale);
        });
        col->addWidget(row);
        rows_ << row;
    }
    // A new scale moves the mark and a new language changes the titles; both run the same sync(),
    // which sets both.
    connect(&appDeskScale(), &AppDeskScale::changed, this, &DeskScalePicker::sync);
    connect(&qzLangTick(), &QzLangTick::changed, this, &DeskScalePicker::sync);
    sync();
}

// The tolerance lets a caller pass a computed double. A scale that is not in the list, such as
// 1.25, gives nullptr.
PrefRow* DeskScalePicker::rowOf(double scale) const {
    for (int i = 0; i < scales().size(); ++i)
        if (qFuzzyCompare(scales()[i], scale)) return rows_.value(i);
    return nullptr;
}

void DeskScalePicker::sync() {
    heading_->setPlain(L(QStringLiteral("界面大小")));
    for (int i = 0; i < rows_.size(); ++i) {
        rows_[i]->setTitle(label(scales()[i]));
        rows_[i]->setOn(qFuzzyCompare(scales()[i], appDeskScale().value()));
    }
}

// Nothing is painted here, so the page's own surface shows behind the heading and the rows.
void DeskScalePicker::paintEvent(QPaintEvent*) {}

// ---- AppearancePage

AppearancePage::AppearancePage(QWidget* parent) : QWidget(parent) {
    const SettingsFrame frame = addSettingsFrame(this, QStringLiteral("AppearancePage"), QString(), QMargins(0, 0, 0, 12));
    bar_ = frame.bar;
    const PageColumn& column = frame.column;
    for (const ThemeMode mode : kModes) {
        auto* row = new PrefRow(PrefRow::End::radio, QString(), column.box);
        row->setObjectName(QStringLiteral("ThemeRow"));
        row->setProperty("mode", themeModeName(mode));
        connect(row, &QAbstractButton::clicked, this, [mode] {
            if (mode == appThemeMode().value()) return;
            appThemeMode().set(mode);
            LocalStore::saveTheme(themeModeName(mode));
        });
        column.col->addWidget(row);
        rows_ << row;
    }
    // The picker listens to the scale and the language by itself, so this page's sync() leaves it
    // alone.
    scale_ = new DeskScalePicker(column.box);
    column.col->addWidget(scale_);
    column.col->addStretch(1);
    connect(&appThemeMode(), &AppThemeMode::changed, this, &AppearancePage::sync);
    connect(&qzLangTick(), &QzLangTick::changed, this, &AppearancePage::sync);
    sync();
}

void AppearancePage::sync() {
    setTopBarTitle(bar_, L(QStringLiteral("外观")));
    // Entry i names the mode kModes[i]. A mode added there needs a title here, or the loop below
    // would read past the end of this array.
    const QString titles[] = {L(QStringLiteral("跟随系统")), L(QStringLiteral("浅色")), L(QStringLiteral("深色"))};
    for (int i = 0; i < rows_.size(); ++i) {
        rows_[i]->setTitle(titles[i]);
        rows_[i]->setOn(kModes[i] == appThemeMode().value());
    }
}

void AppearancePage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

} // namespace qz
