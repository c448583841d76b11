// TWaveChannel over the scripted backend: format derivation, geometry and picture, a whole
// session in the owner's order (double buffering 1, 2, 1, 2, reset, close, freeing), the error
// boxes of failed calls, a lost stream, and the output notifications.
#include "sound/WaveChannel.h"
#include "platform/GlobalMemory.h"
#include "sound/WaveCapture.h"
#include "tests/common/TestSupport.h"
#include "tests/sound/CaptureSession.h"
#include "tests/support/ScriptedWaveIn.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using testsupport::MessageBoxCatcher;
using testsupport::PumpUntil;

QString Text(MMRESULT code) {
    char text[250];
    waveInGetErrorText(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The box a failed input call shows.
QString Box(MMRESULT code) {
    return TWaveChannel::ErrorMessage(false, Text(code));
}

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels &&
           a.nSamplesPerSec == b.nSamplesPerSec && a.nAvgBytesPerSec == b.nAvgBytesPerSec &&
           a.nBlockAlign == b.nBlockAlign && a.wBitsPerSample == b.wBitsPerSample &&
           a.cbSize == b.cbSize;
}

TEST(WaveChannelFormat, StartsAsWritten) {
    TWaveChannel c;
    EXPECT_EQ(c.Channels(), TWaveChannel::cn1);
    EXPECT_EQ(c.SamplesPerSec(), TWaveChannel::ss44100);
    EXPECT_EQ(c.BitsPerSample(), TWaveChannel::bs8);
    EXPECT_EQ(c.Loops(), 1u);
    EXPECT_EQ(c.NumLoopBuffers(), TWaveChannel::nb1);
    EXPECT_EQ(c.WaveInBufSz(), 4096u);
    EXPECT_EQ(c.WaveOutBufSz(), 4096u);
    const WAVEFORMATEX& f = c.WaveFormat();
    EXPECT_EQ(f.wFormatTag, 1);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    EXPECT_EQ(f.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(f.nBlockAlign, 1);
    EXPECT_EQ(f.wBitsPerSample, 8);
    EXPECT_EQ(f.cbSize, 0);
    EXPECT_FALSE(c.InResetting());
    EXPECT_FALSE(c.OutResetting());
    EXPECT_EQ(c.InHeader1(), nullptr);
}

TEST(WaveChannelFormat, SettersDeriveTheRecord) {
    struct Case {
        TWaveChannel::TChannels ch;
        TWaveChannel::TSamplesPerSec rate;
        TWaveChannel::TBitsPerSample bits;
        uint16_t channels, align, bitsOut;
        uint32_t rateOut, avg;
    };
    const Case cases[] = {
        {TWaveChannel::cn1, TWaveChannel::ss22050, TWaveChannel::bs16, 1, 2, 16, 22050, 44100},
        {TWaveChannel::cn2, TWaveChannel::ss44100, TWaveChannel::bs16, 2, 4, 16, 44100, 176400},
        {TWaveChannel::cn2, TWaveChannel::ss11025, TWaveChannel::bs8, 2, 2, 8, 11025, 22050},
        {TWaveChannel::cn1, TWaveChannel::ss44100, TWaveChannel::bs16, 1, 2, 16, 44100, 88200},
    };
    for (const Case& k : cases) {
        TWaveChannel c;
        // Bits first, as the panel sets them, then the others in both orders give the same.
        c.SetBitsPerSample(k.bits);
        c.SetChannels(k.ch);
        c.SetSamplesPerSec(k.rate);
        const WAVEFORMATEX& f = c.WaveFormat();
        EXPECT_EQ(f.nChannels, k.channels);
        EXPECT_EQ(f.nBlockAlign, k.align);
        EXPECT_EQ(f.wBitsPerSample, k.bitsOut);
        EXPECT_EQ(f.nSamplesPerSec, k.rateOut);
        EXPECT_EQ(f.nAvgBytesPerSec, k.avg);
        TWaveChannel d;
        d.SetSamplesPerSec(k.rate);
        d.SetChannels(k.ch);
        d.SetBitsPerSample(k.bits);
        EXPECT_TRUE(SameFormat(d.WaveFormat(), f));
        // Writing a value again changes nothing.
        const WAVEFORMATEX before = f;
        c.SetChannels(k.ch);
        c.SetBitsPerSample(k.bits);
        c.SetSamplesPerSec(k.rate);
        EXPECT_TRUE(SameFormat(before, c.WaveFormat()));
    }
}

// A value outside an enumeration's values, written by a call or from a form (a property set by
// number), is ignored: the property and the format keep what they had, and valid values still
// take effect afterwards.
TEST(WaveChannelFormat, ValuesOutsideTheTypesAreIgnored) {
    struct Case {
        const char* property;
        std::function<void(TWaveChannel&, int)> set;
    };
    const Case cases[] = {
        {"Channels", [](TWaveChannel& c, int v) { c.SetChannels(TWaveChannel::TChannels(v)); }},
        {"SamplesPerSec",
         [](TWaveChannel& c, int v) { c.SetSamplesPerSec(TWaveChannel::TSamplesPerSec(v)); }},
        {"BitsPerSample",
         [](TWaveChannel& c, int v) { c.SetBitsPerSample(TWaveChannel::TBitsPerSample(v)); }},
        {"NumLoopBuffers",
         [](TWaveChannel& c, int v) { c.SetNumLoopBuffers(TWaveChannel::TNumLoopBuffers(v)); }},
    };
    const int outside[] = {
        -1, 3, 7, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    for (const Case& k : cases) {
        for (const bool fromForm : {false, true}) {
            for (const int value : outside) {
                SCOPED_TRACE(testing::Message() << k.property << " = " << value
                                                << (fromForm ? " from a form" : " by a call"));
                TWaveChannel c;
                c.SetBitsPerSample(TWaveChannel::bs16);
                c.SetNumLoopBuffers(TWaveChannel::nb2);
                const WAVEFORMATEX before = c.WaveFormat();
                const int stored = c.property(k.property).toInt();
                if (fromForm)
                    c.setProperty(k.property, value);
                else
                    k.set(c, value);
                EXPECT_EQ(c.property(k.property).toInt(), stored);
                EXPECT_TRUE(SameFormat(before, c.WaveFormat()));
                EXPECT_EQ(c.SamplesPerSec(), TWaveChannel::ss44100);
                EXPECT_EQ(c.Channels(), TWaveChannel::cn1);
                EXPECT_EQ(c.BitsPerSample(), TWaveChannel::bs16);
                EXPECT_EQ(c.NumLoopBuffers(), TWaveChannel::nb2);
            }
        }
    }
    // Valid values still go through, by number from a form too.
    TWaveChannel c;
    c.SetSamplesPerSec(TWaveChannel::TSamplesPerSec(7));
    c.setProperty("SamplesPerSec", 1);
    EXPECT_EQ(c.SamplesPerSec(), TWaveChannel::ss22050);
    EXPECT_EQ(c.WaveFormat().nSamplesPerSec, 22050u);
    EXPECT_EQ(c.WaveFormat().nAvgBytesPerSec, 22050u);
}

TEST(WaveChannelLook, HiddenFixedSizeAndPaintsItsPicture) {
    QWidget owner;
    TWaveChannel c(&owner);
    c.SetBounds(10, 20, 100, 50);
    EXPECT_EQ(c.geometry(), QRect(10, 20, 28, 28));
    c.setGeometry(3, 4, 60, 5);
    EXPECT_EQ(c.geometry(), QRect(3, 4, 28, 28));
    owner.show();
    EXPECT_FALSE(c.isVisible());

    const QImage expected(QStringLiteral(":/sound/WC.xpm"));
    ASSERT_EQ(expected.size(), QSize(28, 28));
    QImage painted(28, 28, QImage::Format_RGB32);
    painted.fill(Qt::magenta);
    {
        QPainter p(&painted);
        c.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    const QImage want = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 28; ++x)
            ASSERT_EQ(painted.pixel(x, y), want.pixel(x, y)) << x << "," << y;
    // The picture is not blank: frame and letters bring several colours.
    QSet<QRgb> colours;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 28; ++x) colours.insert(want.pixel(x, y));
    EXPECT_GE(colours.size(), 4);
}

class WaveChannelSession : public ::testing::Test {
protected:
    // Fills the buffer being recorded, marked with value, and waits for its data event (the
    // owner re-queues it there, so the next fill has a buffer again).
    void FillOne(char value) {
        const int before = session.dataEvents;
        ASSERT_TRUE(backend.Feed(2940, value));
        ASSERT_TRUE(PumpUntil([&] { return session.dataEvents == before + 1; }));
    }

    ScriptedWaveIn backend;
    MessageBoxCatcher boxes;
    WaveCapture capture;
    TWaveChannel& channel = capture.channel();
    CaptureSession session{capture};
    const int blocksBefore = LiveGlobalBlocks();
};

TEST_F(WaveChannelSession, DoubleBuffersInOrderAndFreesAfterTheClose) {
    session.Start();
    // The open event comes from the queue, after OpenIn and StartIn have returned.
    EXPECT_EQ(session.opens, 0);
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"open", "start"}));
    ASSERT_TRUE(PumpUntil([&] { return session.opens == 1; }));
    EXPECT_FALSE(session.buffersAtOpen);
    EXPECT_EQ(session.openHandle, channel.WaveIn());
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore + 4);
    ASSERT_NE(channel.InHeader1(), nullptr);
    EXPECT_EQ(channel.InHeader1()->dwBufferLength, 2940u);
    EXPECT_TRUE(channel.InHeader1()->dwFlags & WHDR_INQUEUE);
    EXPECT_TRUE(channel.InHeader2()->dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(channel.NextInHeader(), channel.InHeader1());
    for (int i = 0; i < 6; ++i) FillOne(static_cast<char>(i + 1));
    ASSERT_TRUE(PumpUntil([&] { return session.buffers.size() == 6; }));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(session.buffers[i].index, i % 2 == 0 ? 1 : 2) << i;
        EXPECT_EQ(session.buffers[i].handle, channel.WaveIn());
        const int16_t expect = static_cast<int16_t>(((i + 1) << 8) | (i + 1));
        EXPECT_EQ(session.buffers[i].samples[0], expect) << i;
        EXPECT_EQ(session.buffers[i].samples[511], expect) << i;
    }
    // Half a buffer does not come back until the reset.
    ASSERT_TRUE(backend.Feed(1000, 'h'));
    QCoreApplication::sendPostedEvents(&channel);
    EXPECT_EQ(session.dataEvents, 6);

    session.End();
    EXPECT_TRUE(channel.InResetting());
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore + 4); // freed only by the close event
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    // Both queued buffers came back (one partly filled), were ignored, and preceded the close.
    EXPECT_EQ(session.ignored, 2);
    EXPECT_EQ(session.eventsBeforeClose, 8);
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    EXPECT_EQ(channel.InHeader1(), nullptr);
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"open", "start", "stop", "stop", "close"}));
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join("|").toStdString();
    EXPECT_EQ(channel.LastResult(), 0);
}

TEST_F(WaveChannelSession, ResettingStopsRequeueingUntilTheNextOpen) {
    session.Start();
    ASSERT_TRUE(PumpUntil([&] { return session.opens == 1; }));
    FillOne('a');
    channel.ResetIn(); // the capture would stop here; its data handler still re-queues
    // 'a' was re-queued behind buffer 2; the reset hands back both.
    ASSERT_TRUE(PumpUntil([&] { return session.dataEvents == 3; }));
    // The handler called AddNextInBuffer for both, but nothing went back to the device.
    EXPECT_FALSE(channel.InHeader1()->dwFlags & WHDR_INQUEUE);
    EXPECT_FALSE(channel.InHeader2()->dwFlags & WHDR_INQUEUE);
    EXPECT_TRUE(boxes.shown().isEmpty());
    channel.StopIn();
    channel.CloseIn();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));

    // A second session: the open event finds no buffers again and queues normally.
    session.Start();
    EXPECT_FALSE(channel.InResetting());
    ASSERT_TRUE(PumpUntil([&] { return session.opens == 2; }));
    EXPECT_FALSE(session.buffersAtOpen);
    FillOne('b');
    FillOne('c');
    FillOne('d');
    EXPECT_EQ(session.dataEvents, 6);
    EXPECT_EQ(session.buffers[session.buffers.size() - 3].index, 1);
    EXPECT_EQ(session.buffers.back().samples[0], int16_t('d' << 8 | 'd'));
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 2; }));
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// Buffers that exist when the open notification arrives are prepared before the open event,
// with buffer 1 the next to be queued.
TEST_F(WaveChannelSession, OpenNotificationPreparesBuffersThatAlreadyExist) {
    // The component alone: no owner's handler prepares or queues anything on the open.
    channel.disconnect(&capture);
    uint32_t flags1 = 0, flags2 = 0;
    WAVEHDR* next = nullptr;
    int opens = 0, closes = 0;
    QObject::connect(&channel, &TWaveChannel::inOpened, [&] {
        ++opens;
        flags1 = channel.InHeader1()->dwFlags;
        flags2 = channel.InHeader2()->dwFlags;
        next = channel.NextInHeader();
    });
    QObject::connect(&channel, &TWaveChannel::inClosed, [&] {
        ++closes;
        channel.UnprepareInHeaders();
        channel.FreeInBuffers();
    });
    channel.AllocInBuffers();
    ASSERT_NE(channel.InHeader2(), nullptr);
    EXPECT_FALSE(channel.InHeader1()->dwFlags & WHDR_PREPARED);
    EXPECT_EQ(channel.NextInHeader(), nullptr);
    channel.OpenIn();
    EXPECT_FALSE(channel.InHeader1()->dwFlags & WHDR_PREPARED); // not inside OpenIn
    ASSERT_TRUE(PumpUntil([&] { return opens == 1; }));
    EXPECT_TRUE(flags1 & WHDR_PREPARED);
    EXPECT_TRUE(flags2 & WHDR_PREPARED);
    EXPECT_EQ(next, channel.InHeader1());
    channel.CloseIn();
    ASSERT_TRUE(PumpUntil([&] { return closes == 1; })); // unprepares and frees
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join("|").toStdString();
}

// A second AllocInBuffers keeps the pair it finds (it may be queued on the device) and makes
// none: nothing is lost, whatever the buffer size asks, and the session runs on that pair.
TEST_F(WaveChannelSession, SecondAllocationKeepsThePairAndLosesNothing) {
    channel.SetWaveInBufSz(2940);
    channel.AllocInBuffers();
    ASSERT_EQ(LiveGlobalBlocks(), blocksBefore + 4);
    WAVEHDR* const header1 = channel.InHeader1();
    WAVEHDR* const header2 = channel.InHeader2();
    channel.SetWaveInBufSz(1000);
    channel.AllocInBuffers();
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore + 4);
    EXPECT_EQ(channel.InHeader1(), header1);
    EXPECT_EQ(channel.InHeader2(), header2);
    EXPECT_EQ(header1->dwBufferLength, 2940u);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the leak checker found lost memory";
#endif

    // The owner's open event allocates once more while the pair is there, then queues it.
    channel.SetWaveInBufSz(2940);
    session.Start();
    ASSERT_TRUE(PumpUntil([&] { return session.opens == 1; }));
    EXPECT_TRUE(session.buffersAtOpen);
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore + 4);
    EXPECT_EQ(channel.InHeader1(), header1);
    EXPECT_TRUE(header1->dwFlags & WHDR_INQUEUE);
    EXPECT_TRUE(header2->dwFlags & WHDR_INQUEUE);
    FillOne('k');
    ASSERT_TRUE(PumpUntil([&] { return session.buffers.size() == 1; }));
    EXPECT_EQ(session.buffers[0].index, 1);
    EXPECT_EQ(session.buffers[0].samples[511], static_cast<int16_t>(('k' << 8) | 'k'));
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join("|").toStdString();
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the leak checker found lost memory";
#endif
}

TEST_F(WaveChannelSession, FailedOpenShowsTheServersTextAndEveryLaterCallTheInvalidHandle) {
    backend.openResult = WaveServerError(kServerConnectionRefused);
    // The component driven call by call, as if the open had worked.
    channel.OpenIn();
    channel.StartIn();
    channel.ResetIn();
    channel.StopIn();
    channel.CloseIn();
    QCoreApplication::processEvents();
    EXPECT_EQ(session.opens, 0);
    EXPECT_EQ(session.closes, 0);
    const QString invalid = QStringLiteral("Ошибка записи звука.\nУстройство записи не открыто.");
    EXPECT_EQ(boxes.texts(),
              (QStringList{QStringLiteral("Ошибка записи звука.\nConnection refused"), invalid,
                           invalid, invalid, invalid}));
    for (const auto& shown : boxes.shown()) EXPECT_EQ(shown.kind, MessageKind::Error);
    EXPECT_EQ(channel.LastResult(), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
}

// Our sentence speaks the user's language; the server's text stays as the server gave it.
TEST_F(WaveChannelSession, FailedOpenInEnglish) {
    testsupport::LanguageScope english(Language::English);
    ASSERT_TRUE(english.Loaded());
    backend.openResult = WaveServerError(kServerConnectionRefused);
    // The component driven call by call, as if the open had worked.
    channel.OpenIn();
    channel.StartIn();
    channel.ResetIn();
    channel.StopIn();
    channel.CloseIn();
    QCoreApplication::processEvents();
    const QString invalid =
        QStringLiteral("Sound recording error.\nThe recording device is not open.");
    EXPECT_EQ(boxes.texts(),
              (QStringList{QStringLiteral("Sound recording error.\nConnection refused"), invalid,
                           invalid, invalid, invalid}));
    EXPECT_EQ(TWaveChannel::ErrorMessage(true, QStringLiteral("x")),
              QStringLiteral("Sound playback error.\nx"));
}

TEST_F(WaveChannelSession, FailedStartAndStopShowTheirTextAndCarryOn) {
    backend.startResult = WaveServerError(kServerKilled);
    session.Start();
    ASSERT_EQ(boxes.texts(), QStringList{Box(WaveServerError(kServerKilled))});
    EXPECT_EQ(channel.LastResult(), WaveServerError(kServerKilled));
    ASSERT_TRUE(PumpUntil([&] { return session.opens == 1; }));
    channel.StartIn(); // the owner does not retry; here the next start goes through
    FillOne('s');
    ASSERT_TRUE(PumpUntil([&] { return session.buffers.size() == 1; }));
    backend.stopResult = WaveServerError(kServerTimeout);
    session.End();
    EXPECT_EQ(boxes.texts().size(), 2);
    EXPECT_EQ(boxes.texts().back(), Box(WaveServerError(kServerTimeout)));
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
}

TEST_F(WaveChannelSession, LostStreamShowsOneBoxAndTheSessionStillEnds) {
    session.Start();
    ASSERT_TRUE(PumpUntil([&] { return session.opens == 1; }));
    FillOne('1');
    ASSERT_TRUE(PumpUntil([&] { return session.buffers.size() == 1; }));
    ASSERT_TRUE(backend.Vanish(WaveServerError(kServerConnectionTerminated)));
    ASSERT_TRUE(PumpUntil([&] { return session.dataEvents == 3; }));
    EXPECT_EQ(boxes.texts(), QStringList{Box(WaveServerError(kServerConnectionTerminated))});
    session.End();
    ASSERT_TRUE(PumpUntil([&] { return session.closes == 1; }));
    EXPECT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    EXPECT_FALSE(backend.IsOpen());
}

TEST_F(WaveChannelSession, DestroyingTheComponentClosesAndFrees) {
    {
        WaveCapture other;
        CaptureSession s(other);
        s.Start();
        ASSERT_TRUE(PumpUntil([&] { return s.opens == 1; }));
        EXPECT_TRUE(backend.IsOpen());
    }
    EXPECT_FALSE(backend.IsOpen());
    EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
}

// The capture copies what the delivered buffer holds (its own length, whatever WaveInBufSz
// says by then) and hands the buffer back before it tells the user: inside bufferReady the
// buffer is with the device again, so the next notification brings the other one.
TEST(WaveCapture, CopiesTheWholeBufferThenHandsItBackThenTells) {
    struct Case {
        uint32_t bufferSize; // WaveInBufSz at the open
        uint32_t sizeLater;  // WaveInBufSz written after the open (0: left alone)
        size_t copied;       // what the copy holds
    };
    const Case cases[] = {
        {2940, 0, 2940},   // the panel's buffers
        {600, 0, 600},     // a short buffer
        {2940, 100, 2940}, // a later size does not shrink the live buffers
        {1, 0, 1},         // an odd length: no whole sample
    };
    ScriptedWaveIn backend;
    MessageBoxCatcher boxes;
    const int blocksBefore = LiveGlobalBlocks();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.bufferSize << " " << k.sizeLater);
        WaveCapture capture;
        TWaveChannel& c = capture.channel();
        c.SetWaveInBufSz(k.bufferSize);
        std::vector<int> delivered;
        std::vector<bool> backWithTheDevice;
        std::vector<char> copy;
        size_t samples = 0;
        uint32_t recorded = 0;
        int closes = 0;
        QObject::connect(&capture, &WaveCapture::bufferReady, [&](const WaveBuffer& b) {
            const WAVEHDR* h = b.index == 1 ? c.InHeader1() : c.InHeader2();
            delivered.push_back(b.index);
            backWithTheDevice.push_back(h->dwFlags & WHDR_INQUEUE);
            copy.assign(b.bytes.begin(), b.bytes.end());
            samples = b.samples.size();
            recorded = b.bytesRecorded;
        });
        QObject::connect(&capture, &WaveCapture::closed, [&] { ++closes; });
        ASSERT_TRUE(capture.start());
        ASSERT_TRUE(PumpUntil([&] { return capture.open(); }));
        if (k.sizeLater) c.SetWaveInBufSz(k.sizeLater);
        for (char v : {'a', 'b', 'c'}) {
            const size_t before = delivered.size();
            ASSERT_TRUE(backend.Feed(k.bufferSize, v));
            ASSERT_TRUE(PumpUntil([&] { return delivered.size() == before + 1; }));
            EXPECT_EQ(copy.size(), k.copied);
            EXPECT_EQ(size_t(std::count(copy.begin(), copy.end(), v)), k.copied);
            EXPECT_EQ(samples, k.copied / 2);
            EXPECT_EQ(recorded, k.bufferSize);
        }
        EXPECT_EQ(delivered, (std::vector<int>{1, 2, 1}));
        EXPECT_EQ(backWithTheDevice, (std::vector<bool>{true, true, true}));
        capture.stop();
        EXPECT_FALSE(capture.running());
        ASSERT_TRUE(PumpUntil([&] { return closes == 1; }));
        EXPECT_FALSE(capture.open());
        EXPECT_EQ(delivered.size(), 3u); // the reset's drain is not told
        EXPECT_EQ(LiveGlobalBlocks(), blocksBefore);
    }
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join("|").toStdString();
}

// With a copy target the capture writes the buffer's first bytes there (the rest of the target
// zeroed when the buffer is shorter) and reports exactly those bytes.
TEST(WaveCapture, CopyTargetTakesTheFirstBytesAndZeroesTheRest) {
    struct Case {
        uint32_t bufferSize;
        size_t copied; // bytes of the 1024-byte target that come from the buffer
    };
    const Case cases[] = {{2940, 1024}, {600, 600}, {1024, 1024}};
    ScriptedWaveIn backend;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bufferSize);
        int16_t target[512];
        WaveCapture capture;
        capture.setCopyTarget(target);
        capture.channel().SetWaveInBufSz(k.bufferSize);
        std::vector<size_t> told;
        const void* where = nullptr;
        QObject::connect(&capture, &WaveCapture::bufferReady, [&](const WaveBuffer& b) {
            told.push_back(b.bytes.size());
            where = b.bytes.data();
        });
        ASSERT_TRUE(capture.start());
        ASSERT_TRUE(PumpUntil([&] { return capture.open(); }));
        std::fill(std::begin(target), std::end(target), int16_t(-1));
        ASSERT_TRUE(backend.Feed(k.bufferSize, 'q'));
        ASSERT_TRUE(PumpUntil([&] { return told.size() == 1; }));
        EXPECT_EQ(told[0], k.copied);
        EXPECT_EQ(where, static_cast<const void*>(target));
        const char* bytes = reinterpret_cast<const char*>(target);
        EXPECT_EQ(size_t(std::count(bytes, bytes + k.copied, 'q')), k.copied);
        EXPECT_EQ(size_t(std::count(bytes + k.copied, bytes + sizeof target, 0)),
                  sizeof target - k.copied);
        capture.stop();
        ASSERT_TRUE(PumpUntil([&] { return !capture.open(); }));
    }
}

// A notification naming a buffer that is none of the capture's is neither copied nor told,
// and hands nothing back.
TEST(WaveCapture, ForeignBufferIsIgnored) {
    ScriptedWaveIn backend;
    WaveCapture capture;
    int told = 0;
    QObject::connect(&capture, &WaveCapture::bufferReady, [&] { ++told; });
    ASSERT_TRUE(capture.start());
    ASSERT_TRUE(PumpUntil([&] { return capture.open(); }));
    WAVEHDR* const next = capture.channel().NextInHeader();
    char foreign[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    WAVEHDR header{};
    header.lpData = foreign;
    header.dwBufferLength = sizeof foreign;
    QCoreApplication::postEvent(&capture.channel(),
                                new WaveMessageEvent(MM_WIM_DATA, 0, intptr_t(&header)));
    QCoreApplication::sendPostedEvents(&capture.channel());
    EXPECT_EQ(told, 0);
    EXPECT_EQ(capture.channel().NextInHeader(), next);
    capture.stop();
    ASSERT_TRUE(PumpUntil([&] { return !capture.open(); }));
}

// A device that does not open: one box, start() says so, and stop() has nothing to stop.
TEST(WaveCapture, DeviceThatDoesNotOpenShowsOneBox) {
    ScriptedWaveIn backend;
    MessageBoxCatcher boxes;
    backend.openResult = WaveServerError(kServerConnectionRefused);
    WaveCapture capture;
    int opens = 0;
    QObject::connect(&capture, &WaveCapture::opened, [&] { ++opens; });
    EXPECT_FALSE(capture.start());
    capture.stop();
    capture.flush();
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(boxes.texts(), QStringList{Box(WaveServerError(kServerConnectionRefused))});
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"open"}));
}

// Gives the output side headers, as a playing owner would.
class OutputChannel : public TWaveChannel {
public:
    OutputChannel() {
        outHeader1_ = &h1;
        outHeader2_ = &h2;
    }
    using TWaveChannel::SetOutLoops;
    void SetOutResetting(bool v) { outResetting_ = v; }
    WAVEHDR h1{}, h2{};
};

TEST(WaveChannelOutput, LoopsAndFlags) {
    struct Case {
        uint32_t loops;
        TWaveChannel::TNumLoopBuffers nb;
        uint32_t loops1, flags1, loops2, flags2;
    };
    const Case cases[] = {
        {3, TWaveChannel::nb2, 3, 0x40 | WHDR_BEGINLOOP, 3, 0x40 | WHDR_ENDLOOP},
        {2, TWaveChannel::nb1, 2, 0x40 | WHDR_BEGINLOOP | WHDR_ENDLOOP, 2,
         0x40 | WHDR_BEGINLOOP | WHDR_ENDLOOP},
        {0, TWaveChannel::nb2, 0, 0x40, 0, 0x40},
    };
    for (const Case& k : cases) {
        OutputChannel c;
        c.h1 = {nullptr, 0, 0, 0, 0x40, 9, 0};
        c.h2 = c.h1;
        c.SetLoops(k.loops);
        c.SetNumLoopBuffers(k.nb);
        c.SetOutLoops();
        EXPECT_EQ(c.h1.dwLoops, k.loops1);
        EXPECT_EQ(c.h1.dwFlags, k.flags1);
        EXPECT_EQ(c.h2.dwLoops, k.loops2);
        EXPECT_EQ(c.h2.dwFlags, k.flags2);
    }
}

TEST(WaveChannelOutput, NotificationsRaiseTheOutputEvents) {
    MessageBoxCatcher boxes;
    OutputChannel c;
    int opened = -1, closed = 0;
    std::vector<char*> done;
    QObject::connect(&c, &TWaveChannel::outOpened, [&](int WOut) { opened = WOut; });
    QObject::connect(&c, &TWaveChannel::outClosed, [&] { ++closed; });
    QObject::connect(&c, &TWaveChannel::outDone, [&](int, char* PData) { done.push_back(PData); });
    char data[4];
    c.h1.lpData = data;
    c.SetLoops(3);
    c.SetNumLoopBuffers(TWaveChannel::nb2);
    QCoreApplication::postEvent(&c, new WaveMessageEvent(MM_WOM_OPEN, 0, 0));
    QCoreApplication::postEvent(&c, new WaveMessageEvent(MM_WOM_DONE, 0, intptr_t(&c.h1)));
    QCoreApplication::sendPostedEvents(&c);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(c.h1.dwLoops, 3u);
    EXPECT_EQ(c.NextOutHeader(), &c.h1);
    // No output device exists here, so both preparations fail with the invalid-handle text.
    char text[250];
    waveOutGetErrorText(MMSYSERR_INVALHANDLE, text, sizeof text);
    EXPECT_EQ(boxes.texts(),
              QStringList(2, TWaveChannel::ErrorMessage(true, QString::fromUtf8(text))));
    EXPECT_EQ(done, std::vector<char*>{data});
    c.SetOutResetting(true);
    QCoreApplication::postEvent(&c, new WaveMessageEvent(MM_WOM_DONE, 0, intptr_t(&c.h1)));
    QCoreApplication::postEvent(&c, new WaveMessageEvent(MM_WOM_CLOSE, 0, 0));
    QCoreApplication::sendPostedEvents(&c);
    EXPECT_EQ(done.size(), 1u);
    EXPECT_EQ(closed, 1);
}

} // namespace
