#pragma once
// A session bus of the test's own: a dbus-daemon whose only folder of services that it may start on
// demand is an empty one. The desktop's services (a notification server installed for activation
// among them) are never started behind a test's back; the test sees what it registers itself.
// Made before anything in the process asked for the session bus: it becomes that bus.

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace qz::test {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        // Qt's session bus, once made, stays what it was: a bus of our own would come too late.
        if (QDBusConnection(QStringLiteral("qt_default_session_bus")).isConnected()) {
            error_ = QStringLiteral("the session bus was in use before the private one was made");
            return;
        }
        if (!dir_.isValid() || !QDir().mkpath(dir_.filePath(QStringLiteral("services")))) {
            error_ = QStringLiteral("no temporary folder");
            return;
        }
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            error_ = config.errorString();
            return;
        }
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig>\n"
                                    "  <type>session</type>\n"
                                    "  <listen>unix:dir=%1</listen>\n"
                                    "  <auth>EXTERNAL</auth>\n"
                                    "  <servicedir>%1/services</servicedir>\n"
                                    // A session bus's limits, not the low defaults of a bus
                                    // configured from nothing (128 calls awaiting replies).
                                    "  <limit name=\"max_replies_per_connection\">50000</limit>\n"
                                    "  <limit name=\"max_match_rules_per_connection\">50000</limit>\n"
                                    "  <limit name=\"max_names_per_connection\">50000</limit>\n"
                                    "  <policy context=\"default\">\n"
                                    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                    "    <allow eavesdrop=\"true\"/>\n"
                                    "    <allow own=\"*\"/>\n"
                                    "  </policy>\n"
                                    "</busconfig>\n")
                         .arg(dir_.path())
                         .toUtf8());
        config.close();
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
        daemon_.setProcessChannelMode(QProcess::SeparateChannels);
        daemon_.start();
        if (!daemon_.waitForStarted(10000)) {
            error_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
            return;
        }
        QByteArray line;
        while (!line.contains('\n') && daemon_.waitForReadyRead(10000)) line += daemon_.readAllStandardOutput();
        address_ = QString::fromUtf8(line.trimmed());
        if (address_.isEmpty()) {
            error_ = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(daemon_.readAllStandardError());
            return;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    ~PrivateSessionBus() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished();
        }
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty once the bus runs and is the session bus of this process.
    const QString& error() const { return error_; }
    const QString& address() const { return address_; }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString error_;
};

} // namespace qz::test
