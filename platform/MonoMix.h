// Mixes recorded frames of any channel layout down to the mono samples the program analyses:
// each mono sample is the mean of its frame's samples, truncated toward zero ((L + R) div 2 for
// stereo, as the renderer mixes stereo files), so the level of a sound does not depend on how a
// sound server would have mixed it. Chunks may end inside a frame; the part is kept for the next
// chunk. Fixed storage: mixing never allocates. Used by one thread at a time (the sound thread).
#pragma once

#include "platform/WaveIn.h"

#include <cstddef>
#include <cstdint>

class MonoMixer {
public:
    static constexpr int kMaxChannels = 32;

    // channels 1..kMaxChannels; bitsPerSample 16 (signed little-endian) or 8 (unsigned, 128 is
    // silence). Forgets any part of a frame kept from before. False for other layouts.
    bool Reset(int channels, int bitsPerSample);
    int Channels() const { return channels_; }

    // Mixes bytes of interleaved frames and delivers the mono samples to feed, in pieces.
    void Mix(const void* data, size_t bytes, WaveInFeed& feed);

private:
    // The mono sample of one whole frame at p, written at out; returns the bytes written.
    size_t MixFrame(const unsigned char* p, unsigned char* out) const;
    // The same for frames whole frames at p; returns the bytes written.
    size_t MixFrames(const unsigned char* p, size_t frames, unsigned char* out) const;

    int channels_ = 1;
    int sampleBytes_ = 2;
    size_t frameBytes_ = 2;
    unsigned char part_[kMaxChannels * 2] = {}; // the start of a frame cut by a chunk's end
    size_t partBytes_ = 0;
    unsigned char out_[4096] = {};
};
