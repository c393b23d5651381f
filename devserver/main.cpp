#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "http://127.0.0.1:0" << Qt::endl;
    return app.exec();
}
