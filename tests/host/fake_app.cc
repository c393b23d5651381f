// A stand-in for the app library in the program tests: it fills the view, asks for the pending
// launch with "takeAlert" at start, reports every call the host makes on stdout, and with
// "--fake-app-quits" asks the host to quit. With "--fake-app-media" it reports whether the media
// libraries are mapped, asks for "voiceState", reports the answer and the mapping again, and quits.
// (A .cc file so the test suite's glob of *.cpp leaves it to its own library.)

#include <QEvent>
#include <QFile>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "app_entry.h"
#include "method_channel.h"

namespace {
void report(const char* what, const QString& text) {
    std::printf("app: %s %s\n", what, text.toUtf8().constData());
    std::fflush(stdout);
}

// Whether the process has FFmpeg's codec library or Qt Multimedia mapped.
QString mediaMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
    const QByteArray all = maps.readAll();
    return all.contains("libavcodec") || all.contains("libQt6Multimedia") ? QStringLiteral("yes") : QStringLiteral("no");
}

void askToQuit(qz::MessengerEndpoint* messenger) {
    messenger->send(QStringLiteral("mivora/media"), qz::MethodCodec::encodeMethodCall({QStringLiteral("quitApp"), {}}),
                    [](const QByteArray& reply) {
                        try {
                            const auto envelope = qz::MethodCodec::decodeEnvelope(reply);
                            report("quitApp", envelope.kind == qz::Envelope::Kind::Success ? QStringLiteral("answered")
                                                                                            : QStringLiteral("<refused>"));
                        } catch (const qz::CodecError&) {
                            report("quitApp", QStringLiteral("<bad reply>"));
                        }
                    });
}

QString kindName(qz::Envelope::Kind kind) {
    switch (kind) {
    case qz::Envelope::Kind::Success: return QStringLiteral("success");
    case qz::Envelope::Kind::Error: return QStringLiteral("error");
    default: return QStringLiteral("not implemented");
    }
}

// Reports each time the main window comes up, so the tests see what brought it up.
class ShowWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            report("window", QStringLiteral("shown"));
        return false;
    }
};
} // namespace

extern "C" Q_DECL_EXPORT bool mivora_app_start(const qz::AppStartInfo* info) {
    if (!info || info->abiVersion != qz::kAppAbiVersion || !info->messenger || !info->view) return false;
    auto* root = new QWidget(info->view);
    root->setObjectName(QStringLiteral("MivoraRoot"));
    root->setStyleSheet(QStringLiteral("background: #f3f5f8;"));
    auto* layout = info->view->layout() ? info->view->layout() : new QVBoxLayout(info->view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);

    auto* media = new qz::MethodChannel(info->messenger, QStringLiteral("mivora/media"), root);
    media->setMethodCallHandler([](const qz::MethodCall& call, const qz::MethodResult& result) {
        report(call.method.toUtf8().constData(), call.arguments.toString());
        result.success();
    });
    info->messenger->send(QStringLiteral("mivora/media"),
                          qz::MethodCodec::encodeMethodCall({QStringLiteral("takeAlert"), {}}),
                          [](const QByteArray& reply) {
                              try {
                                  report("takeAlert", qz::MethodCodec::decodeEnvelope(reply).result.toString());
                              } catch (const qz::CodecError&) {
                                  report("takeAlert", QStringLiteral("<bad reply>"));
                              }
                          });
    info->view->window()->installEventFilter(new ShowWatch(root));
    report("started", info->arguments.join(u' '));
    // Asks the host to end the program, as the app does when the user declines the terms.
    if (info->arguments.contains(QStringLiteral("--fake-app-quits"))) askToQuit(info->messenger);
    if (info->arguments.contains(QStringLiteral("--fake-app-media"))) {
        report("media-mapped", mediaMapped());
        qz::MessengerEndpoint* messenger = info->messenger;
        messenger->send(QStringLiteral("mivora/media"), qz::MethodCodec::encodeMethodCall({QStringLiteral("voiceState"), {}}),
                        [messenger](const QByteArray& reply) {
                            try {
                                const auto envelope = qz::MethodCodec::decodeEnvelope(reply);
                                report("voiceState", kindName(envelope.kind) + u' ' + envelope.result.debugString());
                            } catch (const qz::CodecError&) {
                                report("voiceState", QStringLiteral("<bad reply>"));
                            }
                            report("media-mapped", mediaMapped());
                            askToQuit(messenger);
                        });
    }
    return true;
}
