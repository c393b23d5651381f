// The main of every test executable: runs the registered class named by the first argument
// (the remaining arguments go to QtTest), or every class when none is named.

#include <QApplication>
#include <QTest>
#include <map>

#include "qz_test.h"

namespace qz::test {
namespace {
std::map<std::string, Factory>& registry() {
    static std::map<std::string, Factory> r;
    return r;
}
} // namespace

bool registerTest(const char* name, Factory factory) {
    registry()[name] = std::move(factory);
    return true;
}
} // namespace qz::test

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Calls run on the generated tone and frames: the same on every machine, and no test takes
    // hold of a real microphone or camera. Tests of the device path clear it themselves.
    if (qEnvironmentVariableIsEmpty("MIVORA_GENERATED_MEDIA")) qputenv("MIVORA_GENERATED_MEDIA", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mivora-tests"));
    auto& reg = qz::test::registry();
    QStringList args = app.arguments();
    const QString program = args.value(0);
    std::vector<std::string> which;
    if (args.size() > 1 && !args[1].startsWith(QLatin1Char('-'))) {
        const std::string name = args[1].toStdString();
        if (!reg.count(name)) {
            qCritical("no test class %s; known:", name.c_str());
            for (const auto& [n, f] : reg) qCritical("  %s", n.c_str());
            return 2;
        }
        which.push_back(name);
        args.removeAt(1);
    } else {
        for (const auto& [n, f] : reg) which.push_back(n);
    }
    int failures = 0;
    for (const auto& name : which) {
        QObject* test = reg[name]();
        failures += QTest::qExec(test, args);
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
