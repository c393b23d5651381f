#include "input_formatters.h"

#include <QLineEdit>

namespace qz {

void installInputFormatters(QLineEdit* edit, const InputFormatters& formatters) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, formatters](const QString& text) {
        const QString fixed = applyInputFormatters(formatters, text);
        if (fixed == text) return;
        // Keep the cursor where it was relative to the end of the text.
        const int fromEnd = text.size() - edit->cursorPosition();
        edit->setText(fixed);
        edit->setCursorPosition(qBound(0, int(fixed.size()) - fromEnd, int(fixed.size())));
    });
}

} // namespace qz
