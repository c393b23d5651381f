#pragma once
// The built-in translation tables, read once from the compiled Linguist files in the resources.

#include <QHash>
#include <QString>
#include <QStringList>

#include "l10n.h"

namespace qz {

class L10nTable {
public:
    const QString* find(const QString& source) const {
        const auto it = entries_.constFind(source);
        return it == entries_.constEnd() ? nullptr : &it.value();
    }
    QStringList keys() const { return entries_.keys(); }
    qsizetype size() const { return entries_.size(); }

    // Reads the messages of a compiled .qm file; false (and an empty table) when it is malformed.
    bool loadQm(const QByteArray& qm);
    static L10nTable fromEntries(QHash<QString, QString> entries) {
        L10nTable t;
        t.entries_ = std::move(entries);
        return t;
    }

private:
    QHash<QString, QString> entries_;
};

// The table of en, zhHant or ja (an empty one for zh), loaded at its first use.
const L10nTable& l10nTable(QzLang lang);

// Starts reading the table of a language (and of its fallback) on a worker, so that its first use
// finds it read or under way. Nothing for zh, the source language.
void preloadL10nTables(QzLang lang);

// Grows by one whenever the tables are replaced, so texts gathered from them can be gathered anew.
int l10nTablesGeneration();

// Puts other tables in place of the built-in ones (a null pointer keeps the built-in table), so
// the fallback order can be checked with entries that the real tables have throughout. For tests.
void overrideL10nTablesForTests(const L10nTable* en, const L10nTable* zhHant, const L10nTable* ja);

} // namespace qz
