// The mix of recorded frames to mono: each sample the mean of its frame, truncated toward zero,
// checked against the plain rule for every layout the sound thread meets; frames cut by chunk
// ends, chunks larger than the mixer's own storage, and the layouts it refuses.
#include "platform/MonoMix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

class Recorder final : public WaveInFeed {
public:
    void Deliver(const void* data, size_t n) override {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + n);
        ++calls;
    }
    void Fail(MMRESULT) override { ++failures; }
    std::vector<unsigned char> bytes;
    int calls = 0, failures = 0;
};

std::vector<unsigned char> Bytes16(const std::vector<int16_t>& samples) {
    std::vector<unsigned char> out;
    for (int16_t s : samples) {
        const auto u = static_cast<uint16_t>(s);
        out.push_back(static_cast<unsigned char>(u & 0xFF));
        out.push_back(static_cast<unsigned char>(u >> 8));
    }
    return out;
}

std::vector<int16_t> Samples16(const std::vector<unsigned char>& bytes) {
    std::vector<int16_t> out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<int16_t>(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8))));
    return out;
}

// The rule written plainly: the sum of the frame's samples divided by their number, the
// quotient truncated toward zero.
std::vector<int16_t> Mean16(const std::vector<int16_t>& interleaved, int channels) {
    std::vector<int16_t> out;
    for (size_t f = 0; f + channels <= interleaved.size(); f += channels) {
        long sum = 0;
        for (int c = 0; c < channels; ++c) sum += interleaved[f + c];
        const long q = sum / channels; // C++ division truncates toward zero
        out.push_back(static_cast<int16_t>(q));
    }
    return out;
}

TEST(MonoMix, SixteenBitFramesGiveTheTruncatedMean) {
    struct Case {
        const char* name;
        int channels;
        std::vector<int16_t> frames, mono;
    };
    const Case cases[] = {
        {"stereo, half toward zero", 2, {3, -4, -3, -4, 1, 0, -1, 0}, {0, -3, 0, 0}},
        {"stereo extremes", 2, {32767, 32767, -32768, -32768, 32767, -32768}, {32767, -32768, 0}},
        {"stereo, one side only", 2, {8064, 0, 0, 8064, -8064, 0}, {4032, 4032, -4032}},
        {"three channels", 3, {1, 1, 2, -1, -1, -2, 30000, 30000, 30000}, {1, -1, 30000}},
        {"six channels",
         6,
         {6, 6, 6, 6, 6, 5, -32768, -32768, -32768, -32768, -32768, -32768},
         {5, -32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Mean16(c.frames, c.channels), c.mono); // the table agrees with the rule
        MonoMixer mixer;
        ASSERT_TRUE(mixer.Reset(c.channels, 16));
        Recorder feed;
        const auto bytes = Bytes16(c.frames);
        mixer.Mix(bytes.data(), bytes.size(), feed);
        EXPECT_EQ(Samples16(feed.bytes), c.mono);
    }
}

TEST(MonoMix, EightBitFramesAreMixedAroundTheirMiddle) {
    MonoMixer mixer;
    ASSERT_TRUE(mixer.Reset(2, 8));
    Recorder feed;
    // 128 is silence: (0 - 128 + 255 - 128) div 2 = 0, (0 + 0) gives 0, full up stays full up.
    const std::vector<unsigned char> frames{0, 255, 0, 0, 255, 255, 128, 130, 127, 124};
    mixer.Mix(frames.data(), frames.size(), feed);
    EXPECT_EQ(feed.bytes, (std::vector<unsigned char>{128, 0, 255, 129, 126}));
}

TEST(MonoMix, FramesCutByChunkEndsAreJoined) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int channels : {2, 3, 5}) {
        SCOPED_TRACE(channels);
        std::vector<int16_t> frames(static_cast<size_t>(channels) * 3000);
        for (int16_t& s : frames) s = static_cast<int16_t>(sample(random));
        const auto bytes = Bytes16(frames);
        MonoMixer mixer;
        ASSERT_TRUE(mixer.Reset(channels, 16));
        Recorder feed;
        // Chunks of 1 to 7 bytes, then one larger than the mixer's own storage.
        size_t at = 0;
        for (size_t n = 1; at + n <= bytes.size() / 2; n = n % 7 + 1) {
            mixer.Mix(bytes.data() + at, n, feed);
            at += n;
        }
        mixer.Mix(bytes.data() + at, bytes.size() - at, feed);
        EXPECT_EQ(Samples16(feed.bytes), Mean16(frames, channels));
        EXPECT_EQ(feed.failures, 0);
    }
}

TEST(MonoMix, MonoPassesThroughInOnePiece) {
    MonoMixer mixer;
    ASSERT_TRUE(mixer.Reset(1, 16));
    Recorder feed;
    const auto bytes = Bytes16({1, -2, 3}); // an odd byte count too: the device joins them
    mixer.Mix(bytes.data(), 5, feed);
    EXPECT_EQ(feed.calls, 1);
    EXPECT_EQ(feed.bytes, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 5));
}

TEST(MonoMix, RefusesLayoutsItCannotMixAndResetForgetsACutFrame) {
    MonoMixer mixer;
    for (auto [channels, bits] : {std::pair{0, 16}, {33, 16}, {2, 24}, {2, 0}, {-1, 8}})
        EXPECT_FALSE(mixer.Reset(channels, bits)) << channels << " " << bits;
    EXPECT_TRUE(mixer.Reset(MonoMixer::kMaxChannels, 16));
    ASSERT_TRUE(mixer.Reset(2, 16));
    Recorder feed;
    const auto bytes = Bytes16({100, 200, 300, 400});
    mixer.Mix(bytes.data(), 3, feed); // a frame and a half of nothing: one byte left over
    ASSERT_TRUE(mixer.Reset(2, 16));
    mixer.Mix(bytes.data(), bytes.size(), feed);
    EXPECT_EQ(Samples16(feed.bytes), (std::vector<int16_t>{150, 350}));
}

} // namespace
