// The device table and buffer queue of the wave-input layer; the backends only feed bytes.
#include "platform/WaveIn.h"

#include <QCoreApplication>
#include <QObject>

#include <pulse/def.h>
#include <pulse/error.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

static_assert(kServerConnectionRefused == PA_ERR_CONNECTIONREFUSED);
static_assert(kServerTimeout == PA_ERR_TIMEOUT);
static_assert(kServerConnectionTerminated == PA_ERR_CONNECTIONTERMINATED);
static_assert(kServerKilled == PA_ERR_KILLED);

uint32_t WaveInClockMicros() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

QEvent::Type WaveMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace {

// Notifications are made on the sound thread and deleted by the event loop on the
// user-interface thread; a fixed pool keeps that free of heap allocation. Plain static
// storage without a destructor, so events Qt deletes late at exit still find it.
constexpr int kEventSlots = 256;
struct alignas(WaveMessageEvent) EventSlot {
    unsigned char bytes[sizeof(WaveMessageEvent)];
};
EventSlot gEventSlots[kEventSlots];
int gFreeSlots[kEventSlots];
int gFreeCount = -1; // -1 until the first use fills the free list
std::mutex gEventMutex;

bool InPool(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return b >= gEventSlots[0].bytes && b < gEventSlots[kEventSlots - 1].bytes + sizeof(EventSlot);
}

} // namespace

void* WaveMessageEvent::operator new(std::size_t size) {
    if (size == sizeof(EventSlot)) {
        std::lock_guard lock(gEventMutex);
        if (gFreeCount < 0) {
            for (int i = 0; i < kEventSlots; ++i) gFreeSlots[i] = kEventSlots - 1 - i;
            gFreeCount = kEventSlots;
        }
        if (gFreeCount > 0) return gEventSlots[gFreeSlots[--gFreeCount]].bytes;
    }
    return ::operator new(size); // more notifications pending than slots: the heap
}

void WaveMessageEvent::operator delete(void* p) noexcept {
    if (!p) return;
    if (InPool(p)) {
        std::lock_guard lock(gEventMutex);
        gFreeSlots[gFreeCount++] = static_cast<int>((static_cast<EventSlot*>(p)) - gEventSlots);
        return;
    }
    ::operator delete(p);
}

namespace {

WaveInBackend*& Backend() {
    static WaveInBackend* backend = nullptr;
    return backend;
}

WaveInBackend* CurrentBackend() {
    return Backend() ? Backend() : PulseWaveInBackend();
}

// One open input device. The user-interface thread queues and takes back buffers; the
// backend's thread fills them. The mutex guards the queue and the flags.
class Device final : public WaveInFeed {
public:
    Device(HWAVEIN h, QObject* r) : handle(h), receiver(r) {
        queue.reserve(16); // a session queues two; the queue never allocates while recording
    }

    void Deliver(const void* data, size_t bytes) override {
        std::lock_guard lock(mutex);
        if (!started || failed) return;
        auto* src = static_cast<const char*>(data);
        while (bytes > 0 && !queue.empty()) {
            WAVEHDR* h = queue.front();
            const size_t room = h->dwBufferLength - h->dwBytesRecorded;
            const size_t n = std::min(room, bytes);
            std::memcpy(h->lpData + h->dwBytesRecorded, src, n);
            h->dwBytesRecorded += static_cast<uint32_t>(n);
            src += n;
            bytes -= n;
            if (h->dwBytesRecorded == h->dwBufferLength) HandBackFront();
        }
        // Samples with no buffer to go into are lost, as on a device with an empty queue.
    }

    void Fail(MMRESULT code) override {
        std::lock_guard lock(mutex);
        if (failed) return;
        failed = true;
        pendingError = code;
        started = false;
        HandBackAll();
    }

    // Caller holds the mutex.
    void HandBackFront() {
        WAVEHDR* h = queue.front();
        queue.erase(queue.begin());
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        h->dwReserved = WaveInClockMicros();
        if (receiver)
            QCoreApplication::postEvent(
                receiver, new WaveMessageEvent(MM_WIM_DATA, handle, reinterpret_cast<intptr_t>(h)));
    }
    void HandBackAll() {
        while (!queue.empty()) HandBackFront();
    }
    // The failure, once: the first tested call after it reports it.
    MMRESULT TakeFailure() {
        MMRESULT r = pendingError;
        pendingError = MMSYSERR_NOERROR;
        return r;
    }

    const HWAVEIN handle;
    QObject* const receiver;
    std::unique_ptr<WaveInStream> stream;
    std::mutex mutex;
    std::vector<WAVEHDR*> queue; // in the order queued; front is being filled
    bool started = false;
    bool failed = false;
    MMRESULT pendingError = MMSYSERR_NOERROR;
};

std::map<HWAVEIN, std::unique_ptr<Device>>& Devices() {
    static std::map<HWAVEIN, std::unique_ptr<Device>> devices;
    return devices;
}

Device* Find(HWAVEIN handle) {
    auto it = Devices().find(handle);
    return it == Devices().end() ? nullptr : it->second.get();
}

bool FormatUsable(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.nChannels < 1 || f.nChannels > 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 192000) return false;
    if (f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8)) return false;
    return f.nAvgBytesPerSec == f.nBlockAlign * f.nSamplesPerSec;
}

MMRESULT CheckHeader(const WAVEHDR* header, uint32_t size) {
    if (!header || size != sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

// Our own texts, in the program's language when they are shown (the server's are its own).
const char* LayerText(MMRESULT r) {
    switch (r) {
    case MMSYSERR_NOERROR:
        return QT_TRANSLATE_NOOP("WaveIn", "Ошибки нет.");
    case MMSYSERR_ERROR:
        return QT_TRANSLATE_NOOP("WaveIn", "Сбой звуковой подсистемы.");
    case MMSYSERR_BADDEVICEID:
        return QT_TRANSLATE_NOOP("WaveIn", "Такого устройства записи нет.");
    case MMSYSERR_INVALHANDLE:
        return QT_TRANSLATE_NOOP("WaveIn", "Устройство записи не открыто.");
    case MMSYSERR_NODRIVER:
        return QT_TRANSLATE_NOOP("WaveIn", "Звуковой сервер недоступен.");
    case MMSYSERR_NOMEM:
        return QT_TRANSLATE_NOOP("WaveIn", "Недостаточно памяти для звуковых буферов.");
    case MMSYSERR_NOTSUPPORTED:
        return QT_TRANSLATE_NOOP("WaveIn", "Звуковая подсистема этого не умеет.");
    case MMSYSERR_INVALFLAG:
        return QT_TRANSLATE_NOOP("WaveIn", "Неверный флаг в вызове звуковой подсистемы.");
    case MMSYSERR_INVALPARAM:
        return QT_TRANSLATE_NOOP("WaveIn", "Неверный аргумент в вызове звуковой подсистемы.");
    case WAVERR_BADFORMAT:
        return QT_TRANSLATE_NOOP("WaveIn", "Звуковой сервер не может записывать в этом формате.");
    case WAVERR_STILLPLAYING:
        return QT_TRANSLATE_NOOP("WaveIn", "Звуковые буферы ещё стоят в очереди устройства.");
    case WAVERR_UNPREPARED:
        return QT_TRANSLATE_NOOP("WaveIn", "Звуковой буфер не подготовлен.");
    default:
        return nullptr;
    }
}

// Copies text into size bytes with its terminating zero, cut short (never inside a UTF-8
// sequence) when it does not fit.
void CopyText(const QByteArray& text, char* out, uint32_t size) {
    qsizetype n = std::min<qsizetype>(text.size(), size - 1);
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(out, text.constData(), static_cast<size_t>(n));
    out[n] = '\0';
}

MMRESULT ErrorText(MMRESULT r, char* text, uint32_t size) {
    if (!text || size == 0) return MMSYSERR_INVALPARAM;
    if (const char* ours = LayerText(r)) {
        CopyText(QCoreApplication::translate("WaveIn", ours).toUtf8(), text, size);
        return MMSYSERR_NOERROR;
    }
    // libpulse knows its codes up to PA_ERR_MAX; its text for any other is "Unknown error".
    if (r >= WAVERR_SERVER_BASE && r < WAVERR_SERVER_BASE + PA_ERR_MAX) {
        CopyText(QByteArray(pa_strerror(static_cast<int>(r - WAVERR_SERVER_BASE))), text, size);
        return MMSYSERR_NOERROR;
    }
    text[0] = '\0';
    return MMSYSERR_BADERRNUM;
}

} // namespace

WaveInBackend* SetWaveInBackend(WaveInBackend* backend) {
    WaveInBackend* previous = Backend();
    Backend() = backend;
    return previous;
}

MMRESULT waveInOpen(HWAVEIN* handle, uint32_t deviceId, const WAVEFORMATEX* format,
                    QObject* receiver, uintptr_t /*instance*/, uint32_t flags) {
    if (!handle || !format) return MMSYSERR_INVALPARAM;
    *handle = 0;
    if (flags != CALLBACK_NULL && flags != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
    if (flags == CALLBACK_WINDOW && !receiver) return MMSYSERR_INVALPARAM;
    if (!FormatUsable(*format)) return WAVERR_BADFORMAT;
    static HWAVEIN nextHandle = 1;
    auto device =
        std::make_unique<Device>(nextHandle, flags == CALLBACK_WINDOW ? receiver : nullptr);
    const MMRESULT r = CurrentBackend()->Open(deviceId, *format, device.get(), &device->stream);
    if (r != MMSYSERR_NOERROR) return r;
    *handle = nextHandle++;
    if (nextHandle <= 0) nextHandle = 1;
    if (device->receiver)
        QCoreApplication::postEvent(device->receiver,
                                    new WaveMessageEvent(MM_WIM_OPEN, *handle, 0));
    Devices()[*handle] = std::move(device);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size) {
    Device* d = Find(handle);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckHeader(header, size)) return r;
    if (!header->lpData) return MMSYSERR_INVALPARAM;
    // The sound thread writes the flags of a queued header when it hands it back.
    std::lock_guard lock(d->mutex);
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size) {
    Device* d = Find(handle);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckHeader(header, size)) return r;
    std::lock_guard lock(d->mutex);
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, uint32_t size) {
    Device* d = Find(handle);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckHeader(header, size)) return r;
    if (!header->lpData || header->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(d->mutex);
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    if (d->failed && d->pendingError) return d->TakeFailure();
    // On a failed device the buffer waits in the queue until the reset or close hands it back.
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    d->queue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN handle) {
    Device* d = Find(handle);
    if (!d) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(d->mutex);
        if (d->failed) return d->TakeFailure();
    }
    if (MMRESULT r = d->stream->Start()) return r;
    std::lock_guard lock(d->mutex);
    if (d->failed) return d->TakeFailure();
    d->started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN handle) {
    Device* d = Find(handle);
    if (!d) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(d->mutex);
        if (d->failed) return d->TakeFailure();
        d->started = false;
        // The buffer being filled comes back with what it holds; empty ones stay queued.
        if (!d->queue.empty() && d->queue.front()->dwBytesRecorded > 0) d->HandBackFront();
    }
    return d->stream->Stop();
}

MMRESULT waveInReset(HWAVEIN handle) {
    Device* d = Find(handle);
    if (!d) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(d->mutex);
        d->started = false;
        d->HandBackAll();
        if (d->failed) return d->TakeFailure();
    }
    return d->stream->Stop();
}

MMRESULT waveInClose(HWAVEIN handle) {
    auto it = Devices().find(handle);
    if (it == Devices().end()) return MMSYSERR_INVALHANDLE;
    Device* d = it->second.get();
    MMRESULT result = MMSYSERR_NOERROR;
    {
        std::lock_guard lock(d->mutex);
        if (d->failed) {
            // A lost device always closes, so the owner gets its close notification and frees
            // its buffers.
            d->HandBackAll();
            result = d->TakeFailure();
        } else if (!d->queue.empty()) {
            return WAVERR_STILLPLAYING;
        }
        d->started = false;
    }
    std::unique_ptr<Device> owned = std::move(it->second);
    Devices().erase(it);
    owned->stream.reset(); // the backend's thread ends here; nothing touches the buffers after
    if (owned->receiver)
        QCoreApplication::postEvent(owned->receiver, new WaveMessageEvent(MM_WIM_CLOSE, handle, 0));
    return result;
}

MMRESULT waveInGetErrorText(MMRESULT result, char* text, uint32_t size) {
    return ErrorText(result, text, size);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT /*handle*/, WAVEHDR* /*header*/, uint32_t /*size*/) {
    return MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutGetErrorText(MMRESULT result, char* text, uint32_t size) {
    return ErrorText(result, text, size);
}
