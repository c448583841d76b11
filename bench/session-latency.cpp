// session-latency [--seconds S] [--warmup S] [--wav FILE]
//                 [--preset builtin|xviii-curves|xviii-open-curves|xviii-ellipses]
//                 [--drawing-threads N] [--seed N]:
// a live listening session through the program's real windows (the control panel and the
// pattern window, full screen) on the display it is given, against a private sound server
// playing FILE (a square wave without one). For every frame it takes the time from the moment
// the last sample of the frame's buffer reached this process (the wave-input layer stamps the
// header it hands back) to the end of the screen update of that frame (the pattern window's
// repaint has returned and a round trip to the display server has made sure it was done).
// Prints the median, the 99th percentile and the largest of that time, and of its three parts:
// wake (from the stamp until the user-interface thread takes the buffer's notification), frame
// (from there until the screen update has been sent) and display (from there until the display
// server has done it); for the slowest 1 % of frames the mean of each part; frames and buffers a
// second, and the CPU time per frame of the whole process and of its threads by their part: the
// user-interface thread, the sound thread (the sound server's main loop), the drawing threads,
// Qt's reader of the display's events, and the rest; and the heap allocations per frame.
// --drawing-threads sets how many threads draw a frame's wide strokes (the engine's own choice
// without it), to tell the drawing's share of the time from the rest. --seed starts the figure
// from the same place and speeds in every run (the program seeds its generator from the clock),
// so that runs of two builds draw alike figures. Not a test: it prints figures.
#include "app/ProgramWindows.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "platform/SharedPicture.h"
#include "sound/WaveChannel.h"
#include "tests/app/HeapCounter.h"
#include "tests/common/TestSound.h"
#include "tests/testserver/PrivateServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What is measured of the program's frames and buffers.
struct Timing {
    // The stamps of the buffers being made into frames, innermost last: a buffer handled
    // inside the previous one's frame makes its frame first.
    std::vector<uint32_t> Stamps;
    // When the user-interface thread took each of those notifications, in step with Stamps.
    std::vector<uint32_t> Taken;
    std::vector<uint32_t> Latencies;
    // The parts of each measured latency, in step with Latencies.
    std::vector<uint32_t> Wakes, FrameParts, DisplayParts;
    bool Measuring = false;
    long Frames = 0;
    long Buffers = 0;
};

// CPU seconds of this process's threads by part, from the scheduler's own account of each
// thread (nanoseconds). A thread is told by its name: the drawing threads keep the program's.
std::map<std::string, double> ThreadSeconds() {
    std::map<std::string, double> parts;
    const QString self = QString::number(getpid());
    const std::string program = [] {
        std::ifstream f("/proc/self/comm");
        std::string n;
        std::getline(f, n);
        return n;
    }();
    for (const QString& tid :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::string base = "/proc/self/task/" + tid.toStdString();
        std::ifstream commFile(base + "/comm"), statFile(base + "/schedstat");
        std::string comm;
        std::getline(commFile, comm);
        double ns = 0;
        statFile >> ns;
        std::string part = "other";
        if (tid == self)
            part = "ui";
        else if (comm == "lumitone-pulse")
            part = "sound";
        else if (comm == program)
            part = "drawing";
        else if (comm == "QXcbEventQueue")
            part = "x events";
        parts[part] += ns * 1e-9;
    }
    return parts;
}

double Percentile(std::vector<uint32_t> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i] / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    double seconds = 30, warmup = 3;
    int drawingThreads = 0;
    long long seed = -1;
    QString wav, preset = QStringLiteral("builtin");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds")) seconds = args[i + 1].toDouble();
        if (args[i] == QLatin1String("--warmup")) warmup = args[i + 1].toDouble();
        if (args[i] == QLatin1String("--wav")) wav = args[i + 1];
        if (args[i] == QLatin1String("--preset")) preset = args[i + 1];
        if (args[i] == QLatin1String("--drawing-threads")) drawingThreads = args[i + 1].toInt();
        if (args[i] == QLatin1String("--seed")) seed = args[i + 1].toLongLong();
    }
    SetMessageBoxHook([](const QString& text, MessageKind) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });
    PrivateServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.why()));
        return 1;
    }
    if (wav.isEmpty()) {
        wav = QDir(server.Folder()).filePath(QStringLiteral("tone.wav"));
        testsupport::WriteSquareWav(wav, 8000, 98, seconds + warmup + 5);
    }
    auto player = server.Play(wav);
    // The configuration file is read from and written to the working folder.
    QTemporaryDir work;
    QDir::setCurrent(work.path());

    ProgramWindows forms;
    ControlPanel& panel = forms.panel;
    Timing f;
    // The end of each frame's screen update: the pattern window has sent the frame's update (it
    // is told first), and the display server has done it: the answer to a request sent after
    // the update on the connection that carried it (the shared picture's, when the window shows
    // the picture from there).
    QObject::connect(&forms.session, &PatternSession::frameDrawn, [&] {
        const uint32_t sent = WaveInClockMicros();
        SharedPicture* shared = forms.session.sharedPicture();
        if (shared && forms.patternWindow.paintsOnScreen())
            shared->waitUntilRead();
        else
            QGuiApplication::sync();
        if (f.Measuring && !f.Stamps.empty()) {
            const uint32_t done = WaveInClockMicros();
            f.Latencies.push_back(done - f.Stamps.back());
            f.Wakes.push_back(f.Taken.back() - f.Stamps.back());
            f.FrameParts.push_back(sent - f.Taken.back());
            f.DisplayParts.push_back(done - sent);
        }
        ++f.Frames;
    });
    panel.show();
    if (preset == QLatin1String("xviii-curves") || preset == QLatin1String("xviii-open-curves") ||
        preset == QLatin1String("xviii-ellipses")) {
        // Set on the controls as a user would: curves, closed (open; or ellipse outlines),
        // trail 100, fixed width 20, XVIII.
        if (preset == QLatin1String("xviii-ellipses")) {
            panel.onFigurePressed(panel.ellipsesButton);
            panel.filledCheck->setChecked(false);
        } else {
            panel.onFigurePressed(panel.curvesButton);
            panel.closedCheck->setChecked(preset == QLatin1String("xviii-curves"));
        }
        panel.trailSpin->setValue(100);
        panel.fixedWidthCheck->setChecked(true);
        panel.lineWidthSpin->setValue(20);
        panel.onSymmetryPressed(panel.orderXVIIIButton);
    }
    panel.fullScreenCheck->setChecked(true); // full screen
    if (drawingThreads > 0) forms.session.Engine.SetDrawingThreads(drawingThreads);
    if (seed >= 0) {
        QObject::connect(&forms.session, &PatternSession::started, [&forms, seed] {
            RandSeed(static_cast<uint64_t>(seed));
            forms.session.Engine.ApplySettings();
        });
    }

    // Each buffer's stamp is taken from its header before the session handles it (a filter
    // sees the notification first) and dropped after (the last slot of the component's signal).
    TWaveChannel& channel = *forms.session.capture();
    struct StampFilter : QObject {
        Timing* timing = nullptr;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != WaveMessageEvent::EventType()) return false;
            const auto* m = static_cast<WaveMessageEvent*>(e);
            if (m->message != MM_WIM_DATA) return false;
            const auto* h = reinterpret_cast<const WAVEHDR*>(m->lParam);
            ++timing->Buffers;
            const uint32_t now = WaveInClockMicros();
            timing->Stamps.push_back(h ? h->dwReserved : now);
            timing->Taken.push_back(now);
            return false;
        }
    } stampFilter;
    stampFilter.timing = &f;
    channel.installEventFilter(&stampFilter);
    QObject::connect(&channel, &TWaveChannel::inDataReceived, [&f] {
        f.Stamps.pop_back();
        f.Taken.pop_back();
    });
    for (auto* v : {&f.Latencies, &f.Wakes, &f.FrameParts, &f.DisplayParts})
        v->reserve(size_t((seconds + 1) * 60));

    double cpu0 = 0, ui0 = 0, cpu1 = 0, ui1 = 0;
    std::map<std::string, double> parts0, parts1;
    long long heap0 = 0, heap1 = 0;
    long frames0 = 0, buffers0 = 0, frames1 = 0, buffers1 = 0;
    QElapsedTimer wall;
    qint64 wall1 = 0;
    QTimer::singleShot(int(warmup * 1000), [&] {
        f.Measuring = true;
        cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        ui0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        parts0 = ThreadSeconds();
        heap0 = HeapAllocations();
        frames0 = f.Frames;
        buffers0 = f.Buffers;
        wall.start();
    });
    QTimer::singleShot(int((warmup + seconds) * 1000), [&] {
        f.Measuring = false;
        cpu1 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        ui1 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        heap1 = HeapAllocations();
        parts1 = ThreadSeconds();
        frames1 = f.Frames;
        buffers1 = f.Buffers;
        wall1 = wall.elapsed();
        forms.patternWindow.close(); // the session's end, as Esc
    });
    QTimer::singleShot(0, [&] { panel.onStartReleased(); });
    // Start's modal showing returns when the pattern window has closed; then the program ends.
    QTimer::singleShot(int((warmup + seconds) * 1000) + 200, [&] { panel.close(); });
    app.exec();
    player->kill();
    player->waitForFinished(3000);

    const double s = double(wall1) / 1000.0;
    const double frames = double(frames1 - frames0);
    if (s <= 0 || frames <= 0) {
        std::fprintf(stderr, "no frames were measured\n");
        return 1;
    }
    std::printf("preset %s, screen %dx%d, %.1f s measured, %s drawing threads, seed %s\n",
                qPrintable(preset), forms.session.Picture.width(), forms.session.Picture.height(),
                s, drawingThreads > 0 ? qPrintable(QString::number(drawingThreads)) : "default",
                seed >= 0 ? qPrintable(QString::number(seed)) : "from the clock");
    std::printf("frames/s %.2f  buffers/s %.2f\n", frames / s, double(buffers1 - buffers0) / s);
    std::printf("sound-to-screen ms: median %.2f  p99 %.2f  max %.2f  (%zu frames)\n",
                Percentile(f.Latencies, 0.5), Percentile(f.Latencies, 0.99),
                Percentile(f.Latencies, 1.0), f.Latencies.size());
    std::printf("  parts ms (median/p99/max): wake %.2f/%.2f/%.2f  frame %.2f/%.2f/%.2f  display "
                "%.2f/%.2f/%.2f\n",
                Percentile(f.Wakes, 0.5), Percentile(f.Wakes, 0.99), Percentile(f.Wakes, 1.0),
                Percentile(f.FrameParts, 0.5), Percentile(f.FrameParts, 0.99),
                Percentile(f.FrameParts, 1.0), Percentile(f.DisplayParts, 0.5),
                Percentile(f.DisplayParts, 0.99), Percentile(f.DisplayParts, 1.0));
    {
        // The slowest 1 % of frames (at least one): which part made them slow.
        std::vector<size_t> order(f.Latencies.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&f](size_t a, size_t b) { return f.Latencies[a] > f.Latencies[b]; });
        const size_t slow = std::max<size_t>(1, order.size() / 100);
        double wake = 0, frame = 0, display = 0;
        for (size_t k = 0; k < slow && k < order.size(); ++k) {
            wake += f.Wakes[order[k]];
            frame += f.FrameParts[order[k]];
            display += f.DisplayParts[order[k]];
        }
        std::printf("  slowest %zu frames, mean ms: wake %.2f  frame %.2f  display %.2f\n", slow,
                    wake / 1000.0 / double(slow), frame / 1000.0 / double(slow),
                    display / 1000.0 / double(slow));
    }
    std::printf("cpu ms/frame: ui thread %.3f  whole process %.3f  (process %.2f %% of a core)\n",
                (ui1 - ui0) * 1000 / frames, (cpu1 - cpu0) * 1000 / frames,
                (cpu1 - cpu0) / s * 100);
    std::printf("cpu ms/frame by thread:");
    for (const char* part : {"ui", "sound", "drawing", "x events", "other"})
        std::printf("  %s %.3f", part, (parts1[part] - parts0[part]) * 1000 / frames);
    std::printf("\nheap allocations/frame %.2f\n", double(heap1 - heap0) / frames);
    return 0;
}
