// Fuzzes the capture path with whatever the sound server may do: bytes arriving in chunks of
// any size and content, the stream failing at any moment, while the capture runs its sessions
// (plus stray stops, starts, extra queueing and buffer sizes on its component). Every data
// notification must point into one of the two live buffers, every copy must fit in them, and
// every session must end with its buffers freed.
#include "platform/GlobalMemory.h"
#include "platform/MessageBox.h"
#include "sound/WaveCapture.h"
#include "tests/support/ScriptedWaveIn.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(*argc, *argv);
    SetMessageBoxHook([](const QString&, MessageKind) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    ScriptedWaveIn backend;
    const int blocksBefore = LiveGlobalBlocks();
    {
        WaveCapture capture;
        TWaveChannel& c = capture.channel();
        int closes = 0;
        QObject::connect(&c, &TWaveChannel::inDataReceived, [&](int, char* PData) {
            const bool ours = (c.InHeader1() && PData == c.InHeader1()->lpData) ||
                              (c.InHeader2() && PData == c.InHeader2()->lpData);
            if (!ours) __builtin_trap();
            volatile char sink = PData[c.InHeader1()->dwBufferLength - 1];
            (void)sink;
        });
        QObject::connect(&capture, &WaveCapture::bufferReady, [&](const WaveBuffer& b) {
            if (b.bytes.size() >
                std::max(c.InHeader1()->dwBufferLength, c.InHeader2()->dwBufferLength))
                __builtin_trap();
            if (!b.bytes.empty()) {
                volatile char last = b.bytes.back();
                (void)last;
            }
        });
        QObject::connect(&capture, &WaveCapture::closed, [&] { ++closes; });
        auto pump = [] { QCoreApplication::sendPostedEvents(); };
        auto end = [&] {
            const int before = closes;
            capture.stop();
            pump();
            // A closed session has freed its buffers (an open that failed had none).
            if (closes != before && LiveGlobalBlocks() != blocksBefore) __builtin_trap();
        };
        auto start = [&] { capture.start(); };
        start();
        std::vector<char> chunk;
        while (in.more()) {
            switch (in.byte() % 8) {
            case 0: {
                chunk.resize(in.word() % 8192);
                for (char& b : chunk) b = static_cast<char>(in.byte());
                backend.Feed(chunk);
                break;
            }
            case 1:
                pump();
                break;
            case 2:
                end();
                if (in.byte() % 4 == 0) backend.openResult = WaveServerError(in.byte() % 40);
                start();
                break;
            case 3:
                backend.Vanish(WaveServerError(in.byte() % 40));
                break;
            case 4:
                c.StopIn();
                break;
            case 5:
                c.StartIn();
                break;
            case 6:
                c.AddNextInBuffer();
                break;
            case 7:
                c.SetWaveInBufSz(in.word() % 6000);
                break;
            }
        }
        end();
    }
    if (LiveGlobalBlocks() != blocksBefore) __builtin_trap();
    return 0;
}
