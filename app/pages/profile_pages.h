#pragma once
// The own profile's pieces that other pages use too: the full-size view of a face.

#include <QString>

class QWidget;

namespace qz {

// Opens the full-size face over the page's navigator; a URL that does not begin with "http" does
// nothing. Returns at once.
void openFace(QWidget* context, const QString& url, const QString& title);

} // namespace qz
