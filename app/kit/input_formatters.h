#pragma once
// Line edits that keep to the account fields' limits (server/input_limits.h) on every edit,
// typed or pasted.

#include "server/input_limits.h"

class QLineEdit;

namespace qz {

// Makes a line edit apply the formatters to every edit (typed, pasted or set by the user).
void installInputFormatters(QLineEdit* edit, const InputFormatters& formatters);

} // namespace qz
