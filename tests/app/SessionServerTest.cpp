// Listening sessions of the real windows (offscreen) over a real, private sound server, with a
// tone playing into its null sink (whose monitor is the default source): the pattern follows
// the sound; the server killed during a session shows one message and the window still ends on
// Esc; once a server is back, the next Start listens again; with none, Start shows the server's
// one message and a black pattern until Esc.
#include "tests/app/SessionRig.h"
#include "tests/common/TestSound.h"
#include "tests/testserver/PrivateServer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// What a session on the server heard: the buffers that reached the main window, the loudest level.
struct Listening {
    int buffers = 0;
    int32_t maxLevel = 0;
};

void Watch(SessionRig& rig, Listening& l) {
    // Connected after the session's handler, so it sees the level that handler computed.
    QObject::connect(&rig.Channel(), &TWaveChannel::inDataReceived, [&l, &rig] {
        if (!rig.panel().session().CaptureStopped) {
            ++l.buffers;
            l.maxLevel = std::max(l.maxLevel, rig.panel().session().Analysis.Level);
        }
    });
}

TEST(SessionOnServer, ListensLosesTheServerAndListensAgain) {
    PrivateServer server;
    ASSERT_TRUE(server.Start()) << server.why().toStdString();
    const QString wav = QDir(server.Folder()).filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(testsupport::WriteSquareWav(wav, 12000, 100, 60.0));
    std::unique_ptr<QProcess> player = server.Play(wav);

    SessionRig rig(false);
    rig.Open();
    Listening first;
    Watch(rig, first);
    QStringList messagesWhenLost;
    bool changed = false, endedByEsc = false;
    rig.Session([&] {
        ASSERT_TRUE(testsupport::PumpUntil([&] { return first.buffers >= 30; }, 10000));
        const QImage before = rig.Model().Picture.copy();
        testsupport::PumpUntil([&] { return first.buffers >= 45; }, 5000);
        changed = rig.Model().Picture != before;
        EXPECT_TRUE(rig.Screen() == rig.VisiblePicture());

        server.Stop(SIGKILL);
        testsupport::PumpUntil([&] { return !rig.boxes.texts().isEmpty(); }, 10000);
        // Whatever else the loss would show comes within a few buffers' time.
        const int buffersAtLoss = first.buffers;
        testsupport::PumpUntil([&] { return rig.boxes.texts().size() > 1; }, 500);
        messagesWhenLost = rig.boxes.texts();
        EXPECT_LE(first.buffers - buffersAtLoss, 2);
        QTest::keyClick(&rig.Pattern(), Qt::Key_Escape);
        endedByEsc = !rig.Pattern().isVisible();
    });
    EXPECT_TRUE(changed);
    EXPECT_GT(first.maxLevel, 2); // the tone is heard
    EXPECT_TRUE(endedByEsc);
    ASSERT_EQ(messagesWhenLost.size(), 1) << messagesWhenLost.join('\n').toStdString();
    EXPECT_EQ(rig.boxes.texts(), messagesWhenLost); // nothing more at the session's end
    EXPECT_EQ(rig.Channel().InHeader1(), nullptr);
    EXPECT_EQ(rig.panel().session().Backlog(), 0);

    // No server: the open's one message, a black pattern until Esc.
    rig.boxes.clear();
    bool black = false;
    rig.Session([&] {
        rig.Pattern().repaint();
        black = AllBlack(rig.Model().Picture) && AllBlack(rig.Screen());
        QTest::keyClick(&rig.Pattern(), Qt::Key_Escape);
    });
    EXPECT_TRUE(black);
    EXPECT_EQ(rig.boxes.texts(),
              QStringList{QStringLiteral("Ошибка записи звука.\nConnection refused")});

    // The server is back: Start listens again.
    ASSERT_TRUE(server.Start()) << server.why().toStdString();
    player = server.Play(wav);
    rig.boxes.clear();
    Listening second;
    Watch(rig, second);
    rig.Session(
        [&] { EXPECT_TRUE(testsupport::PumpUntil([&] { return second.buffers >= 30; }, 10000)); });
    EXPECT_GE(second.buffers, 30);
    EXPECT_GT(second.maxLevel, 2);
    EXPECT_TRUE(rig.boxes.texts().isEmpty()) << rig.boxes.texts().join('\n').toStdString();
    if (player) {
        player->kill();
        player->waitForFinished();
    }
}

} // namespace
