/*
 * Paints one line made of the joined names followed by the typing word and its dots. setNames
 * stores a filtered list and the timer advances the dot count; both only ask for a repaint, and
 * paintEvent lays everything out afresh from those fields. The timer runs from showEvent to
 * hideEvent, so a hidden line costs no ticks. shownText and paintEvent each build the wording on
 * their own, so a change to the joining word or the tail has to be made in both.
 */
#include "typing_line.h"

#include <QLinearGradient>
#include <QPainter>

#include "chat/emoji_text.h"
#include "clock.h"
#include "kit/kx_style.h"
#include "base/l10n.h"
#include "kit/stamped_text.h"

namespace qz {

namespace {
constexpr QRgb kTypingBlue = 0xFF3390EC;
constexpr int kMaxNames = 3;
} // namespace

TypingLine::TypingLine(QWidget* parent) : QWidget(parent), timer_(new Timer(this)) {
    timer_->setInterval(kDotsMs);
    connect(timer_, &Timer::timeout, this, [this] {
        // Steps 1, 2, 3 and back to 1: 3 % 3 + 1 is 1, so the count is never zero.
        dots_ = dots_ % 3 + 1;
        update();
    });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&qzLangTick(), &QzLangTick::changed, this, [this] { update(); });
}

void TypingLine::setNames(const QStringList& names) {
    QStringList kept;
    for (const QString& n : names) {
        // The limit counts kept names, not entries read, so a blank takes no place: "", A, B, C, D
        // gives A, B, C.
        if (kept.size() == kMaxNames) break;
        const QString t = n.trimmed();
        if (!t.isEmpty()) kept << t;
    }
    // Compared after trimming and cutting, so a new list that shows the same names causes no
    // relayout.
    if (kept == names_) return;
    names_ = kept;
    updateGeometry();
    update();
}

void TypingLine::setFontSize(qreal px) {
    fontSize_ = px;
    updateGeometry();
    update();
}

QString TypingLine::shownText() const {
    QString out;
    for (int i = 0; i < names_.size(); ++i) {
        if (i > 0) out += u' ' + L(QStringLiteral("和")) + u' ';
        out += names_[i];
    }
    return out + L(QStringLiteral("正在输入%s"), QString(dots_, u'.'));
}

QSize TypingLine::sizeHint() const { return {200, int(std::ceil(fontSize_ * 1.2))}; }
// Zero width lets a layout squeeze the line, since paintEvent copes with names that do not fit. At
// 13 px the height is 15.6, rounded up to 16.
QSize TypingLine::minimumSizeHint() const { return {0, int(std::ceil(fontSize_ * 1.2))}; }

void TypingLine::showEvent(QShowEvent*) {
    if (!timer_->isActive()) timer_->start();
}
void TypingLine::hideEvent(QHideEvent*) { timer_->stop(); }

void TypingLine::paintEvent(QPaintEvent*) {
    QTextCharFormat nameStyle;
    nameStyle.setForeground(QColor::fromRgba(kTypingBlue));
    nameStyle.setFont(Kx::font(fontSize_, 600));
    QTextCharFormat joinStyle = nameStyle;
    joinStyle.setFont(Kx::font(fontSize_, 400));
    QList<KxSpan> names;
    for (int i = 0; i < names_.size(); ++i) {
        if (i > 0) names << KxSpan::plain(u' ' + L(QStringLiteral("和")) + u' ', joinStyle);
        names << emojiSpans(names_[i], nameStyle);
    }
    const QString tail = L(QStringLiteral("正在输入%s"), QString(dots_, u'.'));
    QTextCharFormat base = joinStyle;

    // The names take what the typing word leaves; when they do not fit they fade out to the right.
    KxTextLayout tailLayout({KxSpan::plain(tail, joinStyle)}, base, 1.2);
    tailLayout.layout(kUnbounded);
    const qreal tailWidth = tailLayout.contentWidth();
    // The typing word keeps its full width and the names get the rest, never less than zero.
    const qreal room = std::max<qreal>(0, width() - tailWidth);
    QPainter p(this);
    qreal namesWidth = 0;
    if (!names.isEmpty()) {
        KxTextLayout nameLayout(names, base, 1.2);
        nameLayout.layout(kUnbounded);
        namesWidth = std::min<qreal>(nameLayout.contentWidth(), room);
        const qreal y = (height() - nameLayout.height()) / 2;
        if (nameLayout.contentWidth() <= room + 0.5) {
            nameLayout.draw(p, QPointF(0, y));
        } else {
            // The fade is made in a separate transparent image because DestinationIn scales the
            // alpha of everything already painted; used on the widget's own painter it would also
            // wipe the background. The size is multiplied by the pixel ratio to stay sharp on
            // dense screens.
            QImage img(QSize(int(std::ceil(room)), height()) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(devicePixelRatioF());
            img.fill(Qt::transparent);
            {
                QPainter ip(&img);
                nameLayout.draw(ip, QPointF(0, y));
                ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                QLinearGradient fade(0, 0, room, 0);
                // With a room of 100 the names stay opaque up to 82 and reach full transparency at
                // 100, where the typing word starts.
                fade.setColorAt(0.55, Qt::black);
                fade.setColorAt(0.82, Qt::black);
                fade.setColorAt(1.0, Qt::transparent);
                ip.fillRect(QRectF(0, 0, room, height()), fade);
            }
            p.drawImage(QPointF(0, 0), img);
        }
    }
    tailLayout.draw(p, QPointF(namesWidth, (height() - tailLayout.height()) / 2));
}

} // namespace qz
