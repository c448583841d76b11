// Listening sessions through the real main window and pattern window (offscreen) over the
// scripted wave input: Start's order with the recording component, what each buffer does, the
// session's end, frames nested inside frames, a device that fails to open or is lost.
#include "tests/app/SessionRig.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Counts the data notifications the component sends, whatever the main window does with them.
void CountDataEvents(TWaveChannel& channel, int& count) {
    QObject::connect(&channel, &TWaveChannel::inDataReceived, [&count] { ++count; });
}

TEST(ListeningSession, StartOpensQueuesAndEscCloses) {
    SessionRig rig;
    ControlPanel& f = rig.Open();
    bool runningInside = false, stoppedInside = true;
    QWidget* modal = nullptr;
    WAVEHDR *next = nullptr, *first = nullptr;
    rig.Session([&] {
        runningInside = rig.Model().Engine.Running;
        stoppedInside = f.session().CaptureStopped;
        modal = QApplication::activeModalWidget();
        // Both buffers were queued by the open event, buffer 1 first: the next one is 1 again.
        next = rig.Channel().NextInHeader();
        first = rig.Channel().InHeader1();
        EXPECT_EQ(rig.wave->calls, (Calls{"open", "start"}));
        for (int i = 0; i < 3; ++i) rig.Buffer(SessionRig::Square(3000));
        QTest::keyClick(&rig.Pattern(), Qt::Key_Escape);
    });
    EXPECT_TRUE(runningInside);
    EXPECT_FALSE(stoppedInside);
    EXPECT_EQ(modal, &rig.Pattern()); // the panel cannot be used meanwhile
    EXPECT_NE(next, nullptr);
    EXPECT_EQ(next, first);
    // Reset (the stream stops), stop, close; the close event has freed the buffers by the time
    // Start returns.
    EXPECT_EQ(rig.wave->calls, (Calls{"open", "start", "stop", "stop", "close"}));
    EXPECT_EQ(rig.Channel().InHeader1(), nullptr);
    EXPECT_FALSE(rig.Pattern().isVisible());
    EXPECT_FALSE(rig.Model().Engine.Running);
    EXPECT_TRUE(f.session().CaptureStopped);
    EXPECT_EQ(f.session().Backlog(), 0);
    EXPECT_TRUE(rig.boxes.texts().isEmpty()) << rig.boxes.texts().join('\n').toStdString();
}

TEST(ListeningSession, AlternationTicksCountOnlyWhileAlternating) {
    struct Case {
        bool alternation;
        int32_t ticksAfterTenBuffers;
    };
    for (const Case& c : {Case{false, 7}, Case{true, 17}}) {
        SCOPED_TRACE(c.alternation ? "alternation on" : "alternation off");
        SessionRig rig;
        ControlPanel& f = rig.Open();
        f.patternTimeSpin->setValue(3600); // no change of pattern during the run
        f.alternationCheck->setChecked(c.alternation);
        f.session().AlternationTicks() = 7;
        rig.Session([&] {
            for (int i = 0; i < 10; ++i) rig.Buffer(SessionRig::Square(3000));
        });
        EXPECT_EQ(f.session().AlternationTicks(), c.ticksAfterTenBuffers);
    }
}

// The buffers the reset hands back after Esc are dropped: not counted, not analysed, not
// drawn (alternation is on, so a counted buffer would show in its ticks; the half buffer is
// loud, so an analysed one would show in the level).
TEST(ListeningSession, BuffersAfterEscChangeNothing) {
    SessionRig rig;
    ControlPanel& f = rig.Open();
    f.patternTimeSpin->setValue(3600); // no change of pattern during the run
    f.alternationCheck->setChecked(true);
    int dataEvents = 0;
    QImage before;
    int32_t backlogAtEsc = -1, ticksAtEsc = -1, levelAtEsc = -1, crossingsAtEsc = -1;
    std::vector<int16_t> samplesAtEsc;
    rig.Session([&] {
        for (int i = 0; i < 20; ++i) rig.Buffer(SessionRig::Square(8000));
        CountDataEvents(rig.Channel(), dataEvents);
        before = rig.Model().Picture.copy();
        backlogAtEsc = f.session().Backlog();
        ticksAtEsc = f.session().AlternationTicks();
        levelAtEsc = f.session().Analysis.Level;
        crossingsAtEsc = f.session().Analysis.Crossings;
        const TAnalysis& a = f.session().Analysis;
        samplesAtEsc.assign(std::begin(a.SampleCopy), std::end(a.SampleCopy));
        // Half a buffer recorded: the reset hands it back with the empty one.
        rig.wave->Feed(1470, 'x');
        QTest::keyClick(&rig.Pattern(), Qt::Key_Escape);
    });
    EXPECT_TRUE(testsupport::PumpUntil([&] { return rig.Channel().InHeader1() == nullptr; }));
    EXPECT_EQ(dataEvents, 2); // the reset handed back both queued buffers
    EXPECT_EQ(backlogAtEsc, 0);
    EXPECT_EQ(f.session().Backlog(), 0);
    EXPECT_EQ(ticksAtEsc, 20);
    EXPECT_EQ(f.session().AlternationTicks(), ticksAtEsc);
    EXPECT_EQ(f.session().Analysis.Level, levelAtEsc);
    EXPECT_EQ(f.session().Analysis.Crossings, crossingsAtEsc);
    const TAnalysis& after = f.session().Analysis;
    EXPECT_EQ(std::vector<int16_t>(std::begin(after.SampleCopy), std::end(after.SampleCopy)),
              samplesAtEsc);
    EXPECT_TRUE(rig.Model().Picture == before);
    // Nothing was queued again: the device closed with an empty queue.
    EXPECT_EQ(rig.wave->calls.back(), "close");
    EXPECT_TRUE(rig.boxes.texts().isEmpty()) << rig.boxes.texts().join('\n').toStdString();
}

TEST(ListeningSession, OnlyTheFirst1024BytesAreAnalysed) {
    struct Case {
        const char* name;
        int from, to; // loud samples
        bool loud;    // Level above its minimum
    };
    const Case cases[] = {
        {"loud in samples 0..511", 0, 512, true},
        {"loud in the first sample pair only", 0, 20, true},
        {"loud from sample 512 on (bytes 1024..2939)", 512, 1470, false},
        {"loud in the last samples", 1400, 1470, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        ControlPanel& f = rig.Open();
        int32_t level = 0, crossings = -1;
        rig.Session([&] {
            for (int i = 0; i < 3; ++i) rig.Buffer(SessionRig::Square(20000, c.from, c.to));
            level = f.session().Analysis.Level;
            crossings = f.session().Analysis.Crossings;
        });
        if (c.loud) {
            EXPECT_GT(level, 2);
            EXPECT_GT(crossings, 0);
        } else {
            EXPECT_EQ(level, 2);
            EXPECT_EQ(crossings, 0);
        }
    }
}

TEST(ListeningSession, SecondStartBeginsWithAnEmptyLevelRing) {
    SessionRig rig;
    ControlPanel& f = rig.Open();
    int32_t loudLevel = 0, firstSilentLevel = 0;
    rig.Session([&] {
        for (int i = 0; i < 5; ++i) rig.Buffer(SessionRig::Square(20000));
        loudLevel = f.session().Analysis.Level;
    });
    rig.Session([&] {
        rig.Buffer(SessionRig::Square(0));
        firstSilentLevel = f.session().Analysis.Level;
    });
    // A ring still holding the loud buffer would give half of the loud level.
    EXPECT_GT(loudLevel / 2, 2);
    EXPECT_EQ(firstSilentLevel, 2);
}

// Buffers that arrive while a frame lets events run are handled inside it; from a backlog of 5
// frames are dropped, so the nesting stays bounded, and Esc inside a nested frame leaves none
// pending for the next session. Each buffer here brings the next one before its frame runs, so
// every frame finds a buffer waiting when it lets events run.
TEST(ListeningSession, NestedBuffersAreBoundedByTheBacklog) {
    SessionRig rig;
    ControlPanel& f = rig.Open();
    const std::vector<char> loud = SessionRig::Square(12000);
    int32_t maxBacklog = 0;
    long long dropped = 0;
    bool feeding = false, pressEsc = false;
    // Sees each buffer before the component does.
    struct Watch : QObject {
        std::function<void()> onData;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == WaveMessageEvent::EventType() &&
                static_cast<WaveMessageEvent*>(e)->message == MM_WIM_DATA)
                onData();
            return false;
        }
    } watch;
    watch.onData = [&] {
        if (f.session().CaptureStopped) return;
        maxBacklog = std::max(maxBacklog, f.session().Backlog());
        if (f.session().Backlog() >= 4) ++dropped; // this buffer takes the backlog to 5: dropped
        if (dropped >= 20) feeding = false;
        if (feeding) rig.wave->Feed(loud);
        if (pressEsc && f.session().Backlog() == 3)
            QCoreApplication::postEvent(
                &rig.Pattern(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    rig.Channel().installEventFilter(&watch);
    int32_t backlogAfterwards = -1;
    rig.Session([&] {
        feeding = true;
        rig.Buffer(loud);
        testsupport::PumpUntil([&] { return !feeding; });
        backlogAfterwards = f.session().Backlog();
    });
    EXPECT_GE(dropped, 20);
    EXPECT_EQ(maxBacklog, 4);
    EXPECT_EQ(backlogAfterwards, 0);

    // Esc pressed three frames deep: the frames around it finish after the session's end.
    maxBacklog = 0;
    dropped = 0;
    pressEsc = true;
    bool endedInside = false;
    rig.Session([&] {
        feeding = true;
        rig.Buffer(loud);
        endedInside = testsupport::PumpUntil([&] { return !rig.Pattern().isVisible(); });
    });
    EXPECT_TRUE(endedInside);
    EXPECT_GE(maxBacklog, 3);
    EXPECT_LE(maxBacklog, 4);
    EXPECT_EQ(f.session().Backlog(), 0);
    EXPECT_TRUE(f.session().CaptureStopped);
    EXPECT_TRUE(rig.boxes.texts().isEmpty()) << rig.boxes.texts().join('\n').toStdString();
}

TEST(ListeningSession, DeviceThatDoesNotOpen) {
    struct Case {
        const char* name;
        MMRESULT open;
        const char* message;
    };
    const Case cases[] = {
        {"no server", WaveServerError(kServerConnectionRefused),
         "Ошибка записи звука.\nConnection refused"},
        {"server does not answer", WaveServerError(kServerTimeout),
         "Ошибка записи звука.\nTimeout"},
        {"format refused", WAVERR_BADFORMAT,
         "Ошибка записи звука.\nЗвуковой сервер не может записывать в этом формате."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        ControlPanel& f = rig.Open();
        rig.wave->openResult = c.open;
        bool shown = false, black = false, blackScreen = false;
        QStringList messagesInside;
        rig.Session([&] {
            shown = rig.Pattern().isVisible();
            messagesInside = rig.boxes.texts();
            rig.Pattern().repaint();
            black = AllBlack(rig.Model().Picture);
            blackScreen = AllBlack(rig.Screen());
            EXPECT_FALSE(rig.wave->Feed(SessionRig::Square(3000))); // no device
            QTest::keyClick(&rig.Pattern(), Qt::Key_Escape);
        });
        EXPECT_TRUE(shown);
        EXPECT_TRUE(black);
        EXPECT_TRUE(blackScreen);
        EXPECT_EQ(messagesInside, QStringList{QString::fromUtf8(c.message)});
        // One message for the session: nothing is started, stopped or closed that never opened.
        EXPECT_EQ(rig.boxes.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(rig.wave->calls, (Calls{"open"}));
        EXPECT_EQ(rig.Channel().InHeader1(), nullptr);
        EXPECT_FALSE(rig.Pattern().isVisible());
        EXPECT_TRUE(f.session().CaptureStopped);

        // The next Start finds the server.
        rig.boxes.clear();
        int frames = 0;
        rig.Session([&] {
            for (int i = 0; i < 5; ++i) rig.Buffer(SessionRig::Square(3000));
            frames = AllBlack(rig.Model().Picture) ? 0 : 1;
        });
        EXPECT_EQ(frames, 1);
        EXPECT_TRUE(rig.boxes.texts().isEmpty()) << rig.boxes.texts().join('\n').toStdString();
    }
}

TEST(ListeningSession, ServerLostDuringTheSession) {
    SessionRig rig;
    ControlPanel& f = rig.Open();
    int dataEvents = 0;
    QStringList messagesBeforeEsc;
    rig.Session([&] {
        for (int i = 0; i < 10; ++i) rig.Buffer(SessionRig::Square(3000));
        CountDataEvents(rig.Channel(), dataEvents);
        rig.wave->Vanish(WaveServerError(kServerKilled));
        testsupport::PumpUntil([&] { return dataEvents >= 2; });
        // Nothing arrives any more; the window still answers its keys.
        EXPECT_FALSE(rig.wave->Feed(SessionRig::Square(3000)) && dataEvents > 2);
        messagesBeforeEsc = rig.boxes.texts();
        QTest::keyClick(&rig.Pattern(), Qt::Key_Escape);
    });
    EXPECT_EQ(messagesBeforeEsc,
              QStringList{QStringLiteral("Ошибка записи звука.\nEntity killed")});
    EXPECT_TRUE(testsupport::PumpUntil([&] { return rig.Channel().InHeader1() == nullptr; }));
    EXPECT_EQ(rig.boxes.texts(),
              QStringList{QStringLiteral("Ошибка записи звука.\nEntity killed")});
    EXPECT_FALSE(rig.Pattern().isVisible());
    EXPECT_EQ(f.session().Backlog(), 0);

    // The server is back: the next session runs.
    rig.boxes.clear();
    QImage first;
    bool changed = false;
    rig.Session([&] {
        rig.Buffer(SessionRig::Square(3000));
        first = rig.Model().Picture.copy();
        for (int i = 0; i < 5; ++i) rig.Buffer(SessionRig::Square(3000));
        changed = rig.Model().Picture != first;
    });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(rig.boxes.texts().isEmpty()) << rig.boxes.texts().join('\n').toStdString();
}

} // namespace
