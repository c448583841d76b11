// PatternSession: what a listening session is, without a window. It owns the configuration
// store with its working copy CurrentConfig, the sound analysis, the frame counters (Backlog,
// AlternationTicks), every setting of the pattern with its range (figure kind, symmetry, the
// shown preset of the kind, line width, overlap, sensitivity, recording level, display time,
// alternation, fixed width, full screen), the recording component and the engine with the
// screen-sized picture it draws on. The engine reads it through TPatternHost.
//
// Views (the control panel, the pattern window) show it and forward what the user does; they
// never hold a setting themselves. The offline renderer drives it with no view at all.
//
// Its rules: a setter brings the value into its range and passes it on only when it really
// changes (to the engine and into CurrentConfig, in the order each control's handler had),
// then emits settingChanged. Selecting a figure or a symmetry runs every time, as pressing a
// button does. Applying a configuration sets the values one by one through those setters; the
// working copy then holds what the views show.
//
// A listening session: start() empties the level ring, seeds the generator, applies the
// working copy to the engine, opens and starts the recording component and shows the pattern
// (black, running), then emits started(); a pattern window shows itself modally there and the
// session lives inside that call. Each buffer that arrives is counted, copied, handed back and
// made into one frame; a frame lets pending events run once and emits frameDrawn() before it
// ends, so a window brings the frame to the screen. endSession() stops the engine and closes
// the recording component.
//
// User-interface thread only.
#pragma once

#include "app/Analysis.h"
#include "app/ConfigStore.h"
#include "engine/PatternEngine.h"
#include "engine/PatternHost.h"

#include <QImage>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>

class SharedPicture;
class TWaveChannel;
class WaveCapture;
struct WaveBuffer;

constexpr int kBufferSamples = 1470; // one thirtieth of a second at 44100 Hz

class PatternSession : public QObject, public TPatternHost {
    Q_OBJECT
public:
    static constexpr int kSettingCount = 15;
    // Listening: the program's session, with a recording component, and frames that let
    // pending events (keys, nested buffers) run. Offline: buffers come from a caller
    // (takeBuffer) and nothing else can happen inside a frame.
    enum class Mode { Listening, Offline };

    enum Setting {
        FigureKind,     // 0..5, the current figure button
        Symmetry,       // 1..10, the current symmetry button
        Closed,         // "Замкнутые линии" as shown for the current kind
        Filled,         // "Заливка фигур"
        Trail,          // 0..100
        Nodes,          // 2..8 (2..4 for curves)
        Gradations,     // 2..32
        LineWidth,      // 1..20
        FixedWidth,     // "Фиксированная толщина линий"
        Overlap,        // 0..30
        Sensitivity,    // 1..7
        RecordingLevel, // in the bound level control's range (1..16 before one is bound)
        PatternTime,    // 2..3600 seconds
        FullScreen,     // "Весь экран"
        Alternation,    // "Чередование узоров"
    };
    Q_ENUM(Setting)

private:
    // Declared before the engine, which reads them from its construction on.
    Mode m_mode;
    std::unique_ptr<WaveCapture> m_capture;
    // The picture's memory when the display shares it (listening on X11), before the picture.
    std::unique_ptr<SharedPicture> m_sharedPicture;
    int m_values[kSettingCount] = {};
    int m_minimum[kSettingCount] = {};
    int m_maximum[kSettingCount] = {};
    bool m_enabled[kSettingCount] = {};
    bool m_levelBound = false;
    int32_t m_backlog = 0;
    int32_t m_alternationTicks = 0;
    int32_t m_maxLineWidth = 10;

public:
    // Start-up: the built-in configuration made and chosen, the analysis constants, no
    // session, the engine's start values on a black picture of screen's size.
    PatternSession(QSize screen, Mode mode = Mode::Listening, QObject* parent = nullptr);
    ~PatternSession() override;

    // The first showing of the program: symmetry I, the generator seeded, the lines' preset,
    // the configuration file read (unless readConfigFile is false) and the chosen
    // configuration applied.
    void startUp(bool readConfigFile = true);

    // ---- settings (values are ints; a check box is 0 or 1)
    int value(Setting s) const { return m_values[s]; }
    int minimum(Setting s) const { return m_minimum[s]; }
    int maximum(Setting s) const { return m_maximum[s]; }
    // Whether the setting's control takes input (the node count and the two boxes follow the
    // figure kind; the level follows the mixer).
    bool isEnabled(Setting s) const { return m_enabled[s]; }

    // Sets a value as its control would: brought into range, passed on only on a change.
    // FigureKind and Symmetry select (every time, see below).
    void setValue(Setting s, int v);

    // Pressing a figure button (or a digit key): the kind's preset loaded into the engine, the
    // figure selected and its preset shown; a kind outside 0..5 keeps the current one.
    void selectFigure(int kind);
    // Pressing a symmetry button; an order outside 1..10 is ignored.
    void selectSymmetry(int order);
    void setSensitivity(int v) { setValue(Sensitivity, v); }
    void setLevel(int v) { setValue(RecordingLevel, v); }

    // The pattern keys of a session.
    void stepSensitivity(int steps); // one step more (+1) or less (-1) sensitive, within 1..7
    void stepLevel(int direction);   // a sixteenth of the level's range up (+1) or down (-1)
    void nextPatternNow();           // with alternation on, the next buffer changes the pattern
    void clearTrail();

    // The level's control as the mixer has it: bound to a source's level (its range, its
    // value, neither passed on), unbound (the slider moves nothing), or disabled.
    void bindLevel(int minimum, int maximum, int value);
    void unbindLevel() { m_levelBound = false; }
    bool levelBound() const { return m_levelBound; }
    void setLevelEnabled(bool on);
    // One sixteenth of the level's range: the step of the Left and Right keys.
    int32_t LevelStep = 0;

    // ---- configurations
    // Applies ConfigList[CurrentConfigIndex]: the working copy, the figure and symmetry
    // buttons, the preset, then sensitivity, level (while enabled), full screen, overlap,
    // alternation, display time, fixed width and line width.
    void applyConfig();
    // The working copy's Dynamics applied to the level (while it is enabled), as applying a
    // configuration does: also when the level is bound anew (a mixer that came late or came
    // back). A value of the design range 1..16 leaves a wider bound control's level as it is.
    void applyDynamics();
    // Chooses configuration index; applies it when it is not the chosen one.
    void chooseConfig(int index);
    // Adds the working copy under name as a new configuration and chooses it.
    void addCurrentConfig(const QString& name);
    // Deletes the chosen configuration while another one remains, then applies the one that
    // takes its place; false when there was only one.
    bool deleteConfig();
    // Closing the program: the list written when it changed.
    void finish();

    TConfigStore Store; // ConfigList, CurrentConfigIndex, ConfigsChanged, the file
    TConfigRecord& CurrentConfig = Store.CurrentConfig; // the working copy

    // ---- the session
    void start(std::optional<uint64_t> seed = std::nullopt);
    void endSession();
    // One buffer of kBufferSamples samples from a caller (the offline renderer).
    void takeBuffer(const int16_t* samples);
    bool CaptureStopped = true;
    // The recording component (Listening only): 44100 Hz, 16-bit mono, two buffers of 2940
    // bytes, a thirtieth of a second each.
    // The capture's component, for its inner state (nullptr offline).
    TWaveChannel* capture() const;

    TAnalysis Analysis; // Level, Crossings and the copy of the last buffer
    QImage Picture;     // Format_RGB32, the screen's size
    TPatternEngine Engine;
    // The display's shared memory the picture lies in (a window shows it from there), or
    // nullptr: offline, and where the window system shares none.
    SharedPicture* sharedPicture() const { return m_sharedPicture.get(); }

    // ---- TPatternHost
    bool AlternationOn() const override { return m_values[Alternation] != 0; }
    bool FixedLineWidthOn() const override { return m_values[FixedWidth] != 0; }
    const TConfigRecord& Config() const override { return CurrentConfig; }
    int32_t Level() const override { return Analysis.Level; }
    int32_t Crossings() const override { return Analysis.Crossings; }
    int32_t& Backlog() override { return m_backlog; }
    int32_t& AlternationTicks() override { return m_alternationTicks; }
    int32_t MaxLineWidth() const override { return m_maxLineWidth; }
    void ProcessMessages() override;
    void Repaint() override;

signals:
    // A setting's value, range or enabled state changed.
    void settingChanged(PatternSession::Setting setting);
    // The level was set to a new value (not by bindLevel): the mixer takes it.
    void levelChanged(int value);
    // The list of configurations or the chosen index changed.
    void configListChanged();
    // A configuration was applied (its name is the chosen one's).
    void configApplied();
    // Start has set everything up; a window shows the pattern until the session ends.
    void started();
    // A frame was drawn into the picture.
    void frameDrawn();

private:
    void onBufferReceived(const WaveBuffer& buffer);
    void countBuffer();
    void makeFrame();
    void showFigurePreset();
    void writePreset(Setting s, int v);
    // Stores a shown value without passing it on; emits settingChanged when it changed.
    void show(Setting s, int v);
    void setRange(Setting s, int lo, int hi);
    void setEnabled(Setting s, bool on);
    void createCapture();
    // Before the engine draws: the display has read what a window showed of the picture.
    void beforeDrawing();
    // Sets s from a configuration's value and keeps in the working copy what the control
    // then shows.
    void applyValue(Setting s, int32_t& field);
    void applyValue(Setting s, uint8_t& field);
};
