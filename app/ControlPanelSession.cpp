// ControlPanel's listening session: Start, the recording component's open, data and close events,
// and the two steps of a frame that belong to the window system (letting pending events run,
// bringing the frame to the screen). The session lives inside Start's modal showing of the
// pattern window; every buffer of sound becomes one frame there.
#include "app/ControlPanel.h"
#include "app/PatternWindow.h"
#include "app/Session.h"
#include "platform/MessageBox.h"
#include "sound/CaptureDriver.h"
#include "sound/WaveCmp.h"

#include <QCoreApplication>

void ControlPanel::createCapture() {
    waveChannel = new TWaveChannel(this);
    waveChannel->setObjectName(QStringLiteral("waveChannel"));
    waveChannel->SetSamplesPerSec(TWaveChannel::ss44100);
    waveChannel->SetBitsPerSample(TWaveChannel::bs16);
    waveChannel->SetLoops(1);
    waveChannel->SetNumLoopBufers(TWaveChannel::nb2);
    waveChannel->SetWaveInBufSz(kBufferSamples * 2);
    waveChannel->OnInOpen = [this](int WIn) { onCaptureOpened(WIn); };
    waveChannel->OnInDataReceived = [this](int WIn, char* PData) { onBufferReceived(WIn, PData); };
    waveChannel->OnInClose = [this] { onCaptureClosed(); };
}

// Start: the analysis emptied, the generator seeded, the working configuration applied, the
// device opened and started, then the pattern shown until the session ends.
void ControlPanel::onStartReleased(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    if (FSourceLost) {
        // The server went away while the panel was open: nothing to record from until it is
        // back (the box is built anew then).
        ShowMessage(tr("Сеанс не начат: нет связи со звуковым сервером. Сеанс можно будет "
                       "начать, когда сервер снова будет доступен."));
        return;
    }
    CaptureStopped = false; // nothing is dispatched before the pattern window shows
    BeginSession(patternWindow->Engine, Analysis, std::nullopt);
    waveChannel->OpenIn();
    // A device that did not open has reported why; starting it would only say it is not open.
    if (waveChannel->WaveIn() != 0) waveChannel->StartIn();
    patternWindow->showModal();
    // The device's last notifications (the buffers the reset handed back, then the close that
    // frees them) are handled now, so none of this session is left for the next one.
    QCoreApplication::sendPostedEvents(waveChannel, WaveMessageEvent::EventType());
    // The session may have ended inside a frame, with frames nested in it that finished after
    // the end and each counted themselves off: the next session starts with none pending.
    FBacklog = 0;
}

void ControlPanel::onCaptureOpened(int) {
    AllocAndQueueInBuffers(*waveChannel);
}

// One buffer of sound: counted, its first 1024 bytes copied, handed back to the device before
// anything else is done with it, then analysed and made into the next frame.
void ControlPanel::onBufferReceived(int, char* PData) {
    if (CaptureStopped) return;
    CountBuffer(*this);
    CopyAndRequeueInBuffer(*waveChannel, PData, Analysis.SampleCopy, sizeof Analysis.SampleCopy);
    MakeFrame(patternWindow->Engine, Analysis);
}

void ControlPanel::onCaptureClosed() {
    UnprepareAndFreeInBuffers(*waveChannel);
}

void ControlPanel::ProcessMessages() {
    QCoreApplication::processEvents();
}

void ControlPanel::Repaint() {
    if (patternWindow) patternWindow->showChanges();
}
