/*
 * Runs the pattern engine from sample buffers with no window. ApplyConfig carries a record into
 * the host's working copy, the control values and the engine. Start resets the analysis and seeds
 * the generator; each TakeBuffer then counts, copies and analyses one buffer before asking for a
 * frame. Engine and steps share one Host, which holds the settings, level and counters.
 */
#include "app/Session.h"

#include "app/Analysis.h"
#include "app/ConfigRecord.h"
#include "platform/Random.h"

#include <algorithm>
#include <cstring>

namespace {

QImage BlackPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

} // namespace

// Engine is built from Host and Picture, so both must stay declared before it.
TSession::TSession(int width, int height, const TConfigRecord& working)
    : Picture(BlackPicture(width, height)), Engine(Host, Picture) {
    Host.CurrentConfig = working;
    Host.Analysis.InitAnalysis();
    Engine.SetSymmetry(1);
    Engine.ApplyPreset(fkLines);
}

void TSession::ApplyConfig(const TConfigRecord& record) {
    TConfigRecord& CurrentConfig = Host.CurrentConfig;
    CurrentConfig = record;
    // The kind and symmetry buttons exist for 0..5 and 1..10 only; their handlers store the
    // pressed button's Tag.
    CurrentConfig.FigureKind = std::clamp(record.FigureKind, 0, kFigureKindCount - 1);
    CurrentConfig.Symmetry = std::clamp(record.Symmetry, 1, 10);
    Engine.SelectFigure(CurrentConfig.FigureKind);
    Engine.SetSymmetry(CurrentConfig.Symmetry);
    Engine.ApplyPreset(CurrentConfig.FigureKind);

    // Sets a control to value within lo..hi; true when the control's value changed, which is
    // when its handler runs.
    const auto set = [](int32_t& control, int32_t value, int32_t lo, int32_t hi) {
        value = std::clamp(value, lo, hi);
        if (value == control) return false;
        control = value;
        return true;
    };
    const auto check = [](bool& box, uint8_t value) {
        // Any nonzero byte means on: a 2 for a box already on changes nothing and stays 2 in
        // CurrentConfig.
        if ((value != 0) == box) return false;
        box = value != 0;
        return true;
    };
    // With the control at 7, a record's 9 clamps to 7, so nothing runs and CurrentConfig keeps 9;
    // from 5, the same record puts 7 in the control, engine and CurrentConfig.
    if (set(Controls.Sensitivity, record.Sensitivity, 1, 7)) {
        Engine.SetSensitivity(Controls.Sensitivity);
        CurrentConfig.Sensitivity = Controls.Sensitivity;
    }
    if (check(Controls.FullScreen, record.FullScreen))
        CurrentConfig.FullScreen = Controls.FullScreen;
    if (set(Controls.Overlap, record.Overlap, 0, 30)) {
        Engine.SetOverlap(Controls.Overlap);
        CurrentConfig.Overlap = Controls.Overlap;
    }
    if (check(Host.Alternation, record.Alternation)) CurrentConfig.Alternation = Host.Alternation;
    if (set(Controls.PatternTime, record.PatternTime, 2, 3600))
        CurrentConfig.PatternTime = Controls.PatternTime;
    if (check(Host.FixedLineWidth, record.FixedLineWidth))
        CurrentConfig.FixedLineWidth = Host.FixedLineWidth;
    if (set(Controls.LineWidth, record.LineWidth, 1, 20)) {
        CurrentConfig.LineWidth = Controls.LineWidth;
        Host.MaxWidth = Controls.LineWidth;
    }
}

void TSession::Start(std::optional<uint64_t> seed) {
    BeginSession(Engine, Host.Analysis, seed);
    Engine.FormShow();
}

void TSession::TakeBuffer(const int16_t* samples) {
    CountBuffer(Host, Host.Analysis, samples);
    MakeFrame(Engine, Host.Analysis);
}

void BeginSession(TPatternEngine& Engine, TAnalysis& Analysis, std::optional<uint64_t> Seed) {
    Analysis.ResetAnalysis();
    // Tests presence, not value: a seed of 0 still seeds.
    if (Seed)
        RandSeed(*Seed);
    else
        Randomize();
    // Comes after seeding, so random numbers drawn from here on repeat for the same seed.
    Engine.ApplySettings();
}

void CountBuffer(TPatternHost& Host) {
    ++Host.Backlog();
    if (Host.AlternationOn()) ++Host.AlternationTicks();
}

void CountBuffer(TPatternHost& Host, TAnalysis& Analysis, const int16_t* Samples) {
    CountBuffer(Host);
    // The destination's size sets the length, so Samples must hold at least that much.
    std::memcpy(Analysis.SampleCopy, Samples, sizeof Analysis.SampleCopy);
}

void MakeFrame(TPatternEngine& Engine, TAnalysis& Analysis) {
    Analysis.AnalyseBuffer();
    // Floored before NextFrame, since the host reports this field as its level: 0 or 1 becomes 2,
    // 5 stays.
    if (Analysis.Level < 2) Analysis.Level = 2;
    Engine.NextFrame();
}
