/*
 * Shows two pages: a picture viewer on black, and the editor for the user's own nickname, bio,
 * face and public ID. The viewer is pushed on the nearest navigator and its result is ignored. The
 * editor's coroutines talk to SocialApi, store the answers in members and call refresh(), which
 * brings the widgets in line with those members. busy_ is the lock that saving, changing the face
 * and changing the ID share. Each of these coroutines holds a QPointer to the page and tests it
 * before using members after a suspension, since the page can be deleted while a request runs.
 */
#include "profile_pages.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "accountviews/auth_parts.h"
#include "accountviews/terms_parts.h"
#include "bridge/net_image_io.h"
#include "base/detached_task.h"
#include "info_pages.h"
#include "qr_icons.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"

namespace qz {

namespace {

// The picture fitted inside the view without cropping; the wheel zooms (1 to 4 times) and a drag
// pans while zoomed. A picture that cannot be loaded shows a broken-picture mark.
class FaceView : public QWidget {
public:
    explicit FaceView(const QString& url, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("FaceView"));
        // The reference is a local, while the view is passed as the load's context and guarded
        // again inside the callback, which may run after the view is gone.
        const PictureRef ref = netImageOf(url);
        QPointer<FaceView> self(this);
        ref->load(this, [self](QImage image) {
            if (!self) return;
            self->image_ = std::move(image);
            // Set for a null image too. That separates "still loading" (black view) from "failed"
            // (black view with the mark), as both have a null image_.
            self->loaded_ = true;
            self->update();
        });
    }
    // False while the load is still running, so a caller can't take a slow picture for a broken
    // one.
    bool broken() const { return loaded_ && image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (image_.isNull()) {
            if (loaded_)
                kxPaintGlyph(p, KxGlyph::Error, QRectF(width() / 2.0 - 24, height() / 2.0 - 24, 48, 48), QColor(255, 255, 255, 0x8A));
            return;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The fit is worked out again at every paint, so a resize needs no extra code. A 2000x1000
        // picture in an 800x800 view fits as 800x400; at scale_ 2 it becomes 1600x800, and with no
        // pan its top left corner lies at (-400, 0).
        const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * scale_;
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + pan_;
        p.drawImage(QRectF(centre - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image_);
    }
    void wheelEvent(QWheelEvent* e) override {
        // Zoom goes in steps of 1.2 and is clamped: from 1.0, seven notches up give about 3.58 and
        // the eighth stops at 4.0 instead of 4.3.
        scale_ = std::clamp(scale_ * (e->angleDelta().y() > 0 ? 1.2 : 1 / 1.2), 1.0, 4.0);
        // The exact comparison works because the clamp returns its own bound 1.0. Back at the
        // fitted size the pan is dropped, otherwise the picture would stay off centre with no way
        // to drag it back.
        if (scale_ == 1.0) pan_ = {};
        update();
    }
    void mousePressEvent(QMouseEvent* e) override { last_ = e->position(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (scale_ > 1.0) pan_ += e->position() - last_;
        // Updated even when not zoomed, so that zooming in with the button held doesn't make the
        // picture jump by the distance moved before. Without mouse tracking, moves arrive only
        // while a button is down, so a press has set last_ first.
        last_ = e->position();
        update();
    }

private:
    QImage image_;
    bool loaded_ = false;
    qreal scale_ = 1.0;
    QPointF pan_;
    QPointF last_;
};

// Looks for the navigator among the ancestors of `from`, starting at its parent, and falls back to
// the rail's navigator when there is none or `from` is gone. The page comes in without a parent,
// so this function must either hand it to a navigator or delete it.
QCoro::Task<void> pushFace(QPointer<QWidget> from, QWidget* page) {
    QzNavigator* nav = nullptr;
    for (QWidget* w = from ? from->parentWidget() : nullptr; w && !nav; w = w->parentWidget()) nav = qobject_cast<QzNavigator*>(w);
    if (!nav) nav = QzRail::navigator();
    if (!nav) {
        delete page;
        co_return;
    }
    const QString name = QStringLiteral("/people/face");
    const Value result = co_await nav->push(page, name);
    Q_UNUSED(result);
}

} // namespace

// Does nothing unless the trimmed address starts with "http", which lets https through as well;
// the match is case-sensitive. An empty address or a local path therefore opens no page.
void openFace(QWidget* context, const QString& url, const QString& title) {
    const QString u = url.trimmed();
    if (!u.startsWith(QLatin1String("http"))) return;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("FacePage"));
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    page->setPalette(pal);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new PageTopBar(title, page);
    // The bar gets the dark palette by itself as well, so its text is white on black whatever the
    // app's theme is.
    bar->setPalette(pal);
    QObject::connect(bar, &PageTopBar::back, page, [page] { closeRoute(page, Value()); });
    col->addWidget(bar);
    col->addWidget(new FaceView(u, page), 1);
    // From here pushFace owns the page. The context is held there by a QPointer, so the caller's
    // widget may go away.
    detachTask(pushFace(context, page));
}

} // namespace qz

// ---- the own profile

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "kit/media_pages.h"
#include "bridgeviews/pick_views.h"
#include "chat/qz_id.h"
#include "front/settings_pages.h"
#include "kit/page_routes.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_views.h"
#include "qr_card.h"
#include "server/chat_api.h"
#include "server/social_api.h"

namespace qz {

namespace {

// Both limits count graphemes, not UTF-16 units: ProfileField measures the nickname with
// graphemeCount too.
constexpr int kBioGraphemes = 100;
constexpr int kNicknameLength = 20;

// The blue camera badge at the face's lower right.
class CameraBadge : public QWidget {
public:
    explicit CameraBadge(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ProfileCameraBadge"));
        setProperty("drawnIcon", QStringLiteral("camera"));   // what it draws, for the tests
        setFixedSize(32, 32);
        // The badge lies over the face, so clicks must fall through to the pick area below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Kx::surface(this));
        p.setPen(Qt::NoPen);
        p.drawEllipse(rect());
        p.setBrush(Kx::accent());
        // The accent disc is inset by 2 on each side, 28 wide on the 32 wide surface disc, which
        // leaves a 2 pixel ring that parts the badge from the face.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        paintPageCamera(p, QRectF(8, 8, 16, 16), Qt::white);
    }
};

} // namespace

// Counts what a reader sees as single characters, so an emoji built from several code points
// counts once. toNextBoundary() gives the next position or -1 at the end: "ab" yields 1, 2, -1 and
// counts 2, and an empty text counts 0.
int graphemeCount(const QString& text) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (f.toNextBoundary() > 0) ++n;
    return n;
}

// Cuts on grapheme boundaries, so no surrogate pair or combined emoji is split. For "abc" and
// limit 2, `at` moves to 1, then 2, and the result is "ab". A limit of 0 or less gives an empty
// string.
QString firstGraphemes(const QString& text, int limit) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    qsizetype at = 0;
    while (n < limit) {
        const qsizetype next = f.toNextBoundary();
        // The text ended before the limit was reached, so it is returned whole.
        if (next < 0) return text;
        at = next;
        ++n;
    }
    return text.left(at);
}

// Builds either a one-line or a multi-line editor, so exactly one of line_ and lines_ is in use;
// editor(), text() and setText() choose by line_. The initial text is put in before textChanged is
// connected, because follow() needs counter_, which is created further down.
ProfileField::ProfileField(const QString& label, const QString& hint, const QString& text, int maxLines, int maxLength, QWidget* parent)
    : QWidget(parent), maxLength_(maxLength) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(new ToneLabel(label, 13, 600, &Kx::accentTone, Qt::AlignLeft, 0, this));
    QWidget* edit = nullptr;
    const QString style = QStringLiteral("background:%1;color:%2;border-radius:12px;padding:8px 10px;border:%3;");
    if (maxLines <= 1) {
        line_ = new QLineEdit(text, this);
        line_->setPlaceholderText(hint);
        connect(line_, &QLineEdit::textChanged, this, [this] { follow(); });
        edit = line_;
    } else {
        lines_ = new QPlainTextEdit(this);
        lines_->setTabChangesFocus(true); // Tab goes on to the next control
        lines_->setPlainText(text);
        lines_->setPlaceholderText(hint);
        const int lh = lines_->fontMetrics().lineSpacing();
        lines_->setMinimumHeight(lh + 22);
        // The box may grow from one line to maxLines; the 22 extra pixels leave room around the
        // text. With a line spacing of 20 and three lines it stays between 42 and 82 high.
        lines_->setMaximumHeight(lh * maxLines + 22);
        connect(lines_, &QPlainTextEdit::textChanged, this, [this] { follow(); });
        edit = lines_;
    }
    edit->setFont(Kx::font(15));
    edit->installEventFilter(this);
    // The style is kept as a template on the editor; follow() fills in its three places with the
    // fill, text and border for the current theme and focus.
    edit->setProperty("fieldStyle", style);
    col->addWidget(edit);
    counter_ = new QLabel(this);
    counter_->setAlignment(Qt::AlignRight);
    counter_->setFont(Kx::font(12));
    col->addWidget(counter_);
    // Applies the limit, the counter and the style to the initial text as well, so an overlong
    // stored value is cut at once.
    follow();
}

QWidget* ProfileField::editor() const { return line_ ? static_cast<QWidget*>(line_) : lines_; }

QString ProfileField::text() const { return line_ ? line_->text() : lines_->toPlainText(); }

// A changed text raises textChanged and so runs follow(), which means text set from code is held
// to the same limit as typed text.
void ProfileField::setText(const QString& text) {
    if (line_) line_->setText(text);
    else lines_->setPlainText(text);
}

// Notes the focus for the border colour and passes the event on, so the editor still handles it
// itself.
bool ProfileField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focused_ = event->type() == QEvent::FocusIn;
        follow();
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the field in line after a change of text or focus: cuts the surplus, then updates the
// counter and the colours. Colours are read from the theme at each call, not stored.
void ProfileField::follow() {
    const QString now = text();
    if (graphemeCount(now) > maxLength_) {
        // The limit counts what the user sees; a pasted surplus is cut off.
        const QString cut = firstGraphemes(now, maxLength_);
        // Replacing the text would raise textChanged and enter follow() again from within itself.
        const QSignalBlocker quiet(editor());
        if (line_) line_->setText(cut);
        else {
            lines_->setPlainText(cut);
            // setPlainText() puts the caret at the start, so typing at the limit would otherwise
            // throw the user back to the beginning. QLineEdit::setText() leaves it at the end by
            // itself.
            lines_->moveCursor(QTextCursor::End);
        }
    }
    // Reads the text again rather than using `now`, which may hold the uncut version.
    counter_->setText(QStringLiteral("%1/%2").arg(graphemeCount(text())).arg(maxLength_));
    QPalette pal = counter_->palette();
    pal.setColor(QPalette::WindowText, Kx::sub(this));
    counter_->setPalette(pal);
    const QString border = focused_ ? QStringLiteral("1px solid %1").arg(Kx::accent().name()) : QStringLiteral("none");
    const QString fill = Kx::darkOf(this) ? QStringLiteral("#242F3D") : QStringLiteral("#FFFFFF");
    editor()->setStyleSheet(editor()->property("fieldStyle").toString().arg(fill, Kx::ink(this).name(), border));
}

// Builds the widgets once; whatever depends on changing state is left to refresh(), which
// therefore can run only after all of them exist.
EditProfilePage::EditProfilePage(std::shared_ptr<SocialApi> social, QString nickname, QString bio, QString userID, QString email,
                                 QString faceURL, QWidget* parent)
    : QWidget(parent), social_(std::move(social)), givenName_(std::move(nickname)), userID_(std::move(userID)), email_(std::move(email)),
      faceURL_(std::move(faceURL)) {
    setObjectName(QStringLiteral("EditProfilePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new PageTopBar(L(QStringLiteral("编辑资料")), this);
    back_ = bar->backButton();
    connect(bar, &PageTopBar::back, this, [this] {
        // A new face is saved as soon as it is cropped, so leaving by Back still answers true when
        // that happened, though the fields were not saved.
        if (!busy_) closeRoute(this, Value(avatarChanged_));
    });
    done_ = new PlainTextButton(L(QStringLiteral("完成")), 15, 600, &Kx::accentTone, bar);
    done_->setObjectName(QStringLiteral("ProfileDone"));
    if (auto* row = qobject_cast<QHBoxLayout*>(bar->layout())) row->addWidget(done_);
    connect(done_, &QAbstractButton::clicked, this, [this] { detachTask(save()); });
    outer->addWidget(bar);
    const PageColumn column = addPageColumn(this, 560, QMargins(16, 16, 16, 24));
    QVBoxLayout* col = column.col;
    col->setSpacing(10);

    faceBox_ = new QWidget;
    faceBox_->setFixedSize(112, 112);
    QPointer<EditProfilePage> self(this);
    // The pick may end after the page is closed, hence the QPointer. With neither a file nor an
    // error nothing happens, as when the user cancels.
    QWidget* slot = imagePick(faceBox_, [self](std::optional<PickedFile> file, std::optional<QString> error) {
        if (!self || self->busy_) return;
        if (file) detachTask(self->useAvatar(std::move(*file)));
        else if (error && !error->isEmpty()) {
            self->error_ = *error;
            self->refresh();
        }
    });
    slot->setObjectName(QStringLiteral("ProfileFaceSlot"));
    col->addWidget(slot, 0, Qt::AlignHCenter);
    col->addWidget(new ToneLabel(L(QStringLiteral("点击头像上传并裁剪")), 13, 400, &Kx::sub, Qt::AlignHCenter, 0, column.box));
    viewFace_ = new PlainTextButton(L(QStringLiteral("查看大图")), 14, 500, &Kx::accentTone, column.box);
    viewFace_->setObjectName(QStringLiteral("ProfileViewFace"));
    // Address and name are read at the click, so a face changed meanwhile opens as the new one.
    connect(viewFace_, &QAbstractButton::clicked, this, [this] { openFace(this, faceURL_, shownName()); });
    col->addWidget(viewFace_, 0, Qt::AlignHCenter);

    nickname_ = new ProfileField(L(QStringLiteral("昵称")), L(QStringLiteral("聊天和好友列表里显示的名字")), givenName_, 1, kNicknameLength,
                                 column.box);
    nickname_->setObjectName(QStringLiteral("ProfileNickname"));
    col->addWidget(nickname_);
    bio_ = new ProfileField(L(QStringLiteral("个性签名")), L(QStringLiteral("一段简短的自我介绍")), bio, 3, kBioGraphemes, column.box);
    bio_->setObjectName(QStringLiteral("ProfileBio"));
    col->addWidget(bio_);
    errorLine_ = new ToneLabel(QString(), 14, 400, &Kx::dangerTone, Qt::AlignLeft, 0, column.box);
    errorLine_->setObjectName(QStringLiteral("ProfileError"));
    errorLine_->setWordWrap(true);
    col->addWidget(errorLine_);
    col->addWidget(new ToneLabel(L(QStringLiteral("账号")), 13, 600, &Kx::sub, Qt::AlignLeft, 0, column.box));

    auto* idRow = new QHBoxLayout;
    auto* idCol = new QVBoxLayout;
    idCol->setSpacing(2);
    auto* idHead = new QHBoxLayout;
    idHead->addWidget(new ToneLabel(L(QStringLiteral("用户 ID")), 16, 400, &Kx::ink, Qt::AlignLeft, 0, column.box));
    pencil_ = new PlainTextButton(L(QStringLiteral("修改")), 13, 500, &Kx::accentTone, column.box);
    pencil_->setObjectName(QStringLiteral("ProfileEditID"));
    pencil_->setToolTip(L(QStringLiteral("修改")));
    connect(pencil_, &QAbstractButton::clicked, this, [this] { detachTask(editCustom()); });
    idHead->addWidget(pencil_);
    idHead->addStretch(1);
    idCol->addLayout(idHead);
    idButton_ = new PlainTextButton(QString(), 15, 400, &Kx::sub, column.box);
    idButton_->setObjectName(QStringLiteral("ProfilePublicID"));
    connect(idButton_, &QAbstractButton::clicked, this, [this] { detachTask(editCustom()); });
    idCol->addWidget(idButton_, 0, Qt::AlignLeft);
    auto* note = new ToneLabel(L(QStringLiteral("点 ID 可以修改。设置后别人看到的就是这个。")), 13, 400, &Kx::sub, Qt::AlignLeft, 1.35, column.box);
    note->setWordWrap(true);
    idCol->addWidget(note);
    idRow->addLayout(idCol, 1);
    auto* qr = new PlainTextButton(L(QStringLiteral("二维码")), 14, 500, &Kx::accentTone, column.box);
    qr->setObjectName(QStringLiteral("ProfileQr"));
    qr->setToolTip(L(QStringLiteral("二维码")));
    connect(qr, &QAbstractButton::clicked, this, [this] {
        // The code is made with the nickname as typed now, saved or not, but with the public ID
        // last known from the server.
        detachTask(showUserQr(this, social_, nickname_->text().trimmed(), publicID(), userID_));
    });
    idRow->addWidget(qr);
    auto* copy = new PlainTextButton(L(QStringLiteral("复制")), 14, 500, &Kx::accentTone, column.box);
    copy->setObjectName(QStringLiteral("ProfileCopy"));
    copy->setToolTip(L(QStringLiteral("复制")));
    connect(copy, &QAbstractButton::clicked, this, [this] {
        QApplication::clipboard()->setText(publicID());
        showCenterToast(this, L(QStringLiteral("已复制用户 ID")));
    });
    idRow->addWidget(copy);
    col->addLayout(idRow);
    auto* divider = new QWidget(column.box);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dpal = divider->palette();
    dpal.setColor(QPalette::Window, Kx::line(this));
    divider->setPalette(dpal);
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(56, 0, 0, 0);
    dividerRow->addWidget(divider);
    col->addLayout(dividerRow);
    // A three-line row without an action: the title, the address and who sees it.
    auto* mail = new QWidget(column.box);
    mail->setObjectName(QStringLiteral("ProfileEmail"));
    auto* mailCol = new QVBoxLayout(mail);
    mailCol->setContentsMargins(16, 8, 16, 8);
    mailCol->setSpacing(2);
    mailCol->addWidget(new ToneLabel(L(QStringLiteral("邮箱")), 16, 400, &Kx::ink, Qt::AlignLeft, 0, mail));
    auto* mailLines = new ToneLabel(email_ + u'\n' + L(QStringLiteral("仅自己可见")), 14, 400, &Kx::sub, Qt::AlignLeft, 1.35, mail);
    mailLines->setWordWrap(true);
    mailCol->addWidget(mailLines);
    col->addWidget(mail);
    col->addStretch(1);
    refresh();
    // Started last, because its answer ends in refresh(). Until then the page shows userID_.
    detachTask(loadCustom());
}

void EditProfilePage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// What others see: the custom ID when there is one, otherwise the fixed userID_. A custom ID of
// blanks counts as none.
QString EditProfilePage::publicID() const {
    const QString c = customID_.trimmed();
    return c.isEmpty() ? userID_ : c;
}

// Falls back to the nickname the page was opened with when the field is blank, so the face and an
// avatar upload have a name. save() reads the field itself, since there a blank must be refused.
QString EditProfilePage::shownName() const {
    const QString n = nickname_ ? nickname_->text().trimmed() : QString();
    return n.isEmpty() ? givenName_ : n;
}

QString EditProfilePage::bioText() const { return firstGraphemes(bio_->text().trimmed(), kBioGraphemes); }

// Sets the widgets from error_, busy_, faceURL_ and customID_; call it after changing one of
// these. It may run any number of times.
void EditProfilePage::refresh() {
    // The avatar is rebuilt rather than updated, and the old one is left to the event loop to
    // delete.
    if (avatar_) avatar_->deleteLater();
    avatar_ = new KxAvatar(KxAvatar::Fields{.name = shownName(), .radius = 48, .faceURL = faceURL_}, faceBox_);
    avatar_->setObjectName(QStringLiteral("ProfileFace"));
    avatar_->setGeometry(8, 8, 96, 96);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a parent that is already visible stays hidden until it is shown.
    avatar_->show();
    // Found by name: the badge has no meta-object of its own, so a lookup by type would take the face.
    if (auto* badge = faceBox_->findChild<QWidget*>(QStringLiteral("ProfileCameraBadge"), Qt::FindDirectChildrenOnly))
        badge->raise();
    else (new CameraBadge(faceBox_))->move(112 - 4 - 32, 112 - 4 - 32);
    // Same test as in openFace(), so the button is not offered when a click on it would do
    // nothing.
    viewFace_->setVisible(faceURL_.trimmed().startsWith(QLatin1String("http")));
    errorLine_->setPlain(error_);
    errorLine_->setVisible(!error_.isEmpty());
    idButton_->setText(publicID());
    idButton_->updateGeometry();
    done_->setText(busy_ ? L(QStringLiteral("保存中")) : L(QStringLiteral("完成")));
    done_->setEnabled(!busy_);
    done_->updateGeometry();
    if (back_) back_->setEnabled(!busy_);
    pencil_->setEnabled(!busy_);
    idButton_->setEnabled(!busy_);
}

// Going through here rather than setting busy_ directly keeps the buttons in step with the lock,
// and also brings out a changed error_.
void EditProfilePage::setBusy(bool on) {
    busy_ = on;
    refresh();
}

// Optional extra: without an API or on an error the page goes on showing userID_, and no message
// appears. An ID missing from the answer gives an empty customID_, with the same effect.
QCoro::Task<void> EditProfilePage::loadCustom() {
    QPointer<EditProfilePage> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    if (!api) co_return;
    const QStringList ids{userID_};
    QHash<QString, QString> found;
    try {
        found = co_await api->customIDsOf(ids);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self) co_return;
    customID_ = found.value(userID_);
    refresh();
}

// Sends nickname, bio and face together and closes the page with true on success. On a
// ChatApiException the page stays open with the message and the typed text intact.
QCoro::Task<void> EditProfilePage::save() {
    if (busy_) co_return;
    QPointer<EditProfilePage> self(this);
    const QString nick = nickname_->text().trimmed();
    if (nick.isEmpty()) {
        error_ = L(QStringLiteral("昵称不能为空"));
        refresh();
        co_return;
    }
    error_.clear();
    setBusy(true);
    // This copy keeps the API alive through the request even if the page, and its own reference,
    // go away.
    const std::shared_ptr<SocialApi> api = social_;
    const QString bio = bioText();
    SocialApi::ProfileParts parts;
    parts.faceURL = faceURL_;
    bool saved = false;
    try {
        co_await api->updateProfile(bio, nick, parts);
        saved = true;
    } catch (const ChatApiException& e) {
        if (self) error_ = e.message();
    }
    if (!self) co_return;
    // Unlocks before closing, and on failure shows the error_ set above through refresh().
    setBusy(false);
    if (saved) closeRoute(this, Value(true));
}

// Reads the picked bytes, has them cropped, uploads the result and writes its URL to the profile.
// Stopping in the crop page ends it without a change.
QCoro::Task<void> EditProfilePage::useAvatar(PickedFile file) {
    if (busy_) co_return;
    QPointer<EditProfilePage> self(this);
    QByteArray bytes;
    try {
        bytes = co_await pickedPictureBytes(file);
    } catch (const PickException& e) {
        if (self) {
            self->error_ = e.message();
            self->refresh();
        }
        co_return;
    }
    // Reading the file may suspend, and the page is not locked during it, so a save may have
    // started meanwhile.
    if (!self || busy_) co_return;
    CropPageArgs crop;
    crop.bytes = bytes;
    crop.title = QStringLiteral("裁剪头像");
    const std::optional<QByteArray> png = co_await openCropPage(crop);
    if (!png || !self) co_return;
    setBusy(true);
    const std::shared_ptr<SocialApi> api = social_;
    const QString type = QStringLiteral("image/png");
    const QString name = QStringLiteral("avatar.png");
    const QByteArray pngBytes = *png;
    // The face is saved at once, and with it what the fields hold now.
    const QString nick = shownName();
    // Name and bio are taken before the upload suspends, as the fields can't be read once the page
    // is gone.
    const QString bio = bioText();
    try {
        const QString url = co_await api->uploadBytes(pngBytes, type, name);
        SocialApi::ProfileParts parts;
        parts.faceURL = url;
        // Sent even if the page was closed during the upload; only the members below need it
        // alive. faceURL_ changes after both calls succeed, so a failed update leaves the old face
        // on the page.
        co_await api->updateProfile(bio, nick, parts);
        if (self) {
            faceURL_ = url;
            avatarChanged_ = true;
            error_.clear();
        }
    } catch (const ChatApiException& e) {
        if (self) error_ = e.message();
    }
    if (self) setBusy(false);
}

QCoro::Task<void> EditProfilePage::editCustom() {
    if (busy_) co_return;
    QPointer<EditProfilePage> self(this);
    const QString current = customID_;
    const std::optional<QString> wish = co_await showCustomIdEditor(this, current);
    // No value means cancelled. An empty string is a real answer and goes to the server, to clear
    // the ID.
    if (!wish || !self) co_return;
    setBusy(true);
    const std::shared_ptr<SocialApi> api = social_;
    const QString typed = *wish;
    try {
        const QString accepted = co_await api->setCustomID(typed);
        if (self) {
            // The ID the server returns is kept, not the typed one. The label follows with
            // setBusy(false) below.
            customID_ = accepted;
            showCenterToast(self, accepted.isEmpty() ? L(QStringLiteral("已清除自定义 ID，别人将看到固定数字 ID"))
                                                     : L(QStringLiteral("自定义 ID 已更新")));
        }
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(self, e.message());
    }
    if (self) setBusy(false);
}

// Returns the trimmed ID once it passes the check, or no value when the dialog ends otherwise.
// `answer` lives in this coroutine while the dialog holds a pointer to it, so the function must
// not return between opening the dialog and the wait.
QCoro::Task<std::optional<QString>> showCustomIdEditor(QWidget* context, QString current) {
    if (!context || !context->window()) co_return std::nullopt;
    KxAnswer answer;
    auto* dialog = new KxDialog(context->window(), &answer, L(QStringLiteral("自定义 ID")), QColor::fromRgba(KxRgb::dialogBarrier), true);
    dialog->setObjectName(QStringLiteral("CustomIdDialog"));
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* explain = new ToneLabel(L(QStringLiteral("4 到 16 位英文或数字。清空后别人看到固定数字 ID，这个自定义 ID 其他人也可以再用。")), 13, 400,
                                  &Kx::sub, Qt::AlignLeft, 1.4, box);
    explain->setWordWrap(true);
    col->addWidget(explain);
    col->addSpacing(12);
    auto* field = new QLineEdit(current, box);
    field->setObjectName(QStringLiteral("CustomIdField"));
    field->setPlaceholderText(L(QStringLiteral("自定义 ID")));
    field->setMaxLength(16);
    col->addWidget(field);
    auto* error = new ToneLabel(QString(), 13, 400, &Kx::dangerTone, Qt::AlignLeft, 0, box);
    error->setObjectName(QStringLiteral("CustomIdError"));
    // The line keeps its room while empty: the dialog is placed once, for the height it has then.
    error->setMinimumHeight(QFontMetrics(Kx::font(13)).height() + 4);
    col->addWidget(error);
    dialog->addContent(box);
    dialog->addButton(L(QStringLiteral("取消")), QVariant());
    auto* saveButton = new KxTextButton(L(QStringLiteral("保存")), false, true, dialog->card());
    saveButton->setObjectName(QStringLiteral("CustomIdSave"));
    // Save checks first and closes only with an acceptable ID; the answer is kept here because
    // the field goes with the dialog.
    auto chosen = std::make_shared<QString>();
    QObject::connect(saveButton, &QAbstractButton::clicked, dialog, [dialog, field, error, chosen] {
        const QString typed = field->text().trimmed();
        // A rejected ID leaves the dialog open with the reason below the field, so the user can
        // correct it.
        if (const std::optional<QString> wrong = qzCustomIdError(typed)) {
            error->setPlain(*wrong);
            return;
        }
        *chosen = typed;
        dialog->finish(QStringLiteral("save"));
    });
    // Save is not made by addButton(), as its click must be able to refuse. It is placed by
    // finding the row that holds Cancel, the dialog's first button, and appending to it.
    for (QHBoxLayout* row : dialog->card()->findChildren<QHBoxLayout*>())
        if (row->indexOf(dialog->buttons().constFirst()) >= 0) row->addWidget(saveButton);
    dialog->open();
    field->setFocus();
    const QVariant v = co_await answer.wait();
    // Cancel carries an invalid QVariant, whose string is empty, so it ends here like every answer
    // other than "save".
    if (v.toString() != QLatin1String("save")) co_return std::nullopt;
    co_return *chosen;
}

void installProfilePage() {
    QzRoutes::set(routes::kSettingsProfile, [](const std::any& args) -> QWidget* {
        // The pointer form of any_cast gives null instead of throwing when the route is opened
        // with another argument type, and the factory then returns no page. The arguments must be
        // exactly an EditProfileArgs.
        const auto* a = std::any_cast<EditProfileArgs>(&args);
        return a ? new EditProfilePage(a->social, a->name, a->bio, a->userID, a->email, a->face) : nullptr;
    });
}

} // namespace qz
