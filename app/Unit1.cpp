/*
 * Runs the main window: it wires the controls to their handlers, sets up the start state and
 * manages the first showing and the close. The constructor binds events and puts the default
 * configuration in Store; SetForms must then supply the other forms before the first showing,
 * because FormShow uses the pattern's engine at once. FormShow loads the configurations and
 * applies one through the same handlers the user triggers. CurrentConfig is the working copy those
 * handlers change, and the last methods here let the pattern engine read it, the check boxes and
 * the analysis results.
 */
#include "app/Unit1.h"

#include "app/Analysis.h"
#include "app/ConfigRecord.h"
#include "app/HelpWindow.h"
#include "app/ModalResult.h"
#include "app/ProgramIcon.h"
#include "app/Session.h"
#include "app/UnitAbout.h"
#include "app/UnitCnfName.h"
#include "app/UnitPattern.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>

#include <algorithm>

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setupUi(this);
    setWindowIcon(ProgramIcon());
    ApplyPixelFonts();
    BindEvents();
    CreateCapture();
    qApp->installEventFilter(this);
    // FormCreate may enlarge the window, so it has to run before the centring below, which uses
    // the window's size.
    FormCreate();
    // Placed at the centre of the desktop.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() = default;

// Has to be called before the first showing: FormShow and the pattern controls' handlers use
// FormPattern without a null check.
void TForm1::SetForms(TFormPattern* Pattern, TFormCnfName* CnfName, TFormAbout* About) {
    FormPattern = Pattern;
    FormCnfName = CnfName;
    FormAbout = About;
}

// The form's font is 11 pixels high and the "?", "©" and the two list buttons' 19; a form file
// gives fonts in points only, so the pixel heights are set here.
void TForm1::ApplyPixelFonts() {
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    for (TButtonLayer* b : {ButtonLayer21, ButtonLayer22, ButtonLayer20, ButtonLayer19}) {
        QFont big = b->font();
        big.setPixelSize(19);
        b->setFont(big);
    }
}

// Every handler of the form's controls, bound once.
void TForm1::BindEvents() {
    // Turns a member function into the callback type the buttons hold, so one line binds each
    // handler.
    auto up = [this](void (TForm1::*handler)(QObject*, TMouseButton, Qt::KeyboardModifiers, int,
                                             int)) -> TMouseEvent {
        // The handler pointer is captured by value because the parameter is gone once up returns,
        // while the callback lives on in the button.
        return [this, handler](QObject* s, TMouseButton b, Qt::KeyboardModifiers m, int x, int y) {
            (this->*handler)(s, b, m, x, y);
        };
    };
    ButtonLayer4->OnMouseUp = up(&TForm1::ButtonLayer4MouseUp);
    ButtonLayer5->OnMouseUp = up(&TForm1::ButtonLayer5MouseUp);
    ButtonLayer21->OnClick = [this](QObject* s) { ButtonLayer21Click(s); };
    ButtonLayer22->OnMouseUp = up(&TForm1::ButtonLayer22MouseUp);
    // A click also runs the combo box's handler. With the selection unchanged that handler only
    // rewrites Label4, so the extra call does not apply the configuration again.
    ButtonLayer23->OnClick = [this](QObject*) { ComboBox1Click(); };
    ButtonLayer23->OnMouseUp = up(&TForm1::ButtonLayer23MouseUp);
    ButtonLayer19->OnMouseUp = up(&TForm1::ButtonLayer19MouseUp);
    ButtonLayer20->OnMouseUp = up(&TForm1::ButtonLayer20MouseUp);
    // The figure buttons share one handler, which tells them apart by their Tag property and uses
    // it as the index into FigureButtons.
    for (TButtonLayer* b :
         {ButtonLayer2, ButtonLayer7, ButtonLayer9, ButtonLayer6, ButtonLayer8, ButtonLayer10})
        b->OnMouseDown = up(&TForm1::ButtonLayer2MouseDown);
    for (TButtonLayer* b :
         {ButtonLayer11, ButtonLayer12, ButtonLayer14, ButtonLayer16, ButtonLayer18, ButtonLayer1,
          ButtonLayer3, ButtonLayer13, ButtonLayer15, ButtonLayer17})
        b->OnMouseDown = up(&TForm1::ButtonLayer11MouseDown);

    // A check box's handler runs whenever its state changes, by the user or by the program.
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TForm1::CheckBox3Click);
    connect(CheckBox4, &QCheckBox::toggled, this, &TForm1::CheckBox4Click);
    connect(CheckBox5, &QCheckBox::toggled, this, &TForm1::CheckBox5Click);
    connect(CheckBox6, &QCheckBox::toggled, this, &TForm1::CheckBox6Click);
    // valueChanged is also emitted when the program sets a value. ApplyConfig relies on this to
    // pass values on, while UpdateFigureControls blocks the signals of the first three spin edits.
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TForm1::SpinEdit1Change);
    connect(SpinEdit2, &QSpinBox::valueChanged, this, &TForm1::SpinEdit2Change);
    connect(SpinEdit3, &QSpinBox::valueChanged, this, &TForm1::SpinEdit3Change);
    connect(SpinEdit4, &QSpinBox::valueChanged, this, &TForm1::SpinEdit4Change);
    connect(SpinEdit5, &QSpinBox::valueChanged, this, &TForm1::SpinEdit5Change);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, &TForm1::ScrollBar1Change);
    // activated is emitted only for a choice by the user, so refilling the list in FillConfigCombo
    // does not apply a configuration.
    connect(ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Click);
    TrackBarM1->OnChange = [this](QObject* s) { TrackBarM1Change(s); };
    TrackBarM2->OnChange = [this](QObject* s) { TrackBarM2Change(s); };
    // The trackbars' ticks stand above the channel.
    TrackBarM1->SetTickMarks(tmTopLeft);
    TrackBarM2->SetTickMarks(tmTopLeft);
}

// ---- window events ---------------------------------------------------------------------------

void TForm1::FormCreate() {
    LargeCaptions =
        style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) > kDesignCaptionHeight;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a size of 1024 by 768 is assumed.
    ScreenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    CurrentConfigIndex = -1;
    Store.ConfigList.Clear();
    ConfigsChanged = false;
    InitButtonTables();
    CreateDefaultConfig();
    if (LargeCaptions) {
        // Both sides grow by a quarter with the fraction cut off: 400 by 301 becomes 500 by 376,
        // from 376.25.
        resize(int(width() * 1.25), int(height() * 1.25));
        ImageLayer2->SetLayerRegion(lrNone);
        ImageLayer2->SetRRectRgn(ImageLayer2->height());
        ImageLayer2->SetLayerRegion(lrRoundRect);
        // This leaves the buttons up, so it has to come before the start figure and symmetry are
        // pressed below.
        FitButtonLayers();
    }
    MixerPresenceCheck();
    // The engine's start state.
    CurrentFigureButton = ButtonLayer2;
    // The buttons are pressed directly, not through their handlers, since those need FormPattern,
    // which is not set during construction. The handlers also release the current button first, so
    // both pointers must be valid before the first click.
    CurrentFigureButton->SetDown(true);
    CurrentSymmetryButton = ButtonLayer11;
    CurrentSymmetryButton->SetDown(true);
    Analysis.InitAnalysis();
    // While this is set, arriving sound buffers are ignored; Start clears it.
    CaptureStopped = true;
    FAlternationTicks = 0;
}

// Fills the tables that turn a number into a button. Figures count from 0, so key 3 in the pattern
// window gives kind 2, ButtonLayer9. Symmetry orders count from 1, so slot 0 stays null and F4
// gives ButtonLayer16. A symmetry button's Tag must equal its index here, because its handler
// takes the order from the Tag.
void TForm1::InitButtonTables() {
    TButtonLayer* figures[] = {ButtonLayer2, ButtonLayer7, ButtonLayer9,
                               ButtonLayer6, ButtonLayer8, ButtonLayer10};
    std::copy(std::begin(figures), std::end(figures), FigureButtons);
    TButtonLayer* symmetry[] = {nullptr,       ButtonLayer11, ButtonLayer12, ButtonLayer14,
                                ButtonLayer16, ButtonLayer18, ButtonLayer1,  ButtonLayer3,
                                ButtonLayer13, ButtonLayer15, ButtonLayer17};
    std::copy(std::begin(symmetry), std::end(symmetry), SymmetryButtons);
}

// Each change of Down fits a button to its glyph again, so every button comes back to its
// glyph's size; all end up up.
void TForm1::FitButtonLayers() {
    for (QObject* child : children())
        if (auto* b = qobject_cast<TButtonLayer*>(child)) {
            b->SetDown(true);
            b->SetDown(false);
        }
}

// Without a mixer device both sliders and the Start button are disabled, so no session can be
// started from the window. ApplyConfig later checks whether TrackBarM2 is enabled and leaves a
// disabled one alone.
void TForm1::MixerPresenceCheck() {
    if (mixerGetNumDevs() != 0) return;
    TrackBarM2->setEnabled(false);
    TrackBarM1->setEnabled(false);
    ButtonLayer4->setEnabled(false);
    Label6->setVisible(true);
    ShowMessage(QStringLiteral("В системе отсутствует микшер звука."));
}

void TForm1::FormShow() {
    FormPattern->Engine.SetSymmetry(1);
    Randomize();
    InitMixer();
    FormPattern->Engine.ApplyPreset(fkLines);
    if (Store.LoadConfigs()) FillConfigCombo();
    FormPattern->SetBorderStyle(bsNone);
    // Comes last, when the list is loaded: it sets the controls, and their handlers pass the
    // values to the engine.
    ApplyConfig();
}

void TForm1::FormClose() {
    mixerClose(MixerHandle);
    // Adding or deleting a configuration sets ConfigsChanged. Moving a control changes only the
    // working copy, which is not written unless it was added to the list.
    if (ConfigsChanged) Store.SaveConfigs();
}

void TForm1::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The main window is shown once; its set-up runs at that first showing.
    if (FShown) return;
    // Set before FormShow runs, so a show event arriving during the set-up cannot start it again.
    FShown = true;
    FormShow();
}

void TForm1::closeEvent(QCloseEvent* e) {
    // A window can be closed more than once; the flag keeps the mixer from being closed and the
    // list from being saved a second time.
    if (!FClosed) {
        FClosed = true;
        FormClose();
    }
    e->accept();
}

// Key presses reach the window before the focused control; F1 with any modifiers opens help.
bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(Watched);
        // The filter sits on the application and sees the keys of its other windows too. This test
        // leaves those alone, such as F1 in the pattern window, which selects symmetry 1.
        if (w && w->window() == this) {
            FormKeyDown(static_cast<QKeyEvent*>(Event)->key());
            // Consuming F1 keeps it from travelling on to parent widgets, where it would pass this
            // filter again and reopen help.
            if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_F1) return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TForm1::FormKeyDown(int Key) {
    if (Key == Qt::Key_F1) ShowHelpContents(this);
}

// ---- commands --------------------------------------------------------------------------------

void TForm1::ButtonLayer5MouseUp(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    close();
}

void TForm1::ButtonLayer21Click(QObject*) {
    ShowHelpContents(this);
}

void TForm1::ButtonLayer22MouseUp(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    FormAbout->ShowModal();
}

// ---- TPatternHost ----------------------------------------------------------------------------

bool TForm1::AlternationOn() const {
    return CheckBox4->isChecked();
}
bool TForm1::FixedLineWidthOn() const {
    return CheckBox6->isChecked();
}
// Returns a reference to the working copy, so a caller sees later changes to the controls without
// asking again.
const TConfigRecord& TForm1::Config() const {
    return CurrentConfig;
}
int32_t TForm1::Level() const {
    return Analysis.Level;
}
int32_t TForm1::Crossings() const {
    return Analysis.Crossings;
}
