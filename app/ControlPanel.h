// ControlPanel: the program's main window, a view of the session model. It shows every setting
// of the pattern (the figure and symmetry buttons, the shown preset, the sliders, the boxes and
// spin edits), the configuration box and the sound-source box, and carries Start, Exit, Help
// and About. Its controls come from resources/ControlPanel.ui. What the user does is forwarded
// to the PatternSession (pressing a figure button selects the figure there, moving a slider sets
// the value there); what the session changes, by whatever means (a configuration applied, a key
// in the pattern window), comes back through its settingChanged signal and is shown. While the
// panel shows a value it forwards nothing, so showing never writes back.
//
// The window's own steps: made (the mixer presence check; the window keeps its design size),
// shown for the first time (the mixer discovery, then the
// session's start-up: the configuration file read and applied), closed (the mixer closed, the
// list of configurations written). The sound-source box watches the mixer from then on: a
// server that comes late enables Start; one that goes away makes Start say why instead of
// starting, until it is back. It owns none of the session's state, nor the name dialog and
// the about box: it asks for them when it shows them. User-interface thread only.
#pragma once

#include "app/PatternSession.h"
#include "ui_ControlPanel.h"

#include <QWidget>

#include <functional>

class AboutBox;
class ConfigNameDialog;

class ControlPanel : public QWidget, public Ui_ControlPanel {
    Q_OBJECT
public:
    explicit ControlPanel(PatternSession& session, QWidget* parent = nullptr);
    ~ControlPanel() override;

    // Where the name dialog and the about box come from (each is asked for when it is shown).
    void setDialogs(std::function<ConfigNameDialog*()> nameDialog,
                    std::function<AboutBox*()> aboutBox);
    PatternSession& session() const { return m_session; }

    // --- commands (a release of any mouse button); each shows a failure as one message
    // (CatchAtQtBoundary), since they are slots of the controls' signals
    void onStartReleased();
    void onExitReleased();
    void onHelpClicked();
    void onAboutReleased();
    void onFigurePressed(QObject* button);   // one of figureButtons
    void onSymmetryPressed(QObject* button); // one of symmetryButtons
    void onSensitivityChanged(int position);
    void onLevelChanged(int position);

    // --- configuration commands
    void onConfigChosen();
    void onConfigListReleased();
    void onAddConfigReleased();
    void onDeleteConfigReleased();

    TButtonLayer* figureButtons[6] = {};    // by figure kind 0..5
    TButtonLayer* symmetryButtons[11] = {}; // by order 1..10; [0] unused

signals:
    // The panel's first picture is on the screen: sent once, after the first paint was flushed.
    // The panel takes its window icon then.
    void firstPaintDone();

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onCreate();
    void onFirstShow();
    void onClose();
    void bindEvents();
    void initButtonTables();
    void setFormFont();
    void applyPixelFonts();
    // Shows the session's setting s (value, range, enabled state) in its control.
    void showSetting(PatternSession::Setting s);
    // Forwards a value the user gave a control, unless the panel is showing one itself.
    void forward(PatternSession::Setting s, int value);
    void fillConfigCombo();
    void showConfigName();

    PatternSession& m_session;
    std::function<ConfigNameDialog*()> m_nameDialog;
    std::function<AboutBox*()> m_aboutBox;
    TButtonLayer* m_figureButton = nullptr;   // shown pressed
    TButtonLayer* m_symmetryButton = nullptr; // shown pressed
    bool m_showing = false;
    bool m_shown = false;
    bool m_painted = false;
    bool m_closed = false;
};
