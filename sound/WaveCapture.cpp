#include "sound/WaveCapture.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

WaveCapture::WaveCapture(QObject* parent) : QObject(parent) {
    m_channel.setObjectName(QStringLiteral("waveChannel"));
    m_channel.SetSamplesPerSec(TWaveChannel::ss44100);
    m_channel.SetBitsPerSample(TWaveChannel::bs16);
    m_channel.SetChannels(TWaveChannel::cn1);
    m_channel.SetLoops(1);
    m_channel.SetNumLoopBuffers(TWaveChannel::nb2);
    m_channel.SetWaveInBufSz(kBufferBytes);
    connect(&m_channel, &TWaveChannel::inOpened, this, &WaveCapture::onOpened);
    connect(&m_channel, &TWaveChannel::inDataReceived, this, &WaveCapture::onDataReceived);
    connect(&m_channel, &TWaveChannel::inClosed, this, &WaveCapture::onClosed);
}

WaveCapture::~WaveCapture() {
    // The component closes a device still open and frees its buffers as it goes; nothing is
    // told any more.
    m_channel.disconnect(this);
}

bool WaveCapture::start() {
    m_running = true;
    m_channel.OpenIn();
    // A device that did not open has reported why; starting it would only say it is not open.
    if (m_channel.WaveIn() == 0) return false;
    m_channel.StartIn();
    return true;
}

void WaveCapture::stop() {
    m_running = false;
    if (m_channel.WaveIn() == 0) return; // never opened: its failure was reported at the start
    m_channel.ResetIn();
    m_channel.StopIn();
    m_channel.CloseIn();
}

void WaveCapture::flush() {
    QCoreApplication::sendPostedEvents(&m_channel, WaveMessageEvent::EventType());
}

void WaveCapture::onOpened(int handle) {
    m_channel.AllocInBuffers();
    // The copy holds the largest of the live buffers (WaveInBufSz may have changed since an
    // earlier pair was made); sized here, once a session, never per buffer.
    m_copyBytes = 0;
    for (const WAVEHDR* h : {m_channel.InHeader1(), m_channel.InHeader2()})
        if (h) m_copyBytes = std::max<uint32_t>(m_copyBytes, h->dwBufferLength);
    if (m_target.empty()) m_copy.resize((m_copyBytes + 1) / 2);
    m_channel.PrepareInHeaders();
    m_channel.AddNextInBuffer();
    m_channel.AddNextInBuffer();
    m_open = true;
    emit opened(handle);
}

void WaveCapture::onDataReceived(int handle, char* data) {
    const WAVEHDR* header = nullptr;
    int index = 0;
    if (m_channel.InHeader1() && data && m_channel.InHeader1()->lpData == data) {
        header = m_channel.InHeader1();
        index = 1;
    } else if (m_channel.InHeader2() && data && m_channel.InHeader2()->lpData == data) {
        header = m_channel.InHeader2();
        index = 2;
    }
    if (!header) return; // none of ours: nothing to copy, nothing to hand back
    if (!m_running) {
        m_channel.AddNextInBuffer(); // the drain after a reset: nothing goes back, nothing told
        return;
    }
    // The buffer's own length, not WaveInBufSz: that may have changed since the allocation.
    int16_t* const samples = m_target.empty() ? m_copy.data() : m_target.data();
    const size_t room = m_target.empty() ? m_copyBytes : m_target.size_bytes();
    const size_t bytes = std::min<size_t>(header->dwBufferLength, room);
    char* const copy = reinterpret_cast<char*>(samples);
    std::memcpy(copy, data, bytes);
    if (bytes < room) std::memset(copy + bytes, 0, room - bytes);
    WaveBuffer buffer;
    buffer.bytesRecorded = header->dwBytesRecorded; // queueing the header again clears it
    // Once queued again the device may write into the buffer: the copy comes first.
    m_channel.AddNextInBuffer();
    buffer.handle = handle;
    buffer.index = index;
    buffer.bytes = std::span<const char>(copy, bytes);
    buffer.samples = std::span<const int16_t>(samples, bytes / 2);
    emit bufferReady(buffer);
}

void WaveCapture::onClosed() {
    m_channel.UnprepareInHeaders();
    m_channel.FreeInBuffers();
    m_open = false;
    emit closed();
}
