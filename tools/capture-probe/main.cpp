// capture-probe [SECONDS]: starts a private sound server, plays a square wave into it, records
// it through TWaveChannel as a session does for SECONDS (10 by default) and prints the buffers
// a second, the spread of their arrival times and the CPU time of the sound thread.
#include "sound/WaveCmp.h"
#include "tests/common/TestSupport.h"
#include "tests/sound/CaptureSession.h"
#include "tests/testserver/PrivateServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// CPU seconds used so far by the threads of this process named name.
double ThreadCpu(const QString& name) {
    double total = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString& tid :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString s = QString::fromUtf8(stat.readAll());
        const QStringList f = s.mid(s.lastIndexOf(')') + 2).split(' ');
        // Fields 14 and 15 of stat (utime, stime) are 12 and 13 after the name.
        if (f.size() > 13) total += (f[11].toDouble() + f[12].toDouble()) / ticks;
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    SetMessageBoxHook([](const QString& text, MessageKind) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });
    PrivateServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.why()));
        return 1;
    }
    const QString wav = QDir(server.Folder()).filePath(QStringLiteral("probe.wav"));
    WriteSquareWav(wav, 8000, 20, seconds + 3);
    auto player = server.Play(wav);

    TWaveChannel channel;
    CaptureSession session(channel);
    session.Start();
    if (!testsupport::PumpUntil([&] { return !session.buffers.empty(); }, 5000)) {
        std::fprintf(stderr, "capture-probe: no sound arrived within 5 seconds\n");
        return 1;
    }
    const double cpu0 = ThreadCpu(QStringLiteral("lumitone-pulse"));
    const size_t first = session.buffers.size() - 1;
    const int64_t t0 = session.buffers.back().arrivalNs;
    testsupport::PumpUntil(
        [&] { return (session.buffers.back().arrivalNs - t0) >= int64_t(seconds * 1e9); },
        int(seconds * 1000) + 5000);
    const double cpu1 = ThreadCpu(QStringLiteral("lumitone-pulse"));
    const int64_t t1 = session.buffers.back().arrivalNs;
    session.End();
    testsupport::PumpUntil([&] { return session.closes == 1; }, 5000);
    player->kill();
    player->waitForFinished();

    std::vector<double> gaps;
    for (size_t i = first + 1; i < session.buffers.size(); ++i)
        gaps.push_back((session.buffers[i].arrivalNs - session.buffers[i - 1].arrivalNs) / 1e6);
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
    std::printf("buffers: %zu in %.3f s = %.2f a second\n", gaps.size(), span, gaps.size() / span);
    std::printf("arrival interval: mean %.3f ms, sd %.3f ms, min %.3f ms, max %.3f ms\n", mean, sd,
                *mn, *mx);
    std::printf("sound thread CPU: %.1f ms a second (%.3f s over %.3f s)\n",
                1000 * (cpu1 - cpu0) / span, cpu1 - cpu0, span);
    return 0;
}
