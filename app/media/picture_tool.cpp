/*
 * Decodes a picture on a pool thread, gives editors scaled copies to paint, and renders their
 * result to PNG bytes that close the page. load() waits for decodeWithPreview() and fills image_
 * and preview_ before the subclass hooks run; renderAndClose() raises busy_ and render() waits for
 * the subclass's work, then passes the bytes to closeWith(). Both coroutines reach the page
 * through a QPointer that they test after the wait, because the page may be deleted meanwhile.
 * Failure travels as a null image or an empty byte array. The rest is what the pages paint and
 * build their bars with.
 */
#include "picture_tool.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include <QCoro/QCoroFuture>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/media_prep.h"
#include "clock.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"

namespace qz {

namespace picture_tool {

namespace {
// The PNG writer's quality 80 is zlib's level 1.
constexpr int kFastPngQuality = 80;
} // namespace

QImage decodeUpright(const QByteArray& bytes, bool* tooLarge) {
    // Edited upright, at its own size where the budget allows.
    return decodeWithinBudget(bytes, [](const QSize& stored) { return stored; }, tooLarge);
}

QImage previewOf(const QImage& image, int edge) {
    // A null or small enough picture comes back as it is, sharing its pixels. Otherwise the longer
    // side becomes edge: 4000x3000 with edge 2048 gives 2048x1536.
    if (image.isNull() || std::max(image.width(), image.height()) <= edge) return image;
    return image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QSize resultSize(QSize size) { return shrunkSize(size); }

QImage resultCanvas(const QImage& image, QSize size) {
    QImage out(size, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // A QImage made from a size and a format has uninitialised pixels, so it is filled before
    // anything is drawn. It is null when the size is empty or the memory cannot be had, which
    // renderPng() checks.
    if (!out.isNull()) out.fill(image.hasAlphaChannel() ? QColor(Qt::transparent) : QColor(Qt::black));
    return out;
}

QByteArray renderPng(const QImage& image, const QRectF& source, QSize output) {
    if (image.isNull() || output.isEmpty()) return {};
    QImage out = resultCanvas(image, output);
    if (out.isNull()) return {};
    {
        // The painter lives in its own block so that it has finished with out before encodePng()
        // reads it. source is in image pixels and is stretched over the whole output, so the
        // caller keeps the two in proportion.
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(output)), image, source);
    }
    return encodePng(out);
}

QByteArray encodePng(const QImage& image) {
    QByteArray png;
    QBuffer sink(&png);
    sink.open(QIODevice::WriteOnly);
    if (image.isNull()) return {};
    // An opaque picture is written with three channels: a quarter less to compress and to send.
    const QImage written = image.hasAlphaChannel() ? image : image.convertToFormat(QImage::Format_RGB888);
    QImageWriter writer(&sink, "PNG");
    // The fastest compression level: five times quicker than the default on a photo, for a file
    // a tenth larger (it is shrunk and compressed again when sent).
    writer.setQuality(kFastPngQuality);
    // A failed write can leave part of a file in png, so an empty array goes back instead; callers
    // take empty as failure.
    if (!writer.write(written)) return {};
    return png;
}

Decoded decodeWithPreview(const QByteArray& bytes) {
    Decoded d;
    d.image = decodeUpright(bytes, &d.tooLarge);
    // A null image gives a null preview, so load() needs to test just the image and reads tooLarge
    // to choose the message.
    d.preview = previewOf(d.image, kPreviewEdge);
    return d;
}

// The target is in device pixels: 300x200 drawn at a ratio of 1.5 is 450x300. The copy is remade
// when that size changes and at no other time, so one FittedCopy serves one preview. The aspect
// ratio is ignored in the scaling so that the result has exactly the target size; a rounded side
// would miss the comparison and rescale on each call.
const QImage& FittedCopy::of(const QImage& preview, QSizeF drawn, qreal dpr) {
    const QSize target = (drawn * dpr).toSize();
    if (preview.isNull() || target.isEmpty()) return fitted_;
    if (fitted_.size() != target) {
        // Kept in the window's own pixel format: a picture decoded as 24-bit RGB would otherwise be
        // converted whole on every frame it is drawn.
        fitted_ = preview.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(preview.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        fitted_.setDevicePixelRatio(dpr);
    }
    return fitted_;
}

void fillBanded(QPainter& p, const QRectF& r, const QColor& color) {
    if (r.width() <= 0 || r.height() <= 0) return;
    // The last band is cut to what is left: 200 rows are filled as 88, 88 and 24.
    for (double y = r.top(); y < r.bottom(); y += kPaintBandRows)
        p.fillRect(QRectF(r.left(), y, r.width(), std::min<double>(kPaintBandRows, r.bottom() - y)), color);
}

void drawImageBanded(QPainter& p, QPointF at, const QImage& image) {
    if (image.isNull()) return;
    const qreal dpr = image.devicePixelRatio();
    // A band is counted in image rows, so a ratio of 2 gives 176 of them. The minimum of 1 keeps
    // the loop advancing at a very small ratio.
    const int rows = std::max(1, int(kPaintBandRows * dpr));
    for (int y = 0; y < image.height(); y += rows) {
        const int h = std::min(rows, image.height() - y);
        // The target is in logical units and the source in image pixels, hence the division by dpr
        // on one side alone.
        p.drawImage(QRectF(at.x(), at.y() + y / dpr, image.width() / dpr, h / dpr), image, QRectF(0, y, image.width(), h));
    }
}

void drawVerticalBanded(QPainter& p, double x, double top, double bottom) {
    // A thin filled rectangle: stroking a line goes through the thread pool even when it is short.
    const QPen pen = p.pen();
    // A pen of width 0 is Qt's cosmetic pen, drawn one pixel wide. The rectangle is centred on x:
    // width 2 at x = 10 covers 9 to 11.
    const double w = pen.widthF() > 0 ? pen.widthF() : 1;
    fillBanded(p, QRectF(x - w / 2, top, w, bottom - top), pen.color());
}

std::optional<QPointF> DragSteps::move(const QMouseEvent* e) {
    // last_ stays put when the button is up, so press() has to be called at the start of each
    // drag; otherwise the first step would be measured from an old position.
    if (!(e->buttons() & Qt::LeftButton)) return std::nullopt;
    const QPointF step = e->position() - last_;
    last_ = e->position();
    return step;
}

void closeWith(QWidget* page, const Value& result) {
    QzNavigator* nav = nullptr;
    for (QWidget* w = page->parentWidget(); w && !nav; w = w->parentWidget()) nav = qobject_cast<QzNavigator*>(w);
    if (!nav) nav = QzRail::navigator();
    // The page is popped just while it is on top, so a result that arrives after it was covered or
    // closed does not pop some other page.
    if (nav && nav->top() == page) nav->pop(result);
}

BarAction::BarAction(QColor color, QWidget* parent) : KxHoverButton(parent), color_(color) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("CropAction"));
}

// The font has to match the one in paintEvent(), which centres the text; the extra 24 leaves 12 px
// on either side.
QSize BarAction::sizeHint() const { return {QFontMetrics(Kx::font(16, 600)).horizontalAdvance(text()) + 24, 40}; }

void BarAction::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = color_;
    if (!isEnabled()) c.setAlphaF(0.4);
    p.setPen(c);
    p.setFont(Kx::font(16, 600));
    p.drawText(rect(), Qt::AlignCenter, text());
}

Spinner::Spinner(QWidget* parent, QColor color) : QWidget(parent), turn_(new QVariantAnimation(this)), color_(color) {
    setFixedSize(32, 32);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(900);
    // A loop count of -1 runs until stopped, so showEvent() and hideEvent() start and stop it and
    // a hidden spinner causes no repaints.
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::showEvent(QShowEvent*) { turn_->start(); }
void Spinner::hideEvent(QHideEvent*) { turn_->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_.isValid() ? color_ : Kx::accent(), 3, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts in sixteenths of a degree, counter-clockwise. The negated start makes the
    // arc turn clockwise: at 90 degrees it begins at -1440. The sweep of 270 degrees leaves a
    // quarter open.
    const int start = int(turn_->currentValue().toDouble() * 16);
    p.drawArc(rect().adjusted(3, 3, -3, -3), -start, 270 * 16);
}

QLabel* textLabel(const QString& t, qreal px, int weight, QColor color, QWidget* parent) {
    auto* l = new QLabel(t, parent);
    l->setFont(Kx::font(px, weight));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QWidget* statusBox(QWidget* page, QColor ink, QLabel*& message) {
    auto* box = new QWidget(page);
    box->setObjectName(QStringLiteral("CropStatus"));
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    auto* spin = new Spinner(box);
    // showStatusText() finds the spinner by this name, so the two strings must stay equal.
    spin->setObjectName(QStringLiteral("CropSpinner"));
    col->addWidget(spin, 0, Qt::AlignCenter);
    // message is handed out to the caller but belongs to box and is deleted with it.
    message = textLabel(QString(), 15, 400, ink, box);
    message->setObjectName(QStringLiteral("CropMessage"));
    message->hide();
    col->addWidget(message);
    col->addStretch(1);
    return box;
}

void showStatusText(QWidget* status, QLabel* message, const QString& text) {
    if (auto* spin = status->findChild<QWidget*>(QStringLiteral("CropSpinner"))) spin->hide();
    message->setText(text);
    message->show();
}

namespace {
// The kit's back arrow in the bar's own ink: the frame crop's bar is dark whatever the theme.
class PictureBarBack : public KxBackButton {
public:
    PictureBarBack(QColor ink, QWidget* parent) : KxBackButton(parent), ink_(ink) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            QColor tint = ink_;
            tint.setAlphaF(0.12);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawEllipse(QRectF(rect()));
        }
        const QPointF c = QRectF(rect()).center();
        // The arrow is laid out on a 24-unit grid and scaled to 22 px about the button's centre:
        // (12, 12) falls on the centre and (5, 12) about 6.4 px to its left.
        const double u = 22.0 / 24;
        const auto at = [&](double x, double y) { return c + QPointF((x - 12) * u, (y - 12) * u); };
        p.setPen(QPen(ink_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(at(19, 12), at(5, 12));
        p.drawPolyline(QPolygonF({at(11, 6), at(5, 12), at(11, 18)}));
    }

private:
    QColor ink_;
};
} // namespace

QWidget* appBar(QWidget* page, const QString& title, QColor ink, QAbstractButton* action) {
    auto* bar = new QWidget(page);
    bar->setFixedHeight(52);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 8, 0);
    auto* back = new PictureBarBack(ink, bar);
    back->setFocusPolicy(Qt::NoFocus);
    // page is the connection's context object, so the handler goes away with it. The default Value
    // tells the opener that nothing was chosen.
    QObject::connect(back, &QAbstractButton::clicked, page, [page] { closeWith(page, Value()); });
    row->addWidget(back);
    row->addWidget(textLabel(title, 18, 600, ink, bar), 1);
    // The bar takes ownership of the action the caller made.
    action->setParent(bar);
    row->addWidget(action);
    return bar;
}

} // namespace picture_tool

void PictureToolPage::startLoading(QByteArray bytes) {
    // The coroutine runs on after its task object is dropped. It is static and takes a guarded
    // pointer, so it does not lean on this after the wait.
    auto t = load(QPointer<PictureToolPage>(this), std::move(bytes));
    Q_UNUSED(t);
}

QCoro::Task<void> PictureToolPage::load(QPointer<PictureToolPage> self, QByteArray bytes) {
    auto work = QtConcurrent::run(&picture_tool::decodeWithPreview, bytes);
    picture_tool::Decoded d = co_await work;
    if (!self) co_return;
    if (d.image.isNull()) {
        self->error_ = d.tooLarge ? pictureTooLargeText() : L(QStringLiteral("这张图片打不开"));
        self->pictureFailed();
    } else {
        self->image_ = std::move(d.image);
        self->preview_ = std::move(d.preview);
        // The hook runs before refresh(), and loaded() comes last, so listeners find the views
        // already set up.
        self->pictureShown();
    }
    self->refresh();
    Q_EMIT self->loaded();
}

void PictureToolPage::renderAndClose(std::function<QByteArray()> work, QString failedText) {
    // One render at a time: a second call while busy_ is set, or before a picture is there, does
    // nothing.
    if (!decoded() || busy_) return;
    busy_ = true;
    refresh();
    // The number ties the timer to its own run. If run 1 fails after 100 ms and run 2 starts at
    // once, the first timer still finds busy_ set, but 1 no longer equals busyRun_, so the spinner
    // waits for run 2's own timer.
    const quint64 run = ++busyRun_;
    Clock::singleShot(kBusySpinnerMs, this, [this, run] {
        if (busy_ && run == busyRun_) showBusySpinner();
    });
    auto t = render(QPointer<PictureToolPage>(this), std::move(work), std::move(failedText));
    Q_UNUSED(t);
}

void PictureToolPage::showBusySpinner() {
    if (!busySpinner_) {
        // Over everything, in the page's middle; it turns only while shown.
        busySpinner_ = new picture_tool::Spinner(this, QColor::fromRgba(0xFF3390EC));
        busySpinner_->setObjectName(QStringLiteral("PictureBusySpinner"));
    }
    busySpinner_->move((width() - busySpinner_->width()) / 2, (height() - busySpinner_->height()) / 2);
    // Child widgets made after the spinner would otherwise lie above it.
    busySpinner_->raise();
    busySpinner_->show();
}

void PictureToolPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (busySpinner_) busySpinner_->move((width() - busySpinner_->width()) / 2, (height() - busySpinner_->height()) / 2);
}

QCoro::Task<void> PictureToolPage::render(QPointer<PictureToolPage> self, std::function<QByteArray()> work, QString failedText) {
    // The work runs on a pool thread, so it must carry its own copies of what it needs and must
    // not touch widgets.
    auto running = QtConcurrent::run(std::move(work));
    const QByteArray png = co_await running;
    if (!self) co_return;
    if (png.isEmpty()) {
        // Nothing came back: the page is editable again and the user hears it.
        self->busy_ = false;
        // The spinner is kept hidden for the next slow run; it is null when this one failed before
        // kBusySpinnerMs.
        if (self->busySpinner_) self->busySpinner_->hide();
        self->refresh();
        showCenterToast(self, failedText);
        co_return;
    }
    picture_tool::closeWith(self, Value(png));
}

} // namespace qz
