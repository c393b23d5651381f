/*
 * Keeps a table from media key to the live thumbnail anchors and finds the one that shows best. An
 * anchor's constructor, rebuild and destructor keep its raw pointer in step with its lifetime, so
 * the table owns nothing. A lookup asks each anchor of the key for its rectangle and compares the
 * visible areas.
 */
#include "media_origin.h"

#include <QHash>
#include <QList>
#include <algorithm>

namespace qz {

namespace {
// Key -> registrations in the order they were made; a key left without any is removed. Used on
// the UI thread only.
QHash<QString, QList<MediaOriginAnchor*>>& originAnchors() {
    static QHash<QString, QList<MediaOriginAnchor*>> anchors;
    return anchors;
}

void registerOrigin(const QString& key, MediaOriginAnchor* a) {
    // An empty key gets no entry, so an anchor holding one cannot be found until rebuild gives it
    // a key.
    if (key.isEmpty()) return;
    QList<MediaOriginAnchor*>& set = originAnchors()[key];
    // Removing first keeps an anchor listed once and moves it to the end, which is how rebuild
    // with an unchanged key renews its place.
    set.removeAll(a);
    set.append(a);
}

void unregisterOrigin(const QString& key, MediaOriginAnchor* a) {
    auto it = originAnchors().find(key);
    if (it == originAnchors().end()) return;
    it->removeAll(a);
    if (it->isEmpty()) originAnchors().erase(it);
}
} // namespace

MediaOriginAnchor::MediaOriginAnchor(QString mediaKey, qreal radius, Where where)
    : key_(std::move(mediaKey)), radius_(radius), where_(std::move(where)) {
    registerOrigin(key_, this);
}

MediaOriginAnchor::~MediaOriginAnchor() { unregisterOrigin(key_, this); }

void MediaOriginAnchor::rebuild(QString mediaKey, qreal radius) {
    if (mediaKey != key_) unregisterOrigin(key_, this);
    key_ = std::move(mediaKey);
    radius_ = radius;
    registerOrigin(key_, this);
}

std::optional<MediaOrigin> peekMediaOrigin(const QString& mediaKey, QSize screen) {
    return peekMediaOrigin(mediaKey, QRectF(QPointF(0, 0), QSizeF(screen)));
}

std::optional<MediaOrigin> peekMediaOrigin(const QString& mediaKey, const QRectF& shown) {
    const auto it = originAnchors().constFind(mediaKey);
    if (it == originAnchors().constEnd() || it->isEmpty()) return std::nullopt;
    qreal best = -1;
    std::optional<MediaOrigin> choice;
    // A copy: asking a thumbnail where it is must not change the set under the loop.
    const QList<MediaOriginAnchor*> set = *it;
    for (const MediaOriginAnchor* a : set) {
        const std::optional<QRectF> r = a->where();
        if (!r || r->width() < 4 || r->height() < 4) continue;
        // Clamping at 0 matters when a thumbnail lies outside in both directions: two negative
        // overlaps would multiply to a positive area.
        const qreal w = std::clamp(std::min(r->right(), shown.right()) - std::max(r->left(), shown.left()), 0.0, 4000.0);
        const qreal h = std::clamp(std::min(r->bottom(), shown.bottom()) - std::max(r->top(), shown.top()), 0.0, 4000.0);
        const qreal area = w * h;
        // Since best starts at -1, even a zero area is taken here; the check after the loop drops
        // it.
        if (area >= best) {
            best = area;
            choice = MediaOrigin{*r, a->radius()};
        }
    }
    if (!choice || best < 24) return std::nullopt;
    return choice;
}

int mediaOriginKeys() { return int(originAnchors().size()); }

} // namespace qz
