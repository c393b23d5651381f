#pragma once
// The pages that side pages, info pages and tapped media open, until the parts of the app that
// own them are built: each shows its name and the values it was given, and closes with a result
// as the real page would (a text, true, a picked group, or nothing). Whoever builds a page
// installs its maker with HomePage::setPageMaker.

#include <QWidget>

#include "chat/page_choice.h"
#include "value.h"

namespace qz {

class StandInPage : public QWidget {
    Q_OBJECT
public:
    explicit StandInPage(PageChoice choice, QWidget* parent = nullptr);
    const PageChoice& choice() const { return choice_; }
    // Closes the page's route with that result (as its own actions would).
    void finish(const Value& result = {});
    // The title the page shows.
    static QString titleOf(const PageChoice& choice);

private:
    PageChoice choice_;
};

} // namespace qz
