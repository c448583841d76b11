// A wave-input backend for tests: no sound server, the test feeds bytes when it wants a buffer
// filled, makes the stream fail, and scripts the result of each backend call. Its constructor
// installs it, its destructor puts back the previous backend. User-interface thread only.
#pragma once

#include "platform/WaveIn.h"

#include <string>
#include <vector>

class ScriptedWaveIn final : public WaveInBackend {
public:
    ScriptedWaveIn();
    ~ScriptedWaveIn() override;
    ScriptedWaveIn(const ScriptedWaveIn&) = delete;
    ScriptedWaveIn& operator=(const ScriptedWaveIn&) = delete;

    MMRESULT Open(uint32_t deviceId, const WAVEFORMATEX& format, WaveInFeed* feed,
                  std::unique_ptr<WaveInStream>* stream) override;

    // Feeds bytes to the open device (ignored by it unless started); false when none is open.
    bool Feed(const std::vector<char>& bytes);
    // Feeds count copies of the byte value.
    bool Feed(size_t count, char value) { return Feed(std::vector<char>(count, value)); }
    // The stream is lost with result code (for instance WaveServerError(PA_ERR_KILLED)).
    bool Vanish(MMRESULT code);

    bool IsOpen() const { return feed_ != nullptr; }
    const WAVEFORMATEX& LastFormat() const { return format_; }

    // Results the next calls return; reset to 0 after use.
    MMRESULT openResult = MMSYSERR_NOERROR;
    MMRESULT startResult = MMSYSERR_NOERROR;
    MMRESULT stopResult = MMSYSERR_NOERROR;
    // "open", "start", "stop", "close" in call order.
    std::vector<std::string> calls;

private:
    friend class ScriptedStream;
    WaveInFeed* feed_ = nullptr;
    WAVEFORMATEX format_{};
    WaveInBackend* previous_ = nullptr;
};
