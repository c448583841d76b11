// ControlPanel's pattern controls and configuration commands: each control's handler stores its
// value in CurrentConfig and passes it to the engine; applying a configuration sets the controls
// one by one and lets their handlers do the rest.
#include "app/ConfigNameDialog.h"
#include "app/ConfigRecord.h"
#include "app/ControlPanel.h"
#include "app/ModalResult.h"
#include "app/PatternWindow.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// A null sender gives -1, which no button matches; an object without the property gives 0, because
// an invalid QVariant converts to 0.
int TagOf(QObject* Sender) {
    return Sender ? Sender->property("Tag").toInt() : -1;
}

} // namespace

// The kind is not stored separately: it is read from the button held down. SetPreset and
// updateFigureControls index FigurePresets with it, so CurrentFigureButton must point to a tagged
// button before either runs.
TFigureKind ControlPanel::currentKind() const {
    return TagOf(CurrentFigureButton);
}

// ---- pattern controls ------------------------------------------------------------------------

void ControlPanel::onFigurePressed(QObject* Sender, TMouseButton, Qt::KeyboardModifiers, int, int) {
    // The old button is released first, so pressing the one already down leaves it down. The new
    // button must be in place before updateFigureControls, because the check box handlers it may
    // trigger write into the row that currentKind() names.
    CurrentFigureButton->SetDown(false);
    const int tag = TagOf(Sender);
    // A tag outside the figure kinds leaves the previous button selected.
    if (tag >= 0 && tag < kFigureKindCount) CurrentFigureButton = FigureButtons[tag];
    CurrentFigureButton->SetDown(true);
    patternWindow->Engine.SelectFigure(currentKind());
    updateFigureControls();
    CurrentConfig.FigureKind = currentKind();
}

void ControlPanel::onSymmetryPressed(QObject* Sender, TMouseButton, Qt::KeyboardModifiers, int,
                                     int) {
    // The order comes from the sender's tag, so a sender that is not a button layer changes
    // nothing.
    auto* button = qobject_cast<TButtonLayer*>(Sender);
    if (!button) return;
    CurrentSymmetryButton->SetDown(false);
    CurrentSymmetryButton = button;
    CurrentSymmetryButton->SetDown(true);
    patternWindow->Engine.SetSymmetry(TagOf(button));
    CurrentConfig.Symmetry = TagOf(button);
}

// The member pointer picks the field, so the check boxes share this overload and the spin edits
// the next. ApplyPreset receives only the kind, which is why the row is written before the call.
void ControlPanel::SetPreset(uint8_t TFigurePreset::*Flag, bool Value) {
    CurrentConfig.FigurePresets[currentKind()].*Flag = Value ? 1 : 0;
    patternWindow->Engine.ApplyPreset(currentKind());
}

void ControlPanel::SetPreset(int32_t TFigurePreset::*Field, int Value) {
    CurrentConfig.FigurePresets[currentKind()].*Field = Value;
    patternWindow->Engine.ApplyPreset(currentKind());
}

void ControlPanel::onClosedToggled() {
    SetPreset(&TFigurePreset::Closed, closedCheck->isChecked());
}
void ControlPanel::onFilledToggled() {
    SetPreset(&TFigurePreset::Filled, filledCheck->isChecked());
}
void ControlPanel::onTrailChanged() {
    SetPreset(&TFigurePreset::Trail, trailSpin->value());
}
void ControlPanel::onNodesChanged() {
    SetPreset(&TFigurePreset::Nodes, nodesSpin->value());
}
void ControlPanel::onGradationsChanged() {
    SetPreset(&TFigurePreset::Gradations, gradationsSpin->value());
}

void ControlPanel::onSensitivityChanged(QObject*) {
    applySensitivity();
}

// Takes the value from the slider itself rather than from an argument, so the slider must already
// stand at its new position.
void ControlPanel::applySensitivity() {
    patternWindow->Engine.SetSensitivity(sensitivitySlider->Position());
    CurrentConfig.Sensitivity = sensitivitySlider->Position();
}

// Besides the engine and the working configuration, the text beside the bar is refreshed here, so
// it follows ApplyConfig as well as the user.
void ControlPanel::onOverlapChanged() {
    patternWindow->Engine.SetOverlap(overlapBar->value());
    overlapValue->setText(QString::number(overlapBar->value()));
    CurrentConfig.Overlap = overlapBar->value();
}

void ControlPanel::onLineWidthChanged() {
    CurrentConfig.LineWidth = lineWidthSpin->value();
    FMaxLineWidth = lineWidthSpin->value();
}

void ControlPanel::onFixedWidthToggled() {
    CurrentConfig.FixedLineWidth = fixedWidthCheck->isChecked() ? 1 : 0;
}

void ControlPanel::onAlternationToggled() {
    CurrentConfig.Alternation = alternationCheck->isChecked() ? 1 : 0;
}

void ControlPanel::onPatternTimeChanged() {
    CurrentConfig.PatternTime = patternTimeSpin->value();
}

void ControlPanel::onFullScreenToggled() {
    CurrentConfig.FullScreen = fullScreenCheck->isChecked() ? 1 : 0;
    if (fullScreenCheck->isChecked()) {
        patternWindow->setBorderStyle(bsNone);
        patternWindow->setWindowState(wsMaximized);
    } else {
        patternWindow->setBorderStyle(bsSizeable);
    }
}

// Shows the current kind's preset. The spin edits' handlers are detached meanwhile, so the
// values set here are not written back; the check boxes' handlers stay attached and run when a
// box changes state.
void ControlPanel::updateFigureControls() {
    const TFigurePreset& preset = CurrentConfig.FigurePresets[currentKind()];
    {
        // Signals stay blocked until the inner scope closes, which covers the change of maximum
        // too. Going to curves with 6 nodes shown, the lower maximum cuts the box to 4, and
        // without the blocker that 4 would be written into the curves' preset.
        const QSignalBlocker detach3(gradationsSpin), detach2(nodesSpin), detach1(trailSpin);
        gradationsSpin->setValue(preset.Gradations);
        nodesSpin->setMaximum(currentKind() == fkCurves ? 4 : 8);
        // Kinds from fkTriangles on use the fill and have no choice of nodes or closing; the kinds
        // before it are the reverse.
        if (currentKind() >= fkTriangles) {
            nodesSpin->setEnabled(false);
            closedCheck->setEnabled(false);
            filledCheck->setEnabled(true);
            filledCheck->setChecked(preset.Filled != 0);
        } else {
            nodesSpin->setEnabled(true);
            nodesSpin->setValue(CurrentConfig.FigurePresets[currentKind()].Nodes);
            closedCheck->setEnabled(true);
            closedCheck->setChecked(CurrentConfig.FigurePresets[currentKind()].Closed != 0);
            // If the box was ticked, its handler runs here and stores 0 in Filled of the newly
            // selected kind, not of the one just left.
            filledCheck->setChecked(false);
            filledCheck->setEnabled(false);
        }
        trailSpin->setValue(CurrentConfig.FigurePresets[currentKind()].Trail);
    }
}

// ---- configuration commands ------------------------------------------------------------------

void ControlPanel::CreateDefaultConfig() {
    Store.CreateDefaultConfig();
    configCombo->addItem(ConfigName(Store.ConfigList[0]));
    configNameLabel->setText(ConfigName(Store.ConfigList[0]));
    fillConfigCombo();
}

// Items are added in list order, so a position in the combo is also an index into ConfigList;
// onConfigChosen relies on that.
void ControlPanel::fillConfigCombo() {
    configCombo->clear();
    for (int i = 0; i < Store.ConfigList.Count(); ++i)
        configCombo->addItem(ConfigName(Store.ConfigList[i]));
    configCombo->setCurrentIndex(CurrentConfigIndex);
}

// CurrentConfigIndex must name an existing entry. The entry is copied, so later changes to the
// controls alter only CurrentConfig; addCurrentConfig is what puts them into the list, as a new
// entry.
void ControlPanel::ApplyConfig() {
    CurrentConfig = Store.ConfigList[CurrentConfigIndex];
    configNameLabel->setText(ConfigName(CurrentConfig));
    // A damaged file may hold a kind or an order without a button: the nearest button is used.
    TButtonLayer* figure = FigureButtons[std::clamp(CurrentConfig.FigureKind, 0, 5)];
    // Calling the press handler directly takes the same path as a click, so button, engine and
    // CurrentConfig change together. A stored kind of 12 is clamped to 5, and the handler then
    // writes the pressed button's kind back.
    figure->OnMouseDown(figure, mbLeft, Qt::NoModifier, 0, 0);
    TButtonLayer* symmetry = SymmetryButtons[std::clamp(CurrentConfig.Symmetry, 1, 10)];
    symmetry->OnMouseDown(symmetry, mbLeft, Qt::NoModifier, 0, 0);
    // The spin edits were filled with their signals blocked and passed nothing on, so the whole
    // row is handed to the engine here. FigureKind has by now been rewritten by the press, so it
    // is the kind of a real button.
    patternWindow->Engine.ApplyPreset(CurrentConfig.FigureKind);
    // From here on each control keeps its value within its range, and its handler runs only
    // when the value changes.
    sensitivitySlider->SetPosition(CurrentConfig.Sensitivity);
    applyDynamics();
    fullScreenCheck->setChecked(CurrentConfig.FullScreen != 0);
    overlapBar->setValue(CurrentConfig.Overlap);
    alternationCheck->setChecked(CurrentConfig.Alternation != 0);
    patternTimeSpin->setValue(CurrentConfig.PatternTime);
    fixedWidthCheck->setChecked(CurrentConfig.FixedLineWidth != 0);
    lineWidthSpin->setValue(CurrentConfig.LineWidth);
}

void ControlPanel::onConfigChosen() {
    configNameLabel->setText(configCombo->currentText());
    // An unchanged index is ignored, so choosing the active entry again does not overwrite unsaved
    // control values. An emptied combo reports -1, which must not become an index.
    if (configCombo->currentIndex() != CurrentConfigIndex && configCombo->currentIndex() >= 0) {
        CurrentConfigIndex = configCombo->currentIndex();
        ApplyConfig();
    }
}

void ControlPanel::onConfigListReleased(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    configCombo->showPopup();
}

void ControlPanel::onAddConfigReleased(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    if (nameDialog->showModal() != mrOk) return;
    addCurrentConfig(nameDialog->nameEdit->text());
    fillConfigCombo();
    configNameLabel->setText(ConfigName(Store.ConfigList[CurrentConfigIndex]));
    deleteConfigButton->setEnabled(true);
}

// The whole-record assignment also replaces the name AddConfig was given, so the name is set again
// after it. The controls already show these values, so the new entry becomes current without
// ApplyConfig.
void ControlPanel::addCurrentConfig(const QString& Name) {
    TConfigRecord* record = Store.ConfigList.AddConfig(Name);
    *record = CurrentConfig;
    SetConfigName(*record, Name);
    CurrentConfigIndex = Store.ConfigList.Count() - 1;
    ConfigsChanged = true;
}

void ControlPanel::onDeleteConfigReleased(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    // One entry must remain, because ApplyConfig and the label read the list without checking for
    // an empty one.
    if (Store.ConfigList.Count() <= 1) return;
    Store.ConfigList.DeleteConfig(CurrentConfigIndex);
    // Deleting index 2 of three leaves a count of 2, so the index steps back to 1. Deleting index
    // 0 keeps 0, which is then the entry that followed.
    if (CurrentConfigIndex > Store.ConfigList.Count() - 1) --CurrentConfigIndex;
    fillConfigCombo();
    ApplyConfig();
    configNameLabel->setText(ConfigName(Store.ConfigList[CurrentConfigIndex]));
    if (Store.ConfigList.Count() == 1) deleteConfigButton->setEnabled(false);
    ConfigsChanged = true;
}

void ControlPanel::applyDynamics() {
    if (!levelSlider->isEnabled()) return;
    // The built-in configuration's 1 (and any value of the slider's design range 1..16) is no
    // level of a source whose control has more steps than that range: such a value leaves the
    // source's level as it is, and the slider shows that level.
    const bool designValue = CurrentConfig.Dynamics >= 1 && CurrentConfig.Dynamics <= 16;
    // Widened to 64 bits because the difference of two int limits can overflow. A range of 1..16
    // gives 15, which is not wider, so a stored 1 is set; 0..65535 gives 65535, so on a bound
    // slider a stored 1 is skipped while 20000 is still set.
    const bool widerControl = int64_t(levelSlider->Max()) - levelSlider->Min() > 16 - 1;
    if (!(levelBound() && widerControl && designValue))
        levelSlider->SetPosition(CurrentConfig.Dynamics);
}
