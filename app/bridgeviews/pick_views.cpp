/*
 * Widgets that let the user pick a file or record sound and pass the outcome to a callback as a
 * file, an error text or neither. The two pick widgets start a coroutine on a left click. The
 * microphone buttons share one process-wide state that moves from idle to starting to recording
 * and back, so only one recording is under way however many buttons exist. Press, release, the
 * time limit and the button's destruction all act through that state.
 */
#include "pick_views.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "clock.h"
#include "kit/kx_style.h"
#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"

namespace qz {

namespace {

// The arguments are copies, so the widget that started the pick may be gone before it ends. A pick
// that yields no file and does not throw reports both values empty.
QCoro::Task<void> pickAndReport(QString kind, OnPicked onPicked) {
    std::optional<PickedFile> file;
    std::optional<QString> error;
    try {
        file = co_await pickLocalFile(kind);
    } catch (const PickException& e) {
        error = e.message();
    } catch (const std::exception&) {
        // Anything else the picker throws: the user is told nothing went through.
        error = L(QStringLiteral("打不开这个文件"));
    }
    // Outside the try block, so something thrown by the callback is not mistaken for a failed pick
    // and reported a second time.
    if (onPicked) onPicked(std::move(file), std::move(error));
}

// --- the microphone button's process-wide state

enum class MicPhase { idle, starting, recording };

struct Mic {
    MicPhase phase = MicPhase::idle;
    // The time of the press, not of the host's answer, so the start-up delay counts as held time.
    std::optional<qint64> startedAt;
    // Tells the next release that its recording has already been ended by the timer.
    bool stoppedByLimit = false;
    bool releasedWhileStarting = false;
    Timer* showTimer = nullptr;
    Timer* limitTimer = nullptr;
    QPointer<MicTapButton> owner;
    OnPicked onDone;
    MicTapButton::OnRecording onRecording;
};

Mic& mic() {
    static Mic* m = [] {
        auto* s = new Mic;
        // Owned for the process; the timers follow whichever clock is in force when started.
        static QObject holder;
        s->showTimer = new Timer(&holder);
        s->showTimer->setSingleShot(true);
        s->limitTimer = new Timer(&holder);
        s->limitTimer->setSingleShot(true);
        return s;
    }();
    return *m;
}

QCoro::Task<void> micFinish();

void armMicTimers() {
    Mic& m = mic();
    // The timers are reused, so old connections go first; otherwise each recording would add one
    // more handler to every timeout.
    QObject::disconnect(m.showTimer, nullptr, nullptr, nullptr);
    QObject::disconnect(m.limitTimer, nullptr, nullptr, nullptr);
    // Recording is announced only after this delay. micFinish sends false in any case, so a short
    // press can bring false with no true before it.
    QObject::connect(m.showTimer, &Timer::timeout, [] {
        if (mic().onRecording) mic().onRecording(true);
    });
    QObject::connect(m.limitTimer, &Timer::timeout, [] {
        mic().stoppedByLimit = true;
        micFinish();
    });
    m.showTimer->start(MicTapButton::kShowAfterMs);
    m.limitTimer->start(MicTapButton::kLimitMs);
}

QCoro::Task<void> micStart() {
    const auto text = co_await bridgeRecordStart();
    Mic& m = mic();
    if (m.phase != MicPhase::starting) co_return;
    // A text here means the start failed and is the error to show. The state returns to idle
    // before the callback, which may therefore start a new press.
    if (text) {
        m.phase = MicPhase::idle;
        m.startedAt.reset();
        m.releasedWhileStarting = false;
        if (m.onDone) m.onDone(std::nullopt, *text);
        co_return;
    }
    // Set before the early-release check, because micFinish does nothing in any other phase.
    m.phase = MicPhase::recording;
    if (m.releasedWhileStarting) {
        // The finger came up before the host answered: the recording ends at once, so nothing
        // keeps the microphone open.
        m.releasedWhileStarting = false;
        co_await micFinish();
        co_return;
    }
    armMicTimers();
}

QCoro::Task<void> micFinish() {
    Mic& m = mic();
    if (m.phase != MicPhase::recording) co_return;
    // Left before the wait below, so a release and the limit timer cannot both stop the same
    // recording.
    m.phase = MicPhase::idle;
    m.showTimer->stop();
    m.limitTimer->stop();
    const qint64 held = m.startedAt ? Clock::now() - *m.startedAt : 0;
    m.startedAt.reset();
    // Copied because a new press during the wait may put another button's callbacks into the
    // shared state.
    const OnPicked onDone = m.onDone;
    const MicTapButton::OnRecording onRecording = m.onRecording;
    if (onRecording) onRecording(false);
    auto file = co_await bridgeRecordStop();
    if (!onDone) co_return;
    // A press held too briefly is still stopped at the host, but its sound is dropped and neither
    // file nor error is reported.
    if (held < MicTapButton::kShortestMs) onDone(std::nullopt, std::nullopt);
    else if (file) onDone(std::move(file), std::nullopt);
    else onDone(std::nullopt, L(QStringLiteral("没有录到声音")));
}

} // namespace

MicState micState() {
    const Mic& m = mic();
    return MicState{m.startedAt, m.showTimer->isActive(), m.limitTimer->isActive(), m.stoppedByLimit};
}

// --- FileTapRow

FileTapRow::FileTapRow(QString kind, QIcon icon, QString label, OnPicked onPicked, QWidget* parent)
    : QWidget(parent), kind_(std::move(kind)), icon_(std::move(icon)), label_(std::move(label)), onPicked_(std::move(onPicked)) {
    setObjectName(QStringLiteral("fileTap"));
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint on entering and leaving, which keeps the underMouse() background in
    // paintEvent current.
    setAttribute(Qt::WA_Hover);
}

void FileTapRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) p.fillRect(rect(), Kx::hover(this));
    const QColor ink = Kx::ink(this);
    const QRectF iconRect(16, (height() - 20) / 2.0, 20, 20);
    if (!icon_.isNull()) kxPaintIcon(p, icon_, iconRect, ink);
    p.setPen(ink);
    p.setFont(Kx::font(16, 500));
    // The icon ends at 36, so in a row 300 wide the text starts at 50 and has 300 - 36 - 14 - 16 =
    // 234 before it is elided.
    const QRectF textRect(iconRect.right() + 14, 0, width() - iconRect.right() - 14 - 16, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(label_, Qt::ElideRight, int(textRect.width())));
}

void pickFileOfKind(const QString& kind, OnPicked onPicked) { pickAndReport(kind, std::move(onPicked)); }

void FileTapRow::mouseReleaseEvent(QMouseEvent* e) {
    // Letting go outside the row cancels the click.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    pickAndReport(kind_, onPicked_);
}

// --- ImagePickSlot

ImagePickSlot::ImagePickSlot(QWidget* content, OnPicked onPicked, QWidget* parent) : QWidget(parent), onPicked_(std::move(onPicked)) {
    setObjectName(QStringLiteral("imagePick"));
    setFixedSize(112, 112);
    setCursor(Qt::PointingHandCursor);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (content) {
        // Clicks pass through the content to the slot, which handles them itself.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->addWidget(content);
    }
}

void ImagePickSlot::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    pickAndReport(QStringLiteral("image/*"), onPicked_);
}

// --- MicTapButton

MicTapButton::MicTapButton(QWidget* content, OnPicked onDone, OnRecording onRecording, QWidget* parent)
    : QWidget(parent), onDone_(std::move(onDone)), onRecording_(std::move(onRecording)) {
    setObjectName(QStringLiteral("micTap"));
    setFixedSize(64, 64);
    setAttribute(Qt::WA_NoSystemBackground);
    // Reached by Tab; Space or Enter held records as a held press does.
    setFocusPolicy(Qt::TabFocus);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (content) {
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->addWidget(content, 0, Qt::AlignCenter);
    }
}

MicTapButton::~MicTapButton() {
    Mic& m = mic();
    // Only another live button's recording is left alone. For this button's own, the callbacks are
    // cleared before micFinish copies them; one still starting is flagged, and micStart ends it
    // when the host answers.
    if (m.owner != this && m.owner) return;
    // The button goes while it records: the recording ends and nobody is told any more.
    m.onDone = nullptr;
    m.onRecording = nullptr;
    if (m.phase == MicPhase::recording) micFinish();
    else if (m.phase == MicPhase::starting) m.releasedWhileStarting = true;
}

void MicTapButton::press() {
    Mic& m = mic();
    if (m.phase != MicPhase::idle) return; // one recording at a time
    // The whole state is filled in before micStart, which runs at once up to its first wait and
    // reads it afterwards.
    m.phase = MicPhase::starting;
    m.owner = this;
    m.onDone = onDone_;
    m.onRecording = onRecording_;
    m.stoppedByLimit = false;
    m.releasedWhileStarting = false;
    m.startedAt = Clock::now();
    micStart();
}

void MicTapButton::release() {
    Mic& m = mic();
    // The limit has already finished this recording, so the release only uses up the flag.
    if (m.stoppedByLimit) {
        m.stoppedByLimit = false;
        return;
    }
    if (m.owner != this) return;
    // There is nothing to stop until the host answers, so the wish is noted for micStart to carry
    // out.
    if (m.phase == MicPhase::starting) m.releasedWhileStarting = true;
    else if (m.phase == MicPhase::recording) micFinish();
}

void MicTapButton::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() == Qt::LeftButton) press();
}

void MicTapButton::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() == Qt::LeftButton) release();
}

namespace {
// Keypad Enter carries KeypadModifier and is let through; with any other modifier, such as
// Ctrl+Space, the key goes to the base class.
bool isMicKey(const QKeyEvent* e) {
    return (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
           !(e->modifiers() & ~Qt::KeypadModifier);
}
} // namespace

void MicTapButton::keyPressEvent(QKeyEvent* e) {
    if (!isMicKey(e)) return QWidget::keyPressEvent(e);
    e->accept();
    // A key held down repeats its events; skipping the repeats makes one hold one recording.
    if (!e->isAutoRepeat()) press();
}

void MicTapButton::keyReleaseEvent(QKeyEvent* e) {
    if (!isMicKey(e)) return QWidget::keyReleaseEvent(e);
    e->accept();
    if (!e->isAutoRepeat()) release();
}

// Returned without a parent, so the caller places it in a layout or deletes it.
QWidget* fileTap(const QString& kind, const QIcon& icon, const QString& label, OnPicked onPicked) {
    return new FileTapRow(kind, icon, label, std::move(onPicked));
}

QWidget* imagePick(QWidget* content, OnPicked onPicked) { return new ImagePickSlot(content, std::move(onPicked)); }

QWidget* micTap(QWidget* content, OnPicked onDone, MicTapButton::OnRecording onRecording) {
    return new MicTapButton(content, std::move(onDone), std::move(onRecording));
}

} // namespace qz
