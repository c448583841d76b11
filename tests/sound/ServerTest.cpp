// The capture component and the renderer's --capture against a real sound server, each test
// once on a private PulseAudio and once on a private PipeWire; test signals are played into the
// server's null sink with paplay.
#include "platform/GlobalMemory.h"
#include "platform/Mixer.h"
#include "platform/WaveIn.h"
#include "sound/WaveChannel.h"
#include "tests/common/TestSound.h"
#include "tests/common/TestSupport.h"
#include "tests/sound/CaptureSession.h"
#include "tests/sound/OnServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <set>
#include <vector>

namespace {

using testsupport::MessageBoxCatcher;
using testsupport::PumpUntil;

using servertest::OnServer;
using servertest::Text;

class Capture : public OnServer {};
ON_BOTH_SERVERS(Capture);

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

// Every sample clearly high or low: the square wave fills the whole copy.
bool AllLoud(const std::array<int16_t, 512>& samples, int floor) {
    for (int16_t s : samples)
        if (s > -floor && s < floor) return false;
    return true;
}

// The panel's peak: the largest non-negative sample.
int Peak(const std::array<int16_t, 512>& samples) {
    return std::max<int>(0, *std::max_element(samples.begin(), samples.end()));
}

// The crossings of each buffer's copy, counted as the panel counts them: in the order they
// arrived, the armed state running on from one copy to the next.
std::vector<int> AllCrossings(const std::vector<CapturedBuffer>& buffers) {
    std::vector<int> out;
    bool armed = true;
    for (const CapturedBuffer& b : buffers) out.push_back(Crossings(b.samples, armed));
    return out;
}

// A stretch of silence in the copy, longer than any period of the test signals: the server
// played silence for a moment because the player's stream missed its turn (a loaded machine
// starves the server's processes now and then), so the copy holds only part of the signal.
bool HasGap(const std::array<int16_t, 512>& samples) {
    constexpr int kLongerThanAPeriod = 40;
    int quiet = 0;
    for (int16_t s : samples) {
        quiet = s > -256 && s < 256 ? quiet + 1 : 0;
        if (quiet >= kLongerThanAPeriod) return true;
    }
    return false;
}

// The buffers of the steady signal: loud, with loud neighbours (the first and the last buffers
// of a sound hold part of it), and no gap of silence.
std::vector<size_t> Steady(const std::vector<CapturedBuffer>& buffers) {
    std::vector<size_t> out;
    for (size_t i = 1; i + 1 < buffers.size(); ++i)
        if (Peak(buffers[i - 1].samples) > 1000 && Peak(buffers[i].samples) > 1000 &&
            Peak(buffers[i + 1].samples) > 1000 && !HasGap(buffers[i].samples))
            out.push_back(i);
    return out;
}

TEST_P(Capture, SquareWaveArrivesAsFullBuffersWithItsCrossings) {
    ASSERT_TRUE(server->Running());
    const QString wav = Wav("square.wav");
    ASSERT_TRUE(testsupport::WriteSquareWav(wav, 8000, 20, 4.0));
    MessageBoxCatcher boxes;
    const int blocksBefore = LiveGlobalBlocks();
    WaveCapture capture;
    CaptureSession session(capture);
    auto player = server->Play(wav);

    session.Start();
    ASSERT_TRUE(PumpUntil([&] { return session.opens == 1; }));
    // Enough buffers of the wave alone, or the player finished.
    ASSERT_TRUE(PumpUntil([&] { return Steady(session.buffers).size() >= 45; }, 10000))
        << Steady(session.buffers).size() << " of " << session.buffers.size();
    session.End();
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore + 4);
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    EXPECT_EQ(session.eventsBeforeClose, session.dataEvents);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join("|").toStdString();

    // Double buffering 1, 2, 1, 2 ...
    const auto& bufs = session.buffers;
    ASSERT_GE(bufs.size(), 45u);
    for (size_t i = 2; i < bufs.size(); ++i) EXPECT_EQ(bufs[i].index, bufs[i - 2].index) << i;
    // Each one full: 2940 bytes.
    for (const auto& b : bufs) EXPECT_EQ(b.bytesRecorded, 2940u);
    EXPECT_NE(bufs[0].index, bufs[1].index);
    // About thirty a second (1470 samples each at 44100 Hz).
    const double seconds = (bufs.back().arrivalNs - bufs.front().arrivalNs) / 1e9;
    const double rate = (bufs.size() - 1) / seconds;
    EXPECT_GT(rate, 25.0);
    EXPECT_LT(rate, 35.0);
    // A square wave of period 20 rises 25 or 26 times in 512 samples, once more when a copy
    // starts high with the counter armed by the copy before. Unchanged (PulseAudio),
    // every sample is +-8000; resampled (PipeWire), the edges are smoothed and ring, up to a
    // fifth above the wave and down toward zero where a sample falls on an edge.
    const std::vector<int> crossings = AllCrossings(bufs);
    int checked = 0;
    for (size_t i : Steady(bufs)) {
        ++checked;
        EXPECT_TRUE(crossings[i] >= 25 && crossings[i] <= 27) << crossings[i];
        if (Exact()) {
            EXPECT_TRUE(AllLoud(bufs[i].samples, 7000)) << i;
            EXPECT_EQ(Peak(bufs[i].samples), 8000);
        } else {
            EXPECT_NEAR(Peak(bufs[i].samples), 8000 * 1.1, 8000 * 0.15);
        }
    }
    EXPECT_GE(checked, 45);
    player->kill();
    player->waitForFinished();
}

// A stereo sine (period 40 samples) with amplitude left on the left and right on the right.
std::vector<int16_t> StereoSine(int left, int right, double seconds) {
    const auto frames = static_cast<size_t>(seconds * 44100);
    std::vector<int16_t> out;
    out.reserve(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const double s = std::sin(2 * M_PI * static_cast<double>(i % 40) / 40);
        out.push_back(static_cast<int16_t>(std::lround(left * s)));
        out.push_back(static_cast<int16_t>(std::lround(right * s)));
    }
    return out;
}

// The panel's activity of one copy: (peak shr 7) x crossings shr 5.
int Activity(int peak, int crossings) {
    return ((peak >> 7) * crossings) >> 5;
}

// The source is stereo: the component records it as it is and mixes it to mono as the renderer
// mixes a stereo file, (L + R) div 2, whichever server mixes. (A server asked for mono mixes in
// its own way: PulseAudio takes the mean, PipeWire adds the channels at 0.707 each, which read
// about 40 % louder.) Each amplitude puts the mono peak in the middle of a step of the level's
// peak shr 7, so the resampled sound of PipeWire lands on the same step.
TEST_P(Capture, StereoIsMixedToMonoAsTheRendererMixesIt) {
    struct Case {
        const char* name;
        int left, right, monoPeak;
    };
    const Case cases[] = {
        {"left only", 8064, 0, 4032},
        {"both alike", 4032, 4032, 4032},
        {"left louder", 8064, 4096, 6080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = Wav("stereo.wav");
        ASSERT_TRUE(testsupport::WriteWav(wav, StereoSine(c.left, c.right, 4.0), 2));
        MessageBoxCatcher boxes;
        WaveCapture capture;
        CaptureSession session(capture);
        auto player = server->Play(wav);
        session.Start();
        ASSERT_TRUE(PumpUntil([&] { return Steady(session.buffers).size() >= 20; }, 10000))
            << Steady(session.buffers).size() << " of " << session.buffers.size();
        session.End();
        ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
        player->kill();
        player->waitForFinished();
        EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join("|").toStdString();
        // A sine of period 40 rises 12 or 13 times in 512 samples, once more when a copy starts
        // high with the counter armed by the copy before; its peak is in every copy.
        std::set<int> activities;
        for (int n : {12, 13, 14}) activities.insert(Activity(c.monoPeak, n));
        const std::vector<int> all = AllCrossings(session.buffers);
        for (size_t i : Steady(session.buffers)) {
            const int peak = Peak(session.buffers[i].samples);
            const int crossings = all[i];
            if (Exact())
                EXPECT_EQ(peak, c.monoPeak);
            else
                EXPECT_NEAR(peak, c.monoPeak, c.monoPeak / 100 + 2);
            EXPECT_EQ(peak >> 7, c.monoPeak >> 7) << peak;
            EXPECT_TRUE(crossings >= 12 && crossings <= 14) << crossings;
            EXPECT_TRUE(activities.count(Activity(peak, crossings))) << peak << " " << crossings;
        }
    }
}

// A server that does not answer when the session starts: the open and the start return without
// waiting for it (a wait would end in a timeout box), the mixer answers from what the server
// last told, and once the server answers again the stream is made and the buffers come.
TEST_P(Capture, ServerThatDoesNotAnswerAtTheStartIsTakenWhenItAnswers) {
    MessageBoxCatcher boxes;
    ASSERT_TRUE(PumpUntil([] { return mixerGetNumDevs() == 1; }));
    WaveCapture capture;
    CaptureSession session(capture);
    server->Freeze(true);
    session.Start();
    const bool openedWhileFrozen = PumpUntil([&] { return session.opens == 1; });
    const bool mixerWhileFrozen = mixerGetNumDevs() == 1;
    const size_t buffersWhileFrozen = session.buffers.size();
    const QStringList boxesWhileFrozen = boxes.texts();
    server->Freeze(false);
    EXPECT_TRUE(openedWhileFrozen);
    EXPECT_TRUE(mixerWhileFrozen);
    EXPECT_EQ(buffersWhileFrozen, 0u);
    EXPECT_TRUE(boxesWhileFrozen.isEmpty()) << boxesWhileFrozen.join('|').toStdString();
    ASSERT_TRUE(PumpUntil([&] { return session.buffers.size() >= 5; }, 10000));
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join('|').toStdString();
}

TEST_P(Capture, NoServerFailsTheOpenWithTheServersText) {
    MessageBoxCatcher boxes;
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + Wav("no-such-socket")).toUtf8());
    WaveCapture capture;
    CaptureSession session(capture);
    QElapsedTimer t;
    t.start();
    session.Start();
    const qint64 ms = t.elapsed();
    session.End();
    qputenv("PULSE_SERVER", saved);
    EXPECT_LT(ms, 3000);
    ASSERT_FALSE(boxes.texts().isEmpty());
    EXPECT_EQ(boxes.texts().front(),
              TWaveChannel::ErrorMessage(false, Text(WaveServerError(kServerConnectionRefused))));
    QCoreApplication::processEvents();
    EXPECT_EQ(session.opens, 0);
}

// A server that stops answering while recording: the buffers stop coming, and the end of the
// session neither hangs nor shows anything; the close event still frees the buffers.
TEST_P(Capture, ServerThatStopsAnsweringWhileRecordingLetsTheSessionEnd) {
    MessageBoxCatcher boxes;
    const int blocksBefore = LiveGlobalBlocks();
    WaveCapture capture;
    CaptureSession session(capture);
    session.Start();
    ASSERT_TRUE(PumpUntil([&] { return session.buffers.size() >= 3; }));
    server->Freeze(true);
    QElapsedTimer t;
    t.start();
    session.End();
    const qint64 endMs = t.elapsed();
    const bool closed = PumpUntil([&] { return session.closes == 1; });
    server->Freeze(false);
    ASSERT_TRUE(closed);
    EXPECT_LT(endMs, 1000);
    EXPECT_EQ(session.eventsBeforeClose, session.dataEvents);
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join("|").toStdString();
}

#ifdef LUMITONE_RENDER
class Render : public OnServer {};
ON_BOTH_SERVERS(Render);

struct RenderRun {
    int exitCode = -1;
    QStringList lines;
    QString err;
};

RenderRun RunRender(const QStringList& args,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    const testsupport::ProcessResult p =
        testsupport::RunProcess(QStringLiteral(LUMITONE_RENDER), args, 30000, env);
    RenderRun r;
    r.exitCode = p.exitCode;
    r.lines = p.out.split('\n', Qt::SkipEmptyParts);
    r.err = p.err;
    return r;
}

TEST_P(Render, CaptureListensThroughTheComponentAndDrawsFrames) {
    const QString wav = Wav("render-square.wav");
    ASSERT_TRUE(testsupport::WriteSquareWav(wav, 8000, 20, 6.0));
    auto player = server->Play(wav);
    const QString frames = Wav("frames");
    const RenderRun r = RunRender(
        {QStringLiteral("--capture"), QStringLiteral("2"), QStringLiteral("--seed"),
         QStringLiteral("7"), QStringLiteral("--size"), QStringLiteral("64x48"),
         QStringLiteral("--frames"), frames, QStringLiteral("--every"), QStringLiteral("10")});
    player->kill();
    player->waitForFinished();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 60);
    const QRegularExpression line(QStringLiteral("^buffer (\\d+) level (\\d+) crossings (\\d+)$"));
    int square = 0;
    for (int i = 0; i < r.lines.size(); ++i) {
        const auto m = line.match(r.lines[i]);
        ASSERT_TRUE(m.hasMatch()) << r.lines[i].toStdString();
        EXPECT_EQ(m.captured(1).toInt(), i + 1);
        EXPECT_GE(m.captured(2).toInt(), 2);
        const int c = m.captured(3).toInt();
        // The signal's buffers give 25 to 27 crossings (27 when a copy starts high, armed).
        if (c >= 25 && c <= 27) ++square;
    }
    EXPECT_GE(square, 30);
    const QStringList written = QDir(frames).entryList({QStringLiteral("frame-*.png")});
    EXPECT_EQ(written.size(), 6);
    EXPECT_TRUE(written.contains(QStringLiteral("frame-000060.png")));
    EXPECT_EQ(QImage(QDir(frames).filePath(QStringLiteral("frame-000060.png"))).size(),
              QSize(64, 48));
}

// The renderer listening to a stereo sound gives the levels it gives for the same WAV file.
TEST_P(Render, CaptureGivesTheLevelsOfTheSameWavFile) {
    const QString wav = Wav("render-stereo.wav");
    ASSERT_TRUE(testsupport::WriteWav(wav, StereoSine(8064, 0, 6.0), 2));
    const RenderRun file = RunRender({wav});
    ASSERT_EQ(file.exitCode, 0) << file.err.toStdString();
    const QRegularExpression line(QStringLiteral("^buffer \\d+ level (\\d+) crossings (\\d+)$"));
    std::set<int> fileLevels;
    for (int i = 2; i + 1 < file.lines.size(); ++i) // the first smooths with an empty slot
        fileLevels.insert(line.match(file.lines[i]).captured(1).toInt());
    ASSERT_FALSE(fileLevels.empty());
    auto player = server->Play(wav);
    const RenderRun live = RunRender({QStringLiteral("--capture"), QStringLiteral("3")});
    player->kill();
    player->waitForFinished();
    ASSERT_EQ(live.exitCode, 0) << live.err.toStdString();
    // A level is the mean of two buffers: both must hold the steady sine.
    int steady = 0;
    bool previous = false;
    for (const QString& l : live.lines) {
        const auto m = line.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        const int crossings = m.captured(2).toInt();
        const bool sine = crossings >= 12 && crossings <= 14;
        if (sine && previous) {
            ++steady;
            EXPECT_TRUE(fileLevels.count(m.captured(1).toInt())) << l.toStdString();
        }
        previous = sine;
    }
    EXPECT_GE(steady, 40);
}

// Messages after the capture (here: the configuration cannot be written) still reach standard
// error; the capture's own message handling has ended with it. The target's folder is there
// when the render checks it and goes away while the capture runs. The sanitizer is told to
// catch a use of the ended capture's stack.
TEST_P(Render, MessagesAfterTheCaptureStillReachStandardError) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=1"));
    const QString folder = Wav("vanishing"), frames = Wav("vanishing-frames");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("saved.cng"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LUMITONE_RENDER),
            {QStringLiteral("--capture"), QStringLiteral("1"), QStringLiteral("--size"),
             QStringLiteral("32x24"), QStringLiteral("--frames"), frames,
             QStringLiteral("--save-config"), target});
    // The first frame shows that the capture runs, so the outputs have been checked.
    const QString first = QDir(frames).filePath(QStringLiteral("frame-000001.png"));
    ASSERT_TRUE(PumpUntil([&] { return QFile::exists(first); }, 10000));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
    EXPECT_EQ(lines.size(), 30);
    EXPECT_TRUE(err.contains(target)) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Cannot open the program's configuration file")))
        << err.toStdString();
}

TEST_P(Render, CaptureWithoutAServerPrintsItsTextAndExitsWith2) {
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + Wav("no-such-socket")).toUtf8());
    const RenderRun r = RunRender({QStringLiteral("--capture"), QStringLiteral("1")});
    qputenv("PULSE_SERVER", saved);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_TRUE(r.err.contains(Text(WaveServerError(kServerConnectionRefused))))
        << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString(); // one message, not one per call
    const RenderRun both =
        RunRender({QStringLiteral("--capture"), QStringLiteral("1"), Wav("x.wav")});
    EXPECT_EQ(both.exitCode, 2);
    const RenderRun bad = RunRender({QStringLiteral("--capture"), QStringLiteral("0")});
    EXPECT_EQ(bad.exitCode, 2);
}
#endif

// Kills the server, then starts a fresh one for the tests that follow.
TEST_P(Capture, ServerKilledWhileRecordingShowsOneBox) {
    MessageBoxCatcher boxes;
    const int blocksBefore = LiveGlobalBlocks();
    WaveCapture capture;
    CaptureSession session(capture);
    session.Start();
    ASSERT_TRUE(PumpUntil([&] { return session.buffers.size() >= 5; }));
    server->Stop(SIGKILL);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.shown().isEmpty(); }));
    const QString lost = boxes.texts().front();
    // Whatever else the loss causes arrives before the close event and would show here.
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_EQ(boxes.texts(), QStringList{lost});
    EXPECT_EQ(lost, TWaveChannel::ErrorMessage(false,
                                               Text(WaveServerError(kServerConnectionTerminated))));
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    // With no server there is no mixer either, once the mixer's own connection has seen the
    // server go (it learns that on its own thread, maybe after the capture did); a new server is
    // found again.
    EXPECT_TRUE(PumpUntil([] { return mixerGetNumDevs() == 0; }));
    ASSERT_TRUE(server->Start()) << server->why().toStdString();
    EXPECT_TRUE(PumpUntil([] { return mixerGetNumDevs() == 1; }, 10000));
}

} // namespace
