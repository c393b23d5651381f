#pragma once
// The step between picking files and sending them: each file a page to look at, pictures to crop
// or mark up, videos to trim, give a quality and mute, one caption for all. As a card over a 54 %
// barrier (what the chat opens), or full screen. Send hands the files to the caller's callback:
// no answer closes the composer, a text is shown and it stays.

#include <QList>
#include <QPointer>

#include "base/picked_file.h"
#include "kit/kx_style_dialogs.h"
#include "media/media_composer_model.h"

class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace qz {

class ComposerButton;
class ComposerChip;
class ComposerEmojiGrid;
class ComposerPager;
class KxTween;

class MediaComposer : public KxOverlay {
    Q_OBJECT
public:
    // Shows the composer over the context's window; null without a window or files. compact: the
    // card, which also measures pictures and sends on Enter.
    static MediaComposer* open(QWidget* context, QList<PickedFile> files, bool compact, ComposerModel::Send onSend);
    ~MediaComposer() override;

    ComposerModel* model() const { return model_; }
    bool compact() const { return compact_; }
    QPlainTextEdit* caption() const { return caption_; }
    QAbstractButton* sendButton() const;
    QAbstractButton* closeButton() const;
    // The card's more menu; null in the full-screen layout.
    QAbstractButton* moreButton() const;
    // The full-screen layout's tool buttons: "markup", "crop", "trim"; null when not shown.
    QAbstractButton* toolButton(const QString& tool) const;
    QAbstractButton* emojiToggle() const;
    QAbstractButton* muteButton() const;
    ComposerChip* chip(const QString& quality) const;
    ComposerEmojiGrid* emojiGrid() const { return emoji_; }
    ComposerPager* pager() const { return pager_; }
    QWidget* card() const { return card_; }
    bool emojiOpen() const { return emojiOpen_; }
    QString titleText() const;
    QString counterText() const;
    // The preview box's height as it settles (the card animates towards it).
    int boxTarget() const { return boxTo_; }
    int boxHeight() const;

    // The card preview box's height for the current draft: 180 for a file, else the card width
    // over ratio (4:3 when not above 0) between 160 and the window's limit.
    static int boxHeightFor(const QString& kind, double ratio, int cardWidth, int windowHeight);
    QRect cardRect() const override;
    // Escape closes as the close button does, and not while the files are being sent.
    void escape() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void placeCard() override;
    void paintEvent(QPaintEvent* e) override;

private:
    class Host;
    MediaComposer(QWidget* window, KxAnswer* answer, QList<PickedFile> files, bool compact, ComposerModel::Send onSend);
    void build();
    void refresh();
    void setEmojiOpen(bool open);
    void toggleEmoji();
    void pickEmoji(const QString& emoji);
    void fitCaption();
    void showMore();
    int cardWidth() const;
    void aimBox();
    // Steps aside while a tool page lies under the barrier.
    void stepAside(bool away);

    bool compact_;
    std::unique_ptr<Host> host_;
    ComposerModel* model_ = nullptr;
    QWidget* card_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    ComposerButton* close_ = nullptr;
    ComposerButton* more_ = nullptr;
    QWidget* moreSpace_ = nullptr;
    QList<ComposerButton*> tools_; // the full-screen header's buttons
    QLabel* title_ = nullptr;
    QWidget* box_ = nullptr;
    ComposerPager* pager_ = nullptr;
    QLabel* counter_ = nullptr;
    QWidget* options_ = nullptr;
    ComposerButton* mute_ = nullptr;
    QList<ComposerChip*> chips_;
    ComposerEmojiGrid* emoji_ = nullptr;
    QPlainTextEdit* caption_ = nullptr;
    ComposerButton* emojiButton_ = nullptr;
    ComposerButton* send_ = nullptr;
    KxTween* boxTween_ = nullptr;
    int boxFrom_ = 0;
    int boxTo_ = 0;
    bool emojiOpen_ = false;
    bool keepEmoji_ = false;
    bool composing_ = false;
};

} // namespace qz
