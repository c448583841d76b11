// The panel is a view of the session model, and the offline renderer runs the same model with
// no view: the two must never drift apart. Each configuration of a table is chosen on the real
// panel of the program and applied to a model without views; every control of the panel must
// show its setting of the model (value, range, enabled state, the pressed buttons), the two
// working copies must be equal byte for byte, and after Start's set-up with one seed and the
// same buffers (the program's through its recording component, the renderer's handed over)
// the engines' parameters and the pictures must agree.
#include "app/ConfigRecord.h"
#include "app/ProgramWindows.h"
#include "sound/WaveChannel.h"
#include "tests/common/TestSupport.h"
#include "tests/support/FakeMixer.h"
#include "tests/support/ScriptedWaveIn.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using Setting = PatternSession::Setting;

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

// What a control shows: its value, its range and whether it takes input.
struct Shown {
    int value, minimum, maximum;
    bool enabled;
    bool operator==(const Shown&) const = default;
};

Shown ShownBy(const ControlPanel& p, Setting s) {
    const auto spin = [](const QSpinBox* b) {
        return Shown{b->value(), b->minimum(), b->maximum(), b->isEnabled()};
    };
    const auto check = [](const QCheckBox* b) {
        return Shown{b->isChecked(), 0, 1, b->isEnabled()};
    };
    const auto slider = [](const PlainTrackBar* b) {
        return Shown{b->Position(), b->Min(), b->Max(), b->isEnabled()};
    };
    const auto pressed = [](TButtonLayer* const* buttons, int first, int last) {
        int down = -1, count = 0;
        for (int i = first; i <= last; ++i)
            if (buttons[i]->Down()) {
                down = i;
                ++count;
            }
        return Shown{count == 1 ? down : -1, first, last, buttons[first]->isEnabled()};
    };
    switch (s) {
    case PatternSession::FigureKind:
        return pressed(p.figureButtons, 0, 5);
    case PatternSession::Symmetry:
        return pressed(p.symmetryButtons, 1, 10);
    case PatternSession::Closed:
        return check(p.closedCheck);
    case PatternSession::Filled:
        return check(p.filledCheck);
    case PatternSession::Trail:
        return spin(p.trailSpin);
    case PatternSession::Nodes:
        return spin(p.nodesSpin);
    case PatternSession::Gradations:
        return spin(p.gradationsSpin);
    case PatternSession::LineWidth:
        return spin(p.lineWidthSpin);
    case PatternSession::FixedWidth:
        return check(p.fixedWidthCheck);
    case PatternSession::Overlap:
        // The number beside the bar shows the same value.
        return Shown{p.overlapValue->text() == QString::number(p.overlapBar->value())
                         ? p.overlapBar->value()
                         : -1,
                     p.overlapBar->minimum(), p.overlapBar->maximum(), p.overlapBar->isEnabled()};
    case PatternSession::Sensitivity:
        return slider(p.sensitivitySlider);
    case PatternSession::RecordingLevel:
        return slider(p.levelSlider);
    case PatternSession::PatternTime:
        return spin(p.patternTimeSpin);
    case PatternSession::FullScreen:
        return check(p.fullScreenCheck);
    case PatternSession::Alternation:
        return check(p.alternationCheck);
    }
    return {};
}

Shown HeldBy(const PatternSession& m, Setting s) {
    return Shown{m.value(s), m.minimum(s), m.maximum(s), m.isEnabled(s)};
}

void ExpectPanelShowsModel(const ControlPanel& panel, const PatternSession& model) {
    for (int s = 0; s < PatternSession::kSettingCount; ++s) {
        const auto setting = static_cast<Setting>(s);
        SCOPED_TRACE(QMetaEnum::fromType<Setting>().valueToKey(s));
        const Shown shown = ShownBy(panel, setting), held = HeldBy(model, setting);
        EXPECT_EQ(shown.value, held.value);
        EXPECT_EQ(shown.minimum, held.minimum);
        EXPECT_EQ(shown.maximum, held.maximum);
        // The buttons take input whatever the kind; the boxes and counts follow it.
        if (setting != PatternSession::FigureKind && setting != PatternSession::Symmetry) {
            EXPECT_EQ(shown.enabled, held.enabled);
        }
    }
}

// One program-wide generator: the two runs go one after the other, each seeded alike.
std::vector<int16_t> Sound(int n) {
    std::vector<int16_t> out(kBufferSamples);
    uint32_t x = 7u + 977u * static_cast<uint32_t>(n);
    for (int16_t& s : out) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<int16_t>(n % 7 == 0 ? 0 : int32_t(x >> 16) - 32768);
    }
    return out;
}

TEST(PanelAndModel, SameConfigurationSameControlsAndPictures) {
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
        {"triangles, closed lines preset, level 9, framed",
         [](TConfigRecord& r) {
             r.FigureKind = fkTriangles;
             r.FigurePresets[fkTriangles] = {1, 1, {}, 3, 6, 2};
             r.FigurePresets[fkLines].Closed = 1;
             r.Dynamics = 9;
             r.FullScreen = 0;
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
             r.Dynamics = -20;
             r.FigurePresets[fkEllipses] = {5, 7, {}, 500, -3, 99};
         }},
    };
    constexpr int kBuffers = 150;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConfigRecord record = BuiltIn();
        c.change(record);

        QFile::remove(QStringLiteral("LMT.cng"));
        ScriptedWaveIn wave;
        ProgramWindows program;
        ControlPanel& panel = program.panel;
        panel.show(); // the panel's own start-up, the built-in configuration applied
        ExpectPanelShowsModel(panel, program.session);
        // The record in the list, chosen on the panel's list box.
        program.session.Store.ConfigList.AddRecord(record);
        panel.configCombo->addItem(ConfigName(record));
        panel.configCombo->setCurrentIndex(1);
        panel.onConfigChosen();
        ASSERT_EQ(program.session.Store.CurrentConfigIndex, 1);
        ExpectPanelShowsModel(panel, program.session);

        PatternSession offline(program.session.Picture.size(), PatternSession::Mode::Offline);
        offline.startUp(false); // as the renderer's start-up: the built-in one applied
        offline.Store.ConfigList.AddRecord(record);
        offline.chooseConfig(1);

        PatternSession& a = program.session;
        EXPECT_EQ(std::memcmp(&a.CurrentConfig, &offline.CurrentConfig, sizeof(TConfigRecord)), 0);
        for (int s = 0; s < PatternSession::kSettingCount; ++s) {
            const auto setting = static_cast<Setting>(s);
            EXPECT_TRUE(HeldBy(a, setting) == HeldBy(offline, setting))
                << QMetaEnum::fromType<Setting>().valueToKey(s);
        }

        std::vector<int32_t> panelLevels, offlineLevels;
        QTimer::singleShot(0, &program.patternWindow, [&] {
            testsupport::PumpUntil(
                [&] { return program.session.capture()->NextInHeader() != nullptr; });
            for (int n = 0; n < kBuffers; ++n) {
                const std::vector<int16_t> sound = Sound(n);
                wave.Feed(
                    std::vector<char>(reinterpret_cast<const char*>(sound.data()),
                                      reinterpret_cast<const char*>(sound.data() + sound.size())));
                QCoreApplication::sendPostedEvents();
                panelLevels.push_back(a.Analysis.Level);
            }
            program.patternWindow.close();
        });
        program.session.start(99);
        offline.start(99);
        for (int n = 0; n < kBuffers; ++n) {
            offline.takeBuffer(Sound(n).data());
            offlineLevels.push_back(offline.Analysis.Level);
        }
        EXPECT_EQ(panelLevels.size(), size_t(kBuffers));
        EXPECT_EQ(panelLevels, offlineLevels);
        const TPatternEngine& e = a.Engine;
        const TPatternEngine& f = offline.Engine;
        EXPECT_EQ(e.Kind, f.Kind);
        EXPECT_EQ(e.SymmetryOrder, f.SymmetryOrder);
        EXPECT_EQ(e.Overlap, f.Overlap);
        EXPECT_EQ(e.Threshold, f.Threshold);
        EXPECT_EQ(e.Nodes, f.Nodes);
        EXPECT_EQ(e.Gradations, f.Gradations);
        EXPECT_EQ(e.Filled, f.Filled);
        EXPECT_EQ(e.Closed, f.Closed);
        EXPECT_EQ(a.AlternationTicks(), offline.AlternationTicks());
        EXPECT_TRUE(a.Picture == offline.Picture);
        ExpectPanelShowsModel(panel, program.session);
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
        panel.close();
    }
    QDir::setCurrent(previous);
}

} // namespace
