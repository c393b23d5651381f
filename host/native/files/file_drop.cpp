// Drags of files from other programs onto the app's window. The target sits on the window itself
// (the platform delivers drags there first), so files are taken wherever they land in the app's
// view, whatever widget lies under the pointer; drags that start inside the program pass on to
// its widgets untouched.

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include "native/files/files.h"
#include "runner/ui_queue.h"

namespace qz {
namespace {

// Copies the dropped files into the inbox away from the UI thread and hands the maps back to it.
void StartDropWorker(QStringList paths, DroppedCallback dropped) {
    auto work = [paths, dropped]() {
        Value::List files = InboxFiles(paths);
        PostToUi([dropped, files = std::move(files)] {
            if (dropped) dropped(files);
        });
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        // No thread to be had: copy here rather than lose the drop (the answer still arrives
        // through the queue, after this event).
        work();
    }
}

class DropTarget : public QObject {
public:
    DropTarget(QWidget* view, HoverCallback hover, DroppedCallback dropped)
        : view_(view), top_(view->window()), hover_(std::move(hover)), dropped_(std::move(dropped)) {
        top_->installEventFilter(this);
        hook();
    }
    bool viewGone() const { return !view_; }

    ~DropTarget() override {
        if (top_) top_->removeEventFilter(this);
        if (window_) window_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == top_) {
            // The platform window is made (or made again) after registration.
            if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) hook();
            return false;
        }
        if (watched != window_) return false;
        switch (event->type()) {
        case QEvent::DragEnter: return dragEnter(static_cast<QDragEnterEvent*>(event));
        case QEvent::DragMove: return dragMove(static_cast<QDragMoveEvent*>(event));
        case QEvent::DragLeave: return dragLeave();
        case QEvent::Drop: return drop(static_cast<QDropEvent*>(event));
        default: return false;
        }
    }

private:
    void hook() {
        QWindow* window = top_ ? top_->windowHandle() : nullptr;
        if (window == window_) return;
        if (window_) window_->removeEventFilter(this);
        window_ = window;
        if (window_) window_->installEventFilter(this);
        accepted_ = false;
    }

    static void answer(QDropEvent* event, bool take) {
        event->setDropAction(take ? Qt::CopyAction : Qt::IgnoreAction);
        event->setAccepted(take);
    }

    bool dragEnter(QDragEnterEvent* event) {
        if (event->source()) return false; // the program's own drag
        accepted_ = OffersFiles(event->mimeData());
        answer(event, accepted_);
        if (accepted_ && hover_) hover_(true);
        return true;
    }

    bool dragMove(QDragMoveEvent* event) {
        if (event->source()) return false;
        answer(event, accepted_);
        return true;
    }

    bool dragLeave() {
        if (!accepted_) return false;
        accepted_ = false;
        if (hover_) hover_(false);
        return true;
    }

    bool drop(QDropEvent* event) {
        if (event->source()) return false;
        if (accepted_) {
            accepted_ = false;
            if (hover_) hover_(false);
        }
        const QStringList paths = FilesOf(event->mimeData());
        answer(event, !paths.isEmpty());
        if (!paths.isEmpty()) StartDropWorker(paths, dropped_);
        return true;
    }

    QPointer<QWidget> view_;
    QPointer<QWidget> top_;
    QPointer<QWindow> window_;
    HoverCallback hover_;
    DroppedCallback dropped_;
    bool accepted_ = false;
};

// View -> its target; UI thread only.
std::map<QWidget*, std::unique_ptr<DropTarget>>& targets() {
    static std::map<QWidget*, std::unique_ptr<DropTarget>> table;
    return table;
}

} // namespace

void RegisterDropTarget(QWidget* view, HoverCallback hover, DroppedCallback dropped) {
    if (!view) return;
    RevokeDropTarget(view);
    // Views that went away without being revoked leave their entries; drop them here.
    std::erase_if(targets(), [](const auto& entry) { return entry.second->viewGone(); });
    targets()[view] = std::make_unique<DropTarget>(view, std::move(hover), std::move(dropped));
}

void RevokeDropTarget(QWidget* view) { targets().erase(view); }

} // namespace qz
