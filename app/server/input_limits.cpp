/*
 * Limits what the account fields accept. Each field's list of formatters runs as a chain, every
 * step working on the previous one's output, while the password's length is judged separately.
 */
#include "input_limits.h"

#include "base/l10n.h"

namespace qz {

namespace {
QString cutTo(const QString& s, int max) {
    if (s.size() <= max) return s;
    // With max 20 and an emoji in units 20 and 21, s.at(19) is its high half, so 19 units stay.
    int n = max;
    // Never leave half of a surrogate pair behind.
    if (n > 0 && s.at(n - 1).isHighSurrogate()) --n;
    return s.left(n);
}
} // namespace

QString InputFormatter::apply(const QString& text) const {
    switch (kind) {
    case DigitsOnly: {
        QString out;
        for (const QChar c : text)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
        return out;
    }
    case NoWhitespace: {
        QString out;
        for (const QChar c : text)
            if (!c.isSpace()) out.append(c);
        return out;
    }
    case MaxLength: return cutTo(text, max);
    }
    return text;
}

// Order matters: "12 34 567" becomes "1234567", then "123456"; cutting first would count the
// spaces and leave "1234".
const InputFormatters qzCodeInput = {{InputFormatter::DigitsOnly}, {InputFormatter::MaxLength, 6}};
const InputFormatters qzNicknameInput = {{InputFormatter::MaxLength, 20}};
const InputFormatters qzPasswordInput = {{InputFormatter::MaxLength, 32}};
const InputFormatters qzEmailInput = {{InputFormatter::MaxLength, 64}, {InputFormatter::NoWhitespace}};

QString applyInputFormatters(const InputFormatters& formatters, const QString& text) {
    QString s = text;
    for (const InputFormatter& f : formatters) s = f.apply(s);
    return s;
}

std::optional<QString> passwordProblem(const QString& password) {
    if (password.size() < 6 || password.size() > 32) return L(QStringLiteral("密码需要 %s 到 %s 位"), QStringLiteral("6"), QStringLiteral("32"));
    return std::nullopt;
}

} // namespace qz
