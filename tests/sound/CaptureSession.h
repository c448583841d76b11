// A listening session driven the way the control panel drives its capture component: open and
// start at once, allocate, prepare and queue both buffers on the open event, copy and hand the
// buffer back on each data event, reset, stop and close at the end, unprepare and free on the
// close event. Records what arrived, for tests and the capture probe. User-interface thread.
#pragma once

#include "sound/CaptureDriver.h"
#include "sound/WaveCmp.h"

#include <QElapsedTimer>

#include <array>
#include <cstdint>
#include <vector>

struct CapturedBuffer {
    char* data;                         // PData as the event passed it
    int handle;                         // WIn as the event passed it
    uint32_t bytesRecorded;             // what the device says it put into the buffer
    std::array<int16_t, 512> samples{}; // the first 1024 bytes, as the panel copies them
    int64_t arrivalNs;                  // since the session started
};

class CaptureSession {
public:
    explicit CaptureSession(TWaveChannel& channel) : c_(channel) {
        c_.SetSamplesPerSec(TWaveChannel::ss44100);
        c_.SetBitsPerSample(TWaveChannel::bs16);
        c_.SetLoops(1);
        c_.SetNumLoopBufers(TWaveChannel::nb2);
        c_.SetWaveInBufSz(2940);
        c_.OnInOpen = [this](int WIn) {
            ++opens;
            openHandle = WIn;
            buffersAtOpen = c_.InHeader1() != nullptr || c_.InHeader2() != nullptr;
            AllocAndQueueInBuffers(c_);
        };
        c_.OnInDataReceived = [this](int WIn, char* PData) {
            ++dataEvents;
            if (stopped) {
                ++ignored;
                return;
            }
            WAVEHDR* h =
                c_.InHeader1() && c_.InHeader1()->lpData == PData ? c_.InHeader1() : c_.InHeader2();
            CapturedBuffer b{PData, WIn, h ? h->dwBytesRecorded : 0, {}, clock_.nsecsElapsed()};
            CopyAndRequeueInBuffer(c_, PData, b.samples.data(), sizeof b.samples);
            buffers.push_back(b);
        };
        c_.OnInClose = [this] {
            ++closes;
            eventsBeforeClose = dataEvents;
            UnprepareAndFreeInBuffers(c_);
        };
    }

    void Start() {
        stopped = false;
        clock_.start();
        c_.OpenIn();
        c_.StartIn();
    }
    void End() {
        stopped = true;
        c_.ResetIn();
        c_.StopIn();
        c_.CloseIn();
    }

    bool stopped = true;
    int opens = 0, closes = 0, dataEvents = 0, ignored = 0, eventsBeforeClose = -1;
    int openHandle = 0;
    bool buffersAtOpen = false;
    std::vector<CapturedBuffer> buffers;

private:
    TWaveChannel& c_;
    QElapsedTimer clock_;
};
