#pragma once
// What a reader does with a post card: like, comment and reply (through the input sheet), the
// comment and "more" menus, copy, forward, report and delete. Every change comes from the
// server's answer and is announced on the hub, so every open list and detail page follows; the
// one exception is a removed comment whose answer carries no post, which only this card's copy
// loses. The feed's list and the detail page share these through MomentCardActions.

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "chat/moments_hub.h"

class QPlainTextEdit;
class QToolButton;

namespace qz {

class MomentCardLayout;
struct MomentHit;

// The emoji panel of the comment input, made by the conversation views (the shell installs the
// maker; without one the sheet has no emoji button).
using MomentEmojiMaker = std::function<QWidget*(std::function<void(const QString& glyph)> onPick, QWidget* parent)>;
MomentEmojiMaker& momentEmojiMaker();

// ---- inserting within a limit (pure)

struct MomentTextEdit {
    QString text;
    int start = -1;   // the selection; below 0: none (the text goes at the end)
    int end = -1;
};
// Inserts `insert` over the selection when the text and the insertion together stay within
// `limit` user-perceived characters; the caret then stands right after it. Unchanged otherwise.
MomentTextEdit insertMomentText(MomentTextEdit edit, const QString& insert, int limit);
// The same on a text field.
void insertMomentText(QPlainTextEdit* field, const QString& insert, int limit);

// ---- the comment input sheet

// A bottom sheet over the window with the field (1 to 5 lines, 500 characters), the emoji button
// and send. Resolves to the trimmed text when sent, none when dismissed. `text` fills the field
// (an unsent comment offered again).
QCoro::Task<std::optional<QString>> showMomentInput(QWidget* context, QString hint, QString text = {});

class MomentInputSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLimit = 500;
    static constexpr int kEmojiHeight = 280;
    MomentInputSheet(QString hint, QString text, QWidget* parent = nullptr);
    QPlainTextEdit* field() const { return field_; }
    QToolButton* emojiButton() const { return emoji_; }
    QToolButton* sendButton() const { return send_; }
    QWidget* emojiPanel() const { return panel_; }
    bool emojiOpen() const { return panel_ && panel_->isVisible(); }
    void toggleEmoji();
    void insertEmoji(const QString& glyph);

Q_SIGNALS:
    void sent(const QString& text);
    void resized();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    QPlainTextEdit* field_;
    QToolButton* emoji_;
    QToolButton* send_;
    QWidget* panel_ = nullptr;
};

// ---- deleting and reporting

// Asks, deletes, announces; true only when the post was deleted.
QCoro::Task<bool> deleteMoment(QWidget* context, MomentsHub* hub, Moment post);
// The report dialog for the post or one of its comments, then the report request.
QCoro::Task<void> reportMoment(QWidget* context, MomentsHub* hub, Moment post, std::optional<MomentComment> comment = std::nullopt);

// The "more" menu's values, in order, for a post (pure): "like", "comment", "forward", "copy",
// "report", "delete".
QStringList momentMoreEntries(const Moment& post);
// The comment menu's values for a comment of a post: "reply", "copy", "report", "delete".
QStringList momentCommentEntries(const Moment& post, const MomentComment& comment);
// A post rebuilt from its stored form with one comment left out.
Moment momentWithoutComment(const Moment& post, const QString& commentID);

// An outlined or filled heart in one colour.
QIcon momentHeartIcon(bool filled, const QColor& color);

// The card's actions for one view (a list or a detail page). `local` replaces the view's own
// copy of a post without announcing it; `left` leaves the detail page after its post was deleted.
class MomentCardActions : public QObject {
    Q_OBJECT
public:
    MomentCardActions(MomentsHub* hub, QWidget* view, std::function<void(const Moment&)> local, bool detail);

    void like(const Moment& post);
    bool liking(const QString& postID) const { return liking_.contains(postID); }
    QCoro::Task<void> comment(Moment post, std::optional<MomentComment> reply = std::nullopt);
    QCoro::Task<void> more(Moment post, QRect anchor);
    void tapComment(const Moment& post, const MomentComment& comment, QRect anchor);
    QCoro::Task<void> commentMenu(Moment post, MomentComment comment, QRect anchor);
    QCoro::Task<void> deletePost(Moment post);
    void copy(const QString& text);
    // The parts of a card that act alike wherever it is shown (the feed, a person's moments, the
    // detail page): a long press (a comment's menu, or copying the text), the menu, deleting, a
    // comment, the media and the links. in holds the card, its top left at cardAt. False for a
    // part the page itself handles.
    bool tapCard(QWidget* in, const Moment& post, const MomentCardLayout& layout, const MomentHit& hit, QPointF cardAt, bool longPress);

    // A comment whose request failed, kept for the next input of the same post and reply target.
    QString unsent(const QString& postID, const QString& replyID) const;

Q_SIGNALS:
    void left();

private:
    QCoro::Task<void> likeNow(Moment post);
    void apply(const Moment& post);
    void toast(const QString& text);

    QPointer<MomentsHub> hub_;
    QPointer<QWidget> view_;
    std::function<void(const Moment&)> local_;
    bool detail_;
    QSet<QString> liking_;
};

} // namespace qz
