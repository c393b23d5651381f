/*
 * Lets the user frame a picture as a cover and stores the result. changeMomentCover() runs the
 * whole path: menu, file picker, crop page, then shrink, upload and settings. The crop page
 * decodes on a worker, keeps zoom and offset in step through momentCoverClamp(), and renders the
 * framed part on a worker again. Its PNG travels back as the value the navigator pops, which the
 * waiting push() returns. Page and hub can vanish during a wait, so QPointers are checked after
 * it.
 */
#include "moments/moments_cover.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "chat/moments_hub.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"
#include "moments/moment_list.h"
#include "moments/moments_widgets.h"
#include "value.h"

namespace qz {

namespace {
constexpr int kCoverCropBar = 52;

// Runs on a worker, so it touches no widget. Bytes that cannot be read leave the image null, which
// decode() turns into the error text.
QImage decodeCoverPicture(QByteArray bytes) {
    QImage image;
    image.loadFromData(bytes);
    return image;
}

// Takes the nearest navigator among the widget and its parents; the rail's navigator is used when
// none of them is one.
QzNavigator* coverNavigatorOf(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* nav = qobject_cast<QzNavigator*>(p)) return nav;
    return QzRail::navigator();
}
} // namespace

MomentCoverCropPage::MomentCoverCropPage(QByteArray bytes, QString name, QString faceURL, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), face_(std::move(faceURL)) {
    setObjectName(QStringLiteral("MomentCoverCropPage"));
    pictures_ = new MomentPictures(this);
    slider_ = new QSlider(Qt::Horizontal, this);
    // The slider holds the zoom in percent, so 100 to 400 stands for 1.0 to 4.0. It stays hidden
    // until decode() has a picture to zoom.
    slider_->setRange(100, 400);
    slider_->hide();
    connect(slider_, &QSlider::valueChanged, this, [this](int v) { setZoom(v / 100.0); });
    runMomentTask(decode(std::move(bytes)));
}

QCoro::Task<void> MomentCoverCropPage::decode(QByteArray bytes) {
    QPointer<MomentCoverCropPage> self(this);
    QFuture<QImage> decoding = QtConcurrent::run(&decodeCoverPicture, bytes);
    const QImage image = co_await decoding;
    // A picture decoded after the page has gone is released here.
    if (!self) co_return;
    if (image.isNull()) error_ = L(QStringLiteral("这张图片打不开"));
    else image_ = image;
    slider_->setVisible(!image_.isNull());
    // Called directly because the offset can be clamped properly only now that the picture's size
    // is known. The handler ignores its event, so null is fine here.
    resizeEvent(nullptr);
    update();
    Q_EMIT ready();
}

QRect MomentCoverCropPage::frameRect() const { return QRect(0, kCoverCropBar, width(), int(momentCoverHeight(width()))); }
QRect MomentCoverCropPage::useRect() const { return QRect(width() - 96, 4, 92, 44); }
QRect MomentCoverCropPage::backRect() const { return QRect(4, 4, 44, 44); }

// Slider, wheel and callers all come through here. The offset is clamped again because a smaller
// zoom leaves less picture to move within the frame.
void MomentCoverCropPage::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, 1.0, 4.0);
    offset_ = momentCoverClamp(image_.size(), width(), frameRect().height(), zoom_, offset_);
    // Setting the slider calls setZoom() once more with a whole percent, and the comparison then
    // ends the loop. For example 1.331 sets the slider to 133, which comes back as 1.33 and finds
    // 133 already there.
    if (slider_->value() != int(std::lround(zoom_ * 100))) slider_->setValue(int(std::lround(zoom_ * 100)));
    update();
}

void MomentCoverCropPage::resizeEvent(QResizeEvent*) {
    const QRect f = frameRect();
    // The slider leaves 48 pixels on both sides, so a 360 pixel page gives it 264. The minimum of
    // 60 keeps the width usable on very narrow pages.
    slider_->setGeometry(48, f.bottom() + 36 + 12, std::max(60, width() - 96), 28);
    offset_ = momentCoverClamp(image_.size(), width(), f.height(), zoom_, offset_);
}

void MomentCoverCropPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Kx::ink(this), 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(backRect()).center();
    p.drawLine(c + QPointF(4, -8), c + QPointF(-4, 0));
    p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 8));
    p.setFont(Kx::font(18, 600));
    p.drawText(QRect(52, 0, width() - 160, kCoverCropBar), Qt::AlignVCenter | Qt::AlignLeft, L(QStringLiteral("调整封面")));
    const bool enabled = decoded() && !busy_;
    p.setFont(Kx::font(16, 600));
    p.setPen(enabled ? Kx::accent() : Kx::sub(this));
    p.drawText(useRect(), Qt::AlignCenter, busy_ ? L(QStringLiteral("处理中")) : L(QStringLiteral("使用")));
    const QRect f = frameRect();
    if (!error_.isEmpty()) {
        p.setFont(Kx::font(15));
        p.setPen(Kx::sub(this));
        p.drawText(rect().adjusted(0, kCoverCropBar, 0, 0), Qt::AlignCenter, error_);
        return;
    }
    if (!decoded()) {
        p.setPen(QPen(Kx::accent(), 2.5));
        // Qt counts arc angles in sixteenths of a degree: this is a three-quarter ring that starts
        // at the top.
        p.drawArc(QRectF(width() / 2.0 - 12, f.center().y() - 12, 24, 24), 90 * 16, 270 * 16);
        return;
    }
    const MomentCoverFit fit = momentCoverFit(image_.size(), f.width(), f.height(), zoom_, offset_);
    p.save();
    p.setClipRect(f);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(fit.left, f.top() + fit.top, image_.width() * fit.scale, image_.height() * fit.scale), image_);
    p.restore();
    // The name and avatar as the cover shows them.
    MomentCoverModel m{true, name_, face_, QString(), QString(), false};
    p.save();
    // The avatar is 68 high and starts 50 above the frame's lower edge, so 18 pixels hang below
    // it. The clip therefore reaches past the frame.
    p.setClipRect(QRect(0, f.top() + f.height() - 50, width(), 50 + 36));
    const QRectF avatar(width() - 16 - 68, f.top() + f.height() - 50, 68, 68);
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::surface(this));
    p.drawEllipse(avatar.adjusted(-2, -2, 2, 2));
    paintMomentAvatar(p, avatar, m.name, pictures_->face(m.faceURL, 34));
    p.setFont(Kx::font(18, 700));
    p.setPen(Qt::white);
    p.drawText(QRectF(avatar.left() - 12 - 0.55 * width(), avatar.top(), 0.55 * width(), 30), Qt::AlignRight | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(name_, Qt::ElideRight, 0.55 * width()));
    p.restore();
    // Smaller and larger at the slider's two ends.
    const QRect s = slider_->geometry();
    paintMomentZoomGlyph(p, QRectF(s.left() - 34, s.center().y() - 11, 22, 22), Kx::sub(this), false);
    paintMomentZoomGlyph(p, QRectF(s.right() + 12, s.center().y() - 11, 22, 22), Kx::sub(this), true);
    p.setFont(Kx::font(13));
    p.setPen(Kx::sub(this));
    p.drawText(QRect(16, slider_->geometry().bottom() + 12, width() - 32, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               L(QStringLiteral("拖动、双指缩放调整位置。上面就是朋友们看到的样子。")));
}

void MomentCoverCropPage::mousePressEvent(QMouseEvent* e) {
    // Remembers whether the press began a drag, so that its release is not taken for a tap on a
    // button.
    dragging_ = decoded() && !busy_ && frameRect().contains(e->position().toPoint());
    dragFrom_ = e->position();
}

void MomentCoverCropPage::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    offset_ = momentCoverClamp(image_.size(), width(), frameRect().height(), zoom_, offset_ + (e->position() - dragFrom_));
    // Moves along even while the clamp holds the picture still, so turning the pointer back shifts
    // the picture at once.
    dragFrom_ = e->position();
    update();
}

void MomentCoverCropPage::mouseReleaseEvent(QMouseEvent* e) {
    if (dragging_) {
        dragging_ = false;
        return;
    }
    const QPoint at = e->position().toPoint();
    if (backRect().contains(at)) close({});
    else if (useRect().contains(at) && decoded() && !busy_) runMomentTask(save());
}

void MomentCoverCropPage::wheelEvent(QWheelEvent* e) {
    if (!decoded()) return;
    setZoom(zoom_ * (e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
}

// W and H must be the frame size on screen, because the offset is measured in those pixels. The
// output may have another size; the drawing scales to it.
QByteArray MomentCoverCropPage::render(QImage image, double W, double H, double zoom, QPointF offset) {
    if (image.isNull() || W <= 0 || H <= 0) return {};
    const MomentCoverFit fit = momentCoverFit(image.size(), W, H, zoom, offset);
    const QSize out = momentCoverOutput(W, H, fit.scale);
    QImage canvas(out, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    {
        // The inner block ends the painter before the canvas is encoded.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Reverses the fit to find the visible part in picture pixels. With scale 0.5, left -100
        // and W 400, it starts at x 200 and is 800 wide.
        const QRectF source(-fit.left / fit.scale, -fit.top / fit.scale, W / fit.scale, H / fit.scale);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(out)), image, source);
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !canvas.save(&buffer, "PNG")) return {};
    return png;
}

QCoro::Task<void> MomentCoverCropPage::save() {
    QPointer<MomentCoverCropPage> self(this);
    busy_ = true;
    update();
    const QRect f = frameRect();
    // The worker gets copies of the picture and the framing, so it does not read the page, which
    // may go away meanwhile.
    QFuture<QByteArray> rendering = QtConcurrent::run(&MomentCoverCropPage::render, image_, double(f.width()), double(f.height()), zoom_, offset_);
    const QByteArray png = co_await rendering;
    if (!self) co_return;
    if (png.isEmpty()) {
        busy_ = false;
        error_ = L(QStringLiteral("这张图片打不开"));
        update();
        co_return;
    }
    // busy_ stays set on success, so another tap cannot start a second save while the page is
    // leaving.
    close(png);
}

void MomentCoverCropPage::close(const QByteArray& png) {
    QzNavigator* nav = coverNavigatorOf(this);
    // Pops only when this page is on top, or another page would be closed in its place. An empty
    // PNG becomes a plain Value(), which the caller's isBytes() check treats as leaving.
    if (nav && nav->top() == this) nav->pop(png.isEmpty() ? Value() : Value(png));
}

QCoro::Task<QString> changeMomentCover(QPointer<QWidget> context, QPointer<MomentsHub> hub, QString name, QString faceURL) {
    if (!context || !hub) co_return QString();
    // The menu is anchored to the top 48 pixels of the context, in window coordinates.
    const QRect anchor(context->mapTo(context->window(), QPoint(0, 0)), QSize(context->width(), 48));
    KxMenuAction pick;
    pick.icon = momentPictureIcon(Kx::ink(context));
    pick.label = L(QStringLiteral("更换封面"));
    pick.onTap = [](KxMenuHost& menu) { menu.close(QStringLiteral("pick")); };
    const QList<KxMenuAction> rows{pick};
    const QVariant chosen = co_await showAnchoredMenuValue(context, anchor, rows);
    // Any result other than "pick", such as a dismissed menu, ends the change without a message.
    if (!context || chosen.toString() != QLatin1String("pick")) co_return QString();
    std::optional<PickedFile> file;
    try {
        const QString kind = QStringLiteral("image/*");
        file = co_await pickLocalFile(kind);
    } catch (const std::exception& e) {
        if (context) showCenterToast(context, QString::fromUtf8(e.what()));
        co_return QString();
    }
    if (!file || !context) co_return QString();
    if (file->bytes.isEmpty()) {
        showCenterToast(context, L(QStringLiteral("图片打不开")));
        co_return QString();
    }
    QzNavigator* nav = coverNavigatorOf(context);
    if (!nav) co_return QString();
    auto* page = new MomentCoverCropPage(file->bytes, name, faceURL);
    const QString route = QStringLiteral("/moments/cover-crop");
    const Value framed = co_await nav->push(page, route);
    if (!context || !hub || !framed.isBytes()) co_return QString();
    try {
        const QByteArray png = framed.toBytes();
        const QByteArray shrunk = co_await hub->shrink(png);
        // Thrown so that an empty result ends in the same toast as a failed request.
        if (shrunk.isEmpty()) throw ChatApiException(L(QStringLiteral("图片打不开")));
        if (!hub) co_return QString();
        const QString type = QStringLiteral("image/jpeg");
        const QString fileName = QStringLiteral("cover.jpg");
        const QString url = co_await hub->upload(shrunk, type, fileName);
        if (!hub) co_return QString();
        // Carries just the cover key. The URL is returned after setPrefs() has succeeded, so an
        // upload alone does not count as a change.
        Json partial = Json::object();
        partial["cover"] = url.toStdString();
        const MomentPrefs prefs = co_await hub->setPrefs(partial);
        Q_UNUSED(prefs);
        co_return url;
    } catch (const ChatApiException& e) {
        if (context) showCenterToast(context, e.message());
    }
    co_return QString();
}

} // namespace qz
