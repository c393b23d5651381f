#include "paint_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>

namespace qz {
namespace {

constexpr char kPainted[] = "_mivoraProbePainted";

// A page counts as painted once its contents are: a page made out of sight is often painted once
// before its layout has placed its contents, and that frame shows an empty page.
class PaintProbe : public QObject {
public:
    PaintProbe(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || done_ || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!page_) {
            // A page covered by its own opaque contents gets no paint event itself.
            QWidget* page = widget;
            while (page && page->objectName() != name_) page = page->parentWidget();
            if (!page) return false;
            page_ = page;
        } else if (widget != page_ && !page_->isAncestorOf(widget)) {
            return false;
        }
        // Marked on the widget itself: a set of addresses could take a new widget at a freed
        // widget's address for one already painted.
        if (!widget->property(kPainted).toBool()) widget->setProperty(kPainted, true);
        // Checked once the frame this paint belongs to is done.
        if (!checkQueued_) {
            checkQueued_ = true;
            QTimer::singleShot(0, this, [this] { check(); });
        }
        return false;
    }

private:
    void check() {
        checkQueued_ = false;
        if (done_ || !page_ || !page_->isVisible()) return;
        // Containers fully covered by opaque children get no paint event: the page is whole once
        // every widget showing inside it that holds no other showing widget has been painted.
        const auto shown = [](QWidget* w) { return w->isVisible() && !w->size().isEmpty(); };
        const auto children = page_->findChildren<QWidget*>();
        for (QWidget* w : children) {
            if (w->property(kPainted).toBool() || !shown(w) || w->visibleRegion().isEmpty()) continue;
            const auto inner = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            if (std::none_of(inner.begin(), inner.end(), shown)) return;
        }
        done_ = true;
        std::printf("painted %s\n", qPrintable(name_));
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    QString name_;
    QPointer<QWidget> page_;
    bool checkQueued_ = false;
    bool done_ = false;
};

} // namespace

void InstallPaintProbe() {
    const QString name = qEnvironmentVariable("MIVORA_PAINT_PROBE");
    if (name.isEmpty() || !QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(new PaintProbe(name, QCoreApplication::instance()));
}

} // namespace qz
