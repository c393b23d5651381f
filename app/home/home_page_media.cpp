// What the media sender asks of the home screen: the attach menu, the media composer and the
// microphone dialog; and the consent check before a call.

#include "home_page.h"

#include "calls/call_permission.h"
#include "conversation/media_composer.h"
#include "kit/kx_style_menu.h"

namespace qz {

QCoro::Task<std::optional<int>> HomePage::attachMenu(QRect anchor) {
    QList<KxMenuAction> rows;
    const QList<HomeSession::AttachRow> attach = HomeSession::attachRows();
    for (int i = 0; i < attach.size(); ++i) {
        KxMenuAction a;
        a.icon = attachIcon(attach[i].icon);
        a.label = attach[i].label;
        a.onTap = [i](KxMenuHost& menu) { menu.close(i); };
        rows << a;
    }
    QWidget* w = window();
    const QRect local(w->mapFromGlobal(anchor.topLeft()), anchor.size());
    const std::optional<int> chosen = co_await showAnchoredMenu<int>(this, local, rows);
    co_return chosen;
}

void HomePage::openComposer(const QList<PickedFile>& files, ComposerSend send) {
    MediaComposer::open(this, files, true, std::move(send));
}

void HomePage::micSettings(const QString& reason) { HomeSession::detach(showMicSettings(this, reason)); }

QCoro::Task<bool> HomePage::confirmCallMedia(bool video) { return qz::confirmCallMedia(this, video); }

} // namespace qz
