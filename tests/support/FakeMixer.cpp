/*
 * Answers mixer calls from public maps that a test fills beforehand and can inspect afterwards.
 * Values written through SetValues are what GetValues returns next. The maps are keyed by control
 * id alone, so ids must be unique across all devices.
 */
#include "tests/support/FakeMixer.h"

FakeMixer::FakeMixer() : previous_(SetMixerBackend(this)) {}

FakeMixer::~FakeMixer() {
    SetMixerBackend(previous_);
}

MMRESULT FakeMixer::Describe(uint32_t device, MixerModel* model) {
    if (device >= devices.size()) return MMSYSERR_BADDEVICEID;
    *model = devices[device];
    return MMSYSERR_NOERROR;
}

MMRESULT FakeMixer::ListTexts(uint32_t, const MixerControlModel& control,
                              std::vector<MIXERCONTROLDETAILS_LISTTEXT>* texts) {
    // A scripted failure returns before texts is touched.
    if (auto it = failListText.find(control.id); it != failListText.end()) return it->second;
    texts->clear();
    // operator[] adds an empty list for an unknown control, which therefore yields no texts and
    // success.
    const std::vector<std::string>& names = itemNames[control.id];
    for (size_t i = 0; i < names.size(); ++i) {
        MIXERCONTROLDETAILS_LISTTEXT t{};
        t.dwParam1 = static_cast<uint32_t>(i);
        CopyMixerName(t.szName, sizeof t.szName, names[i]);
        texts->push_back(t);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT FakeMixer::GetValues(uint32_t, const MixerControlModel& control,
                              std::vector<int32_t>* out) {
    if (auto it = failGet.find(control.id); it != failGet.end()) return it->second;
    *out = values[control.id];
    return MMSYSERR_NOERROR;
}

MMRESULT FakeMixer::SetValues(uint32_t, const MixerControlModel& control,
                              const std::vector<int32_t>& in) {
    if (auto it = failSet.find(control.id); it != failSet.end()) return it->second;
    // Reached only without a scripted failure, so a refused write leaves no trace in the log.
    writes.emplace_back(control.id, in);
    values[control.id] = in;
    return MMSYSERR_NOERROR;
}
