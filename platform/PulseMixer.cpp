// The sound-server backend of the mixer layer. The recording destination lists the server's
// sources (monitors of outputs included) as the items of its MUX control; the item that is on
// is the server's default source. Each source line carries a VOLUME control, linear in the
// server's 0..100 % volume, and a MUTE switch. The list of items is taken when the mixer is
// opened (or at the first call before that) and kept: item k is the source of that name,
// whatever sources the server has now; values are read from the server afresh at every call.
#include "platform/Mixer.h"
#include "platform/PulseSession.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

constexpr uint32_t kDestinationLine = 0xFFFF0000u;
constexpr uint32_t kMuxId = 1;
constexpr int32_t kVolumeMax = 65535;

// Line and control identifiers are made from the item number, so they stay with the item.
uint32_t LineId(uint32_t item) {
    return 0x10000u + item;
}
uint32_t VolumeId(uint32_t item) {
    return (item + 1) * 16 + 1;
}
uint32_t MuteId(uint32_t item) {
    return (item + 1) * 16 + 2;
}

struct Source {
    uint32_t index = 0;
    std::string name, description;
    pa_cvolume volume{};
    bool mute = false;
    bool monitor = false;
};

// What an item names: the source as it was when the list was taken.
struct Item {
    std::string name, description;
    uint32_t channels = 1;
    bool monitor = false;
};

int32_t ToLevel(pa_volume_t v) {
    const uint64_t level =
        (static_cast<uint64_t>(v) * kVolumeMax + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    return static_cast<int32_t>(std::min<uint64_t>(level, kVolumeMax));
}
pa_volume_t FromLevel(int32_t level) {
    const uint64_t l = static_cast<uint64_t>(std::clamp(level, 0, kVolumeMax));
    return static_cast<pa_volume_t>((l * PA_VOLUME_NORM + kVolumeMax / 2) / kVolumeMax);
}

// The source of that name among those the server has now, or nullptr.
const Source* Live(const std::vector<Source>& sources, const std::string& name) {
    for (const Source& s : sources)
        if (s.name == name) return &s;
    return nullptr;
}

class PulseMixer final : public MixerBackend {
public:
    uint32_t DeviceCount() override { return Ensure() ? 1 : 0; }

    void Open(uint32_t device) override {
        std::vector<Source> sources;
        std::string defaultSource;
        if (Read(device, &sources, &defaultSource) == MMSYSERR_NOERROR) TakeItems(sources);
    }

    MMRESULT Describe(uint32_t device, MixerModel* model) override {
        std::vector<Source> sources;
        std::string defaultSource;
        if (MMRESULT r = Current(device, &sources, &defaultSource)) return r;
        model->productName = "Sound server";
        MixerLineModel dest;
        dest.lineId = kDestinationLine;
        dest.componentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        dest.shortName = "Recording";
        dest.name = "Recording";
        MixerControlModel mux;
        mux.id = kMuxId;
        mux.type = MIXERCONTROL_CONTROLTYPE_MUX;
        mux.items = static_cast<uint32_t>(items_.size());
        mux.shortName = "Source";
        mux.name = "Recording source";
        mux.maximum = items_.empty() ? 0 : static_cast<int32_t>(items_.size()) - 1;
        mux.steps = mux.items;
        dest.controls.push_back(mux);
        for (uint32_t k = 0; k < items_.size(); ++k) {
            const Item& it = items_[k];
            MixerLineModel line;
            line.lineId = LineId(k);
            line.componentType = it.monitor ? MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT
                                            : MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
            line.channels = it.channels;
            line.shortName = it.description;
            line.name = it.description;
            MixerControlModel volume;
            volume.id = VolumeId(k);
            volume.type = MIXERCONTROL_CONTROLTYPE_VOLUME;
            volume.shortName = "Volume";
            volume.name = "Volume";
            volume.maximum = kVolumeMax;
            volume.steps = 101;
            MixerControlModel mute;
            mute.id = MuteId(k);
            mute.type = MIXERCONTROL_CONTROLTYPE_MUTE;
            mute.shortName = it.description;
            mute.name = "Mute";
            mute.maximum = 1;
            mute.steps = 2;
            line.controls = {volume, mute};
            dest.sources.push_back(line);
        }
        model->destinations = {dest};
        return MMSYSERR_NOERROR;
    }

    MMRESULT ListTexts(uint32_t device, const MixerControlModel& control,
                       std::vector<MIXERCONTROLDETAILS_LISTTEXT>* texts) override {
        if (control.id != kMuxId) return MIXERR_INVALCONTROL;
        std::vector<Source> sources;
        std::string defaultSource;
        if (MMRESULT r = Current(device, &sources, &defaultSource)) return r;
        texts->clear();
        for (uint32_t k = 0; k < items_.size(); ++k) {
            MIXERCONTROLDETAILS_LISTTEXT t{};
            t.dwParam1 = LineId(k);
            t.dwParam2 = items_[k].monitor ? MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT
                                           : MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
            CopyMixerName(t.szName, sizeof t.szName, items_[k].description);
            texts->push_back(t);
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetValues(uint32_t device, const MixerControlModel& control,
                       std::vector<int32_t>* values) override {
        std::vector<Source> sources;
        std::string defaultSource;
        if (MMRESULT r = Current(device, &sources, &defaultSource)) return r;
        values->clear();
        if (control.id == kMuxId) {
            for (const Item& it : items_) values->push_back(it.name == defaultSource ? 1 : 0);
            return MMSYSERR_NOERROR;
        }
        const Source* s = nullptr;
        const uint32_t k = control.id / 16 - 1;
        if (k < items_.size()) s = Live(sources, items_[k].name);
        if (!s) return MIXERR_INVALCONTROL; // not an item's, or its source has gone
        if (control.id == VolumeId(k)) {
            values->push_back(ToLevel(pa_cvolume_max(&s->volume)));
            return MMSYSERR_NOERROR;
        }
        if (control.id == MuteId(k)) {
            values->push_back(s->mute ? 1 : 0);
            return MMSYSERR_NOERROR;
        }
        return MIXERR_INVALCONTROL;
    }

    MMRESULT SetValues(uint32_t device, const MixerControlModel& control,
                       const std::vector<int32_t>& values) override {
        std::vector<Source> sources;
        std::string defaultSource;
        if (MMRESULT r = Current(device, &sources, &defaultSource)) return r;
        if (values.empty()) return MMSYSERR_INVALPARAM;
        // The source the control belongs to, if it is still there: a gone source is left alone.
        const Source* s = nullptr;
        uint32_t k = 0;
        if (control.id == kMuxId) {
            k = static_cast<uint32_t>(std::find(values.begin(), values.end(), 1) - values.begin());
        } else {
            k = control.id / 16 - 1;
            if (control.id != VolumeId(k) && control.id != MuteId(k)) return MIXERR_INVALCONTROL;
        }
        if (k < items_.size()) s = Live(sources, items_[k].name);
        if (!s) return control.id == kMuxId ? MIXERR_INVALVALUE : MIXERR_INVALCONTROL;
        int success = 0;
        pa_operation* op = nullptr;
        session_->Lock();
        if (control.id == kMuxId) {
            op = pa_context_set_default_source(session_->context(), s->name.c_str(),
                                               &PulseMixer::Done, &success);
        } else if (control.id == VolumeId(k)) {
            pa_cvolume v = s->volume;
            pa_cvolume_set(&v, std::max<unsigned>(1, s->volume.channels), FromLevel(values[0]));
            op = pa_context_set_source_volume_by_index(session_->context(), s->index, &v,
                                                       &PulseMixer::Done, &success);
        } else {
            op = pa_context_set_source_mute_by_index(session_->context(), s->index, values[0] != 0,
                                                     &PulseMixer::Done, &success);
        }
        const int error = session_->WaitOperation(op);
        session_->Unlock();
        if (error == PA_ERR_TIMEOUT) GiveUp();
        return error == 0 && success ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
    }

private:
    static void Done(pa_context*, int success, void* userdata) {
        *static_cast<int*>(userdata) = success;
    }

    // A server that stopped answering: the connection is dropped, and the calls of the next two
    // seconds fail at once instead of each waiting its second again (the panel makes many in a
    // row).
    void GiveUp() {
        session_.reset();
        timedOut_ = true;
        lastTimeout_ = std::chrono::steady_clock::now();
    }

    // A working connection, made anew when there is none or the old one was lost. After a
    // server that did not answer (connecting or later), see GiveUp.
    bool Ensure() {
        if (session_) {
            session_->Lock();
            const bool ok = pa_context_get_state(session_->context()) == PA_CONTEXT_READY;
            session_->Unlock();
            if (ok) return true;
            session_.reset();
        }
        const auto now = std::chrono::steady_clock::now();
        if (timedOut_ && now - lastTimeout_ < std::chrono::seconds(2)) return false;
        auto s = std::make_unique<PulseSession>();
        const int error = s->Connect("Lumitone mixer");
        timedOut_ = error == PA_ERR_TIMEOUT;
        if (timedOut_) lastTimeout_ = now;
        if (error != 0) return false;
        session_ = std::move(s);
        return true;
    }

    MMRESULT Read(uint32_t device, std::vector<Source>* sources, std::string* defaultSource) {
        if (device != 0) return MMSYSERR_BADDEVICEID;
        if (!Ensure()) return MMSYSERR_NODRIVER;
        session_->Lock();
        pa_operation* op = pa_context_get_source_info_list(
            session_->context(),
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                if (eol || !info) return;
                Source s;
                s.index = info->index;
                s.name = info->name ? info->name : "";
                s.description = info->description ? info->description : s.name;
                s.volume = info->volume;
                s.mute = info->mute != 0;
                s.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
                static_cast<std::vector<Source>*>(userdata)->push_back(s);
            },
            sources);
        int error = session_->WaitOperation(op);
        if (!error) {
            op = pa_context_get_server_info(
                session_->context(),
                [](pa_context*, const pa_server_info* info, void* userdata) {
                    if (info && info->default_source_name)
                        *static_cast<std::string*>(userdata) = info->default_source_name;
                },
                defaultSource);
            error = session_->WaitOperation(op);
        }
        session_->Unlock();
        if (error == PA_ERR_TIMEOUT) GiveUp();
        if (error) return MMSYSERR_NODRIVER;
        std::sort(sources->begin(), sources->end(),
                  [](const Source& a, const Source& b) { return a.index < b.index; });
        return MMSYSERR_NOERROR;
    }

    // The list of items from the sources the server has now.
    void TakeItems(const std::vector<Source>& sources) {
        items_.clear();
        for (const Source& src : sources)
            items_.push_back({src.name, src.description, std::max<uint32_t>(1, src.volume.channels),
                              src.monitor});
        itemsTaken_ = true;
    }

    // The server's sources now, with the list of items taken if it was not yet.
    MMRESULT Current(uint32_t device, std::vector<Source>* sources, std::string* defaultSource) {
        if (MMRESULT r = Read(device, sources, defaultSource)) return r;
        if (!itemsTaken_) TakeItems(*sources);
        return MMSYSERR_NOERROR;
    }

    std::unique_ptr<PulseSession> session_;
    std::vector<Item> items_;
    bool itemsTaken_ = false;
    bool timedOut_ = false;
    std::chrono::steady_clock::time_point lastTimeout_;
};

} // namespace

MixerBackend* PulseMixerBackend() {
    static PulseMixer backend;
    return &backend;
}
