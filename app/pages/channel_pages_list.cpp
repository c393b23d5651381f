// The list of my channels (owned first, searchable) and the page that creates a channel.

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "accountviews/lock_screen_parts.h"
#include "accountviews/terms_parts.h"
#include "base/l10n.h"
#include "kit/media_pages.h"
#include "bridge/platform_bridge_io.h"
#include "channel_pages.h"
#include "base/detached_task.h"

#include <nlohmann/json.hpp>
#include "info_pages.h"
#include "kit/fold_layout.h"
#include "kit/kx_page.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "server/chat_api.h"

namespace qz {

namespace {

// A radio row of the kind choice: a ring (filled when chosen), the title and a wrapping line.
class ChannelKindRow : public KxHoverButton {
public:
    ChannelKindRow(QString title, QString sub, QWidget* parent) : KxHoverButton(parent), title_(std::move(title)), sub_(std::move(sub)) {
        setCheckable(true);
        // Exclusive among the checkable siblings under one parent, so both kind rows must be made
        // with the same parent for one choice to clear the other.
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title_);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        // Measures the wrapped line in the width paintEvent() gives it: a 320 wide row leaves 320
        // - 56 - 16 = 248. The floor of 40 keeps a very narrow row from measuring against a zero
        // or negative width.
        const QRectF br = QFontMetricsF(Kx::font(13)).boundingRect(QRectF(0, 0, std::max(40, w - 56 - 16), 1e6), Qt::TextWordWrap, sub_);
        // The terms follow the painting: 10 above the title, 22 for it, a gap of 2, so the second
        // text starts at 34, and 10 below. A change to one of these has to be made in paintEvent()
        // as well.
        return int(std::ceil(10 + 22 + 2 + br.height() + 10));
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) p.fillRect(rect(), Kx::hover(this));
        const QRectF ring(18, 14, 18, 18);
        p.setPen(QPen(isChecked() ? Kx::accent() : Kx::sub(this), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::accent());
            // Drawn inside the 18 wide ring with 4 off each side, leaving a dot 10 across.
            p.drawEllipse(ring.adjusted(4, 4, -4, -4));
        }
        p.setFont(Kx::font(16));
        p.setPen(Kx::ink(this));
        p.drawText(QRectF(56, 10, width() - 56 - 16, 22), Qt::AlignLeft | Qt::AlignVCenter, title_);
        p.setFont(Kx::font(13));
        p.setPen(Kx::sub(this));
        p.drawText(QRectF(56, 34, width() - 56 - 16, height() - 34 - 8), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, sub_);
    }

private:
    QString title_;
    QString sub_;
};

// The face circle of the creation page: blue with an add-photo mark, or the chosen picture.
class ChannelFaceButton : public KxHoverButton {
public:
    explicit ChannelFaceButton(QWidget* parent) : KxHoverButton(parent) {
        setFixedSize(64, 64);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(L(QStringLiteral("频道头像")));
    }
    void setPicture(const QByteArray& png) {
        // Bytes that cannot be decoded give a null image, and paintEvent() then falls back to the
        // blue disc with its mark.
        picture_ = QImage::fromData(png);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF disc(0, 0, 64, 64);
        if (!picture_.isNull()) {
            QPainterPath clip;
            clip.addEllipse(disc);
            p.setClipPath(clip);
            // The whole image is stretched onto the square, so a picture that is not square would
            // be distorted; pickFace() sends it through the crop page first.
            p.drawImage(disc, picture_);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::accent());
        p.drawEllipse(disc);
        // A camera with a plus: the add-photo mark, 26 across.
        const QRectF icon(19, 19, 26, 26);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(icon.left() + 1, icon.top() + 7, 20, 15), 3, 3);
        p.drawEllipse(QRectF(icon.left() + 7, icon.top() + 10.5, 8, 8));
        // The two strokes cross at x 42, y 23.5 and are 7 long each way, so the plus sits at the
        // upper right of the camera body.
        p.drawLine(QPointF(icon.right() - 3, icon.top() + 1), QPointF(icon.right() - 3, icon.top() + 8));
        p.drawLine(QPointF(icon.right() - 6.5, icon.top() + 4.5), QPointF(icon.right() + 0.5, icon.top() + 4.5));
    }

private:
    QImage picture_;
};

} // namespace

// ---- my channels

QList<ChannelInfo> ChannelListPage::arrange(QList<ChannelInfo> channels, const QString& query) {
    // Channels of one's own come first, then titles in QString order, which is case sensitive: an
    // own "b" with others "a" and "B" gives b, B, a. Equal titles keep the order they came in. The
    // list is taken by value, so the caller's order is untouched.
    std::stable_sort(channels.begin(), channels.end(), [](const ChannelInfo& a, const ChannelInfo& b) {
        if (a.mine() != b.mine()) return a.mine();
        return a.title() < b.title();
    });
    // The search ignores case and outer blanks, so " New " finds "Old news"; a query of blanks
    // alone keeps every channel.
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return channels;
    QList<ChannelInfo> kept;
    for (const ChannelInfo& c : channels)
        if (c.title().toLower().contains(q)) kept << c;
    return kept;
}

ChannelListPage::ChannelListPage(QList<ChannelInfo> channels, std::function<void(const ChannelInfo&)> pick, std::function<void()> back,
                                 std::function<void()> create, QWidget* parent)
    : QWidget(parent), all_(std::move(channels)), pick_(std::move(pick)) {
    setObjectName(QStringLiteral("ChannelListPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new KxPageBar(L(QStringLiteral("频道")), this);
    bar->setObjectName(QStringLiteral("ChannelListBar"));
    // Without a back callback the button is hidden, and the handler checks the callback again
    // before calling it.
    bar->backButton()->setVisible(bool(back));
    connect(bar, &KxPageBar::back, this, [back] {
        if (back) back();
    });
    auto* plus = new PlainTextButton(QStringLiteral("+"), 26, 400, &Kx::accentTone, bar);
    plus->setObjectName(QStringLiteral("ChannelListCreate"));
    plus->setToolTip(L(QStringLiteral("新建频道")));
    plus->setAccessibleName(L(QStringLiteral("新建频道")));
    create_ = plus;
    connect(plus, &QAbstractButton::clicked, this, [create] {
        if (create) create();
    });
    bar->addAction(plus);
    outer->addWidget(bar);
    // With no channels at all only the note shows; the search and the rows come with the first
    // channel the store gives it (one just made from here, or joined elsewhere).
    auto* none = new ToneLabel(L(QStringLiteral("还没有频道。点右上角加号可以新建频道。")), 14, 400, &Kx::sub, Qt::AlignCenter, 0, this);
    none->setObjectName(QStringLiteral("ChannelListNone"));
    none->setWordWrap(true);
    outer->addWidget(none, 1);
    // Hidden whole, margins included, while the note shows.
    auto* searchBox = new QWidget(this);
    search_ = new QLineEdit(searchBox);
    search_->setObjectName(QStringLiteral("ChannelListSearch"));
    search_->setPlaceholderText(L(QStringLiteral("搜索")));
    search_->setClearButtonEnabled(true);
    auto* searchWrap = new QHBoxLayout(searchBox);
    searchWrap->setContentsMargins(16, 8, 16, 8);
    searchWrap->addWidget(search_);
    outer->addWidget(searchBox);
    auto* rows = new ChannelRowView(this);
    rows->setObjectName(QStringLiteral("ChannelListRows"));
    list_ = rows;
    rows->setSeparators(true);
    outer->addWidget(rows, 1);
    // Brings the whole page in line with all_ and the search text. It runs at the end of the
    // constructor, on each change of the search text and, through refill_, from setChannels().
    const auto refill = [this, rows, none, searchBox] {
        const bool any = !all_.isEmpty();
        none->setVisible(!any);
        searchBox->setVisible(any);
        rows->setVisible(any);
        // Rows are filled in the order shown() gives, and tapAt() looks an index up in the same
        // list. Sorting or filtering in only one of the two places would open the wrong channel.
        const QList<ChannelInfo> now = shown();
        QList<ChannelRowView::Person> people;
        for (const ChannelInfo& c : now)
            people << ChannelRowView::Person{c.title(), channelKindLabel(c.isPublic) + QStringLiteral(" · ") + channelSubsLine(c.subs), c.face,
                                             c.mine() ? L(QStringLiteral("自己创建")) : QString(), c.isPublic ? 1 : 2};
        // An empty result here means the search matched nothing. With no channels at all the rows
        // are hidden, so this footer is not seen beside the note.
        rows->setRows({}, people, now.isEmpty() ? ChannelRowView::Footer::Empty : ChannelRowView::Footer::None,
                      now.isEmpty() ? L(QStringLiteral("没有找到")) : QString());
    };
    refill_ = refill;
    connect(search_, &QLineEdit::textChanged, this, refill);
    const auto tapAt = [this](int i) {
        // A local copy, so the channel handed to tapped() stays valid even if the callback
        // replaces the page's list. An index outside the list is ignored.
        const QList<ChannelInfo> now = shown();
        if (i >= 0 && i < now.size()) tapped(now[i]);
    };
    connect(rows, &ChannelRowView::rowTapped, this, [tapAt](int i, QRect) { tapAt(i); });
    connect(rows, &ChannelRowView::trailTapped, this, tapAt);
    refill();
}

QList<ChannelInfo> ChannelListPage::shown() const { return arrange(all_, search_ ? search_->text() : QString()); }

void ChannelListPage::setChannels(QList<ChannelInfo> channels) {
    // An equal list leaves the rows as they are. A different one is filtered by the search text
    // already typed, which is kept.
    if (channels == all_) return;
    all_ = std::move(channels);
    refill_();
}

void ChannelListPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// The callback takes the place of the signal: with pick_ set, picked is not emitted.
void ChannelListPage::tapped(const ChannelInfo& channel) {
    if (pick_) pick_(channel);
    else Q_EMIT picked(channel);
}

// ---- a new channel

CreateChannelPage::CreateChannelPage(ChannelApi api, std::shared_ptr<SocialApi> social, QWidget* parent)
    : QWidget(parent), api_(std::move(api)), social_(std::move(social)) {
    setObjectName(QStringLiteral("CreateChannelPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new KxPageBar(L(QStringLiteral("新建频道")), this);
    bar->setObjectName(QStringLiteral("CreateChannelBar"));
    // Leaving by the back button reports no channel, where a finished creation reports the one it
    // made.
    connect(bar, &KxPageBar::back, this, [this] { Q_EMIT closed(std::nullopt); });
    auto* create = new PlainTextButton(L(QStringLiteral("创建")), 16, 600, &Kx::accentTone, bar);
    create->setObjectName(QStringLiteral("CreateChannelButton"));
    create_ = create;
    // The local button named create hides the method of that name, so the call needs this->. The
    // click handler cannot await, so the task is detached.
    connect(create, &QAbstractButton::clicked, this, [this] { detachTask(this->create()); });
    bar->addAction(create);
    createRing_ = new BusyRing(18, Kx::accent(), bar);
    createRing_->setObjectName(QStringLiteral("CreateChannelSpinner"));
    bar->addAction(createRing_);
    // The bar shows what it is given: the ring waits for a creation.
    createRing_->hide();
    outer->addWidget(bar);
    const KxPageColumn column = addKxPageColumn(this, kKxPageColumn, QMargins(16, 16, 16, 16));
    QVBoxLayout* col = column.col;
    col->setSpacing(0);

    auto* top = new QHBoxLayout;
    auto* face = new ChannelFaceButton(column.box);
    face->setObjectName(QStringLiteral("CreateChannelFace"));
    face_ = face;
    connect(face, &QAbstractButton::clicked, this, [this] { detachTask(pickFace()); });
    top->addWidget(face);
    top->addSpacing(16);
    name_ = new QLineEdit(column.box);
    name_->setObjectName(QStringLiteral("CreateChannelName"));
    name_->setPlaceholderText(L(QStringLiteral("频道名称")));
    name_->setMaxLength(40);
    top->addWidget(name_, 1);
    col->addLayout(top);
    col->addSpacing(16);
    about_ = new QPlainTextEdit(column.box);
    about_->setTabChangesFocus(true); // Tab goes on to the next control
    about_->setObjectName(QStringLiteral("CreateChannelAbout"));
    about_->setPlaceholderText(L(QStringLiteral("简介（可不填）")));
    about_->setFixedHeight(QFontMetrics(about_->font()).lineSpacing() * 4 + 12);
    col->addWidget(about_);
    auto* counter = new ToneLabel(QStringLiteral("0/255"), 12, 400, &Kx::sub, Qt::AlignRight, 0, column.box);
    connect(about_, &QPlainTextEdit::textChanged, counter, [this, counter] {
        QString t = about_->toPlainText();
        // The limit counts UTF-16 units, not visible characters, and so does the counter.
        if (t.size() > 255) {
            t.truncate(255);
            // The cut can fall inside a surrogate pair: 254 letters and an emoji make 256 units,
            // and cutting to 255 leaves half the emoji. Dropping that half gives 254 and valid
            // text.
            if (!t.isEmpty() && t.back().isHighSurrogate()) t.chop(1);
            // setPlainText() would emit textChanged and enter this handler again, so the field's
            // signals are held while it is replaced.
            const QSignalBlocker hold(about_);
            about_->setPlainText(t);
            // Replacing the text puts the cursor at the start; typing should go on at the end.
            about_->moveCursor(QTextCursor::End);
        }
        counter->setPlain(QStringLiteral("%1/255").arg(t.size()));
    });
    col->addWidget(counter);
    col->addSpacing(16);
    col->addWidget(new ToneLabel(L(QStringLiteral("频道类型")), 15, 600, &Kx::accentTone, Qt::AlignLeft, 0, column.box));
    col->addSpacing(4);
    auto* priv = new ChannelKindRow(L(QStringLiteral("私有频道")), L(QStringLiteral("没有频道链接，只有收到你邀请卡片的人才能加入")), column.box);
    priv->setObjectName(QStringLiteral("CreateChannelPrivate"));
    // setChecked() emits no clicked, so setKind() does not run here. isPublic_ must already be
    // false for this mark to match what create() sends.
    priv->setChecked(true);
    private_ = priv;
    auto* pub = new ChannelKindRow(L(QStringLiteral("公开频道")), L(QStringLiteral("有频道链接，拿到链接或频道名片的人都能查看和加入")), column.box);
    pub->setObjectName(QStringLiteral("CreateChannelPublic"));
    public_ = pub;
    connect(priv, &QAbstractButton::clicked, this, [this] { setKind(false); });
    connect(pub, &QAbstractButton::clicked, this, [this] { setKind(true); });
    col->addWidget(priv);
    col->addWidget(pub);
    col->addSpacing(12);
    auto* note = new ToneLabel(L(QStringLiteral("频道里只有你能发内容，订阅者不能回复。订阅者看不到彼此，也看不到这个频道是谁创建的。")), 13, 400,
                               &Kx::sub, Qt::AlignLeft, 1.4, column.box);
    note->setWordWrap(true);
    col->addWidget(note);
    col->addStretch(1);
    setFocusProxy(name_);
    // Queued so the focus is asked for once control is back in the event loop, after the
    // constructor has returned. The call is dropped if the field is destroyed before then.
    QMetaObject::invokeMethod(name_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

void CreateChannelPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// Keeps the flag create() sends and the two marks together. Qt will not uncheck the checked one of
// an exclusive pair directly, so in a switch made from code it is the row being checked that
// clears the other.
void CreateChannelPage::setKind(bool isPublic) {
    isPublic_ = isPublic;
    private_->setChecked(!isPublic);
    public_->setChecked(isPublic);
}

// Swaps the create button for the ring and locks the face. The name, the about text and the kind
// stay editable, which is why create() copies them before it waits.
void CreateChannelPage::setBusy(bool busy) {
    busy_ = busy;
    create_->setVisible(!busy);
    create_->setEnabled(!busy);
    createRing_->setVisible(busy);
    face_->setEnabled(!busy);
}

QCoro::Task<void> CreateChannelPage::pickFace() {
    QPointer<CreateChannelPage> self(this);
    if (busy_) co_return;
    const QPointer<QWidget> host(this);
    const std::optional<QByteArray> bytes = co_await pickFacePicture(host);
    // The order matters: busy_ belongs to the page, so it is read only after self has shown the
    // page is still there. A creation started while the picker was open also ends the choice here.
    if (!bytes || !self || busy_) co_return;
    CropPageArgs args{*bytes, QStringLiteral("裁剪头像")};
    const std::optional<QByteArray> png = co_await openCropPage(args);
    if (!png || !self) co_return;
    // Kept as encoded bytes because create() uploads these; the button gets the same bytes only to
    // draw them.
    picture_ = *png;
    // The cast holds because the constructor puts a ChannelFaceButton into face_.
    static_cast<ChannelFaceButton*>(face_)->setPicture(picture_);
}

// Runs in up to three steps: the channel is made, the chosen picture is uploaded under the new id,
// and the channel is updated with the address that came back. A failure of the first keeps the
// page open for another try, while one in the later steps costs only the face.
QCoro::Task<void> CreateChannelPage::create() {
    QPointer<CreateChannelPage> self(this);
    if (busy_) co_return;
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        showCenterToast(this, L(QStringLiteral("请填写频道名称")));
        co_return;
    }
    // Set before the first await, so a second click while the request runs returns at the busy_
    // check.
    setBusy(true);
    const QString about = about_->toPlainText().trimmed();
    const bool isPublic = isPublic_;
    // Taken now, so a change made on the page during the request does not alter what this creation
    // sends.
    const QByteArray picture = picture_;
    std::optional<ChannelInfo> made;
    try {
        made = co_await api_.create(name, about, isPublic);
    } catch (const ChatApiException& e) {
        if (self) {
            showCenterToast(self, e.message());
            self->setBusy(false);
        }
        co_return;
    }
    // The page may have been closed during the request, and what follows uses its members, so the
    // coroutine ends here if it is gone.
    if (!self) co_return;
    if (!picture.isEmpty()) {
        // The channel stands whatever happens to its face: any failure here is only told.
        try {
            if (!social_) throw ChatApiException(L(QStringLiteral("请求失败")));
            // The upload needs an id only an existing channel has, so the face cannot go along
            // with the creation itself.
            const QString id = made->id;
            const QString type = QStringLiteral("image/png");
            const QString file = QStringLiteral("channel.png");
            const QString url = co_await social_->uploadChannelBytes(id, picture, type, file);
            const Json fields{{"face", url.toStdString()}};
            const ChannelInfo withFace = co_await api_.update(id, fields);
            // Replaced only once the update has succeeded. After a failure made still holds the
            // channel without a face, and that is what closed reports.
            made = withFace;
        } catch (const std::exception&) {
            if (self) showCenterToast(self, L(QStringLiteral("头像没有上传成功，可以在频道资料里再换")));
        }
        if (!self) co_return;
    }
    setBusy(false);
    // Emitted last, with nothing of the page used afterwards, because whoever receives it may take
    // the page away.
    Q_EMIT closed(made);
}

} // namespace qz
