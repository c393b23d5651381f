// Where a call's media comes from: this machine's devices when it has them, the generated tone
// and frames when it has none or MIVORA_GENERATED_MEDIA is set; received audio reaches the
// speaker. The device module itself loads only when a call first asks for a device.

#include <QFile>
#include <QPointer>
#include <cmath>

#include "calls/loopback_room_client.h"
#include "calls/media_devices.h"
#include "dev_fixture.h"
#include "qz_test.h"

using namespace qz;
using qz::dev::TestServer;

namespace {

const QString kDevAlice = QStringLiteral("1000000001");
const QString kDevBob = QStringLiteral("1000000002");
const QString kDevRoom = QStringLiteral("call-1000000001-1000000002-1767225600000");
constexpr double kFakeMicPitch = 1000;
const QColor kFakeFront(20, 200, 40);
const QColor kFakeRear(200, 20, 160);

bool closeColour(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

// Restores MIVORA_GENERATED_MEDIA as the test found it.
struct GeneratedSwitch {
    explicit GeneratedSwitch(bool on) : was_(qgetenv("MIVORA_GENERATED_MEDIA")), had_(qEnvironmentVariableIsSet("MIVORA_GENERATED_MEDIA")) {
        if (on) qputenv("MIVORA_GENERATED_MEDIA", "1");
        else qunsetenv("MIVORA_GENERATED_MEDIA");
    }
    ~GeneratedSwitch() {
        if (had_) qputenv("MIVORA_GENERATED_MEDIA", was_);
        else qunsetenv("MIVORA_GENERATED_MEDIA");
    }
    QByteArray was_;
    bool had_;
};

// Devices that deliver what a test can recognise: a 1 kHz tone, one plain colour per camera at
// half the capture size, and speakers keeping what they are given.
class FakeDevices : public MediaDevices {
public:
    struct Running : MediaInput {
        QTimer timer;
    };
    struct Speaker : PcmSink {
        explicit Speaker(FakeDevices& owner) : owner_(owner) {}
        void play(const QByteArray& pcm) override { owner_.played << pcm; }
        FakeDevices& owner_;
    };

    bool present = true;
    int micsOpened = 0, speakersOpened = 0, camerasOpened = 0;
    QList<QByteArray> played;
    QStringList cameraOpenings;

    QList<MediaDeviceInfo> audioInputs() override { return present ? QList<MediaDeviceInfo>{{"mic", "Fake microphone", false}} : QList<MediaDeviceInfo>{}; }
    QList<MediaDeviceInfo> audioOutputs() override { return present ? QList<MediaDeviceInfo>{{"spk", "Fake speaker", false}} : QList<MediaDeviceInfo>{}; }
    QList<MediaDeviceInfo> cameras() override {
        if (!present) return {};
        return {{"rear-0", "Fake rear camera", false}, {"front-0", "Fake front camera", true}};
    }
    std::unique_ptr<MediaInput> openMicrophone(std::function<void(const QByteArray&)> frame) override {
        ++micsOpened;
        auto mic = std::make_unique<Running>();
        auto phase = std::make_shared<qint64>(0);
        QObject::connect(&mic->timer, &QTimer::timeout, &mic->timer, [frame, phase] {
            QByteArray pcm(960 * 2, Qt::Uninitialized);
            auto* s = reinterpret_cast<qint16*>(pcm.data());
            for (int i = 0; i < 960; ++i) s[i] = qint16(8000 * std::sin(2 * M_PI * kFakeMicPitch * double(*phase + i) / 48000));
            *phase += 960;
            frame(pcm);
        });
        mic->timer.start(20);
        return mic;
    }
    std::unique_ptr<PcmSink> openSpeaker() override {
        ++speakersOpened;
        return std::make_unique<Speaker>(*this);
    }
    std::unique_ptr<MediaInput> openCamera(const QString& id, std::function<void(const QImage&)> frame) override {
        ++camerasOpened;
        cameraOpenings << id;
        auto camera = std::make_unique<Running>();
        QImage picture(640, 360, QImage::Format_RGB32);
        picture.fill(id.startsWith(QLatin1String("front")) ? kFakeFront : kFakeRear);
        QObject::connect(&camera->timer, &QTimer::timeout, &camera->timer, [frame, picture] { frame(picture); });
        camera->timer.start(33);
        return camera;
    }
};

QImage remoteFrame(RemoteParticipant* p) {
    for (const TrackPublication& pub : p->publications())
        if (pub.video && !pub.video->frame().isNull()) return pub.video->frame();
    return {};
}

bool multimediaMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

} // namespace

class MediaDevicesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sourcesOfACall_data();
    void sourcesOfACall();
    void cleanup() { setMediaDevices(nullptr); }
};

void MediaDevicesTest::sourcesOfACall_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("forced");
    QTest::newRow("devices") << true << false;
    QTest::newRow("devices, generated forced") << true << true;
    QTest::newRow("no devices") << false << false;
}

// alice calls bob with voice and camera; bob's view of her shows where her media came from.
void MediaDevicesTest::sourcesOfACall() {
    QFETCH(bool, present);
    QFETCH(bool, forced);
    const bool real = present && !forced;
    GeneratedSwitch generated(forced);
    FakeDevices fake;
    fake.present = present;
    setMediaDevices(&fake);
    TestServer srv;
    LoopbackRoomClient client;

    const QList<VideoDevice> cameras = QZ_AWAIT(client.videoInputs());
    QCOMPARE(cameras.size(), 2);
    QCOMPARE(cameras[0].label, real ? QStringLiteral("Fake rear camera") : QStringLiteral("Loopback front camera"));

    QPointer<Room> alice = client.createRoom();
    QPointer<Room> bob = client.createRoom();
    QObject::connect(bob, &Room::trackPublished, bob, [](RemoteParticipant* p, const QString& sid) { p->subscribe(sid); });
    QZ_AWAIT(bob->connect(srv.wsOrigin() + "/room", srv->tokens().issueRoom(kDevBob, kDevRoom), ConnectOptions{false, false, {}, false}));
    ConnectOptions both;
    both.camera = true;
    QZ_AWAIT(alice->connect(srv.wsOrigin() + "/room", srv->tokens().issueRoom(kDevAlice, kDevRoom), both));
    QVERIFY(qz::test::waitUntil([&] { return bob->remoteParticipant(kDevAlice) != nullptr; }));
    auto* a = qobject_cast<LoopbackRemoteParticipant*>(bob->remoteParticipant(kDevAlice));

    // Her microphone (or tone) and her camera (or generated frames, at the capture size either way).
    QVERIFY(qz::test::waitUntil([&] { return a->audioFrames() > 5 && !remoteFrame(a).isNull(); }));
    const double pitch = real ? kFakeMicPitch : loopbackPitch(kDevAlice);
    QVERIFY2(qAbs(a->lastPitch() - pitch) < 30, qPrintable(QString::number(a->lastPitch())));
    const QImage seen = remoteFrame(a);
    QCOMPARE(seen.size(), QSize(1280, 720));
    QVERIFY(closeColour(seen.pixelColor(seen.width() - 4, seen.height() - 4), real ? kFakeFront : loopbackColour(kDevAlice)));
    auto* local = qobject_cast<LoopbackLocalParticipant*>(alice->localParticipant());
    QCOMPARE(local->microphoneFromDevice(), real);

    // bob plays what he receives of her on his speaker.
    auto* bobRoom = qobject_cast<LoopbackRoom*>(bob.data());
    QCOMPARE(bobRoom->playing(), real);
    if (real) {
        QVERIFY(qz::test::waitUntil([&] { return fake.played.size() > 3; }));
        QVERIFY(qAbs(measurePitch(fake.played.last()) - kFakeMicPitch) < 30);
        // The rear camera by position, and back to the front one by its id.
        QPointer<VideoTrack> mine = local->publications().last().video;
        auto* cam = qobject_cast<LoopbackCameraTrack*>(mine.data());
        QVERIFY(cam && cam->fromDevice());
        QZ_AWAIT(cam->switchToPosition(false));
        QCOMPARE(cam->deviceID(), QStringLiteral("rear-0"));
        QVERIFY(qz::test::waitUntil([&] {
            const QImage f = remoteFrame(a);
            return closeColour(f.pixelColor(f.width() - 4, f.height() - 4), kFakeRear);
        }));
        QZ_AWAIT(cam->switchToDevice(QStringLiteral("front-0")));
        QCOMPARE(fake.cameraOpenings, (QStringList{"front-0", "rear-0", "front-0"}));
        bool refused = false;
        try {
            QZ_AWAIT(cam->switchToDevice(QStringLiteral("loopback-front")));
        } catch (const RoomException&) {
            refused = true;
        }
        QVERIFY(refused);
    } else {
        // Nothing of the devices was touched.
        QCOMPARE(fake.micsOpened + fake.speakersOpened + fake.camerasOpened, 0);
    }
    QZ_AWAIT(alice->dispose());
    QZ_AWAIT(bob->dispose());
}

// The real module, in a process of its own: nothing of it (nor of Qt Multimedia) is there until a
// call asks for a device with the generated sources not forced.
class MediaDeviceModuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsOnFirstUse() {
        qputenv("MIVORA_DEVICES_MODULE", MIVORA_DEVICES_MODULE_PATH);
        setMediaDevices(nullptr);
        LoopbackRoomClient client;
        {
            GeneratedSwitch generated(true);
            QCOMPARE(QZ_AWAIT(client.videoInputs()).value(0).label, QStringLiteral("Loopback front camera"));
            QVERIFY(!mediaDeviceModuleLoaded());
            QVERIFY(!multimediaMapped());
        }
        GeneratedSwitch generated(false);
        const QList<VideoDevice> cameras = QZ_AWAIT(client.videoInputs());
        QVERIFY(mediaDeviceModuleLoaded());
        QVERIFY(multimediaMapped());
        MediaDevices* devices = mediaDevices();
        QVERIFY(devices);
        // This machine may have cameras; without any, the generated pair stands in.
        if (devices->cameras().isEmpty()) QCOMPARE(cameras.value(1).label, QStringLiteral("Loopback rear camera"));
        else QCOMPARE(cameras.size(), devices->cameras().size());
    }
};

QZ_TEST(MediaDevicesTest)
QZ_TEST(MediaDeviceModuleTest)
#include "media_devices_test.moc"
