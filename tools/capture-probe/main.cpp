// capture-probe [--server pulseaudio|pipewire] [SECONDS]: starts a private sound server (PulseAudio
// unless told otherwise), plays a square wave into it, records it through the capture as a
// session does for SECONDS (10 by default) and prints the buffers a second, the spread of their
// arrival intervals, the sound thread's CPU time and wake-ups, and the time from Start to the
// first buffer.
#include "sound/WaveCapture.h"
#include "tests/common/TestSound.h"
#include "tests/common/TestSupport.h"
#include "tests/testserver/PrivateServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

// What the scheduler has counted for one thread so far.
struct ThreadUse {
    double cpuSeconds = 0;  // time on a CPU (schedstat, nanoseconds)
    double tickSeconds = 0; // user + system time (stat, in clock ticks)
    long long wakeUps = 0;  // context switches, voluntary and not
};

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The sum over the threads of this process named name.
ThreadUse ThreadsNamed(const QString& name) {
    ThreadUse use;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString& tid :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString task = QStringLiteral("/proc/self/task/") + tid;
        if (ReadText(task + QStringLiteral("/comm")).trimmed() != name) continue;
        use.cpuSeconds +=
            ReadText(task + QStringLiteral("/schedstat")).section(' ', 0, 0).toDouble() / 1e9;
        const QString stat = ReadText(task + QStringLiteral("/stat"));
        const QStringList f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        // Fields 14 and 15 of stat (utime, stime) are 12 and 13 after the name.
        if (f.size() > 13) use.tickSeconds += (f[11].toDouble() + f[12].toDouble()) / ticks;
        for (const QString& line : ReadText(task + QStringLiteral("/status")).split('\n'))
            if (line.contains(QStringLiteral("ctxt_switches:")))
                use.wakeUps += line.section(':', 1).trimmed().toLongLong();
    }
    return use;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SoundServer kind = SoundServer::PulseAudio;
    double seconds = 10.0;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--server") && i + 1 < args.size()) {
            if (!ParseSoundServer(args[++i], &kind)) {
                std::fprintf(stderr, "capture-probe: --server is pulseaudio or pipewire\n");
                return 2;
            }
        } else {
            seconds = args[i].toDouble();
        }
    }
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: capture-probe [--server pulseaudio|pipewire] [SECONDS]\n");
        return 2;
    }
    SetMessageBoxHook([](const QString& text, MessageKind) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });
    PrivateServer server(kind);
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.why()));
        return 1;
    }
    const QString wav = QDir(server.Folder()).filePath(QStringLiteral("probe.wav"));
    testsupport::WriteSquareWav(wav, 8000, 20, seconds + 3);
    auto player = server.Play(wav);

    // Each buffer's arrival, in nanoseconds since the start.
    WaveCapture capture;
    std::vector<int64_t> arrivals;
    arrivals.reserve(size_t((seconds + 10) * 30));
    bool closed = false;
    QElapsedTimer sinceStart;
    QObject::connect(&capture, &WaveCapture::bufferReady,
                     [&] { arrivals.push_back(sinceStart.nsecsElapsed()); });
    QObject::connect(&capture, &WaveCapture::closed, [&] { closed = true; });
    sinceStart.start();
    capture.start();
    if (!testsupport::PumpUntil([&] { return !arrivals.empty(); }, 5000)) {
        std::fprintf(stderr, "capture-probe: no sound arrived within 5 seconds\n");
        return 1;
    }
    const double firstMs = sinceStart.nsecsElapsed() / 1e6;
    const QString thread = QStringLiteral("lumitone-pulse");
    const ThreadUse use0 = ThreadsNamed(thread);
    const size_t first = arrivals.size() - 1;
    const int64_t t0 = arrivals.back();
    testsupport::PumpUntil([&] { return (arrivals.back() - t0) >= int64_t(seconds * 1e9); },
                           int(seconds * 1000) + 5000);
    const ThreadUse use1 = ThreadsNamed(thread);
    const int64_t t1 = arrivals.back();
    capture.stop();
    testsupport::PumpUntil([&] { return closed; }, 5000);
    player->kill();
    player->waitForFinished();

    std::vector<double> gaps;
    for (size_t i = first + 1; i < arrivals.size(); ++i)
        gaps.push_back((arrivals[i] - arrivals[i - 1]) / 1e6);
    const double span = (t1 - t0) / 1e9;
    if (gaps.empty() || span <= 0) {
        std::fprintf(stderr, "capture-probe: only one buffer arrived\n");
        return 1;
    }
    double mean = 0, var = 0;
    for (double g : gaps) mean += g;
    mean /= gaps.size();
    for (double g : gaps) var += (g - mean) * (g - mean);
    const double sd = std::sqrt(var / gaps.size());
    const auto [mn, mx] = std::minmax_element(gaps.begin(), gaps.end());
    // The intervals to the nearest millisecond, the most frequent first.
    std::map<long, int> counts;
    for (double g : gaps) ++counts[std::lround(g)];
    std::vector<std::pair<int, long>> common;
    for (const auto& [ms, n] : counts) common.emplace_back(n, ms);
    std::sort(common.rbegin(), common.rend());
    std::printf("server: %s\n", SoundServerName(kind));
    std::printf("buffers: %zu in %.3f s = %.2f a second\n", gaps.size(), span, gaps.size() / span);
    std::printf("arrival interval: mean %.3f ms, sd %.3f ms, min %.3f ms, max %.3f ms\n", mean, sd,
                *mn, *mx);
    std::printf("intervals by count:");
    for (size_t i = 0; i < common.size() && i < 6; ++i)
        std::printf(" %ld ms x %d", common[i].second, common[i].first);
    std::printf("\n");
    std::printf("sound thread CPU: %.2f ms a second (schedstat; stat ticks: %.1f ms a second)\n",
                1000 * (use1.cpuSeconds - use0.cpuSeconds) / span,
                1000 * (use1.tickSeconds - use0.tickSeconds) / span);
    std::printf("sound thread wake-ups: %.1f a second\n", (use1.wakeUps - use0.wakeUps) / span);
    std::printf("Start to first buffer: %.1f ms\n", firstMs);
    return 0;
}
