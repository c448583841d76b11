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
    // The kind and symmetry buttons exist for 0..5 and 1..10 only.
    CurrentConfig.FigureKind = std::clamp(CurrentConfig.FigureKind, 0, kFigureKindCount - 1);
    CurrentConfig.Symmetry = std::clamp(CurrentConfig.Symmetry, 1, 10);
    Engine.SelectFigure(CurrentConfig.FigureKind);
    Engine.SetSymmetry(CurrentConfig.Symmetry);
    Engine.ApplyPreset(CurrentConfig.FigureKind);
    // The controls keep their values within their ranges; the value written back is the
    // control's, so the engine never reads a value the control could not hold.
    CurrentConfig.Sensitivity = std::clamp(CurrentConfig.Sensitivity, 1, 7);
    Engine.SetSensitivity(CurrentConfig.Sensitivity);
    CurrentConfig.Overlap = std::clamp(CurrentConfig.Overlap, 0, 30);
    Engine.SetOverlap(CurrentConfig.Overlap);
    Host.Alternation = CurrentConfig.Alternation != 0;
    CurrentConfig.PatternTime = std::clamp(CurrentConfig.PatternTime, 2, 3600);
    Host.FixedLineWidth = CurrentConfig.FixedLineWidth != 0;
    CurrentConfig.LineWidth = std::clamp(CurrentConfig.LineWidth, 1, 20);
    ::MaxLineWidth = CurrentConfig.LineWidth;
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
