// The sign-in page's views: the splash while the remembered account signs in, the form in its two
// modes, the language menu, and the notice and busy states. The flows are in auth_page_flow.cpp.

#include "auth_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <iterator>

#include "accountviews/auth_parts.h"
#include "accountviews/app_update_views.h"
#include "accountviews/auth_verify_code.h"
#include "accountviews/lock_screen.h"
#include "accountviews/terms_views.h"
#include "server/account_guard.h"
#include "account/mail_lang.h"
#include "server/input_limits.h"
#include "server/local_store.h"
#include "kit/kx_scroll_bar.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"
#include "base/l10n.h"
#include "kit/qz_logo.h"

namespace qz {

namespace {

constexpr int kColumnWidth = 400;
constexpr int kMainButtonHeight = 52;
constexpr int kLangRowHeight = 48;
constexpr int kBottomGap = 24;
// Registration has two fields more than sign-in and keeps its gaps tighter, so the form fits the
// main window's first size whole, down to the mode switch, with a notice shown.
constexpr int kTopGap = 56;
// With the smaller row and column gaps, these make room for the extra fields: the outer margins
// take 16 + 12 = 28 pixels while registering, against 56 + 24 = 80 in sign-in.
constexpr int kTopGapRegister = 16;
constexpr int kBottomGapRegister = 12;
constexpr int kRegisterRowGap = 12;
constexpr int kRegisterRowGapTight = 8;
// The order here is the order of the menu rows, and a row's index is what the menu returns and
// what choose takes: choose(2) applies zhHant.
const QzLang kLangs[] = {QzLang::en, QzLang::zh, QzLang::zhHant, QzLang::ja};

} // namespace

// ---- session values -----------------------------------------------------------------------------

Value sessionToValue(const Session& s) {
    // The keys have to match those sessionFromValue reads, since the two functions carry a session
    // through the navigator's untyped result.
    return Value::map({{QStringLiteral("userID"), s.userID},
                       {QStringLiteral("token"), s.token},
                       {QStringLiteral("chatToken"), s.chatToken},
                       {QStringLiteral("email"), s.email}});
}

// Turns a route's result back into a session. A value that is not a map, or a map whose userID is
// not a string, gives none; the other fields are read without a type check, so a caller must not
// take their presence for granted.
std::optional<Session> sessionFromValue(const Value& v) {
    if (!v.isMap() || !v[QStringLiteral("userID")].isString()) return std::nullopt;
    Session s;
    s.userID = v[QStringLiteral("userID")].toString();
    s.token = v[QStringLiteral("token")].toString();
    s.chatToken = v[QStringLiteral("chatToken")].toString();
    s.email = v[QStringLiteral("email")].toString();
    return s;
}

// Pushes a second AuthPage in its add-account mode and stays suspended until that route yields its
// result. Without a navigator it ends before the page is created, so no widget is left without an
// owner.
QCoro::Task<std::optional<Session>> openAddAccount() {
    QPointer<QzNavigator> nav = QzRail::navigator();
    if (!nav) co_return std::nullopt;
    QWidget* page = new AuthPage(true);
    const QString name = QStringLiteral("/auth/add");
    const Value v = co_await nav->push(page, name);
    co_return sessionFromValue(v);
}

void installAuthHooks() {
    setStandingLookup([](QString email) -> QCoro::Task<std::optional<QString>> {
        // The address goes in as a by-value parameter of the inner coroutine, so it lives in the
        // coroutine's own frame across the await. A capture would live in the lambda object, which
        // is gone by the time the coroutine resumes.
        return [](QString address) -> QCoro::Task<std::optional<QString>> {
            const std::optional<AccountStanding> standing = co_await AccountGuard::ofEmail(address);
            if (!standing) co_return std::nullopt;
            co_return QString(standing->status);
        }(std::move(email));
    });
}

// ---- LangButton ---------------------------------------------------------------------------------

LangButton::LangButton(QColor color, QWidget* parent) : KxHoverButton(parent), color_(color) {
    setObjectName(QStringLiteral("LangButton"));
    setCursor(Qt::PointingHandCursor);
    setFont(Kx::font(14, 600));
    setToolTip(L(QStringLiteral("语言")));
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(this); });
    // The button's width depends on the name of the current language, so after a change the layout
    // has to ask for the size again and the name has to be repainted.
    connect(&qzLangTick(), &QzLangTick::changed, this, [this] {
        setToolTip(L(QStringLiteral("语言")));
        updateGeometry();
        update();
    });
}

QSize LangButton::sizeHint() const {
    const QFontMetrics fm(font());
    // Left padding 12, glyph 20, gap 6, the name, right padding 12. The first three add up to the
    // 38 at which paintEvent starts the text, so the two must change together; a name 50 pixels
    // wide gives a button of 100.
    return {12 + 20 + 6 + fm.horizontalAdvance(qzLangOwnName(qzLang())) + 12, 40};
}

void LangButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::hover(this));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    paintAuthGlyph(p, AuthGlyph::Language, QRectF(12, (height() - 20) / 2.0, 20, 20), color_);
    p.setPen(color_);
    p.setFont(font());
    p.drawText(QRect(38, 0, width() - 38, height()), Qt::AlignVCenter | Qt::AlignLeft, qzLangOwnName(qzLang()));
}

// An index outside kLangs is ignored. The language is applied at once and then stored under its
// name rather than its index, so reordering kLangs does not change the meaning of a saved choice.
void LangButton::choose(int langIndex) {
    if (langIndex < 0 || langIndex >= int(std::size(kLangs))) return;
    const QzLang lang = kLangs[langIndex];
    qzApplyLang(lang);
    LocalStore::saveLang(qzLangName(lang));
}

// Shows the languages in a menu anchored to the button and waits for the pick. A menu that ends
// without a choice gives no value, and the language stays as it was.
QCoro::Task<void> LangButton::openMenu(QPointer<LangButton> self) {
    if (!self) co_return;
    QList<KxMenuAction> rows;
    for (int i = 0; i < int(std::size(kLangs)); ++i) {
        KxMenuAction a;
        // Every language under its own name, never translated.
        a.label = qzLangOwnName(kLangs[i]);
        a.height = kLangRowHeight;
        // The index is captured by value because the tap comes after the loop has ended.
        a.onTap = [i](KxMenuHost& menu) { menu.close(i); };
        rows.append(a);
    }
    // The anchor is the button's rectangle in the coordinates of its window, not of its parent.
    const QRect anchor(self->mapTo(self->window(), QPoint(0, 0)), self->size());
    const std::optional<int> chosen = co_await showAnchoredMenu<int>(self, anchor, rows);
    if (chosen) choose(*chosen);
}

// ---- AuthPage -----------------------------------------------------------------------------------

AuthPage::AuthPage(bool addAccount, QWidget* parent) : QWidget(parent), addAccount_(addAccount) {
    setObjectName(addAccount ? QStringLiteral("AuthPageAdd") : QStringLiteral("AuthPage"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The form has to exist before retranslate and refresh run, because both write to its widgets
    // without checking most of them for null.
    buildForm();
    if (!addAccount_) {
        // The add-account page has no remembered sign-in to cover, so splash_ stays null there and
        // refresh falls back to the form whatever booting_ says.
        splash_ = new QzSplash(this);
        stack_->addWidget(splash_);
    }
    connect(&qzLangTick(), &QzLangTick::changed, this, &AuthPage::retranslate);
    retranslate();
    refresh();
    // The silent sign-in starts once the page has its place.
    QTimer::singleShot(0, this, [this] {
        // By the time the timer fires, holdSignIn, releaseSignIn or showEnded may have moved the
        // state on. Starting from pending alone, and marking the start before the call, keeps the
        // boot from running twice.
        if (signIn_ != SignInStart::pending) return;
        signIn_ = SignInStart::started;
        boot(this);
    });
}

// Takes effect only before the constructor's timer has fired, so it has to be called in the same
// turn of the event loop as the construction. Once the sign-in has started it does nothing.
void AuthPage::holdSignIn() {
    if (signIn_ == SignInStart::pending) signIn_ = SignInStart::held;
}

// The counterpart of holdSignIn. Without a hold before it this does nothing, and the timer starts
// the sign-in as usual.
void AuthPage::releaseSignIn() {
    if (signIn_ != SignInStart::held) return;
    signIn_ = SignInStart::started;
    // At once, not on the next turn: with nothing remembered the boot ends here, so the page's
    // first frame is already the form and not a splash that the form replaces a frame later.
    boot(this);
}

// Puts the page straight into sign-in mode with the address filled in and the reason shown as the
// error. Setting the state to started without calling boot means that neither a waiting timer nor
// a later releaseSignIn begins a silent sign-in over it.
void AuthPage::showEnded(const QString& email, const QString& why) {
    signIn_ = SignInStart::started;
    booting_ = false;
    register_ = false;
    email_->edit()->setText(email);
    password_->edit()->clear();
    // Reset by hand because textChanged, which also clears this flag, is not emitted when the
    // field was already empty.
    rememberedPassword_ = false;
    error_ = why;
    info_.reset();
    refresh();
    password_->edit()->setFocus();
}

AuthPage::~AuthPage() = default;

QLineEdit* AuthPage::emailField() const { return email_->edit(); }
QLineEdit* AuthPage::passwordField() const { return password_->edit(); }
// Null until the page has first been in registration mode, as ensureRegisterFields creates the
// field on demand; the other accessors have their widgets from construction on.
QLineEdit* AuthPage::nicknameField() const { return nickname_ ? nickname_->edit() : nullptr; }
QAbstractButton* AuthPage::mainButton() const { return main_; }
QAbstractButton* AuthPage::modeSwitch() const { return switch_; }
QAbstractButton* AuthPage::forgotButton() const { return forgot_; }
QAbstractButton* AuthPage::eyeButton() const { return eye_; }
QAbstractButton* AuthPage::termsLink() const { return terms_; }

// An error takes precedence over an info text, and an empty string counts as no notice.
QString AuthPage::noticeText() const {
    if (error_ && !error_->isEmpty()) return *error_;
    if (info_ && !info_->isEmpty()) return *info_;
    return QString();
}

// Creates the widgets and their connections, leaving most texts empty for retranslate and refresh
// to fill. The order of the additions to the column is the order on the screen.
void AuthPage::buildForm() {
    form_ = new QWidget(this);
    form_->setObjectName(QStringLiteral("AuthForm"));
    auto* outer = new QVBoxLayout(form_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    if (addAccount_) {
        auto* bar = new AuthFormPage(form_);
        // Only the bar of the frame is used here: the form below scrolls on its own.
        bar->keepBarOnly();
        barTitle_ = bar->pageBar();
        lang_ = new LangButton(Kx::sub(this), nullptr);
        bar->addAction(lang_);
        // Cuts the frame's own response to the back signal, so that the handler below is the one
        // that decides: while an operation is running, back does not close the page.
        disconnect(bar->pageBar(), &KxPageBar::back, bar, nullptr);
        connect(bar->backButton(), &QAbstractButton::clicked, this, [this] {
            if (!busy_) closeRoute(this);
        });
        outer->addWidget(bar);
    }

    auto* scroll = new QScrollArea(form_);
    scroll->setObjectName(QStringLiteral("AuthScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kxUseScrollBars(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    scroller_ = scroll;
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* centre = new QVBoxLayout(holder);
    // Starting values; fitSpacing replaces them according to the mode and the height of the update
    // bar.
    centre->setContentsMargins(24, addAccount_ ? 16 : kTopGap, 24, kBottomGap);
    centre_ = centre;
    auto* colW = new QWidget(holder);
    colW->setMaximumWidth(kColumnWidth);
    colW->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addStretch(1);
    centre->addWidget(colW, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    // The column is between 300 and 400 pixels wide. With the side margins of 24 it reaches its
    // full width once the viewport has 448.
    colW->setMinimumWidth(std::min(kColumnWidth, 300));
    auto* col = new QVBoxLayout(colW);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // A gap of the column: full in sign-in, tight while registering.
    const auto gap = [this, col](int full, int tight) {
        auto* item = new QSpacerItem(0, full, QSizePolicy::Minimum, QSizePolicy::Fixed);
        col->addSpacerItem(item);
        gaps_.append({item, full, tight});
    };

    const Qt::Alignment align = addAccount_ ? Qt::AlignLeft : Qt::AlignHCenter;
    if (!addAccount_) {
        logo_ = new QzLogo(96, colW);
        col->addWidget(logo_, 0, Qt::AlignHCenter);
        gap(18, 8);
    }
    title_ = authText(QString(), addAccount_ ? 24 : 34, 700, false, colW);
    title_->setObjectName(QStringLiteral("AuthTitle"));
    title_->setAlignment(align);
    col->addWidget(title_);
    col->addSpacing(6);
    subtitle_ = authText(QString(), 16, 400, true, colW);
    subtitle_->setObjectName(QStringLiteral("AuthSubtitle"));
    subtitle_->setAlignment(align);
    col->addWidget(subtitle_);
    if (!addAccount_) {
        col->addSpacing(4);
        version_ = authText(QString(), 13, 400, true, colW);
        version_->setObjectName(QStringLiteral("AuthVersion"));
        version_->setAlignment(Qt::AlignHCenter);
        col->addWidget(version_);
    }
    gap(28, 12);

    email_ = new AuthField(AuthGlyph::Mail, qzEmailInput, colW);
    email_->edit()->setObjectName(QStringLiteral("AuthEmail"));
    email_->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    col->addWidget(email_);
    gap(12, 8);

    password_ = new AuthField(AuthGlyph::Lock, qzPasswordInput, colW);
    password_->edit()->setObjectName(QStringLiteral("AuthPassword"));
    password_->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    eye_ = new EyeButton(password_);
    password_->setTrailing(eye_);
    connect(eye_, &QAbstractButton::clicked, this, &AuthPage::flipObscure);
    col->addWidget(password_);

    // The registration fields, with their gaps, in one box that shows only while registering.
    registerBox_ = new QWidget(colW);
    // Hidden from the start, so the sign-in mode's first layout neither measures nor loads fonts
    // for fields it does not show.
    registerBox_->setVisible(register_);
    auto* reg = new QVBoxLayout(registerBox_);
    // The top margin is the gap between the password and the first registration field. It belongs
    // to the box, so it disappears with it in sign-in mode.
    reg->setContentsMargins(0, kRegisterRowGap, 0, 0);
    reg->setSpacing(kRegisterRowGap);
    col->addWidget(registerBox_);

    forgot_ = new FlatTextButton(14, 500, colW);
    forgot_->setObjectName(QStringLiteral("AuthForgot"));
    connect(forgot_, &QAbstractButton::clicked, this, [this] { openReset(this); });
    col->addWidget(forgot_, 0, Qt::AlignRight);
    // Its gap goes with it while registering.
    gap(8, 0);

    notice_ = new AuthNotice(colW);
    col->addWidget(notice_);
    gap(10, 8);

    // The stretches on both sides centre the line and its link as one unit; word wrap is off so
    // that the link stays next to the text.
    auto* agreeRow = new QHBoxLayout;
    agreeRow->setSpacing(0);
    agreeRow->addStretch(1);
    agree_ = authText(QString(), 13, 400, true, colW);
    agree_->setWordWrap(false);
    agreeRow->addWidget(agree_);
    terms_ = new FlatTextButton(13, 600, colW);
    terms_->setObjectName(QStringLiteral("AuthTermsLink"));
    // The link reads on from the line before it: one word space between them, not the padding.
    terms_->setLeadingGap(QFontMetrics(Kx::font(13, 400)).horizontalAdvance(u' '));
    connect(terms_, &QAbstractButton::clicked, this, [] { openLegalPage(QStringLiteral("terms")); });
    agreeRow->addWidget(terms_);
    agreeRow->addStretch(1);
    col->addLayout(agreeRow);
    gap(10, 8);

    main_ = brandButton(kMainButtonHeight, colW);
    connect(main_, &QAbstractButton::clicked, this, [this] { submit(this, false); });
    col->addWidget(main_);
    gap(8, 4);

    switch_ = new FlatTextButton(15, 500, colW);
    switch_->setObjectName(QStringLiteral("AuthModeSwitch"));
    connect(switch_, &QAbstractButton::clicked, this, &AuthPage::flipMode);
    col->addWidget(switch_, 0, Qt::AlignHCenter);

    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);

    // Enter moves on, and in the sign-in mode's password field signs in.
    connect(email_->edit(), &QLineEdit::returnPressed, this, [this] { password_->edit()->setFocus(); });
    connect(password_->edit(), &QLineEdit::returnPressed, this, [this] {
        // The nickname field may be used unchecked here: flipMode calls refresh right after
        // setting register_, and refresh creates the fields in that mode.
        if (register_) nickname_->edit()->setFocus();
        else if (!busy_) submit(this, false);
    });
    // A remembered password may be used again but never shown: the eye comes back only once the
    // field has been emptied.
    connect(password_->edit(), &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.isEmpty() && rememberedPassword_) {
            rememberedPassword_ = false;
            refresh();
        }
    });

    if (!addAccount_) {
        // On the sign-in page the button is in no layout: it floats over the scroll area, and
        // placeOverlays gives it its position.
        lang_ = new LangButton(Kx::sub(this), form_);
        lang_->raise();
    }
    updateBar_ = new AppUpdateBar(QMargins(16, 8, 16, 12), form_);
    connect(&AppUpdate::instance(), &AppUpdate::infoChanged, this, &AuthPage::placeOverlays);
    // The floating widgets follow the size of form_, whose resize events do not reach this page's
    // own handlers.
    form_->installEventFilter(this);
    stack_->addWidget(form_);

    spinner_ = new LoginSpinner(this);
    spinner_->hide();
}

// Only watches: the event goes on to the base class, so the form still handles it.
bool AuthPage::eventFilter(QObject* o, QEvent* e) {
    if (o == form_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) placeOverlays();
    return QWidget::eventFilter(o, e);
}

void AuthPage::placeOverlays() {
    if (lang_ && !addAccount_) {
        const QSize s = lang_->sizeHint();
        // Sixteen pixels from the right edge: in a form 400 wide, a button 100 wide starts at 400
        // - 100 - 16 = 284. In add-account mode the button sits in the bar and is left alone.
        lang_->setGeometry(form_->width() - s.width() - 16, 14, s.width(), s.height());
        lang_->raise();
    }
    if (updateBar_) {
        const int h = updateBar_->sizeHint().height();
        updateBar_->setGeometry(0, form_->height() - h, form_->width(), h);
        updateBar_->raise();
        // The column's bottom margin includes the bar's height, so it is worked out again whenever
        // the bar is placed.
        fitSpacing();
    }
}

// Creates the nickname and code fields the first time registration is shown; later calls return at
// once, so typed text survives a switch of mode.
void AuthPage::ensureRegisterFields() {
    if (nickname_) return;
    auto* reg = static_cast<QVBoxLayout*>(registerBox_->layout());
    nickname_ = new AuthField(AuthGlyph::Person, qzNicknameInput, registerBox_);
    nickname_->edit()->setObjectName(QStringLiteral("AuthNickname"));
    reg->addWidget(nickname_);
    // The send action holds a guarded pointer, which turns null if the page is destroyed, instead
    // of a bare this.
    codeRow_ = new VerifyCodeRow(QString(), [self = QPointer<AuthPage>(this)] { return sendRegisterCode(self); }, registerBox_);
    reg->addWidget(codeRow_);
    connect(nickname_->edit(), &QLineEdit::returnPressed, this, [this] { codeRow_->field()->setFocus(); });
    // The last field: Enter creates the account, as the main button does.
    connect(codeRow_->field(), &QLineEdit::returnPressed, this, [this] {
        if (!busy_) submit(this, false);
    });
    // The fields may be created long after the last retranslate, so they get their texts and
    // enabled state here; later language changes reach them through retranslate.
    nickname_->setHint(L(QStringLiteral("昵称")));
    codeRow_->setHint(L(QStringLiteral("邮箱验证码")));
    codeRow_->setSendEnabled(!busy_);
}

// Sets the texts that depend on the language alone. Those that also depend on the mode are set by
// refresh, which is why it ends with that call.
void AuthPage::retranslate() {
    if (barTitle_) barTitle_->setTitle(L(QStringLiteral("添加账号")));
    if (version_) version_->setText(L(QStringLiteral("版本 %s"), qzBuiltInVersion()));
    email_->setHint(L(QStringLiteral("邮箱")));
    password_->setHint(L(QStringLiteral("密码")));
    if (nickname_) {
        nickname_->setHint(L(QStringLiteral("昵称")));
        codeRow_->setHint(L(QStringLiteral("邮箱验证码")));
    }
    forgot_->setText(L(QStringLiteral("忘记密码")));
    terms_->setText(L(QStringLiteral("用户协议与隐私")));
    refresh();
}

// Brings the widgets in line with the state fields: mode, busy, booting, notice and password
// visibility. Code that changes one of these fields has to call it afterwards, and repeated calls
// do no harm.
void AuthPage::refresh() {
    if (stack_) stack_->setCurrentWidget(booting_ && splash_ ? static_cast<QWidget*>(splash_) : form_);
    // The title of the add-account page names what the form does: signing up or signing in.
    if (addAccount_) title_->setText(register_ ? L(QStringLiteral("再注册一个账号")) : L(QStringLiteral("再登录一个账号")));
    else title_->setText(QStringLiteral("Mivora"));
    subtitle_->setText(register_ ? L(QStringLiteral("用邮箱创建账号")) : L(QStringLiteral("用邮箱登录")));
    // Has to come before the box is shown and before codeRow_ is used below, because the first
    // switch to registration is what creates the fields.
    if (register_) ensureRegisterFields();
    registerBox_->setVisible(register_);
    if (codeRow_) codeRow_->setSendEnabled(!busy_);
    forgot_->setVisible(!register_);
    forgot_->setEnabled(!busy_);
    fitSpacing();
    agree_->setText(register_ ? L(QStringLiteral("创建账号即表示同意")) : L(QStringLiteral("登录即表示同意")));
    terms_->setEnabled(!busy_);
    main_->setText(addAccount_ ? L(QStringLiteral("添加")) : register_ ? L(QStringLiteral("创建账号")) : L(QStringLiteral("登录")));
    main_->setEnabled(!busy_);
    switch_->setText(register_ ? L(QStringLiteral("已有账号，去登录")) : L(QStringLiteral("没有账号，去注册")));
    switch_->setEnabled(!busy_);
    // The remembered password stays hidden whatever the eye was set to.
    const bool hide = obscure_ || rememberedPassword_;
    password_->edit()->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal);
    eye_->setRevealed(!hide);
    eye_->setVisible(!rememberedPassword_);
    notice_->setTexts(error_, info_);
    spinner_->setText(register_ ? L(QStringLiteral("正在创建账号")) : L(QStringLiteral("正在登录")));
    spinner_->setVisible(busy_);
    if (busy_) spinner_->raise();
    for (QWidget* w : {static_cast<QWidget*>(agree_), static_cast<QWidget*>(terms_), static_cast<QWidget*>(switch_)}) w->updateGeometry();
    update();
}

// Switches the gaps and margins between the two modes. On the sign-in page the column's gaps add
// up to 94 pixels in full and 48 when tight, so registering gains 46 there besides what the
// margins give.
void AuthPage::fitSpacing() {
    bool changed = false;
    for (const Gap& g : gaps_) {
        const int h = register_ ? g.tight : g.full;
        // Gaps that already have the right height are skipped, so the frequent calls on resize do
        // not trigger a new layout for nothing.
        if (g.item->sizeHint().height() == h) continue;
        g.item->changeSize(0, h, QSizePolicy::Minimum, QSizePolicy::Fixed);
        changed = true;
    }
    const int rowGap = register_ ? kRegisterRowGapTight : kRegisterRowGap;
    if (auto* reg = static_cast<QBoxLayout*>(registerBox_->layout()); reg->spacing() != rowGap) {
        reg->setSpacing(rowGap);
        reg->setContentsMargins(0, rowGap, 0, 0);
    }
    // The column scrolls clear of the update bar while there is one.
    const int bar = updateBar_ && updateBar_->isVisibleTo(form_) ? updateBar_->sizeHint().height() : 0;
    // With an update bar 60 pixels high, registering gives a top margin of 16 and a bottom margin
    // of 12 + 60 = 72.
    const QMargins want(24, addAccount_ ? 16 : register_ ? kTopGapRegister : kTopGap, 24,
                        (register_ ? kBottomGapRegister : kBottomGap) + bar);
    if (centre_->contentsMargins() != want) {
        centre_->setContentsMargins(want);
        changed = true;
    }
    if (changed) {
        // Changing a spacer's size does not make its layout recalculate, so the column is
        // invalidated explicitly. It is reached through the parent of forgot_, which therefore has
        // to stay a direct child of the column widget.
        if (QLayout* col = forgot_->parentWidget()->layout()) col->invalidate();
        centre_->invalidate();
    }
}

// Drops the notice, which spoke of the mode being left, but keeps the address and password already
// typed. While busy the mode is fixed, as a running operation depends on it.
void AuthPage::flipMode() {
    if (busy_) return;
    register_ = !register_;
    error_.reset();
    info_.reset();
    refresh();
}

// Has no effect on a remembered password, so obscure_ keeps the choice the user made for typed
// ones.
void AuthPage::flipObscure() {
    if (rememberedPassword_) return;
    obscure_ = !obscure_;
    refresh();
}

void AuthPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The scroll area's viewport and its content do not fill their own background, so this colour
    // is what shows behind the form.
    p.fillRect(rect(), Kx::surface(this));
}

} // namespace qz
