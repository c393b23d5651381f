// The fuzz target does not load the translation tables: every text is its source with the
// values filled in, which is all the decoders need.
#include "base/l10n.h"

#include <algorithm>

namespace qz {

namespace {
QString fill(QString text, std::initializer_list<const LArg*> args) {
    qsizetype from = 0;
    for (const LArg* a : args) {
        if (!a->given()) break;
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0) break;
        text.replace(at, 2, a->text());
        from = at + a->text().size();
    }
    return text;
}
} // namespace

QString L(const QString& source) { return source; }
QString L(const QString& source, const LArg& a, const LArg& b, const LArg& c, const LArg& d) {
    return fill(source, {&a, &b, &c, &d});
}
QString storeL(const QString& source, const LArg& a, const LArg& b) { return fill(source, {&a, &b}); }
QString countL(qint64 n, const QString& one, const QString& many) { return n == 1 ? L(one) : L(many, n); }

// Without tables, a text matches only its own source.
struct LForms::State {
    QStringList sources;
};
LForms::LForms(QStringList sources) : d_(std::make_unique<State>()) { d_->sources = std::move(sources); }
LForms::~LForms() = default;
bool LForms::matches(QStringView value) const {
    return !value.isEmpty() && std::any_of(d_->sources.cbegin(), d_->sources.cend(), [&](const QString& s) { return s == value; });
}

} // namespace qz
