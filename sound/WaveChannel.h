// TWaveChannel, the program's sound-recording component: a hidden windowed control that keeps
// the recording format as properties (and the WAVEFORMATEX derived from them), owns two input
// buffers in global memory with their headers, opens input device 0 with itself as the
// notification receiver and turns each notification into a signal. Its owner drives it step by
// step (open, queue, start, reset, stop, close, free) from the open, data and close signals; the
// component never queues a buffer or starts recording by itself (WaveCapture is the owner that
// runs the whole sequence). Every tested call that fails shows an error box (our sentence, then
// the sound server's text) and returns normally.
//
// It also carries the notification handling of the output side (looping and header preparation),
// though nothing opens an output device. User-interface thread only.
#pragma once

#include "platform/GlobalMemory.h"
#include "platform/WaveIn.h"

#include <QWidget>

#include <cstdint>

class TWaveChannel : public QWidget {
    Q_OBJECT
public:
    // Every int is a value of these types (a fixed underlying type), so a form or a caller may
    // pass one outside the listed values without undefined behaviour; the setters ignore it.
    enum TChannels : int { cn1, cn2 };
    Q_ENUM(TChannels)
    enum TSamplesPerSec : int { ss11025, ss22050, ss44100 };
    Q_ENUM(TSamplesPerSec)
    enum TBitsPerSample : int { bs8, bs16 };
    Q_ENUM(TBitsPerSample)
    enum TNumLoopBuffers : int { nb1, nb2 };
    Q_ENUM(TNumLoopBuffers)

private:
    Q_PROPERTY(TChannels Channels READ Channels WRITE SetChannels)
    Q_PROPERTY(TSamplesPerSec SamplesPerSec READ SamplesPerSec WRITE SetSamplesPerSec)
    Q_PROPERTY(TBitsPerSample BitsPerSample READ BitsPerSample WRITE SetBitsPerSample)
    Q_PROPERTY(uint Loops READ Loops WRITE SetLoops)
    Q_PROPERTY(TNumLoopBuffers NumLoopBuffers READ NumLoopBuffers WRITE SetNumLoopBuffers)
    Q_PROPERTY(uint WaveInBufSz READ WaveInBufSz WRITE SetWaveInBufSz)
    Q_PROPERTY(uint WaveOutBufSz READ WaveOutBufSz WRITE SetWaveOutBufSz)

public:
    static constexpr int kSide = 28;           // the component is always 28 x 28
    static constexpr int kErrorTextSize = 250; // room for the server's error text
    static constexpr uint32_t kBufferFlags = GMEM_MOVEABLE | GMEM_DDESHARE;

    explicit TWaveChannel(QWidget* parent = nullptr);

    // The text of the box a failed call shows: our sentence for the recording (or, output,
    // playing) side in the language installed, then the driver's text on a line of its own.
    static QString ErrorMessage(bool output, const QString& driverText);
    // Closes a device still open and frees buffers still allocated, silently: no signal is
    // sent any more once the component goes away.
    ~TWaveChannel() override;

    TChannels Channels() const { return channels_; }
    void SetChannels(TChannels value);
    TSamplesPerSec SamplesPerSec() const { return samplesPerSec_; }
    void SetSamplesPerSec(TSamplesPerSec value);
    TBitsPerSample BitsPerSample() const { return bitsPerSample_; }
    void SetBitsPerSample(TBitsPerSample value);
    uint32_t Loops() const { return loops_; }
    void SetLoops(uint32_t value);
    TNumLoopBuffers NumLoopBuffers() const { return numLoopBuffers_; }
    void SetNumLoopBuffers(TNumLoopBuffers value);
    uint32_t WaveInBufSz() const { return waveInBufSz_; }
    void SetWaveInBufSz(uint32_t value);
    uint32_t WaveOutBufSz() const { return waveOutBufSz_; }
    void SetWaveOutBufSz(uint32_t value);

    // Operations, called by the owner in the order open, (inOpened: alloc, prepare, add,
    // add), inDataReceived (add), reset, stop, close, (inClosed: unprepare, free).
    // AllocInBuffers keeps a pair that is already allocated (WaveInBufSz applies to the next
    // pair made after FreeInBuffers).
    void AllocInBuffers();
    void FreeInBuffers();
    void PrepareInHeaders();
    void UnprepareInHeaders();
    void OpenIn();
    void AddInBuffer(WAVEHDR* Header);
    void AddNextInBuffer();
    void StartIn();
    void StopIn();
    void ResetIn();
    void CloseIn();

    // Keeps the position and forces the size back to 28 x 28.
    void SetBounds(int left, int top, int width, int height);

    // Inner state, read by the owner's handlers and by tests.
    const WAVEFORMATEX& WaveFormat() const { return waveFormat_; }
    HWAVEIN WaveIn() const { return waveIn_; }
    HWAVEOUT WaveOut() const { return waveOut_; }
    WAVEHDR* InHeader1() const { return inHeader1_; }
    WAVEHDR* InHeader2() const { return inHeader2_; }
    WAVEHDR* NextInHeader() const { return nextInHeader_; }
    WAVEHDR* OutHeader1() const { return outHeader1_; }
    WAVEHDR* OutHeader2() const { return outHeader2_; }
    WAVEHDR* NextOutHeader() const { return nextOutHeader_; }
    uint16_t LastResult() const { return lastResult_; }
    bool InResetting() const { return inResetting_; }
    bool OutResetting() const { return outResetting_; }

signals:
    // The device opened (WIn: its handle); buffers that existed then have been prepared.
    void inOpened(int WIn);
    // The device closed, after every buffer it still held was handed back.
    void inClosed();
    // A buffer came back: WIn the handle the notification named, PData its first byte. The
    // data stays valid until the buffer is queued again or freed.
    void inDataReceived(int WIn, char* PData);
    // The output side's notifications (nothing in the program opens an output device).
    void outOpened(int WOut);
    void outClosed();
    void outDone(int WOut, char* PData);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

    // The output side: run on the output open notification.
    void SetOutLoops();
    void PrepareOutHeaders();

    // Output state: nothing in the program allocates output headers or opens an output
    // device; a derived class may (tests do, to exercise the output notifications).
    HWAVEOUT waveOut_ = 0;
    WAVEHDR* outHeader1_ = nullptr;
    WAVEHDR* outHeader2_ = nullptr;
    WAVEHDR* nextOutHeader_ = nullptr;
    bool outResetting_ = false;

private:
    struct InBuffer {
        HGLOBAL dataBlock = nullptr;
        HGLOBAL headerBlock = nullptr;
        char* data = nullptr;
        WAVEHDR* header = nullptr;
    };
    bool AllocInBuffer(InBuffer& b);
    void FreeInBuffer(InBuffer& b);
    // Stores the result; a failure shows ErrorMessage and returns normally.
    void Check(MMRESULT result, bool output = false);
    // Derives the block alignment and byte rate from the channels, bits and rate.
    void UpdateFormat();

    TChannels channels_ = cn1;
    TSamplesPerSec samplesPerSec_ = ss44100;
    TBitsPerSample bitsPerSample_ = bs8;
    uint32_t loops_ = 1;
    TNumLoopBuffers numLoopBuffers_ = nb1;
    uint32_t waveInBufSz_ = 4096;
    uint32_t waveOutBufSz_ = 4096;

    WAVEFORMATEX waveFormat_{WAVE_FORMAT_PCM, 1, 44100, 44100, 1, 8, 0};
    HWAVEIN waveIn_ = 0;
    InBuffer in1_, in2_;
    WAVEHDR* inHeader1_ = nullptr;
    WAVEHDR* inHeader2_ = nullptr;
    WAVEHDR* nextInHeader_ = nullptr;
    uint16_t lastResult_ = 0;
    bool inResetting_ = false;
};
