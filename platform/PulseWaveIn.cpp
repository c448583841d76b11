// The sound-server backend of the wave-input layer: one libpulse threaded main loop per open
// device. A device records the source Lumitone records from (the one chosen in the panel, else
// the server's default source, which the server then lets the stream follow) at Lumitone's own
// level of that source, set as the volume of its recording stream; a change of either reaches
// an open stream at once. A mono device records in the source's own channel layout and mixes
// it to mono here (the mean of each frame), so that a sound has the same level whichever server
// mixes. Opening never waits on the server: the stream is made as the server's answers come,
// and a start asked for before it is ready is carried out then.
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
#include "platform/SoundChoice.h"
#include "platform/WaveIn.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kFragmentsPerSecond = 30;
constexpr uint32_t kPipeWireFragmentsPerSecond = 150;

pa_volume_t FromLevel(int32_t level) {
    const uint64_t l = static_cast<uint64_t>(std::clamp(level, 0, SoundChoice::kFullLevel));
    return static_cast<pa_volume_t>((l * PA_VOLUME_NORM + SoundChoice::kFullLevel / 2) /
                                    SoundChoice::kFullLevel);
}

class PulseStream final : public WaveInStream {
public:
    PulseStream(WaveInFeed* feed, const WAVEFORMATEX& format)
        : feed_(feed), format_(format),
          session_([this] { Connected(); }, [this](int error) { Lost(error); }) {}

    ~PulseStream() override {
        if (listener_) SoundChoice::Instance().Unlisten(listener_);
        if (session_.loop()) {
            session_.Lock();
            if (stream_) {
                pa_stream_set_state_callback(stream_, nullptr, nullptr);
                pa_stream_set_read_callback(stream_, nullptr, nullptr);
                pa_stream_set_moved_callback(stream_, nullptr, nullptr);
                pa_stream_disconnect(stream_);
                pa_stream_unref(stream_);
                stream_ = nullptr;
            }
            session_.Unlock();
        }
        // The session's destructor stops the loop thread: no callback runs after this.
    }

    // User-interface thread: takes the choice and the levels, and starts connecting.
    MMRESULT Open() {
        SoundChoice& choice = SoundChoice::Instance();
        chosen_ = choice.Chosen();
        levels_ = choice.AllLevels();
        listener_ = choice.Listen([this] { Follow(); });
        if (const int error = session_.Begin("Lumitone capture")) return WaveServerError(error);
        return MMSYSERR_NOERROR;
    }

    MMRESULT Start() override { return Cork(false); }
    MMRESULT Stop() override { return Cork(true); }

private:
    // ---- the loop's thread, loop locked ------------------------------------------------------

    void Connected() {
        pa_operation* op = pa_context_get_server_info(
            session_.context(),
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* self = static_cast<PulseStream*>(userdata);
                self->pipeWire_ =
                    info && info->server_name && std::strstr(info->server_name, "PipeWire");
                self->AskLayout(!self->chosen_.empty());
            },
            this);
        if (!op) return Fail(session_.Errno(PA_ERR_INTERNAL));
        pa_operation_unref(op);
    }

    // Asks for the channel layout of the chosen source (byName) or of the default one; a chosen
    // source the server does not have is replaced by the default.
    void AskLayout(bool byName) {
        byName_ = byName;
        pa_operation* op = pa_context_get_source_info_by_name(
            session_.context(), byName ? chosen_.c_str() : "@DEFAULT_SOURCE@",
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                auto* self = static_cast<PulseStream*>(userdata);
                if (eol == 0) {
                    if (info && pa_channel_map_valid(&info->channel_map) &&
                        info->channel_map.channels <= MonoMixer::kMaxChannels)
                        self->map_ = info->channel_map;
                    self->found_ = true;
                    return;
                }
                if (!self->found_ && self->byName_) return self->AskLayout(false);
                self->Connect(); // no default source either: the server's answer to the stream
                                 // decides
            },
            this);
        if (!op) return Fail(session_.Errno(PA_ERR_INTERNAL));
        pa_operation_unref(op);
    }

    void Connect() {
        const WAVEFORMATEX& f = format_;
        pa_channel_map map = map_;
        if (f.nChannels == 2) {
            pa_channel_map_init_stereo(&map);
        } else if (!found_ || map.channels == 0) {
            // Mono is mixed here, not by the server: servers mix differently (one takes the
            // mean of the channels, another adds them at 0.707 each), and the level of a sound
            // must not depend on that.
            pa_channel_map_init_mono(&map);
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
        const uint32_t perSecond = pipeWire_ ? kPipeWireFragmentsPerSecond : kFragmentsPerSecond;
        attr.fragsize = std::max<uint32_t>(1, f.nSamplesPerSec / perSecond) * frameBytes;

        stream_ = pa_stream_new(session_.context(), "Lumitone input", &sampleFormat, &map);
        if (!stream_) return Fail(session_.Errno(PA_ERR_INTERNAL));
        pa_stream_set_state_callback(stream_, &PulseStream::StateChanged, this);
        pa_stream_set_read_callback(stream_, &PulseStream::Readable, this);
        pa_stream_set_moved_callback(
            stream_,
            [](pa_stream*, void* userdata) { static_cast<PulseStream*>(userdata)->ApplyLevel(); },
            this);
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        // Without a chosen source the stream is the server's to place, on the default source
        // and after it when it changes.
        const char* device = byName_ && found_ ? chosen_.c_str() : nullptr;
        if (pa_stream_connect_record(stream_, device, &attr, flags) < 0)
            return Fail(session_.Errno(PA_ERR_INTERNAL));
    }

    // Lumitone's level of the source the stream is on, as the stream's volume.
    void ApplyLevel() {
        if (!ready_) return;
        const char* device = pa_stream_get_device_name(stream_);
        const auto it = device ? levels_.find(device) : levels_.end();
        const int32_t level = it == levels_.end() ? SoundChoice::kFullLevel : it->second;
        if (level == applied_) return;
        applied_ = level;
        pa_cvolume v;
        pa_cvolume_set(&v, std::max<uint8_t>(1, pa_stream_get_sample_spec(stream_)->channels),
                       FromLevel(level));
        if (pa_operation* op = pa_context_set_source_output_volume(
                session_.context(), pa_stream_get_index(stream_), &v, nullptr, nullptr))
            pa_operation_unref(op);
    }

    static void StateChanged(pa_stream* s, void* userdata) {
        auto* self = static_cast<PulseStream*>(userdata);
        switch (pa_stream_get_state(s)) {
        case PA_STREAM_READY:
            self->ready_ = true;
            self->ApplyLevel();
            // Sent after the volume: the server takes them in order.
            if (self->wantStarted_) self->SendCork(false);
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED: {
            const int e = pa_context_errno(pa_stream_get_context(s));
            self->Fail(e ? e : PA_ERR_KILLED); // the stream alone was ended
            break;
        }
        default:
            break;
        }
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

    void SendCork(bool cork) {
        // Not waited for: a server that stops answering must not hang the caller. The layer
        // ignores whatever arrives while the device is stopped.
        if (pa_operation* op = pa_stream_cork(stream_, cork ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
        if (cork) {
            if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr))
                pa_operation_unref(op);
        }
    }

    void Lost(int error) { Fail(error); }
    void Fail(int error) {
        if (failed_) return;
        failed_ = true;
        feed_->Fail(WaveServerError(error ? error : PA_ERR_INTERNAL));
    }

    // ---- the user-interface thread -----------------------------------------------------------

    MMRESULT Cork(bool cork) {
        session_.Lock();
        wantStarted_ = !cork;
        // A lost stream has told the device, which reports it once.
        if (!failed_ && ready_) SendCork(cork);
        session_.Unlock();
        return MMSYSERR_NOERROR;
    }

    // The choice or a level changed in the panel: the stream moves to a newly chosen source and
    // takes its level.
    void Follow() {
        const SoundChoice& choice = SoundChoice::Instance();
        session_.Lock();
        levels_ = choice.AllLevels();
        if (choice.Chosen() != chosen_) {
            chosen_ = choice.Chosen();
            if (ready_ && !chosen_.empty())
                if (pa_operation* op = pa_context_move_source_output_by_name(
                        session_.context(), pa_stream_get_index(stream_), chosen_.c_str(), nullptr,
                        nullptr))
                    pa_operation_unref(op); // the moved callback takes the new source's level
        }
        ApplyLevel();
        session_.Unlock();
    }

    WaveInFeed* const feed_;
    const WAVEFORMATEX format_;
    int listener_ = 0;
    // Written by the user-interface thread and read by the loop's, both with the loop locked.
    std::string chosen_;
    SoundChoice::Levels levels_;
    bool wantStarted_ = false;
    // The loop's thread's, read by the user-interface thread with the loop locked.
    bool pipeWire_ = false;
    bool byName_ = false;
    bool found_ = false;
    pa_channel_map map_{};
    pa_stream* stream_ = nullptr;
    bool ready_ = false;
    bool failed_ = false;
    int32_t applied_ = -1;
    MonoMixer mixer_;      // the sound thread's, once the stream is connected
    PulseSession session_; // last: its loop thread ends before the members above go
};

class PulseBackend final : public WaveInBackend {
public:
    MMRESULT Open(uint32_t deviceId, const WAVEFORMATEX& format, WaveInFeed* feed,
                  std::unique_ptr<WaveInStream>* stream) override {
        if (deviceId != 0) return MMSYSERR_BADDEVICEID;
        auto s = std::make_unique<PulseStream>(feed, format);
        if (MMRESULT r = s->Open()) return r;
        *stream = std::move(s);
        return MMSYSERR_NOERROR;
    }
};

} // namespace

WaveInBackend* PulseWaveInBackend() {
    static PulseBackend backend;
    return &backend;
}
