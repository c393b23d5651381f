// A data domain's view of the account: the planted call of a view-facing accessor must not compile,
// nor may a planted include reach the view-facing side by a relative path, read Qt Widgets or read
// a header of the source tree outside the app's folders.

#include "chat/chat_core.h"
#include "chat/inbound.h"
#ifdef PLANT_REACH
#include "../../app/front/navigation.h"
#endif
#ifdef PLANT_WIDGETS
// Qt's include root is on every path, so this spelling gets past the include folders.
#include <QtWidgets/QWidget>
#endif
#ifdef PLANT_QWIDGET
#include <QWidget>
#endif
// The rest of the source tree is no app library's, whatever it links: the host program, the
// loopback backend, the tests.
#ifdef PLANT_HOST
#include "../../host/runner/shell.h"
#endif
#ifdef PLANT_DEVSERVER
#include "../../devserver/geo_api.h"
#endif
#ifdef PLANT_TESTS
#include "../support/picture_bombs.h"
#endif

void plantedReach(qz::ChatCore& core) {
    core.inbound();
#ifdef PLANT_NAV
    core.nav();
#endif
}
