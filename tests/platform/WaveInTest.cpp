// The wave-input layer's promises, over the scripted backend: order of hand-back, full buffers
// only, reset and stop semantics, the open and close notifications' place in the queue, the
// one-time report of a lost stream, argument checks and error texts.
#include "platform/WaveIn.h"
#include "tests/common/TestSupport.h"
#include "tests/support/ScriptedWaveIn.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

// The server library is this test's oracle for the server's own texts (the layer must hand them
// out unchanged); everything else uses the layer's names.
#include <pulse/def.h>
#include <pulse/error.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Note {
    uint32_t message;
    intptr_t wParam;
    WAVEHDR* header;
};

class Receiver : public QObject {
public:
    std::vector<Note> notes;
    bool event(QEvent* e) override {
        if (e->type() != WaveMessageEvent::EventType()) return QObject::event(e);
        auto* m = static_cast<WaveMessageEvent*>(e);
        notes.push_back({m->message, m->wParam, reinterpret_cast<WAVEHDR*>(m->lParam)});
        return true;
    }
};

struct Buffer {
    explicit Buffer(uint32_t size) : bytes(size, 0) {
        header.lpData = bytes.data();
        header.dwBufferLength = size;
    }
    std::vector<char> bytes;
    WAVEHDR header{};
};

constexpr WAVEFORMATEX kMono16{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};

class WaveInLayer : public ::testing::Test {
protected:
    void Open() {
        ASSERT_EQ(waveInOpen(&handle, 0, &kMono16, &receiver, 0, CALLBACK_WINDOW), 0u);
        ASSERT_NE(handle, 0);
    }
    void Queue(Buffer& b) {
        ASSERT_EQ(waveInPrepareHeader(handle, &b.header, sizeof(WAVEHDR)), 0u);
        ASSERT_EQ(waveInAddBuffer(handle, &b.header, sizeof(WAVEHDR)), 0u);
    }
    void Pump() { QCoreApplication::sendPostedEvents(&receiver); }
    std::vector<uint32_t> Messages() const {
        std::vector<uint32_t> out;
        for (const Note& n : receiver.notes) out.push_back(n.message);
        return out;
    }

    ScriptedWaveIn backend;
    Receiver receiver;
    HWAVEIN handle = 0;
};

TEST_F(WaveInLayer, OpenNotificationIsQueuedNotSent) {
    Open();
    EXPECT_TRUE(receiver.notes.empty()); // nothing delivered inside waveInOpen
    Pump();
    ASSERT_EQ(Messages(), std::vector<uint32_t>{MM_WIM_OPEN});
    EXPECT_EQ(receiver.notes[0].wParam, handle);
    EXPECT_EQ(backend.LastFormat().nAvgBytesPerSec, 88200u);
    EXPECT_EQ(waveInClose(handle), 0u);
}

TEST_F(WaveInLayer, BuffersComeBackFullAndInQueueOrder) {
    Open();
    Buffer a(8), b(8), c(8);
    Queue(a);
    Queue(b);
    Queue(c);
    ASSERT_EQ(waveInStart(handle), 0u);
    // 20 bytes in one delivery: a and b fill, c holds 4 and stays queued.
    std::vector<char> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
    backend.Feed(bytes);
    Pump();
    ASSERT_EQ(receiver.notes.size(), 3u);
    EXPECT_EQ(receiver.notes[1].header, &a.header);
    EXPECT_EQ(receiver.notes[2].header, &b.header);
    EXPECT_EQ(receiver.notes[1].message, MM_WIM_DATA);
    EXPECT_EQ(receiver.notes[1].wParam, handle);
    EXPECT_EQ(a.bytes[0], 0);
    EXPECT_EQ(a.bytes[7], 7);
    EXPECT_EQ(b.bytes[0], 8);
    EXPECT_EQ(a.header.dwBytesRecorded, 8u);
    EXPECT_TRUE(a.header.dwFlags & WHDR_DONE);
    EXPECT_FALSE(a.header.dwFlags & WHDR_INQUEUE);
    EXPECT_TRUE(c.header.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(c.header.dwBytesRecorded, 4u);

    // A reset hands back the partly filled one; the close notification follows it.
    ASSERT_EQ(waveInReset(handle), 0u);
    ASSERT_EQ(waveInClose(handle), 0u);
    Pump();
    ASSERT_EQ(receiver.notes.size(), 5u);
    EXPECT_EQ(receiver.notes[3].header, &c.header);
    EXPECT_EQ(c.header.dwBytesRecorded, 4u);
    EXPECT_EQ(receiver.notes[4].message, MM_WIM_CLOSE);
    EXPECT_FALSE(backend.IsOpen());
}

// Each handed-back header carries the moment its last byte arrived, not the moment the first
// did or the buffer was queued.
TEST_F(WaveInLayer, HandedBackBufferCarriesTheMomentItFilled) {
    Open();
    Buffer a(8), b(8);
    Queue(a);
    Queue(b);
    ASSERT_EQ(waveInStart(handle), 0u);
    const std::vector<char> twelve(12);
    const uint32_t beforeFirst = WaveInClockMicros();
    backend.Feed(twelve); // a fills, b holds 4
    const uint32_t afterFirst = WaveInClockMicros();
    // The clock moves on before b's last bytes come.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return WaveInClockMicros() - afterFirst > 2000; }));
    const uint32_t beforeSecond = WaveInClockMicros();
    backend.Feed(std::vector<char>(4));
    const uint32_t afterSecond = WaveInClockMicros();
    Pump();
    EXPECT_LE(a.header.dwReserved - beforeFirst, afterFirst - beforeFirst);
    EXPECT_LE(b.header.dwReserved - beforeSecond, afterSecond - beforeSecond);
    EXPECT_GE(b.header.dwReserved - a.header.dwReserved, 2000u);
    ASSERT_EQ(waveInReset(handle), 0u);
    ASSERT_EQ(waveInClose(handle), 0u);
}

TEST_F(WaveInLayer, NothingWritesToAHandedBackBufferOrBeforeStart) {
    Open();
    Buffer a(4), b(4);
    Queue(a);
    backend.Feed(4, 'x'); // not started: ignored
    EXPECT_EQ(a.header.dwBytesRecorded, 0u);
    ASSERT_EQ(waveInStart(handle), 0u);
    backend.Feed(4, 'y');
    backend.Feed(4, 'z'); // no buffer queued: lost
    EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.end()), "yyyy");
    Queue(b);
    backend.Feed(2, 'w');
    ASSERT_EQ(waveInStop(handle), 0u); // the partly filled buffer comes back
    backend.Feed(4, 'v');
    EXPECT_EQ(std::string(b.bytes.begin(), b.bytes.end()), std::string("ww\0\0", 4));
    EXPECT_EQ(b.header.dwBytesRecorded, 2u);
    EXPECT_TRUE(b.header.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveInClose(handle), 0u);
}

// Preparing a header again while the sound thread hands buffers back waits for the device: the
// flags are written under the device's lock, so neither writer loses the other's change. The
// sound thread delivers many buffers' worth in one go, all under the lock; once the first data
// notification is here it is still busy, and a prepare of the last buffer that waited for it
// finds that buffer handed back whole.
TEST_F(WaveInLayer, PrepareWhileTheStreamRunsWaitsForTheDevice) {
    Open();
    Pump();
    constexpr int kBuffers = 256;
    constexpr uint32_t kSize = 256 << 10;
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (int i = 0; i < kBuffers; ++i) {
        buffers.push_back(std::make_unique<Buffer>(kSize));
        Queue(*buffers.back());
    }
    ASSERT_EQ(waveInStart(handle), 0u);
    WAVEHDR& last = buffers.back()->header;
    const std::vector<char> bytes(static_cast<size_t>(kBuffers) * kSize, 'p');
    std::thread sound([&] { backend.Feed(bytes); });
    const bool started = testsupport::PumpUntil([&] { return receiver.notes.size() > 1; });
    const MMRESULT prepared = waveInPrepareHeader(handle, &last, sizeof(WAVEHDR));
    const uint32_t flagsAfterPrepare = last.dwFlags;
    sound.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(prepared, 0u);
    EXPECT_EQ(flagsAfterPrepare, WHDR_PREPARED | WHDR_DONE) << "prepare did not wait";
    EXPECT_EQ(last.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(last.dwBytesRecorded, kSize);
    EXPECT_EQ(buffers.back()->bytes[kSize - 1], 'p');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return receiver.notes.size() == kBuffers + 1; }));
    // Handed back and prepared, the buffer can be queued again.
    EXPECT_EQ(waveInAddBuffer(handle, &last, sizeof(WAVEHDR)), 0u);
    ASSERT_EQ(waveInReset(handle), 0u);
    EXPECT_EQ(waveInClose(handle), 0u);
    Pump();
}

TEST_F(WaveInLayer, StopKeepsEmptyBuffersQueued) {
    Open();
    Buffer a(4);
    Queue(a);
    ASSERT_EQ(waveInStart(handle), 0u);
    ASSERT_EQ(waveInStop(handle), 0u);
    EXPECT_TRUE(a.header.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(waveInUnprepareHeader(handle, &a.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInClose(handle), WAVERR_STILLPLAYING);
    EXPECT_TRUE(backend.IsOpen());
    ASSERT_EQ(waveInReset(handle), 0u);
    EXPECT_EQ(waveInUnprepareHeader(handle, &a.header, sizeof(WAVEHDR)), 0u);
    EXPECT_FALSE(a.header.dwFlags & WHDR_PREPARED);
    EXPECT_EQ(waveInClose(handle), 0u);
}

TEST_F(WaveInLayer, LostStreamHandsBackBuffersAndReportsOnce) {
    Open();
    Buffer a(4), b(4);
    Queue(a);
    Queue(b);
    ASSERT_EQ(waveInStart(handle), 0u);
    backend.Feed(1, 'q');
    const MMRESULT lost = WaveServerError(kServerConnectionTerminated);
    backend.Vanish(lost);
    backend.Vanish(lost); // a second report of the same loss changes nothing
    Pump();
    ASSERT_EQ(Messages(), (std::vector<uint32_t>{MM_WIM_OPEN, MM_WIM_DATA, MM_WIM_DATA}));
    EXPECT_EQ(a.header.dwBytesRecorded, 1u);
    EXPECT_EQ(waveInAddBuffer(handle, &a.header, sizeof(WAVEHDR)), lost);
    // Reported: the rest of the session's calls complete.
    EXPECT_EQ(waveInAddBuffer(handle, &b.header, sizeof(WAVEHDR)), 0u);
    EXPECT_EQ(waveInReset(handle), 0u);
    EXPECT_EQ(waveInStop(handle), 0u);
    EXPECT_EQ(waveInClose(handle), 0u);
    Pump();
    ASSERT_EQ(receiver.notes.size(), 5u);
    EXPECT_EQ(receiver.notes[3].header, &b.header);
    EXPECT_EQ(receiver.notes[4].message, MM_WIM_CLOSE);
}

TEST_F(WaveInLayer, LostStreamIsReportedByCloseWhenNothingElseAsked) {
    Open();
    backend.Vanish(WaveServerError(kServerKilled));
    EXPECT_EQ(waveInClose(handle), WaveServerError(kServerKilled));
    Pump();
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{MM_WIM_OPEN, MM_WIM_CLOSE}));
    EXPECT_EQ(waveInClose(handle), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveInLayer, ArgumentChecks) {
    WAVEFORMATEX bad = kMono16;
    bad.nBlockAlign = 3;
    HWAVEIN h = 7;
    EXPECT_EQ(waveInOpen(&h, 0, &bad, &receiver, 0, CALLBACK_WINDOW), WAVERR_BADFORMAT);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(waveInOpen(&h, 1, &kMono16, &receiver, 0, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveInOpen(&h, 0, &kMono16, nullptr, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInOpen(&h, 0, &kMono16, &receiver, 0, 0x70000), MMSYSERR_INVALFLAG);
    backend.openResult = WaveServerError(kServerConnectionRefused);
    EXPECT_EQ(waveInOpen(&h, 0, &kMono16, &receiver, 0, CALLBACK_WINDOW),
              WaveServerError(kServerConnectionRefused));
    EXPECT_EQ(h, 0);
    Pump();
    EXPECT_TRUE(receiver.notes.empty()); // a failed open is not notified

    Open();
    Buffer a(4);
    EXPECT_EQ(waveInAddBuffer(handle, &a.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    EXPECT_EQ(waveInPrepareHeader(handle, &a.header, 31), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInPrepareHeader(handle, nullptr, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInPrepareHeader(handle + 1000, &a.header, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
    Queue(a);
    EXPECT_EQ(waveInAddBuffer(handle, &a.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInStart(0), MMSYSERR_INVALHANDLE);
    ASSERT_EQ(waveInReset(handle), 0u);
    EXPECT_EQ(waveInClose(handle), 0u);
}

TEST(WaveInText, ServerCodesGiveTheServersTextOthersOurs) {
    struct Case {
        MMRESULT code;
        std::string text;
        MMRESULT result;
    };
    const Case cases[] = {
        {WaveServerError(kServerConnectionRefused), pa_strerror(kServerConnectionRefused), 0},
        {WaveServerError(kServerTimeout), pa_strerror(kServerTimeout), 0},
        {MMSYSERR_INVALHANDLE, "Устройство записи не открыто.", 0},
        {WaveServerError(PA_ERR_MAX), "", MMSYSERR_BADERRNUM},
        {12345, "", MMSYSERR_BADERRNUM},
    };
    for (const Case& c : cases) {
        char text[250];
        EXPECT_EQ(waveInGetErrorText(c.code, text, sizeof text), c.result) << c.code;
        EXPECT_EQ(std::string(text), c.text) << c.code;
    }
    // Cut short between characters: 5 bytes hold two Cyrillic letters, not half a third.
    char small[6];
    EXPECT_EQ(waveInGetErrorText(MMSYSERR_INVALHANDLE, small, sizeof small), 0u);
    EXPECT_STREQ(small, "Ус");
    char ascii[6];
    EXPECT_EQ(waveInGetErrorText(WaveServerError(kServerConnectionRefused), ascii, sizeof ascii),
              0u);
    EXPECT_STREQ(ascii, "Conne");
    EXPECT_EQ(waveInGetErrorText(MMSYSERR_INVALHANDLE, nullptr, 10), MMSYSERR_INVALPARAM);
}

TEST(WaveInText, OursFollowTheLanguageTheServersStaysAsItIs) {
    testsupport::LanguageScope english(Language::English);
    ASSERT_TRUE(english.Loaded());
    char text[250];
    ASSERT_EQ(waveInGetErrorText(MMSYSERR_INVALHANDLE, text, sizeof text), 0u);
    EXPECT_STREQ(text, "The recording device is not open.");
    ASSERT_EQ(waveInGetErrorText(WAVERR_BADFORMAT, text, sizeof text), 0u);
    EXPECT_STREQ(text, "The sound server cannot record in this format.");
    ASSERT_EQ(waveInGetErrorText(WaveServerError(kServerConnectionRefused), text, sizeof text), 0u);
    EXPECT_STREQ(text, pa_strerror(kServerConnectionRefused));
}

TEST(WaveMessages, MorePendingThanThePoolHoldsAllArriveInOrder) {
    // The notifications come from a fixed pool; a backlog beyond it falls back to the heap,
    // and every slot is reused afterwards.
    Receiver r;
    for (int round = 0; round < 2; ++round) {
        r.notes.clear();
        for (int i = 0; i < 600; ++i)
            QCoreApplication::postEvent(&r, new WaveMessageEvent(MM_WIM_DATA, i, 0));
        QCoreApplication::sendPostedEvents(&r);
        ASSERT_EQ(r.notes.size(), 600u);
        for (int i = 0; i < 600; ++i) EXPECT_EQ(r.notes[static_cast<size_t>(i)].wParam, i);
    }
    // Events deleted without delivery go back to the pool as well.
    for (int i = 0; i < 300; ++i) delete new WaveMessageEvent(MM_WIM_DATA, i, 0);
    QCoreApplication::postEvent(&r, new WaveMessageEvent(MM_WIM_CLOSE, 7, 0));
    QCoreApplication::sendPostedEvents(&r);
    EXPECT_EQ(r.notes.back().message, static_cast<uint32_t>(MM_WIM_CLOSE));
}

} // namespace
