#pragma once
// The open chat's timeline: one custom-painted, virtualised list with the newest message at the
// bottom. Only the rows on screen are laid out and painted; every other row is a height (measured
// once, or estimated until it comes near the screen). The list handles its own taps, clicks, long
// presses, swipes to reply and text selection, pages history at its edges, jumps to messages,
// counts arrivals while scrolled up and runs the in-chat search.

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "conversation/timeline_inputs.h"
#include "conversation/timeline_model.h"

namespace qz {

class FloatJump;
class KxTween;
class TimelineEffects;
class TimelineRowView;
struct RowState;

// How a row is presented besides its content (the conversation's effects drive these).
struct RowEffect {
    qreal opacity = 1;
    QPointF offset;
    qreal scale = 1;
    qreal heightFactor = 1;   // 0 collapses the row
    std::optional<QPointF> pivot;   // where `scale` holds still (row coordinates); the row's middle when none
};

class Timeline : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kEdgePad = 8;

    explicit Timeline(QWidget* parent = nullptr);
    ~Timeline() override;

    // New inputs on every repaint of the home state. Another thread key is another chat.
    void setInputs(TimelineInputs in);
    const TimelineInputs& inputs() const { return in_; }
    const TimelineModel& model() const { return model_; }
    // The mention list covers the floating buttons while it shows.
    void setMentionListShown(bool shown);

    // ---- scrolling (offset 0 is the newest end) ----
    qreal offset() const { return offset_; }
    qreal maxExtent() const;
    qreal viewportExtent() const { return height(); }
    // Jumps without animation (clamped) and runs the scroll listeners.
    void jumpToOffset(qreal offset);
    void animateToOffset(qreal offset, qint64 ms);
    bool scrolledUp() const;

    // ---- jumps, arrivals, mentions ----
    void jumpTo(const QString& id);
    void jumpToQuote(const TextMessage& m);
    void goBottom();
    void nextMention();
    int unseen() const { return unseen_; }
    bool showJump() const { return showJump_; }
    QString flashId() const { return flashId_; }
    QString hitId() const { return hitId_; }

    // ---- search ----
    bool searching() const { return model_.searching(); }
    void openSearch();
    void closeSearch();
    void setSearchText(const QString& text);
    void stepHit(int d);
    // Escape: closes the search when it is open.
    bool deskEscape();

    // ---- rows on screen (tests, effects, the menu stage) ----
    // The row's rectangle in this widget, none when it is not laid out on screen.
    std::optional<QRectF> rowRect(const QString& id) const;
    std::optional<QRectF> bodyRect(const QString& id) const;
    // A point of the row on screen where a part of this kind lies (scanned on a 3 px grid).
    std::optional<QPointF> findPart(const QString& id, int kind) const;
    // The whole row painted into a picture (at the screen's pixel ratio when none is given).
    QImage rowImage(const QString& id, qreal ratio = 0) const;
    // Only the part of the row that holds paint, and where that lies in this widget (the row
    // must be on screen); a null picture when it is not.
    QImage rowInk(const QString& id, qreal ratio, QRectF* where) const;
    void setRowEffect(const QString& id, RowEffect effect);
    void clearRowEffect(const QString& id);
    QString selectedText() const { return selectedText_; }
    // The selected part [start, end) of the message's shown text, none when it holds none.
    std::optional<std::pair<int, int>> selectionOf(const QString& id) const;
    void clearSelection();
    // A page is loading, or what it added has not come with the inputs yet.
    bool pagingBusy() const { return pagingBusy_; }
    // How many row views are alive now (measured full layouts kept near the screen).
    int liveRows() const { return int(views_.size()); }
    int rowsPainted() const { return lastPainted_; }
    // How many rows hold a picture of themselves now.
    int rowPictures() const;
    // Rows whose look holds still are painted from a picture of them (on by default; tests
    // compare both ways).
    void setStillPictures(bool on) {
        stillPictures_ = on;
        update();
    }
    // A thumbnail's global rectangle while its row shows, none otherwise.
    std::optional<QRectF> thumbRect(const QString& rowId, const QString& thumbId) const;
    // The per-row animations (arrivals, chip pops, press feedback, the delete animation).
    TimelineEffects* effects() const { return fx_; }

Q_SIGNALS:
    void searchingChanged(bool searching);
    void searchChanged();
    // The floating buttons or counts changed.
    void jumpStateChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct Hit;
    // Heights and row views.
    void resetRows();
    // The model kept the rows before `from`: only later rows are measured and made again.
    void refreshRows(int from);
    static bool sameLook(const TimelineInputs& a, const TimelineInputs& b);
    // Makes the live rows a late media result concerns again.
    void refreshMedia(const std::function<bool(const TimelineRowView&)>& concerns);
    void repaintMedia(const QString& key);
    void syncHeights(int from = 0);
    qreal rowHeight(int row) const;
    void updatePrefix() const;
    qreal below(int row) const;   // the height of the rows newer than this one
    qreal contentHeight() const;
    TimelineRowView& view(int row) const;
    void trimViews() const;
    // Measures the rows on screen until the screen holds only measured rows; keeps the row
    // nearest the middle where it was. The rows just beyond the edges are left to workAhead.
    void layoutScreen();
    // Measures one row unless it is measured; true when it was measured now.
    bool measureRow(int row);
    // The rows within a few wheel steps beyond the screen's edges, those the last scroll heads
    // for first, nearest first.
    std::vector<int> aheadRows() const;
    // Between frames, and only for a slice of time each turn: measures the rows just beyond the
    // screen and makes their pictures, so a wheel step finds the rows it brings in laid out and
    // painted; what the slice leaves is taken up after the next frame.
    void queueAhead();
    void workAhead();
    // How the row is drawn this frame besides its message.
    RowState rowState(int row, const QString& id) const;
    std::pair<int, int> screenRows() const;
    qreal rowBottomY(int row) const;
    int rowAt(qreal y) const;
    // Offset changes.
    void setOffsetRaw(qreal offset);
    void onScrollChanged();
    void onHistoryEdge();
    static QCoro::Task<void> loadPage(QPointer<Timeline> self, QString key, qint64 seq, bool older);
    void onScrolled();
    void queueMentionCheck();
    void checkMentionsInView();
    // The row that stays where it is across new inputs.
    struct Anchor {
        QString id;
        qreal bottomY = 0;
    };
    // The row nearest the middle; none at the newest end unless asked for there too.
    std::optional<Anchor> anchorNow(bool atNewestEnd = false) const;
    void restore(const Anchor& a);
    void runJump(const QString& id);
    void reveal(int row, const QString& id);
    void noteArrivals();
    void updateFloats();
    // Pointer handling.
    Hit hitAt(QPointF pos) const;
    void tap(const Hit& h, QMouseEvent* e);
    void clickRow(const QString& id, QMouseEvent* e);
    void openMenu(const QString& id, QPointF global, bool stage);
    void selectTo(QPointF pos);
    void applySelection();
    QString textBetween() const;

    TimelineInputs in_;
    TimelineModel model_;
    quint64 rowsGeneration_ = 0;
    qreal widthMeasured_ = -1;
    // A measured height stands for the row as it was measured: what it draws changes (an edit, a
    // reaction, a delivery tick) and the stamp no longer matches, so the row is measured again.
    struct Measured {
        size_t stamp = 0;
        qreal height = 0;
    };
    QHash<QString, Measured> measured_;     // message ID -> measured height at widthMeasured_
    size_t rowStamp(int row) const;
    mutable std::vector<qreal> heights_;    // per row: measured or estimated
    mutable std::vector<qreal> prefix_;     // prefix_[i]: height of rows 0..i-1
    mutable bool prefixDirty_ = true;
    // Row views near the screen, most recently used first.
    mutable std::list<std::pair<QString, std::unique_ptr<TimelineRowView>>> views_;
    mutable QHash<QString, std::list<std::pair<QString, std::unique_ptr<TimelineRowView>>>::iterator> viewIndex_;
    bool dark_ = true;

    qreal offset_ = 0;
    KxTween* scrollTween_ = nullptr;
    qreal tweenFrom_ = 0;
    qreal tweenTo_ = 0;
    bool tweening_ = false;
    std::function<qreal()> tweenTarget_;
    bool pagingBusy_ = false;
    // A page added messages and paging waits for the inputs that bring them.
    bool pageLanding_ = false;

    QString flashId_;
    QString hitId_;
    QString liftedId_;
    quint64 jumpSerial_ = 0;
    std::optional<QString> pendingJump_;
    int unseen_ = 0;
    bool showJump_ = false;
    bool mentionCheckQueued_ = false;
    bool mentionListShown_ = false;
    FloatJump* mentionButton_ = nullptr;
    FloatJump* bottomButton_ = nullptr;

    QHash<QString, RowEffect> effects_;
    TimelineEffects* fx_ = nullptr;
    int lastPainted_ = 0;
    bool stillPictures_ = true;
    QSet<QString> pictured_;   // rows holding a picture: painted from it last frame, or made ahead
    bool aheadQueued_ = false;
    bool towardOlder_ = true;   // the last scroll moved toward older rows

    // Pointer state.
    struct Press {
        QString id;
        QPointF pos;
        qint64 at = 0;
        bool swiping = false;
        bool selecting = false;
        qreal swipe = 0;
        bool touch = false;
        quint64 serial = 0;
    };
    std::optional<Press> press_;
    quint64 pressSerial_ = 0;
    QString swipeId_;
    qreal swipeDx_ = 0;
    QString clickId_;
    qint64 clickAt_ = 0;
    QPointF clickPos_;
    // Text selection: from one place to another in messages' texts. The ends name messages, not
    // rows: an older page or a moved window shifts every row under a selection.
    struct Place {
        QString id;   // the row's message
        int pos = 0;
    };
    Place placeAt(int row, int pos) const;
    int rowOf(const Place& p) const;
    // The selected part [start, end) of the row's text, none when the row holds none of it.
    std::optional<std::pair<int, int>> selectionIn(int row) const;
    Place selFrom_, selTo_;
    bool selAny_ = false;
    QString selectedText_;
};

} // namespace qz
