// The content sheet: a bottom sheet over the window showing what a foreign QR code holds, with a
// copy button and, for a web link, a warning and the browser. Every value is shown as plain text.

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "qr_content.h"
#include "qr_icons.h"

namespace qz {

namespace {

constexpr int kMaxWidth = 520;
constexpr qreal kRadius = 18;
constexpr QRgb kWarnTint = 0x1AE53935; // the danger red at 10 %

// Passed to ToneLabel as a function rather than a fixed colour, so the grey is chosen for the
// widget's own theme, dark or light.
QColor labelTone(const QWidget* w) { return QColor::fromRgba(Kx::darkOf(w) ? 0xFF708499 : 0xFF707579); }

// A fixed 24 px square that paints either the icon of a content type or the warning sign. The flag
// is public and read only while painting, with no repaint of its own: set it before the box is
// shown, or call update() afterwards.
class IconBox : public QWidget {
public:
    IconBox(QrIcon icon, QColor color, QWidget* parent) : QWidget(parent), icon_(icon), color_(color) { setFixedSize(24, 24); }
    bool warning = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (warning) paintQrWarning(p, rect(), color_);
        else paintQrIcon(p, icon_, rect(), color_);
    }

private:
    QrIcon icon_;
    QColor color_;
};

// The copy button: an accent outline and text over a transparent ground, filled only while hovered
// or pressed. Its height matches the filled button beside it, and its width expands so that the
// two can share the row.
class OutlinedButton : public KxHoverButton {
public:
    OutlinedButton(const QString& text, QWidget* parent) : KxHoverButton(parent) {
        setText(text);
        setFont(Kx::font(15, 600));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 32, 44}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::hover(this));
            // Inset by 1 px so that the fill does not show outside the outline drawn over it.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        }
        p.setPen(QPen(Kx::accent(), 1.2));
        p.setBrush(Qt::NoBrush);
        // The inset is half the 1.2 px pen width, which keeps the whole stroke inside the widget;
        // at the bare edge its outer half would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 12, 12);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

class WarningPanel : public QWidget {
public:
    explicit WarningPanel(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        // The icon type given here is never painted, because the flag on the next line selects the
        // warning sign.
        auto* icon = new IconBox(QrIcon::text, Kx::danger(), this);
        icon->warning = true;
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new ToneLabel(L(QStringLiteral("这是外部网站，要用浏览器打开。请确认来源可靠，不要在陌生网页输入账号、密码、验证码或付款信息。")),
                                   13, 400, [](const QWidget* w) { return Kx::ink(w); }, Qt::AlignLeft, 1.4, this);
        text->setObjectName(QStringLiteral("QrLinkWarning"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
    }

protected:
    // The tint is mostly transparent, so the card's surface shows through and the panel suits both
    // themes.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kWarnTint));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// The surface: the theme's colour with its two top corners rounded.
class SheetCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = rect();
        // The path runs clockwise from the bottom left. Qt counts angles counter-clockwise from
        // the right, so the first arc goes from 180 to 90 degrees and the second from 90 to 0. The
        // bottom corners stay square because the card sits on the window's lower edge.
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + kRadius);
        path.arcTo(QRectF(r.left(), r.top(), 2 * kRadius, 2 * kRadius), 180, -90);
        path.lineTo(r.right() - kRadius, r.top());
        path.arcTo(QRectF(r.right() - 2 * kRadius, r.top(), 2 * kRadius, 2 * kRadius), 90, -90);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.fillPath(path, Kx::surface(this));
    }
};

// The constructor builds all widgets from the content, placeCard sizes and places the card, and
// the right-hand button ends the sheet through finish with one of the two answers, which
// showQrContent awaits. The body lies in a scroll area, so long content scrolls inside the card
// instead of growing past the window.
class QrContentSheet : public KxOverlay {
public:
    enum Answer { answerClosed = 0, answerOpen = 1 };

    QrContentSheet(QWidget* window, KxAnswer* answer, const QrContent& content)
        : KxOverlay(window, answer, QColor::fromRgba(KxRgb::dialogBarrier), true), content_(content) {
        setObjectName(QStringLiteral("QrContentSheet"));
        card_ = new SheetCard(this);
        auto* outer = new QVBoxLayout(card_);
        outer->setContentsMargins(0, 0, 0, 0);
        scroll_ = new QScrollArea(card_);
        scroll_->setFrameShape(QFrame::NoFrame);
        // Lets the body follow the viewport's width, so that long values wrap; with the horizontal
        // bar off, only vertical scrolling is left.
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        kxUseScrollBars(scroll_);
        scroll_->setAutoFillBackground(false);
        scroll_->viewport()->setAutoFillBackground(false);
        outer->addWidget(scroll_);
        // Created without a parent; the scroll area takes ownership in setWidget, once the layout
        // is in place.
        body_ = new QWidget;
        body_->setAutoFillBackground(false);
        auto* col = new QVBoxLayout(body_);
        col->setContentsMargins(20, 20, 20, 20);
        col->setSpacing(0);

        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(new IconBox(content.icon, Kx::accent(), body_));
        auto* title = new ToneLabel(content.title, 18, 700, [](const QWidget* w) { return Kx::ink(w); }, Qt::AlignLeft, 0, body_);
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("QrContentTitle"));
        head->addWidget(title, 1);
        col->addLayout(head);
        col->addSpacing(8);
        auto* note = new ToneLabel(L(QStringLiteral("这不是 Mivora 的二维码，下面是它的内容。")), 13, 400,
                                   [](const QWidget* w) { return Kx::sub(w); }, Qt::AlignLeft, 0, body_);
        note->setWordWrap(true);
        col->addWidget(note);

        // Rows keep the order the parser gave them. A row with an empty label, such as a link or
        // plain text, shows its value alone.
        for (const auto& [label, value] : content.rows) {
            col->addSpacing(14);
            if (!label.isEmpty()) {
                auto* l = new ToneLabel(label, 12, 700, &labelTone, Qt::AlignLeft, 0, body_);
                l->setTextFormat(Qt::PlainText);
                col->addWidget(l);
                col->addSpacing(4);
            }
            // The line height makes it rich text; ToneLabel escapes it, so a value is never markup.
            auto* v = new ToneLabel(value, 15, 400, [](const QWidget* w) { return Kx::ink(w); }, Qt::AlignLeft, 1.4, body_);
            v->setObjectName(QStringLiteral("QrContentValue"));
            v->setWordWrap(true);
            v->setTextInteractionFlags(Qt::TextSelectableByMouse);
            v->setOpenExternalLinks(false);
            col->addWidget(v);
        }
        // Decides on the warning panel and the copy button's caption. It is false for a web
        // address that the launcher does not take, which then looks like any other content.
        const bool linkMode = content.link.has_value();
        if (linkMode) {
            col->addSpacing(16);
            col->addWidget(new WarningPanel(body_));
        }
        col->addSpacing(20);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        auto* copy = new OutlinedButton(linkMode ? L(QStringLiteral("复制链接")) : L(QStringLiteral("复制")), body_);
        copy->setObjectName(QStringLiteral("QrCopy"));
        // Copying leaves the sheet open. The text comes from the sheet's own copy of the content
        // and may differ from the rows: for a Wi-Fi network it is the password alone, if there is
        // one.
        connect(copy, &QAbstractButton::clicked, this, [this] {
            QGuiApplication::clipboard()->setText(content_.copyText);
            showCenterToast(this, L(QStringLiteral("已复制")));
        });
        buttons->addWidget(copy, 1);
        // A link that names a user before its host shows one site and logs in to another: it is
        // shown and copied, never opened from here.
        const bool opens = linkMode && content.link->userInfo().isEmpty();
        auto* right = new KxFilledButton(opens ? L(QStringLiteral("用浏览器打开")) : L(QStringLiteral("关闭")), 44, 12, 15, 600,
                                         Kx::accent(), body_);
        right->setObjectName(opens ? QStringLiteral("QrOpen") : QStringLiteral("QrClose"));
        // The flag is captured by value, since the constructor's local is gone by the time of the
        // click.
        connect(right, &QAbstractButton::clicked, this, [this, opens] { finish(opens ? int(answerOpen) : int(answerClosed)); });
        buttons->addWidget(right, 1);
        col->addLayout(buttons);
        scroll_->setWidget(body_);
        // The scroll area fills what it holds with the window colour; the card paints the surface.
        body_->setAutoFillBackground(false);
    }

    QRect cardRect() const override { return card_->geometry(); }
    void open() { showOver(); }

protected:
    void placeCard() override {
        const int w = std::min(kMaxWidth, width());
        // Brings the layout up to date first; otherwise the height asked for next could belong to
        // an older state of the body.
        body_->layout()->activate();
        const int natural = body_->hasHeightForWidth() ? body_->heightForWidth(w) : body_->sizeHint().height();
        // At most 80 % of the window's height; taller content scrolls. In a window of 1000 x 700
        // the card is 520 wide at x = 240 and at most 560 high, so its top is at y = 140 or lower.
        // A window narrower than 520 is filled from side to side.
        const int h = std::min(natural, int(height() * 0.8));
        card_->setGeometry((width() - w) / 2, height() - h, w, h);
    }

private:
    QrContent content_;
    QWidget* card_;
    QScrollArea* scroll_;
    QWidget* body_;
};

} // namespace

// Parses the text, shows the sheet and suspends until it is answered. The text is taken by value
// because the coroutine goes on after the caller's statement has ended. Without a context widget
// nothing is shown.
QCoro::Task<void> showQrContent(QWidget* context, QString text) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return;
    const QrContent content = readQrContent(text);
    // The window may be destroyed while the coroutine waits, so it is checked through this pointer
    // before the toast at the end.
    QPointer<QWidget> win(window);
    // Lives in the coroutine's frame, so the pointer handed to the sheet stays valid across the
    // wait.
    KxAnswer answer;
    auto* sheet = new QrContentSheet(window, &answer, content);
    sheet->open();
    const QVariant v = co_await answer.wait();
    // Everything but an explicit "open" ends here, including an answer that holds no value. The
    // link test also guards the dereference below.
    if (!v.isValid() || v.toInt() != QrContentSheet::answerOpen || !content.link) co_return;
    // The sheet is closed by now; the launcher gets exactly the text the sheet showed. Opening it
    // directly keeps loopback and API-host addresses as written.
    if (!bridgeOpen(qrLinkText(*content.link)) && win) showCenterToast(win, L(QStringLiteral("打不开这个链接")));
}

} // namespace qz
