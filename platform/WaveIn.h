// The wave-input layer: open a recording device with a notification receiver, prepare and
// queue buffers, start, stop, reset, close, and error texts; the open, data and close
// notifications arrive as WaveMessageEvent on the receiver, through the receiver's thread's
// event queue. Device 0 is the source Lumitone records from: the one chosen in the panel, else
// the sound server's default source (platform/SoundChoice.h), at Lumitone's own level of it.
//
// Promises the capture component relies on: buffers come back in the order they were queued and
// only when full (a reset or a stop returns them with what they hold, dwBytesRecorded says how
// much); the open notification is posted, so it arrives after waveInOpen returns; the close
// notification follows the data notifications of the reset; once a buffer has been handed back
// nothing writes to it. When the server fails during recording, the queued buffers are handed
// back, the next tested call returns the server's error once, and the device then behaves as a
// stopped one, so the end-of-session calls complete. No call waits on the server: waveInOpen
// returns once the connection is under way, a start asked for before the stream is ready is
// carried out when it is, and a server that never answers simply delivers nothing; one that
// fails meanwhile is a server lost during recording.
//
// The waveIn* functions are called from the user-interface thread only. A backend (the sound
// server, or a scripted one in tests) feeds samples from any thread through WaveInFeed.
#pragma once

#include <QEvent>

#include <cstddef>
#include <cstdint>
#include <memory>

class QObject;

using MMRESULT = uint32_t;
using HWAVEIN = int32_t;
using HWAVEOUT = int32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
// Results from WAVERR_SERVER_BASE on carry a sound-server error code; their text is the
// server's own.
constexpr MMRESULT WAVERR_SERVER_BASE = 0x200;
constexpr MMRESULT WaveServerError(int serverCode) {
    return WAVERR_SERVER_BASE + static_cast<MMRESULT>(serverCode);
}
// The server's codes for the failures the layer meets most (the server's own numbers), so
// that code outside platform/ can name them.
constexpr int kServerConnectionRefused = 6;
constexpr int kServerTimeout = 8;
constexpr int kServerConnectionTerminated = 11;
constexpr int kServerKilled = 12;

constexpr uint32_t CALLBACK_NULL = 0x00000;
constexpr uint32_t CALLBACK_WINDOW = 0x10000;
constexpr uint16_t WAVE_FORMAT_PCM = 1;

constexpr uint32_t WHDR_DONE = 0x01;
constexpr uint32_t WHDR_PREPARED = 0x02;
constexpr uint32_t WHDR_BEGINLOOP = 0x04;
constexpr uint32_t WHDR_ENDLOOP = 0x08;
constexpr uint32_t WHDR_INQUEUE = 0x10;

constexpr uint32_t MM_WOM_OPEN = 0x3BB;
constexpr uint32_t MM_WOM_CLOSE = 0x3BC;
constexpr uint32_t MM_WOM_DONE = 0x3BD;
constexpr uint32_t MM_WIM_OPEN = 0x3BE;
constexpr uint32_t MM_WIM_CLOSE = 0x3BF;
constexpr uint32_t MM_WIM_DATA = 0x3C0;

struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};

// One buffer's header: 32 bytes, the size every header call is given. When a buffer is handed
// back, dwReserved holds WaveInClockMicros() of that moment (the last sample has just arrived),
// so the time from sound to screen can be measured.
struct WAVEHDR {
    char* lpData;
    uint32_t dwBufferLength;
    uint32_t dwBytesRecorded;
    uint32_t dwUser;
    uint32_t dwFlags;
    uint32_t dwLoops;
    uint32_t dwReserved;
};
static_assert(sizeof(WAVEHDR) == 32);

// The steady clock in microseconds, cut to 32 bits (differences are right across the wrap).
uint32_t WaveInClockMicros();

// A notification: message is MM_WIM_* or MM_WOM_*; for the data notifications wParam is the
// device handle and lParam the address of the header handed back.
class WaveMessageEvent : public QEvent {
public:
    WaveMessageEvent(uint32_t msg, intptr_t w, intptr_t l)
        : QEvent(EventType()), message(msg), wParam(w), lParam(l) {}
    static QEvent::Type EventType();
    // From a fixed pool: posting a notification costs no heap allocation.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
    const uint32_t message;
    const intptr_t wParam;
    const intptr_t lParam;
};

MMRESULT waveInOpen(HWAVEIN* handle, uint32_t deviceId, const WAVEFORMATEX* format,
                    QObject* receiver, uintptr_t instance, uint32_t flags);
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size);
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size);
MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, uint32_t size);
MMRESULT waveInStart(HWAVEIN handle);
MMRESULT waveInStop(HWAVEIN handle);
MMRESULT waveInReset(HWAVEIN handle);
MMRESULT waveInClose(HWAVEIN handle);
// Copies the text for result into text (at most size bytes with the terminating NUL, UTF-8,
// never cut inside a character): the sound server's own text for its codes, else ours in the
// language installed.
MMRESULT waveInGetErrorText(MMRESULT result, char* text, uint32_t size);

// This layer has no output devices: every output handle is invalid.
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, uint32_t size);
MMRESULT waveOutGetErrorText(MMRESULT result, char* text, uint32_t size);

// What a backend feeds for one open device. Any thread.
class WaveInFeed {
public:
    // Appends recorded bytes; ignored while the device is not started.
    virtual void Deliver(const void* data, size_t bytes) = 0;
    // The stream is lost (for instance the server went away); code is a wave result.
    virtual void Fail(MMRESULT code) = 0;

protected:
    ~WaveInFeed() = default;
};

// One open stream of a backend; destroying it closes the stream and guarantees that the feed
// is not called any more.
class WaveInStream {
public:
    virtual ~WaveInStream() = default;
    virtual MMRESULT Start() = 0;
    virtual MMRESULT Stop() = 0;
};

class WaveInBackend {
public:
    virtual ~WaveInBackend() = default;
    // Opens device deviceId with format (already checked), feeding feed. Never waits on the
    // server: failures that come later go to feed->Fail.
    virtual MMRESULT Open(uint32_t deviceId, const WAVEFORMATEX& format, WaveInFeed* feed,
                          std::unique_ptr<WaveInStream>* stream) = 0;
};

// Installs backend (nullptr: the sound server) and returns the previous one (nullptr when it
// was the sound server). Only while no device is open.
WaveInBackend* SetWaveInBackend(WaveInBackend* backend);

// The sound-server backend (libpulse threaded main loop).
WaveInBackend* PulseWaveInBackend();
