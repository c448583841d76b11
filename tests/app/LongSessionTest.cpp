// An hour of listening in fast motion: 108 000 buffers (30 a second for an hour) from the
// scripted wave input, as fast as they go, through the real main window and pattern window
// (offscreen): every buffer event, its analysis, frame, screen update and paint. After a warm-up
// the whole path allocates nothing, the frame backlog never grows, resident memory stays flat,
// and the screen still shows exactly the picture at the end.
//
// The executable counts every heap allocation of the process (HeapCounter.h), so it holds this
// test alone. LUMITONE_LONG_SESSION_BUFFERS sets a shorter run for a quick look.
#include "tests/app/HeapCounter.h"
#include "tests/app/SessionRig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPaintEvent>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer holds freed blocks back (up to 256 MB) before reusing them; the window
// system's small blocks of every screen update would fill that and hide what memory really does.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=4";
}
#endif

namespace {

long long ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

TEST(LongSession, AnHourOfBuffersInFastMotion) {
    long long buffers = 108000;
    if (const char* n = std::getenv("LUMITONE_LONG_SESSION_BUFFERS")) buffers = std::atoll(n);
    const long long warmUp = std::min<long long>(3000, buffers / 4);

    SessionRig rig;
    ControlPanel& f = rig.Open();
    // Alternation on with the shortest display time: every kind, symmetry and fill the random
    // patterns choose takes its turn during the run.
    f.alternationCheck->setChecked(true);
    f.patternTimeSpin->setValue(2);

    // Sounds from silence to loud, low and high: quiet, lively and loud frames, all widths.
    std::vector<std::vector<char>> sounds;
    for (int amplitude : {0, 300, 1500, 6000, 20000})
        for (int period : {4, 20, 90})
            sounds.push_back(SessionRig::Square(amplitude, 0, 1470, period));

    PaintCounter counter;
    rig.Pattern().installEventFilter(&counter);
    long long allocationsAfterWarmUp = 0, allocationsAtEnd = 0, paintsAfterWarmUp = 0,
              paintsAtEnd = 0;
    long long residentAfterWarmUp = 0, residentAtEnd = 0;
    int32_t maxBacklogBetweenBuffers = 0;
    long long perScreenUpdate = -1;
    constexpr int kBaselineRepaints = 1000;
    long long handed = 0;
    rig.Session([&] {
        for (long long n = 0; n < buffers; ++n) {
            if (n == warmUp) {
                residentAfterWarmUp = ResidentBytes();
                paintsAfterWarmUp = counter.paints;
                allocationsAfterWarmUp = HeapAllocations();
            }
            rig.Buffer(sounds[static_cast<size_t>(n * 7) % sounds.size()]);
            maxBacklogBetweenBuffers = std::max(maxBacklogBetweenBuffers, f.session().Backlog());
            ++handed;
        }
        allocationsAtEnd = HeapAllocations();
        paintsAtEnd = counter.paints;
        residentAtEnd = ResidentBytes();
        EXPECT_TRUE(rig.Screen() == rig.VisiblePicture());
        // What the window system itself costs to bring one rect of a window to the screen
        // (Qt's widget repaint and backing-store flush make small regions and a painter).
        const long long before = HeapAllocations(), paintsBefore = counter.paints;
        for (int i = 0; i < kBaselineRepaints; ++i)
            rig.Pattern().repaint(QRect(i % 300, i % 200, 1 + i % 400, 1 + i % 300));
        ASSERT_EQ(counter.paints - paintsBefore, kBaselineRepaints);
        const long long total = HeapAllocations() - before;
        ASSERT_EQ(total % kBaselineRepaints, 0) << total;
        perScreenUpdate = total / kBaselineRepaints;
    });
    ASSERT_EQ(handed, buffers);
    const long long frames = buffers - warmUp;
    const long long paints = paintsAtEnd - paintsAfterWarmUp;
    const long long allocations = allocationsAtEnd - allocationsAfterWarmUp;
    std::printf("picture %dx%d, %lld buffers; after the warm-up: %lld frames, %lld screen "
                "updates, %lld allocations (the window system's own: %lld per screen update); "
                "resident %.1f MB after the warm-up, %.1f MB at the end\n",
                rig.Model().Picture.width(), rig.Model().Picture.height(), buffers, frames, paints,
                allocations, perScreenUpdate, residentAfterWarmUp / 1e6, residentAtEnd / 1e6);
    // Capture, analysis, frame and drawing allocate nothing: every allocation of the run is the
    // window system's own cost of a screen update, but for the few times the paint engine grows
    // a buffer it keeps for reuse to a new largest figure (doubling, bounded by the picture).
    const long long beyond = allocations - paints * perScreenUpdate;
    std::printf("allocations beyond the window system's: %lld\n", beyond);
    EXPECT_GE(beyond, 0);
    EXPECT_LE(beyond, 16);
    EXPECT_EQ(maxBacklogBetweenBuffers, 0);
    // Nearly every frame changes the picture and is painted; some draw nothing new on screen.
    EXPECT_GT(paints, frames / 2);
    EXPECT_LT(residentAtEnd - residentAfterWarmUp, 16ll << 20);
    EXPECT_TRUE(rig.boxes.texts().isEmpty()) << rig.boxes.texts().join('\n').toStdString();
}

} // namespace
