// TForm1's listening session: Start, the recording component's open, data and close events, and
// the two steps of a frame that belong to the window system (letting pending events run,
// bringing the frame to the screen). The session lives inside Start's modal showing of the
// pattern window; every buffer of sound becomes one frame there.
#include "app/Session.h"
#include "app/Unit1.h"
#include "app/UnitPattern.h"
#include "sound/CaptureDriver.h"
#include "sound/WaveCmp.h"

#include <QCoreApplication>

void TForm1::CreateWaveChannel() {
    WaveChannel1 = new TWaveChannel(this);
    WaveChannel1->setObjectName(QStringLiteral("WaveChannel1"));
    WaveChannel1->SetSamplesPerSec(TWaveChannel::ss44100);
    WaveChannel1->SetBitsPerSample(TWaveChannel::bs16);
    WaveChannel1->SetLoops(1);
    WaveChannel1->SetNumLoopBufers(TWaveChannel::nb2);
    WaveChannel1->SetWaveInBufSz(kBufferSamples * 2);
    WaveChannel1->OnInOpen = [this](int WIn) { WaveChannel1InOpen(WIn); };
    WaveChannel1->OnInDataReceived = [this](int WIn, char* PData) {
        WaveChannel1InDataReceived(WIn, PData);
    };
    WaveChannel1->OnInClose = [this] { WaveChannel1InClose(); };
}

// Start: the analysis emptied, the generator seeded, the working configuration applied, the
// device opened and started, then the pattern shown until the session ends.
void TForm1::ButtonLayer4MouseUp(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    CaptureStopped = false; // nothing is dispatched before the pattern window shows
    BeginSession(FormPattern->Engine, Analysis, std::nullopt);
    WaveChannel1->OpenIn();
    // A device that did not open has reported why; starting it would only say it is not open.
    if (WaveChannel1->WaveIn() != 0) WaveChannel1->StartIn();
    FormPattern->ShowModal();
    // The device's last notifications (the buffers the reset handed back, then the close that
    // frees them) are handled now, so none of this session is left for the next one.
    QCoreApplication::sendPostedEvents(WaveChannel1, WaveMessageEvent::EventType());
    // The session may have ended inside a frame, with frames nested in it that finished after
    // the end and each counted themselves off: the next session starts with none pending.
    FBacklog = 0;
}

void TForm1::WaveChannel1InOpen(int) {
    AllocAndQueueInBuffers(*WaveChannel1);
}

// One buffer of sound: counted, its first 1024 bytes copied, handed back to the device before
// anything else is done with it, then analysed and made into the next frame.
void TForm1::WaveChannel1InDataReceived(int, char* PData) {
    if (CaptureStopped) return;
    CountBuffer(*this);
    CopyAndRequeueInBuffer(*WaveChannel1, PData, Analysis.SampleCopy, sizeof Analysis.SampleCopy);
    MakeFrame(FormPattern->Engine, Analysis);
}

void TForm1::WaveChannel1InClose() {
    UnprepareAndFreeInBuffers(*WaveChannel1);
}

void TForm1::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TForm1::Repaint() {
    if (FormPattern) FormPattern->ShowChanges();
}
