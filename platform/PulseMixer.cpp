// The sound-server backend of the mixer layer, over the watched picture of the server
// (PulseWatch) and Lumitone's own choice and levels (SoundChoice). The recording destination
// lists the server's sources (monitors of outputs included) as the items of its MUX control;
// the item that is on is the source Lumitone records from. Each source line carries a VOLUME
// control: Lumitone's level of that source. The list of items is taken when the mixer is opened
// (or at the first call before that) and kept: item k is the source of that name, whatever
// sources the server has now. Nothing is asked of the server here, so no call waits on it.
#include "platform/Mixer.h"
#include "platform/PulseWatch.h"
#include "platform/SoundChoice.h"

#include <algorithm>

namespace {

constexpr uint32_t kDestinationLine = 0xFFFF0000u;
constexpr uint32_t kMuxId = 1;
constexpr int32_t kVolumeMax = SoundChoice::kFullLevel;

// Line and control identifiers are made from the item number, so they stay with the item.
uint32_t LineId(uint32_t item) {
    return 0x10000u + item;
}
uint32_t VolumeId(uint32_t item) {
    return (item + 1) * 16 + 1;
}

// What an item names: the source as it was when the list was taken.
struct Item {
    std::string name, description;
    uint32_t channels = 1;
    bool monitor = false;
};

// The source Lumitone records from in this picture: the chosen one while the server has it,
// else the server's default.
std::string RecordedSource(const PulseSnapshot& s) {
    const std::string& chosen = SoundChoice::Instance().Chosen();
    return !chosen.empty() && s.Find(chosen) ? chosen : s.defaultSource;
}

class PulseMixer final : public MixerBackend {
public:
    PulseMixer() {
        // The notifier first: made before the watch, it is destroyed after the watch's thread
        // has stopped, so nothing is posted to it once it is gone.
        MixerWatch* const notifier = mixerWatch();
        PulseWatch::Instance().SetListener(notifier, [](int changes) {
            if (changes & PulseWatch::kPresence) emit mixerWatch()->devicesChanged();
            if (changes & PulseWatch::kSources) emit mixerWatch()->linesChanged();
            // The item that is on follows the default, and the chosen source's coming and going.
            if (changes & (PulseWatch::kSources | PulseWatch::kDefault))
                emit mixerWatch()->controlChanged(kMuxId);
        });
    }

    uint32_t DeviceCount() override {
        const PulseSnapshot s = PulseWatch::Instance().Snapshot();
        if (!s.connected) PulseWatch::Instance().Kick();
        return s.connected ? 1 : 0;
    }

    void Open(uint32_t device) override {
        PulseSnapshot s;
        if (Current(device, &s) != MMSYSERR_NOERROR) return;
        TakeItems(s);
        // What this run changed is written before the file is read again; a file that cannot
        // be written is not read back over the choice and levels this run still holds.
        if (SoundChoice::Instance().Save()) SoundChoice::Instance().Load();
    }

    void Close(uint32_t) override { SoundChoice::Instance().Save(); }

    MMRESULT Describe(uint32_t device, MixerModel* model) override {
        PulseSnapshot s;
        if (MMRESULT r = Current(device, &s)) return r;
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
            volume.shortName = "Level";
            volume.name = "Recording level";
            volume.maximum = kVolumeMax;
            volume.steps = 101;
            line.controls = {volume};
            dest.sources.push_back(line);
        }
        model->destinations = {dest};
        return MMSYSERR_NOERROR;
    }

    MMRESULT ListTexts(uint32_t device, const MixerControlModel& control,
                       std::vector<MIXERCONTROLDETAILS_LISTTEXT>* texts) override {
        if (control.id != kMuxId) return MIXERR_INVALCONTROL;
        PulseSnapshot s;
        if (MMRESULT r = Current(device, &s)) return r;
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
        PulseSnapshot s;
        if (MMRESULT r = Current(device, &s)) return r;
        values->clear();
        if (control.id == kMuxId) {
            const std::string on = RecordedSource(s);
            for (const Item& it : items_) values->push_back(it.name == on ? 1 : 0);
            return MMSYSERR_NOERROR;
        }
        const std::string* name = LiveItem(s, control.id);
        if (!name) return MIXERR_INVALCONTROL; // not an item's, or its source has gone
        values->push_back(SoundChoice::Instance().Level(*name));
        return MMSYSERR_NOERROR;
    }

    MMRESULT SetValues(uint32_t device, const MixerControlModel& control,
                       const std::vector<int32_t>& values) override {
        PulseSnapshot s;
        if (MMRESULT r = Current(device, &s)) return r;
        if (values.empty()) return MMSYSERR_INVALPARAM;
        SoundChoice& choice = SoundChoice::Instance();
        if (control.id == kMuxId) {
            const auto k =
                static_cast<size_t>(std::find(values.begin(), values.end(), 1) - values.begin());
            if (k >= items_.size() || !s.Find(items_[k].name)) return MIXERR_INVALVALUE;
            // Choosing the item that is on changes nothing: until the user picks another, the
            // recording follows the server's default source.
            if (items_[k].name != RecordedSource(s)) choice.Choose(items_[k].name);
            return MMSYSERR_NOERROR;
        }
        const std::string* name = LiveItem(s, control.id);
        if (!name) return MIXERR_INVALCONTROL;
        choice.SetLevel(*name, values[0]);
        return MMSYSERR_NOERROR;
    }

private:
    // The server name of the item whose VOLUME control id is, if its source is still there.
    const std::string* LiveItem(const PulseSnapshot& s, uint32_t id) const {
        const uint32_t k = id / 16 - 1;
        if (id < 16 || k >= items_.size() || id != VolumeId(k)) return nullptr;
        return s.Find(items_[k].name) ? &items_[k].name : nullptr;
    }

    void TakeItems(const PulseSnapshot& s) {
        items_.clear();
        for (const PulseSourceInfo& src : s.sources)
            items_.push_back({src.name, src.description, src.channels, src.monitor});
        itemsTaken_ = true;
    }

    // The server's picture now, with the list of items taken if it was not yet.
    MMRESULT Current(uint32_t device, PulseSnapshot* s) {
        if (device != 0) return MMSYSERR_BADDEVICEID;
        *s = PulseWatch::Instance().Snapshot();
        if (!s->connected) return MMSYSERR_NODRIVER;
        if (!itemsTaken_) TakeItems(*s);
        return MMSYSERR_NOERROR;
    }

    std::vector<Item> items_;
    bool itemsTaken_ = false;
};

} // namespace

MixerBackend* PulseMixerBackend() {
    static PulseMixer backend;
    return &backend;
}
