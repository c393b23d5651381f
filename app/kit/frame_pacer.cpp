#include "frame_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace qz {

namespace {
constexpr const char* kPacerName = "qz_frame_pacer";
}

FramePacer* FramePacer::pace(QWidget* window) {
    if (!window) return nullptr;
    window = window->window();
    if (FramePacer* p = of(window)) return p;
    return new FramePacer(window);
}

FramePacer* FramePacer::of(const QWidget* window) {
    if (!window) return nullptr;
    return window->findChild<FramePacer*>(QLatin1String(kPacerName), Qt::FindDirectChildrenOnly);
}

FramePacer::FramePacer(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QLatin1String(kPacerName));
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FramePacer::deliver);
    window->installEventFilter(this);
}

int FramePacer::frameMs() const {
    qreal hz = 60;
    if (window_ && window_->screen()) hz = window_->screen()->refreshRate();
    if (!(hz >= 1)) hz = 60;
    return std::max(1, int(std::lround(1000.0 / hz)));
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::UpdateRequest || delivering_) return false;
    const int frame = frameMs();
    if (!sincePaint_.isValid() || sincePaint_.elapsed() >= frame) {
        // The first request after a quiet frame paints at once, as without the pacer.
        sincePaint_.start();
        ++paints_;
        return false;
    }
    // Within the frame of the last paint: held until the frame is over. Qt posts no other request
    // while this one is outstanding, and what is made dirty meanwhile is painted with it.
    ++held_;
    if (!timer_.isActive()) timer_.start(int(std::max<qint64>(0, frame - sincePaint_.elapsed())));
    return true;
}

void FramePacer::deliver() {
    if (!window_) return;
    sincePaint_.start();
    ++paints_;
    delivering_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
    delivering_ = false;
}

} // namespace qz
