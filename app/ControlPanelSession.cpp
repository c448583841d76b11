// ControlPanel's listening session: Start, each buffer the capture tells, and the two steps of a
// frame that belong to the window system (letting pending events run, bringing the frame to the
// screen). The session lives inside Start's modal showing of the pattern window; every buffer of
// sound becomes one frame there.
#include "app/ControlPanel.h"
#include "app/PatternWindow.h"
#include "app/Session.h"
#include "sound/WaveCapture.h"

#include <QCoreApplication>

void ControlPanel::createCapture() {
    capture = new WaveCapture(this);
    // The analysis works on its own copy of the first 1024 bytes: the capture writes it there.
    capture->setCopyTarget(Analysis.SampleCopy);
    connect(capture, &WaveCapture::bufferReady, this, &ControlPanel::onBufferReceived);
}

// Start: the analysis emptied, the generator seeded, the working configuration applied, the
// device opened and started, then the pattern shown until the session ends.
void ControlPanel::onStartReleased(QObject*, TMouseButton, Qt::KeyboardModifiers, int, int) {
    CaptureStopped = false; // nothing is dispatched before the pattern window shows
    BeginSession(patternWindow->Engine, Analysis, std::nullopt);
    capture->start();
    patternWindow->showModal();
    // The device's last notifications (the buffers the reset handed back, then the close that
    // frees them) are handled now, so none of this session is left for the next one.
    capture->flush();
    // The session may have ended inside a frame, with frames nested in it that finished after
    // the end and each counted themselves off: the next session starts with none pending.
    FBacklog = 0;
}

// One buffer of sound, its first 1024 bytes already copied into the analysis and the buffer
// handed back to the device by the capture: counted, then analysed and made into the next frame.
void ControlPanel::onBufferReceived(const WaveBuffer&) {
    if (CaptureStopped) return;
    CountBuffer(*this);
    MakeFrame(patternWindow->Engine, Analysis);
}

void ControlPanel::ProcessMessages() {
    QCoreApplication::processEvents();
}

void ControlPanel::Repaint() {
    if (patternWindow) patternWindow->showChanges();
}
