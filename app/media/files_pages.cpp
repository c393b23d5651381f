// The file page, the downloads page and the header's downloads button. Each repaints on every
// change of the download center; the rings and bars that move without a known total turn only
// while they are on screen.

#include "files.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "accountviews/auth_parts.h"
#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/picked_file.h"
#include "bridge/download_center.h"
#include "bridge/platform_bridge_io.h"
#include "clock.h"
#include "kit/kx_bubble_paint.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "media/media_paint.h"

namespace qz {

namespace {

// The rect helpers of the file page and the downloads list build on these sizes for both painting
// and hit testing, so changing one moves the picture and its tap target together.
constexpr int kFileActionHeight = 48;
constexpr int kFileSide = 20;
constexpr int kStorageRow = 64;
constexpr int kItemRow = 80;
constexpr int kSectionHead = 40;
// At 50 ms a moving bar or ring is repainted about 20 times a second.
constexpr int kSpinMs = 50;

// Gives the whole number without a percent sign, which the callers add. The clamp keeps odd
// progress values within 0 to 100, and rounding means 0.456 gives "46" and 0.996 already gives
// "100".
QString percentOf(double progress) { return QString::number(qRound(std::clamp(progress, 0.0, 1.0) * 100)); }

QString itemStatus(const DownloadItem& it) {
    switch (it.state) {
    case DownloadState::running:
        // A total below 1 stands for an unknown size, so there is nothing to compare with and just
        // the received amount is shown.
        if (it.total < 1) return L(QStringLiteral("正在下载 %s"), fileSizeLabel(it.received));
        return fileSizeLabel(it.received) + QStringLiteral(" / ") + fileSizeLabel(it.total);
    case DownloadState::done: {
        QStringList parts;
        // An empty size label is left out altogether, so the joined text does not begin with a
        // stray separator.
        if (!fileSizeLabel(it.total).isEmpty()) parts << fileSizeLabel(it.total);
        parts << (it.path.isEmpty() ? L(QStringLiteral("已下载")) : it.path);
        return parts.join(QStringLiteral(" · "));
    }
    case DownloadState::failed: return L(QStringLiteral("下载失败"));
    }
    // Reached for a state the switch does not name; such an item gets an empty status line.
    return {};
}

// The download icon: an arrow into a tray.
void paintDownloadGlyph(QPainter& p, const QRectF& r, const QColor& c) { kxPaintGlyph(p, KxGlyph::Download, r, c); }

// Both arguments are taken by value, because the caller's own copies may be gone when the
// coroutine resumes. The QPointer turns null if the widget is destroyed during the wait, and the
// error is then dropped instead of shown on a dead widget.
QCoro::Task<void> openDownloaded(QPointer<QWidget> ctx, QString path) {
    const std::optional<QString> error = co_await bridgeOpenPath(path);
    if (error && ctx) showCenterToast(ctx, *error);
}

// Removing deletes the file; one that cannot be deleted stays listed, and the user hears why.
QCoro::Task<void> removeDownloaded(QPointer<QWidget> ctx, DownloadItemRef item) {
    // The item is held by value for the whole wait. Success is silent; a toast appears just for a
    // failed removal, and not if the widget has gone in the meantime.
    const bool gone = co_await DownloadCenter::instance().remove(item);
    if (!gone && ctx) showCenterToast(ctx, L(QStringLiteral("这个文件没能删除")));
}

} // namespace

// ---- file page

FilePage::FilePage(Args args, std::function<void()> onList, QWidget* parent) : QWidget(parent), a_(std::move(args)), onList_(std::move(onList)) {
    setObjectName(QStringLiteral("FilePage"));
    setProperty("pageKind", QStringLiteral("FilePage"));
    auto* bar = new PageTopBar(L(QStringLiteral("文件")), this);
    bar->setObjectName(QStringLiteral("FilePageBar"));
    // An empty Value closes the route without handing back a result.
    connect(bar, &PageTopBar::back, this, [this] { closeRoute(this, Value()); });
    bar_ = bar;
    // With the page as receiver, Qt drops the connection when the page is destroyed, so the shared
    // center cannot call into a page that is gone.
    connect(&DownloadCenter::instance(), &DownloadCenter::changed, this, &FilePage::refresh);
    refresh();
}

// The bar is in no layout, so it has to be placed by hand on each resize. paintEvent starts its
// content below bar_->height() and relies on this having run.
void FilePage::resizeEvent(QResizeEvent*) { bar_->setGeometry(0, 0, width(), bar_->sizeHint().height()); }

// The path that cachedPath returns is ignored here; tapAction asks for it again when it needs one.
// A page without a url skips the call.
void FilePage::refresh() {
    // Each rebuild also marks a kept file as seen.
    if (!a_.url.isEmpty()) DownloadCenter::instance().cachedPath(a_.url);
    update();
}

// The order of the tests matters: a running or failed entry decides the label before the disk is
// looked at, and the plain download label is what remains. actionIconRect measures this same text,
// so the icon shifts as the label grows or shrinks.
QString FilePage::actionLabel() const {
    const DownloadItemRef item = DownloadCenter::instance().find(a_.url);
    if (item && item->state == DownloadState::running) {
        if (item->total < 1) return L(QStringLiteral("下载中"));
        // A progress of 0.42 fills in "42", and the percent sign after the placeholder completes
        // it.
        return L(QStringLiteral("下载中 %s%"), percentOf(item->progress()));
    }
    if (item && item->state == DownloadState::failed) return L(QStringLiteral("重新下载"));
    if (opens()) return L(QStringLiteral("打开文件"));
    return L(QStringLiteral("下载文件"));
}

// A finished entry is not enough, since the file may have been deleted outside the app; the label
// and icon then fall back to downloading. This runs several times in one paint, directly and
// through actionLabel, so it should stay cheap.
bool FilePage::opens() const {
    const DownloadItemRef item = DownloadCenter::instance().find(a_.url);
    return item && item->state == DownloadState::done && bridgeFileExists(item->path);
}

QRect FilePage::actionIconRect() const {
    const QRect button = actionRect();
    // The font must be the one paintEvent uses for the label, or icon and text would no longer be
    // centred as a pair.
    const qreal lw = QFontMetricsF(Kx::font(16, 600)).horizontalAdvance(actionLabel());
    // Icon and label are centred as one group, where 26 is the 20 wide icon plus a gap of 6. With
    // the button centre at 194 and a label 64 wide, the group starts at 194 - 45 = 149, the text
    // begins at 175 and ends at 239.
    const int lx = int(std::lround(button.center().x() - (lw + 26) / 2));
    return QRect(lx, button.center().y() - 10, 20, 20);
}

// Both rects are stacked up from the bottom edge: a margin of 24, the list link of 40, a gap of 8,
// then the button of 48. On a page 700 high the button covers 580 to 628 and the link 636 to 676.
QRect FilePage::actionRect() const { return QRect(kFileSide, height() - 24 - 40 - 8 - kFileActionHeight, width() - 2 * kFileSide, kFileActionHeight); }
QRect FilePage::listRect() const { return QRect(kFileSide, height() - 24 - 40, width() - 2 * kFileSide, 40); }

// Decides by the entry in the center first and by the kept file second. A new download starts when
// the url is neither running nor failed and no kept path is found.
void FilePage::tapAction() {
    DownloadCenter& dc = DownloadCenter::instance();
    const DownloadItemRef item = dc.find(a_.url);
    if (item && item->state == DownloadState::running) return;
    if (item && item->state == DownloadState::failed) {
        // A failed entry is retried as it stands; going on to start() would ask for a new download
        // instead.
        dc.retry(item);
        return;
    }
    // Already on this machine (downloaded, sent from here, or warmed by the viewer): opened as a
    // download is, and nothing is listed.
    if (const std::optional<QString> kept = dc.cachedPath(a_.url)) {
        // A QCoro task starts running at once and goes on to its end after the Task object is
        // dropped, so nothing has to wait for it here. Q_UNUSED merely quiets the compiler.
        auto run = openDownloaded(QPointer<QWidget>(this), *kept);
        Q_UNUSED(run);
        return;
    }
    dc.start(a_.url, shownFileName(a_.name), a_.size);
    showCenterToast(this, L(QStringLiteral("已加入下载列表")));
}

// Lays the page out from top to bottom with y as a running cursor: each block that has something
// to show moves it on, and the button and link are then placed from the bottom edge.
void FilePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Kx::surface(this));
    const int top = bar_->height() + 32;
    const QRectF badge(width() / 2.0 - 44, top, 88, 88);
    paintFileBadge(p, badge, a_.name);
    qreal y = badge.bottom() + 16;
    const qreal textW = width() - 2 * kFileSide;
    const QString name = shownFileName(a_.name).isEmpty() ? L(QStringLiteral("文件")) : shownFileName(a_.name);
    const QFont nf = Kx::font(18, 600);
    p.setFont(nf);
    p.setPen(Kx::ink(this));
    // A long name is cut to three lines before it is measured, so the height below is that of the
    // text really drawn.
    const QString shownName = kxElided(name, nf, textW, 3);
    // The box of 1e4 is just a height the text will not reach, so that wrapping at textW alone
    // decides the result. The measured height then sizes the drawing box and moves y on.
    const QRectF nameBox = QFontMetricsF(nf).boundingRect(QRectF(kFileSide, y, textW, 1e4), Qt::AlignHCenter | Qt::TextWordWrap, shownName);
    p.drawText(QRectF(kFileSide, y, textW, nameBox.height()), Qt::AlignHCenter | Qt::TextWordWrap, shownName);
    y += nameBox.height() + 8;
    QStringList info;
    if (a_.size > 0) info << fileSizeLabel(a_.size);
    if (const QString ext = fileExtension(name); !ext.isEmpty()) info << ext.toUpper();
    p.setFont(Kx::font(14));
    p.setPen(Kx::sub(this));
    // Without size and extension y stays where it is, so the next line moves up and leaves no
    // blank row. The origin line below works the same way.
    if (!info.isEmpty()) {
        p.drawText(QRectF(kFileSide, y, textW, 20), Qt::AlignHCenter | Qt::AlignVCenter, info.join(QStringLiteral(" · ")));
        y += 24;
    }
    QStringList origin;
    if (!a_.senderName.isEmpty()) origin << L(QStringLiteral("来自 %s"), a_.senderName);
    if (!a_.timeText.isEmpty()) origin << a_.timeText;
    if (!origin.isEmpty()) {
        p.drawText(QRectF(kFileSide, y, textW, 20), Qt::AlignHCenter | Qt::AlignVCenter, kxElided(origin.join(QStringLiteral(" · ")), Kx::font(14), textW, 1));
        y += 28;
    }
    if (const QString caption = a_.caption.trimmed(); !caption.isEmpty()) {
        p.setPen(Kx::ink(this));
        p.setFont(Kx::font(15));
        // The caption gets the room down to 12 above the button. With the button at 580 and y at
        // 500 that is 68; once y passes 568 the max holds the height at 0 instead of letting it
        // turn negative.
        p.drawText(QRectF(kFileSide, y, textW, std::max<qreal>(0, actionRect().top() - y - 12)), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption);
    }
    // The bottom action with its progress.
    const DownloadItemRef item = DownloadCenter::instance().find(a_.url);
    const bool running = item && item->state == DownloadState::running;
    const QRectF button = actionRect();
    QColor fill = Kx::accent();
    // While running, the faded button is the track, and the solid part painted over it below shows
    // the progress.
    if (running) fill.setAlphaF(0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(button, 12, 12);
    if (running) {
        // Without a known total the fill stands still at 35 percent. Otherwise it follows the
        // progress: 0.5 on a button 350 wide fills 175.
        const double part = item->total < 1 ? 0.35 : std::clamp(item->progress(), 0.0, 1.0);
        // The clip gives the square-edged fill the button's round corners. save and restore keep
        // that clip from reaching the icon and label drawn afterwards.
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(button, 12, 12);
        p.setClipPath(clip);
        p.fillRect(QRectF(button.left(), button.top(), button.width() * part, button.height()), Kx::accent());
        p.restore();
    }
    const QString label = actionLabel();
    const QFont lf = Kx::font(16, 600);
    const qreal lw = QFontMetricsF(lf).horizontalAdvance(label);
    const QRect icon = actionIconRect();
    // The same test chooses the label in actionLabel, so an open icon goes with the open wording.
    if (opens()) kxPaintGlyph(p, KxGlyph::Open, icon, Qt::white);
    else paintDownloadGlyph(p, icon, Qt::white);
    p.setFont(lf);
    p.setPen(Qt::white);
    // The offset of 26 matches the icon and gap counted in actionIconRect. The extra 2 gives the
    // text a little slack beyond its measured advance.
    p.drawText(QRectF(icon.left() + 26, button.top(), lw + 2, button.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    p.setFont(Kx::font(15));
    p.setPen(Kx::accent());
    p.drawText(listRect(), Qt::AlignCenter, L(QStringLiteral("查看下载列表")));
}

// Accepting the press ends it here instead of passing it on to the parent widget.
void FilePage::mousePressEvent(QMouseEvent* e) { e->accept(); }

// The release point alone picks the target; where the press began is not looked at. The list link
// does nothing when no callback was given.
void FilePage::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    if (actionRect().contains(at)) tapAction();
    else if (listRect().contains(at) && onList_) onList_();
}

// ---- downloads page

DownloadsPage::DownloadsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DownloadsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new PageTopBar(L(QStringLiteral("下载管理")), this);
    connect(bar, &PageTopBar::back, this, [this] { closeRoute(this, Value()); });
    column->addWidget(bar);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width and at least the height of its size hint. Its painting
    // and hit testing depend on that width.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget below moves the list under the scroll area's viewport, so the list reaches this
    // page through the pointer given here and not through its parent.
    list_ = new DownloadsList(this);
    scroll->setWidget(list_);
    // The scroll area would fill the list with the light palette; it paints its own surface.
    list_->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // The number of rows may have changed, and with it the height. updateGeometry makes the scroll
    // area ask for the size hint again; repainting alone would leave new rows outside the scroll
    // range.
    connect(&DownloadCenter::instance(), &DownloadCenter::changed, this, [this] {
        list_->updateGeometry();
        list_->update();
    });
    // The measurement runs on its own, so the page can show before the size is known; refreshCache
    // repaints the list when it arrives.
    auto measure = refreshCache();
    Q_UNUSED(measure);
}

// The clearing state is tested first because cacheBytes_ still holds the old size until the cache
// has been measured again.
QString DownloadsPage::cacheSubtitle() const {
    if (clearing_) return L(QStringLiteral("正在清理…"));
    if (cacheBytes_ < 1) return L(QStringLiteral("没有可清理的缓存"));
    return L(QStringLiteral("图片和视频缓存 %s"), fileSizeLabel(cacheBytes_));
}

// Anything not running counts, so a list holding nothing but failed downloads also enables the
// row.
bool DownloadsPage::filesEnabled() const {
    for (const DownloadItemRef& it : DownloadCenter::instance().visible())
        if (it->state != DownloadState::running) return true;
    return false;
}

QString DownloadsPage::filesSubtitle() const {
    return filesEnabled() ? L(QStringLiteral("从手机删掉曾经下载的文件")) : L(QStringLiteral("还没有已完成的下载"));
}

QCoro::Task<void> DownloadsPage::refreshCache() {
    QPointer<DownloadsPage> self(this);
    const qint64 bytes = co_await DownloadCenter::instance().cacheBytes();
    // The page may have been closed during the wait, so the guard must come before any member is
    // touched.
    if (!self) co_return;
    cacheBytes_ = bytes;
    // The row has a fixed height whatever its text, so a repaint is enough and no new geometry is
    // needed.
    list_->update();
}

// Asks, clears, measures again and then reports. The page can be destroyed during each of these
// waits, which is why self is tested after every co_await before members are used.
QCoro::Task<void> DownloadsPage::clearCache() {
    QPointer<DownloadsPage> self(this);
    const QString body = L(QStringLiteral("会清掉图片预览和后台缓存的视频，需要时会重新下载。"));
    const QString action = L(QStringLiteral("清理"));
    const QString title = L(QStringLiteral("清理缓存"));
    const bool yes = co_await showKxConfirm(this, body, action, title);
    if (!yes || !self) co_return;
    // Set after the user has agreed, so a cancelled dialog leaves the row as it was.
    clearing_ = true;
    list_->update();
    co_await DownloadCenter::instance().clearCache();
    if (!self) co_return;
    // Measured while clearing_ is still set, so the subtitle goes from the clearing text straight
    // to the new size without showing the old one in between.
    co_await refreshCache();
    if (!self) co_return;
    clearing_ = false;
    list_->update();
    showCenterToast(this, L(QStringLiteral("缓存已清理")));
}

QCoro::Task<void> DownloadsPage::clearDownloads() {
    QPointer<DownloadsPage> self(this);
    const QString body = L(QStringLiteral("会从这台手机删掉已经下载的文件，聊天记录还在。"));
    const QString action = L(QStringLiteral("清理"));
    const QString title = L(QStringLiteral("清理已下载的文件"));
    const bool yes = co_await showKxConfirm(this, body, action, title);
    if (!yes || !self) co_return;
    // False means at least one file could not be deleted. The list itself follows the center's
    // changed signal, so no repaint is asked for here.
    const bool allGone = co_await DownloadCenter::instance().clearFinished();
    if (!self) co_return;
    // A file that could not be deleted keeps its row: the toast says so rather than "cleared".
    showCenterToast(this, allGone ? L(QStringLiteral("已清理下载的文件")) : L(QStringLiteral("有的文件没能删除，还留在列表里")));
}

void DownloadsPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// ---- the painted list of the downloads page

DownloadsList::DownloadsList(DownloadsPage* page) : QWidget(page), page_(page), spin_(new Timer(this)) {
    setObjectName(QStringLiteral("DownloadsList"));
    spin_->setInterval(kSpinMs);
    connect(spin_, &Timer::timeout, this, [this] { update(); });
    // The page listens to the same signal to adjust the height; this connection decides whether
    // the timer runs and repaints.
    connect(&DownloadCenter::instance(), &DownloadCenter::changed, this, &DownloadsList::tick);
}

void DownloadsList::tick() {
    // A bar without a known total moves only while the list shows.
    bool moving = false;
    // One running item of unknown size is enough. Three finished items and one running with total
    // 0 start the timer; if its total becomes known, the next change stops it.
    for (const DownloadItemRef& it : DownloadCenter::instance().visible()) moving = moving || (it->state == DownloadState::running && it->total < 1);
    if (moving && isVisible()) spin_->start();
    else spin_->stop();
    // Needed even when nothing moves, because names, states and progress are painted from the
    // center's current list.
    update();
}

// tick stops the timer while the list is hidden, so showing it has to decide again; otherwise a
// bar would stand still until the next change.
void DownloadsList::showEvent(QShowEvent*) { tick(); }
void DownloadsList::hideEvent(QHideEvent*) { spin_->stop(); }

// The width does not matter, since texts are cut to fit rows of fixed height. An empty list still
// reserves one row for its message: zero or one item gives 80 + 128 + 80 + 16 = 304, three items
// give 464.
int DownloadsList::heightForWidth(int) const {
    const int n = int(DownloadCenter::instance().visible().size());
    return 2 * kSectionHead + 2 * kStorageRow + std::max(1, n) * kItemRow + 16;
}

QSize DownloadsList::sizeHint() const { return {360, heightForWidth(360)}; }

// From the top: a heading at 0 to 40, the cache row to 104, the files row to 168, the second
// heading to 208, then the items. Item i starts at 208 + 80 * i, so item 2 starts at 368.
QRect DownloadsList::cacheRow() const { return QRect(0, kSectionHead, width(), kStorageRow); }
QRect DownloadsList::filesRow() const { return QRect(0, kSectionHead + kStorageRow, width(), kStorageRow); }
QRect DownloadsList::itemRow(int i) const { return QRect(0, 2 * kSectionHead + 2 * kStorageRow + i * kItemRow, width(), kItemRow); }
// A square of 40 near the right end of the row, centred in its height. It is larger than the 22
// wide icon painted in it, so it is easier to hit.
QRect DownloadsList::trailingOf(int i) const {
    const QRect r = itemRow(i);
    return QRect(r.right() - 16 - 40, r.center().y() - 20, 40, 40);
}

// The list is read anew on each call and may have shrunk, so an index outside it gives an empty
// string.
QString DownloadsList::statusOf(int i) const {
    const QList<DownloadItemRef> items = DownloadCenter::instance().visible();
    return i >= 0 && i < items.size() ? itemStatus(*items[i]) : QString();
}

void DownloadsList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Kx::ink(this), sub = Kx::sub(this), line = Kx::line(this);
    const auto head = [&](int y, const QString& text) {
        p.setFont(Kx::font(14, 600));
        p.setPen(Kx::accent());
        p.drawText(QRect(16, y, width() - 32, kSectionHead), Qt::AlignLeft | Qt::AlignBottom, text);
    };
    const auto storage = [&](const QRect& r, KxGlyph glyph, const QString& title, const QString& subtitle, bool enabled, bool danger) {
        // The warning colour needs both flags: a disabled destructive row keeps the normal ink,
        // faded, and its icon stays grey.
        QColor tc = danger && enabled ? QColor::fromRgba(MediaLook::failRed) : ink;
        if (!enabled) tc.setAlphaF(0.45);
        kxPaintGlyph(p, glyph, QRectF(16, r.center().y() - 12, 24, 24), danger && enabled ? tc : sub);
        p.setFont(Kx::font(16));
        p.setPen(tc);
        p.drawText(QRect(56, r.top() + 10, r.width() - 72, 24), Qt::AlignLeft | Qt::AlignVCenter, title);
        p.setFont(Kx::font(13));
        p.setPen(sub);
        p.drawText(QRect(56, r.top() + 34, r.width() - 72, 20), Qt::AlignLeft | Qt::AlignVCenter, kxElided(subtitle, Kx::font(13), r.width() - 72, 1));
    };
    head(0, L(QStringLiteral("存储")));
    storage(cacheRow(), KxGlyph::Refresh, L(QStringLiteral("清理缓存")), page_->cacheSubtitle(), page_->cacheEnabled(), false);
    storage(filesRow(), KxGlyph::Delete, L(QStringLiteral("清理已下载的文件")), page_->filesSubtitle(), page_->filesEnabled(), true);
    head(kSectionHead + 2 * kStorageRow, L(QStringLiteral("下载列表")));
    const QList<DownloadItemRef> items = DownloadCenter::instance().visible();
    // The message uses the place of the first item, which heightForWidth keeps free for an empty
    // list.
    if (items.isEmpty()) {
        p.setFont(Kx::font(14));
        p.setPen(sub);
        p.drawText(itemRow(0), Qt::AlignCenter, L(QStringLiteral("还没有下载的文件")));
        return;
    }
    for (int i = 0; i < items.size(); ++i) {
        const DownloadItem& it = *items[i];
        const QRect r = itemRow(i);
        // The line starts at 72, level with the text and clear of the badge, and the first item
        // has none above it.
        if (i > 0) p.fillRect(QRectF(72, r.top(), r.width() - 72, 0.5), line);
        paintFileBadge(p, QRectF(16, r.center().y() - 21, 42, 42), it.name);
        // The 72 kept free on the right holds the trailing square of 40 with 16 on either side. In
        // a row 360 wide the text gets 216.
        const int tx = 72, tw = r.width() - tx - 72;
        const QString name = shownFileName(it.name);
        p.setFont(Kx::font(15, 500));
        p.setPen(ink);
        p.drawText(QRect(tx, r.top() + 8, tw, 22), Qt::AlignLeft | Qt::AlignVCenter, kxElided(name, Kx::font(15, 500), tw, 1));
        int y = r.top() + 32;
        if (it.state == DownloadState::running) {
            const QRectF bar(tx, y, tw, 3);
            p.fillRect(bar, line);
            if (it.total < 1) {
                // Moving: a third of the bar sliding along.
                const qreal phase = qreal(Clock::monotonic() % 1200) / 1200;
                const qreal seg = bar.width() / 3;
                // The segment enters from beyond the left end and leaves past the right. With a
                // bar of 216 and a segment of 72, its left edge runs from -72 at phase 0 through
                // 72 at 0.5 towards 216, and intersected cuts off what lies outside. The phase
                // comes from the clock, so a late repaint does not slow the movement.
                p.fillRect(QRectF(bar.left() + (bar.width() + seg) * phase - seg, bar.top(), seg, bar.height()).intersected(bar), Kx::accent());
            } else {
                p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * std::clamp(it.progress(), 0.0, 1.0), bar.height()), Kx::accent());
            }
            // Makes room for the bar, so the status text of a running item starts 7 lower than
            // that of the others.
            y += 7;
        }
        p.setFont(Kx::font(13));
        p.setPen(it.state == DownloadState::failed ? QColor::fromRgba(MediaLook::failRed) : sub);
        // The status of a finished item may contain its whole path, hence the wrapping and the
        // limit of two lines.
        p.drawText(QRect(tx, y, tw, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, kxElided(itemStatus(it), Kx::font(13), tw, 2));
        const QRect t = trailingOf(i);
        // The trailing place shows what a tap there does: retry for a failed item, a cross that
        // removes a finished one. A running item shows its percentage, and tapping that does
        // nothing.
        if (it.state == DownloadState::failed) kxPaintGlyph(p, KxGlyph::Refresh, QRectF(t.center().x() - 11, t.center().y() - 11, 22, 22), Kx::accent());
        else if (it.state == DownloadState::done) {
            p.setPen(QPen(sub, 2, Qt::SolidLine, Qt::RoundCap));
            const QPointF c = t.center();
            p.drawLine(c + QPointF(-6, -6), c + QPointF(6, 6));
            p.drawLine(c + QPointF(6, -6), c + QPointF(-6, 6));
        } else {
            p.setFont(Kx::font(13, 500));
            p.setPen(Kx::accent());
            p.drawText(t, Qt::AlignCenter, percentOf(it.progress()) + u'%');
        }
    }
}

void DownloadsList::mousePressEvent(QMouseEvent* e) { e->accept(); }

void DownloadsList::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    if (cacheRow().contains(at)) {
        if (page_->cacheEnabled()) {
            auto run = page_->clearCache();
            Q_UNUSED(run);
        }
        // The tap is used up even when the row is disabled, so it cannot go on to the items.
        return;
    }
    if (filesRow().contains(at)) {
        if (page_->filesEnabled()) {
            auto run = page_->clearDownloads();
            Q_UNUSED(run);
        }
        return;
    }
    const QList<DownloadItemRef> items = DownloadCenter::instance().visible();
    for (int i = 0; i < items.size(); ++i) {
        if (!itemRow(i).contains(at)) continue;
        const DownloadItemRef it = items[i];
        // Tested before the rest of the row, which contains it; otherwise a tap on the cross would
        // open the file.
        if (trailingOf(i).contains(at)) {
            if (it->state == DownloadState::failed) DownloadCenter::instance().retry(it);
            else if (it->state == DownloadState::done) {
                auto run = removeDownloaded(QPointer<QWidget>(this), it);
                Q_UNUSED(run);
            }
            return;
        }
        // Running and failed items do not react to a tap on the row itself, nor does a finished
        // one without a path.
        if (it->state == DownloadState::done && !it->path.isEmpty()) {
            auto run = openDownloaded(QPointer<QWidget>(this), it->path);
            Q_UNUSED(run);
        }
        return;
    }
}

// ---- the header's downloads button

DownloadsButton::DownloadsButton(std::function<void()> onPressed, QWidget* parent) : QWidget(parent), onPressed_(std::move(onPressed)), spin_(new Timer(this)) {
    setObjectName(QStringLiteral("DownloadsButton"));
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
    setToolTip(L(QStringLiteral("下载管理")));
    spin_->setInterval(kSpinMs);
    connect(spin_, &Timer::timeout, this, [this] { update(); });
    connect(&DownloadCenter::instance(), &DownloadCenter::changed, this, &DownloadsButton::follow);
}

// Finished and failed entries count too. When this is false, paintEvent draws nothing.
bool DownloadsButton::wanted() const { return !DownloadCenter::instance().visible().isEmpty(); }

void DownloadsButton::follow() {
    qint64 total = 0;
    bool running = false;
    for (const DownloadItemRef& it : DownloadCenter::instance().visible())
        if (it->state == DownloadState::running) {
            running = true;
            // Unknown totals add nothing, and negative ones are held at 0 so they cannot cancel
            // out known ones. The ring therefore spins when no running download has a known size;
            // one known size is enough for an arc.
            total += std::max<qint64>(0, it->total);
        }
    // The ring turns without a known total, and only while the button shows.
    if (running && total < 1 && isVisible()) spin_->start();
    else spin_->stop();
    update();
}

// follow does not start the timer while the button is hidden, so the decision is made again here.
void DownloadsButton::showEvent(QShowEvent*) { follow(); }
void DownloadsButton::hideEvent(QHideEvent*) { spin_->stop(); }

void DownloadsButton::paintEvent(QPaintEvent*) {
    const QList<DownloadItemRef> items = DownloadCenter::instance().visible();
    if (items.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    qint64 received = 0, total = 0;
    bool running = false;
    for (const DownloadItemRef& it : items)
        if (it->state == DownloadState::running) {
            running = true;
            // Received bytes count even for a download of unknown size. With 5 of 10 MB in one and
            // 2 MB of an unknown total in another, the ring shows 7 / 10; the clamp below covers
            // sums that pass the known total.
            received += std::max<qint64>(0, it->received);
            total += std::max<qint64>(0, it->total);
        }
    // An inset of 1 keeps the pen, 2 wide and centred on the outline, inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (running) {
        p.setPen(QPen(Kx::line(this), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        if (total < 1) {
            paintMediaSpinner(p, ring.center(), ring.width() + 2, 2, Kx::accent());
        } else {
            p.setPen(QPen(Kx::accent(), 2, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16
            // starts at the top and the negative span runs clockwise: a quarter done gives -1440,
            // which is 90 degrees.
            p.drawArc(ring, 90 * 16, -int(std::clamp(double(received) / double(total), 0.0, 1.0) * 360 * 16));
        }
    }
    // The icon shrinks from 22 to 16 while running so that it fits inside the ring.
    const qreal icon = running ? 16 : 22;
    paintDownloadGlyph(p, QRectF(width() / 2.0 - icon / 2, height() / 2.0 - icon / 2, icon, icon), Kx::accent());
}

void DownloadsButton::mousePressEvent(QMouseEvent* e) { e->accept(); }

void DownloadsButton::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing outside the button cancels the press.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onPressed_) onPressed_();
}

} // namespace qz
