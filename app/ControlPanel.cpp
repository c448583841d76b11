#include "app/ControlPanel.h"

#include "app/AboutBox.h"
#include "app/ConfigNameDialog.h"
#include "app/ConfigRecord.h"
#include "app/HelpWindow.h"
#include "app/ModalResult.h"
#include "app/ProgramIcon.h"
#include "app/StartUpLoads.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

using Setting = PatternSession::Setting;

ControlPanel::ControlPanel(PatternSession& session, QWidget* parent)
    : QWidget(parent), m_session(session) {
    // The form's first text needs the font configuration, which may be being read at start-up.
    StartUpLoads::waitForFonts();
    setFormFont();
    setupUi(this);
    // The icon (eight sizes, sent to the window system as one property of a few hundred
    // kilobytes) is given once the panel is on the screen; the window system shows it then.
    connect(this, &ControlPanel::firstPaintDone, this, [this] { setWindowIcon(ProgramIcon()); });
    applyPixelFonts();
    sourceBox->attach(m_session, *sourceMessage);
    bindEvents();
    qApp->installEventFilter(this);
    onCreate();
    // Placed at the centre of the desktop.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

ControlPanel::~ControlPanel() = default;

void ControlPanel::setDialogs(std::function<ConfigNameDialog*()> nameDialog,
                              std::function<AboutBox*()> aboutBox) {
    m_nameDialog = std::move(nameDialog);
    m_aboutBox = std::move(aboutBox);
}

// The form's font is Liberation Sans 11 pixels high and the "?", "©" and the two list buttons'
// 19; a form file gives fonts in points only, so the pixel heights are set here. The form's own
// is set before its controls are made: each takes it as it is made, rather than every one of
// them laying its text out again when the form's font changes.
void ControlPanel::setFormFont() {
    QFont f = font();
    f.setFamilies({QStringLiteral("Liberation Sans")});
    f.setPixelSize(11);
    setFont(f);
}

void ControlPanel::applyPixelFonts() {
    for (TButtonLayer* b : {helpButton, aboutButton, deleteConfigButton, addConfigButton}) {
        QFont big = b->font();
        big.setPixelSize(19);
        b->setFont(big);
    }
}

// Every control's forwarding, and the session's signals, bound once.
void ControlPanel::bindEvents() {
    // The slots run their work through CatchAtQtBoundary: a failure is one message.
    connect(startButton, &TLayer::mouseUp, this, &ControlPanel::onStartReleased);
    connect(exitButton, &TLayer::mouseUp, this, &ControlPanel::onExitReleased);
    connect(helpButton, &TLayer::clicked, this, &ControlPanel::onHelpClicked);
    connect(aboutButton, &TLayer::mouseUp, this, &ControlPanel::onAboutReleased);
    // Two signals of this button do different work: clicked applies the entry the combo box holds
    // at that moment, mouseUp opens its list.
    connect(configListButton, &TLayer::clicked, this, &ControlPanel::onConfigChosen);
    connect(configListButton, &TLayer::mouseUp, this, &ControlPanel::onConfigListReleased);
    connect(addConfigButton, &TLayer::mouseUp, this, &ControlPanel::onAddConfigReleased);
    connect(deleteConfigButton, &TLayer::mouseUp, this, &ControlPanel::onDeleteConfigReleased);
    // One slot serves the six buttons and tells them apart by the sender passed with the signal.
    // mouseDown makes the choice at the press, not at the release.
    for (TButtonLayer* b : {linesButton, brokenLinesButton, curvesButton, trianglesButton,
                            rectanglesButton, ellipsesButton})
        connect(b, &TLayer::mouseDown, this, &ControlPanel::onFigurePressed);
    for (TButtonLayer* b :
         {orderIButton, orderIIButton, orderIVButton, orderVIButton, orderVIIIButton, orderXButton,
          orderXIIButton, orderXIVButton, orderXVIButton, orderXVIIIButton})
        connect(b, &TLayer::mouseDown, this, &ControlPanel::onSymmetryPressed);

    // s is captured by value because the inner lambda outlives this call. toggled is also emitted
    // when code calls setChecked, which is why the value passes through forward and not straight
    // to the session.
    const auto check = [this](QCheckBox* box, Setting s) {
        connect(box, &QCheckBox::toggled, this, [this, s](bool on) { forward(s, on ? 1 : 0); });
    };
    check(closedCheck, PatternSession::Closed);
    check(filledCheck, PatternSession::Filled);
    check(alternationCheck, PatternSession::Alternation);
    check(fullScreenCheck, PatternSession::FullScreen);
    check(fixedWidthCheck, PatternSession::FixedWidth);
    // valueChanged is also emitted when setRange clamps the box's value, so this path depends on
    // the guard in forward as well.
    const auto spin = [this](QSpinBox* box, Setting s) {
        connect(box, &QSpinBox::valueChanged, this, [this, s](int v) { forward(s, v); });
    };
    spin(trailSpin, PatternSession::Trail);
    spin(nodesSpin, PatternSession::Nodes);
    spin(gradationsSpin, PatternSession::Gradations);
    spin(lineWidthSpin, PatternSession::LineWidth);
    spin(patternTimeSpin, PatternSession::PatternTime);
    // The number beside the bar is not written here; showSetting writes it when the session
    // reports the setting.
    connect(overlapBar, &QScrollBar::valueChanged, this,
            [this](int v) { forward(PatternSession::Overlap, v); });
    connect(sensitivitySlider, &QSlider::valueChanged, this, &ControlPanel::onSensitivityChanged);
    connect(levelSlider, &QSlider::valueChanged, this, &ControlPanel::onLevelChanged);
    // activated is emitted for a user's choice only, so refilling the list in fillConfigCombo
    // applies no configuration.
    connect(configCombo, &QComboBox::activated, this, &ControlPanel::onConfigChosen);
    // The trackbars' ticks stand above the channel.
    sensitivitySlider->SetTickMarks(tmTopLeft);
    levelSlider->SetTickMarks(tmTopLeft);

    // A mixer that comes after a start without one: Start and the sensitivity work again.
    connect(sourceBox, &SoundSourceBox::mixerFound, this, [this] {
        CatchAtQtBoundary([this] {
            sensitivitySlider->setEnabled(true);
            startButton->setEnabled(true);
        });
    });
    // Within one thread these slots run inside the session's emit, so a user's edit can come back
    // to showSetting before forward has returned.
    connect(&m_session, &PatternSession::settingChanged, this, &ControlPanel::showSetting);
    connect(&m_session, &PatternSession::configListChanged, this, &ControlPanel::fillConfigCombo);
    connect(&m_session, &PatternSession::configApplied, this, &ControlPanel::showConfigName);
}

// Without the test, showing a setting would write to the session again. Say a box at 50 is given
// the range 1 to 20 in order to show 12: setRange first clamps it to 20 and emits that, and the
// session would receive 20.
void ControlPanel::forward(Setting s, int value) {
    if (!m_showing) m_session.setValue(s, value);
}

void ControlPanel::showSetting(Setting s) {
    // The earlier state is kept and put back at the end, not simply cleared: if one showing runs
    // inside another, the inner one must not lift the guard while the outer is still writing.
    const bool was = m_showing;
    m_showing = true;
    const int v = m_session.value(s);
    const bool enabled = m_session.isEnabled(s);
    // The range goes in before the value, because QSpinBox clamps a value to the range it has.
    // With an old range of 1 to 10 and a new one of 1 to 50, setting 30 first would leave 10.
    const auto showSpin = [&](QSpinBox* box) {
        box->setRange(m_session.minimum(s), m_session.maximum(s));
        box->setValue(v);
        box->setEnabled(enabled);
    };
    const auto showCheck = [&](QCheckBox* box) {
        box->setChecked(v != 0);
        box->setEnabled(enabled);
    };
    switch (s) {
    case PatternSession::FigureKind:
        // Every press releases the shown button and presses the current one, the same one too.
        m_figureButton->SetDown(false);
        // v indexes the table directly, so the session's figure kind must lie in 0 to 5.
        m_figureButton = figureButtons[v];
        m_figureButton->SetDown(true);
        break;
    case PatternSession::Symmetry:
        // The index here must lie in 1 to 10: entry 0 of the table is null and would be
        // dereferenced two lines below.
        m_symmetryButton->SetDown(false);
        m_symmetryButton = symmetryButtons[v];
        m_symmetryButton->SetDown(true);
        break;
    case PatternSession::Closed:
        showCheck(closedCheck);
        break;
    case PatternSession::Filled:
        showCheck(filledCheck);
        break;
    case PatternSession::FixedWidth:
        showCheck(fixedWidthCheck);
        break;
    case PatternSession::FullScreen:
        showCheck(fullScreenCheck);
        break;
    case PatternSession::Alternation:
        showCheck(alternationCheck);
        break;
    case PatternSession::Trail:
        showSpin(trailSpin);
        break;
    case PatternSession::Nodes:
        showSpin(nodesSpin);
        break;
    case PatternSession::Gradations:
        showSpin(gradationsSpin);
        break;
    case PatternSession::LineWidth:
        showSpin(lineWidthSpin);
        break;
    case PatternSession::PatternTime:
        showSpin(patternTimeSpin);
        break;
    case PatternSession::Overlap:
        overlapBar->setValue(v);
        overlapValue->setText(QString::number(v));
        break;
    case PatternSession::Sensitivity:
        // The session's enabled flag is not applied here; this slider is switched off and on by
        // the presence of a mixer.
        sensitivitySlider->SetPosition(v);
        break;
    case PatternSession::RecordingLevel:
        // The limits and ticks are touched only when they differ. The difference is taken in 64
        // bits because it may not fit an int: limits over the whole int range differ by
        // 4294967295, while a tenth of that, 429496729, fits again. Limits 0 to 65535 give a tick
        // every 6553.
        if (levelSlider->Max() != m_session.maximum(s) ||
            levelSlider->Min() != m_session.minimum(s)) {
            levelSlider->SetMax(m_session.maximum(s));
            levelSlider->SetMin(m_session.minimum(s));
            levelSlider->SetFrequency(
                static_cast<int>((int64_t(levelSlider->Max()) - levelSlider->Min()) / 10));
        }
        levelSlider->SetPosition(v);
        levelSlider->setEnabled(enabled);
        break;
    }
    m_showing = was;
}

// ---- window events ---------------------------------------------------------------------------

// The panel keeps its design size and every control its design place, whatever the height of
// the window system's captions: Qt scales no control by the caption height, so growing the
// window would only leave empty bands. Large fonts and dense screens are served by Qt's own
// scaling of the whole window.
void ControlPanel::onCreate() {
    // Comes first, since the button tables are read below. showConfigName indexes the list without
    // a check, so the store must already hold a current configuration here, before startUp has
    // run.
    initButtonTables();
    fillConfigCombo();
    showConfigName();
    // Undone by the mixerFound handler in bindEvents.
    if (!sourceBox->checkMixerPresence()) {
        sensitivitySlider->setEnabled(false);
        startButton->setEnabled(false);
    }
    // The current figure and symmetry buttons pressed; every other control shows its value.
    m_figureButton = figureButtons[m_session.value(PatternSession::FigureKind)];
    // The first buttons are pressed here and not through showSetting, which begins by releasing
    // the previous button; at this point that pointer would still be null.
    m_figureButton->SetDown(true);
    m_symmetryButton = symmetryButtons[m_session.value(PatternSession::Symmetry)];
    m_symmetryButton->SetDown(true);
    // Relies on the enumerators from Closed up to kSettingCount being consecutive, with a case in
    // showSetting for each setting that has a control.
    for (int s = PatternSession::Closed; s < PatternSession::kSettingCount; ++s)
        showSetting(static_cast<Setting>(s));
}

// A button's position in the table is the number the session uses, so the order must not change.
// For symmetry that number is not the numeral in the name: orderIVButton stands at 3 and
// orderXVIIIButton at 10.
void ControlPanel::initButtonTables() {
    TButtonLayer* figures[] = {linesButton,     brokenLinesButton, curvesButton,
                               trianglesButton, rectanglesButton,  ellipsesButton};
    std::copy(std::begin(figures), std::end(figures), figureButtons);
    TButtonLayer* symmetry[] = {nullptr,        orderIButton,    orderIIButton,   orderIVButton,
                                orderVIButton,  orderVIIIButton, orderXButton,    orderXIIButton,
                                orderXIVButton, orderXVIButton,  orderXVIIIButton};
    std::copy(std::begin(symmetry), std::end(symmetry), symmetryButtons);
}

// Discovery goes first, so the sources have been looked for by the time the session starts up.
void ControlPanel::onFirstShow() {
    sourceBox->discover();
    m_session.startUp();
}

void ControlPanel::onClose() {
    sourceBox->closeMixer();
    m_session.finish();
}

void ControlPanel::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    if (m_painted) return;
    m_painted = true;
    // Queued: the controls paint and the picture is flushed to the screen before it is sent.
    QMetaObject::invokeMethod(this, &ControlPanel::firstPaintDone, Qt::QueuedConnection);
}

void ControlPanel::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The main window is shown once; its set-up runs at that first showing.
    if (m_shown) return;
    // Set before the work, so another show event arriving while onFirstShow runs does not start it
    // a second time.
    m_shown = true;
    onFirstShow();
}

// A window can receive more than one close event; the flag lets the mixer and the session be
// finished once, while each event is still accepted.
void ControlPanel::closeEvent(QCloseEvent* e) {
    if (!m_closed) {
        m_closed = true;
        onClose();
    }
    e->accept();
}

// Key presses reach the window before the focused control; F1 with any modifiers opens help.
bool ControlPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // watched may be an object that is no widget, such as the QWindow that gets the key first;
        // the cast then gives null and the event passes on. F1 pressed in another window of the
        // program passes on too. Returning true keeps the key from the focused control.
        if (w && w->window() == this && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            showHelpContents(this);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- commands --------------------------------------------------------------------------------

void ControlPanel::onStartReleased() {
    CatchAtQtBoundary([this] {
        // Asked at each release, because nothing in this class disables Start once the source is
        // lost.
        if (sourceBox->sourceUnavailable()) {
            // The server went away while the panel was open: nothing to record from until it
            // is back (the source box is built anew then).
            ShowMessage(tr("Сеанс не начат: нет связи со звуковым сервером. Сеанс можно будет "
                           "начать, когда сервер снова будет доступен."));
            return;
        }
        m_session.start();
    });
}

// close() leads to closeEvent, so Exit takes the same path as the window's own close button.
void ControlPanel::onExitReleased() {
    CatchAtQtBoundary([this] { close(); });
}

void ControlPanel::onHelpClicked() {
    CatchAtQtBoundary([this] { showHelpContents(this); });
}

void ControlPanel::onAboutReleased() {
    CatchAtQtBoundary([this] {
        if (AboutBox* box = m_aboutBox ? m_aboutBox() : nullptr) box->showModal();
    });
}

// The index is the distance from the table's start: trianglesButton is the fourth entry and gives
// selectFigure(3). The pressed look is not changed here; it follows when the session reports the
// setting.
void ControlPanel::onFigurePressed(QObject* button) {
    CatchAtQtBoundary([&] {
        const auto* found = std::find(std::begin(figureButtons), std::end(figureButtons), button);
        // A button outside the table keeps the current kind (and is selected again).
        m_session.selectFigure(found == std::end(figureButtons)
                                   ? -1
                                   : static_cast<int>(found - std::begin(figureButtons)));
    });
}

// Starts at 1 because entry 0 is null. Unlike the figure slot, a button that is not in the table
// selects nothing.
void ControlPanel::onSymmetryPressed(QObject* button) {
    CatchAtQtBoundary([&] {
        for (int order = 1; order <= 10; ++order)
            if (symmetryButtons[order] == button) m_session.selectSymmetry(order);
    });
}

void ControlPanel::onSensitivityChanged(int position) {
    CatchAtQtBoundary([&] { forward(PatternSession::Sensitivity, position); });
}

// Also reached when showSetting moves the slider or its limits; forward discards those calls.
void ControlPanel::onLevelChanged(int position) {
    CatchAtQtBoundary([&] { forward(PatternSession::RecordingLevel, position); });
}

// ---- configuration commands ------------------------------------------------------------------

void ControlPanel::fillConfigCombo() {
    configCombo->clear();
    for (int i = 0; i < m_session.Store.ConfigList.Count(); ++i)
        configCombo->addItem(ConfigName(m_session.Store.ConfigList[i]));
    // Set last: clear drops the index, and adding the first item to an empty combo box makes row 0
    // current.
    configCombo->setCurrentIndex(m_session.Store.CurrentConfigIndex);
}

void ControlPanel::showConfigName() {
    configNameLabel->setText(
        ConfigName(m_session.Store.ConfigList[m_session.Store.CurrentConfigIndex]));
}

// Serves both the combo box and the list button, so it reads the current row instead of taking an
// index argument. The row must match the position in ConfigList, which fillConfigCombo ensures by
// adding the entries in order.
void ControlPanel::onConfigChosen() {
    CatchAtQtBoundary([this] {
        configNameLabel->setText(configCombo->currentText());
        m_session.chooseConfig(configCombo->currentIndex());
    });
}

void ControlPanel::onConfigListReleased() {
    CatchAtQtBoundary([this] { configCombo->showPopup(); });
}

void ControlPanel::onAddConfigReleased() {
    CatchAtQtBoundary([this] {
        ConfigNameDialog* dialog = m_nameDialog ? m_nameDialog() : nullptr;
        if (!dialog || dialog->showModal() != mrOk) return;
        m_session.addCurrentConfig(dialog->nameEdit->text());
        showConfigName();
        deleteConfigButton->setEnabled(true);
    });
}

void ControlPanel::onDeleteConfigReleased() {
    CatchAtQtBoundary([this] {
        if (!m_session.deleteConfig()) return;
        showConfigName();
        // Keeps the button from removing the last entry, which showConfigName needs to have a name
        // to show.
        if (m_session.Store.ConfigList.Count() == 1) deleteConfigButton->setEnabled(false);
    });
}
