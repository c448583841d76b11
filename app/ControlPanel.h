// ControlPanel: the control panel, the program's main window, made first at start-up and kept for
// the whole run. It carries every setting of the pattern, the configuration box, the sound-source
// box over the system mixer, the two sliders, and Start, Exit, Help and About. Its controls come
// from resources/ControlPanel.ui; the skinned ones report through callbacks, bound in one place
// (bindEvents), the standard ones through signals, both to the handlers named after the control
// and event (onFigurePressed, onGradationsChanged, ...).
//
// It owns the session state the engine reads through TPatternHost (the alternation and fixed-
// width boxes, the working configuration, the analysis results, the frame-pacing counters), the
// configuration list with its file, and the mixer state. Settings travel through the controls:
// to apply a value the window sets a control, and the control's own handler passes the value on
// and records it in CurrentConfig; a handler runs only when the value really changes.
//
// Order of its steps: the constructor runs onCreate (screen size, the built-in configuration,
// the mixer presence check, the engine's start state; the window keeps its design size); the
// first showing runs onFirstShow (symmetry I, the mixer discovery, the configuration file, the
// chosen configuration applied); closing runs onClose (mixer closed, list written). The mixer is
// watched from then on: when the sound server comes late, goes or comes back, the sound-source
// box is built anew without a restart. The pattern
// window, the name dialog and the about box are made after it and given to it (setWindows) before
// it is shown.
//
// A listening session lives inside Start (onStartReleased): it opens and starts the
// recording component waveChannel and shows the pattern window modally until that closes.
// Each buffer the component delivers is counted, copied, handed back and made into one frame
// (onBufferReceived); a frame lets pending events run once (ProcessMessages) and
// brings what it changed to the screen before it ends (Repaint). User-interface thread only.
#pragma once

#include "app/Analysis.h"
#include "app/ConfigStore.h"
#include "engine/PatternHost.h"
#include "platform/Mixer.h"
#include "ui_ControlPanel.h"

#include <QWidget>

#include <optional>
#include <vector>

class QAbstractButton;
class AboutBox;
class ConfigNameDialog;
class PatternWindow;
class TWaveChannel;

class ControlPanel : public QWidget, public TPatternHost, public Ui_ControlPanel {
    Q_OBJECT
public:
    explicit ControlPanel(QWidget* parent = nullptr);
    ~ControlPanel() override;

    void setWindows(PatternWindow* Pattern, ConfigNameDialog* CnfName, AboutBox* About);

    // --- window events
    void onCreate();
    void onFirstShow();
    void onClose();
    void onKeyDown(int Key);

    // --- commands
    void onStartReleased(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X,
                         int Y); // Start
    void onExitReleased(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X,
                        int Y);          // Exit
    void onHelpClicked(QObject* Sender); // Help
    void onAboutReleased(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X,
                         int Y); // About

    // --- the listening session (Start above runs it inside the pattern window's modal showing)
    void onCaptureOpened(int WIn);
    void onBufferReceived(int WIn, char* PData);
    void onCaptureClosed();

    // --- pattern controls
    void onFigurePressed(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X,
                         int Y);
    void onSymmetryPressed(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift, int X,
                           int Y);
    void onClosedToggled();
    void onFilledToggled();
    void onAlternationToggled();
    void onFullScreenToggled();
    void onFixedWidthToggled();
    void onTrailChanged();
    void onNodesChanged();
    void onGradationsChanged();
    void onLineWidthChanged();
    void onPatternTimeChanged();
    void onOverlapChanged();
    void onSensitivityChanged(QObject* Sender);
    void applySensitivity();
    void updateFigureControls();

    // --- configuration commands
    void fillConfigCombo();
    void ApplyConfig();
    void onConfigChosen();
    void onConfigListReleased(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift,
                              int X, int Y);
    void onAddConfigReleased(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift,
                             int X, int Y);
    void addCurrentConfig(const QString& Name);
    void onDeleteConfigReleased(QObject* Sender, TMouseButton Button, Qt::KeyboardModifiers Shift,
                                int X, int Y);
    void CreateDefaultConfig();

    // --- mixer
    void initMixer();
    MMRESULT queryControlByType(uint32_t ControlType);
    void onSourceClicked(QAbstractButton* Sender);
    void selectSource(int Item);
    void bindLevelSlider();
    void onLevelChanged(QObject* Sender);
    void setLevel(int Value);
    void onSourceSwitchClicked(QAbstractButton* Sender);
    void setSourceSwitch(int Source, int Value);
    // Whether the slider is bound to a level control (and so moves a real source's level).
    bool levelBound() const { return FBoundLevel.has_value(); }
    // The mixer came or went (the sound server started late, went away, came back): the box is
    // built anew from what it reports now, or says that the source is unavailable.
    void onMixerDevicesChanged();
    // A control changed by itself (the item that is on followed the server's default source):
    // the box shows the state the mixer reports.
    void onMixerControlChanged(uint32_t ControlId);
    // Whether the mixer went away after it was found; Start then says why instead of starting.
    bool sourceUnavailable() const { return FSourceLost; }

    // --- TPatternHost
    bool AlternationOn() const override;
    bool FixedLineWidthOn() const override;
    const TConfigRecord& Config() const override;
    int32_t Level() const override;
    int32_t Crossings() const override;
    int32_t& Backlog() override { return FBacklog; }
    int32_t& AlternationTicks() override { return FAlternationTicks; }
    int32_t MaxLineWidth() const override { return FMaxLineWidth; }
    void ProcessMessages() override;
    void Repaint() override;

    QSize ScreenSize;

    TButtonLayer* FigureButtons[6] = {};
    TButtonLayer* SymmetryButtons[11] = {}; // by Tag 1..10; [0] unused
    TButtonLayer* CurrentFigureButton = nullptr;
    TButtonLayer* CurrentSymmetryButton = nullptr;
    bool CaptureStopped = true;

    TConfigStore Store; // ConfigList, CurrentConfigIndex, ConfigsChanged, the file
    int32_t& CurrentConfigIndex = Store.CurrentConfigIndex;
    TConfigRecord& CurrentConfig = Store.CurrentConfig; // the working copy
    TAnalysis Analysis; // Level, Crossings and the copy of the last buffer
    bool& ConfigsChanged = Store.ConfigsChanged;

    // The recording component: 44100 Hz, 16-bit mono, two buffers of 2940 bytes (a thirtieth
    // of a second each).
    TWaveChannel* waveChannel = nullptr;
    PatternWindow* patternWindow = nullptr;
    ConfigNameDialog* nameDialog = nullptr;
    AboutBox* aboutBox = nullptr;

    // Mixer state, made by initMixer and kept until the end.
    HMIXER MixerHandle = 0;
    std::optional<MIXERCONTROL> SourceListControl;
    bool LevelControlsMade = false;
    std::vector<std::optional<MIXERCONTROL>> LevelControls;
    std::vector<std::optional<MIXERCONTROL>> SourceSwitches;
    int32_t SelectedSource = 0;
    int32_t LevelStep = 0;
    std::vector<QAbstractButton*> SourceControls; // in sourceBox, top to bottom

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void bindEvents();
    void createCapture();
    void initButtonTables();
    void applyPixelFonts();
    void mixerPresenceCheck();
    void watchMixer();
    void clearSourceBox();
    void showReportedSource();
    void applyDynamics();
    void SetPreset(uint8_t TFigurePreset::*Flag, bool Value);
    void SetPreset(int32_t TFigurePreset::*Field, int Value);
    TFigureKind currentKind() const;
    QAbstractButton* addSourceControl(QAbstractButton* Control, const QString& Caption, int Tag,
                                      int& Top);

    int32_t FBacklog = 0;
    int32_t FAlternationTicks = 0;
    int32_t FMaxLineWidth = 10;
    bool FShown = false;
    bool FClosed = false;
    std::optional<MIXERCONTROL> FBoundLevel;
    bool FDiscovering = false; // inside initMixer: a radio turned on is no user's click
    bool FSourceLost = false;
    // The query records every mixer call of discovery reuses.
    MIXERCAPS FCaps{};
    MIXERLINE FLine{};
    MIXERLINECONTROLS FLineControls{};
    MIXERCONTROL FControl{};
};
