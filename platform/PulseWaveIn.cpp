// The sound-server backend of the wave-input layer: one libpulse threaded main loop per open
// device. A mono device records the default source in its own channel layout and mixes it to
// mono here (the mean of each frame), so that a sound has the same level whichever server mixes.
//
// Fragments, with PA_STREAM_ADJUST_LATENCY (without it PulseAudio's source keeps its own, long
// latency and data arrives in bursts): each fragment costs the sound thread a wake-up, about
// 20-30 us in libpulse and the kernel, so fewer are cheaper, but the two servers use the size
// differently. PulseAudio makes it the source's latency and delivers a fragment of a thirtieth of
// a second steadily (1.9 CPU-ms a second, arrival spread 0.6 ms, against 7 ms a second for a
// three-hundredth). PipeWire's PulseAudio server makes it the graph's cycle, rounded down to a
// power of two frames at 48 kHz, and a buffer arrives at the end of the cycle that completes it:
// a thirtieth gives 1024-frame cycles (buffers 21 and 43 ms apart), a sixtieth 512 (32 and
// 43 ms). A hundred-and-fiftieth keeps the smallest cycle, 256 frames (32.0 and 37.3 ms, spread
// 2.4 ms) at about 5 CPU-ms a second; it divides the thirtieth, so buffers do not drift against
// fragments.
#include "platform/MonoMix.h"
#include "platform/PulseSession.h"
#include "platform/WaveIn.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr int kOpenMs = 1000;

constexpr uint32_t kFragmentsPerSecond = 30;
constexpr uint32_t kPipeWireFragmentsPerSecond = 150;

class PulseStream final : public WaveInStream {
public:
    explicit PulseStream(WaveInFeed* feed) : feed_(feed) {}
    ~PulseStream() override {
        if (session_.loop()) {
            session_.Lock();
            if (stream_) {
                pa_stream_set_state_callback(stream_, nullptr, nullptr);
                pa_stream_set_read_callback(stream_, nullptr, nullptr);
                pa_stream_disconnect(stream_);
                pa_stream_unref(stream_);
                stream_ = nullptr;
            }
            session_.Unlock();
        }
        // The session's destructor stops the loop thread: no callback runs after this.
    }

    MMRESULT Open(const WAVEFORMATEX& f) {
        // One deadline for connecting, asking for the source's layout and the stream: about a
        // second in all.
        const auto start = std::chrono::steady_clock::now();
        const auto left = [&start] {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            return static_cast<int>(std::max<long long>(50, kOpenMs - spent));
        };
        int error = session_.Connect("Lumitone capture", kOpenMs);
        if (error) return WaveServerError(error);
        bool pipeWire = false;
        session_.Lock();
        error = OnPipeWire(&pipeWire, left());
        session_.Unlock();
        if (error) return WaveServerError(error);
        pa_channel_map map;
        if (f.nChannels == 2) {
            pa_channel_map_init_stereo(&map);
        } else {
            // Mono is mixed here, not by the server: servers mix differently (one takes the
            // mean of the channels, another adds them at 0.707 each), and the level of a sound
            // must not depend on that.
            session_.Lock();
            error = SourceLayout(&map, left());
            session_.Unlock();
            if (error) return WaveServerError(error);
        }
        // The mixer passes the bytes through when the stream has the caller's own layout.
        mixer_.Reset(f.nChannels == 2 ? 1 : map.channels, f.wBitsPerSample);
        pa_sample_spec sampleFormat{};
        sampleFormat.format = f.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
        sampleFormat.rate = f.nSamplesPerSec;
        sampleFormat.channels = map.channels;
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        const uint32_t frameBytes = static_cast<uint32_t>(pa_frame_size(&sampleFormat));
        const uint32_t perSecond = pipeWire ? kPipeWireFragmentsPerSecond : kFragmentsPerSecond;
        attr.fragsize = std::max<uint32_t>(1, f.nSamplesPerSec / perSecond) * frameBytes;

        session_.Lock();
        stream_ = pa_stream_new(session_.context(), "Lumitone input", &sampleFormat, &map);
        if (!stream_) {
            error = pa_context_errno(session_.context());
            session_.Unlock();
            return WaveServerError(error ? error : PA_ERR_INTERNAL);
        }
        pa_stream_set_state_callback(stream_, &PulseStream::StateChanged, this);
        pa_stream_set_read_callback(stream_, &PulseStream::Readable, this);
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        if (pa_stream_connect_record(stream_, nullptr, &attr, flags) < 0) {
            error = pa_context_errno(session_.context());
            session_.Unlock();
            return WaveServerError(error);
        }
        error = session_.WaitLocked(
            [this] {
                const pa_stream_state_t s = pa_stream_get_state(stream_);
                return s != PA_STREAM_CREATING && s != PA_STREAM_UNCONNECTED;
            },
            left());
        if (!error && pa_stream_get_state(stream_) != PA_STREAM_READY)
            error = pa_context_errno(session_.context());
        if (!error) ready_ = true;
        session_.Unlock();
        return error ? WaveServerError(error) : MMSYSERR_NOERROR;
    }

    MMRESULT Start() override { return Cork(false); }
    MMRESULT Stop() override { return Cork(true); }

private:
    // With the loop locked: whether the server is PipeWire's PulseAudio server. 0 or an error
    // code.
    int OnPipeWire(bool* pipeWire, int timeoutMs) {
        pa_operation* op = pa_context_get_server_info(
            session_.context(),
            [](pa_context*, const pa_server_info* info, void* userdata) {
                if (info && info->server_name && std::strstr(info->server_name, "PipeWire"))
                    *static_cast<bool*>(userdata) = true;
            },
            pipeWire);
        return session_.WaitOperation(op, timeoutMs);
    }

    // With the loop locked: the channel layout of the default source (mono when there is none,
    // so that the server's own answer to the stream decides). 0 or an error code.
    int SourceLayout(pa_channel_map* map, int timeoutMs) {
        pa_channel_map_init_mono(map);
        pa_operation* op = pa_context_get_source_info_by_name(
            session_.context(), "@DEFAULT_SOURCE@",
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                if (eol || !info) return;
                if (pa_channel_map_valid(&info->channel_map) &&
                    info->channel_map.channels <= MonoMixer::kMaxChannels)
                    *static_cast<pa_channel_map*>(userdata) = info->channel_map;
            },
            map);
        return session_.WaitOperation(op, timeoutMs);
    }

    MMRESULT Cork(bool cork) {
        session_.Lock();
        MMRESULT r = MMSYSERR_NOERROR;
        if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
            const int e = pa_context_errno(session_.context());
            r = WaveServerError(e ? e : PA_ERR_BADSTATE);
        } else {
            // Not waited for: a server that stops answering must not hang the caller. The
            // layer ignores whatever arrives while the device is stopped.
            if (pa_operation* op = pa_stream_cork(stream_, cork ? 1 : 0, nullptr, nullptr))
                pa_operation_unref(op);
            if (cork) {
                if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr))
                    pa_operation_unref(op);
            }
        }
        session_.Unlock();
        return r;
    }

    static void StateChanged(pa_stream* s, void* userdata) {
        auto* self = static_cast<PulseStream*>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (self->ready_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
            const int e = pa_context_errno(pa_stream_get_context(s));
            self->feed_->Fail(WaveServerError(e ? e : PA_ERR_KILLED)); // the stream alone was ended
        }
        self->session_.Signal();
    }

    static void Readable(pa_stream* s, size_t /*bytes*/, void* userdata) {
        auto* self = static_cast<PulseStream*>(userdata);
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            size_t n = 0;
            if (pa_stream_peek(s, &data, &n) < 0) return;
            if (n == 0) return;
            if (data) self->mixer_.Mix(data, n, *self->feed_); // a hole (data null) is skipped
            pa_stream_drop(s);
        }
    }

    WaveInFeed* const feed_;
    PulseSession session_{[this](int error) { feed_->Fail(WaveServerError(error)); }};
    pa_stream* stream_ = nullptr;
    bool ready_ = false;
    MonoMixer mixer_; // the sound thread's, once the stream is connected
};

class PulseBackend final : public WaveInBackend {
public:
    MMRESULT Open(uint32_t deviceId, const WAVEFORMATEX& format, WaveInFeed* feed,
                  std::unique_ptr<WaveInStream>* stream) override {
        if (deviceId != 0) return MMSYSERR_BADDEVICEID;
        auto s = std::make_unique<PulseStream>(feed);
        if (MMRESULT r = s->Open(format)) return r;
        *stream = std::move(s);
        return MMSYSERR_NOERROR;
    }
};

} // namespace

WaveInBackend* PulseWaveInBackend() {
    static PulseBackend backend;
    return &backend;
}
