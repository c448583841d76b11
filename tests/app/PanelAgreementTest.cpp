// The offline renderer's session and the program's panel must make the same pictures from the
// same configuration and sound: each configuration of a table is applied through the panel's
// real controls and through the session's stand-ins, both run Start's set-up with one seed and
// take the same buffers through the shared buffer path; the working copies, the engines'
// parameters and the pictures must agree.
#include "app/ConfigRecord.h"
#include "app/ProgramWindows.h"
#include "app/Session.h"
#include "tests/common/TestSupport.h"
#include "tests/support/FakeMixer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <vector>

namespace {

TConfigRecord BuiltIn() {
    TConfigRecord r{};
    FillBuiltInConfig(r);
    SetConfigName(r, QStringLiteral("Основная"));
    return r;
}

struct Case {
    const char* name;
    std::function<void(TConfigRecord&)> change;
};

TEST(PanelAndSession, SameConfigurationSamePictures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    FakeMixer fake; // one device without a recording destination: nothing to bind
    fake.devices.resize(1);
    testsupport::MessageBoxCatcher boxes;

    const Case cases[] = {
        {"built-in", [](TConfigRecord&) {}},
        {"ellipses, XVIII, filled, alternation",
         [](TConfigRecord& r) {
             r.FigureKind = fkEllipses;
             r.Symmetry = 10;
             r.FigurePresets[fkEllipses].Filled = 1;
             r.Alternation = 1;
             r.PatternTime = 2;
             r.Sensitivity = 4;
             r.Overlap = 30;
         }},
        {"curves with 8 nodes, fixed width",
         [](TConfigRecord& r) {
             r.FigureKind = fkCurves;
             r.FigurePresets[fkCurves] = {0, 1, {}, 40, 8, 5};
             r.FixedLineWidth = 1;
             r.LineWidth = 20;
             r.Symmetry = 6;
         }},
        {"damaged values",
         [](TConfigRecord& r) {
             r.FigureKind = 77;
             r.Symmetry = -4;
             r.Sensitivity = 99;
             r.Overlap = -1;
             r.PatternTime = 100000;
             r.LineWidth = 0;
             r.FullScreen = 0;
             r.Alternation = 3;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConfigRecord record = BuiltIn();
        c.change(record);

        QFile::remove(QStringLiteral("LMT.cng"));
        ProgramWindows forms;
        ControlPanel& panel = forms.panel;
        panel.show(); // the panel's own start-up, the built-in configuration applied
        panel.Store.ConfigList.AddRecord(record);
        panel.CurrentConfigIndex = panel.Store.ConfigList.Count() - 1;
        panel.ApplyConfig();

        TSession session(forms.patternWindow.Picture.width(), forms.patternWindow.Picture.height(),
                         BuiltIn());
        session.ApplyConfig(BuiltIn()); // as the panel's start-up did
        session.ApplyConfig(record);

        EXPECT_EQ(
            std::memcmp(&panel.CurrentConfig, &session.Host.CurrentConfig, sizeof(TConfigRecord)),
            0);
        EXPECT_EQ(panel.AlternationOn(), session.Host.AlternationOn());
        EXPECT_EQ(panel.FixedLineWidthOn(), session.Host.FixedLineWidthOn());
        EXPECT_EQ(panel.MaxLineWidth(), session.Host.MaxLineWidth());

        // One program-wide generator: the two runs go one after the other, each seeded alike.
        auto sound = [](int n, std::vector<int16_t>& out) {
            uint32_t x = 7u + 977u * static_cast<uint32_t>(n);
            for (int16_t& s : out) {
                x = x * 1664525u + 1013904223u;
                s = static_cast<int16_t>(n % 7 == 0 ? 0 : int32_t(x >> 16) - 32768);
            }
        };
        constexpr int kBuffers = 150;
        std::vector<int16_t> buffer(kBufferSamples);
        TPatternEngine& a = forms.patternWindow.Engine;
        BeginSession(a, panel.Analysis, 99);
        a.FormShow();
        std::vector<int32_t> panelLevels;
        for (int n = 0; n < kBuffers; ++n) {
            sound(n, buffer);
            CountBuffer(panel, panel.Analysis, buffer.data());
            MakeFrame(a, panel.Analysis);
            panelLevels.push_back(panel.Analysis.Level);
        }
        TPatternEngine& b = session.Engine;
        session.Start(99);
        std::vector<int32_t> sessionLevels;
        for (int n = 0; n < kBuffers; ++n) {
            sound(n, buffer);
            session.TakeBuffer(buffer.data());
            sessionLevels.push_back(session.Host.Analysis.Level);
        }
        EXPECT_EQ(panelLevels, sessionLevels);
        EXPECT_EQ(a.Kind, b.Kind);
        EXPECT_EQ(a.SymmetryOrder, b.SymmetryOrder);
        EXPECT_EQ(a.Overlap, b.Overlap);
        EXPECT_EQ(a.Threshold, b.Threshold);
        EXPECT_EQ(a.Nodes, b.Nodes);
        EXPECT_EQ(a.Filled, b.Filled);
        EXPECT_EQ(a.Closed, b.Closed);
        EXPECT_EQ(panel.AlternationTicks(), session.Host.AlternationTickCount);
        EXPECT_TRUE(forms.patternWindow.Picture == session.Picture);
        panel.close();
    }
    QDir::setCurrent(previous);
}

} // namespace
