/*
 * Runs the scan page from opening to its one result. scanQzQr pushes the page and waits; texts
 * come in from the camera's hook or from a picked picture, and both end in runHit. There an invite
 * or user code closes the page at once, a contact card is first resolved to its owner, and other
 * text is shown in a sheet while the page stays. busy_, lastText_ and quietUntil_ are shared by
 * both sources and keep one code from being handled twice. The coroutines can outlive the page, so
 * they hold it by QPointer and test it after waiting.
 */
#include "qr_scan.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include "account/app_lock.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "bridge/platform_bridge_io.h"
#include "front/group_pages.h"
#include "chat/qz_id.h"
#include "clock.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/page_routes.h"
#include "qr_content.h"
#include "qr_decode.h"
#include "qr_engine.h"
#include "qr_icons.h"
#include "server/channel_api_records.h"
#include "server/chat_api.h"
#include "value.h"

namespace qz {

namespace {

constexpr QRgb kBackdrop = 0xFF0B1220;
constexpr QRgb kDim = 0x99000000;
constexpr QRgb kMarks = 0xFF4DA3FF;
constexpr QRgb kNote = 0xFFFF8A80;
constexpr QRgb kAlbumText = 0xFF3390EC;
constexpr qreal kWindowRadius = 22;
constexpr qreal kMarkLength = 28;

// What the page closes with for a text, when the text is an app code that needs no server:
// an invite link first, then a user code. A user ID may hold ":" ("group:abc..." is a valid ID),
// so a user always carries its own tag and is never read back as an invite.
std::optional<QString> directResult(const QString& text) {
    if (const std::optional<InviteLink> invite = qzInviteLink(text)) {
        if (invite->kind == QLatin1String("channel")) return QStringLiteral("join:") + invite->code;
        if (invite->kind == QLatin1String("group")) return QStringLiteral("group:") + invite->code;
        // Any other kind of invite gives the bare tag, with no code after it.
        return QStringLiteral("expired:");
    }
    if (const std::optional<QString> user = qzQrUserID(text)) return scanUserResult(*user);
    return std::nullopt;
}

// Wider than directResult: a card code counts too, although it needs the resolver. runAlbum uses
// this to choose among several codes in one picture.
bool isAppCode(const QString& text) { return qzInviteLink(text) || qzQrUserID(text) || qzCardCode(text); }

class CloseCross : public KxHoverButton {
public:
    explicit CloseCross(QWidget* parent) : KxHoverButton(parent) {
        setObjectName(QStringLiteral("QrScanClose"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(44, 44);
        setAccessibleName(L(QStringLiteral("关闭")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintQrCross(p, QRectF(9, 9, 26, 26), Qt::white);
    }
};

// Draws itself whole, so the text, font and height set in the constructor matter just as inputs to
// paintEvent.
class AlbumButton : public KxHoverButton {
public:
    explicit AlbumButton(QWidget* parent) : KxHoverButton(parent) {
        setObjectName(QStringLiteral("QrScanAlbum"));
        setText(L(QStringLiteral("从相册选择")));
        setFont(Kx::font(16, 600));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(50);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Pressed is tested before hover, because a pressed button normally has the mouse over it
        // as well.
        p.setBrush(isDown() ? QColor(0xE6, 0xEE, 0xF8) : underMouse() ? QColor(0xF2, 0xF6, 0xFB) : QColor(Qt::white));
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        p.setFont(font());
        const QColor ink = QColor::fromRgba(kAlbumText);
        const int textW = fontMetrics().horizontalAdvance(text());
        const int icon = 22;
        const int gap = 8;
        // Icon, gap and text are centred as one group: at width 312 with a text 80 wide, x is (312
        // - 80 - 22 - 8) / 2 = 101 and the text starts at 131.
        const int x = (width() - textW - icon - gap) / 2;
        paintQrPhoto(p, QRectF(x, (height() - icon) / 2.0, icon, icon), ink);
        p.setPen(ink);
        p.drawText(QRect(x + icon + gap, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

// Both buttons are made before the engine is asked for and exist even when it cannot be loaded,
// since resizeEvent and paintEvent use them unchecked. camera_ may stay null, so its uses are
// guarded, and the album remains available.
QrScanPage::QrScanPage(QrCardResolver resolver, QWidget* parent) : QWidget(parent), resolver_(std::move(resolver)) {
    setObjectName(QStringLiteral("QrScanPage"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    close_ = new CloseCross(this);
    connect(close_, &QAbstractButton::clicked, this, [this] { finishWith({}); });
    album_ = new AlbumButton(this);
    connect(album_, &QAbstractButton::clicked, this, [this] { runAlbum(this); });
    // The reader and the camera come with the page's first open, not with the app's start.
    if (QrEngine* engine = qrEngine()) {
        QrCameraHooks hooks;
        hooks.frame = [this] { update(); };
        // seen goes out first, so listeners hear of texts that runHit then drops as busy or
        // repeated.
        hooks.text = [this](const QString& text) {
            Q_EMIT seen(text);
            hit(text);
        };
        // With no camera device this hook is called from inside openCamera, before camera_ is
        // assigned, so it must not touch camera_.
        hooks.failed = [this](const QString& reason) {
            cameraNote_ = reason.isEmpty() ? L(QStringLiteral("没有找到摄像头，可以从相册选择二维码图片"))
                                           : L(QStringLiteral("摄像头打不开：%s"), reason);
            update();
        };
        // The page is the camera's owner, so the hooks' bare this pointers do not need a guard of
        // their own.
        camera_ = engine->openCamera(this, hooks);
    } else {
        cameraNote_ = L(QStringLiteral("摄像头打不开：%s"), qrEngineError());
    }
    connect(&AppLock::instance(), &AppLock::changed, this, &QrScanPage::followCamera);
}

QrScanPage::~QrScanPage() {
    if (camera_) camera_->setActive(false);
}

QRectF QrScanPage::scanWindow() const {
    // Centred across, with its middle at 42 percent of the height to leave room for the notes and
    // the album button. On a 390 by 800 page the window starts at x 77, y 218.
    return QRectF((width() - kWindow) / 2.0, height() * 0.42 - kWindow / 2.0, kWindow, kWindow);
}

void QrScanPage::followCamera() {
    // The camera runs only while someone can see what it films.
    if (camera_) camera_->setActive(isVisible() && !AppLock::instance().locked());
}

void QrScanPage::showEvent(QShowEvent*) { followCamera(); }
void QrScanPage::hideEvent(QHideEvent*) { followCamera(); }

void QrScanPage::resizeEvent(QResizeEvent*) {
    close_->move(8, 10);
    const int margin = 24;
    album_->setGeometry(margin, height() - 40 - album_->height(), std::max(0, width() - 2 * margin), album_->height());
    // The camera wants device pixels: a 400 by 800 page at ratio 2 asks for 800 by 1600, so the
    // preview is not blurred by enlarging.
    if (camera_) camera_->setPreviewSize(size() * devicePixelRatioF());
}

void QrScanPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // WA_OpaquePaintEvent promises that the page covers its whole area, so this fill is needed
    // even before the first frame or without a camera.
    p.fillRect(rect(), QColor::fromRgba(kBackdrop));
    if (camera_) {
        const QImage frame = camera_->preview();
        if (!frame.isNull()) {
            // Scaled to cover the page, cropped at the edges.
            const QSizeF cover = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            // The overhang is split evenly, giving negative offsets: a 1920 by 1080 frame on a 400
            // by 800 page becomes about 1422 by 800 and starts at x -511.
            const QRectF target((width() - cover.width()) / 2, (height() - cover.height()) / 2, cover.width(), cover.height());
            p.drawImage(target, frame);
        }
    }
    const QRectF win = scanWindow();
    QPainterPath dim;
    dim.addRect(rect());
    QPainterPath hole;
    hole.addRoundedRect(win, kWindowRadius, kWindowRadius);
    // Cutting the window out of the mask leaves the picture there at full brightness.
    p.fillPath(dim.subtracted(hole), QColor::fromRgba(kDim));
    QPen marks(QColor::fromRgba(kMarks), 4);
    marks.setCapStyle(Qt::RoundCap);
    p.setPen(marks);
    const qreal l = kMarkLength;
    p.drawLine(win.topLeft(), win.topLeft() + QPointF(l, 0));
    p.drawLine(win.topLeft(), win.topLeft() + QPointF(0, l));
    p.drawLine(win.topRight(), win.topRight() + QPointF(-l, 0));
    p.drawLine(win.topRight(), win.topRight() + QPointF(0, l));
    p.drawLine(win.bottomLeft(), win.bottomLeft() + QPointF(l, 0));
    p.drawLine(win.bottomLeft(), win.bottomLeft() + QPointF(0, -l));
    p.drawLine(win.bottomRight(), win.bottomRight() + QPointF(-l, 0));
    p.drawLine(win.bottomRight(), win.bottomRight() + QPointF(0, -l));
    QColor soft(Qt::white);
    soft.setAlphaF(0.7);
    if (!cameraNote_.isEmpty()) {
        p.setPen(soft);
        p.setFont(Kx::font(14));
        p.drawText(win.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, cameraNote_);
    }
    p.setPen(Qt::white);
    p.setFont(Kx::font(18, 700));
    p.drawText(QRect(60, 10, std::max(0, width() - 120), 44), Qt::AlignCenter, L(QStringLiteral("扫一扫")));
    const int albumTop = album_->geometry().top();
    // The texts are stacked upwards from the album button. With its top at 710, y starts at 692; a
    // note 20 high is drawn at 672 and the hint then ends at 664. Without a note the hint ends at
    // 692.
    int y = albumTop - 18;
    if (!note_.isEmpty()) {
        p.setPen(QColor::fromRgba(kNote));
        p.setFont(Kx::font(15, 600));
        // The height of 1000 is just room to wrap in; boundingRect returns the height the note
        // really takes.
        const QRect box(24, 0, std::max(0, width() - 48), 1000);
        const QRect need = p.fontMetrics().boundingRect(box, Qt::AlignHCenter | Qt::TextWordWrap, note_);
        y -= need.height();
        p.drawText(QRect(24, y, box.width(), need.height()), Qt::AlignHCenter | Qt::TextWordWrap, note_);
        y -= 8;
    }
    p.setPen(soft);
    p.setFont(Kx::font(15));
    const int lineH = p.fontMetrics().height();
    p.drawText(QRect(24, y - lineH, std::max(0, width() - 48), lineH), Qt::AlignCenter, L(QStringLiteral("对准二维码")));
}

void QrScanPage::setNote(const QString& note) {
    note_ = note;
    update();
}

// Stops the camera at once, then looks for the nearest navigator above the page. It pops only if
// this page is on top, so a late result cannot close a page that was opened over it. An empty
// result becomes an empty Value, which scanQzQr reports as no result.
void QrScanPage::finishWith(const QString& result) {
    if (camera_) camera_->setActive(false);
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* nav = qobject_cast<QzNavigator*>(w)) {
            if (nav->top() == this) nav->pop(result.isEmpty() ? Value() : Value(result));
            return;
        }
}

void QrScanPage::hit(const QString& text) { runHit(this, text); }

// Static, with its arguments taken by value, so the coroutine owns what it needs while suspended
// and does not rely on this.
QCoro::Task<void> QrScanPage::runHit(QPointer<QrScanPage> self, QString text) {
    // One text at a time: another arriving meanwhile (a camera frame, an album pick) is dropped.
    if (!self || self->busy_ || text.trimmed().isEmpty()) co_return;
    // Only the same text is held back; a different code is handled at once. If a sheet closes at
    // 10000 ms, its text is ignored until 13000.
    if (text == self->lastText_ && Clock::now() < self->quietUntil_) co_return;
    // Stays set on the paths that close the page, so further frames cannot produce a second result
    // while it goes away. The paths that keep the page open clear it themselves.
    self->busy_ = true;
    if (const std::optional<QString> result = directResult(text)) {
        self->finishWith(*result);
        co_return;
    }
    if (const std::optional<QString> card = qzCardCode(text)) {
        self->setNote({});
        // A copy, because the page and its resolver_ may be destroyed while the call is waiting.
        // An empty resolver leaves owner empty, which ends in the same note as a card without an
        // owner.
        const QrCardResolver resolve = self->resolver_;
        QString owner;
        QString failure;
        try {
            // No temporary inside the awaited expression: GCC 12 destroys some of them twice.
            const QString code = *card;
            if (resolve) owner = co_await resolve(code);
        } catch (const ChatApiException& e) {
            failure = e.message();
        } catch (...) {
            // Whatever else the resolver throws ends the wait too: a page left busy would never
            // read another code, from the camera or the album.
            failure = L(QStringLiteral("请求失败"));
        }
        if (!self) co_return;
        if (owner.isEmpty()) {
            self->setNote(failure.isEmpty() ? L(QStringLiteral("这张名片已失效")) : failure);
            self->lastText_ = text;
            // The quiet time counts from the answer, not from the scan, so a slow request does not
            // use it up.
            self->quietUntil_ = Clock::now() + kQuietMs;
            self->busy_ = false;
            co_return;
        }
        self->finishWith(scanUserResult(owner));
        co_return;
    }
    self->setNote({});
    self->lastText_ = text;
    co_await showQrContent(self, text);
    if (!self) co_return;
    // Counted from the closing of the sheet. While it was open busy_ held everything back, so this
    // covers the moment when the camera sees the same code again.
    self->quietUntil_ = Clock::now() + kQuietMs;
    self->busy_ = false;
}

QCoro::Task<void> QrScanPage::runAlbum(QPointer<QrScanPage> self) {
    std::optional<PickedFile> picked;
    try {
        // The picker takes the user out of the app: the auto-lock must not start meanwhile.
        picked = co_await AppLock::instance().outside<std::optional<PickedFile>>(
            []() -> QCoro::Task<std::optional<PickedFile>> { return pickLocalFile(QStringLiteral("image/*")); });
    } catch (const PickException& e) {
        if (self) showCenterToast(self, e.message());
        co_return;
    }
    // A cancelled pick ends here silently and leaves an earlier note standing.
    if (!picked || !self) co_return;
    self->setNote({});
    const QByteArray bytes = picked->bytes;
    // The platform's reader goes first and may return several texts; the app's own decoder runs
    // only when that finds nothing, and adds at most one.
    QList<QString> texts = bridgeReadQr(bytes);
    if (texts.isEmpty()) {
        std::optional<QString> text;
        try {
            // A picture too large to be held in memory is read from its file on the worker.
            if (bytes.isEmpty() && !picked->path.isEmpty()) {
                const QString path = picked->path;
                text = co_await decodeQrPictureFile(path);
            } else {
                text = co_await decodeQrPicture(bytes);
            }
        } catch (...) {
            text.reset();   // an unreadable picture holds no code for us
        }
        if (text) texts.append(*text);
    }
    if (!self) co_return;
    if (texts.isEmpty()) {
        self->setNote(L(QStringLiteral("图片里没有找到二维码")));
        co_return;
    }
    // A text the camera saw just before is not held back: the user chose this picture.
    self->lastText_.clear();
    // The first app code wins over other texts: with a web address first and a contact card
    // second, the card is taken. With no app code, the first text is used.
    QString chosen = texts.first();
    for (const QString& t : texts)
        if (isAppCode(t)) {
            chosen = t;
            break;
        }
    co_await runHit(self, chosen);
}

QCoro::Task<std::optional<QString>> scanQzQr(QWidget* context, QrCardResolver resolver) {
    QzNavigator* nav = nullptr;
    // The nearest navigator at or above the context is preferred; the rail's serves as fallback,
    // for instance when context is null.
    for (QWidget* w = context; w && !nav; w = w->parentWidget()) nav = qobject_cast<QzNavigator*>(w);
    if (!nav) nav = QzRail::navigator();
    if (!nav) co_return std::nullopt;
    auto* page = new QrScanPage(std::move(resolver));
    const QString name = routes::kScan;
    const Value result = co_await nav->push(page, name);
    // Closing the page without a code gives a value that is not a string, so the caller sees no
    // result rather than an empty one.
    if (!result.isString() || result.toString().isEmpty()) co_return std::nullopt;
    co_return result.toString();
}

void installQrPages() {
    QzRoutes::set(routes::kScan, [](const std::any& args) -> QWidget* {
        // The pointer form of any_cast gives null for arguments of another type instead of
        // throwing, and the route then yields no page.
        const auto* scan = std::any_cast<ScanArgs>(&args);
        return scan ? new QrScanPage(scan->cardOwner) : nullptr;
    });
}

} // namespace qz
