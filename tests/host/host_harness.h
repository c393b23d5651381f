#pragma once
// The host wired up as the program wires it (shell, main window, every channel), driven from the
// app's end of a messenger pair. The app's end of "mivora/media" records the threads the host
// asks it to open.

#include <QMainWindow>
#include <QStringList>
#include <memory>

#include "qz_test.h"
#include "runner/channels.h"
#include "runner/command_line.h"
#include "runner/shell.h"

namespace qz::test {

struct HostHarness {
    std::unique_ptr<MessengerPair> pair;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<MethodChannel> media;
    QStringList openThreads;

    void start(const QStringList& programArgs = {QStringLiteral("/usr/bin/mivora")}, bool listenToMedia = true) {
        SetProcessArgumentsForTest(programArgs);
        pair = std::make_unique<MessengerPair>();
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        InitShell(window.get(), {});
        RegisterChannels(pair->host(), window.get(), window->centralWidget());
        openThreads.clear();
        if (!listenToMedia) return;
        media = std::make_unique<MethodChannel>(pair->app(), QStringLiteral("mivora/media"));
        media->setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            if (call.method == QLatin1String("openThread")) openThreads << call.arguments.toString();
            result.success();
        });
    }

    void stop() {
        UnregisterChannels();
        media.reset();
        ShutdownShell();
        window.reset();
        pair.reset();
        ResetChannelStateForTest();
        ResetShellForTest();
        SetProcessArgumentsForTest({});
    }

    Value invoke(const QString& channel, const QString& method, const Value& args = {}) {
        MethodChannel ch(pair->app(), channel);
        return await(ch.invokeMethod(method, args));
    }
};

} // namespace qz::test
