// TForm1's pattern controls and configuration commands: each control's handler stores its value
// in CurrentConfig and passes it to the engine; applying a configuration sets the controls one
// by one and lets their handlers do the rest.
#include "app/ConfigRecord.h"
#include "app/ModalResult.h"
#include "app/Unit1.h"
#include "app/UnitCnfName.h"
#include "app/UnitPattern.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

namespace {

int TagOf(QObject* Sender) {
    return Sender ? Sender->property("Tag").toInt() : -1;
}

} // namespace

TFigureKind TForm1::CurrentKind() const {
    return TagOf(CurrentFigureButton);
}

// ---- pattern controls ------------------------------------------------------------------------

void TForm1::ButtonLayer2MouseDown(QObject* Sender, TMouseButton, Qt::KeyboardModifiers, int, int) {
    CurrentFigureButton->SetDown(false);
    const int tag = TagOf(Sender);
    if (tag >= 0 && tag < kFigureKindCount) CurrentFigureButton = FigureButtons[tag];
    CurrentFigureButton->SetDown(true);
    FormPattern->Engine.SelectFigure(CurrentKind());
    UpdateFigureControls();
    CurrentConfig.FigureKind = CurrentKind();
}

void TForm1::ButtonLayer11MouseDown(QObject* Sender, TMouseButton, Qt::KeyboardModifiers, int,
                                    int) {
    auto* button = qobject_cast<TButtonLayer*>(Sender);
    if (!button) return;
    CurrentSymmetryButton->SetDown(false);
    CurrentSymmetryButton = button;
    CurrentSymmetryButton->SetDown(true);
    FormPattern->Engine.SetSymmetry(TagOf(button));
    CurrentConfig.Symmetry = TagOf(button);
}

void TForm1::SetPreset(uint8_t TFigurePreset::*Flag, bool Value) {
    CurrentConfig.FigurePresets[CurrentKind()].*Flag = Value ? 1 : 0;
    FormPattern->Engine.ApplyPreset(CurrentKind());
}

void TForm1::SetPreset(int32_t TFigurePreset::*Field, int Value) {
    CurrentConfig.FigurePresets[CurrentKind()].*Field = Value;
    FormPattern->Engine.ApplyPreset(CurrentKind());
}

void TForm1::CheckBox2Click() {
    SetPreset(&TFigurePreset::Closed, CheckBox2->isChecked());
}
void TForm1::CheckBox3Click() {
    SetPreset(&TFigurePreset::Filled, CheckBox3->isChecked());
}
void TForm1::SpinEdit1Change() {
    SetPreset(&TFigurePreset::Trail, SpinEdit1->value());
}
void TForm1::SpinEdit2Change() {
    SetPreset(&TFigurePreset::Nodes, SpinEdit2->value());
}
void TForm1::SpinEdit3Change() {
    SetPreset(&TFigurePreset::Gradations, SpinEdit3->value());
}

void TForm1::TrackBarM1Change(QObject*) {
    ApplySensitivity();
}

void TForm1::ApplySensitivity() {
    FormPattern->Engine.SetSensitivity(TrackBarM1->Position());
    CurrentConfig.Sensitivity = TrackBarM1->Position();
}

void TForm1::ScrollBar1Change() {
    FormPattern->Engine.SetOverlap(ScrollBar1->value());
    Panel1->setText(QString::number(ScrollBar1->value()));
    CurrentConfig.Overlap = ScrollBar1->value();
}

void TForm1::SpinEdit4Change() {
    CurrentConfig.LineWidth = SpinEdit4->value();
    FMaxLineWidth = SpinEdit4->value();
}

void TForm1::CheckBox6Click() {
    CurrentConfig.FixedLineWidth = CheckBox6->isChecked() ? 1 : 0;
}

void TForm1::CheckBox4Click() {
    CurrentConfig.Alternation = CheckBox4->isChecked() ? 1 : 0;
}

void TForm1::SpinEdit5Change() {
    CurrentConfig.PatternTime = SpinEdit5->value();
}

void TForm1::CheckBox5Click() {
    CurrentConfig.FullScreen = CheckBox5->isChecked() ? 1 : 0;
    if (CheckBox5->isChecked()) {
        FormPattern->SetBorderStyle(bsNone);
        FormPattern->SetWindowState(wsMaximized);
    } else {
        FormPattern->SetBorderStyle(bsSizeable);
    }
}

// Shows the current kind's preset. The spin edits' handlers are detached meanwhile, so the
// values set here are not written back; the check boxes' handlers stay attached and run when a
// box changes state.
void TForm1::UpdateFigureControls() {
    const TFigurePreset& preset = CurrentConfig.FigurePresets[CurrentKind()];
    {
        const QSignalBlocker detach3(SpinEdit3), detach2(SpinEdit2), detach1(SpinEdit1);
        SpinEdit3->setValue(preset.Gradations);
        SpinEdit2->setMaximum(CurrentKind() == fkCurves ? 4 : 8);
        if (CurrentKind() >= fkTriangles) {
            SpinEdit2->setEnabled(false);
            CheckBox2->setEnabled(false);
            CheckBox3->setEnabled(true);
            CheckBox3->setChecked(preset.Filled != 0);
        } else {
            SpinEdit2->setEnabled(true);
            SpinEdit2->setValue(CurrentConfig.FigurePresets[CurrentKind()].Nodes);
            CheckBox2->setEnabled(true);
            CheckBox2->setChecked(CurrentConfig.FigurePresets[CurrentKind()].Closed != 0);
            CheckBox3->setChecked(false);
            CheckBox3->setEnabled(false);
        }
        SpinEdit1->setValue(CurrentConfig.FigurePresets[CurrentKind()].Trail);
    }
}

// ---- configuration commands ------------------------------------------------------------------

void TForm1::CreateDefaultConfig() {
    Store.CreateDefaultConfig();
    ComboBox1->addItem(ConfigName(Store.ConfigList[0]));
    Label4->setText(ConfigName(Store.ConfigList[0]));
    FillConfigCombo();
}

void TForm1::FillConfigCombo() {
    ComboBox1->clear();
    for (int i = 0; i < Store.ConfigList.Count(); ++i)
        ComboBox1->addItem(ConfigName(Store.ConfigList[i]));
    ComboBox1->setCurrentIndex(CurrentConfigIndex);
}

void TForm1::ApplyConfig() {
    CurrentConfig = Store.ConfigList[CurrentConfigIndex];
    Label4->setText(ConfigName(CurrentConfig));
    // A damaged file may hold a kind or an order without a button: the nearest button is used.
    TButtonLayer* figure = FigureButtons[std::clamp(CurrentConfig.FigureKind, 0, 5)];
    figure->OnMouseDown(figure, mbLeft, Qt::NoModifier, 0, 0);
    TButtonLayer* symmetry = SymmetryButtons[std::clamp(CurrentConfig.Symmetry, 1, 10)];
    symmetry->OnMouseDown(symmetry, mbLeft, Qt::NoModifier, 0, 0);
    FormPattern->Engine.ApplyPreset(CurrentConfig.FigureKind);
    // From here on each control keeps its value within its range, and its handler runs only
    // when the value changes.
    TrackBarM1->SetPosition(CurrentConfig.Sensitivity);
    if (TrackBarM2->isEnabled()) {
        // The built-in configuration's 1 (and any value of the slider's design range 1..16) is
        // no level of a source whose control has more steps than that range: such a value
        // leaves the source's level as the server has it, and the slider shows that level.
        const bool designValue = CurrentConfig.Dynamics >= 1 && CurrentConfig.Dynamics <= 16;
        const bool widerControl = int64_t(TrackBarM2->Max()) - TrackBarM2->Min() > 16 - 1;
        if (!(LevelBound() && widerControl && designValue))
            TrackBarM2->SetPosition(CurrentConfig.Dynamics);
    }
    CheckBox5->setChecked(CurrentConfig.FullScreen != 0);
    ScrollBar1->setValue(CurrentConfig.Overlap);
    CheckBox4->setChecked(CurrentConfig.Alternation != 0);
    SpinEdit5->setValue(CurrentConfig.PatternTime);
    CheckBox6->setChecked(CurrentConfig.FixedLineWidth != 0);
    SpinEdit4->setValue(CurrentConfig.LineWidth);
}

void TForm1::ComboBox1Click() {
    Label4->setText(ComboBox1->currentText());
    if (ComboBox1->currentIndex() != CurrentConfigIndex && ComboBox1->currentIndex() >= 0) {
        CurrentConfigIndex = ComboBox1->currentIndex();
        ApplyConfig();
    }
}

void TForm1::ButtonLayer23MouseUp(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    ComboBox1->showPopup();
}

void TForm1::ButtonLayer19MouseUp(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    if (FormCnfName->ShowModal() != mrOk) return;
    AddCurrentConfig(FormCnfName->Edit1->text());
    FillConfigCombo();
    Label4->setText(ConfigName(Store.ConfigList[CurrentConfigIndex]));
    ButtonLayer20->setEnabled(true);
}

void TForm1::AddCurrentConfig(const QString& Name) {
    TConfigRecord* record = Store.ConfigList.AddConfig(Name);
    *record = CurrentConfig;
    SetConfigName(*record, Name);
    CurrentConfigIndex = Store.ConfigList.Count() - 1;
    ConfigsChanged = true;
}

void TForm1::ButtonLayer20MouseUp(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    if (Store.ConfigList.Count() <= 1) return;
    Store.ConfigList.DeleteConfig(CurrentConfigIndex);
    if (CurrentConfigIndex > Store.ConfigList.Count() - 1) --CurrentConfigIndex;
    FillConfigCombo();
    ApplyConfig();
    Label4->setText(ConfigName(Store.ConfigList[CurrentConfigIndex]));
    if (Store.ConfigList.Count() == 1) ButtonLayer20->setEnabled(false);
    ConfigsChanged = true;
}
