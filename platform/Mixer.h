// The mixer layer: device count, open, close, capabilities, line information, line controls
// and control details (get and set, values and list texts), with the records and constants the
// panel's mixer code uses. Every call goes to the installed backend's current picture of the
// mixer: by default the sound server, shown as one recording destination whose source list (a
// MUX control) has one item per server source, monitors of outputs included. The item that is
// on is the source Lumitone records from: the one chosen here, else the server's default source
// (followed when it changes); choosing an item changes Lumitone's own choice, never the
// server's default. Each source line has a VOLUME control (0..65535, linear in the server's
// 0..100 % volume) that is Lumitone's own recording level of that source: the volume of its
// recording stream while it records from it; no source's own volume or mute is changed. The
// choice and the levels are remembered across runs (platform/SoundChoice.h). No server: no
// mixer device; the server is watched, and mixerWatch() tells when it comes or goes.
// Opening the mixer takes the list of sources: from then on item k and source line k name the
// same source (by its server name) however sources come and go, until the mixer is opened
// again; a source that has gone away keeps its item, and choosing it or reading or setting its
// level changes nothing and returns an error. No call waits on the server: they answer from
// the last picture it gave. Names are UTF-8; a list item's name is whole up to 64 characters.
// A fake backend (tests/support/FakeMixer.h) stands in for tests.
// User-interface thread only.
#pragma once

#include "platform/WaveIn.h" // MMRESULT and the common result codes

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

using HMIXER = uint32_t;
using HMIXEROBJ = uintptr_t; // a device number or an HMIXER, told apart by MIXER_OBJECTF_*

constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
constexpr MMRESULT MIXERR_INVALVALUE = 1026;

constexpr uint32_t MIXER_OBJECTF_MIXER = 0x00000000;
constexpr uint32_t MIXER_OBJECTF_HMIXER = 0x80000000;

constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
constexpr uint32_t MIXERLINE_LINEF_ACTIVE = 0x00000001;
constexpr uint32_t MIXERLINE_LINEF_SOURCE = 0x80000000;
constexpr uint32_t MIXERLINE_TARGETTYPE_UNDEFINED = 0;
constexpr uint32_t MIXERLINE_TARGETTYPE_WAVEIN = 2;

constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
constexpr uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 0x00000001;
constexpr uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 0x00000002;

constexpr uint32_t MIXER_GETLINEINFOF_DESTINATION = 0;
constexpr uint32_t MIXER_GETLINEINFOF_SOURCE = 1;
constexpr uint32_t MIXER_GETLINEINFOF_LINEID = 2;
constexpr uint32_t MIXER_GETLINEINFOF_COMPONENTTYPE = 3;
constexpr uint32_t MIXER_GETLINECONTROLSF_ALL = 0;
constexpr uint32_t MIXER_GETLINECONTROLSF_ONEBYID = 1;
constexpr uint32_t MIXER_GETLINECONTROLSF_ONEBYTYPE = 2;
constexpr uint32_t MIXER_GETCONTROLDETAILSF_VALUE = 0;
constexpr uint32_t MIXER_GETCONTROLDETAILSF_LISTTEXT = 1;
constexpr uint32_t MIXER_SETCONTROLDETAILSF_VALUE = 0;

constexpr uint32_t MIXER_SHORT_NAME_CHARS = 16;
constexpr uint32_t MIXER_LONG_NAME_CHARS = 64;
constexpr uint32_t MAXPNAMELEN = 32;

// Record sizes the callers give in cbStruct; the two records holding a pointer are checked
// against these values, not against their in-memory size.
constexpr uint32_t MIXERLINECONTROLS_SIZE = 24;
constexpr uint32_t MIXERCONTROLDETAILS_SIZE = 24;

struct MIXERCAPS {
    uint16_t wMid;
    uint16_t wPid;
    uint32_t vDriverVersion;
    char szPname[MAXPNAMELEN];
    uint32_t fdwSupport;
    uint32_t cDestinations;
};
static_assert(sizeof(MIXERCAPS) == 48);

struct MIXERLINE {
    uint32_t cbStruct;
    uint32_t dwDestination;
    uint32_t dwSource;
    uint32_t dwLineID;
    uint32_t fdwLine;
    uint32_t dwUser;
    uint32_t dwComponentType;
    uint32_t cChannels;
    uint32_t cConnections;
    uint32_t cControls;
    char szShortName[MIXER_SHORT_NAME_CHARS];
    char szName[MIXER_LONG_NAME_CHARS];
    struct {
        uint32_t dwType;
        uint32_t dwDeviceID;
        uint16_t wMid;
        uint16_t wPid;
        uint32_t vDriverVersion;
        char szPname[MAXPNAMELEN];
    } Target;
};
static_assert(sizeof(MIXERLINE) == 168);

struct MIXERCONTROL {
    uint32_t cbStruct;
    uint32_t dwControlID;
    uint32_t dwControlType;
    uint32_t fdwControl;
    uint32_t cMultipleItems;
    char szShortName[MIXER_SHORT_NAME_CHARS];
    char szName[MIXER_LONG_NAME_CHARS];
    struct {
        int32_t lMinimum;
        int32_t lMaximum;
        uint32_t dwReserved[4];
    } Bounds;
    struct {
        uint32_t cSteps;
        uint32_t dwReserved[5];
    } Metrics;
};
static_assert(sizeof(MIXERCONTROL) == 148);

struct MIXERLINECONTROLS {
    uint32_t cbStruct;
    uint32_t dwLineID;
    uint32_t dwControlType; // or dwControlID with MIXER_GETLINECONTROLSF_ONEBYID
    uint32_t cControls;
    uint32_t cbmxctrl;
    MIXERCONTROL* pamxctrl;
};

struct MIXERCONTROLDETAILS {
    uint32_t cbStruct;
    uint32_t dwControlID;
    uint32_t cChannels;
    uint32_t cMultipleItems;
    uint32_t cbDetails;
    void* paDetails;
};

// A list item's name: UTF-8 of up to MIXER_LONG_NAME_CHARS characters (each up to 4 bytes)
// and its NUL. Give cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXT) to get whole names; a
// caller of the older 72-byte layout (cbDetails 72, a 64-byte field) gets each name cut to 63
// bytes at a character boundary.
constexpr uint32_t MIXER_LIST_TEXT_BYTES = 260;
constexpr uint32_t MIXERCONTROLDETAILS_LISTTEXT_SHORT_SIZE = 72;

struct MIXERCONTROLDETAILS_LISTTEXT {
    uint32_t dwParam1;
    uint32_t dwParam2;
    char szName[MIXER_LIST_TEXT_BYTES];
};
static_assert(sizeof(MIXERCONTROLDETAILS_LISTTEXT) == 268);

struct MIXERCONTROLDETAILS_UNSIGNED {
    uint32_t dwValue;
};
struct MIXERCONTROLDETAILS_BOOLEAN {
    int32_t fValue;
};
static_assert(sizeof(MIXERCONTROLDETAILS_UNSIGNED) == 4);

uint32_t mixerGetNumDevs();
// Begins the connection to the sound server without waiting for it, so that the first
// mixerGetNumDevs finds the server's answer in; nothing with another backend. User-interface
// thread: the backend made here tells that thread of the server's changes (mixerWatch).
void mixerConnectAhead();
MMRESULT mixerOpen(HMIXER* mixer, uint32_t deviceId, uintptr_t callback, uintptr_t instance,
                   uint32_t flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetDevCapsA(uintptr_t deviceId, MIXERCAPS* caps, uint32_t size);
MMRESULT mixerGetLineInfoA(HMIXEROBJ object, MIXERLINE* line, uint32_t flags);
MMRESULT mixerGetLineControlsA(HMIXEROBJ object, MIXERLINECONTROLS* controls, uint32_t flags);
MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, MIXERCONTROLDETAILS* details, uint32_t flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, uint32_t flags);

// ---- backends -------------------------------------------------------------------------------

// A backend's picture of one mixer device. Names are UTF-8 and cut to fit the records.
struct MixerControlModel {
    uint32_t id = 0;
    uint32_t type = 0;
    uint32_t items = 0; // cMultipleItems: items of a list control, else 0
    std::string shortName, name;
    int32_t minimum = 0, maximum = 0;
    uint32_t steps = 0;
};
struct MixerLineModel {
    uint32_t lineId = 0;
    uint32_t componentType = 0;
    uint32_t channels = 1;
    std::string shortName, name;
    std::vector<MixerControlModel> controls;
    std::vector<MixerLineModel> sources; // a destination's source lines
};
struct MixerModel {
    std::string productName;
    std::vector<MixerLineModel> destinations;
};

class MixerBackend {
public:
    virtual ~MixerBackend() = default;
    virtual uint32_t DeviceCount() = 0;
    // The device was opened: a backend whose sources come and go takes its list of items now.
    virtual void Open(uint32_t /*device*/) {}
    // A handle of the device was closed: what it remembers is written now.
    virtual void Close(uint32_t /*device*/) {}
    // The device's current lines and controls.
    virtual MMRESULT Describe(uint32_t device, MixerModel* model) = 0;
    // Item names of a list control, one per item.
    virtual MMRESULT ListTexts(uint32_t device, const MixerControlModel& control,
                               std::vector<MIXERCONTROLDETAILS_LISTTEXT>* texts) = 0;
    // One value per item of a list control, else one value.
    virtual MMRESULT GetValues(uint32_t device, const MixerControlModel& control,
                               std::vector<int32_t>* values) = 0;
    virtual MMRESULT SetValues(uint32_t device, const MixerControlModel& control,
                               const std::vector<int32_t>& values) = 0;
};

// Installs backend (nullptr: the sound server) and returns the previous one.
MixerBackend* SetMixerBackend(MixerBackend* backend);
MixerBackend* PulseMixerBackend();

// Copies text into a fixed record field: decoded as UTF-8 (a damaged sequence becomes U+FFFD),
// at most MIXER_LONG_NAME_CHARS characters, cut at a character boundary to fit, NUL-terminated.
void CopyMixerName(char* field, size_t size, const std::string& text);

// Tells the user-interface thread that the mixer's picture changed: a device came or went
// (mixerGetNumDevs changed: open the mixer again), its lines changed (sources came or went:
// the items of an open mixer stay as they were until it is opened again), or a control's value
// changed by itself (the item that is on followed the server's default source). Backends emit
// them; the panel listens.
class MixerWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void devicesChanged();
    void linesChanged();
    void controlChanged(uint32_t controlId);
};
MixerWatch* mixerWatch();
