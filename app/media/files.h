#pragma once
// Files as the user sees them: the coloured extension badge, names cut in the middle so their
// extension stays, the file row inside a message bubble, and (files_pages) the file page, the
// downloads page and the header's downloads button. Everything follows DownloadCenter.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "kit/kx_bubble_paint.h"
#include "kit/media_body.h"

namespace qz {

class PictureProvider;
class MediaCaption;
struct DownloadItem;

// A name from a message with its direction controls taken out, so what is shown reads in the
// order it is stored and the extension shown is the real one.
QString shownFileName(const QString& name);

// The badge colour of an extension (lower case, "" none).
QColor fileBadgeColor(const QString& ext);
// A circle coloured by the name's extension with the extension in white, or a file icon.
void paintFileBadge(QPainter& p, const QRectF& circle, const QString& name);

// The name cut in its middle to fit one line at maxWidth, keeping an extension of up to 8
// characters with its dot; "…" and the extension when nothing of the stem fits. Cuts are kept
// per text, font and width.
QString middleEllipsis(const QString& text, const QFont& font, qreal maxWidth);
// How many candidates were laid out to test them (tests).
int middleEllipsisLayouts();

// The state line of a file row: progress while its download runs, "已下载" once listed and done,
// else size and type.
struct FileRowLine {
    QString text;
    bool accent = false;
};
FileRowLine fileRowLine(const QString& name, qint64 size, const std::shared_ptr<DownloadItem>& item);

// The body of a file message: a bubble holding the file row (thumbnail or badge, the name and the
// state line), the caption and the stamp. Repainted on every change of the download center.
class FileBody : public MediaBody {
public:
    explicit FileBody(MediaBodyFacts facts);
    ~FileBody() override;
    struct Geometry {
        QRectF box;
        QRectF sender;
        QRectF quote;
        QRectF thumb;
        QRectF name;
        QRectF line;
        QRectF caption;
        QRectF stamp;
        qreal height = 0;
    };
    const Geometry& geometry(qreal width) const {
        return geo_.at(width, [this](qreal w) { return layoutAt(w); });
    }
    qreal height(qreal width) const override { return geometry(width).height; }
    void paint(QPainter& p, qreal width) const override;
    QRectF box(qreal width) const override { return geometry(width).box; }
    MediaHit hit(QPointF pos, qreal width) const override;
    bool still() const override;
    bool shows(const QString& mediaKey) const override { return mediaKey == key_; }
    bool followsDownloads() const override { return true; }

    const FileRowLine& line() const { return line_; }
    QString shownName(qreal width) const;

private:
    MediaBodyFacts f_;
    QString key_;
    QString name_;
    FileRowLine line_;
    std::shared_ptr<DownloadItem> item_;
    std::shared_ptr<PictureProvider> thumb_;
    std::unique_ptr<MediaCaption> caption_;
    KxMetaLook meta_;
    mutable KxQuoteLines quote_;
    mutable qreal quoteAt_ = -1;
    Geometry layoutAt(qreal width) const;
    LaidOutAt<Geometry> geo_;
};

// ---- views

// One file message's page: badge, name, size and type, origin, caption, and the download button
// with its progress, which opens the file once a copy is on this machine (downloaded or kept when
// it was sent from here); its link to the download list closes it with "downloads".
class FilePage : public QWidget {
    Q_OBJECT
public:
    struct Args {
        QString url;
        QString name;
        qint64 size = 0;
        QString senderName;
        QString timeText;
        QString caption;
    };
    FilePage(Args args, std::function<void()> onList, QWidget* parent = nullptr);
    void setOnList(std::function<void()> onList) { onList_ = std::move(onList); }
    // The button's label now.
    QString actionLabel() const;
    QRect actionRect() const;
    // Where the button's icon is drawn: a download arrow, or an open arrow once the file is here.
    QRect actionIconRect() const;
    QRect listRect() const;
    void tapAction();

protected:
    void paintEvent(QPaintEvent*) override;
    // Presses are taken so their releases come back here.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    // The file is downloaded and still there: the button opens it.
    bool opens() const;
    Args a_;
    std::function<void()> onList_;
    QWidget* bar_ = nullptr;
};

// The downloads page: clearing the cache and the downloaded files, and the list of downloads,
// painted in one widget (no widget per row).
class DownloadsList;
class DownloadsPage : public QWidget {
    Q_OBJECT
public:
    explicit DownloadsPage(QWidget* parent = nullptr);
    qint64 cacheBytes() const { return cacheBytes_; }
    bool clearing() const { return clearing_; }
    DownloadsList* list() const { return list_; }
    // Subtitles of the two storage rows now (tests and the list).
    QString cacheSubtitle() const;
    QString filesSubtitle() const;
    bool cacheEnabled() const { return !clearing_ && cacheBytes_ >= 1; }
    bool filesEnabled() const;
    QCoro::Task<void> clearCache();
    QCoro::Task<void> clearDownloads();
    QCoro::Task<void> refreshCache();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DownloadsList* list_ = nullptr;
    qint64 cacheBytes_ = 0;
    bool clearing_ = false;
};

// The painted rows of the downloads page: the two storage rows, then one row per visible item.
class DownloadsList : public QWidget {
    Q_OBJECT
public:
    explicit DownloadsList(DownloadsPage* page);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    // Row rectangles (tests drive them with clicks).
    QRect cacheRow() const;
    QRect filesRow() const;
    QRect itemRow(int index) const;
    QRect trailingOf(int index) const;
    // The status line of the item at index.
    QString statusOf(int index) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void tick();
    DownloadsPage* page_;
    class Timer* spin_ = nullptr;
};

// The header's downloads button: hidden with nothing listed; a ring of the running downloads'
// progress around the icon while any run.
class DownloadsButton : public QWidget {
    Q_OBJECT
public:
    explicit DownloadsButton(std::function<void()> onPressed, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {26, 26}; }
    // Whether any listed item exists to show it for.
    bool wanted() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void follow();
    std::function<void()> onPressed_;
    class Timer* spin_ = nullptr;
};

} // namespace qz
