// SoundSourceBox: the panel's "ИСТОЧНИК ЗВУКА" box over the system mixer. At the panel's
// first showing it discovers the recording destinations of mixer device 0 and builds, in its
// scrolling list, one radio button per recording source (a list control) or one check box per
// source switch (a volume-only destination), and binds the session's recording level to the
// chosen source's level control. Choosing a source makes it the one recorded from and binds
// the level anew; a level the session then sets is written to the bound control. Every failure
// (no mixer, an unsupported one, a driver query that fails) shows its message, and the box's
// message label (sourceMessage, from the form) says what is missing.
//
// The mixer is watched from attach() on: a mixer that appears after a start without one lifts
// the no-mixer state (and, once discovery has run, builds the box and applies the
// configuration's level); one that goes away empties the box, disables the level and says the
// source is unavailable until it is back, when the box is built anew. When the mixer reports
// another item on (after a click, or because the item on follows the server's default), the
// box shows that item. Sources that come or go while the panel is open (a headset plugged in)
// have the box built anew a moment later (a burst of changes makes one rebuild): the mixer is
// opened again, so every Tag names an item of the new list; the item on, the level bound to
// it and the scroll position are kept, the level's value is not re-applied and a running
// session goes on recording as it was.
//
// It owns the mixer state from discovery to the program's end (closeMixer). It is the form's
// promoted scroll area; attach() gives it the session before anything else is called.
// User-interface thread only.
#pragma once

#include "platform/Mixer.h"

#include <QScrollArea>

#include <optional>
#include <vector>

class PatternSession;
class QAbstractButton;
class QLabel;
class QTimer;

class SoundSourceBox : public QScrollArea {
    Q_OBJECT
public:
    explicit SoundSourceBox(QWidget* parent = nullptr);

    // The session whose level the box binds and writes, and the label that explains a failure.
    void attach(PatternSession& session, QLabel& message);

    // Whether the system has a mixer; without one the level is disabled and the message shown
    // (the panel then disables what needs a mixer).
    bool checkMixerPresence();
    // Discovery: the source controls made, the level bound.
    void discover();
    // The program's end.
    void closeMixer();
    // Whether the mixer went away after the box was built: nothing can be recorded until it is
    // back.
    bool sourceUnavailable() const { return m_sourceLost; }

    // The source controls, top to bottom, and the chosen source (1-based, 0 for none).
    const std::vector<QAbstractButton*>& controls() const { return m_controls; }
    int selectedSource() const { return m_selectedSource; }
    // The list control the radio buttons choose from (none before discovery, or without one).
    const std::optional<MIXERCONTROL>& sourceListControl() const { return m_sourceListControl; }

    // What the box does when the user clicks a control, by the control's Tag.
    void onSourceClicked(QAbstractButton* sender);
    void onSourceSwitchClicked(QAbstractButton* sender);
    // Makes item (1-based) the one on of the list control.
    void selectSource(int item);
    void setSourceSwitch(int source, int value);
    void setLevel(int level);

    // What the mixer watch tells: the mixer came or went (the box is built anew, or says the
    // source is unavailable); a control changed by itself (the box shows the item reported on).
    void onDevicesChanged();
    void onControlChanged(uint32_t controlId);
    void onLinesChanged();

    HMIXER MixerHandle = 0;

signals:
    // The mixer is there after a start without one: what needs it can be enabled.
    void mixerFound();

private:
    MMRESULT queryControlByType(uint32_t controlType);
    QAbstractButton* addSourceControl(QAbstractButton* control, const QString& caption, int tag,
                                      int& top);
    void bindLevelSlider();
    void clear();
    void rebuildSources();
    void showReportedSource();

    PatternSession* m_session = nullptr;
    QLabel* m_message = nullptr;
    std::optional<MIXERCONTROL> m_sourceListControl;
    bool m_levelControlsMade = false;
    std::vector<std::optional<MIXERCONTROL>> m_levelControls;
    std::vector<std::optional<MIXERCONTROL>> m_sourceSwitches;
    int32_t m_selectedSource = 0;
    std::vector<QAbstractButton*> m_controls;
    std::optional<MIXERCONTROL> m_boundLevel;
    bool m_noMixer = false;     // the presence check found none, and none has come since
    bool m_discovered = false;  // discovery has run (the panel's first showing)
    bool m_discovering = false; // a radio turned on now is discovery's, not a user's click
    bool m_sourceLost = false;
    bool m_closed = false; // the program's end: the mixer stays closed
    // Coalesces the line changes of one plug-in into one rebuild.
    QTimer* m_rebuildTimer = nullptr;
    // The query records every mixer call of discovery reuses.
    MIXERCAPS m_caps{};
    MIXERLINE m_line{};
    MIXERLINECONTROLS m_lineControls{};
    MIXERCONTROL m_control{};
};
