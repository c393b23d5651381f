// The yardstick of the start-up benchmark: the least a Qt Widgets program does to show a window,
// a label in a window of the main window's size, painted once; then it says so and quits.

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {
class FirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !fired_) {
            fired_ = true;
            QTimer::singleShot(0, this, [] {
                std::printf("painted label\n");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool fired_ = false;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1100, 760);
    auto* label = new QLabel(QStringLiteral("Mivora"), &window);
    (new QVBoxLayout(&window))->addWidget(label);
    label->installEventFilter(new FirstPaint(&app));
    window.show();
    return app.exec();
}
