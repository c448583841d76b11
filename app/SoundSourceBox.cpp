#include "app/SoundSourceBox.h"

#include "app/PatternSession.h"
#include "platform/CustomControl.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kSourceControlHeight = 17;
// A device plugged in brings its sources one after another: the box waits this long after the
// first change, then builds once from what the mixer has by then.
constexpr int kRebuildDelayMs = 100;

QString DiscoveryFailedText() {
    return SoundSourceBox::tr("Ошибка при опросе драйвера звуковой карты.");
}

// A name field of a mixer record: at most size characters, up to the first NUL.
QString FieldText(const char* field, size_t size) {
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size)));
}

// Reads the record of a destination's source line into line, cleared first, as both discovery
// walks over the sources ask for it.
void ReadSourceLine(MIXERLINE& line, uint32_t destination, uint32_t source) {
    line = {};
    line.cbStruct = sizeof(MIXERLINE);
    line.dwDestination = destination;
    line.dwSource = source;
    mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_SOURCE);
}

// The details record of one control: one channel, items values (or none) of size bytes each.
MIXERCONTROLDETAILS Details(uint32_t controlId, uint32_t items, uint32_t size, void* values) {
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

MMRESULT SoundSourceBox::queryControlByType(uint32_t controlType) {
    m_lineControls = {};
    m_lineControls.cbStruct = MIXERLINECONTROLS_SIZE;
    m_lineControls.dwLineID = m_line.dwLineID;
    m_lineControls.dwControlType = controlType;
    m_lineControls.cControls = 1;
    m_lineControls.cbmxctrl = sizeof(MIXERCONTROL);
    m_lineControls.pamxctrl = &m_control;
    return mixerGetLineControlsA(0, &m_lineControls,
                                 MIXER_OBJECTF_MIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE);
}

QAbstractButton* SoundSourceBox::addSourceControl(QAbstractButton* control, const QString& caption,
                                                  int tag, int& top) {
    control->setText(caption);
    control->setProperty("Tag", tag);
    control->setGeometry(8, top, fontMetrics().horizontalAdvance(caption) + 20,
                         kSourceControlHeight);
    top += control->height() + 4;
    QWidget* box = widget();
    box->resize(std::max(box->width(), control->geometry().right() + 1),
                std::max(viewport()->height(), top));
    control->show();
    m_controls.push_back(control);
    return control;
}

void SoundSourceBox::discover() {
    m_discovered = true;
    m_levelControls.clear();
    m_levelControlsMade = false;
    int top = 4;
    m_discovering = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_discovering};
    try {
        mixerOpen(&MixerHandle, 0, 0, 0, 0);
        m_caps = {};
        mixerGetDevCapsA(0, &m_caps, sizeof m_caps);
        for (uint32_t d = 0; d < m_caps.cDestinations; ++d) {
            m_line = {};
            m_line.cbStruct = sizeof(MIXERLINE);
            m_line.dwDestination = d;
            m_line.dwSource = 0;
            mixerGetLineInfoA(0, &m_line, MIXER_GETLINEINFOF_DESTINATION);
            if (m_line.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN) continue;
            uint32_t found = 0;
            for (uint32_t type : {MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLTYPE_MIXER,
                                  MIXERCONTROL_CONTROLTYPE_VOLUME})
                if (queryControlByType(type) == MMSYSERR_NOERROR) {
                    found = type;
                    break;
                }
            if (found == 0) {
                m_session->setLevelEnabled(false);
                ShowMessage(DiscoveryFailedText(), MessageKind::Information);
                m_message->setText(tr(
                    "Нестандартная конфигурация микшера. Для выбора источника звука и регулировки "
                    "динамичности используйте системный микшер (подробнее см. справку)."));
                m_message->setVisible(true);
                return;
            }
            const uint32_t destination = d;
            const uint32_t connections = m_line.cConnections;
            if (found != MIXERCONTROL_CONTROLTYPE_VOLUME) {
                const MIXERCONTROL list = m_control;
                MIXERCONTROLDETAILS details =
                    Details(list.dwControlID, list.cMultipleItems,
                            sizeof(MIXERCONTROLDETAILS_LISTTEXT), nullptr);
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
                details.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
                details.paDetails = states.data();
                if (mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE) !=
                    MMSYSERR_NOERROR) {
                    ShowMessage(tr("Ошибка 2 опроса драйвера."));
                    return;
                }
                m_sourceListControl = list;
                for (uint32_t i = 1; i <= list.cMultipleItems; ++i) {
                    auto* radio = new QRadioButton(widget());
                    addSourceControl(radio,
                                     FieldText(names[i - 1].szName, sizeof names[i - 1].szName),
                                     static_cast<int>(i), top);
                    connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
                        if (on) onSourceClicked(radio);
                    });
                    radio->setChecked(states[i - 1].dwValue != 0);
                }
                m_levelControls.assign(connections, std::nullopt);
                m_levelControlsMade = true;
                for (uint32_t k = 0; k < connections; ++k) {
                    ReadSourceLine(m_line, destination, k);
                    if (queryControlByType(MIXERCONTROL_CONTROLTYPE_VOLUME) == MMSYSERR_NOERROR &&
                        m_control.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME)
                        m_levelControls[k] = m_control;
                }
                m_session->setLevelEnabled(true);
                bindLevelSlider();
            } else {
                m_levelControls.assign(1, m_control);
                m_levelControlsMade = true;
                m_selectedSource = 1;
                m_session->setLevelEnabled(true);
                bindLevelSlider();
                m_sourceSwitches.assign(connections, std::nullopt);
                for (uint32_t k = 0; k < connections; ++k) {
                    ReadSourceLine(m_line, destination, k);
                    if (queryControlByType(MIXERCONTROL_CONTROLTYPE_MUTE) != MMSYSERR_NOERROR ||
                        m_control.dwControlType != MIXERCONTROL_CONTROLTYPE_MUTE)
                        continue;
                    const MIXERCONTROL mute = m_control;
                    std::vector<MIXERCONTROLDETAILS_UNSIGNED> value(mute.cMultipleItems + 1);
                    MIXERCONTROLDETAILS details =
                        Details(mute.dwControlID, mute.cMultipleItems,
                                sizeof(MIXERCONTROLDETAILS_UNSIGNED), value.data());
                    mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
                    m_sourceSwitches[k] = mute;
                    auto* box = new QCheckBox(widget());
                    box->setChecked(value[0].dwValue != 0); // before its handler is bound
                    addSourceControl(box, FieldText(mute.szShortName, MIXER_SHORT_NAME_CHARS),
                                     static_cast<int>(k + 1), top);
                    connect(box, &QCheckBox::toggled, this,
                            [this, box](bool) { onSourceSwitchClicked(box); });
                }
            }
        }
    } catch (const std::exception&) {
        ShowMessage(DiscoveryFailedText(), MessageKind::Information);
    }
}

void SoundSourceBox::onSourceClicked(QAbstractButton* sender) {
    const int item = sender->property("Tag").toInt();
    selectSource(item);
    m_selectedSource = item;
    if (m_levelControlsMade) bindLevelSlider();
    // A choice the mixer has not taken (its source has gone) does not stay shown as made.
    if (!m_discovering) showReportedSource();
}

void SoundSourceBox::selectSource(int item) {
    if (!m_sourceListControl) return;
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values(m_sourceListControl->cMultipleItems);
    for (size_t i = 0; i < values.size(); ++i)
        values[i].dwValue = static_cast<int>(i) + 1 == item ? 1 : 0;
    MIXERCONTROLDETAILS details =
        Details(m_sourceListControl->dwControlID, m_sourceListControl->cMultipleItems,
                sizeof(MIXERCONTROLDETAILS_UNSIGNED), values.data());
    mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
}

// Binds the level to the chosen source's level control: its range and its value, neither
// passed on (so nothing is written back to the source or into the configuration). A source
// without one leaves the level unbound, so moving it changes nothing in the mixer.
void SoundSourceBox::bindLevelSlider() {
    const int slot = m_selectedSource - 1;
    if (slot < 0 || slot >= static_cast<int>(m_levelControls.size()) || !m_levelControls[slot]) {
        m_boundLevel.reset();
        m_session->unbindLevel();
        return;
    }
    const MIXERCONTROL& level = *m_levelControls[slot];
    MIXERCONTROLDETAILS_UNSIGNED value{};
    MIXERCONTROLDETAILS details = Details(level.dwControlID, 0, sizeof value, &value);
    mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
    m_session->bindLevel(level.Bounds.lMinimum, level.Bounds.lMaximum,
                         static_cast<int>(value.dwValue));
    m_boundLevel = level;
}

// The level was set (on the panel, by a key or by a configuration): the bound source takes it.
void SoundSourceBox::setLevel(int level) {
    if (!m_boundLevel) return;
    MIXERCONTROLDETAILS_UNSIGNED value{};
    MIXERCONTROLDETAILS details = Details(m_boundLevel->dwControlID, 0, sizeof value, &value);
    mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
    value.dwValue = static_cast<uint32_t>(level);
    mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
}

void SoundSourceBox::onSourceSwitchClicked(QAbstractButton* sender) {
    setSourceSwitch(sender->property("Tag").toInt(), sender->isChecked() ? 1 : 0);
}

void SoundSourceBox::setSourceSwitch(int source, int value) {
    if (source < 1 || source > static_cast<int>(m_sourceSwitches.size()) ||
        !m_sourceSwitches[source - 1])
        return;
    const MIXERCONTROL& mute = *m_sourceSwitches[source - 1];
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values(mute.cMultipleItems + 1);
    MIXERCONTROLDETAILS details = Details(mute.dwControlID, mute.cMultipleItems,
                                          sizeof(MIXERCONTROLDETAILS_UNSIGNED), values.data());
    mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
    values[0].dwValue = static_cast<uint32_t>(value);
    mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
}

SoundSourceBox::SoundSourceBox(QWidget* parent)
    : QScrollArea(parent), m_rebuildTimer(new QTimer(this)) {
    m_rebuildTimer->setSingleShot(true);
    m_rebuildTimer->setInterval(kRebuildDelayMs);
    connect(m_rebuildTimer, &QTimer::timeout, this,
            [this] { CatchAtQtBoundary([this] { rebuildSources(); }); });
}

void SoundSourceBox::attach(PatternSession& session, QLabel& message) {
    m_session = &session;
    m_message = &message;
    connect(&session, &PatternSession::levelChanged, this, &SoundSourceBox::setLevel);
    connect(mixerWatch(), &MixerWatch::devicesChanged, this,
            [this] { CatchAtQtBoundary([this] { onDevicesChanged(); }); });
    connect(mixerWatch(), &MixerWatch::controlChanged, this,
            [this](uint32_t id) { CatchAtQtBoundary([this, id] { onControlChanged(id); }); });
    connect(mixerWatch(), &MixerWatch::linesChanged, this,
            [this] { CatchAtQtBoundary([this] { onLinesChanged(); }); });
}

bool SoundSourceBox::checkMixerPresence() {
    if (mixerGetNumDevs() != 0) return true;
    m_noMixer = true;
    m_session->setLevelEnabled(false);
    m_message->setVisible(true);
    ShowMessage(tr("В системе отсутствует микшер звука."));
    return false;
}

void SoundSourceBox::closeMixer() {
    m_closed = true;
    m_rebuildTimer->stop();
    mixerClose(MixerHandle);
}

// ---- a mixer that comes and goes ------------------------------------------------------------

void SoundSourceBox::clear() {
    for (QAbstractButton* b : m_controls) delete b;
    m_controls.clear();
    m_sourceListControl.reset();
    m_levelControls.clear();
    m_levelControlsMade = false;
    m_sourceSwitches.clear();
    m_selectedSource = 0;
    m_boundLevel.reset();
    m_session->unbindLevel();
    if (MixerHandle) mixerClose(MixerHandle);
    MixerHandle = 0;
}

void SoundSourceBox::onDevicesChanged() {
    const bool present = mixerGetNumDevs() != 0;
    if (!m_discovered) {
        // Discovery at the panel's first showing builds the box; here only the no-mixer state
        // goes.
        if (present && m_noMixer) {
            m_noMixer = false;
            m_session->setLevelEnabled(true);
            m_message->setVisible(false);
            emit mixerFound();
        }
        return;
    }
    clear();
    if (!present) {
        m_sourceLost = true;
        m_session->setLevelEnabled(false);
        m_message->setText(tr("Источник звука недоступен: нет связи со звуковым сервером."));
        m_message->setVisible(true);
        return;
    }
    const bool found = m_noMixer;
    m_noMixer = false;
    m_sourceLost = false;
    m_message->setVisible(false);
    m_session->setLevelEnabled(true);
    discover();
    m_session->applyDynamics();
    if (found) emit mixerFound();
}

void SoundSourceBox::onLinesChanged() {
    // Before discovery the first showing builds the box from what is there then.
    if (!m_discovered || m_closed) return;
    if (!m_rebuildTimer->isActive()) m_rebuildTimer->start();
}

// The box anew from the mixer opened again (an open mixer keeps the items it had): the item on
// is the one the mixer reports, which is the user's choice while its source is there, else the
// default; the level is bound to it with the value the mixer holds for it, which is the level
// the session set, so nothing is applied (the configuration's Dynamics stays unapplied, the
// user's level stays). A running session is not told: its capture follows the choice, which
// this does not change.
void SoundSourceBox::rebuildSources() {
    // A mixer that went away is rebuilt when it comes back (onDevicesChanged).
    if (!m_discovered || m_closed || m_sourceLost || m_noMixer || mixerGetNumDevs() == 0) return;
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    const bool hadFocus = std::find(m_controls.begin(), m_controls.end(),
                                    QApplication::focusWidget()) != m_controls.end();
    setUpdatesEnabled(false); // one repaint for the whole change
    clear();
    discover();
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
    setUpdatesEnabled(true);
    if (hadFocus)
        for (QAbstractButton* b : m_controls)
            if (b->isChecked()) {
                b->setFocus();
                break;
            }
}

void SoundSourceBox::onControlChanged(uint32_t controlId) {
    if (m_sourceListControl && m_sourceListControl->dwControlID == controlId) showReportedSource();
}

// Checks the radio button of the item the mixer reports on (a list that takes one item) and
// binds the level to it, writing nothing to the mixer.
void SoundSourceBox::showReportedSource() {
    if (!m_sourceListControl || m_sourceListControl->dwControlType != MIXERCONTROL_CONTROLTYPE_MUX)
        return;
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values(m_sourceListControl->cMultipleItems);
    if (values.empty()) return;
    MIXERCONTROLDETAILS details =
        Details(m_sourceListControl->dwControlID, m_sourceListControl->cMultipleItems,
                sizeof(MIXERCONTROLDETAILS_UNSIGNED), values.data());
    if (mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return;
    int on = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].dwValue != 0) on = static_cast<int>(i) + 1;
    if (on == 0) return;
    for (QAbstractButton* b : m_controls) {
        if (!qobject_cast<QRadioButton*>(b)) continue;
        const QSignalBlocker quiet(b);
        b->setChecked(b->property("Tag").toInt() == on);
    }
    if (on != m_selectedSource) {
        m_selectedSource = on;
        if (m_levelControlsMade) bindLevelSlider();
    }
}
