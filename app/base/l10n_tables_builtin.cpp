// The built-in tables: the compiled Linguist files in this library's resources, each read once,
// on a worker when asked ahead of its first use.

#include "l10n_tables.h"

#include <QFuture>
#include <QResource>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <mutex>

// The compiled tables are built into this library's resources under /i18n.
static void initL10nResources() {
    Q_INIT_RESOURCE(mivora_translations);
}

namespace qz {

namespace {

L10nTable loadTable(const char* file) {
    initL10nResources();
    L10nTable table;
    const QResource res(QStringLiteral(":/i18n/") + QLatin1String(file));
    // Stored uncompressed, so the table is read where it lies in the library.
    const QByteArray qm = !res.isValid() ? QByteArray()
                          : res.compressionAlgorithm() == QResource::NoCompression
                              ? QByteArray::fromRawData(reinterpret_cast<const char*>(res.data()), res.size())
                              : res.uncompressedData();
    if (!table.loadQm(qm))
        qWarning("l10n: the built-in table %s is missing or damaged; texts show in the source language", file);
    return table;
}

const L10nTable* gOverrides[4] = {nullptr, nullptr, nullptr, nullptr};
std::atomic<int> gGeneration{0};

} // namespace

void overrideL10nTablesForTests(const L10nTable* en, const L10nTable* zhHant, const L10nTable* ja) {
    gOverrides[int(QzLang::en)] = en;
    gOverrides[int(QzLang::zhHant)] = zhHant;
    gOverrides[int(QzLang::ja)] = ja;
    ++gGeneration;
}

int l10nTablesGeneration() { return gGeneration.load(); }

namespace {

// One built-in table: read once, on a worker when asked ahead of its first use (the start asks for
// the language it shows while it builds its first page), else at its first use.
class BuiltInTable {
public:
    explicit BuiltInTable(const char* file) : file_(file) {}
    void preload() {
        std::call_once(started_, [this] { reading_ = QtConcurrent::run(&loadTable, file_); });
    }
    const L10nTable& get() {
        std::call_once(done_, [this] {
            preload();
            // A read not started yet by the pool is run here instead of waited for.
            table_ = reading_.result();
        });
        return table_;
    }

private:
    const char* file_;
    std::once_flag started_, done_;
    QFuture<L10nTable> reading_;
    L10nTable table_;
};

BuiltInTable* builtIn(QzLang lang) {
    static BuiltInTable en("mivora_en.qm"), zhHant("mivora_zh_Hant.qm"), ja("mivora_ja.qm");
    switch (lang) {
    case QzLang::en: return &en;
    case QzLang::zhHant: return &zhHant;
    case QzLang::ja: return &ja;
    case QzLang::zh: break;
    }
    return nullptr;
}

} // namespace

const L10nTable& l10nTable(QzLang lang) {
    if (const L10nTable* o = gOverrides[int(lang)]) return *o;
    // Each table is read on its own first use: a start in one language reads only that one (and
    // English, its fallback), not all three.
    if (BuiltInTable* t = builtIn(lang)) return t->get();
    static const L10nTable none;
    return none;
}

void preloadL10nTables(QzLang lang) {
    if (BuiltInTable* t = builtIn(lang)) t->preload();
    // English stands in for the entries a table lacks.
    if (lang == QzLang::zhHant || lang == QzLang::ja) builtIn(QzLang::en)->preload();
}

} // namespace qz
