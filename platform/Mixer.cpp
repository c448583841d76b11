// The mixer calls over a backend's picture of the device: record checks, addressing, and the
// layout of the caller's records.
#include "platform/Mixer.h"
#include "platform/PulseWatch.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Answers the mixer calls from a description of the device that each query asks for anew: the
// device is found by number or by open handle, the current backend describes it into a local
// model, the line or control is looked up there, and the caller's record is filled or read. Values
// and list texts are exchanged with the backend only after the record has passed its checks. The
// calls share two statics, the installed backend and the table of open handles. mixerOpen has to
// come before a call that names its device by handle, and mixerClose ends that handle's use.
MixerBackend*& Backend() {
    static MixerBackend* backend = nullptr;
    return backend;
}
// An installed backend wins; with none, PulseMixerBackend() supplies it. The choice is made again
// at each call, so a change by SetMixerBackend takes effect at once.
MixerBackend* Current() {
    return Backend() ? Backend() : PulseMixerBackend();
}

// Maps an open handle to its device number. Several handles may stand for the same device, each
// with its own entry.
std::map<HMIXER, uint32_t>& Handles() {
    static std::map<HMIXER, uint32_t> handles;
    return handles;
}

// The device an object names, or an error.
MMRESULT Resolve(HMIXEROBJ object, uint32_t flags, uint32_t* device) {
    // The top four bits say how to read object: as a device number, checked against DeviceCount,
    // or as a handle, which must be in the table. *device is written only on success.
    switch (flags & 0xF0000000u) {
    case MIXER_OBJECTF_MIXER:
        if (object >= Current()->DeviceCount()) return MMSYSERR_BADDEVICEID;
        *device = static_cast<uint32_t>(object);
        return MMSYSERR_NOERROR;
    case MIXER_OBJECTF_HMIXER: {
        auto it = Handles().find(static_cast<HMIXER>(object));
        if (it == Handles().end()) return MMSYSERR_INVALHANDLE;
        *device = it->second;
        return MMSYSERR_NOERROR;
    }
    default:
        return MMSYSERR_INVALFLAG;
    }
}

// The usual first step of a query. The model belongs to the caller, and the pointers that FindLine
// and FindControl return lead into it, so it must outlive them and stay unchanged meanwhile.
MMRESULT Model(HMIXEROBJ object, uint32_t flags, uint32_t* device, MixerModel* model) {
    if (MMRESULT r = Resolve(object, flags, device)) return r;
    return Current()->Describe(*device, model);
}

// A line with its place in the device.
struct Found {
    // Null means that no line was found; the other fields then mean nothing.
    const MixerLineModel* line = nullptr;
    uint32_t destination = 0;
    uint32_t source = 0;
    bool isSource = false;
};

// Tries each destination and then that destination's sources before going on to the next one. The
// first match wins, so with a component type that occurs twice, the later line is not reached this
// way.
template <typename Pred> Found FindLine(const MixerModel& m, Pred pred) {
    for (uint32_t d = 0; d < m.destinations.size(); ++d) {
        const MixerLineModel& dest = m.destinations[d];
        if (pred(dest)) return {&dest, d, 0, false};
        for (uint32_t s = 0; s < dest.sources.size(); ++s)
            if (pred(dest.sources[s])) return {&dest.sources[s], d, s, true};
    }
    return {};
}

struct FoundControl {
    const MixerLineModel* line = nullptr;
    const MixerControlModel* control = nullptr;
};

// Uses FindLine for its walk: the predicate notes the control and its line in out and stops the
// search by returning true. FindLine's own result is not needed. Both pointers stay null when no
// line has the id.
FoundControl FindControl(const MixerModel& m, uint32_t id) {
    FoundControl out;
    FindLine(m, [&](const MixerLineModel& line) {
        for (const MixerControlModel& c : line.controls)
            if (c.id == id) {
                out = {&line, &c};
                return true;
            }
        return false;
    });
    return out;
}

// List controls carry one value per item; other controls carry a single value. The record checks,
// the MULTIPLE flag and the handling of set values all depend on this distinction.
bool IsList(const MixerControlModel& c) {
    return c.type == MIXERCONTROL_CONTROLTYPE_MUX || c.type == MIXERCONTROL_CONTROLTYPE_MIXER;
}

void FillLine(const MixerModel& m, const Found& f, MIXERLINE* line) {
    const MixerLineModel& l = *f.line;
    // Kept across the clearing below, since cbStruct is the caller's. The search fields in the
    // record are wiped too, so the lookup must be complete before this is called; f points into
    // the model, not into the record.
    const uint32_t cb = line->cbStruct;
    std::memset(line, 0, sizeof *line);
    line->cbStruct = cb;
    line->dwDestination = f.destination;
    line->dwSource = f.isSource ? f.source : 0;
    line->dwLineID = l.lineId;
    line->fdwLine = MIXERLINE_LINEF_ACTIVE | (f.isSource ? MIXERLINE_LINEF_SOURCE : 0);
    line->dwComponentType = l.componentType;
    line->cChannels = l.channels;
    // Only a destination has lines connected to it, so a source reports 0.
    line->cConnections = f.isSource ? 0 : static_cast<uint32_t>(l.sources.size());
    line->cControls = static_cast<uint32_t>(l.controls.size());
    CopyMixerName(line->szShortName, sizeof line->szShortName, l.shortName);
    CopyMixerName(line->szName, sizeof line->szName, l.name);
    line->Target.dwType = l.componentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN
                              ? MIXERLINE_TARGETTYPE_WAVEIN
                              : MIXERLINE_TARGETTYPE_UNDEFINED;
    line->Target.vDriverVersion = 0x0100;
    CopyMixerName(line->Target.szPname, sizeof line->Target.szPname, m.productName);
}

void FillControl(const MixerControlModel& c, MIXERCONTROL* out) {
    std::memset(out, 0, sizeof *out);
    out->cbStruct = sizeof(MIXERCONTROL);
    out->dwControlID = c.id;
    out->dwControlType = c.type;
    // Every control is declared uniform, which is why reading repeats one set of values for all
    // channels and writing takes the first channel's alone.
    out->fdwControl =
        MIXERCONTROL_CONTROLF_UNIFORM | (IsList(c) ? MIXERCONTROL_CONTROLF_MULTIPLE : 0);
    out->cMultipleItems = c.items;
    CopyMixerName(out->szShortName, sizeof out->szShortName, c.shortName);
    CopyMixerName(out->szName, sizeof out->szName, c.name);
    out->Bounds.lMinimum = c.minimum;
    out->Bounds.lMaximum = c.maximum;
    out->Metrics.cSteps = c.steps;
}

// Checks a details record against the control and gives the number of entries it holds.
MMRESULT CheckDetails(const MIXERCONTROLDETAILS* d, const FoundControl& f, uint32_t entrySize,
                      uint32_t* entries) {
    // A line described with 0 channels still accepts a record for 1. A stereo line accepts 1 or 2.
    if (d->cChannels == 0 || d->cChannels > std::max<uint32_t>(1, f.line->channels))
        return MMSYSERR_INVALPARAM;
    // A list of 3 items needs cMultipleItems 3 and gives 3 entries per channel; a fader needs 0
    // and gives 1 entry.
    if (d->cMultipleItems != (IsList(*f.control) ? f.control->items : 0))
        return MMSYSERR_INVALPARAM;
    // cbDetails is the distance between entries and may be larger than the entry itself. The total
    // size can't be checked here: the caller must provide channels times entries times cbDetails
    // bytes.
    if (d->cbDetails < entrySize || !d->paDetails) return MMSYSERR_INVALPARAM;
    *entries = std::max<uint32_t>(1, d->cMultipleItems);
    return MMSYSERR_NOERROR;
}

// Entries lie channel after channel. With 3 entries per channel, entry 2 of channel 1 has index 1
// * 3 + 2 = 5 and starts 5 * cbDetails bytes in. The cast makes the multiplication run in size_t.
char* Entry(const MIXERCONTROLDETAILS* d, uint32_t index) {
    return static_cast<char*>(d->paDetails) + static_cast<size_t>(index) * d->cbDetails;
}

} // namespace

// size must be at least 1, as one byte is kept for the terminating zero. The rest of the field is
// zeroed as well.
void CopyMixerName(char* field, size_t size, const std::string& text) {
    // Whatever the server sent, the field holds valid UTF-8 of whole characters.
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Counts UTF-16 units while the loop counts characters: a surrogate pair adds 2 units but one
    // character, so the cut at MIXER_LONG_NAME_CHARS can't fall inside a pair.
    qsizetype units = 0;
    for (uint32_t chars = 0; units < decoded.size() && chars < MIXER_LONG_NAME_CHARS; ++chars)
        units += decoded[units].isHighSurrogate() && units + 1 < decoded.size() &&
                         decoded[units + 1].isLowSurrogate()
                     ? 2
                     : 1;
    const QByteArray utf8 = decoded.left(units).toUtf8();
    // The byte limit comes after the character limit. For "aé" (bytes 61 C3 A9) in a field of 3, n
    // starts at 2; byte 2 is a continuation, so n drops to 1 and only "a" is copied.
    size_t n = std::min(static_cast<size_t>(utf8.size()), size - 1);
    // Never split a UTF-8 sequence: back off over continuation bytes.
    while (n > 0 && n < static_cast<size_t>(utf8.size()) &&
           (static_cast<unsigned char>(utf8[static_cast<qsizetype>(n)]) & 0xC0) == 0x80)
        --n;
    std::memset(field, 0, size);
    std::memcpy(field, utf8.constData(), n);
}

// Null brings back the default backend. Only the pointer is stored, so the caller keeps the object
// alive while it is installed; passing the returned value back later restores the earlier state.
MixerBackend* SetMixerBackend(MixerBackend* backend) {
    MixerBackend* previous = Backend();
    Backend() = backend;
    return previous;
}

// Does nothing while a backend is installed, so a replacement never causes the default one to be
// set up from here.
void mixerConnectAhead() {
    if (Backend()) return;
    PulseMixerBackend();
    PulseWatch::Instance().Kick();
}

uint32_t mixerGetNumDevs() {
    return Current()->DeviceCount();
}

MMRESULT mixerOpen(HMIXER* mixer, uint32_t deviceId, uintptr_t /*callback*/, uintptr_t /*instance*/,
                   uint32_t flags) {
    if (!mixer) return MMSYSERR_INVALPARAM;
    *mixer = 0;
    // Refused before anything is registered; *mixer is already 0, which is never a handle because
    // numbering starts at 1.
    if ((flags & 0x000F0000u) != 0) return MMSYSERR_NOTSUPPORTED; // no change callbacks
    uint32_t device = 0;
    if (MMRESULT r = Resolve(deviceId, flags & 0xF0000000u, &device)) return r;
    static HMIXER next = 1;
    *mixer = next++;
    Handles()[*mixer] = device;
    Current()->Open(device);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
    auto it = Handles().find(mixer);
    if (it == Handles().end()) return MMSYSERR_INVALHANDLE;
    // Copied out first, because erasing the entry invalidates the iterator.
    const uint32_t device = it->second;
    Handles().erase(it);
    Current()->Close(device);
    return MMSYSERR_NOERROR;
}

MixerWatch* mixerWatch() {
    static MixerWatch watch;
    return &watch;
}

// A size below the full record gets just its leading part, and a larger one leaves the bytes
// beyond the record untouched.
MMRESULT mixerGetDevCapsA(uintptr_t deviceId, MIXERCAPS* caps, uint32_t size) {
    if (!caps || size == 0) return MMSYSERR_INVALPARAM;
    MIXERCAPS out{};
    uint32_t device = 0;
    MixerModel m;
    MMRESULT r = Model(deviceId, MIXER_OBJECTF_MIXER, &device, &m);
    if (r == MMSYSERR_NOERROR) {
        out.vDriverVersion = 0x0100;
        CopyMixerName(out.szPname, sizeof out.szPname, m.productName);
        out.cDestinations = static_cast<uint32_t>(m.destinations.size());
    }
    // On failure too: a caller that reads the record sees no destinations.
    std::memcpy(caps, &out, std::min<size_t>(size, sizeof out));
    return r;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ object, MIXERLINE* line, uint32_t flags) {
    if (!line || line->cbStruct != sizeof(MIXERLINE)) return MMSYSERR_INVALPARAM;
    uint32_t device = 0;
    MixerModel m;
    if (MMRESULT r = Model(object, flags, &device, &m)) return r;
    Found f;
    switch (flags & 0x0000000Fu) {
    case MIXER_GETLINEINFOF_DESTINATION:
        if (line->dwDestination >= m.destinations.size()) return MMSYSERR_INVALPARAM;
        f = {&m.destinations[line->dwDestination], line->dwDestination, 0, false};
        break;
    case MIXER_GETLINEINFOF_SOURCE: {
        if (line->dwDestination >= m.destinations.size()) return MMSYSERR_INVALPARAM;
        const MixerLineModel& dest = m.destinations[line->dwDestination];
        if (line->dwSource >= dest.sources.size()) return MMSYSERR_INVALPARAM;
        f = {&dest.sources[line->dwSource], line->dwDestination, line->dwSource, true};
        break;
    }
    case MIXER_GETLINEINFOF_LINEID: {
        // Copied before the search so that the predicate depends on nothing in the caller's
        // record.
        const uint32_t id = line->dwLineID;
        f = FindLine(m, [id](const MixerLineModel& l) { return l.lineId == id; });
        break;
    }
    case MIXER_GETLINEINFOF_COMPONENTTYPE: {
        const uint32_t type = line->dwComponentType;
        f = FindLine(m, [type](const MixerLineModel& l) { return l.componentType == type; });
        break;
    }
    default:
        return MMSYSERR_INVALFLAG;
    }
    // Reached without a line only by the searches by id and by type; an index out of range has
    // already returned MMSYSERR_INVALPARAM.
    if (!f.line) return MIXERR_INVALLINE;
    FillLine(m, f, line);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ object, MIXERLINECONTROLS* controls, uint32_t flags) {
    if (!controls || controls->cbStruct != MIXERLINECONTROLS_SIZE) return MMSYSERR_INVALPARAM;
    if (!controls->pamxctrl || controls->cbmxctrl < sizeof(MIXERCONTROL))
        return MMSYSERR_INVALPARAM;
    uint32_t device = 0;
    MixerModel m;
    if (MMRESULT r = Model(object, flags, &device, &m)) return r;
    const uint32_t lineId = controls->dwLineID;
    // Not finding the line is no error yet, since the lookup by control id works without a valid
    // dwLineID.
    const Found f = FindLine(m, [lineId](const MixerLineModel& l) { return l.lineId == lineId; });
    switch (flags & 0x0000000Fu) {
    case MIXER_GETLINECONTROLSF_ALL: {
        if (!f.line) return MIXERR_INVALLINE;
        // The count must match exactly, as mixerGetLineInfoA reports it in cControls. A line
        // without controls therefore fails here too.
        if (controls->cControls != f.line->controls.size() || controls->cControls == 0)
            return MMSYSERR_INVALPARAM;
        auto* out = reinterpret_cast<char*>(controls->pamxctrl);
        for (const MixerControlModel& c : f.line->controls) {
            FillControl(c, reinterpret_cast<MIXERCONTROL*>(out));
            // Steps by the caller's record size, which may exceed sizeof(MIXERCONTROL), so the
            // buffer must hold cControls steps of that length.
            out += controls->cbmxctrl;
        }
        return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYID: {
        // In this request dwControlType carries the id of the control, not a type. The line that
        // owns it is then written back to dwLineID.
        const FoundControl c = FindControl(m, controls->dwControlType);
        if (!c.control) return MIXERR_INVALCONTROL;
        controls->dwLineID = c.line->lineId;
        FillControl(*c.control, controls->pamxctrl);
        return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
        if (!f.line) return MIXERR_INVALLINE;
        if (controls->cControls != 1) return MMSYSERR_INVALPARAM;
        for (const MixerControlModel& c : f.line->controls)
            if (c.type == controls->dwControlType) {
                FillControl(c, controls->pamxctrl);
                return MMSYSERR_NOERROR;
            }
        return MIXERR_INVALCONTROL;
    }
    default:
        return MMSYSERR_INVALFLAG;
    }
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, MIXERCONTROLDETAILS* details, uint32_t flags) {
    if (!details || details->cbStruct != MIXERCONTROLDETAILS_SIZE) return MMSYSERR_INVALPARAM;
    uint32_t device = 0;
    MixerModel m;
    if (MMRESULT r = Model(object, flags, &device, &m)) return r;
    const FoundControl f = FindControl(m, details->dwControlID);
    if (!f.control) return MIXERR_INVALCONTROL;
    uint32_t entries = 0;
    switch (flags & 0x0000000Fu) {
    case MIXER_GETCONTROLDETAILSF_VALUE: {
        if (MMRESULT r = CheckDetails(details, f, sizeof(MIXERCONTROLDETAILS_UNSIGNED), &entries))
            return r;
        std::vector<int32_t> values;
        if (MMRESULT r = Current()->GetValues(device, *f.control, &values)) return r;
        // The backend may give fewer or more values than the record has entries; missing ones read
        // as 0 and extra ones are dropped, which keeps the indexing below in range.
        values.resize(entries, 0);
        // Every channel gets the same values: the controls are uniform.
        for (uint32_t ch = 0; ch < details->cChannels; ++ch)
            for (uint32_t i = 0; i < entries; ++i)
                std::memcpy(Entry(details, ch * entries + i), &values[i], sizeof(int32_t));
        return MMSYSERR_NOERROR;
    }
    case MIXER_GETCONTROLDETAILSF_LISTTEXT: {
        if (!IsList(*f.control)) return MMSYSERR_INVALPARAM;
        // The short layout is the least that is accepted; whether the full one fits is decided
        // below from cbDetails.
        if (MMRESULT r =
                CheckDetails(details, f, MIXERCONTROLDETAILS_LISTTEXT_SHORT_SIZE, &entries))
            return r;
        std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts;
        if (MMRESULT r = Current()->ListTexts(device, *f.control, &texts)) return r;
        texts.resize(entries, MIXERCONTROLDETAILS_LISTTEXT{});
        const bool whole = details->cbDetails >= sizeof(MIXERCONTROLDETAILS_LISTTEXT);
        for (uint32_t ch = 0; ch < details->cChannels; ++ch)
            for (uint32_t i = 0; i < entries; ++i) {
                char* out = Entry(details, ch * entries + i);
                if (whole) {
                    std::memcpy(out, &texts[i], sizeof texts[i]);
                    continue;
                }
                // The older layout: two numbers and a 64-byte name.
                std::memcpy(out, &texts[i].dwParam1, 4);
                std::memcpy(out + 4, &texts[i].dwParam2, 4);
                CopyMixerName(out + 8, MIXERCONTROLDETAILS_LISTTEXT_SHORT_SIZE - 8,
                              texts[i].szName);
            }
        return MMSYSERR_NOERROR;
    }
    default:
        return MMSYSERR_INVALFLAG;
    }
}

MMRESULT mixerSetControlDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, uint32_t flags) {
    if (!details || details->cbStruct != MIXERCONTROLDETAILS_SIZE) return MMSYSERR_INVALPARAM;
    if ((flags & 0x0000000Fu) != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
    uint32_t device = 0;
    MixerModel m;
    if (MMRESULT r = Model(object, flags, &device, &m)) return r;
    const FoundControl f = FindControl(m, details->dwControlID);
    if (!f.control) return MIXERR_INVALCONTROL;
    uint32_t entries = 0;
    if (MMRESULT r = CheckDetails(details, f, sizeof(MIXERCONTROLDETAILS_UNSIGNED), &entries))
        return r;
    // Uniform controls: the first channel's values stand for all.
    std::vector<int32_t> values(entries);
    // Reads channel 0 only, whose entries come first. memcpy is used because the caller's stride
    // need not keep the values aligned.
    for (uint32_t i = 0; i < entries; ++i) std::memcpy(&values[i], Entry(details, i), 4);
    const MixerControlModel& c = *f.control;
    if (IsList(c) || c.type == MIXERCONTROL_CONTROLTYPE_MUTE) {
        // Any nonzero value counts as on, so 0, 5, 0 becomes 0, 1, 0. The multiplexer check below
        // counts ones and relies on this having been done.
        for (int32_t& v : values) v = v != 0 ? 1 : 0;
    } else {
        // Out-of-range values are pulled to the nearest bound instead of being refused. With
        // bounds 0..65535, -1 is read as 4294967295 and becomes 65535, not 0; with bounds
        // -100..100, -200 becomes -100.
        for (int32_t& v : values) {
            // Unsigned bounds (a fader's 0..65535) take the value as unsigned.
            if (c.minimum >= 0)
                v = static_cast<int32_t>(std::clamp<uint32_t>(static_cast<uint32_t>(v),
                                                              static_cast<uint32_t>(c.minimum),
                                                              static_cast<uint32_t>(c.maximum)));
            else
                v = std::clamp(v, c.minimum, c.maximum);
        }
    }
    // None or several selected is an error and nothing reaches the backend. A control of the MIXER
    // type may have any number of its items on.
    if (c.type == MIXERCONTROL_CONTROLTYPE_MUX && std::count(values.begin(), values.end(), 1) != 1)
        return MIXERR_INVALVALUE; // a multiplexer takes exactly one source
    return Current()->SetValues(device, c, values);
}
