// The add-friend page: find a person by user ID or custom ID, then send a friend request.

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "create_group_page.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_style_views.h"

namespace qz {

namespace addpages {
QLineEdit* field(QWidget* parent, const QString& name, const QString& hint);
QLabel* errorLine(QWidget* parent, const QString& name);
void closeRoute(QWidget* page, const Value& result);
void paintPersonRow(QPainter& p, const QRectF& r, const Person& person, const QWidget* context, const QImage& face);
} // namespace addpages

namespace {
QColor subOf(const QWidget* w) { return Kx::sub(w); }
} // namespace

class AddFriendPage::PersonRow : public QWidget {
public:
    explicit PersonRow(QWidget* parent) : QWidget(parent), faces_(new KxFaces(this)) {
        setObjectName(QStringLiteral("AddFriendPerson"));
        setFixedHeight(64);
        faces_->onReady = [this] { update(); };
    }
    Person person;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        addpages::paintPersonRow(p, QRectF(rect()).adjusted(-12, 0, 0, 0), person, this, faces_->face(person.faceURL, 22));
    }

private:
    KxFaces* faces_;
};

AddFriendPage::AddFriendPage(std::shared_ptr<SocialApi> social, QString myUserID, QString initialID, QWidget* parent)
    : QWidget(parent), social_(std::move(social)), myUserID_(std::move(myUserID)), initialID_(std::move(initialID)) {
    setObjectName(QStringLiteral("AddFriendPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new PageTopBar(L(QStringLiteral("添加好友")), this);
    connect(bar, &PageTopBar::back, this, [this] { addpages::closeRoute(this, Value()); });
    outer->addWidget(bar);
    // The kit's page column: on a wide pane the field and buttons keep a readable width.
    QVBoxLayout* body = addPageColumn(this, kKxPageColumn, QMargins()).col;
    body->setContentsMargins(16, 8, 16, 16);
    body->setSpacing(10);
    body->addWidget(new ToneLabel(L(QStringLiteral("输入对方的用户 ID。邮箱不公开，不能用来搜索。")), 14, 400, subOf, Qt::AlignLeft, 1.4, this));
    id_ = addpages::field(this, QStringLiteral("AddFriendID"), L(QStringLiteral("用户 ID")));
    id_->setText(initialID_);
    // The page is there to take an ID: the focus given to the page (as the navigator gives it a
    // page it pushes) is the field's.
    setFocusProxy(id_);
    connect(id_, &QLineEdit::returnPressed, this, [this] { lookup(); });
    body->addWidget(id_);
    lookup_ = new KxFilledButton(L(QStringLiteral("查找")), 44, 10, 15, 600, Kx::accent(), this);
    lookup_->setObjectName(QStringLiteral("AddFriendLookup"));
    connect(lookup_, &QAbstractButton::clicked, this, [this] { lookup(); });
    body->addWidget(lookup_);
    error_ = addpages::errorLine(this, QStringLiteral("AddFriendError"));
    body->addWidget(error_);
    person_ = new QWidget(this);
    auto* pc = new QVBoxLayout(person_);
    pc->setContentsMargins(0, 8, 0, 0);
    pc->setSpacing(10);
    row_ = new PersonRow(person_);
    pc->addWidget(row_);
    greeting_ = addpages::field(person_, QStringLiteral("AddFriendGreeting"), L(QStringLiteral("打招呼，对方同意后会成为第一条消息")));
    pc->addWidget(greeting_);
    send_ = new KxFilledButton(L(QStringLiteral("发送好友申请")), 44, 10, 15, 600, Kx::accent(), person_);
    send_->setObjectName(QStringLiteral("AddFriendSend"));
    connect(send_, &QAbstractButton::clicked, this, [this] { send(); });
    pc->addWidget(send_);
    // A friend already: nothing to ask for, as on the person's page.
    already_ = new ToneLabel(L(QStringLiteral("你们已经是好友")), 15, 500, subOf, Qt::AlignLeft, 1.4, person_);
    already_->setObjectName(QStringLiteral("AddFriendAlready"));
    pc->addWidget(already_);
    // ... and the chat, as the person's page offers it.
    chat_ = new KxFilledButton(L(QStringLiteral("发消息")), 44, 10, 15, 600, Kx::accent(), person_);
    chat_->setObjectName(QStringLiteral("AddFriendChat"));
    connect(chat_, &QAbstractButton::clicked, this, [this] {
        if (!found_ || !foundFriend_) return;
        const Person friendFound = *found_;
        QPointer<AddFriendPage> self(this);
        emit openChat(friendFound);
        // Opened over the chats, the page steps aside for the chat it opened.
        if (self) addpages::closeRoute(this, Value(false));
    });
    pc->addWidget(chat_);
    person_->hide();
    body->addWidget(person_);
    body->addStretch(1);
    sync();
}

void AddFriendPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

void AddFriendPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (started_) return;
    started_ = true;
    // Opened beside the list, where nothing hands the page the focus, the field takes it too.
    id_->setFocus();
    // A filled-in ID is looked up once, after the first frame, while the page is still there.
    if (!initialID_.trimmed().isEmpty())
        QTimer::singleShot(0, this, [self = QPointer<AddFriendPage>(this)] {
            if (self) self->lookup();
        });
}

QString AddFriendPage::errorText() const { return errorShown_; }

void AddFriendPage::sync() {
    lookup_->setText(L(looking_ ? QStringLiteral("查找中") : QStringLiteral("查找")));
    lookup_->setEnabled(!looking_);
    error_->setText(errorShown_);
    error_->setVisible(!errorShown_.isEmpty());
    person_->setVisible(found_.has_value());
    if (found_) {
        row_->person = *found_;
        row_->update();
        const bool open = found_->addPolicy == QLatin1String("open");
        send_->setText(L(sending_ ? QStringLiteral("发送中") : open ? QStringLiteral("添加") : QStringLiteral("发送好友申请")));
        send_->setEnabled(!sending_ && found_->addPolicy != QLatin1String("closed"));
        greeting_->setVisible(!foundFriend_);
        send_->setVisible(!foundFriend_);
        already_->setVisible(foundFriend_);
        chat_->setVisible(foundFriend_);
    }
}

QCoro::Task<void> AddFriendPage::lookup() {
    QPointer<AddFriendPage> self(this);
    const quint64 gen = ++lookupGen_;
    const QString text = id_->text().trimmed();
    // A newer lookup supersedes a running one: its answer will not be applied.
    looking_ = false;
    if (text.isEmpty()) {
        errorShown_ = L(QStringLiteral("请输入对方的用户 ID"));
        sync();
        co_return;
    }
    if (text == myUserID_) {
        found_.reset();
        errorShown_ = L(QStringLiteral("这是你自己的用户 ID"));
        sync();
        co_return;
    }
    const std::shared_ptr<SocialApi> api = social_;
    try {
        const Person me = co_await api->myself();
        if (!self || gen != lookupGen_) co_return;
        if (!me.customID.trimmed().isEmpty() && me.customID.trimmed().compare(text, Qt::CaseInsensitive) == 0) {
            found_.reset();
            errorShown_ = L(QStringLiteral("这是你自己的用户 ID"));
            sync();
            co_return;
        }
    } catch (const std::exception&) {
        if (!self || gen != lookupGen_) co_return;
    }
    looking_ = true;
    errorShown_.clear();
    found_.reset();
    foundFriend_ = false;
    sync();
    try {
        ++lookups_;
        const std::optional<Person> person = co_await api->findUser(text);
        if (!self || gen != lookupGen_) co_return;
        const Person me = co_await api->myself();
        if (!self || gen != lookupGen_) co_return;
        const bool blocked = person && (person->blocked.contains(myUserID_) || me.blocked.contains(person->userID));
        if (!person || !person->findable || blocked) {
            found_.reset();
            // Someone who blocked me, or whom I blocked, looks like an ID that does not exist.
            errorShown_ = L(QStringLiteral("没有这个用户 ID"));
        } else {
            // A friend is shown as one, before any request the server would refuse. When the
            // friend list cannot be read, the request is offered and the server answers it.
            bool isFriend = false;
            try {
                isFriend = co_await api->isStillFriend(person->userID);
            } catch (const ChatApiException&) {
            }
            if (!self || gen != lookupGen_) co_return;
            found_ = *person;
            foundFriend_ = isFriend;
            errorShown_ = !isFriend && person->addPolicy == QLatin1String("closed") ? L(QStringLiteral("对方拒绝好友申请")) : QString();
        }
    } catch (const ChatApiException& e) {
        if (!self || gen != lookupGen_) co_return;
        errorShown_ = e.message();
    }
    if (!self || gen != lookupGen_) co_return;
    looking_ = false;
    sync();
}

QCoro::Task<void> AddFriendPage::send() {
    QPointer<AddFriendPage> self(this);
    if (!found_ || foundFriend_ || sending_) co_return;
    sending_ = true;
    sync();
    const std::shared_ptr<SocialApi> api = social_;
    const QString userID = found_->userID;
    const QString greeting = greeting_->text();
    try {
        co_await api->addFriend(userID, greeting);
        if (!self) co_return;
        sending_ = false;
        addpages::closeRoute(this, Value(true));
        co_return;
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        errorShown_ = e.message();
    }
    sending_ = false;
    sync();
}

} // namespace qz
