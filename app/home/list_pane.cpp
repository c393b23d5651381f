#include "list_pane.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/download_center.h"
#include "front/chat_list_rows.h"
#include "chat/home_account.h"
#include "front/home_core.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "clock.h"
#include "kit/kx_focus.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"
#include "list_paint.h"
#include "media/files.h"

namespace qz {

namespace {

constexpr QRgb kOnline = 0xFF2E9E5B;
constexpr int kTabBarHeight = 56;
constexpr int kSpinMs = 80;
constexpr int kFadeMs = 220;

void runHook(const std::function<void()>& fn, const char* what) {
    if (!fn) return;
    try {
        fn();
    } catch (...) {
        kxReportCaught(what);
    }
}

class SearchGlyph : public QWidget {
public:
    explicit SearchGlyph(QLineEdit* field) : QWidget(field) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(10, 9, 18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintListIcon(p, ListIcon::search, QRectF(0, 0, 18, 18), Kx::sub(this));
    }
};

class NewButton : public QWidget {
public:
    NewButton(QWidget* parent, ListIcon icon, QColor color) : QWidget(parent), icon_(icon), color_(color) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (underMouse()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::hover(this));
            p.drawEllipse(rect());
        }
        paintListIcon(p, icon_, QRectF(6, 6, 24, 24), color_.isValid() ? color_ : Kx::sub(this));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) runHook(onTap, "header button");
    }

private:
    ListIcon icon_;
    QColor color_;
};

} // namespace

QLineEdit* listSearchField(QWidget* parent, const QString& name) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(name);
    f->setPlaceholderText(L(QStringLiteral("搜索")));
    QObject::connect(&qzLangTick(), &QzLangTick::changed, f, [f] { f->setPlaceholderText(L(QStringLiteral("搜索"))); });
    f->setClearButtonEnabled(true);
    f->setFont(Kx::font(15));
    f->setFixedHeight(36);
    f->setTextMargins(26, 0, 6, 0);
    new SearchGlyph(f);
    styleListSearch(f);
    return f;
}

QVBoxLayout* listColumn(QWidget* tab, Header*& header, QLineEdit*& search, const QString& searchName) {
    auto* col = new QVBoxLayout(tab);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    header = new Header(tab);
    col->addWidget(header);
    auto* searchRow = new QWidget(tab);
    auto* sr = new QVBoxLayout(searchRow);
    sr->setContentsMargins(12, 0, 12, 8);
    search = listSearchField(searchRow, searchName);
    sr->addWidget(search);
    col->addWidget(searchRow);
    return col;
}

void styleListSearch(QLineEdit* f) {
    f->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 18px; }")
                         .arg(Kx::field(f).name(), Kx::ink(f).name()));
}

// ---- tab bar ------------------------------------------------------------------------------------

TabBar::TabBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabBar"));
    setFixedHeight(kTabBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One Tab stop: the arrows pick a tab, Enter or Space opens it; the picked tab shows the ring.
    setFocusPolicy(Qt::TabFocus);
    kxDrawsOwnFocus(this);
}

int TabBar::shownTab() const { return tab_ == 0 || tab_ == 1 ? tab_ : 2; }

void TabBar::focusInEvent(QFocusEvent* e) {
    keyTab_ = shownTab();
    QWidget::focusInEvent(e);
    update();
}

void TabBar::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void TabBar::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (e->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(e);
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        keyTab_ = (keyTab_ + (key == Qt::Key_Right ? 1 : 2)) % 3;
        update();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (!e->isAutoRepeat() && onTab) runHook(std::function<void()>([this] { onTab(keyTab_); }), "tab");
    } else {
        return QWidget::keyPressEvent(e);
    }
    e->accept();
}

QSize TabBar::sizeHint() const { return {300, kTabBarHeight}; }

void TabBar::set(int tab, TabCounts counts) {
    if (tab == tab_ && counts == counts_) return;
    tab_ = tab;
    counts_ = counts;
    update();
}

QRect TabBar::tabRect(int index) const {
    const int w = width() / 3;
    return QRect(index * w, 0, index == 2 ? width() - 2 * w : w, height());
}

void TabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Kx::surface(this));
    static const ListIcon icons[3] = {ListIcon::chats, ListIcon::people, ListIcon::gear};
    static const char* labels[3] = {"聊天", "好友", "设置"};
    const bool dark = Kx::darkOf(this);
    for (int i = 0; i < 3; ++i) {
        const QRect r = tabRect(i);
        const bool on = i == shownTab();
        if (i == keyTab_ && hasFocus()) {
            p.setPen(QPen(Kx::accent(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(r).adjusted(4, 2, -4, -2), 6, 6);
        }
        const QColor ink = on ? (dark ? QColor(Qt::white) : Kx::accent()) : Kx::sub(this);
        const QRectF icon(r.center().x() - 12, 6, 24, 24);
        paintListIcon(p, icons[i], icon, ink, on);
        p.setPen(ink);
        p.setFont(Kx::font(12, on ? 600 : 500));
        p.drawText(QRect(r.left(), 32, r.width(), 18), Qt::AlignHCenter | Qt::AlignTop, L(QString::fromUtf8(labels[i])));
        const qint64 count = i == 0 ? counts_.chats : i == 1 ? counts_.friends : 0;
        const QPointF corner(icon.right() + 10, icon.top() - 4);
        if (count > 0) {
            const QString text = QString::number(count);
            const QRectF pill = pillRect(corner + QPointF(std::max<qreal>(0, text.size() - 1) * 6, 0), text, 11, 18);
            paintPill(p, pill, text, 11, Kx::accent(), Qt::white);
        } else if (i == 1 && counts_.friendsDot) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::danger());
            p.drawEllipse(QRectF(icon.right() - 3, icon.top() - 1, 9, 9));
        }
    }
}

void TabBar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    for (int i = 0; i < 3; ++i)
        if (tabRect(i).contains(e->position().toPoint())) {
            if (onTab) onTab(i);
            return;
        }
}

// ---- link badge ---------------------------------------------------------------------------------

LinkBadge::LinkBadge(QWidget* parent) : QWidget(parent), spin_(new Timer(this)), fade_(new KxTween(this)) {
    setObjectName(QStringLiteral("LinkBadge"));
    setFixedHeight(28);
    spin_->setInterval(kSpinMs);
    connect(spin_, &Timer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 12;
        update();
    });
    connect(fade_, &KxTween::tick, this, [this](double t) {
        if (!fading_) return;
        const qreal to = widthOf(label_);
        setFixedWidth(int(std::ceil(fromWidth_ + (to - fromWidth_) * KxCurve::easeOutCubic(std::clamp(t, 0.0, 1.0)))));
        update();
    });
    connect(fade_, &KxTween::finished, this, [this] {
        fading_ = false;
        setFixedWidth(int(std::ceil(widthOf(label_))));
        update();
    });
    // The label is in the app's language: a change of it is a change of label.
    connect(&qzLangTick(), &QzLangTick::changed, this, [this] { set(link_, syncing_); });
    // A Tab stop while the link is down: Enter or Space retries, as a click does.
    kxTabStop(this, [this] {
        if (failed()) runHook(onRetry, "link retry");
    });
    set(LinkState::connecting, false);
}

bool LinkBadge::busy() const { return link_ != LinkState::failed && label_ != L(QStringLiteral("在线")); }

qreal LinkBadge::widthOf(const QString& label) { return QFontMetricsF(Kx::font(13, 600)).horizontalAdvance(label) + 16 + 6 + 20; }

void LinkBadge::set(LinkState link, bool syncing) {
    QString label = ChatListRows::linkLabel(link, syncing);
    if (label.isEmpty()) label = L(QStringLiteral("在线"));
    const bool same = link == link_ && label == label_;
    const LinkState was = link_;
    link_ = link;
    syncing_ = syncing;
    if (label != label_) {
        // Shown, the old pill fades out as the new one comes in; hidden, the new one is simply there.
        if (isVisible() && !label_.isEmpty()) {
            oldLink_ = was;
            oldLabel_ = label_;
            fromWidth_ = width();
            fading_ = true;
            fade_->setValue(0);
            fade_->forward(kFadeMs);
        } else {
            fading_ = false;
        }
        label_ = label;
        setAccessibleName(label_);
        updateGeometry();
        if (!fading_) setFixedWidth(sizeHint().width());
    }
    setToolTip(failed() && onRetry ? L(QStringLiteral("点按重新连接")) : QString());
    setCursor(failed() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(failed() ? Qt::TabFocus : Qt::NoFocus);
    spinWhileShown();
    if (!same) update();
}

// The spinner turns only while it shows: a badge out of sight (another tab's header, a window
// hidden to the tray) or one that is not busy runs no timer.
void LinkBadge::spinWhileShown() {
    if (busy() && isVisible()) {
        if (!spin_->isActive()) spin_->start();
    } else {
        spin_->stop();
    }
}

void LinkBadge::showEvent(QShowEvent*) { spinWhileShown(); }

void LinkBadge::hideEvent(QHideEvent*) { spinWhileShown(); }

QSize LinkBadge::sizeHint() const { return {int(std::ceil(widthOf(label_))), 28}; }

void LinkBadge::paintPill(QPainter& p, LinkState link, const QString& label, const QRectF& r) const {
    const bool failedLook = link == LinkState::failed;
    const bool busyLook = !failedLook && label != L(QStringLiteral("在线"));
    QColor ink;
    if (failedLook) {
        QColor bg = Kx::danger();
        bg.setAlphaF(Kx::darkOf(this) ? 0.18 : 0.10);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(r, 14, 14);
        paintListIcon(p, ListIcon::refresh, QRectF(r.left() + 10, 6, 16, 16), Kx::danger());
        ink = Kx::danger();
    } else if (busyLook) {
        paintSpinner(p, QRectF(r.left() + 12, 8, 12, 12), Kx::accent(), phase_);
        ink = Kx::sub(this);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kOnline));
        p.drawEllipse(QRectF(r.left() + 14, 10, 8, 8));
        ink = QColor::fromRgba(kOnline);
    }
    p.setPen(ink);
    p.setFont(Kx::font(13, 600));
    p.drawText(r.adjusted(32, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
}

void LinkBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    // Both pills keep to the right edge, where the width grows or shrinks from.
    const auto at = [w](qreal pill) { return QRectF(w - pill, 0, pill, 28); };
    if (!fading_) {
        paintPill(p, link_, label_, at(widthOf(label_)));
        return;
    }
    const auto [out, in] = fadeOpacities(fade_->value());
    if (out > 0) {
        p.save();
        p.setOpacity(out);
        paintPill(p, oldLink_, oldLabel_, at(widthOf(oldLabel_)));
        p.restore();
    }
    if (in <= 0) return;
    const qreal scale = 0.9 + 0.1 * in;
    p.setOpacity(in);
    p.translate(w, 14);
    p.scale(scale, scale);
    p.translate(-w, -14);
    paintPill(p, link_, label_, at(widthOf(label_)));
}

std::pair<double, double> LinkBadge::fadeOpacities(double t) {
    const double u = std::clamp(t, 0.0, 1.0);
    // The first half takes the old pill out (ease-in cubic), the second brings the new one in
    // (ease-out cubic).
    if (u < 0.5) {
        const double s = 2 * u;
        return {1 - s * s * s, 0.0};
    }
    return {0.0, KxCurve::easeOutCubic(2 * u - 1)};
}

void LinkBadge::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && failed() && rect().contains(e->position().toPoint())) runHook(onRetry, "link retry");
}

// ---- link line ----------------------------------------------------------------------------------

LinkLine::LinkLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LinkLine"));
    setFixedHeight(18);
}

void LinkLine::set(const QString& text, bool failed) {
    text_ = text;
    failed_ = failed;
    setCursor(failed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize LinkLine::sizeHint() const { return {int(QFontMetricsF(Kx::font(13, 500)).horizontalAdvance(text_)) + 24, 18}; }

void LinkLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    qreal x = 0;
    if (failed_) {
        paintListIcon(p, ListIcon::refresh, QRectF(0, 2, 14, 14), Kx::danger());
        x = 14;
    } else {
        paintSpinner(p, QRectF(2, 4, 10, 10), Kx::accent(), 3);
        x = 12;
    }
    x += 5;
    const QFont f = Kx::font(13, failed_ ? 500 : 400);
    p.setFont(f);
    p.setPen(failed_ ? Kx::danger() : Kx::sub(this));
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(text_, Qt::ElideRight, width() - x));
}

void LinkLine::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && failed_) runHook(onRetry, "link retry");
}

// ---- typing names -------------------------------------------------------------------------------

namespace {
QString typingJoin() { return QLatin1Char(' ') + L(QStringLiteral("和")) + QLatin1Char(' '); }
} // namespace

qreal typingNamesWidth(const QStringList& names, const QFont& font) {
    const QFontMetricsF fm(font);
    const QString join = typingJoin();
    qreal width = 0;
    for (int i = 0; i < names.size(); ++i) width += (i ? fm.horizontalAdvance(join) : 0) + fm.horizontalAdvance(names[i]);
    return width;
}

bool paintTypingNames(QPainter& p, const QRectF& r, const QStringList& names, const TypingNamesLook& look) {
    if (names.isEmpty()) return false;
    const QString join = typingJoin();
    const QFontMetricsF fm(look.font);
    const qreal width = typingNamesWidth(names, look.font);
    const bool fade = width > r.width() + 0.5;
    // Drawn into a layer so the fade can mask the names' own pixels.
    QImage layer(QSize(int(std::ceil(r.width())), int(std::ceil(r.height()))) * p.device()->devicePixelRatioF(),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(p.device()->devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setFont(look.font);
        qreal x = 0;
        const qreal base = (r.height() + fm.ascent() - fm.descent()) / 2;
        for (int i = 0; i < names.size() && x < r.width(); ++i) {
            if (i) {
                lp.setPen(look.join);
                lp.drawText(QPointF(x, base), join);
                x += fm.horizontalAdvance(join);
            }
            lp.setPen(look.name);
            lp.drawText(QPointF(x, base), names[i]);
            x += fm.horizontalAdvance(names[i]);
        }
        if (fade) {
            QLinearGradient g(0, 0, r.width(), 0);
            g.setColorAt(0.55, Qt::black);
            g.setColorAt(0.82, Qt::black);
            g.setColorAt(1.0, Qt::transparent);
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.fillRect(QRectF(0, 0, r.width(), r.height()), g);
        }
    }
    p.drawImage(r.topLeft(), layer);
    return fade;
}

TypingNames::TypingNames(QWidget* parent) : QWidget(parent) { setFixedHeight(20); }

void TypingNames::set(const QStringList& names, TypingNamesLook look) {
    names_ = names;
    look_ = std::move(look);
    update();
}

void TypingNames::paintEvent(QPaintEvent*) {
    QPainter p(this);
    faded_ = paintTypingNames(p, rect(), names_, look_);
}

// ---- header -------------------------------------------------------------------------------------

Header::Header(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PaneHeader"));
    setMinimumHeight(48);
    badge_ = new LinkBadge(this);
    badge_->installEventFilter(this);
    auto* plus = new NewButton(this, ListIcon::plus, Kx::accent());
    plus->setObjectName(QStringLiteral("NewButton"));
    plus->onTap = [this] { detachTask(openNewMenu()); };
    kxTabStop(plus, [plus] { runHook(plus->onTap, "header button"); });
    new_ = plus;
    auto* down = new DownloadsButton([this] { runHook(f_.onDownloads, "downloads"); }, this);
    kxTabStop(down, [this] { runHook(f_.onDownloads, "downloads"); });
    downloads_ = down;
    // Shown only while something is listed: it comes and goes with the download center.
    connect(&DownloadCenter::instance(), &DownloadCenter::changed, this, [this] {
        const bool shown = bool(f_.onDownloads) && static_cast<DownloadsButton*>(downloads_)->wanted();
        if (shown == downloads_->isVisible()) return;
        downloads_->setVisible(shown);
        place();
        update();
    });
}

QSize Header::sizeHint() const { return {300, 56}; }

void Header::set(Fields f) {
    // Set again on every turn of the session: only what the header paints changing repaints it.
    bool repaint = f.title != f_.title || f.subtitle != f_.subtitle || f.link.has_value() != f_.link.has_value();
    const bool newShown = !new_->isHidden(), downloadsShown = !downloads_->isHidden();
    f_ = std::move(f);
    badge_->onRetry = f_.onRetry;
    if (f_.link) badge_->set(*f_.link, f_.syncing);
    badge_->setVisible(f_.link.has_value());
    new_->setVisible(f_.onAddFriend || f_.onCreateGroup || f_.onScan);
    new_->setToolTip(L(QStringLiteral("新建")));
    downloads_->setVisible(bool(f_.onDownloads) && static_cast<DownloadsButton*>(downloads_)->wanted());
    place();
    // The title gives way to the buttons beside it.
    repaint = repaint || newShown == new_->isHidden() || downloadsShown == downloads_->isHidden();
    if (repaint) update();
}

void Header::resizeEvent(QResizeEvent*) { place(); }

bool Header::eventFilter(QObject* o, QEvent* e) {
    if (o == badge_ && e->type() == QEvent::Resize) {
        place();
        update();   // the title's room follows
    }
    return QWidget::eventFilter(o, e);
}

void Header::place() {
    // Placed by whether each piece is meant to show, not whether it shows now: a change made while
    // the header is out of sight (a language or scale change on the settings tab) places it too,
    // or a label grown meanwhile would run into the buttons when the header comes back.
    int x = width() - 8;
    if (!new_->isHidden()) {
        x -= new_->width();
        new_->move(x, (height() - new_->height()) / 2);
    }
    if (!downloads_->isHidden()) {
        x -= downloads_->width();
        downloads_->move(x, (height() - downloads_->height()) / 2);
    }
    if (!badge_->isHidden()) {
        x -= badge_->width() + 4;
        badge_->move(x, (height() - badge_->height()) / 2);
    }
}

void Header::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFont title = Kx::font(22, 700);
    int right = width() - 8;
    for (QWidget* w : std::initializer_list<QWidget*>{badge_, new_, downloads_})
        if (!w->isHidden()) right = std::min(right, w->x() - 8);
    p.setFont(title);
    p.setPen(Kx::ink(this));
    const QFontMetricsF fm(title);
    const qreal titleW = std::min<qreal>(fm.horizontalAdvance(f_.title), right - 16);
    p.drawText(QRectF(16, 0, titleW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(f_.title, Qt::ElideRight, titleW + 1));
    if (!f_.link && !f_.subtitle.isEmpty()) {
        const QFont sub = Kx::font(14);
        p.setFont(sub);
        p.setPen(Kx::sub(this));
        const qreal x = 16 + titleW + 10;
        p.drawText(QRectF(x, 0, std::max<qreal>(0, right - x), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(sub).elidedText(f_.subtitle, Qt::ElideRight, std::max<qreal>(0, right - x)));
    }
}

QCoro::Task<void> Header::openNewMenu() {
    QPointer<Header> self(this);
    QList<KxMenuAction> rows;
    QList<std::function<void()>> actions;
    const auto add = [&](const std::function<void()>& fn, const char* label) {
        if (!fn) return;
        const int index = int(actions.size());
        actions << fn;
        KxMenuAction a;
        a.label = L(QString::fromUtf8(label));
        a.onTap = [index](KxMenuHost& menu) { menu.close(index); };
        rows << a;
    };
    add(f_.onScan, "扫一扫");
    add(f_.onAddFriend, "添加好友");
    add(f_.onCreateGroup, "创建新群");
    add(f_.onCreateChannel, "新建频道");
    if (rows.isEmpty()) co_return;
    const QRect anchor(new_->mapTo(window(), QPoint(0, 0)), new_->size());
    const std::optional<int> chosen = co_await showAnchoredMenu<int>(this, anchor, rows);
    // The menu is closed by now; the choice runs after it.
    if (!self || !chosen || *chosen < 0 || *chosen >= actions.size()) co_return;
    runHook(actions[*chosen], "new menu");
}

// ---- chat list (the tab's column) ---------------------------------------------------------------

ChatList::ChatList(HomeCore* session, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChatList"));
    QVBoxLayout* col = listColumn(this, header_, search_, QStringLiteral("ListSearch"));
    view_ = new ChatListView(session, this);
    col->addWidget(view_, 1);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& q) { view_->setQuery(q); });
}

void ChatList::setAlertsBar(QWidget* bar) {
    auto* col = static_cast<QVBoxLayout*>(layout());
    if (alertsBar_) {
        col->removeWidget(alertsBar_);
        alertsBar_->deleteLater();
    }
    alertsBar_ = bar;
    if (bar) col->insertWidget(2, bar);
}

// ---- pane ---------------------------------------------------------------------------------------

Pane::Pane(HomeCore* session, PaneHooks hooks, QWidget* parent) : QWidget(parent), session_(session), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("ListPane"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bodyHost = new QWidget(this);
    body_ = new QStackedLayout(bodyHost);
    chats_ = new ChatList(session, bodyHost);
    chats_->view()->hooks = hooks_;
    friends_ = new FriendList(session, bodyHost);
    friends_->view()->hooks = hooks_;
    settings_ = new QWidget(bodyHost);
    body_->addWidget(chats_);
    body_->addWidget(friends_);
    body_->addWidget(settings_);
    col->addWidget(bodyHost, 1);
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("PaneDivider"));
    divider->setFixedHeight(1);
    col->addWidget(divider);
    tabs_ = new TabBar(this);
    col->addWidget(tabs_);
    tabs_->onTab = [this](int tab) {
        if (hooks_.onTab) hooks_.onTab(tab);
        else setTab(tab);
    };
    connect(session_, &HomeCore::changed, this, &Pane::refresh);
    connect(KxTheme::instance(), &KxTheme::changed, this, &Pane::restyle);
    connect(chats_->search(), &QLineEdit::textChanged, this, [this] { recount(); });
    connect(friends_->search(), &QLineEdit::textChanged, this, [this] { friends_->refresh(); });
    refresh();
}

void Pane::setTab(int tab) {
    body_->setCurrentIndex(tab == 0 ? 0 : tab == 1 ? 1 : 2);
    recount();
}

int Pane::tab() const { return body_->currentIndex(); }

void Pane::setActiveKey(std::optional<QString> key) { chats_->view()->setActiveKey(std::move(key)); }

void Pane::setSide(const QString& side) {
    side_ = side;
    friends_->setMarks(side_, moments_);
    friends_->refresh();
}

void Pane::setMoments(const MomentBadge& moments) {
    if (moments == moments_ || !session_) return;
    moments_ = moments;
    friends_->setMarks(side_, moments_);
    friends_->refresh();
    recount();
}

void Pane::setSettingsBody(QWidget* body) {
    body_->removeWidget(settings_);
    settings_->deleteLater();
    settings_ = body ? body : new QWidget(this);
    body_->insertWidget(2, settings_);
}

void Pane::refresh() {
    if (!session_) return;
    // The session's search text is the one the list shows: Esc in the field empties it there.
    if (chats_->search()->text() != session_->nav().listQuery()) chats_->search()->setText(session_->nav().listQuery());
    const QString name = session_->account().myName().trimmed().isEmpty() ? session_->session().userID : session_->account().myName().trimmed();
    Header::Fields h;
    h.title = L(QStringLiteral("聊天"));
    h.subtitle = name;
    h.link = session_->gateway().linkState();
    h.syncing = session_->syncing();
    h.onRetry = hooks_.onRetryLink;
    h.onAddFriend = hooks_.onAddFriend;
    h.onScan = hooks_.onScan;
    h.onCreateGroup = hooks_.onCreateGroup;
    h.onCreateChannel = hooks_.onCreateChannel;
    h.onDownloads = hooks_.onOpenDownloads;
    chats_->header()->set(h);
    chats_->view()->refresh();
    friends_->refresh();
    recount();
}

void Pane::recount() {
    if (!session_) return;
    // The list's own chats: the view read them through the session's kept order.
    const QStringList& keys = chats_->view()->keys();
    QList<const Thread*> listed = session_->listRows().sortedThreads();
    if (!keys.isSharedWith(session_->listRows().lastSortedKeys())) {
        listed.clear();
        listed.reserve(keys.size());
        for (const QString& k : keys)
            if (const Thread* t = session_->model().thread(k)) listed << t;
    }
    tabs_->set(tab(), session_->listRows().tabCounts(listed, int(session_->people().requests().size()), moments_));
}

void Pane::restyle() {
    styleListSearch(chats_->search());
    styleListSearch(friends_->search());
}

bool Pane::event(QEvent* e) {
    // The fields take their colours from the theme of the window they show in.
    if (e->type() == QEvent::DynamicPropertyChange || e->type() == QEvent::Show || e->type() == QEvent::ParentChange) restyle();
    return QWidget::event(e);
}

void Pane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
    for (QWidget* w : findChildren<QWidget*>(QStringLiteral("PaneDivider"), Qt::FindDirectChildrenOnly))
        p.fillRect(w->geometry(), Kx::line(this));
}

} // namespace qz
