/*
 * Runs a recording device through the waveIn calls and turns the messages it posts back into
 * signals. The setters keep waveFormat_ ready for OpenIn, which names this widget as the receiver;
 * event() then gets the open, data and close messages, and the owner's handlers answer by calling
 * the buffer methods here. Two pieces of state tie the calls together: nextInHeader_ says which
 * buffer is queued next, and inResetting_ stops requeueing from ResetIn until the next OpenIn.
 * Buffers have to come back through a reset before the close, and their memory may go only after
 * that.
 */
#include "sound/WaveChannel.h"

#include "platform/MessageBox.h"

#include <QPainter>
#include <QPixmap>

TWaveChannel::TWaveChannel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(kSide, kSide);
    setVisible(false);
}

TWaveChannel::~TWaveChannel() {
    // Without this a device left open would post to a destroyed receiver from the sound thread.
    // Handles are never reused, so on a closed device these calls just fail harmlessly.
    if (waveIn_ != 0) {
        // The reset makes the device give up its queued buffers, without which the close would be
        // refused. Both results bypass Check, so no error box appears during destruction.
        waveInReset(waveIn_);
        waveInClose(waveIn_);
    }
    if (inHeader1_ || inHeader2_) FreeInBuffers();
}

// ---- properties -----------------------------------------------------------------------------

// A value outside its type's values (from a form or a caller) is ignored: the property keeps
// its value, and the format stays in step with it.
void TWaveChannel::SetChannels(TChannels value) {
    if (value == channels_ || value < cn1 || value > cn2) return;
    channels_ = value;
    waveFormat_.nChannels = value == cn2 ? 2 : 1;
    UpdateFormat();
}

void TWaveChannel::SetSamplesPerSec(TSamplesPerSec value) {
    if (value == samplesPerSec_ || value < ss11025 || value > ss44100) return;
    samplesPerSec_ = value;
    // Indexed by the enum value, so the order must follow TSamplesPerSec; the range test above
    // keeps the index within the table.
    static constexpr uint32_t rates[] = {11025, 22050, 44100};
    waveFormat_.nSamplesPerSec = rates[value];
    UpdateFormat();
}

void TWaveChannel::SetBitsPerSample(TBitsPerSample value) {
    if (value == bitsPerSample_ || value < bs8 || value > bs16) return;
    bitsPerSample_ = value;
    waveFormat_.wBitsPerSample = value == bs16 ? 16 : 8;
    UpdateFormat();
}

// Must run after every change to waveFormat_, since the device is opened with these derived
// fields. For 16-bit mono at 44100 Hz the block is (16 / 8) * 1 = 2 bytes and the rate 2 * 44100 =
// 88200 bytes per second; stereo doubles both.
void TWaveChannel::UpdateFormat() {
    waveFormat_.nBlockAlign =
        static_cast<uint16_t>((waveFormat_.wBitsPerSample / 8) * waveFormat_.nChannels);
    waveFormat_.nAvgBytesPerSec = waveFormat_.nBlockAlign * waveFormat_.nSamplesPerSec;
}

void TWaveChannel::SetLoops(uint32_t value) {
    if (value != loops_) loops_ = value;
}
void TWaveChannel::SetNumLoopBuffers(TNumLoopBuffers value) {
    if (value != numLoopBuffers_ && value >= nb1 && value <= nb2) numLoopBuffers_ = value;
}
void TWaveChannel::SetWaveInBufSz(uint32_t value) {
    if (value != waveInBufSz_) waveInBufSz_ = value;
}
void TWaveChannel::SetWaveOutBufSz(uint32_t value) {
    if (value != waveOutBufSz_) waveOutBufSz_ = value;
}

void TWaveChannel::SetBounds(int left, int top, int /*width*/, int /*height*/) {
    setGeometry(left, top, kSide, kSide);
}

// ---- buffers ------------------------------------------------------------------------------

bool TWaveChannel::AllocInBuffer(InBuffer& b) {
    b.dataBlock = GlobalAlloc(kBufferFlags, waveInBufSz_);
    b.headerBlock = GlobalAlloc(kBufferFlags, sizeof(WAVEHDR));
    b.header = static_cast<WAVEHDR*>(GlobalLock(b.headerBlock));
    b.data = static_cast<char*>(GlobalLock(b.dataBlock));
    // On failure whatever was obtained stays recorded in b, so that AllocInBuffers can release it
    // through FreeInBuffer.
    if (!b.header || !b.data) return false;
    b.header->lpData = b.data;
    // The length is fixed here for the life of the buffer; a later SetWaveInBufSz does not touch
    // it.
    b.header->dwBufferLength = waveInBufSz_;
    b.header->dwFlags = 0;
    return true;
}

// Tests each block separately, so it also releases a half-made buffer, and empties the record at
// the end, so a second call does nothing.
void TWaveChannel::FreeInBuffer(InBuffer& b) {
    if (b.headerBlock) {
        GlobalUnlock(b.headerBlock);
        GlobalFree(b.headerBlock);
    }
    if (b.dataBlock) {
        GlobalUnlock(b.dataBlock);
        GlobalFree(b.dataBlock);
    }
    b = InBuffer{};
}

void TWaveChannel::AllocInBuffers() {
    // A pair already allocated is kept: only FreeInBuffers, after the device has closed, lets
    // it go, for it may still be queued on the device or named by a data notification waiting
    // in the queue. A new pair here would lose the old one.
    if (in1_.header || in2_.header) return;
    const bool ok1 = AllocInBuffer(in1_);
    const bool ok2 = AllocInBuffer(in2_);
    if (!ok1 || !ok2) {
        // Memory is short: leave no half-made header behind for the device to use.
        FreeInBuffer(in1_);
        FreeInBuffer(in2_);
        Check(MMSYSERR_NOMEM);
    }
    // After a failure both records have just been emptied, so the public headers become null and
    // the owner can tell that there is no pair.
    inHeader1_ = in1_.header;
    inHeader2_ = in2_.header;
}

void TWaveChannel::FreeInBuffers() {
    FreeInBuffer(in1_);
    FreeInBuffer(in2_);
    inHeader1_ = inHeader2_ = nullptr;
    nextInHeader_ = nullptr;
}

// Needs an open device and starts the rotation again at buffer 1. The results are not tested, so a
// failed preparation shows no box here.
void TWaveChannel::PrepareInHeaders() {
    waveInPrepareHeader(waveIn_, inHeader1_, sizeof(WAVEHDR));
    waveInPrepareHeader(waveIn_, inHeader2_, sizeof(WAVEHDR));
    nextInHeader_ = inHeader1_;
}

// Runs from CloseIn and again from an owner's close handler; with the results ignored, the
// repeated call stays silent.
void TWaveChannel::UnprepareInHeaders() {
    waveInUnprepareHeader(waveIn_, inHeader1_, sizeof(WAVEHDR));
    waveInUnprepareHeader(waveIn_, inHeader2_, sizeof(WAVEHDR));
}

// ---- device -------------------------------------------------------------------------------

void TWaveChannel::OpenIn() {
    Check(waveInOpen(&waveIn_, 0, &waveFormat_, this, 0, CALLBACK_WINDOW));
    // ResetIn left the flag set through the close; unless it is cleared, AddNextInBuffer would
    // queue nothing in the new session.
    inResetting_ = false;
}

void TWaveChannel::AddInBuffer(WAVEHDR* Header) {
    Check(waveInAddBuffer(waveIn_, Header, sizeof(WAVEHDR)));
}

// Relies on the device returning buffers in the order they were queued. After PrepareInHeaders two
// calls queue 1 and 2 and leave the pointer on 1, so when buffer 1 comes back it is the one queued
// again. The pointer moves on even if the queueing failed.
void TWaveChannel::AddNextInBuffer() {
    if (inResetting_) return;
    AddInBuffer(nextInHeader_);
    nextInHeader_ = nextInHeader_ == inHeader1_ ? inHeader2_ : inHeader1_;
}

void TWaveChannel::StartIn() {
    Check(waveInStart(waveIn_));
}

void TWaveChannel::StopIn() {
    Check(waveInStop(waveIn_));
}

void TWaveChannel::ResetIn() {
    // Set before the reset, so that the data notifications of the buffers it returns cannot put
    // them back on the device ahead of the close.
    inResetting_ = true;
    Check(waveInReset(waveIn_));
}

// Call after ResetIn: a header still queued cannot be unprepared. Unpreparing comes first because
// it needs the open handle. waveIn_ keeps its value afterwards, so a non-zero handle does not show
// that the device is open.
void TWaveChannel::CloseIn() {
    UnprepareInHeaders();
    Check(waveInClose(waveIn_));
}

void TWaveChannel::Check(MMRESULT result, bool output) {
    lastResult_ = static_cast<uint16_t>(result & 0xFFFF);
    if (result == MMSYSERR_NOERROR) return;
    // Zeroed, so that a lookup that writes nothing gives an empty text and ErrorMessage returns
    // our sentence alone.
    char text[kErrorTextSize] = {};
    if (output)
        waveOutGetErrorText(result, text, sizeof text);
    else
        waveInGetErrorText(result, text, sizeof text);
    ShowMessage(ErrorMessage(output, QString::fromUtf8(text)), MessageKind::Error);
}

QString TWaveChannel::ErrorMessage(bool output, const QString& driverText) {
    // Our sentence in the user's language; the driver's (the sound server's) text as it gave it.
    const QString ours = output ? tr("Ошибка воспроизведения звука.") : tr("Ошибка записи звука.");
    return driverText.isEmpty() ? ours : ours + QLatin1Char('\n') + driverText;
}

// ---- output side --------------------------------------------------------------------------

void TWaveChannel::SetOutLoops() {
    // Without both output headers there is nothing to mark.
    if (!outHeader1_ || !outHeader2_) return;
    if (loops_ == 0) {
        outHeader1_->dwLoops = outHeader2_->dwLoops = 0;
        return;
    }
    outHeader1_->dwLoops = outHeader2_->dwLoops = loops_;
    // With nb1 each header begins and ends its own loop; with nb2 the loop begins at the first
    // header and ends at the second, so the pair repeats as one block.
    if (numLoopBuffers_ == nb1) {
        outHeader1_->dwFlags |= WHDR_BEGINLOOP | WHDR_ENDLOOP;
        outHeader2_->dwFlags |= WHDR_BEGINLOOP | WHDR_ENDLOOP;
    } else {
        outHeader1_->dwFlags |= WHDR_BEGINLOOP;
        outHeader2_->dwFlags |= WHDR_ENDLOOP;
    }
}

void TWaveChannel::PrepareOutHeaders() {
    Check(waveOutPrepareHeader(waveOut_, outHeader1_, sizeof(WAVEHDR)), true);
    Check(waveOutPrepareHeader(waveOut_, outHeader2_, sizeof(WAVEHDR)), true);
    nextOutHeader_ = outHeader1_;
}

// ---- notifications ------------------------------------------------------------------------

bool TWaveChannel::event(QEvent* e) {
    if (e->type() != WaveMessageEvent::EventType()) return QWidget::event(e);
    const auto* m = static_cast<WaveMessageEvent*>(e);
    // The cast is made for every message, but the pointer is read only in the data and done cases.
    const auto header = reinterpret_cast<WAVEHDR*>(m->lParam);
    switch (m->message) {
    case MM_WIM_OPEN:
        // Buffers kept from an earlier session need preparing for the new handle before the owner
        // hears of the opening. In a first session there are none yet, and the owner allocates
        // them in its inOpened handler.
        if (inHeader1_ && inHeader2_) PrepareInHeaders();
        emit inOpened(waveIn_);
        return QWidget::event(e);
    case MM_WIM_CLOSE:
        emit inClosed();
        return true;
    case MM_WIM_DATA:
        // The header is read when the message is handled, not when it was posted, so the buffers
        // must not be freed while a data notification is still waiting.
        if (header) emit inDataReceived(static_cast<int>(m->wParam), header->lpData);
        return true;
    case MM_WOM_OPEN:
        SetOutLoops();
        PrepareOutHeaders();
        emit outOpened(waveOut_);
        return QWidget::event(e);
    case MM_WOM_CLOSE:
        emit outClosed();
        return true;
    case MM_WOM_DONE:
        if (!outResetting_ && header) emit outDone(static_cast<int>(m->wParam), header->lpData);
        return true;
    default:
        return QWidget::event(e);
    }
}

void TWaveChannel::paintEvent(QPaintEvent* /*e*/) {
    const QPixmap picture(QStringLiteral(":/sound/WC.xpm"));
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}
