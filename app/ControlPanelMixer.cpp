// ControlPanel's sound-source box and recording-level slider over the system mixer: discovery at
// the first showing builds a radio button per recording source (or a check box per source switch)
// in sourceBox and binds levelSlider to the chosen source's volume. The mixer is watched: a mixer
// that appears later, goes or comes back has the box built anew. Every call addresses mixer
// device 0 by its number.
#include "app/ConfigRecord.h"
#include "app/ControlPanel.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cstring>
#include <stdexcept>

namespace {

// In pixels. With the gap of 4 added in addSourceControl the rows stand 21 apart: tops at 4, 25,
// 46 and so on.
constexpr int kSourceControlHeight = 17;

// A function and not a constant, so that tr looks the text up at the time of use, with whatever
// translator is installed by then.
QString DiscoveryFailedText() {
    return ControlPanel::tr("Ошибка при опросе драйвера звуковой карты.");
}

// A name field of a mixer record: at most size characters, up to the first NUL.
QString FieldText(const char* field, size_t size) {
    // strnlen, because a name that fills the whole field has no NUL to stop at.
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size)));
}

// Reads the record of a destination's source line into line, cleared first, as both discovery
// walks over the sources ask for it.
void ReadSourceLine(MIXERLINE& line, uint32_t destination, uint32_t source) {
    // The callers pass the shared FLine, so clearing it keeps the previous line's fields out of
    // this query.
    line = {};
    line.cbStruct = sizeof(MIXERLINE);
    line.dwDestination = destination;
    line.dwSource = source;
    mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_SOURCE);
}

// The details record of one control: one channel, items values (or none) of size bytes each.
MIXERCONTROLDETAILS Details(uint32_t controlId, uint32_t items, uint32_t size, void* values) {
    // One channel means a single value that stands for all channels of the line. size is the size
    // of one item, not of the buffer; with items 0 the control has one plain value. Only the
    // pointer is stored, so the buffer must live until the mixer call is done.
    MIXERCONTROLDETAILS details{};
    details.cbStruct = MIXERCONTROLDETAILS_SIZE;
    details.dwControlID = controlId;
    details.cChannels = 1;
    details.cMultipleItems = items;
    details.cbDetails = size;
    details.paDetails = values;
    return details;
}

} // namespace

// Asks for one control of the given type on the line now in FLine, so FLine must be filled first.
// The answer lands in FControl and the next query overwrites it; callers that need it longer copy
// it.
MMRESULT ControlPanel::queryControlByType(uint32_t ControlType) {
    FLineControls = {};
    FLineControls.cbStruct = MIXERLINECONTROLS_SIZE;
    FLineControls.dwLineID = FLine.dwLineID;
    FLineControls.dwControlType = ControlType;
    FLineControls.cControls = 1;
    FLineControls.cbmxctrl = sizeof(MIXERCONTROL);
    FLineControls.pamxctrl = &FControl;
    return mixerGetLineControlsA(0, &FLineControls,
                                 MIXER_OBJECTF_MIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE);
}

// Places a ready-made button at Top and moves Top on to the next row. Tag is the source's number
// counted from 1, which the click handlers read back. The button's Qt parent owns it;
// SourceControls keeps the pointer so that clearSourceBox can delete it early.
QAbstractButton* ControlPanel::addSourceControl(QAbstractButton* Control, const QString& Caption,
                                                int Tag, int& Top) {
    Control->setText(Caption);
    Control->setProperty("Tag", Tag);
    Control->setGeometry(8, Top, fontMetrics().horizontalAdvance(Caption) + 20,
                         kSourceControlHeight);
    Top += Control->height() + 4;
    QWidget* box = sourceBox->widget();
    // The inner widget grows to the widest control and is at least as high as the viewport. After
    // three rows Top is 67: a viewport 60 high gives a height of 67, one 100 high gives 100.
    box->resize(std::max(box->width(), Control->geometry().right() + 1),
                std::max(sourceBox->viewport()->height(), Top));
    // A child added to a parent that is already visible stays hidden until it is shown.
    Control->show();
    SourceControls.push_back(Control);
    return Control;
}

// Walks the destinations of device 0 and builds the box for a recording one: radio buttons if it
// has a source list, otherwise one volume for the slider and a check box per source switch.
// Controls are appended, so a rebuild has to call clearSourceBox first.
void ControlPanel::initMixer() {
    LevelControls.clear();
    LevelControlsMade = false;
    int top = 4;
    FDiscovering = true;
    // Clears the flag on each way out, the early returns and an exception included. Left set, it
    // would stop onSourceClicked from checking what the mixer really took.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{FDiscovering};
    try {
        mixerOpen(&MixerHandle, 0, 0, 0, 0);
        FCaps = {};
        mixerGetDevCapsA(0, &FCaps, sizeof FCaps);
        for (uint32_t d = 0; d < FCaps.cDestinations; ++d) {
            FLine = {};
            FLine.cbStruct = sizeof(MIXERLINE);
            FLine.dwDestination = d;
            FLine.dwSource = 0;
            mixerGetLineInfoA(0, &FLine, MIXER_GETLINEINFOF_DESTINATION);
            if (FLine.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN) continue;
            uint32_t found = 0;
            // The order is a preference: a source list of either kind wins, and the plain volume
            // is used only when there is none. After the break FControl still describes the
            // control that was found.
            for (uint32_t type : {MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLTYPE_MIXER,
                                  MIXERCONTROL_CONTROLTYPE_VOLUME})
                if (queryControlByType(type) == MMSYSERR_NOERROR) {
                    found = type;
                    break;
                }
            if (found == 0) {
                levelSlider->setEnabled(false);
                ShowMessage(DiscoveryFailedText(), MessageKind::Information);
                sourceMessage->setText(tr(
                    "Нестандартная конфигурация микшера. Для выбора источника звука и регулировки "
                    "динамичности используйте системный микшер (подробнее см. справку)."));
                sourceMessage->setVisible(true);
                return;
            }
            // Both are copied now because ReadSourceLine overwrites FLine in the loops below.
            const uint32_t destination = d;
            const uint32_t connections = FLine.cConnections;
            if (found != MIXERCONTROL_CONTROLTYPE_VOLUME) {
                // A copy, as the volume queries further down reuse FControl.
                const MIXERCONTROL list = FControl;
                MIXERCONTROLDETAILS details =
                    Details(list.dwControlID, list.cMultipleItems,
                            sizeof(MIXERCONTROLDETAILS_LISTTEXT), nullptr);
                // This return and the two after it come before SourceListControl is set and before
                // any button of this destination is made, so a failed query leaves no half-filled
                // list.
                if (list.cMultipleItems == 0) {
                    ShowMessage(tr("Ошибка 0 опроса драйвера."));
                    return;
                }
                std::vector<MIXERCONTROLDETAILS_LISTTEXT> names(list.cMultipleItems);
                details.paDetails = names.data();
                if (mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_LISTTEXT) !=
                    MMSYSERR_NOERROR) {
                    ShowMessage(tr("Ошибка 1 опроса драйвера."));
                    return;
                }
                std::vector<MIXERCONTROLDETAILS_UNSIGNED> states(list.cMultipleItems);
                // The same record serves the second query; only the item size and the buffer
                // change, to one value per item.
                details.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
                details.paDetails = states.data();
                if (mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE) !=
                    MMSYSERR_NOERROR) {
                    ShowMessage(tr("Ошибка 2 опроса драйвера."));
                    return;
                }
                // Must be set before the buttons are checked: setChecked below leads through
                // onSourceClicked to selectSource, which does nothing without it.
                SourceListControl = list;
                for (uint32_t i = 1; i <= list.cMultipleItems; ++i) {
                    auto* radio = new QRadioButton(sourceBox->widget());
                    addSourceControl(radio,
                                     FieldText(names[i - 1].szName, sizeof names[i - 1].szName),
                                     static_cast<int>(i), top);
                    // Bound before setChecked, so the item that is already on sets SelectedSource:
                    // states 0, 1, 0 end with SelectedSource 2. Radio buttons of one parent
                    // exclude each other, so a choice also releases another button; the test of on
                    // ignores that release.
                    connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
                        if (on) onSourceClicked(radio);
                    });
                    radio->setChecked(states[i - 1].dwValue != 0);
                }
                // One slot per source line, empty where the line has no volume. List item i is
                // matched with source line i - 1, which is how bindLevelSlider looks it up.
                LevelControls.assign(connections, std::nullopt);
                LevelControlsMade = true;
                for (uint32_t k = 0; k < connections; ++k) {
                    ReadSourceLine(FLine, destination, k);
                    if (queryControlByType(MIXERCONTROL_CONTROLTYPE_VOLUME) == MMSYSERR_NOERROR &&
                        FControl.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME)
                        LevelControls[k] = FControl;
                }
                levelSlider->setEnabled(true);
                // The clicks raised while the buttons were made skipped the binding, since
                // LevelControlsMade was still false; it is done here, once the table is complete.
                bindLevelSlider();
            } else {
                // The destination's own volume is the only level here, so SelectedSource is fixed
                // at 1, which leads to slot 0.
                LevelControls.assign(1, FControl);
                LevelControlsMade = true;
                SelectedSource = 1;
                levelSlider->setEnabled(true);
                bindLevelSlider();
                SourceSwitches.assign(connections, std::nullopt);
                for (uint32_t k = 0; k < connections; ++k) {
                    ReadSourceLine(FLine, destination, k);
                    if (queryControlByType(MIXERCONTROL_CONTROLTYPE_MUTE) != MMSYSERR_NOERROR ||
                        FControl.dwControlType != MIXERCONTROL_CONTROLTYPE_MUTE)
                        continue;
                    const MIXERCONTROL mute = FControl;
                    // One element more than the item count, so value[0] exists even when the
                    // control reports 0 items.
                    std::vector<MIXERCONTROLDETAILS_UNSIGNED> value(mute.cMultipleItems + 1);
                    MIXERCONTROLDETAILS details =
                        Details(mute.dwControlID, mute.cMultipleItems,
                                sizeof(MIXERCONTROLDETAILS_UNSIGNED), value.data());
                    mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
                    SourceSwitches[k] = mute;
                    auto* box = new QCheckBox(sourceBox->widget());
                    box->setChecked(value[0].dwValue != 0); // before its handler is bound
                    addSourceControl(box, FieldText(mute.szShortName, MIXER_SHORT_NAME_CHARS),
                                     static_cast<int>(k + 1), top);
                    connect(box, &QCheckBox::toggled, this,
                            [this, box](bool) { onSourceSwitchClicked(box); });
                }
            }
        }
    } catch (const std::exception&) {
        // An allocation in the vectors can throw, for example. Buttons made before that stay in
        // the box.
        ShowMessage(DiscoveryFailedText(), MessageKind::Information);
    }
}

// Writes the choice to the mixer, binds the slider to the new source, then reads the mixer back.
// If the user picks 3 and the mixer still reports 2, showReportedSource checks button 2 again and
// binds the slider to source 2. During discovery the reading back is left out, as the row of
// buttons is still being built.
void ControlPanel::onSourceClicked(QAbstractButton* Sender) {
    const int item = Sender->property("Tag").toInt();
    selectSource(item);
    SelectedSource = item;
    if (LevelControlsMade) bindLevelSlider();
    // A choice the mixer did not take (its source has gone) does not stay shown as made.
    if (!FDiscovering) showReportedSource();
}

// ---- a mixer that comes and goes ------------------------------------------------------------

void ControlPanel::watchMixer() {
    // Devices coming or going rebuild the box; a changed control only has the selection read
    // again. To be called once, as a second call would connect the slots twice.
    connect(mixerWatch(), &MixerWatch::devicesChanged, this, &ControlPanel::onMixerDevicesChanged);
    connect(mixerWatch(), &MixerWatch::controlChanged, this, &ControlPanel::onMixerControlChanged);
}

void ControlPanel::clearSourceBox() {
    // Deleting a button also removes it from its parent and ends its connections, so the handlers
    // that captured its pointer cannot run afterwards.
    for (QAbstractButton* b : SourceControls) delete b;
    SourceControls.clear();
    SourceListControl.reset();
    LevelControls.clear();
    LevelControlsMade = false;
    SourceSwitches.clear();
    SelectedSource = 0;
    LevelStep = 0;
    // With nothing bound, setLevel does not write to the mixer.
    FBoundLevel.reset();
    // The handle is zeroed below, so clearing twice does not close it twice.
    if (MixerHandle) mixerClose(MixerHandle);
    MixerHandle = 0;
}

void ControlPanel::onMixerDevicesChanged() {
    const bool present = mixerGetNumDevs() != 0;
    if (!FShown) {
        // Discovery at the first showing builds the box; here only the no-mixer state goes.
        if (present) {
            levelSlider->setEnabled(true);
            sensitivitySlider->setEnabled(true);
            startButton->setEnabled(true);
            sourceMessage->setVisible(false);
        }
        return;
    }
    // Done whether the mixer went or came, since the control records kept here were read from the
    // earlier device.
    clearSourceBox();
    if (!present) {
        FSourceLost = true;
        levelSlider->setEnabled(false);
        sourceMessage->setText(tr("Источник звука недоступен: нет связи со звуковым сервером."));
        sourceMessage->setVisible(true);
        return;
    }
    FSourceLost = false;
    sourceMessage->setVisible(false);
    sensitivitySlider->setEnabled(true);
    startButton->setEnabled(true);
    // Enabled before initMixer, which disables it again if it finds no control it can use.
    levelSlider->setEnabled(true);
    initMixer();
    // Comes after initMixer, which sets a bound slider from the mixer's own level.
    applyDynamics();
}

// Other controls are ignored. With the check-box layout there is no source list, so nothing
// happens at all.
void ControlPanel::onMixerControlChanged(uint32_t ControlId) {
    if (SourceListControl && SourceListControl->dwControlID == ControlId) showReportedSource();
}

// Checks the radio button of the item the mixer reports on (a source list that takes one item)
// and binds the slider to it, without writing anything to the mixer.
void ControlPanel::showReportedSource() {
    if (!SourceListControl || SourceListControl->dwControlType != MIXERCONTROL_CONTROLTYPE_MUX)
        return;
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values(SourceListControl->cMultipleItems);
    if (values.empty()) return;
    MIXERCONTROLDETAILS details =
        Details(SourceListControl->dwControlID, SourceListControl->cMultipleItems,
                sizeof(MIXERCONTROLDETAILS_UNSIGNED), values.data());
    if (mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return;
    // Counted from 1 like the Tag values, with 0 for no item on: values 0, 0, 1 give 3. If several
    // are on, the last one counts.
    int on = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].dwValue != 0) on = static_cast<int>(i) + 1;
    if (on == 0) return;
    for (QAbstractButton* b : SourceControls) {
        if (!qobject_cast<QRadioButton*>(b)) continue;
        // Without the blocker, checking the button would run onSourceClicked, which writes to the
        // mixer and comes back here. The button released by the new choice may still signal, but
        // its handler ignores being switched off.
        const QSignalBlocker quiet(b);
        b->setChecked(b->property("Tag").toInt() == on);
    }
    // With the same source the binding is kept, so the slider's limits and position are not loaded
    // again.
    if (on != SelectedSource) {
        SelectedSource = on;
        if (LevelControlsMade) bindLevelSlider();
    }
}

// Sends the states of all items in one call: item 2 of 4 gives 0, 1, 0, 0. The result is not
// looked at here; onSourceClicked reads the selection back instead.
void ControlPanel::selectSource(int Item) {
    if (!SourceListControl) return;
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values(SourceListControl->cMultipleItems);
    for (size_t i = 0; i < values.size(); ++i)
        values[i].dwValue = static_cast<int>(i) + 1 == Item ? 1 : 0;
    MIXERCONTROLDETAILS details =
        Details(SourceListControl->dwControlID, SourceListControl->cMultipleItems,
                sizeof(MIXERCONTROLDETAILS_UNSIGNED), values.data());
    mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
}

// Binds the slider to the chosen source's level control; a source without one leaves the
// slider unbound, so it changes nothing in the mixer.
void ControlPanel::bindLevelSlider() {
    // SelectedSource 0, meaning none chosen, gives -1 and so ends in the unbound case.
    const int slot = SelectedSource - 1;
    if (slot < 0 || slot >= static_cast<int>(LevelControls.size()) || !LevelControls[slot]) {
        FBoundLevel.reset();
        return;
    }
    const MIXERCONTROL& level = *LevelControls[slot];
    // Detached while the slider is refilled: a change of limits or position could otherwise reach
    // setLevel, and FBoundLevel still names the previous source at this point.
    levelSlider->OnChange = nullptr;
    levelSlider->SetMax(level.Bounds.lMaximum);
    levelSlider->SetMin(level.Bounds.lMinimum);
    // Taken in 64 bits, as the difference of two ints may not fit an int. Bounds 0 to 65535 give
    // ticks every 6553 and a LevelStep of 4095.
    const int64_t range = int64_t(levelSlider->Max()) - levelSlider->Min();
    levelSlider->SetFrequency(static_cast<int>(range / 10));
    LevelStep = static_cast<int32_t>(range / 16);
    MIXERCONTROLDETAILS_UNSIGNED value{};
    MIXERCONTROLDETAILS details = Details(level.dwControlID, 0, sizeof value, &value);
    mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
    levelSlider->SetPosition(static_cast<int>(value.dwValue));
    // Set before the handler is attached again, so the first change the user makes goes to the new
    // source.
    FBoundLevel = level;
    levelSlider->OnChange = [this](QObject* s) { onLevelChanged(s); };
}

// The configuration takes the position even when no level control is bound and setLevel does
// nothing.
void ControlPanel::onLevelChanged(QObject*) {
    setLevel(levelSlider->Position());
    CurrentConfig.Dynamics = levelSlider->Position();
}

void ControlPanel::setLevel(int Value) {
    if (!FBoundLevel) return;
    MIXERCONTROLDETAILS_UNSIGNED value{};
    MIXERCONTROLDETAILS details = Details(FBoundLevel->dwControlID, 0, sizeof value, &value);
    mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
    value.dwValue = static_cast<uint32_t>(Value);
    mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
}

void ControlPanel::onSourceSwitchClicked(QAbstractButton* Sender) {
    setSourceSwitch(Sender->property("Tag").toInt(), Sender->isChecked() ? 1 : 0);
}

// Source is the Tag, counted from 1. A number out of range, or a source line without a switch, is
// ignored.
void ControlPanel::setSourceSwitch(int Source, int Value) {
    if (Source < 1 || Source > static_cast<int>(SourceSwitches.size()) ||
        !SourceSwitches[Source - 1])
        return;
    const MIXERCONTROL& mute = *SourceSwitches[Source - 1];
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values(mute.cMultipleItems + 1);
    MIXERCONTROLDETAILS details = Details(mute.dwControlID, mute.cMultipleItems,
                                          sizeof(MIXERCONTROLDETAILS_UNSIGNED), values.data());
    // The present values are read first, so only the first item changes and any others are written
    // back as they were.
    mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
    values[0].dwValue = static_cast<uint32_t>(Value);
    mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
}
