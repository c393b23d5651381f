// What the media sender asks of the home screen: the attach menu, the media composer and the
// microphone dialog; and the consent check before a call.

#include "home_page.h"

#include <QPainter>
#include <QPainterPath>

#include "calls/call_permission.h"
#include "conversation/chat_glyphs.h"
#include "kit/kx_style_menu.h"
#include "media/media_composer.h"

namespace qz {

namespace {

// The attach menu's line icons.
void paintAttachGlyph(QPainter& p, const QString& name, const QRectF& r, const QColor& color) {
    if (name == u"folder_open") {
        paintChatGlyph(p, ChatGlyph::Folder, r, color);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = r.width() / 24.0;
    QPen pen(color, 1.8 * u);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * u, r.top() + y * u); };
    if (name == u"photo_library") {
        p.drawRoundedRect(QRectF(at(3, 4), at(21, 20)), 2.5 * u, 2.5 * u);
        QPainterPath hills;
        hills.moveTo(at(4, 18));
        hills.lineTo(at(9, 12));
        hills.lineTo(at(13, 16));
        hills.lineTo(at(16, 13));
        hills.lineTo(at(20, 18));
        p.drawPath(hills);
        p.drawEllipse(at(16, 8), 1.6 * u, 1.6 * u);
    } else if (name == u"camera") {
        QPainterPath body;
        body.addRoundedRect(QRectF(at(2.5, 7), at(21.5, 20)), 2.5 * u, 2.5 * u);
        p.drawPath(body);
        p.drawLine(at(8, 7), at(9.5, 4.5));
        p.drawLine(at(9.5, 4.5), at(14.5, 4.5));
        p.drawLine(at(14.5, 4.5), at(16, 7));
        p.drawEllipse(at(12, 13.5), 3.6 * u, 3.6 * u);
    } else {
        p.drawRoundedRect(QRectF(at(2.5, 6.5), at(15.5, 17.5)), 2.5 * u, 2.5 * u);
        QPainterPath lens;
        lens.moveTo(at(15.5, 10.5));
        lens.lineTo(at(21.5, 7.5));
        lens.lineTo(at(21.5, 16.5));
        lens.lineTo(at(15.5, 13.5));
        p.drawPath(lens);
    }
    p.restore();
}

QIcon attachIcon(const QString& name) {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintAttachGlyph(p, name, QRectF(0, 0, 48, 48), Qt::black);
    p.end();
    return QIcon(pm);
}

} // namespace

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
