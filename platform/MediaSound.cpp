/*
 * Turns a sound track into a sequential run of mono samples. Open prepares the source, the
 * converter and a sink; each Decode pulls one frame through the converter, whose sink appends to
 * pending. ReadMono and Available decode until pending holds enough, but only ReadMono moves the
 * read position. Before a successful Open there is no converter, and both return 0.
 */
#include "platform/MediaSound.h"

#include "platform/MediaSource.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

struct TMediaSound::TState {
    TMediaSource source;
    std::optional<TSoundConverter> converter;
    bool stereo = false;
    bool ended = false;
    QString convertError;
    std::vector<int16_t> pending; // mono samples decoded and not yet handed out
    size_t next = 0;              // first of them not handed out
    TSoundSink sink;

    // Decodes the next frame into pending; false at the end of the track.
    bool Decode() {
        if (ended) return false;
        const AVFrame* frame = source.Next();
        // A null frame is passed on too: it drains what the resampler still holds, so the track's
        // tail reaches pending.
        const QString error = converter->Convert(frame, sink);
        if (!error.isEmpty()) convertError = error;
        if (!frame || !error.isEmpty()) ended = true;
        // True even when this call met the end, since the drain may have added samples; the next
        // call returns false.
        return true;
    }
};

TMediaSound::TMediaSound() : d_(std::make_unique<TState>()) {}

TMediaSound::~TMediaSound() = default;

bool TMediaSound::IsStream(const QString& path) {
    return TMediaSource::IsStream(path);
}

QString TMediaSound::Open(const QString& path) {
    const QString error = d_->source.Open(path);
    if (!error.isEmpty()) return error;
    // Mono stays mono (an upmix would scale it); everything else is brought to stereo.
    d_->stereo = d_->source.Decoder()->ch_layout.nb_channels != 1;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, d_->stereo ? 2 : 1);
    d_->converter.emplace(AV_SAMPLE_FMT_S16, kSampleRate, layout);
    av_channel_layout_uninit(&layout);
    // The sink keeps a plain pointer to the state that owns it, so the two live equally long.
    TState* s = d_.get();
    s->sink = [s](const uint8_t* const* planes, int count) {
        const auto* in = reinterpret_cast<const int16_t*>(planes[0]);
        const size_t at = s->pending.size();
        s->pending.resize(at + static_cast<size_t>(count));
        int16_t* out = s->pending.data() + at;
        if (!s->stereo) {
            std::memcpy(out, in, sizeof(int16_t) * static_cast<size_t>(count));
            return;
        }
        // Samples come as interleaved pairs, summed in 32 bits because 30000 + 30001 would
        // overflow 16; that pair gives 30000, and -3 with 0 gives -1.
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<int16_t>((int32_t{in[2 * i]} + int32_t{in[2 * i + 1]}) / 2);
    };
    return {};
}

double TMediaSound::Duration() const {
    return d_->source.Duration();
}

int TMediaSound::ReadMono(int16_t* out, int count) {
    if (!d_->converter || count <= 0) return 0;
    TState& s = *d_;
    // One frame may yield fewer samples than asked for, or none while the resampler fills, hence
    // the loop.
    while (s.pending.size() - s.next < static_cast<size_t>(count) && s.Decode()) {
    }
    const size_t n = std::min(s.pending.size() - s.next, static_cast<size_t>(count));
    if (n == 0) return 0; // nothing decoded: an empty store has no data pointer to copy from
    std::memcpy(out, s.pending.data() + s.next, n * sizeof(int16_t));
    s.next += n;
    // Waiting until more than half is used keeps the move short: with 1000 stored and 600 handed
    // out, 400 move down; at 500 nothing moves yet.
    if (s.next > s.pending.size() / 2) { // keep the store small: drop what was handed out
        s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<long>(s.next));
        s.next = 0;
    }
    return static_cast<int>(n);
}

int64_t TMediaSound::Available(int64_t count) {
    if (!d_->converter || count <= 0) return 0;
    TState& s = *d_;
    while (static_cast<int64_t>(s.pending.size() - s.next) < count && s.Decode()) {
    }
    // The last frame decoded may overshoot the request, so the answer is capped at count.
    return std::min(static_cast<int64_t>(s.pending.size() - s.next), count);
}

QString TMediaSound::Warning() const {
    QStringList parts;
    if (d_->source.DamagedPackets() > 0)
        parts << QStringLiteral("%1 damaged packet(s) of the sound track skipped")
                     .arg(d_->source.DamagedPackets());
    if (!d_->source.ReadError().isEmpty())
        parts << QStringLiteral("reading stopped early (%1)").arg(d_->source.ReadError());
    if (!d_->convertError.isEmpty())
        parts << QStringLiteral("converting stopped early (%1)").arg(d_->convertError);
    return parts.join(QStringLiteral("; "));
}
