// What a WaveCapture told during a session, recorded for the tests: the open and close
// notifications, every data notification of the component (the drain after the end included)
// and each buffer the capture reported, with a copy of its first 512 samples and its arrival
// time. User-interface thread.
#pragma once

#include "sound/WaveCapture.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

struct CapturedBuffer {
    int index;                          // which of the two buffers: 1 or 2
    int handle;                         // the device handle the notification named
    uint32_t bytesRecorded;             // what the device says it put into the buffer
    std::array<int16_t, 512> samples{}; // the first 1024 bytes, as the panel takes them
    int64_t arrivalNs;                  // since the session started
};

class CaptureSession {
public:
    explicit CaptureSession(WaveCapture& capture) : c_(capture) {
        TWaveChannel& channel = c_.channel();
        openWatch_.session = this;
        channel.installEventFilter(&openWatch_);
        QObject::connect(&c_, &WaveCapture::opened, [this](int handle) {
            ++opens;
            openHandle = handle;
        });
        QObject::connect(&channel, &TWaveChannel::inDataReceived, [this] {
            ++dataEvents;
            if (!c_.running()) ++ignored;
        });
        QObject::connect(&c_, &WaveCapture::bufferReady, [this](const WaveBuffer& b) {
            CapturedBuffer r{b.index, b.handle, b.bytesRecorded, {}, clock_.nsecsElapsed()};
            std::memcpy(r.samples.data(), b.bytes.data(),
                        std::min(b.bytes.size(), sizeof r.samples));
            buffers.push_back(r);
        });
        QObject::connect(&c_, &WaveCapture::closed, [this] {
            ++closes;
            eventsBeforeClose = dataEvents;
        });
    }

    void Start() {
        clock_.start();
        c_.start();
    }
    void End() { c_.stop(); }

    int opens = 0, closes = 0, dataEvents = 0, ignored = 0, eventsBeforeClose = -1;
    int openHandle = 0;
    bool buffersAtOpen = false;
    std::vector<CapturedBuffer> buffers;

private:
    // Sees the open notification before the capture handles it: whether buffers existed then.
    struct OpenWatch : QObject {
        CaptureSession* session = nullptr;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == WaveMessageEvent::EventType() &&
                static_cast<WaveMessageEvent*>(e)->message == MM_WIM_OPEN)
                session->buffersAtOpen = session->c_.channel().InHeader1() != nullptr ||
                                         session->c_.channel().InHeader2() != nullptr;
            return false;
        }
    } openWatch_;
    WaveCapture& c_;
    QElapsedTimer clock_;
};
