// A mixer backend for tests: devices described in full by the test (lines, controls, item
// names, values), with failures scripted per control and a log of every value written. Its
// constructor installs it, its destructor puts back the previous backend. User-interface
// thread only.
#pragma once

#include "platform/Mixer.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class FakeMixer final : public MixerBackend {
public:
    FakeMixer();
    ~FakeMixer() override;
    FakeMixer(const FakeMixer&) = delete;
    FakeMixer& operator=(const FakeMixer&) = delete;

    uint32_t DeviceCount() override { return static_cast<uint32_t>(devices.size()); }
    MMRESULT Describe(uint32_t device, MixerModel* model) override;
    MMRESULT ListTexts(uint32_t device, const MixerControlModel& control,
                       std::vector<MIXERCONTROLDETAILS_LISTTEXT>* texts) override;
    MMRESULT GetValues(uint32_t device, const MixerControlModel& control,
                       std::vector<int32_t>* values) override;
    MMRESULT SetValues(uint32_t device, const MixerControlModel& control,
                       const std::vector<int32_t>& values) override;

    std::vector<MixerModel> devices;
    std::map<uint32_t, std::vector<std::string>> itemNames; // by control id
    std::map<uint32_t, std::vector<int32_t>> values;        // by control id
    std::map<uint32_t, MMRESULT> failListText, failGet, failSet;
    std::vector<std::pair<uint32_t, std::vector<int32_t>>> writes;

private:
    MixerBackend* previous_;
};
