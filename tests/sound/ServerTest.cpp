// The capture component and the mixer layer against a real sound server: one private server
// (a null sink, its monitor the default source) for the whole run, test signals played into it
// with paplay.
#include "platform/GlobalMemory.h"
#include "platform/WaveIn.h"
#include "sound/WaveCmp.h"
#include "tests/common/TestSupport.h"
#include "tests/sound/CaptureSession.h"
#include "tests/sound/PrivateServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <pulse/def.h>
#include <pulse/error.h>

#include <csignal>

namespace {

using testsupport::MessageBoxCatcher;
using testsupport::PumpUntil;

PrivateServer* server = nullptr;

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        server = new PrivateServer;
        ASSERT_TRUE(server->Start()) << server->why().toStdString();
    }
    void TearDown() override {
        delete server;
        server = nullptr;
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// The upward crossings of the panel's analysis: above 255 when armed counts and disarms, below
// -255 re-arms; the armed state runs on from buffer to buffer.
int Crossings(const std::array<int16_t, 512>& samples, bool& armed) {
    int count = 0;
    for (int16_t s : samples) {
        if (s > 255 && armed) {
            ++count;
            armed = false;
        } else if (s < -255 && !armed) {
            armed = true;
        }
    }
    return count;
}

bool AllLoud(const std::array<int16_t, 512>& samples) {
    for (int16_t s : samples)
        if (s > -7000 && s < 7000) return false;
    return true;
}

QString Wav(const char* name) {
    return QDir(server->Folder()).filePath(QString::fromLatin1(name));
}

TEST(Capture, SquareWaveArrivesAsFullBuffersWithItsCrossings) {
    ASSERT_TRUE(server->Running());
    const QString wav = Wav("square.wav");
    ASSERT_TRUE(WriteSquareWav(wav, 8000, 20, 4.0));
    MessageBoxCatcher boxes;
    const int blocksBefore = LiveGlobalBlocks();
    TWaveChannel channel;
    CaptureSession session(channel);
    auto player = server->Play(wav);

    session.Start();
    ASSERT_TRUE(PumpUntil([&] { return session.opens == 1; }));
    // Enough buffers of pure signal, or the player finished.
    auto loud = [&] {
        int n = 0;
        for (const auto& b : session.buffers) n += AllLoud(b.samples);
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return loud() >= 45; }, 10000))
        << loud() << " of " << session.buffers.size();
    session.End();
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore + 4);
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    EXPECT_EQ(session.eventsBeforeClose, session.dataEvents);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join("|").toStdString();

    // Double buffering 1, 2, 1, 2 ...
    const auto& bufs = session.buffers;
    ASSERT_GE(bufs.size(), 45u);
    for (size_t i = 2; i < bufs.size(); ++i) EXPECT_EQ(bufs[i].data, bufs[i - 2].data) << i;
    EXPECT_NE(bufs[0].data, bufs[1].data);
    // About thirty a second (1470 samples each at 44100 Hz).
    const double seconds = (bufs.back().arrivalNs - bufs.front().arrivalNs) / 1e9;
    const double rate = (bufs.size() - 1) / seconds;
    EXPECT_GT(rate, 25.0);
    EXPECT_LT(rate, 35.0);
    // A square wave of period 20 rises 25 or 26 times in 512 samples.
    bool armed = true;
    int checked = 0;
    for (const auto& b : bufs) {
        const int c = Crossings(b.samples, armed);
        if (!AllLoud(b.samples)) continue;
        ++checked;
        EXPECT_TRUE(c == 25 || c == 26) << c;
        EXPECT_EQ(*std::max_element(b.samples.begin(), b.samples.end()), 8000);
    }
    EXPECT_GE(checked, 45);
    player->kill();
    player->waitForFinished();
}

TEST(Capture, ServerThatDoesNotAnswerFailsTheOpenWithinASecond) {
    MessageBoxCatcher boxes;
    TWaveChannel channel;
    CaptureSession session(channel);
    server->Freeze(true);
    QElapsedTimer t;
    t.start();
    channel.OpenIn();
    const qint64 ms = t.elapsed();
    server->Freeze(false);
    EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(pa_strerror(PA_ERR_TIMEOUT))});
    EXPECT_LT(ms, 3000); // gives up after about a second instead of hanging
    QCoreApplication::processEvents();
    EXPECT_EQ(session.opens, 0);
    // The server works again afterwards.
    channel.OpenIn();
    ASSERT_TRUE(PumpUntil([&] { return session.opens == 1; }));
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_EQ(boxes.texts().size(), 1);
}

TEST(Capture, NoServerFailsTheOpenWithTheServersText) {
    MessageBoxCatcher boxes;
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + Wav("no-such-socket")).toUtf8());
    TWaveChannel channel;
    CaptureSession session(channel);
    QElapsedTimer t;
    t.start();
    session.Start();
    const qint64 ms = t.elapsed();
    session.End();
    qputenv("PULSE_SERVER", saved);
    EXPECT_LT(ms, 3000);
    ASSERT_FALSE(boxes.texts().isEmpty());
    EXPECT_EQ(boxes.texts().front(), QString::fromUtf8(pa_strerror(PA_ERR_CONNECTIONREFUSED)));
    QCoreApplication::processEvents();
    EXPECT_EQ(session.opens, 0);
}

// Last: it kills the server, then starts a fresh one.
TEST(Capture, ServerKilledWhileRecordingShowsOneBox) {
    MessageBoxCatcher boxes;
    const int blocksBefore = LiveGlobalBlocks();
    TWaveChannel channel;
    CaptureSession session(channel);
    session.Start();
    ASSERT_TRUE(PumpUntil([&] { return session.buffers.size() >= 5; }));
    server->Stop(SIGKILL);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.shown().isEmpty(); }));
    const QString lost = boxes.texts().front();
    // Let anything else that would follow arrive before the end of the session.
    const int events = session.dataEvents;
    PumpUntil([&] { return session.dataEvents > events + 2; }, 300);
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_EQ(boxes.texts(), QStringList{lost});
    EXPECT_FALSE(lost.isEmpty());
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    ASSERT_TRUE(server->Start()) << server->why().toStdString();
}

} // namespace
