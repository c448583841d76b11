// The control panel over the real mixer and capture, on PulseAudio and on PipeWire, while the
// server comes late, goes, comes back and freezes: the panel is started before the server and
// fills its sound-source box when the server appears; the server killed and started again with
// the panel open makes the box say the source is unavailable and Start say why, then work
// again; a frozen server never holds the panel up. Each part ends with a session that hears a
// tone played into the server.
#include "app/ProgramWindows.h"
#include "platform/SoundChoice.h"
#include "tests/common/TestSound.h"
#include "tests/common/TestSupport.h"
#include "tests/sound/OnServer.h"

#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

using servertest::OnServer;
using testsupport::MessageBoxCatcher;
using testsupport::PumpUntil;

class PanelLife : public OnServer {
protected:
    void SetUp() override {
        OnServer::SetUp();
        ASSERT_TRUE(work.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());
        SoundChoice::Instance().Load();
        link = work.filePath(QStringLiteral("native"));
        ASSERT_TRUE(testsupport::WriteSquareWav(Wav("life-tone.wav"), 12000, 100, 60.0));
    }
    void TearDown() override {
        windows.reset();
        if (player) {
            player->kill();
            player->waitForFinished();
        }
        QDir::setCurrent(previousDir);
        qputenv("XDG_CONFIG_HOME", previousConfig);
        SoundChoice::Instance().Load();
        if (server && !server->Running()) server->Start();
        if (server) qputenv("PULSE_SERVER", (QStringLiteral("unix:") + server->Socket()).toUtf8());
    }

    // The program reaches the server at one fixed address, as a user's server answers at the
    // same place after a restart: a link that each start points at the new socket.
    bool StartServer() {
        if (!server->Running() && !server->Start()) {
            ADD_FAILURE() << server->why().toStdString();
            return false;
        }
        QFile::remove(link);
        if (!QFile::link(server->Socket(), link)) return false;
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + link).toUtf8());
        player = server->Play(Wav("life-tone.wav"));
        return true;
    }
    void StopServer(int signal) {
        if (player) {
            player->kill();
            player->waitForFinished();
            player.reset();
        }
        server->Stop(signal);
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + link).toUtf8());
    }

    ControlPanel& Open() {
        windows = std::make_unique<ProgramWindows>();
        windows->panel.show();
        return windows->panel;
    }
    ControlPanel& panel() { return windows->panel; }

    bool BoxFilled() {
        return panel().startButton->isEnabled() && !panel().sourceBox->controls().empty() &&
               panel().session().levelBound() && !panel().sourceMessage->isVisible() &&
               !panel().sourceBox->sourceUnavailable();
    }

    // Presses Start and listens until the tone is heard (or ten seconds pass), then Esc; success
    // when the pattern showed and at least 30 frames were made of the server's buffers, one of
    // them loud (a level above 2).
    ::testing::AssertionResult SessionHearsTheTone() {
        bool shown = false;
        int frames = 0;
        int32_t maxLevel = 0;
        PatternSession& s = panel().session();
        const QMetaObject::Connection counting =
            QObject::connect(&s, &PatternSession::frameDrawn, [&] {
                ++frames;
                maxLevel = std::max(maxLevel, s.Analysis.Level);
            });
        QTimer::singleShot(0, &windows->patternWindow, [&] {
            shown = windows->patternWindow.isVisible();
            PumpUntil([&] { return frames >= 30 && maxLevel > 2; }, 10000);
            windows->patternWindow.close();
        });
        panel().onStartReleased();
        QObject::disconnect(counting);
        if (shown && frames >= 30 && maxLevel > 2) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pattern shown " << shown << ", " << frames
                                             << " frames, loudest level " << maxLevel;
    }

    QTemporaryDir work;
    QString previousDir, link;
    QByteArray previousConfig;
    std::unique_ptr<QProcess> player;
    std::unique_ptr<ProgramWindows> windows;
};
ON_BOTH_SERVERS(PanelLife);

TEST_P(PanelLife, StartedBeforeTheServerThenKilledAndStartedAgainWithThePanelOpen) {
    StopServer(SIGTERM);
    MessageBoxCatcher boxes;
    ControlPanel& f = Open();
    // No server: the box says so, Start and the level wait for one.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("В системе отсутствует микшер звука.")});
    EXPECT_FALSE(f.startButton->isEnabled());
    EXPECT_FALSE(f.levelSlider->isEnabled());
    EXPECT_TRUE(f.sourceMessage->isVisible());
    EXPECT_TRUE(f.sourceBox->controls().empty());

    // The server comes: the box fills, the level is bound, Start works, without a restart.
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(PumpUntil([&] { return BoxFilled(); }, 15000));
    EXPECT_TRUE(f.levelSlider->isEnabled());
    EXPECT_TRUE(f.sensitivitySlider->isEnabled());
    boxes.clear();
    EXPECT_TRUE(SessionHearsTheTone()) << "when the server came";
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();

    // Killed with the panel open: the box says the source is unavailable, Start says why and
    // starts nothing.
    StopServer(SIGKILL);
    ASSERT_TRUE(PumpUntil([&] { return f.sourceBox->sourceUnavailable(); }, 10000));
    EXPECT_TRUE(f.sourceMessage->isVisible());
    EXPECT_EQ(f.sourceMessage->text(),
              QStringLiteral("Источник звука недоступен: нет связи со звуковым сервером."));
    EXPECT_TRUE(f.sourceBox->controls().empty());
    EXPECT_FALSE(f.levelSlider->isEnabled());
    bool patternShown = false;
    QTimer::singleShot(0, &windows->patternWindow, [&] {
        patternShown = windows->patternWindow.isVisible();
        windows->patternWindow.close();
    });
    f.onStartReleased();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("Сеанс не начат")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(patternShown);
    EXPECT_TRUE(f.session().CaptureStopped);

    // Back again: the box is filled anew and a session hears the tone.
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(PumpUntil([&] { return BoxFilled(); }, 15000));
    boxes.clear();
    EXPECT_TRUE(SessionHearsTheTone()) << "after the server came back";
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
}

// A frozen server holds nothing up: a radio button clicked and the slider moved meanwhile take
// effect at once and are what the box shows when it answers again; a session started while it
// is frozen shows its window and ends on Esc with no message, and the next one hears the tone.
TEST_P(PanelLife, AFrozenServerHoldsUpNeitherTheBoxNorStart) {
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(server->AddSource(QStringLiteral("lumitone_life_mic")));
    MessageBoxCatcher boxes;
    ControlPanel& f = Open();
    ASSERT_TRUE(
        PumpUntil([&] { return BoxFilled() && f.sourceBox->controls().size() >= 2; }, 15000));
    boxes.clear(); // the panel may have been opened while the server was still starting
    QAbstractButton* other = nullptr;
    for (QAbstractButton* b : f.sourceBox->controls())
        if (!b->isChecked()) other = b;
    ASSERT_NE(other, nullptr);

    server->Freeze(true);
    other->click();
    f.levelSlider->SetPosition(20000);
    bool shownWhileFrozen = false;
    QTimer::singleShot(0, &windows->patternWindow, [&] {
        shownWhileFrozen = windows->patternWindow.isVisible();
        windows->patternWindow.close();
    });
    f.onStartReleased();
    const QStringList boxesWhileFrozen = boxes.texts();
    server->Freeze(false);

    EXPECT_TRUE(shownWhileFrozen);
    EXPECT_TRUE(boxesWhileFrozen.isEmpty()) << boxesWhileFrozen.join('|').toStdString();
    EXPECT_TRUE(other->isChecked());
    EXPECT_EQ(f.sourceBox->selectedSource(), other->property("Tag").toInt());
    EXPECT_EQ(f.levelSlider->Position(), 20000);
    // After the server answers again the box still shows the source chosen while it was frozen:
    // the state the mixer reports.
    ASSERT_TRUE(f.sourceBox->sourceListControl());
    f.sourceBox->onControlChanged(f.sourceBox->sourceListControl()->dwControlID);
    QCoreApplication::processEvents();
    EXPECT_TRUE(other->isChecked());
    EXPECT_EQ(f.sourceBox->selectedSource(), other->property("Tag").toInt());

    // Back on the monitor (which carries the tone), a session hears it.
    for (QAbstractButton* b : f.sourceBox->controls())
        if (b->text().startsWith(QStringLiteral("Monitor of"))) b->click();
    EXPECT_TRUE(SessionHearsTheTone()) << "after the server thawed";
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    const QString modules =
        server->Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
            .out;
    for (const QString& line : modules.split('\n', Qt::SkipEmptyParts))
        if (line.contains(QStringLiteral("lumitone_life_mic")))
            server->Pactl({QStringLiteral("unload-module"), line.section('\t', 0, 0)});
}

} // namespace
