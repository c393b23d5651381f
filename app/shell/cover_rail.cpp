#include "cover_rail.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "fold_layout.h"
#include "kx_style.h"
#include "l10n.h"

namespace qz {

QString railCountText(int count) { return count > 99 ? QStringLiteral("99+") : QString::number(count); }

QzSafeFrame::QzSafeFrame(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("QzSafeFrame"));
    if (child_) child_->setParent(this);
    setProperty(kRailShownProperty, false);
}

void QzSafeFrame::setViewInsets(QMarginsF padding) {
    padding_ = padding;
    relayout();
}

void QzSafeFrame::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

void QzSafeFrame::relayout() {
    const QzChrome chrome = QzChrome::from(QSizeF(size()), padding_);
    const double right = chrome.rail > 0 ? chrome.rail : chrome.right;
    const bool shown = chrome.rail > 0;
    if (shown != railShown_) {
        railShown_ = shown;
        // Dependants hear of the scope only when it changes.
        setProperty(kRailShownProperty, shown);
    }
    if (shown && !rail_) {
        rail_ = new CoverRail(this);
        rail_->show();
    } else if (!shown && rail_) {
        delete rail_;
        rail_ = nullptr;
    }
    if (chrome.left == 0 && right == 0) {
        if (child_) child_->setGeometry(rect());
        return;
    }
    const int left = qRound(chrome.left);
    const int r = qRound(right);
    if (child_) child_->setGeometry(left, 0, std::max(0, width() - left - r), height());
    if (rail_) rail_->setGeometry(width() - r, 0, r, height());
}

CoverRail::CoverRail(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CoverRail"));
    connect(&QzRail::instance(), &QzRail::changed, this, qOverload<>(&QWidget::update));
}

bool CoverRail::backEnabled() const {
    if (QzNavigator* nav = QzRail::navigator(); nav && nav->canPop()) return true;
    auto* home = dynamic_cast<QzRailHome*>(QzRail::instance().home());
    return home && (home->railChatShownSinglePane() || home->railGroupListOpen());
}

void CoverRail::tapBack() {
    if (QzNavigator* nav = QzRail::navigator(); nav && nav->canPop()) {
        nav->pop();
        return;
    }
    if (auto* home = dynamic_cast<QzRailHome*>(QzRail::instance().home())) home->railBack();
}

QRectF CoverRail::backRect() const {
    const double top = std::max(12.0, 172.0);
    return QRectF((width() - 44) / 2.0, top, 44, 44);
}

void CoverRail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Kx::surface(this));
    const QRectF r = backRect();
    const bool dark = Kx::darkOf(this);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, dark ? QColor::fromRgba(0x38FFFFFF) : QColor(Qt::white));
    g.setColorAt(1, dark ? QColor::fromRgba(0x14FFFFFF) : QColor::fromRgba(0xFFF3F4F7));
    p.setBrush(g);
    p.setPen(QPen(dark ? QColor::fromRgba(0x2EFFFFFF) : QColor::fromRgba(0x17000000), 0.6));
    p.drawRoundedRect(r, 22, 22);
    QColor ink = Kx::ink(this);
    ink.setAlphaF(backEnabled() ? 0.88 : 0.28);
    QPainterPath arrow;
    const QPointF c = r.center();
    arrow.moveTo(c + QPointF(3, -7));
    arrow.lineTo(c + QPointF(-4, 0));
    arrow.lineTo(c + QPointF(3, 7));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
}

void CoverRail::mouseReleaseEvent(QMouseEvent* e) {
    if (backRect().contains(e->position()) && backEnabled()) tapBack();
}

} // namespace qz
