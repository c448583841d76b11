// WaveCapture runs a whole listening session's capture on its own TWaveChannel, in the order
// the component relies on: the format (44100 Hz, 16-bit, mono) and two buffers of 2940 bytes
// (a thirtieth of a second each); start() opens the device and starts it at once; the open
// notification allocates, prepares and queues both buffers, buffer 1 first; each filled buffer
// is copied into the capture's own memory, handed back to the device, and only then told to
// the user through bufferReady; stop() resets, stops and closes, and the close notification
// unprepares and frees the buffers after the reset has handed every one of them back.
//
// Buffers that come back after stop() (the reset's drain) are handed back silently. A device
// that did not open has reported why (the component's error box) and has nothing to stop.
// The copy goes to the user's memory (setCopyTarget) or else to the capture's own, sized at the
// open; either way a buffer costs no allocation.
//
// User-interface thread only, like the component; every signal is sent from the event loop.
#pragma once

#include "sound/WaveChannel.h"

#include <QObject>

#include <cstdint>
#include <span>
#include <vector>

// One buffer the device filled, as bufferReady tells it: valid during the signal only.
struct WaveBuffer {
    int handle = 0;                   // the device handle the notification named
    int index = 0;                    // which of the two buffers came back: 1 or 2
    uint32_t bytesRecorded = 0;       // what the device put into it (less after a reset)
    std::span<const char> bytes;      // the copy, taken before the hand-back: the whole buffer,
                                      // or as much of it as the copy target holds
    std::span<const int16_t> samples; // the same bytes as 16-bit samples
};

class WaveCapture : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t kBufferBytes = 2940; // 1470 samples: a thirtieth of a second

    explicit WaveCapture(QObject* parent = nullptr);
    // Ends a session still running (silently: the component goes with the capture).
    ~WaveCapture() override;

    // Opens device 0 and starts it; false when it did not open (the error was shown, and
    // nothing was started). The buffers are queued when the open notification arrives.
    bool start();
    // Ends the session: reset, stop, close. Buffers handed back from now on are not told.
    void stop();
    // Handles the notifications the device has posted so far (the drain after stop() and the
    // close that frees the buffers), so that nothing of this session reaches the next.
    void flush();

    // Where each buffer is copied: its first samples.size() samples (the rest zeroed when the
    // buffer holds fewer), so that the user works on the copy without copying again. Without a
    // target (an empty span) the whole buffer goes to memory of the capture's own. The memory
    // must outlive the capture's sessions.
    void setCopyTarget(std::span<int16_t> samples) { m_target = samples; }

    // From start() to stop().
    bool running() const { return m_running; }
    // From the open notification to the close notification.
    bool open() const { return m_open; }

    // The component, for its inner state (and for tests that drive it step by step).
    TWaveChannel& channel() { return m_channel; }
    const TWaveChannel& channel() const { return m_channel; }

signals:
    // The device opened and both buffers are queued.
    void opened(int handle);
    // A buffer of the running session, already back with the device.
    void bufferReady(const WaveBuffer& buffer);
    // The device closed and both buffers are freed.
    void closed();

private:
    void onOpened(int handle);
    void onDataReceived(int handle, char* data);
    void onClosed();

    TWaveChannel m_channel;
    std::span<int16_t> m_target; // the user's copy, if given
    std::vector<int16_t> m_copy; // else the buffers' size, rounded up to whole samples
    uint32_t m_copyBytes = 0;
    bool m_running = false;
    bool m_open = false;
};
