/*
 * Averages each interleaved PCM frame to one sample and hands the result to a WaveInFeed. Mix
 * first completes a frame left over in part_, then mixes whole frames into out_ in batches,
 * delivers out_ when it fills, and keeps the bytes after the last whole frame for the next call.
 * Reset sets the layout these steps rely on.
 */
#include "platform/MonoMix.h"

#include <algorithm>
#include <cstring>

// A refused layout leaves the previous one, and its kept part of a frame, in force.
bool MonoMixer::Reset(int channels, int bitsPerSample) {
    if (channels < 1 || channels > kMaxChannels) return false;
    if (bitsPerSample != 8 && bitsPerSample != 16) return false;
    channels_ = channels;
    sampleBytes_ = bitsPerSample / 8;
    frameBytes_ = static_cast<size_t>(channels_ * sampleBytes_);
    partBytes_ = 0;
    return true;
}

size_t MonoMixer::MixFrame(const unsigned char* p, unsigned char* out) const {
    int32_t sum = 0;
    if (sampleBytes_ == 2) {
        for (int c = 0; c < channels_; ++c, p += 2)
            sum += static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
        // Integer division truncates toward zero, as the renderer's (L + R) div 2 does.
        const auto mono = static_cast<uint16_t>(static_cast<int16_t>(sum / channels_));
        out[0] = static_cast<unsigned char>(mono & 0xFF);
        out[1] = static_cast<unsigned char>(mono >> 8);
        return 2;
    }
    // Taking 128 off first makes the division truncate toward silence: 128 and 125 sum to -3, -3 /
    // 2 is -1, so 127 is written, where a plain mean gives 126.
    for (int c = 0; c < channels_; ++c) sum += int32_t{p[c]} - 128;
    out[0] = static_cast<unsigned char>(sum / channels_ + 128);
    return 1;
}

size_t MonoMixer::MixFrames(const unsigned char* p, size_t frames, unsigned char* out) const {
    if (sampleBytes_ == 2 && channels_ == 2) {
        // Stereo, what most sources are: the same rule in a loop the compiler can widen.
        for (size_t i = 0; i < frames; ++i, p += 4, out += 2) {
            const auto l = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
            const auto r = static_cast<int16_t>(static_cast<uint16_t>(p[2] | (p[3] << 8)));
            const auto mono = static_cast<uint16_t>((int32_t{l} + int32_t{r}) / 2);
            out[0] = static_cast<unsigned char>(mono & 0xFF);
            out[1] = static_cast<unsigned char>(mono >> 8);
        }
        return frames * 2;
    }
    size_t written = 0;
    for (size_t i = 0; i < frames; ++i, p += frameBytes_) written += MixFrame(p, out + written);
    return written;
}

void MonoMixer::Mix(const void* data, size_t bytes, WaveInFeed& feed) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (channels_ == 1) {
        feed.Deliver(p, bytes);
        return;
    }
    size_t outBytes = 0;
    if (partBytes_ > 0) {
        const size_t n = std::min(bytes, frameBytes_ - partBytes_);
        std::memcpy(part_ + partBytes_, p, n);
        partBytes_ += n;
        p += n;
        bytes -= n;
        if (partBytes_ < frameBytes_) return;
        outBytes += MixFrame(part_, out_);
        partBytes_ = 0;
    }
    while (bytes >= frameBytes_) {
        // Counting 2 output bytes a frame, the 16-bit case, lets an empty out_ take 2048 frames;
        // 8-bit frames use half that room and the loop goes round again.
        const size_t frames = std::min(bytes / frameBytes_, (sizeof out_ - outBytes) / 2);
        outBytes += MixFrames(p, frames, out_ + outBytes);
        p += frames * frameBytes_;
        bytes -= frames * frameBytes_;
        // Emptying out_ once 2 bytes no longer fit keeps frames at 1 or more on the next pass, so
        // the loop moves on.
        if (outBytes + 2 > sizeof out_) {
            feed.Deliver(out_, outBytes);
            outBytes = 0;
        }
    }
    if (outBytes > 0) feed.Deliver(out_, outBytes);
    std::memcpy(part_, p, bytes);
    partBytes_ = bytes;
}
