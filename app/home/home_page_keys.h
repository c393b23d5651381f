#pragma once
// The home page's application-wide key and pointer filter (installed while the page lives).

#include <QObject>

#include "home_page.h"

namespace qz {

class HomePage::DeskKeys : public QObject {
public:
    explicit DeskKeys(HomePage* page) : QObject(page), page_(page) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // An event climbs from the focused widget to its parents and passes the filter at every step:
    // it is looked at once.
    bool seen(QEvent* event, qint64 timestamp, int code);
    HomePage* page_;
    const void* lastEvent_ = nullptr;
    qint64 lastStamp_ = -1;
    int lastCode_ = 0;
    int lastType_ = 0;
};

} // namespace qz
