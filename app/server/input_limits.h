#pragma once
// What can be typed into the account fields. A formatter list is applied to every edit of a field,
// typed or pasted, in order (kit/input_formatters.h ties it to a line edit); the length limits count
// UTF-16 units and never cut a surrogate pair.

#include <QList>
#include <QString>
#include <optional>

namespace qz {

struct InputFormatter {
    enum Kind { DigitsOnly, NoWhitespace, MaxLength };
    Kind kind;
    int max = 0;
    QString apply(const QString& text) const;
};

using InputFormatters = QList<InputFormatter>;

extern const InputFormatters qzCodeInput;      // digits only; at most 6
extern const InputFormatters qzNicknameInput;  // at most 20
extern const InputFormatters qzPasswordInput;  // at most 32
extern const InputFormatters qzEmailInput;     // at most 64; whitespace removed

// The formatted text of one edit.
QString applyInputFormatters(const InputFormatters& formatters, const QString& text);

// The message when the password is shorter than 6 or longer than 32 units (not trimmed), else none.
std::optional<QString> passwordProblem(const QString& password);

} // namespace qz
