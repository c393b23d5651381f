// What the media sender asks of the home screen: the attach menu, the media composer and the
// microphone dialog; and the consent check before a call.

#include "home_page.h"

#include <QPainter>

#include "base/detached_task.h"
#include "calls/call_permission.h"
#include "chat/media_sending.h"
#include "conversation/chat_glyphs.h"
#include "kit/kx_style_menu.h"
#include "media/media_composer.h"
#include "media/media_composer_parts.h"

namespace qz {

namespace {

// The attach menu's line icons: the composer's, and the chat's folder for a file.
QIcon attachIcon(const QString& name) {
    if (name != u"folder_open")
        return composerGlyphIcon(name == u"photo_library" ? QStringLiteral("picture")
                                 : name == u"camera"      ? QStringLiteral("photoCamera")
                                                          : QStringLiteral("camera"),
                                 Qt::black);
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintChatGlyph(p, ChatGlyph::Folder, QRectF(0, 0, 48, 48), Qt::black);
    p.end();
    return QIcon(pm);
}

} // namespace

QCoro::Task<std::optional<int>> HomePage::attachMenu(QRect anchor) {
    QList<KxMenuAction> rows;
    const QList<MediaSending::AttachRow> attach = MediaSending::attachRows();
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

void HomePage::micSettings(const QString& reason) { detachTask(showMicSettings(this, reason)); }

QCoro::Task<bool> HomePage::confirmCallMedia(bool video) { return qz::confirmCallMedia(this, video); }

} // namespace qz
