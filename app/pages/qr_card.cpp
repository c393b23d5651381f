/*
 * Puts a card with a QR code over the window, for a user's ID or for a ready-made channel link,
 * and lets it be saved as a PNG. Both public entry points go through runQrCard, which opens the
 * sheet and stays suspended until it is answered. A non-empty fixed link is drawn as it is, while
 * a user's link is built after a lookup of the custom ID. The sheet's members hold the state, and
 * refresh() carries every change of it to the widgets. Saving renders the card on the GUI thread,
 * then hands encoding and writing to a worker.
 */
#include "qr_card.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "base/detached_task.h"
#include "chat/qz_id.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/qz_logo.h"
#include "qr_engine.h"
#include "server/chat_api.h"
#include "server/social_api.h"

namespace qz {

namespace {

constexpr QRgb kCardBlue = 0xFF1A73C7;
constexpr QRgb kCardGrey = 0xFF5B6B7C;
constexpr QRgb kCardLabel = 0xFF8AA0B5;
constexpr QRgb kCardInk = 0xFF17324D;
// In logical pixels: 220 less a margin of 10 on either side leaves 200 for the modules.
constexpr int kQrSide = 220;
constexpr int kQrQuiet = 10;
constexpr int kQrIcon = 44;

// Empty means no override. The static is returned by reference, so the setter assigns straight
// through it.
QString& cardFolderOverride() {
    static QString folder;
    return folder;
}

// Plain text is forced because titles and IDs come from outside and Qt would otherwise render
// markup found in them. A spacing of 0 keeps the font's own letter spacing.
QLabel* cardText(const QString& text, qreal px, int weight, QRgb color, qreal spacing, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QFont f = Kx::font(px, weight);
    if (spacing > 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    return label;
}

// The QR area: a spinner colour dot while the link is looked up, the error with a retry, or the
// code, encoded once per link.
class QrArea : public QWidget {
public:
    explicit QrArea(QWidget* parent) : QWidget(parent) { setFixedSize(kQrSide, kQrSide); }
    // The early return lets refresh() call this freely without encoding again. The ratio of 3
    // matches the one used for saving, so the 660-pixel code lands in the saved picture without
    // being resampled. An empty link drops the code.
    void setLink(const QString& link) {
        if (link == link_) return;
        link_ = link;
        code_ = link.isEmpty() ? QImage() : paintQrCode(link, 3);
        update();
    }
    const QString& link() const { return link_; }
    // False when a link is set but no code could be drawn for it (the scan module is missing).
    bool hasCode() const { return link_.isEmpty() || !code_.isNull(); }

protected:
    // With no code, the waiting arc is drawn while the link is empty and refresh() has not set
    // "failed". Qt counts angles in sixteenths of a degree, so 270 * 16 is three quarters of a
    // circle.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!code_.isNull()) {
            p.drawImage(QRectF(rect()), code_);
            return;
        }
        if (link_.isEmpty() && !property("failed").toBool()) {
            QPen pen(QColor::fromRgba(kCardBlue), 3);
            p.setPen(pen);
            p.drawArc(QRectF(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28), 0, 270 * 16);
        }
    }

private:
    QString link_;
    QImage code_;
};

// The white card: the part that is saved.
class QrCardFace : public QWidget {
public:
    explicit QrCardFace(QWidget* parent) : QWidget(parent) {}

protected:
    // The corners outside the rounded path are left unpainted, which keeps them transparent in the
    // saved picture.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 28, 28);
        p.fillPath(path, Qt::white);
    }
};

QString writeCardPicture(const QImage& picture, const QString& folder, const QString& name);

// The sheet has two forms, chosen by whether fixed_ is empty: with a link it shows the caption,
// without one it shows the user's ID and looks up the custom one. It is one-way: fixed_ does not
// change after construction.
class QrCardSheet : public KxOverlay {
public:
    QrCardSheet(QWidget* window, KxAnswer* answer, std::shared_ptr<SocialApi> social, QString userID, QString publicID, QString title,
                QString link, QString caption)
        : KxOverlay(window, answer, QColor::fromRgba(KxRgb::dialogBarrier), true), social_(std::move(social)),
          userID_(std::move(userID)), fixed_(std::move(link)), caption_(std::move(caption)), shown_(std::move(publicID)) {
        setObjectName(QStringLiteral("QrCardSheet"));
        box_ = new QWidget(this);
        auto* col = new QVBoxLayout(box_);
        col->setContentsMargins(16, 0, 16, 16);
        col->setSpacing(14);
        face_ = new QrCardFace(box_);
        face_->setObjectName(QStringLiteral("QrCardFace"));
        auto* inner = new QVBoxLayout(face_);
        inner->setContentsMargins(28, 28, 28, 24);
        inner->setSpacing(8);
        auto* logo = new QzLogo(44, face_);
        logo->setFixedSize(44, 44);
        inner->addWidget(logo, 0, Qt::AlignHCenter);
        inner->addWidget(cardText(QStringLiteral("Mivora"), 22, 800, kCardBlue, 0.4, face_));
        const QString t = title.trimmed();
        if (!t.isEmpty()) {
            auto* titleLine = cardText(t, 15, 400, kCardGrey, 0, face_);
            titleLine->setObjectName(QStringLiteral("QrCardTitle"));
            inner->addWidget(titleLine);
        }
        area_ = new QrArea(face_);
        area_->setObjectName(QStringLiteral("QrCardCode"));
        auto* areaCol = new QVBoxLayout(area_);
        areaCol->setAlignment(Qt::AlignCenter);
        error_ = cardText(QString(), 14, 400, kCardGrey, 0, area_);
        error_->setObjectName(QStringLiteral("QrCardError"));
        areaCol->addWidget(error_);
        retry_ = new PlainTextButton(L(QStringLiteral("重试")), 14, 500, [](const QWidget*) { return QColor::fromRgba(kCardBlue); }, area_);
        retry_->setObjectName(QStringLiteral("QrCardRetry"));
        connect(retry_, &QAbstractButton::clicked, this, [this] { detachTask(load()); });
        areaCol->addWidget(retry_, 0, Qt::AlignHCenter);
        error_->hide();
        retry_->hide();
        inner->addWidget(area_, 0, Qt::AlignHCenter);
        // shownLabel_ exists in the user form alone and stays null for a fixed link, hence the
        // null check in refresh().
        if (!fixed_.isEmpty()) {
            inner->addWidget(cardText(caption_, 14, 600, kCardGrey, 0, face_));
        } else {
            inner->addWidget(cardText(L(QStringLiteral("用户 ID")), 12, 600, kCardLabel, 0, face_));
            shownLabel_ = cardText(shown_, 20, 800, kCardInk, 0.6, face_);
            shownLabel_->setObjectName(QStringLiteral("QrCardShown"));
            inner->addWidget(shownLabel_);
        }
        col->addWidget(face_);
        save_ = new KxFilledButton(L(QStringLiteral("保存到手机")), 48, 14, 16, 600, Kx::accent(), box_);
        save_->setObjectName(QStringLiteral("QrCardSave"));
        connect(save_, &QAbstractButton::clicked, this, [this] { detachTask(save()); });
        col->addWidget(save_);
        // Both calls need every widget above to exist. A QCoro task runs at once up to its first
        // suspension, so for a fixed link load() has already finished when the constructor
        // returns.
        refresh();
        detachTask(load());
    }

    QRect cardRect() const override { return box_->geometry(); }
    void open() { showOver(); }

protected:
    // Docks the box to the bottom edge, centred and at most 420 wide. In a 1000 by 800 overlay, a
    // box 500 high goes to x 290, y 300. One taller than the overlay starts at 0, so its top stays
    // visible. The layout is activated first so that the size hint reflects the current texts.
    void placeCard() override {
        const int w = std::min(420, width());
        box_->layout()->activate();
        const int h = box_->sizeHint().height();
        box_->setGeometry((width() - w) / 2, std::max(0, height() - h), w, h);
    }

private:
    void refresh() {
        // This has to come first, since hasCode() below answers for the link set here.
        area_->setLink(link_);
        // Without the scan module no code can be drawn: the sheet says so, and a card without
        // its code is never saved (nor reported saved).
        const bool noCode = !area_->hasCode();
        if (noCode) error_->setText(L(QStringLiteral("二维码暂时无法显示")));
        // Saving needs a drawn code and no other save under way.
        save_->setEnabled(!saving_ && !link_.isEmpty() && !noCode);
        save_->setText(saving_ ? L(QStringLiteral("保存中")) : L(QStringLiteral("保存到手机")));
        area_->setProperty("failed", !error_->text().isEmpty() && (link_.isEmpty() || noCode));
        error_->setVisible((link_.isEmpty() || noCode) && !error_->text().isEmpty());
        // Retry belongs to a failed lookup. When the link is known but cannot be encoded, looking
        // it up again would change nothing, so the button stays hidden.
        retry_->setVisible(error_->isVisible() && !noCode);
        if (shownLabel_) shownLabel_->setText(shown_);
    }

    // Fills link_ and shown_, and also serves as the retry action. A fixed link, or a missing API,
    // is settled without a request.
    QCoro::Task<void> load() {
        if (!fixed_.isEmpty() || !social_) {
            link_ = !fixed_.isEmpty() ? fixed_ : qzUserLink(shown_);
            refresh();
            co_return;
        }
        QPointer<QrCardSheet> self(this);
        // Clearing the old failure before refresh() hides the error and retry button and brings
        // the waiting arc back.
        error_->clear();
        refresh();
        // The request works from locals, so it does not depend on the sheet's members if the sheet
        // is destroyed during the wait.
        const std::shared_ptr<SocialApi> api = social_;
        const QStringList ids{userID_};
        QString failure;
        QHash<QString, QString> found;
        try {
            found = co_await api->customIDsOf(ids, true);
        } catch (const ChatApiException& e) {
            // The handlers touch locals only, because the sheet may be gone by now; the error
            // reaches the widgets after the check below.
            failure = e.message();
        } catch (const std::exception&) {
            failure = L(QStringLiteral("暂时连不上"));
        }
        if (!self || closing()) co_return;
        if (!failure.isEmpty()) {
            error_->setText(failure);
            refresh();
            co_return;
        }
        // A user without a custom ID, or with a blank one, falls back to the user ID. From here on
        // the label, the link and the saved file's name use the same ID.
        const QString custom = found.value(userID_).trimmed();
        shown_ = custom.isEmpty() ? userID_ : custom;
        link_ = qzUserLink(shown_);
        refresh();
    }

    QCoro::Task<void> save() {
        if (saving_ || link_.isEmpty() || !area_->hasCode()) co_return;
        // Set before the first suspension, so a second call during the write returns at the guard
        // above.
        saving_ = true;
        refresh();
        // Rendered at three device pixels a point, the card alone (not the button).
        QImage picture(face_->size() * 3, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(3);
        picture.fill(Qt::transparent);
        // Leaving out DrawWindowBackground keeps the transparent fill around the rounded corners.
        // At the full box width of 420, the face is 388 wide after the margins, giving a picture
        // 1164 pixels across.
        face_->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString name = qrCardFileName(!fixed_.isEmpty(), shown_);
        const QString folder = qrCardFolder();
        QPointer<QrCardSheet> self(this);
        // Encoding a picture of this size takes a moment: a worker does it, the sheet stays live
        // and the button stays disabled meanwhile.
        QFuture<QString> writing = QtConcurrent::run([picture, name, folder]() -> QString { return writeCardPicture(picture, folder, name); });
        // The worker holds its own copies of the picture, name and folder, so the file is still
        // written if the sheet goes away; then only the message is dropped.
        const QString path = co_await writing;
        if (!self) co_return;
        const bool ok = !path.isEmpty();
        saving_ = false;
        if (closing()) co_return;
        setProperty("savedPath", ok ? path : QString());
        showCenterToast(parentWidget(), ok ? L(QStringLiteral("已保存到相册")) : L(QStringLiteral("保存没有成功")));
        refresh();
    }

    std::shared_ptr<SocialApi> social_;
    QString userID_;
    QString fixed_;
    QString caption_;
    QString shown_;
    QString link_;
    bool saving_ = false;
    QWidget* box_;
    QWidget* face_;
    QrArea* area_;
    QLabel* error_;
    QAbstractButton* retry_;
    QLabel* shownLabel_ = nullptr;
    KxFilledButton* save_;
};

// Writes the PNG whole under a name of its own in the folder, reserved so that no other file of
// that name is replaced; the path, or "" on a failure.
QString writeCardPicture(const QImage& picture, const QString& folder, const QString& name) {
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) return {};
    // Encoding goes to memory first, so a failed encoding leaves no partial file in the folder.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) return {};
    return bridge_detail::writeNewFile(folder, name, png);
}

// Without a context widget there is no window to cover, and the call ends without showing
// anything. The strings are all of one type, so a swapped argument would still compile: here the
// user ID comes before the public ID and the title.
QCoro::Task<void> runQrCard(QWidget* context, std::shared_ptr<SocialApi> social, QString userID, QString publicID, QString title,
                            QString link, QString caption) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return;
    // Lives in the coroutine's frame because the sheet keeps working with its address until the
    // wait below ends.
    KxAnswer answer;
    auto* sheet = new QrCardSheet(window, &answer, std::move(social), userID, publicID, title, link, caption);
    sheet->open();
    const QVariant v = co_await answer.wait();
    Q_UNUSED(v);
}

} // namespace

// Channel cards share one fixed name, and "shown" is ignored for them. For a user the ID becomes
// part of the file name, so the whole name goes through safeName.
QString qrCardFileName(bool linkCard, const QString& shown) {
    if (linkCard) return QStringLiteral("Mivora-channel.png");
    return bridge_detail::safeName(QStringLiteral("Mivora-") + shown + QStringLiteral(".png"));
}

// The override wins, then the system's picture folder, then the home folder if the platform
// reports none.
QString qrCardFolder() {
    if (!cardFolderOverride().isEmpty()) return cardFolderOverride();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::homePath() : pictures;
}

// An empty folder restores the normal choice.
void setQrCardFolderForTests(const QString& folder) { cardFolderOverride() = folder; }

// Returns a null image when there is no engine or the text cannot be encoded; QrArea::hasCode()
// relies on that. The engine's image is read as one byte per module, with values under 128 dark,
// and as a square, since its width serves for both axes.
QImage paintQrCode(const QString& text, qreal ratio) {
    QrEngine* engine = qrEngine();
    const QImage modules = engine ? engine->encode(text) : QImage();
    if (modules.isNull()) return {};
    const int n = modules.width();
    QImage out(QSize(kQrSide, kQrSide) * ratio, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    // Everything below is drawn in 220-unit coordinates, whatever the ratio.
    p.scale(ratio, ratio);
    // With 25 modules a side, a cell is 200 / 25 = 8 units, or 24 pixels at a ratio of 3.
    const qreal cell = qreal(kQrSide - 2 * kQrQuiet) / n;
    // The three 7 by 7 finder patterns get the blue; there is none at the bottom right. For n = 25
    // the right-hand one starts at x = 18.
    const auto inEye = [n](int x, int y) { return (x < 7 && y < 7) || (x >= n - 7 && y < 7) || (x < 7 && y >= n - 7); };
    // Light modules are left to the white fill. Each dark one is drawn 0.02 larger than its cell,
    // so neighbours overlap instead of showing a seam.
    for (int y = 0; y < n; ++y) {
        const uchar* line = modules.constScanLine(y);
        for (int x = 0; x < n; ++x)
            if (line[x] < 128)
                p.fillRect(QRectF(kQrQuiet + x * cell, kQrQuiet + y * cell, cell + 0.02, cell + 0.02),
                           QColor::fromRgba(inEye(x, y) ? kCardBlue : kCardInk));
    }
    // The icon sits on white so the modules around it stay crisp; level H carries the loss.
    const QRectF icon((kQrSide - kQrIcon) / 2.0, (kQrSide - kQrIcon) / 2.0, kQrIcon, kQrIcon);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The icon spans 88 to 132 on both axes, and the white patch reaches 2 units further on each
    // side.
    p.fillRect(icon.adjusted(-2, -2, 2, 2), Qt::white);
    p.drawImage(icon, QImage(QStringLiteral(":/assets/brand/app_icon.png")));
    return out;
}

// The empty link selects the lookup form. The public ID is what the card shows until the lookup
// answers.
QCoro::Task<void> showUserQr(QWidget* context, std::shared_ptr<SocialApi> social, QString title, QString publicID, QString userID) {
    const QString none;
    co_await runQrCard(context, std::move(social), userID, publicID, title, none, none);
}

// The link must not be empty, as it is what selects the channel form; no API is needed because
// nothing is looked up.
QCoro::Task<void> showChannelQr(QWidget* context, QString caption, QString link, QString title) {
    const QString none;
    co_await runQrCard(context, nullptr, none, none, title, link, caption);
}

} // namespace qz
