#include "app/ControlPanel.h"

#include "app/AboutBox.h"
#include "app/Analysis.h"
#include "app/ConfigNameDialog.h"
#include "app/ConfigRecord.h"
#include "app/HelpWindow.h"
#include "app/ModalResult.h"
#include "app/PatternWindow.h"
#include "app/ProgramIcon.h"
#include "app/Session.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

ControlPanel::ControlPanel(QWidget* parent) : QWidget(parent) {
    setupUi(this);
    setWindowIcon(ProgramIcon());
    applyPixelFonts();
    bindEvents();
    createCapture();
    qApp->installEventFilter(this);
    onCreate();
    // Placed at the centre of the desktop.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

ControlPanel::~ControlPanel() = default;

void ControlPanel::setWindows(PatternWindow* Pattern, ConfigNameDialog* CnfName, AboutBox* About) {
    patternWindow = Pattern;
    nameDialog = CnfName;
    aboutBox = About;
}

// The form's font is 11 pixels high and the "?", "©" and the two list buttons' 19; a form file
// gives fonts in points only, so the pixel heights are set here.
void ControlPanel::applyPixelFonts() {
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    for (TButtonLayer* b : {helpButton, aboutButton, deleteConfigButton, addConfigButton}) {
        QFont big = b->font();
        big.setPixelSize(19);
        b->setFont(big);
    }
}

// Every handler of the form's controls, bound once.
void ControlPanel::bindEvents() {
    auto up = [this](void (ControlPanel::*handler)(QObject*, TMouseButton, Qt::KeyboardModifiers,
                                                   int, int)) -> TMouseEvent {
        return [this, handler](QObject* s, TMouseButton b, Qt::KeyboardModifiers m, int x, int y) {
            (this->*handler)(s, b, m, x, y);
        };
    };
    startButton->OnMouseUp = up(&ControlPanel::onStartReleased);
    exitButton->OnMouseUp = up(&ControlPanel::onExitReleased);
    helpButton->OnClick = [this](QObject* s) { onHelpClicked(s); };
    aboutButton->OnMouseUp = up(&ControlPanel::onAboutReleased);
    configListButton->OnClick = [this](QObject*) { onConfigChosen(); };
    configListButton->OnMouseUp = up(&ControlPanel::onConfigListReleased);
    addConfigButton->OnMouseUp = up(&ControlPanel::onAddConfigReleased);
    deleteConfigButton->OnMouseUp = up(&ControlPanel::onDeleteConfigReleased);
    for (TButtonLayer* b : {linesButton, brokenLinesButton, curvesButton, trianglesButton,
                            rectanglesButton, ellipsesButton})
        b->OnMouseDown = up(&ControlPanel::onFigurePressed);
    for (TButtonLayer* b :
         {orderIButton, orderIIButton, orderIVButton, orderVIButton, orderVIIIButton, orderXButton,
          orderXIIButton, orderXIVButton, orderXVIButton, orderXVIIIButton})
        b->OnMouseDown = up(&ControlPanel::onSymmetryPressed);

    // A check box's handler runs whenever its state changes, by the user or by the program.
    connect(closedCheck, &QCheckBox::toggled, this, &ControlPanel::onClosedToggled);
    connect(filledCheck, &QCheckBox::toggled, this, &ControlPanel::onFilledToggled);
    connect(alternationCheck, &QCheckBox::toggled, this, &ControlPanel::onAlternationToggled);
    connect(fullScreenCheck, &QCheckBox::toggled, this, &ControlPanel::onFullScreenToggled);
    connect(fixedWidthCheck, &QCheckBox::toggled, this, &ControlPanel::onFixedWidthToggled);
    connect(trailSpin, &QSpinBox::valueChanged, this, &ControlPanel::onTrailChanged);
    connect(nodesSpin, &QSpinBox::valueChanged, this, &ControlPanel::onNodesChanged);
    connect(gradationsSpin, &QSpinBox::valueChanged, this, &ControlPanel::onGradationsChanged);
    connect(lineWidthSpin, &QSpinBox::valueChanged, this, &ControlPanel::onLineWidthChanged);
    connect(patternTimeSpin, &QSpinBox::valueChanged, this, &ControlPanel::onPatternTimeChanged);
    connect(overlapBar, &QScrollBar::valueChanged, this, &ControlPanel::onOverlapChanged);
    connect(configCombo, &QComboBox::activated, this, &ControlPanel::onConfigChosen);
    sensitivitySlider->OnChange = [this](QObject* s) { onSensitivityChanged(s); };
    levelSlider->OnChange = [this](QObject* s) { onLevelChanged(s); };
    // The trackbars' ticks stand above the channel.
    sensitivitySlider->SetTickMarks(tmTopLeft);
    levelSlider->SetTickMarks(tmTopLeft);
}

// ---- window events ---------------------------------------------------------------------------

// The panel keeps its design size and every control its design place, whatever the height of
// the window system's captions: Qt scales no control by the caption height, so growing the
// window would only leave empty bands. Large fonts and dense screens are served by Qt's own
// scaling of the whole window.
void ControlPanel::onCreate() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ScreenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    CurrentConfigIndex = -1;
    Store.ConfigList.Clear();
    ConfigsChanged = false;
    initButtonTables();
    CreateDefaultConfig();
    mixerPresenceCheck();
    watchMixer();
    // The engine's start state.
    CurrentFigureButton = linesButton;
    CurrentFigureButton->SetDown(true);
    CurrentSymmetryButton = orderIButton;
    CurrentSymmetryButton->SetDown(true);
    Analysis.InitAnalysis();
    CaptureStopped = true;
    FAlternationTicks = 0;
}

void ControlPanel::initButtonTables() {
    TButtonLayer* figures[] = {linesButton,     brokenLinesButton, curvesButton,
                               trianglesButton, rectanglesButton,  ellipsesButton};
    std::copy(std::begin(figures), std::end(figures), FigureButtons);
    TButtonLayer* symmetry[] = {nullptr,        orderIButton,    orderIIButton,   orderIVButton,
                                orderVIButton,  orderVIIIButton, orderXButton,    orderXIIButton,
                                orderXIVButton, orderXVIButton,  orderXVIIIButton};
    std::copy(std::begin(symmetry), std::end(symmetry), SymmetryButtons);
}

void ControlPanel::mixerPresenceCheck() {
    if (mixerGetNumDevs() != 0) return;
    levelSlider->setEnabled(false);
    sensitivitySlider->setEnabled(false);
    startButton->setEnabled(false);
    sourceMessage->setVisible(true);
    ShowMessage(tr("В системе отсутствует микшер звука."));
}

void ControlPanel::onFirstShow() {
    patternWindow->Engine.SetSymmetry(1);
    Randomize();
    initMixer();
    patternWindow->Engine.ApplyPreset(fkLines);
    if (Store.LoadConfigs()) fillConfigCombo();
    patternWindow->setBorderStyle(bsNone);
    ApplyConfig();
}

void ControlPanel::onClose() {
    mixerClose(MixerHandle);
    if (ConfigsChanged) Store.SaveConfigs();
}

void ControlPanel::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The main window is shown once; its set-up runs at that first showing.
    if (FShown) return;
    FShown = true;
    onFirstShow();
}

void ControlPanel::closeEvent(QCloseEvent* e) {
    if (!FClosed) {
        FClosed = true;
        onClose();
    }
    e->accept();
}

// Key presses reach the window before the focused control; F1 with any modifiers opens help.
bool ControlPanel::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(Watched);
        if (w && w->window() == this) {
            onKeyDown(static_cast<QKeyEvent*>(Event)->key());
            if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_F1) return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void ControlPanel::onKeyDown(int Key) {
    if (Key == Qt::Key_F1) ShowHelpContents(this);
}

// ---- commands --------------------------------------------------------------------------------

void ControlPanel::onExitReleased(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    close();
}

void ControlPanel::onHelpClicked(QObject*) {
    ShowHelpContents(this);
}

void ControlPanel::onAboutReleased(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    aboutBox->showModal();
}

// ---- TPatternHost ----------------------------------------------------------------------------

bool ControlPanel::AlternationOn() const {
    return alternationCheck->isChecked();
}
bool ControlPanel::FixedLineWidthOn() const {
    return fixedWidthCheck->isChecked();
}
const TConfigRecord& ControlPanel::Config() const {
    return CurrentConfig;
}
int32_t ControlPanel::Level() const {
    return Analysis.Level;
}
int32_t ControlPanel::Crossings() const {
    return Analysis.Crossings;
}
