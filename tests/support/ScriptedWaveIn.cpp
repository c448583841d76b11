/*
 * Plays a wave-input device whose data and failures come from the test. Open hands out a
 * ScriptedStream and keeps the caller's feed pointer, which Feed and Vanish then drive directly.
 * The backend must outlive the stream, whose destructor writes to it.
 */
#include "tests/support/ScriptedWaveIn.h"

#include <utility>

class ScriptedStream final : public WaveInStream {
public:
    explicit ScriptedStream(ScriptedWaveIn* owner) : owner_(owner) {}
    ~ScriptedStream() override {
        owner_->calls.push_back("close");
        // From here on IsOpen, Feed and Vanish report no open device.
        owner_->feed_ = nullptr;
    }
    MMRESULT Start() override {
        owner_->calls.push_back("start");
        // A scripted result works once: the following start succeeds unless it is set again.
        return std::exchange(owner_->startResult, MMSYSERR_NOERROR);
    }
    MMRESULT Stop() override {
        owner_->calls.push_back("stop");
        return std::exchange(owner_->stopResult, MMSYSERR_NOERROR);
    }

private:
    ScriptedWaveIn* const owner_;
};

ScriptedWaveIn::ScriptedWaveIn() : previous_(SetWaveInBackend(this)) {}

ScriptedWaveIn::~ScriptedWaveIn() {
    SetWaveInBackend(previous_);
}

MMRESULT ScriptedWaveIn::Open(uint32_t deviceId, const WAVEFORMATEX& format, WaveInFeed* feed,
                              std::unique_ptr<WaveInStream>* stream) {
    calls.push_back("open");
    // Checked before openResult is read, so a wrong device id does not use up the scripted result.
    if (deviceId != 0) return MMSYSERR_BADDEVICEID;
    if (MMRESULT r = std::exchange(openResult, MMSYSERR_NOERROR)) return r;
    feed_ = feed;
    format_ = format;
    *stream = std::make_unique<ScriptedStream>(this);
    return MMSYSERR_NOERROR;
}

bool ScriptedWaveIn::Feed(const std::vector<char>& bytes) {
    if (!feed_) return false;
    feed_->Deliver(bytes.data(), bytes.size());
    return true;
}

bool ScriptedWaveIn::Vanish(MMRESULT code) {
    if (!feed_) return false;
    feed_->Fail(code);
    return true;
}
