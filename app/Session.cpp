#include "app/Session.h"

#include "app/Analysis.h"
#include "app/ConfigRecord.h"
#include "platform/Random.h"

#include <algorithm>
#include <cstring>

int32_t Backlog = 0;
int32_t AlternationTicks = 0;
int32_t MaxLineWidth = 10;

const TConfigRecord& TSessionHost::Config() const {
    return CurrentConfig;
}
int32_t TSessionHost::Level() const {
    return ::Level;
}
int32_t TSessionHost::Crossings() const {
    return ::Crossings;
}
int32_t& TSessionHost::Backlog() {
    return ::Backlog;
}
int32_t& TSessionHost::AlternationTicks() {
    return ::AlternationTicks;
}
int32_t TSessionHost::MaxLineWidth() const {
    return ::MaxLineWidth;
}

namespace {

QImage BlackPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

} // namespace

TSession::TSession(int width, int height)
    : Picture(BlackPicture(width, height)), Engine(Host, Picture) {
    InitAnalysis();
    ::AlternationTicks = 0;
    ::Backlog = 0;
    ::MaxLineWidth = 10; // SpinEdit4's form default
    Engine.SetSymmetry(1);
    Engine.ApplyPreset(fkLines);
}

void TSession::ApplyConfig(const TConfigRecord& record) {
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
        if ((value != 0) == box) return false;
        box = value != 0;
        return true;
    };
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
        ::MaxLineWidth = Controls.LineWidth;
    }
}

void TSession::Start(std::optional<uint64_t> seed) {
    ResetAnalysis();
    if (seed)
        RandSeed(*seed);
    else
        Randomize();
    Engine.ApplySettings();
    Engine.FormShow();
}

void TSession::TakeBuffer(const int16_t* samples) {
    ++::Backlog;
    if (Host.Alternation) ++::AlternationTicks;
    std::memcpy(SampleCopy, samples, sizeof SampleCopy);
    AnalyseBuffer();
    if (::Level < 2) ::Level = 2;
    Engine.NextFrame();
}
