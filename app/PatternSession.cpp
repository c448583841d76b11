#include "app/PatternSession.h"

#include "app/ConfigRecord.h"
#include "platform/Random.h"
#include "platform/SharedPicture.h"
#include "platform/WaveIn.h"
#include "sound/WaveCapture.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace {

QImage BlackPicture(QSize size, SharedPicture* shared) {
    if (shared) return shared->image();
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

struct Range {
    int value, minimum, maximum;
};

// The controls' form defaults and ranges, by setting.
constexpr Range kDefaults[PatternSession::kSettingCount] = {
    {fkLines, 0, kFigureKindCount - 1}, // FigureKind
    {1, 1, 10},                         // Symmetry
    {0, 0, 1},                          // Closed
    {0, 0, 1},                          // Filled
    {100, 0, 100},                      // Trail
    {4, 2, 8},                          // Nodes
    {32, 2, 32},                        // Gradations
    {10, 1, 20},                        // LineWidth
    {0, 0, 1},                          // FixedWidth
    {15, 0, 30},                        // Overlap
    {7, 1, 7},                          // Sensitivity
    {1, 1, 16},                         // RecordingLevel
    {2, 2, 3600},                       // PatternTime
    {1, 0, 1},                          // FullScreen
    {0, 0, 1},                          // Alternation
};

// The level range of a design-sized slider (1..16): a configuration's Dynamics in it is no
// level of a source whose control has more steps than that.
constexpr int kDesignLevelMax = 16;

} // namespace

PatternSession::PatternSession(QSize screen, Mode mode, QObject* parent)
    : QObject(parent), m_mode(mode),
      m_sharedPicture(mode == Mode::Listening ? SharedPicture::Create(screen) : nullptr),
      Picture(BlackPicture(screen, m_sharedPicture.get())), Engine(*this, Picture) {
    for (int s = 0; s < kSettingCount; ++s) {
        m_values[s] = kDefaults[s].value;
        m_minimum[s] = kDefaults[s].minimum;
        m_maximum[s] = kDefaults[s].maximum;
        m_enabled[s] = true;
    }
    Store.CurrentConfigIndex = -1;
    Store.ConfigList.Clear();
    Store.ConfigsChanged = false;
    Store.CreateDefaultConfig();
    Analysis.InitAnalysis();
    CaptureStopped = true;
    m_alternationTicks = 0;
    if (m_mode == Mode::Listening) {
        // Live, a frame has a thirtieth of a second and the user's processor is what counts:
        // one thread draws the heaviest frames in well under a millisecond, and the bands'
        // threads would add the waking and each band's walk over all the strokes to the
        // process's time. Offline the frames come as fast as they can, so the bands stay.
        Engine.SetDrawingThreads(1);
        createCapture();
    }
}

PatternSession::~PatternSession() = default;

void PatternSession::startUp(bool readConfigFile) {
    Engine.SetSymmetry(1);
    Randomize();
    Engine.ApplyPreset(fkLines);
    if (readConfigFile && Store.LoadConfigs()) emit configListChanged();
    applyConfig();
}

// ---- settings --------------------------------------------------------------------------------

void PatternSession::show(Setting s, int v) {
    v = std::clamp(v, m_minimum[s], m_maximum[s]);
    if (v == m_values[s]) return;
    m_values[s] = v;
    emit settingChanged(s);
}

void PatternSession::setRange(Setting s, int lo, int hi) {
    if (lo == m_minimum[s] && hi == m_maximum[s]) return;
    m_minimum[s] = lo;
    m_maximum[s] = hi;
    m_values[s] = std::clamp(m_values[s], lo, hi);
    emit settingChanged(s);
}

void PatternSession::setEnabled(Setting s, bool on) {
    if (on == m_enabled[s]) return;
    m_enabled[s] = on;
    emit settingChanged(s);
}

void PatternSession::setValue(Setting s, int v) {
    if (s == FigureKind) return selectFigure(v);
    if (s == Symmetry) return selectSymmetry(v);
    v = std::clamp(v, m_minimum[s], m_maximum[s]);
    if (v == m_values[s]) return;
    m_values[s] = v;
    switch (s) {
    case Closed:
    case Filled:
    case Trail:
    case Nodes:
    case Gradations:
        writePreset(s, v);
        break;
    case Sensitivity:
        Engine.SetSensitivity(v);
        CurrentConfig.Sensitivity = v;
        break;
    case RecordingLevel:
        emit levelChanged(v);
        CurrentConfig.Dynamics = v;
        break;
    case Overlap:
        Engine.SetOverlap(v);
        CurrentConfig.Overlap = v;
        break;
    case LineWidth:
        CurrentConfig.LineWidth = v;
        m_maxLineWidth = v;
        break;
    case FixedWidth:
        CurrentConfig.FixedLineWidth = static_cast<uint8_t>(v);
        break;
    case Alternation:
        CurrentConfig.Alternation = static_cast<uint8_t>(v);
        break;
    case PatternTime:
        CurrentConfig.PatternTime = v;
        break;
    case FullScreen:
        CurrentConfig.FullScreen = static_cast<uint8_t>(v);
        break;
    default:
        break;
    }
    emit settingChanged(s);
}

// A preset control: its value into the current kind's row, then the row into the engine.
void PatternSession::writePreset(Setting s, int v) {
    TFigurePreset& preset = CurrentConfig.FigurePresets[m_values[FigureKind]];
    switch (s) {
    case Closed:
        preset.Closed = static_cast<uint8_t>(v);
        break;
    case Filled:
        preset.Filled = static_cast<uint8_t>(v);
        break;
    case Trail:
        preset.Trail = v;
        break;
    case Nodes:
        preset.Nodes = v;
        break;
    default:
        preset.Gradations = v;
        break;
    }
    beforeDrawing();
    Engine.ApplyPreset(m_values[FigureKind]);
}

void PatternSession::selectFigure(int kind) {
    if (kind >= 0 && kind < kFigureKindCount) m_values[FigureKind] = kind;
    beforeDrawing(); // the preset clears the trail
    // The figure is drawn with its own preset, not with the values the previous kind left.
    Engine.ApplyPreset(m_values[FigureKind]);
    showFigurePreset();
    CurrentConfig.FigureKind = m_values[FigureKind];
    emit settingChanged(FigureKind);
}

void PatternSession::selectSymmetry(int order) {
    if (order < 1 || order > 10) return;
    m_values[Symmetry] = order;
    Engine.SetSymmetry(order);
    CurrentConfig.Symmetry = order;
    emit settingChanged(Symmetry);
}

// Shows the current kind's preset. The three counts are shown without being written back;
// the two boxes are set, so a box that changes state passes its value on at once (into the
// preset, and the preset into the engine).
void PatternSession::showFigurePreset() {
    const int kind = m_values[FigureKind];
    const TFigurePreset& preset = CurrentConfig.FigurePresets[kind];
    show(Gradations, preset.Gradations);
    setRange(Nodes, kDefaults[Nodes].minimum, kind == fkCurves ? 4 : kDefaults[Nodes].maximum);
    if (kind >= fkTriangles) {
        setEnabled(Nodes, false);
        setEnabled(Closed, false);
        setEnabled(Filled, true);
        setValue(Filled, preset.Filled != 0);
    } else {
        setEnabled(Nodes, true);
        show(Nodes, preset.Nodes);
        setEnabled(Closed, true);
        setValue(Closed, preset.Closed != 0);
        setValue(Filled, 0);
        setEnabled(Filled, false);
    }
    show(Trail, preset.Trail);
}

void PatternSession::stepSensitivity(int steps) {
    const int now = m_values[Sensitivity];
    if (steps > 0 && now < m_maximum[Sensitivity]) setValue(Sensitivity, now + 1);
    if (steps < 0 && now > m_minimum[Sensitivity]) setValue(Sensitivity, now - 1);
}

void PatternSession::stepLevel(int direction) {
    const int64_t now = m_values[RecordingLevel];
    if (direction > 0 && now < m_maximum[RecordingLevel])
        setValue(RecordingLevel,
                 static_cast<int>(std::min<int64_t>(now + LevelStep, m_maximum[RecordingLevel])));
    if (direction < 0 && now > int64_t(m_minimum[RecordingLevel]) + LevelStep)
        setValue(RecordingLevel, static_cast<int>(now - LevelStep));
}

void PatternSession::nextPatternNow() {
    if (AlternationOn()) m_alternationTicks = CurrentConfig.PatternTime * 30;
}

// As a slider takes a new range: the maximum first (the minimum follows it down), then the
// minimum (the maximum follows it up), the value kept inside.
void PatternSession::bindLevel(int lo, int hi, int v) {
    int& mn = m_minimum[RecordingLevel];
    int& mx = m_maximum[RecordingLevel];
    mx = hi;
    mn = std::min(mn, hi);
    mn = lo;
    mx = std::max(mx, lo);
    LevelStep = static_cast<int32_t>((int64_t(mx) - mn) / 16);
    m_values[RecordingLevel] = std::clamp(v, mn, mx);
    m_levelBound = true;
    emit settingChanged(RecordingLevel);
}

void PatternSession::setLevelEnabled(bool on) {
    setEnabled(RecordingLevel, on);
}

// ---- configurations --------------------------------------------------------------------------

void PatternSession::applyValue(Setting s, int32_t& field) {
    setValue(s, field);
    field = m_values[s];
}

void PatternSession::applyValue(Setting s, uint8_t& field) {
    setValue(s, field != 0);
    field = static_cast<uint8_t>(m_values[s]);
}

void PatternSession::applyConfig() {
    CurrentConfig = Store.ConfigList[Store.CurrentConfigIndex];
    // A damaged file may hold a kind or an order without a button: the nearest button is used.
    selectFigure(std::clamp(CurrentConfig.FigureKind, 0, kFigureKindCount - 1));
    selectSymmetry(std::clamp(CurrentConfig.Symmetry, 1, 10));
    Engine.ApplyPreset(CurrentConfig.FigureKind);
    // From here on each value is kept within its control's range and passed on only when it
    // changes; the working copy takes what the control then shows.
    applyValue(Sensitivity, CurrentConfig.Sensitivity);
    applyDynamics();
    applyValue(FullScreen, CurrentConfig.FullScreen);
    applyValue(Overlap, CurrentConfig.Overlap);
    applyValue(Alternation, CurrentConfig.Alternation);
    applyValue(PatternTime, CurrentConfig.PatternTime);
    applyValue(FixedWidth, CurrentConfig.FixedLineWidth);
    applyValue(LineWidth, CurrentConfig.LineWidth);
    emit configApplied();
}

void PatternSession::applyDynamics() {
    if (!m_enabled[RecordingLevel]) return;
    // The built-in configuration's 1 (and any value of the slider's design range 1..16) is no
    // level of a source whose control has more steps than that range: such a value leaves the
    // source's level as the server has it, and the slider shows that level.
    const bool designValue =
        CurrentConfig.Dynamics >= 1 && CurrentConfig.Dynamics <= kDesignLevelMax;
    const bool widerControl =
        int64_t(m_maximum[RecordingLevel]) - m_minimum[RecordingLevel] > kDesignLevelMax - 1;
    if (!(m_levelBound && widerControl && designValue))
        applyValue(RecordingLevel, CurrentConfig.Dynamics);
}

void PatternSession::chooseConfig(int index) {
    if (index == Store.CurrentConfigIndex || index < 0 || index >= Store.ConfigList.Count()) return;
    Store.CurrentConfigIndex = index;
    applyConfig();
}

void PatternSession::addCurrentConfig(const QString& name) {
    TConfigRecord* record = Store.ConfigList.AddConfig(name);
    *record = CurrentConfig;
    SetConfigName(*record, name);
    Store.CurrentConfigIndex = Store.ConfigList.Count() - 1;
    Store.ConfigsChanged = true;
    emit configListChanged();
}

bool PatternSession::deleteConfig() {
    if (Store.ConfigList.Count() <= 1) return false;
    Store.ConfigList.DeleteConfig(Store.CurrentConfigIndex);
    if (Store.CurrentConfigIndex > Store.ConfigList.Count() - 1) --Store.CurrentConfigIndex;
    emit configListChanged();
    applyConfig();
    Store.ConfigsChanged = true;
    return true;
}

void PatternSession::finish() {
    if (Store.ConfigsChanged) Store.SaveConfigs();
}

// ---- the session -----------------------------------------------------------------------------
// The capture (its format, buffers and the order of its calls) is WaveCapture's; the session
// starts it at Start, ends it at the session's end and makes a frame of each buffer it tells.

void PatternSession::createCapture() {
    m_capture = std::make_unique<WaveCapture>();
    m_capture->channel().setObjectName(QStringLiteral("capture"));
    // The analysis works on its own copy of the first 1024 bytes: the capture writes it there.
    m_capture->setCopyTarget(Analysis.SampleCopy);
    connect(m_capture.get(), &WaveCapture::bufferReady, this, &PatternSession::onBufferReceived);
}

TWaveChannel* PatternSession::capture() const {
    return m_capture ? &m_capture->channel() : nullptr;
}

void PatternSession::start(std::optional<uint64_t> seed) {
    CaptureStopped = false; // nothing is dispatched before the pattern shows
    beforeDrawing();
    Analysis.ResetAnalysis();
    if (seed)
        RandSeed(*seed);
    else
        Randomize();
    Engine.ApplySettings();
    if (m_capture) m_capture->start(); // a device that did not open has reported why
    Engine.FormShow();                 // the picture black, the engine running
    emit started();
    if (m_capture) {
        // The device's last notifications (the buffers the reset handed back, then the close
        // that frees them) are handled now, so none of this session is left for the next one.
        m_capture->flush();
        // The session may have ended inside a frame, with frames nested in it that finished
        // after the end and each counted themselves off: the next session starts with none
        // pending.
        m_backlog = 0;
    }
}

void PatternSession::endSession() {
    Engine.Running = false;
    CaptureStopped = true;
    // A device that never opened has nothing to stop: its failure was reported at the open.
    if (m_capture) m_capture->stop();
    m_backlog = 0;
}

// One buffer of sound, its first 1024 bytes already copied into the analysis and the buffer
// handed back to the device by the capture: counted, then analysed and made into the next frame.
void PatternSession::onBufferReceived(const WaveBuffer&) {
    if (CaptureStopped) return;
    countBuffer();
    makeFrame();
}

void PatternSession::takeBuffer(const int16_t* samples) {
    if (CaptureStopped) return;
    countBuffer();
    std::memcpy(Analysis.SampleCopy, samples, sizeof Analysis.SampleCopy);
    makeFrame();
}

void PatternSession::countBuffer() {
    ++m_backlog;
    if (AlternationOn()) ++m_alternationTicks;
}

void PatternSession::makeFrame() {
    Analysis.AnalyseBuffer();
    if (Analysis.Level < 2) Analysis.Level = 2;
    beforeDrawing(); // a new pattern may clear the trail before the pending events run
    Engine.NextFrame();
}

void PatternSession::clearTrail() {
    beforeDrawing();
    Engine.ClearTrail();
}

// The picture is shown from the memory the engine draws in: what a window has shown of it
// must have reached the screen before it changes. The display answered long ago, unless it is
// late.
void PatternSession::beforeDrawing() {
    if (m_sharedPicture) m_sharedPicture->waitUntilRead();
}

void PatternSession::ProcessMessages() {
    if (m_mode != Mode::Listening) return;
    QCoreApplication::processEvents();
    // The events may have shown the picture (a key's change); the frame draws next.
    beforeDrawing();
}

void PatternSession::Repaint() {
    emit frameDrawn();
}
