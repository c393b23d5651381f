#include "paint_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace qz {
namespace {

class PaintProbe : public QObject {
public:
    PaintProbe(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || fired_ || !watched->isWidgetType() || watched->objectName() != name_)
            return false;
        fired_ = true;
        // Reported once the whole frame this paint belongs to is done.
        QTimer::singleShot(0, this, [this] {
            std::printf("painted %s\n", qPrintable(name_));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        return false;
    }

private:
    QString name_;
    bool fired_ = false;
};

} // namespace

void InstallPaintProbe() {
    const QString name = qEnvironmentVariable("MIVORA_PAINT_PROBE");
    if (name.isEmpty() || !QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(new PaintProbe(name, QCoreApplication::instance()));
}

} // namespace qz
