#include "profile_pages.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "account/auth_parts.h"
#include "account/terms_parts.h"
#include "bridge/net_image_io.h"
#include "chat/home_session.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"

namespace qz {

namespace {

// The picture fitted inside the view without cropping; the wheel zooms (1 to 4 times) and a drag
// pans while zoomed. A picture that cannot be loaded shows a broken-picture mark.
class FaceView : public QWidget {
public:
    explicit FaceView(const QString& url, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("FaceView"));
        const PictureRef ref = netImageOf(url);
        QPointer<FaceView> self(this);
        ref->load(this, [self](QImage image) {
            if (!self) return;
            self->image_ = std::move(image);
            self->loaded_ = true;
            self->update();
        });
    }
    bool broken() const { return loaded_ && image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (image_.isNull()) {
            if (loaded_)
                kxPaintGlyph(p, KxGlyph::Error, QRectF(width() / 2.0 - 24, height() / 2.0 - 24, 48, 48), QColor(255, 255, 255, 0x8A));
            return;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * scale_;
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + pan_;
        p.drawImage(QRectF(centre - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image_);
    }
    void wheelEvent(QWheelEvent* e) override {
        scale_ = std::clamp(scale_ * (e->angleDelta().y() > 0 ? 1.2 : 1 / 1.2), 1.0, 4.0);
        if (scale_ == 1.0) pan_ = {};
        update();
    }
    void mousePressEvent(QMouseEvent* e) override { last_ = e->position(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (scale_ > 1.0) pan_ += e->position() - last_;
        last_ = e->position();
        update();
    }

private:
    QImage image_;
    bool loaded_ = false;
    qreal scale_ = 1.0;
    QPointF pan_;
    QPointF last_;
};

QCoro::Task<void> pushFace(QPointer<QWidget> from, QWidget* page) {
    QzNavigator* nav = nullptr;
    for (QWidget* w = from ? from->parentWidget() : nullptr; w && !nav; w = w->parentWidget()) nav = qobject_cast<QzNavigator*>(w);
    if (!nav) nav = QzRail::navigator();
    if (!nav) {
        delete page;
        co_return;
    }
    const QString name = QStringLiteral("/people/face");
    const Value result = co_await nav->push(page, name);
    Q_UNUSED(result);
}

} // namespace

void openFace(QWidget* context, const QString& url, const QString& title) {
    const QString u = url.trimmed();
    if (!u.startsWith(QLatin1String("http"))) return;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("FacePage"));
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    page->setPalette(pal);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new PageTopBar(title, page);
    bar->setPalette(pal);
    QObject::connect(bar, &PageTopBar::back, page, [page] { closeRoute(page, Value()); });
    col->addWidget(bar);
    col->addWidget(new FaceView(u, page), 1);
    HomeSession::detach(pushFace(context, page));
}

} // namespace qz
